#pragma once

#include <QStyledItemDelegate>

namespace palvorenth::ui {

// A tick box alone in its cell: drawn in the cell's centre, and a click anywhere in the cell (or Space on
// the current cell) flips it, whether or not the row was selected before. The model's Qt::CheckStateRole
// holds the state; the cell must carry Qt::ItemIsUserCheckable.
class CheckCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};

} // namespace palvorenth::ui
