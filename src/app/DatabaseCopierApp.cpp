#include "DatabaseCopierApp.h"

#include "Version.h"
#include "i18n/I18n.h"
#include "i18n/StartupLanguage.h"
#include "logging/DiagnosticLog.h"
#include "logging/Log.h"
#include "ui/MainWindow.h"
#include "ui/shell/AppIcons.h"
#include "ui/shell/SplashScreen.h"
#include "ui/style/FontRegistry.h"
#include "ui/style/ThemeManager.h"
#include "ui/util/BackgroundTasks.h"

#include <QApplication>
#include <QIcon>

namespace palvorenth {

int DatabaseCopierApp::main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(APP_NAME));
    QApplication::setApplicationVersion(QString::fromLatin1(APP_VERSION));
    DiagnosticLog::install();

    qCInfo(logApp) << "Initializing Database Copier Application...";
    // The language before the first text is looked up: the start-up setting, else a Thai system locale.
    I18n::setLocale(StartupLanguage::fromProcess(QApplication::arguments()));
    // Fonts before any window exists; the theme (dark at start) before the first widget is built.
    ui::FontRegistry::registerFonts();
    applyTheme(true);

    // The whole wizard is built before the splash appears; the window shows when the splash ends.
    ui::MainWindow window;
    const QPixmap taskBarIcon = ui::AppIcons::industrial();
    if (!taskBarIcon.isNull())
        QApplication::setWindowIcon(QIcon(taskBarIcon));
    QObject::connect(
        &window, &ui::MainWindow::exitConfirmed, &app, [] { QApplication::exit(0); }, Qt::QueuedConnection);
    auto *splash = new ui::SplashScreen;
    splash->setAttribute(Qt::WA_DeleteOnClose);
    ui::SplashScreen::showSplash(splash, [&window] { window.show(); });
    qCInfo(logApp) << "Application initialized.";
    const int code = QApplication::exec();
    // A task still running (a connection attempt within its login time-out) ends before the process's shared
    // state (the connection pools) goes; nothing it delivers is applied any more.
    if (!ui::BackgroundTasks::waitForAll(EXIT_WAIT_MS)) {
        qCWarning(logApp) << "Background work still running at exit after" << EXIT_WAIT_MS << "ms";
    }
    return code;
}

void DatabaseCopierApp::applyTheme(bool dark) {
    ui::ThemeManager::instance()->applyTheme(dark);
}

void DatabaseCopierApp::toggleTheme() {
    ui::ThemeManager::instance()->toggleTheme();
}

bool DatabaseCopierApp::isDarkMode() {
    return ui::ThemeManager::instance()->isDarkMode();
}

} // namespace palvorenth
