#include "ui/widgets/GlyphLabel.h"

namespace palvorenth::ui {

GlyphLabel::GlyphLabel(Icon icon, int pixelSize, QWidget *parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setProperty("glyph", true);
    QFont font = IconFont::font(pixelSize);
    setFont(font);
    // Style sheets set fonts by family; the glyph's own family must win over the application's.
    setStyleSheet(QStringLiteral("font-family: \"%1\"; font-size: %2px;").arg(font.family()).arg(pixelSize));
    setAlignment(Qt::AlignCenter);
    setGlyph(icon);
}

void GlyphLabel::setGlyph(Icon icon) {
    setText(IconFont::text(icon));
}

} // namespace palvorenth::ui
