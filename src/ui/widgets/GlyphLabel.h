#pragma once

#include "ui/style/Icon.h"

#include <QLabel>

namespace palvorenth::ui {

// A label showing one glyph of the icon font; its colour comes from the style classes like any label's.
class GlyphLabel : public QLabel {
    Q_OBJECT
public:
    explicit GlyphLabel(Icon icon, int pixelSize, QWidget *parent = nullptr);
    void setGlyph(Icon icon);
};

} // namespace palvorenth::ui
