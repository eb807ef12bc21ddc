#pragma once

#include <QString>
#include <QStringList>

namespace palvorenth::ui {

// Registers the bundled fonts from the resources before any window exists. A missing or unloadable file
// is logged and start-up goes on; the text families then fall back to a Thai-capable system font.
class FontRegistry {
public:
    static const QStringList FONT_RESOURCES;
    static const QString ICON_FONT_RESOURCE;

    // Registers every font once per process; returns the number of files that loaded.
    static int registerFonts();
    // Registers one resource; false (after logging why) when it is missing or fails to load.
    static bool registerFont(const QString &resource);

    // The application's text families, most wanted first, followed by Thai-capable system fallbacks.
    static QStringList textFamilies();
    // The monospace list for technical values and code.
    static QStringList monoFamilies();
};

} // namespace palvorenth::ui
