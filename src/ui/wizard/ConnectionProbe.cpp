/*
 * Opens short-lived connections to test a server, to ask whether its configured schema is there
 * and to create that schema. No state is kept between calls, and a std::exception comes back as a
 * value: an error text, or nullopt for the schema question. The calls block until the server has
 * answered, so the UI runs tests and schema creation in background tasks.
 */
#include "ui/wizard/ConnectionProbe.h"

#include "db/ConnectionManager.h"
#include "db/DbError.h"
#include "engine/TargetSchemaGuard.h"
#include "logging/ConsoleLogger.h"

#include <QElapsedTimer>
#include <exception>

namespace palvorenth::ui {

ConnectionProbe ConnectionProbe::run(const ConnectionConfig &config, const QString &role, bool checkSchema) {
    ConnectionProbe probe;
    QElapsedTimer timer;
    timer.start();
    try {
        std::unique_ptr<db::Connection> connection = ConnectionManager::testConnection(config);
        // Taken as soon as the connection is open, so the latency leaves out the queries below.
        probe.latencyMs = timer.elapsed();
        try {
            probe.productName = connection->getDatabaseProductName();
            probe.productVersion = connection->getDatabaseProductVersion();
            probe.transport = connection->getTlsState().describe();
            probe.readOnlyEnforced = connection->isReadOnlyEnforcedByServer();
            // Without checkSchema the lookup is skipped and schemaMissing stays false.
            probe.schemaMissing = checkSchema && TargetSchemaGuard::isSchemaMissing(*connection, config);
        } catch (...) {
            // Closes before passing the error on to the outer handlers, which only record its
            // text. Fields read before the failure stay filled in, so ok is the one to judge the
            // outcome by.
            connection->close();
            throw;
        }
        connection->close();
        if (probe.schemaMissing) {
            // Reached, but every table of a run would fail on the missing schema: not a passed test.
            probe.schemaCreatable = TargetSchemaGuard::canCreateSchema(config);
            probe.error = QStringLiteral("The target schema \"%1\" does not exist; create it or choose another "
                                         "target schema.")
                              .arg(config.getSchemaName().trimmed());
            ConsoleLogger::error(QStringLiteral("%1 connection failed: %2").arg(role, probe.error));
            return probe;
        }
        probe.ok = true;
        ConsoleLogger::success(QStringLiteral("%1 connection established in %2ms: %3 (v%4)")
                                   .arg(role)
                                   .arg(probe.latencyMs)
                                   .arg(probe.productName, probe.productVersion));
        ConsoleLogger::info(QStringLiteral("%1 transport: %2").arg(role, probe.transport));
        // The match is exact: a caller has to pass SOURCE in capitals to get this warning. It does
        // not change ok.
        if (role == QLatin1String("SOURCE") && !probe.readOnlyEnforced)
            ConsoleLogger::warn(
                QStringLiteral("SOURCE read-only is not enforced by this server: give the source a login "
                               "that can only read"));
    } catch (const db::DbError &e) {
        probe.error = e.message();
        ConsoleLogger::error(QStringLiteral("%1 connection failed: %2").arg(role, probe.error));
    } catch (const std::exception &e) {
        probe.error = QString::fromUtf8(e.what());
        ConsoleLogger::error(QStringLiteral("%1 connection failed: %2").arg(role, probe.error));
    }
    return probe;
}

std::optional<bool> ConnectionProbe::isSchemaMissing(const ConnectionConfig &config) {
    // With a blank schema name there is nothing to look for, so the answer comes without
    // connecting.
    if (config.getSchemaName().trimmed().isEmpty()) {
        return false;
    }
    try {
        std::unique_ptr<db::Connection> connection = ConnectionManager::testConnection(config);
        const bool missing = TargetSchemaGuard::isSchemaMissing(*connection, config);
        connection->close();
        return missing;
    } catch (const std::exception &) {
        // Unreachable or refused: the connection step and the run say so in their own words.
        return std::nullopt;
    }
}

QString ConnectionProbe::createSchema(const ConnectionConfig &config) {
    try {
        std::unique_ptr<db::Connection> connection = ConnectionManager::testConnection(config);
        try {
            // Creating a schema is a write, so read-only mode is turned off on this connection
            // first.
            connection->setReadOnly(false);
            TargetSchemaGuard::createSchema(*connection, config);
        } catch (...) {
            connection->close();
            throw;
        }
        connection->close();
        ConsoleLogger::success(QStringLiteral("Created target schema \"%1\" on %2")
                                   .arg(config.getSchemaName().trimmed(), config.getHost()));
        // The empty string stands for success; ConnectionView tests the result with isEmpty().
        return {};
    } catch (const db::DbError &e) {
        ConsoleLogger::error(QStringLiteral("Could not create the target schema: ") + e.message());
        return e.message();
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        ConsoleLogger::error(QStringLiteral("Could not create the target schema: ") + message);
        return message;
    }
}

} // namespace palvorenth::ui
