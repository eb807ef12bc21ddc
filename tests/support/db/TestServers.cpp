#include "support/db/TestServers.h"

#include <QCoreApplication>
#include <atomic>
#include <unistd.h>

namespace palvorenth::test {

namespace {
std::optional<ServerSettings> read(const char *prefix, QString *why) {
    auto get = [&](const char *suffix) { return qEnvironmentVariable((QByteArray(prefix) + suffix).constData()); };
    ServerSettings s{get("_HOST"), get("_PORT").toInt(), get("_USER"), get("_PASSWORD"), get("_DATABASE"), get("_ODBC_DRIVER")};
    if (s.host.isEmpty() || s.port <= 0 || s.user.isEmpty()) {
        if (why)
            *why = QStringLiteral("%1_HOST/_PORT/_USER are not set; start the servers with scripts/test-servers.sh "
                                  "and source their env.sh").arg(QLatin1String(prefix));
        return std::nullopt;
    }
    return s;
}
} // namespace

std::optional<ServerSettings> TestServers::postgres(QString *why) { return read("PALVORENTH_PG", why); }
std::optional<ServerSettings> TestServers::mariadb(QString *why) { return read("PALVORENTH_MARIADB", why); }

QString TestServers::url(DatabaseType engine, const ServerSettings &s, const QString &database) {
    return engine.buildConnectionUrl(s.host, s.port, database);
}

QString TestServers::uniqueName(const QString &prefix) {
    static std::atomic<int> counter{0};
    return QStringLiteral("%1%2_%3").arg(prefix).arg(::getpid()).arg(++counter);
}

} // namespace palvorenth::test
