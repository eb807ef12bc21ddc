#pragma once

#include <QStyledItemDelegate>

namespace palvorenth::ui {

// Draws the dry-run column: a small turning arc before "Running..." while a table is being counted, the
// plain cell otherwise. The owner advances the arc (advance()) and repaints while counts are running.
class DryRunCountDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void advance() { m_angle = (m_angle + 30) % 360; }

private:
    int m_angle = 0;
};

} // namespace palvorenth::ui
