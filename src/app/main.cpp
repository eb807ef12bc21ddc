#include "Version.h"
#include "logging/DiagnosticLog.h"
#include "logging/Log.h"
#include "ui/MainWindow.h"
#include "ui/style/FontRegistry.h"
#include "ui/style/ThemeManager.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char *argv[]) {
    // --help and --version answer without a display.
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--version")) {
            QTextStream(stdout) << palvorenth::APP_NAME << ' ' << palvorenth::APP_VERSION << '\n';
            return 0;
        }
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            QTextStream(stdout) << "Usage: palvorenth [--help] [--version]\n\n"
                                   "Starts the Palvorenth desktop wizard, which copies a database schema and a\n"
                                   "rule-filtered selection of its data to a target database of the same engine.\n";
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(palvorenth::APP_NAME));
    QApplication::setApplicationVersion(QString::fromLatin1(palvorenth::APP_VERSION));
    palvorenth::DiagnosticLog::install();

    qCInfo(logApp) << "Initializing Database Copier Application...";
    // Fonts before any window exists; the theme (dark at start) before the first widget is built.
    palvorenth::ui::FontRegistry::registerFonts();
    palvorenth::ui::ThemeManager::instance()->applyTheme(true);

    palvorenth::ui::MainWindow window;
    window.show();
    qCInfo(logApp) << "Application initialized.";
    return QApplication::exec();
}
