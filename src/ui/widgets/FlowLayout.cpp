/*
 * Places items in rows with one walk, arrange, which serves both to measure (heightForWidth) and
 * to move items (setGeometry), so the two agree on where rows break. The layout owns its items,
 * and takeAt hands that ownership to the caller. A new geometry also sets the owner's minimum
 * height to what the rows need at that width.
 */
#include "ui/widgets/FlowLayout.h"

#include <QWidget>
#include <algorithm>

namespace palvorenth::ui {

FlowLayout::FlowLayout(QWidget *parent, int spacing) : QLayout(parent), m_spacing(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem *item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem *item) {
    m_items.append(item);
}

QLayoutItem *FlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size()) {
        return nullptr;
    }
    return m_items.takeAt(index);
}

void FlowLayout::clear() {
    while (QLayoutItem *item = takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Deferred deletion lets a widget whose own signal led here finish its handler; hiding
            // takes it out of view until then.
            widget->deleteLater();
            widget->hide();
        }
        delete item;
    }
    invalidate();
}

void FlowLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
    // Box layouts size a row of widgets by their hints, not by height-for-width: keep the owner tall
    // enough for the rows this width needs, so that no badge is cut off when the row wraps.
    QWidget *owner = parentWidget();
    const int needed = heightForWidth(rect.width());
    // Written only on a difference, because a new minimum height asks for another layout pass.
    if (owner && owner->minimumHeight() != needed) {
        owner->setMinimumHeight(needed);
    }
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem *item : m_items) {
        size = size.expandedTo(item->minimumSize());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

int FlowLayout::arrange(const QRect &rect, bool apply) const {
    const QMargins margins = contentsMargins();
    const QRect area = rect.adjusted(margins.left(), margins.top(), -margins.right(), -margins.bottom());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem *item : m_items) {
        if (item->widget() && item->widget()->isHidden()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        // right() is x + width - 1, hence the + 1. With width 100, spacing 6 and items 40 wide, x
        // runs 0, 46, 92; the third would end at 132, so it starts a new row. The first test keeps
        // an item wider than the row from leaving an empty row before it.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += rowHeight + m_spacing;
            rowHeight = 0;
        }
        if (apply) {
            item->setGeometry(QRect(QPoint(x, y), QSize(std::min(hint.width(), area.width()), hint.height())));
        }
        x += hint.width() + m_spacing;
        rowHeight = std::max(rowHeight, hint.height());
    }
    return y + rowHeight - rect.y() + margins.bottom();
}

} // namespace palvorenth::ui
