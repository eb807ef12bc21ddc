/*
 * Both connections are tried one after the other, and a failure is counted rather than ending the
 * command, so one call reports on both sides. Connections that open are kept until the loop is
 * over, because the checks on the target need them live, and the comparison of the two sides needs
 * both at once. After that they are closed, then the pools, and the number of failures decides the
 * exit status.
 */
#include "cli/commands/TestCommand.h"

#include "cli/ExitCode.h"
#include "cli/ProfileLoader.h"
#include "cli/Terminal.h"
#include "cli/TlsOptions.h"
#include "db/Connection.h"
#include "db/ConnectionManager.h"
#include "engine/TargetSchemaGuard.h"

#include <QElapsedTimer>
#include <exception>

namespace palvorenth::cli {

void TestCommand::configure(QCommandLineParser &parser) const {
    parser.addPositionalArgument(QStringLiteral("PROFILE"), QStringLiteral("The profile file (.quorel)."));
    TlsOptions::add(parser);
}

int TestCommand::run(const QCommandLineParser &parser) {
    const FullProfileConfig profile =
        TlsOptions::applied(parser, ProfileLoader::load(positional(parser, 0, QStringLiteral("PROFILE"))));
    Terminal &term = Terminal::instance();
    int failures = 0;
    // The order matters: index 0 is the source and 1 the target, both in the loop and in the
    // checks after it.
    const struct {
        const char *role;
        const ConnectionConfig &config;
    } sides[] = {{"SOURCE", profile.getSourceConfig()}, {"TARGET", profile.getTargetConfig()}};
    std::unique_ptr<db::Connection> connections[2];
    for (int i = 0; i < 2; ++i) {
        const auto &side = sides[i];
        const QString role = QString::fromLatin1(side.role);
        QElapsedTimer timer;
        timer.start();
        try {
            auto connection = ConnectionManager::testConnection(side.config);
            const QString product = connection->getDatabaseProductName();
            const QString version = connection->getDatabaseProductVersion();
            // The local pointer is empty after this move, so product and version are read before
            // it and later calls go through the array. Once stored, the connection is also closed
            // at the end if one of those later calls throws.
            connections[i] = std::move(connection);
            term.out(term.paint(QStringLiteral("✓ %1 connection established in %2ms: %3 (v%4)")
                                    .arg(role)
                                    .arg(timer.elapsed())
                                    .arg(product, version),
                                Terminal::Colour::GREEN, false));
            const db::TlsState tls = connections[i]->getTlsState();
            // An encrypted connection whose peer was not verified is weak, as is a plain one; an
            // unknown state is not. Weakness changes the colour of the line and leaves the failure
            // count alone.
            const bool weak = tls.known && (!tls.encrypted || !tls.verified);
            term.out(term.paint(QStringLiteral("  %1 transport: %2").arg(role, tls.describe()),
                                weak ? Terminal::Colour::YELLOW : Terminal::Colour::GREEN, false));
            if (i == 0) {
                // The test connection asked for read-only; say whether the server holds the line.
                const bool enforced = connections[i]->isReadOnlyEnforcedByServer();
                term.out(term.paint(enforced ? QStringLiteral("  SOURCE read-only: enforced by the server")
                                             : QStringLiteral("  SOURCE read-only: not enforced by this server; give "
                                                              "the profile a source login that can only read"),
                                    enforced ? Terminal::Colour::GREEN : Terminal::Colour::YELLOW, false));
            }
        } catch (const std::exception &e) {
            ++failures;
            term.out(term.paint(QStringLiteral("✗ %1 connection failed: %2").arg(role, QString::fromUtf8(e.what())),
                                Terminal::Colour::RED, false));
        }
    }
    // A target that did not open has already been counted, so its checks are skipped. With the
    // source down and the target up, the comparison is left out but the schema is still checked,
    // giving 1 failure in total. If ensureDistinct throws, the schema check is not reached.
    if (connections[1]) {
        try {
            if (connections[0]) {
                TargetSchemaGuard::ensureDistinct(*connections[0], profile.getSourceConfig(), *connections[1],
                                                  profile.getTargetConfig());
            }
            TargetSchemaGuard::ensureSchemaExists(*connections[1], profile.getTargetConfig());
        } catch (const std::exception &e) {
            ++failures;
            term.out(term.paint(QStringLiteral("✗ TARGET refused: %1").arg(QString::fromUtf8(e.what())),
                                Terminal::Colour::RED, false));
        }
    }
    for (auto &connection : connections) {
        // Each close has its own try, so an error on the source does not keep the target open or
        // alter the result.
        try {
            if (connection)
                connection->close();
        } catch (const std::exception &) {
        }
    }
    ConnectionManager::closeAllPools();
    return failures == 0 ? EXIT_OK : EXIT_USAGE;
}

} // namespace palvorenth::cli
