/*
 * Paints one table cell in two ways, chosen by comparing its display text with the model's text
 * for a running count: the base painting, or a blank cell with a partial ring and right-aligned
 * text on top.
 */
#include "ui/wizard/DryRunCountDelegate.h"

#include "ui/wizard/SummaryTableModel.h"

#include <QPainter>
#include <QPen>

namespace palvorenth::ui {

void DryRunCountDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text != SummaryTableModel::dryRunText(SummaryTableModel::COUNTING)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Background and selection as usual, without the text: the arc and the text are drawn below.
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    plain.text.clear();
    QStyledItemDelegate::paint(painter, plain, QModelIndex());
    const QColor colour = index.data(Qt::ForegroundRole).value<QColor>();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(option.font);
    const int textWidth = metrics.horizontalAdvance(text);
    const int size = 12;
    const QRect cell = option.rect.adjusted(6, 0, -8, 0);
    const int textLeft = cell.right() - textWidth;
    // With a cell spanning x 0 to 99 and text 60 wide, the text starts at 31 and the ring at 13.
    const QRect arc(textLeft - size - 6, cell.center().y() - size / 2, size, size);
    painter->setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign makes a
    // growing m_angle turn clockwise.
    painter->drawArc(arc, -m_angle * 16, 270 * 16);
    painter->setFont(option.font);
    painter->drawText(QRect(textLeft, cell.top(), textWidth, cell.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    painter->restore();
}

} // namespace palvorenth::ui
