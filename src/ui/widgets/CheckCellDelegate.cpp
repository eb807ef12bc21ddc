/*
 * Draws a cell in two passes and flips its check state through the model. paint lets the style
 * draw the cell without text or box, then draws a box of the style's own size at the centre.
 * editorEvent takes a left release inside the cell, or a Space or Select key press, and writes the
 * new state with setData. No state is kept here, so a repaint shows what the model holds.
 */
#include "ui/widgets/CheckCellDelegate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace palvorenth::ui {

namespace {

bool isCheckable(const QModelIndex &index) {
    return index.isValid() && (index.flags() & Qt::ItemIsUserCheckable) && (index.flags() & Qt::ItemIsEnabled);
}

} // namespace

void CheckCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    // The cell's background and selection as usual, then the box alone in the middle.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // Kept for the second pass, which starts again from the plain option and so lacks the model's
    // state.
    const Qt::CheckState state = cell.checkState;
    cell.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    cell.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    if (!(index.flags() & Qt::ItemIsUserCheckable)) {
        return;
    }
    QStyleOptionViewItem box = option;
    box.features |= QStyleOptionViewItem::HasCheckIndicator;
    box.checkState = state;
    // Only the size of this rectangle is used; its position is the style's usual place for a box,
    // not the centre.
    const QRect indicator = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &box, widget);
    box.rect = QRect(QPoint(0, 0), indicator.size());
    box.rect.moveCenter(option.rect.center());
    // The cell has already been drawn with its focus, so the box goes without. A partially checked
    // state is drawn as State_Off.
    box.state = option.state & ~QStyle::State_HasFocus;
    box.state |= state == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
}

bool CheckCellDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) {
    if (!model || !isCheckable(index)) {
        return false;
    }
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        // The press still selects the row; only the release flips the box (a double click flips it twice
        // otherwise and opens nothing).
        return type == QEvent::MouseButtonDblClick && option.rect.contains(static_cast<QMouseEvent *>(event)->pos());
    }
    if (type == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->pos())) {
            return false;
        }
    } else if (type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Select) {
            return false;
        }
    } else {
        return false;
    }
    // Only a fully checked cell becomes unchecked: partially checked (1) differs from Checked (2)
    // and turns to Checked, as does missing data, which reads as 0.
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

} // namespace palvorenth::ui
