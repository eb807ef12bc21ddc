#pragma once

#include <QPixmap>
#include <QString>

namespace palvorenth::ui {

// The application's pictures: the industrial icon (splash, About, header) and the minimalist one (window),
// each falling back to the plain icon. A missing picture gives a null pixmap, which callers leave unset.
class AppIcons {
public:
    static QPixmap industrial();
    static QPixmap minimalist();
    // The first of the resources that exists, scaled to side x side pixels (null when none exists).
    static QPixmap first(const QStringList &resources, int side = 0);
};

} // namespace palvorenth::ui
