#pragma once

#include "ui/style/Icon.h"

#include <QPushButton>

namespace palvorenth::ui {

// A push button that shows an icon-font glyph before its text. The glyph is painted as an icon rendered
// from the icon font, so the button's own text keeps the application's text font (Thai included).
class GlyphButton : public QPushButton {
    Q_OBJECT
public:
    explicit GlyphButton(Icon icon, const QString &text = {}, QWidget *parent = nullptr);

    Icon glyphIcon() const { return m_icon; }
    void setGlyph(Icon icon);
    // The glyph's colour; by default the button's text colour at the time it is polished.
    void setGlyphColor(const QColor &color);
    void setGlyphPixelSize(int size);

protected:
    bool event(QEvent *event) override;

private:
    void renderGlyph();

    Icon m_icon;
    QColor m_color;
    int m_pixelSize = 14;
};

} // namespace palvorenth::ui
