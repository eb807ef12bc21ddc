#pragma once

#include "db/Driver.h"
#include "db/drivers/odbc/OdbcTlsOptions.h"

#include <QStringList>
#include <optional>

namespace palvorenth::db {

// Databases through unixODBC. "odbc-sqlserver" and "odbc-oracle" serve one engine each with the ODBC
// driver found for it; "odbc" serves any engine with the ODBC driver the request names.
//
// The ODBC driver for an engine comes from PALVORENTH_ODBC_SQLSERVER_DRIVER / PALVORENTH_ODBC_ORACLE_DRIVER
// / PALVORENTH_ODBC_POSTGRESQL_DRIVER / PALVORENTH_ODBC_MYSQL_DRIVER when set, else from the installed
// drivers: "ODBC Driver 18 for SQL Server", "ODBC Driver 17 for SQL Server", then FreeTDS for SQL Server;
// a driver whose name contains "Oracle" for Oracle.
class OdbcDriver final : public Driver {
public:
    OdbcDriver(QString id, std::optional<DatabaseType> engine) : m_id(std::move(id)), m_engine(engine) {}

    QString id() const override { return m_id; }
    void checkAvailable() const override;
    std::unique_ptr<Connection> connect(const ConnectionAddress &address, const ConnectRequest &request,
                                        int loginTimeoutSeconds) const override;

    // Names of the installed ODBC drivers.
    static QStringList installedDrivers();
    // The ODBC driver that serves an engine; DbError naming what was looked for when there is none.
    static QString resolveDriverName(DatabaseType engine);
    // The connection string for an address (password included: never log it). Values are braced.
    // tls: the attributes of the connection's TLS level (OdbcTlsOptions); loginTimeout goes to psqlODBC's
    // libpq as connect_timeout.
    static QString connectionString(const ConnectionAddress &address, const QString &odbcDriver, const QString &user,
                                    const QString &password, const OdbcTlsOptions::Result &tls = {},
                                    int loginTimeout = 0);
    // Wraps a value in braces when it needs them, doubling any closing brace.
    static QString braced(const QString &value);

private:
    QString m_id;
    std::optional<DatabaseType> m_engine;
};

} // namespace palvorenth::db
