#pragma once
// What the server benchmarks share: the test server read from the environment that
// scripts/test-servers.sh writes, connections to it, scratch schemas on it, the process's peak memory and
// medians.
#include "db/ConnectRequest.h"
#include "db/Connection.h"
#include "db/DriverManager.h"
#include "db/Statement.h"
#include "model/ConnectionConfig.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>
#include <memory>
#include <vector>

namespace palvorenth::bench {

struct Server {
    bool pg;
    QString host, port, user, password, database;
    QString odbcDriver; // set: the engine connects through ODBC with this driver
};

inline QString env(const QString &name) {
    return qEnvironmentVariable(name.toLatin1().constData());
}

// The PostgreSQL or MariaDB test server (PALVORENTH_PG_* or PALVORENTH_MARIADB_*); its host is empty when
// the variables are not set.
inline Server serverFromEnvironment(bool pg, bool odbc = false) {
    const QString prefix = pg ? QStringLiteral("PALVORENTH_PG_") : QStringLiteral("PALVORENTH_MARIADB_");
    return Server{pg,
                  env(prefix + QStringLiteral("HOST")),
                  env(prefix + QStringLiteral("PORT")),
                  env(prefix + QStringLiteral("USER")),
                  env(prefix + QStringLiteral("PASSWORD")),
                  env(prefix + QStringLiteral("DATABASE")),
                  odbc ? env(prefix + QStringLiteral("ODBC_DRIVER")) : QString()};
}

// A schema of the server (MariaDB: a database; none: the server's test database).
inline ConnectionConfig configFor(const Server &s, const QString &schema) {
    return ConnectionConfig(s.pg ? DatabaseType::POSTGRESQL : DatabaseType::MYSQL, s.host, s.port.toInt(),
                            s.pg || schema.isEmpty() ? s.database : schema, schema, s.user, s.password);
}

inline std::unique_ptr<db::Connection> open(const ConnectionConfig &c, const QString &odbcDriver = QString()) {
    db::ConnectRequest request;
    request.url = c.getEffectiveConnectionUrl();
    request.user = c.getUsername();
    request.password = c.getPassword();
    request.driverId = odbcDriver.isEmpty() ? c.getDatabaseType()->getDriverName() : QStringLiteral("odbc");
    request.odbcDriverName = odbcDriver;
    return db::DriverManager::getConnection(request);
}

inline void exec(db::Connection &c, const QString &sql) {
    c.createStatement()->execute(sql);
}

// A bench's scratch schema (a database of its own on MariaDB), gone with everything in it.
inline void dropScratch(bool pg, db::Connection &admin, const QString &name) {
    exec(admin, (pg ? QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE") : QStringLiteral("DROP DATABASE IF EXISTS %1"))
                    .arg(name));
}

inline void createScratch(bool pg, db::Connection &admin, const QString &name) {
    exec(admin, (pg ? QStringLiteral("CREATE SCHEMA %1") : QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4"))
                    .arg(name));
}

// Peak resident memory of this process since the last reset, in MB.
inline double peakMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

inline void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace palvorenth::bench
