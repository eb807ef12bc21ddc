/*
 * Answers the help and version options on standard output and otherwise hands the arguments to the
 * desktop application, whose result becomes the exit status.
 */
#include "DatabaseCopierApp.h"
#include "Version.h"

#include <QString>
#include <QTextStream>

int main(int argc, char *argv[]) {
    // --help and --version answer without a display.
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // The first recognised option wins; unknown arguments are skipped here and reach the
        // application unchanged.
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
    return palvorenth::DatabaseCopierApp::main(argc, argv);
}
