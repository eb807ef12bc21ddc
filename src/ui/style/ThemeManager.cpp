#include "ui/style/ThemeManager.h"

#include "logging/Log.h"
#include "ui/style/FontRegistry.h"

#include <QApplication>
#include <QFile>
#include <QFont>

namespace palvorenth::ui {

const QString ThemeManager::DARK_THEME_RESOURCE = QStringLiteral(":/styles/themes/github-dark-tritanopia.css");
const QString ThemeManager::LIGHT_THEME_RESOURCE = QStringLiteral(":/styles/themes/winter-light.css");
const QString ThemeManager::APP_STYLE_RESOURCE = QStringLiteral(":/styles/app.css");

namespace {
QString readResource(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// Marks the application style sheet inside the combined sheet, so that boxes can tell it is present.
const QString APP_STYLE_MARKER = QStringLiteral("/* palvorenth:app.css */");
} // namespace

ThemeManager *ThemeManager::instance() {
    static ThemeManager manager; // lives for the process, like the application's style
    return &manager;
}

QString ThemeManager::appStyleSheet() {
    return readResource(APP_STYLE_RESOURCE);
}

bool ThemeManager::appStyleInstalled() {
    return qApp && qApp->styleSheet().contains(APP_STYLE_MARKER);
}

void ThemeManager::applyTheme(bool dark) {
    const QString resource = dark ? DARK_THEME_RESOURCE : LIGHT_THEME_RESOURCE;
    const QString name = dark ? QStringLiteral("GitHub Dark Tritanopia") : QStringLiteral("Winter Light");
    const QString theme = readResource(resource);
    if (theme.isEmpty()) {
        qCWarning(logApp).noquote() << "Theme resource not found:" << resource;
        return;
    }
    m_dark = dark;
    QFont base = QApplication::font();
    base.setFamilies(FontRegistry::textFamilies());
    base.setPixelSize(14);
    QApplication::setFont(base);
    // The application sheet goes last so that its shapes and sizes apply on top of the theme's colours.
    qApp->setStyleSheet(theme + QLatin1Char('\n') + APP_STYLE_MARKER + QLatin1Char('\n') + appStyleSheet());
    qCInfo(logApp).noquote() << "Applied theme:" << name;
    emit themeChanged(dark);
}

} // namespace palvorenth::ui
