/*
 * Replaces QLabel's drawing with one that shortens the text to the current width at each paint,
 * leaving the stored text alone. A small minimum width lets a layout squeeze the label, and a
 * resize decides whether the tool tip is needed.
 */
#include "ui/widgets/ElidedLabel.h"

#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOption>

namespace palvorenth::ui {

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize ElidedLabel::minimumSizeHint() const {
    // An ellipsis and a few letters at the least.
    const QSize whole = QLabel::minimumSizeHint();
    // The smaller width wins: with a sample 60 pixels wide, a text of 200 may shrink to 60, while
    // one of 30 keeps 30.
    return {qMin(whole.width(), fontMetrics().horizontalAdvance(QStringLiteral("MMMM…"))), whole.height()};
}

void ElidedLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    // QLabel's own painting is bypassed, so a style sheet's background and border must be drawn
    // here.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    const bool cut = fontMetrics().horizontalAdvance(text()) > contentsRect().width();
    setToolTip(cut ? text() : QString());
}

} // namespace palvorenth::ui
