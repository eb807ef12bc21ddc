/*
 * Paints a type text in two passes: the style first draws the cell without its text, so selection
 * and hover look as in other columns, and then a rounded badge goes on top. toneOf sorts the text
 * into a tone, and coloursOf turns that tone and the current theme into text, fill and border
 * colours at each paint.
 */
#include "ui/wizard/ObjectTypeDelegate.h"

#include "ui/style/ThemeManager.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace palvorenth::ui {

namespace {

struct Colours {
    QColor text;
    QColor fill;
    QColor border;
};

Colours coloursOf(ObjectTypeDelegate::Tone tone, bool dark) {
    auto make = [](const char *text, const char *border) {
        QColor fill(QString::fromLatin1(border));
        // The fill is the border colour at 16 % opacity, so the row background shows through the
        // badge.
        fill.setAlphaF(0.16F);
        return Colours{QColor(QString::fromLatin1(text)), fill, QColor(QString::fromLatin1(border))};
    };
    using Tone = ObjectTypeDelegate::Tone;
    switch (tone) {
    case Tone::Accent:
        return dark ? make("#58a6ff", "#1f6feb") : make("#0969da", "#0969da");
    case Tone::AccentMuted: {
        Colours colours = dark ? make("#58a6ff", "#1f6feb") : make("#0969da", "#0969da");
        colours.border = dark ? QColor(QStringLiteral("#30363d")) : QColor(QStringLiteral("#d0d7de"));
        return colours;
    }
    case Tone::Warning:
        return dark ? make("#d29922", "#d29922") : make("#9a6700", "#bf8700");
    case Tone::Success:
        return dark ? make("#3fb950", "#3fb950") : make("#1a7f37", "#1a7f37");
    case Tone::Neutral:
        return dark ? make("#e6edf3", "#8d96a0") : make("#1f2328", "#59636e");
    // Grey leaves the switch and takes the return below it.
    case Tone::Grey:
        break;
    }
    return dark ? make("#8d96a0", "#484f58") : make("#59636e", "#8c959f");
}

} // namespace

// Case and outer blanks are ignored: " mview " becomes "MVIEW" and gets Accent. Unlisted kinds, a
// plain "VIEW" among them, get Grey.
ObjectTypeDelegate::Tone ObjectTypeDelegate::toneOf(const QString &type) {
    const QString kind = type.trimmed().toUpper();
    if (kind == QLatin1String("MATERIALIZED VIEW") || kind == QLatin1String("MVIEW") ||
        kind == QLatin1String("INDEXED VIEW")) {
        return Tone::Accent;
    }
    if (kind == QLatin1String("JAVA SOURCE")) {
        return Tone::Warning;
    }
    if (kind == QLatin1String("PACKAGE")) {
        return Tone::Success;
    }
    if (kind == QLatin1String("TYPE")) {
        return Tone::Neutral;
    }
    if (kind == QLatin1String("PROCEDURE")) {
        return Tone::AccentMuted;
    }
    return Tone::Grey;
}

void ObjectTypeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    const QString type = base.text;
    // Cleared after the copy is taken; otherwise the style would draw the plain text underneath
    // the badge.
    base.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &base, painter, base.widget);
    if (type.isEmpty()) {
        return;
    }
    const Colours colours = coloursOf(toneOf(type), ThemeManager::instance()->isDarkMode());
    QFont font = option.font;
    font.setPixelSize(11);
    font.setBold(true);
    const QFontMetrics metrics(font);
    // Room for the whole text plus its padding; only a column narrower than that cuts it.
    const int width = std::min(metrics.horizontalAdvance(type) + 20, option.rect.width() - 8);
    // A text 60 px wide asks for an 80 px badge. In a 70 px column the badge shrinks to 62,
    // leaving 50 px inside the padding, and the text is elided.
    const QRect badge(option.rect.left() + 6, option.rect.center().y() - 10, width, 20);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(colours.border, 1));
    painter->setBrush(colours.fill);
    // Half a pixel of inset keeps the 1 px outline sharp and inside the badge.
    painter->drawRoundedRect(QRectF(badge).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    painter->setFont(font);
    painter->setPen(colours.text);
    painter->drawText(badge.adjusted(6, 0, -6, 0), Qt::AlignCenter,
                      metrics.elidedText(type, Qt::ElideRight, badge.width() - 12));
    painter->restore();
}

QSize ObjectTypeDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // A height of 28 leaves 4 px above and below the 20 px badge.
    size.setHeight(std::max(size.height(), 28));
    return size;
}

} // namespace palvorenth::ui
