#include "cli/commands/TestCommand.h"

#include "cli/ExitCode.h"
#include "cli/ProfileLoader.h"
#include "cli/Terminal.h"
#include "db/Connection.h"
#include "db/ConnectionManager.h"

#include <QElapsedTimer>
#include <exception>

namespace palvorenth::cli {

void TestCommand::configure(QCommandLineParser &parser) const {
    parser.addPositionalArgument(QStringLiteral("PROFILE"), QStringLiteral("The profile file (.quorel)."));
}

int TestCommand::run(const QCommandLineParser &parser) {
    const FullProfileConfig profile = ProfileLoader::load(positional(parser, 0, QStringLiteral("PROFILE")));
    Terminal &term = Terminal::instance();
    int failures = 0;
    const struct {
        const char *role;
        const ConnectionConfig &config;
    } sides[] = {{"SOURCE", profile.getSourceConfig()}, {"TARGET", profile.getTargetConfig()}};
    for (const auto &side : sides) {
        const QString role = QString::fromLatin1(side.role);
        QElapsedTimer timer;
        timer.start();
        try {
            auto connection = ConnectionManager::testConnection(side.config);
            const QString product = connection->getDatabaseProductName();
            const QString version = connection->getDatabaseProductVersion();
            connection->close();
            term.out(term.paint(QStringLiteral("✓ %1 connection established in %2ms: %3 (v%4)")
                                    .arg(role)
                                    .arg(timer.elapsed())
                                    .arg(product, version),
                                Terminal::Colour::GREEN, false));
        } catch (const std::exception &e) {
            ++failures;
            term.out(term.paint(QStringLiteral("✗ %1 connection failed: %2").arg(role, QString::fromUtf8(e.what())),
                                Terminal::Colour::RED, false));
        }
    }
    ConnectionManager::closeAllPools();
    return failures == 0 ? EXIT_OK : EXIT_USAGE;
}

} // namespace palvorenth::cli
