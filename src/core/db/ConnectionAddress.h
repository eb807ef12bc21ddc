#pragma once

#include "model/DatabaseType.h"

#include <QList>
#include <QPair>
#include <QString>

namespace palvorenth::db {

// A connection address taken apart. The visible form stays the engine's address template:
//   jdbc:oracle:thin:@//host:port/service   (also @host:port/service and @host:port:SID)
//   jdbc:postgresql://host:port/database?option=value&...
//   jdbc:mysql://host:port/database?option=value&...   (also jdbc:mariadb://)
//   jdbc:sqlserver://host:port;databaseName=db;option=value...
// Hosts may be names, IPv4 or bracketed IPv6 addresses; a missing port means the engine's default.
class ConnectionAddress {
public:
    // Raises DbError (08001) naming what is wrong: an unknown engine prefix, a missing host, a port
    // that is not a number in 1..65535, a malformed option. Messages show the address redacted.
    static ConnectionAddress parse(const QString &url);

    DatabaseType engine() const { return m_engine; }
    const QString &host() const { return m_host; }
    int port() const { return m_port; }
    // Database (PostgreSQL, MySQL, SQL Server) or service name / SID (Oracle); may be empty.
    const QString &database() const { return m_database; }
    // Oracle only: the address named a SID (host:port:SID) rather than a service.
    bool isOracleSid() const { return m_oracleSid; }
    const QString &url() const { return m_url; }

    // Options in the order written; keys compare case-insensitively.
    const QList<QPair<QString, QString>> &options() const { return m_options; }
    bool hasOption(const QString &key) const;
    QString option(const QString &key, const QString &fallback = QString()) const;
    // A boolean option ("true"/"false", "yes"/"no", "1"/"0"); the fallback when absent or unreadable.
    bool boolOption(const QString &key, bool fallback) const;

    // The address with the values of password-like options masked, for messages and logs.
    static QString redact(const QString &url);

private:
    DatabaseType m_engine = DatabaseType::POSTGRESQL;
    QString m_url;
    QString m_host;
    int m_port = 0;
    QString m_database;
    bool m_oracleSid = false;
    QList<QPair<QString, QString>> m_options;
};

} // namespace palvorenth::db
