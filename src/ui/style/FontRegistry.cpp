/*
 * Loads the bundled font files into Qt's font database and names the font families to ask for.
 * registerFonts() sends the resources through registerFont(), which also tells IconFont the icon
 * font's family. The two family lists are fixed and do not depend on what was loaded, so a missing
 * family is simply passed over for the next one.
 */
#include "ui/style/FontRegistry.h"

#include "logging/Log.h"
#include "ui/style/Icon.h"

#include <QFile>
#include <QFontDatabase>

namespace palvorenth::ui {

const QStringList FontRegistry::FONT_RESOURCES = {
    QStringLiteral(":/fonts/Prompt-Regular.ttf"),
    QStringLiteral(":/fonts/Prompt-Medium.ttf"),
    QStringLiteral(":/fonts/Prompt-Bold.ttf"),
    QStringLiteral(":/fonts/IBMPlexSansThai-Regular.ttf"),
    QStringLiteral(":/fonts/IBMPlexSansThai-Medium.ttf"),
    QStringLiteral(":/fonts/IBMPlexSansThai-Bold.ttf"),
};
const QString FontRegistry::ICON_FONT_RESOURCE = QStringLiteral(":/fonts/forkawesome-webfont.ttf");

bool FontRegistry::registerFont(const QString &resource) {
    if (!QFile::exists(resource)) {
        qCWarning(logApp).noquote() << "Font resource not found:" << resource;
        return false;
    }
    const int id = QFontDatabase::addApplicationFont(resource);
    if (id < 0) {
        qCWarning(logApp).noquote() << QStringLiteral("Failed to load font %1: %2")
                                           .arg(resource, QStringLiteral("the font database refused the file"));
        return false;
    }
    if (resource == ICON_FONT_RESOURCE) {
        // The family name is read from the loaded font itself. If none is reported, IconFont keeps
        // its built-in fallback name.
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty()) {
            IconFont::setFamily(families.first());
        }
    }
    return true;
}

int FontRegistry::registerFonts() {
    // The static's initialiser runs once, on the first call. Later calls return that first count,
    // at most 7 (six text fonts and the icon font), and do not retry a file that failed.
    static const int loaded = [] {
        int count = 0;
        for (const QString &resource : FONT_RESOURCES) {
            count += registerFont(resource) ? 1 : 0;
        }
        count += registerFont(ICON_FONT_RESOURCE) ? 1 : 0;
        return count;
    }();
    return loaded;
}

QStringList FontRegistry::textFamilies() {
    // Prompt has Latin and Thai but no check marks or pictographs: DejaVu Sans and Symbola draw those before
    // another Thai face (whose check mark looks like a root sign) is asked.
    return {QStringLiteral("Prompt"),  QStringLiteral("DejaVu Sans"),
            QStringLiteral("Symbola"), QStringLiteral("IBM Plex Sans Thai"),
            QStringLiteral("Loma"),    QStringLiteral("Noto Sans Thai"),
            QStringLiteral("Tahoma"),  QStringLiteral("sans-serif")};
}

// The Thai-capable text faces come after the fixed-width ones, so code stays aligned and only
// characters missing there fall through to them.
QStringList FontRegistry::monoFamilies() {
    return {QStringLiteral("JetBrains Mono"),     QStringLiteral("SF Mono"),          QStringLiteral("Menlo"),
            QStringLiteral("Consolas"),           QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Prompt"),
            QStringLiteral("IBM Plex Sans Thai"), QStringLiteral("Tlwg Mono"),        QStringLiteral("monospace")};
}

} // namespace palvorenth::ui
