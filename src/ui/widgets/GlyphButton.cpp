/*
 * Renders an icon-font glyph into a pixmap and sets it as the button's icon. The setters store a
 * value and call renderGlyph(), which repaints from the current glyph, colour, size, enabled state
 * and palette. Since the pixmap is a snapshot, event() must render it again when the style,
 * palette or enabled state changes.
 */
#include "ui/widgets/GlyphButton.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>

namespace palvorenth::ui {

GlyphButton::GlyphButton(Icon icon, const QString &text, QWidget *parent) : QPushButton(text, parent), m_icon(icon) {
    setCursor(Qt::PointingHandCursor);
    renderGlyph();
}

void GlyphButton::setGlyph(Icon icon) {
    m_icon = icon;
    renderGlyph();
}

void GlyphButton::setGlyphColor(const QColor &color) {
    m_color = color;
    renderGlyph();
}

void GlyphButton::setGlyphPixelSize(int size) {
    m_pixelSize = size;
    renderGlyph();
}

bool GlyphButton::event(QEvent *event) {
    // The base class goes first, so the glyph is rendered after the button has handled the change.
    const bool handled = QPushButton::event(event);
    // A style change (theme switch, new style class) can change the text colour the glyph follows.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::EnabledChange) {
        renderGlyph();
    }
    return handled;
}

void GlyphButton::renderGlyph() {
    const qreal ratio = devicePixelRatioF();
    const int side = m_pixelSize + 2;
    // Sized in device pixels but painted in logical ones: the default size 14 gives side 16, and a
    // ratio of 2 makes a 32 by 32 pixmap that stays sharp.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QColor color = m_color.isValid() ? m_color : palette().color(QPalette::ButtonText);
    if (!isEnabled()) {
        color.setAlphaF(0.45f);
    }
    painter.setPen(color);
    painter.setFont(IconFont::font(m_pixelSize));
    painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, IconFont::text(m_icon));
    // Painting has to end before the pixmap is handed to the icon.
    painter.end();
    setIcon(QIcon(pixmap));
    setIconSize(QSize(side, side));
}

} // namespace palvorenth::ui
