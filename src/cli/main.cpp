#include "Version.h"
#include "logging/DiagnosticLog.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

constexpr const char *USAGE = R"(Usage: palvorenth-cli [--help] [--version]

Copies a database schema and a rule-filtered selection of its data from a source database
to a target database of the same engine (Oracle, PostgreSQL, MySQL/MariaDB, SQL Server).

Options:
  --help       show this text and exit
  --version    print the version and exit
)";

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(palvorenth::APP_NAME));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(palvorenth::APP_VERSION));
    palvorenth::DiagnosticLog::install();

    QTextStream out(stdout);
    const QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("--version"))) {
        out << palvorenth::APP_NAME << ' ' << palvorenth::APP_VERSION << '\n';
        return 0;
    }
    if (args.isEmpty() || args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        out << USAGE;
        return args.isEmpty() ? 2 : 0;
    }
    QTextStream(stderr) << "palvorenth-cli: unknown command: " << args.first() << "\n\n" << USAGE;
    return 2;
}
