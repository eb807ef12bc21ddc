/*
 * Turns the settings found by TestServerEnv into what database tests work with: optional server
 * settings with a reason for skipping, connection addresses, an open PostgreSQL connection and
 * names that do not collide.
 */
#include "support/db/TestServers.h"

#include "db/Connection.h"
#include "db/DriverManager.h"

#include <QCoreApplication>
#include <atomic>
#include <unistd.h>

namespace palvorenth::test {

namespace {
// Fills `why` only when the server is absent and the caller passed a pointer; otherwise `why`
// keeps its old text.
std::optional<ServerSettings> withReason(std::optional<ServerSettings> server, const char *prefix, QString *why) {
    if (!server && why)
        *why = TestServerEnv::skipReason(prefix);
    return server;
}
} // namespace

std::optional<ServerSettings> TestServers::postgres(QString *why) {
    return withReason(TestServerEnv::postgres(), "PALVORENTH_PG", why);
}
std::optional<ServerSettings> TestServers::mariadb(QString *why) {
    return withReason(TestServerEnv::mariadb(), "PALVORENTH_MARIADB", why);
}

QString TestServers::url(DatabaseType engine, const ServerSettings &s, const QString &database) {
    return engine.buildConnectionUrl(s.host, s.port, database);
}

std::unique_ptr<db::Connection> TestServers::openPostgres(const ServerSettings &s) {
    db::ConnectRequest request;
    request.url = url(DatabaseType::POSTGRESQL, s, s.database);
    request.user = s.user;
    request.password = s.password;
    request.driverId = QStringLiteral("libpq");
    return db::DriverManager::getConnection(request);
}

QString TestServers::uniqueName(const QString &prefix) {
    static std::atomic<int> counter{0};
    // With prefix "t_" in process 4711 the first call gives "t_4711_1", the next "t_4711_2". The
    // atomic counter keeps names distinct across threads too.
    return QStringLiteral("%1%2_%3").arg(prefix).arg(::getpid()).arg(++counter);
}

} // namespace palvorenth::test
