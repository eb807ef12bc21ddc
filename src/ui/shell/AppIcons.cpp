/*
 * Loads the application's pictures from Qt resources, taking the first candidate in the list that
 * can be used.
 */
#include "ui/shell/AppIcons.h"

#include <QFile>

namespace palvorenth::ui {

QPixmap AppIcons::first(const QStringList &resources, int side) {
    for (const QString &resource : resources) {
        if (!QFile::exists(resource)) {
            continue;
        }
        QPixmap pixmap(resource);
        // A resource that exists but cannot be decoded is passed over too.
        if (pixmap.isNull()) {
            continue;
        }
        // With side 48, a 200 x 100 picture becomes 48 x 24.
        return side > 0 ? pixmap.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation) : pixmap;
    }
    return {};
}

QPixmap AppIcons::industrial() {
    return first({QStringLiteral(":/app-icon-industrial.png"), QStringLiteral(":/app-icon.png")});
}

QPixmap AppIcons::minimalist() {
    return first({QStringLiteral(":/app-icon-minimalist.png"), QStringLiteral(":/app-icon.png")});
}

} // namespace palvorenth::ui
