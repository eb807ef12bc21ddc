#pragma once

#include <QColor>
#include <QStyledItemDelegate>

namespace palvorenth::ui {

// Draws an object's type text as a small rounded badge, coloured by the kind of object.
class ObjectTypeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Tone { Accent, AccentMuted, Warning, Success, Neutral, Grey };

    using QStyledItemDelegate::QStyledItemDelegate;

    static Tone toneOf(const QString &type);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace palvorenth::ui
