#include "DatabaseCopierApp.h"

#include "Version.h"
#include "logging/DiagnosticLog.h"
#include "logging/Log.h"
#include "ui/MainWindow.h"
#include "ui/style/FontRegistry.h"
#include "ui/style/ThemeManager.h"

#include <QApplication>

namespace palvorenth {

int DatabaseCopierApp::main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(APP_NAME));
    QApplication::setApplicationVersion(QString::fromLatin1(APP_VERSION));
    DiagnosticLog::install();

    qCInfo(logApp) << "Initializing Database Copier Application...";
    // Fonts before any window exists; the theme (dark at start) before the first widget is built.
    ui::FontRegistry::registerFonts();
    applyTheme(true);

    ui::MainWindow window;
    window.show();
    qCInfo(logApp) << "Application initialized.";
    return QApplication::exec();
}

void DatabaseCopierApp::applyTheme(bool dark) { ui::ThemeManager::instance()->applyTheme(dark); }

void DatabaseCopierApp::toggleTheme() { ui::ThemeManager::instance()->toggleTheme(); }

bool DatabaseCopierApp::isDarkMode() { return ui::ThemeManager::instance()->isDarkMode(); }

} // namespace palvorenth
