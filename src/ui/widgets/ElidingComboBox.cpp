/*
 * Measures the chosen text against the edit field the current style leaves for it, and uses that
 * width for drawing, for isCut and for the tool tip. Before the list opens, its view is widened to
 * its contents.
 */
#include "ui/widgets/ElidingComboBox.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolTip>

namespace palvorenth::ui {

ElidingComboBox::ElidingComboBox(QWidget *parent) : QComboBox(parent) {}

QRect ElidingComboBox::textArea() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
}

bool ElidingComboBox::isCut() const {
    return fontMetrics().horizontalAdvance(currentText()) > textArea().width();
}

void ElidingComboBox::paintEvent(QPaintEvent *) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // Only the option's copy is shortened; currentText() keeps the whole text for measuring and
    // for the tip.
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, textArea().width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

// A tool tip set on the box takes precedence and is left to the base class.
bool ElidingComboBox::event(QEvent *event) {
    // The tip is asked for when shown, so it follows the chosen text, its language and the box's width.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (isCut())
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), currentText(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QComboBox::event(event);
}

void ElidingComboBox::showPopup() {
    // Set before the base call, which lays out the popup. The column hint covers the contents
    // only, so both frame edges are added.
    view()->setMinimumWidth(view()->sizeHintForColumn(0) + 2 * view()->frameWidth() + 24);
    QComboBox::showPopup();
}

} // namespace palvorenth::ui
