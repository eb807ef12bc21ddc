/*
 * Tries one connection and turns the outcome into a plain value, so that a worker thread can hand
 * it on without touching widgets. Database and standard exceptions end up in the error text with
 * ok left false.
 */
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
        // Taken before the product queries, so the latency covers opening the connection only.
        probe.latencyMs = timer.elapsed();
        try {
            probe.productName = connection->getDatabaseProductName();
            probe.productVersion = connection->getDatabaseProductVersion();
        } catch (...) {
            // Closes the connection on this path too, then passes the exception to the handlers
            // below.
            connection->close();
            throw;
        }
        connection->close();
        // Set only after close() has returned, so a failure while closing counts as a failed test.
        probe.ok = true;
        ConsoleLogger::success(QStringLiteral("%1 connection established in %2ms: %3 (v%4)")
                                   .arg(role)
                                   .arg(probe.latencyMs)
                                   .arg(probe.productName, probe.productVersion));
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
