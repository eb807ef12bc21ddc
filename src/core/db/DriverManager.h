#pragma once

#include "db/ConnectRequest.h"
#include "db/Connection.h"
#include "db/Driver.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace palvorenth::db {

// The process-wide entry to the drivers: a fixed registry keyed by driver identifier and direct
// connections under one login time-out. Safe for concurrent use.
//
// Built-in identifiers: "libpq" (PostgreSQL), "mariadb" (MySQL/MariaDB), "odbc-sqlserver",
// "odbc-oracle" (ODBC with the engine's configured ODBC driver) and "odbc" (ODBC for any engine,
// with ConnectRequest::odbcDriverName). DatabaseType::getDriverName() names one of them per engine.
class DriverManager {
public:
    DriverManager() = delete;

    // The driver with that identifier, or nullptr.
    static const Driver *findDriver(const QString &id);
    static QStringList driverIds();

    // Seconds a login may take; 0 leaves it to each driver's own default. Process-wide.
    static void setLoginTimeout(int seconds);
    static int getLoginTimeout();

    // Opens a direct connection with the engine's own driver.
    static std::unique_ptr<Connection> getConnection(const QString &url, const QString &user, const QString &password);
    // Opens a direct connection as the request says. Raises DbError for a malformed address, an
    // unknown engine or driver, and whatever the server answers (wrong credentials, unknown database,
    // unreachable host, login time-out).
    static std::unique_ptr<Connection> getConnection(const ConnectRequest &request);
};

} // namespace palvorenth::db
