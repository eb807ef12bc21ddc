#include "Version.h"
#include "cli/CliApplication.h"

#include <QCoreApplication>

int main(int argc, char *argv[]) {
    // The application object runs the event loop that the credential store and the console log need.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(palvorenth::APP_NAME));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(palvorenth::APP_VERSION));
    palvorenth::cli::CliApplication cli;
    return cli.run(QCoreApplication::arguments());
}
