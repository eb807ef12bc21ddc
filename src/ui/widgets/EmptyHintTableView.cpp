/*
 * Paints a centred, word-wrapped hint over a table whose model is missing or has no rows. Both
 * setters end in setHintText(), which stores the text and repaints; paintEvent() then decides
 * afresh each time whether the hint shows.
 */
#include "ui/widgets/EmptyHintTableView.h"

#include "ui/i18n/TextBinding.h"

#include <QPainter>

namespace palvorenth::ui {

EmptyHintTableView::EmptyHintTableView(QWidget *parent) : QTableView(parent) {}

void EmptyHintTableView::setHintKey(const QString &key) {
    TextBinding::bind(this, "hint", key, {}, [this](const QString &text) { setHintText(text); });
}

void EmptyHintTableView::setHintText(const QString &text) {
    m_hint = text;
    // The table's contents are drawn on the viewport, a child widget, so that is the widget to
    // repaint.
    viewport()->update();
}

bool EmptyHintTableView::isShowingHint() const {
    return !model() || model()->rowCount() == 0;
}

void EmptyHintTableView::paintEvent(QPaintEvent *event) {
    QTableView::paintEvent(event);
    if (!isShowingHint() || m_hint.isEmpty()) {
        return;
    }
    QPainter painter(viewport());
    QColor colour = palette().color(QPalette::Text);
    colour.setAlphaF(0.6f);
    painter.setPen(colour);
    const QRect area = viewport()->rect().adjusted(24, 12, -24, -12);
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, m_hint);
}

} // namespace palvorenth::ui
