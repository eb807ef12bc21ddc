#include "ui/wizard/ConnectionProbe.h"

#include "db/ConnectionManager.h"
#include "db/DbError.h"
#include "logging/ConsoleLogger.h"

#include <QElapsedTimer>
#include <exception>

namespace palvorenth::ui {

ConnectionProbe ConnectionProbe::run(const ConnectionConfig &config, const QString &role) {
    ConnectionProbe probe;
    QElapsedTimer timer;
    timer.start();
    try {
        std::unique_ptr<db::Connection> connection = ConnectionManager::testConnection(config);
        probe.latencyMs = timer.elapsed();
        try {
            probe.productName = connection->getDatabaseProductName();
            probe.productVersion = connection->getDatabaseProductVersion();
            probe.transport = connection->getTlsState().describe();
            probe.readOnlyEnforced = connection->isReadOnlyEnforcedByServer();
        } catch (...) {
            connection->close();
            throw;
        }
        connection->close();
        probe.ok = true;
        ConsoleLogger::success(QStringLiteral("%1 connection established in %2ms: %3 (v%4)")
                                   .arg(role)
                                   .arg(probe.latencyMs)
                                   .arg(probe.productName, probe.productVersion));
        ConsoleLogger::info(QStringLiteral("%1 transport: %2").arg(role, probe.transport));
        if (role == QLatin1String("SOURCE") && !probe.readOnlyEnforced)
            ConsoleLogger::warn(QStringLiteral("SOURCE read-only is not enforced by this server: give the source a login "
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

} // namespace palvorenth::ui
