/*
 * Turns a database address and a connect request into an open ODBC connection. The connect step
 * takes the ODBC driver named by the request, or picks one from the environment or the installed
 * list, then derives the TLS attributes and hands the whole set to the connection object. The
 * driver name has to be settled first, because the TLS attributes depend on it. The connection
 * string is built in the attribute names of each engine, with free-form values braced where needed
 * so that they cannot end their attribute early.
 */
#include "db/drivers/odbc/OdbcDriver.h"

#include "db/DbError.h"
#include "db/TlsPolicy.h"
#include "db/drivers/odbc/OdbcApi.h"
#include "db/drivers/odbc/OdbcConnection.h"

namespace palvorenth::db {

namespace {

// The same name serves the lookup and the error texts in resolveDriverName(), so a message names
// the variable that was really read.
const char *envVariable(DatabaseType engine) {
    switch (engine) {
    case DatabaseType::SQL_SERVER:
        return "PALVORENTH_ODBC_SQLSERVER_DRIVER";
    case DatabaseType::ORACLE:
        return "PALVORENTH_ODBC_ORACLE_DRIVER";
    case DatabaseType::POSTGRESQL:
        return "PALVORENTH_ODBC_POSTGRESQL_DRIVER";
    case DatabaseType::MYSQL:
        return "PALVORENTH_ODBC_MYSQL_DRIVER";
    }
    return "";
}

} // namespace

// The first call asks for the first entry, later calls for the next one. Any return other than
// success ends the loop, be it the regular end of the list or an error, so a failure part-way
// gives a shorter list and no exception.
QStringList OdbcDriver::installedDrivers() {
    QStringList names;
    SQLHENV env = OdbcApi::environment();
    SQLWCHAR description[512];
    SQLWCHAR attributes[2048];
    SQLSMALLINT descLen = 0;
    SQLSMALLINT attrLen = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (OdbcApi::ok(SQLDriversW(env, direction, description, 512, &descLen, attributes, 2048, &attrLen))) {
        // The driver manager reports the full length of a name even when the buffer cut it off.
        // The cap of 511 is the buffer's 512 characters less the terminator and keeps the read
        // inside the array.
        names << OdbcApi::fromWide(description, qMin<qsizetype>(descLen, 511));
        direction = SQL_FETCH_NEXT;
    }
    return names;
}

// Three sources are tried in order: the environment variable, the preferred names, then a name
// that contains the engine's keyword. A variable naming a missing driver is an error and does not
// fall through, so a mistyped name cannot silently select another driver.
QString OdbcDriver::resolveDriverName(DatabaseType engine) {
    const QString configured = qEnvironmentVariable(envVariable(engine)).trimmed();
    const QStringList installed = installedDrivers();
    if (!configured.isEmpty()) {
        if (!installed.contains(configured, Qt::CaseInsensitive))
            throw DbError(QStringLiteral("The ODBC driver '%1' named by %2 is not installed (installed: %3)")
                              .arg(configured, QLatin1String(envVariable(engine)),
                                   installed.isEmpty() ? QStringLiteral("none") : installed.join(QStringLiteral(", "))),
                          QLatin1String(SqlState::CONNECTION_FAILURE));
        // This is the configured spelling, which may differ in case from the installed one.
        return configured;
    }
    QStringList preferred;
    QString contains;
    switch (engine) {
    case DatabaseType::SQL_SERVER:
        preferred << QStringLiteral("ODBC Driver 18 for SQL Server") << QStringLiteral("ODBC Driver 17 for SQL Server")
                  << QStringLiteral("FreeTDS");
        contains = QStringLiteral("SQL Server");
        break;
    case DatabaseType::ORACLE:
        contains = QStringLiteral("Oracle");
        break;
    case DatabaseType::POSTGRESQL:
        preferred << QStringLiteral("PostgreSQL Unicode");
        contains = QStringLiteral("PostgreSQL");
        break;
    case DatabaseType::MYSQL:
        preferred << QStringLiteral("MariaDB Unicode") << QStringLiteral("MySQL ODBC 8.0 Unicode Driver");
        contains = QStringLiteral("MariaDB");
        break;
    }
    // Preference is the outer loop and so outranks the order of the installed list: when drivers
    // 17 and 18 for SQL Server are both there, 18 is returned even if 17 is listed first.
    for (const QString &p : preferred)
        for (const QString &i : installed)
            if (i.compare(p, Qt::CaseInsensitive) == 0)
                return i;
    // Oracle has no preferred names and is decided here. For PostgreSQL this accepts a driver such
    // as "PostgreSQL ANSI" when the Unicode one is absent. The first match in list order wins.
    for (const QString &i : installed)
        if (i.contains(contains, Qt::CaseInsensitive))
            return i;
    throw DbError(QStringLiteral("No ODBC driver for %1 is installed (looked for %2; set %3 to the driver's name; "
                                 "installed: %4)")
                      .arg(engine.getDisplayName(),
                           preferred.isEmpty() ? QStringLiteral("a driver named like '%1'").arg(contains)
                                               : preferred.join(QStringLiteral(", ")),
                           QLatin1String(envVariable(engine)),
                           installed.isEmpty() ? QStringLiteral("none") : installed.join(QStringLiteral(", "))),
                  QLatin1String(SqlState::CONNECTION_FAILURE));
}

QString OdbcDriver::braced(const QString &value) {
    // Plain values go as they are (some drivers keep braces they do not expect); values with characters
    // that would end or change the attribute are braced, closing braces doubled.
    static const QString special = QStringLiteral(";{}=[](),?*!@ ");
    // An empty value is written as {}, and outer white space needs braces to remain part of the
    // value.
    bool needs = value.isEmpty() || value.trimmed() != value;
    for (const QChar c : value)
        needs = needs || special.contains(c);
    if (!needs)
        return value;
    QString v = value;
    // Doubling has to come before wrapping, or the final brace would be doubled as well: p;a}b
    // becomes {p;a}}b}.
    v.replace(QLatin1String("}"), QLatin1String("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

QString OdbcDriver::connectionString(const ConnectionAddress &a, const QString &odbcDriver, const QString &user,
                                     const QString &password, const OdbcTlsOptions::Result &tls, int loginTimeout) {
    QStringList parts;
    parts << QStringLiteral("DRIVER=") + braced(odbcDriver);
    switch (a.engine()) {
    case DatabaseType::POSTGRESQL:
        parts << QStringLiteral("SERVER=") + braced(a.host()) << QStringLiteral("PORT=%1").arg(a.port())
              << QStringLiteral("DATABASE=") + braced(a.database())
              // Fetch through a cursor in blocks instead of reading whole results into memory; report
              // booleans as bits and keep bytea binary.
              << QStringLiteral("UseDeclareFetch=1") << QStringLiteral("Fetch=1000") << QStringLiteral("BoolsAsChar=0")
              << QStringLiteral("ByteaAsLongVarBinary=1") << QStringLiteral("MaxVarcharSize=10485760");
        {
            // The libpq options travel as one space-separated attribute. A login timeout of 0 adds
            // nothing, and 1 is raised to 2, giving pqopt={connect_timeout=2}; the braces come
            // from the equals sign inside the value.
            QStringList pqopt = tls.pqopt;
            if (loginTimeout > 0)
                pqopt.prepend(QStringLiteral("connect_timeout=%1").arg(qMax(2, loginTimeout)));
            if (!pqopt.isEmpty())
                parts << QStringLiteral("pqopt=") + braced(pqopt.join(QLatin1Char(' ')));
        }
        break;
    case DatabaseType::MYSQL: {
        parts << QStringLiteral("SERVER=") + braced(a.host()) << QStringLiteral("PORT=%1").arg(a.port())
              << QStringLiteral("DATABASE=") + braced(a.database())
              << QStringLiteral("CHARSET=utf8mb4")
              // Stream results instead of caching them whole in the driver, where the driver can: MySQL's
              // Connector/ODBC does for forward-only cursors; MariaDB's Connector/ODBC 3.1 knows no such
              // mode and always reads the whole result on execution.
              << QStringLiteral("NO_CACHE=1");
        // TCP as the address says, also for "localhost" (which the client library would take for its socket).
        if (odbcDriver.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive))
            parts << QStringLiteral("TCPIP=1");
        const QString zone = a.option(QStringLiteral("serverTimezone"));
        if (!zone.isEmpty()) {
            // MySQL knows zone names only when its time zone tables are loaded, while a numeric
            // offset works without them, so UTC is sent as +00:00. Other zones pass unchanged.
            const QString offset =
                zone.compare(QLatin1String("UTC"), Qt::CaseInsensitive) == 0 ? QStringLiteral("+00:00") : zone;
            QString escaped = offset;
            // Two layers of quoting apply: quotes are doubled for the SQL literal first, then the
            // whole statement is braced for the connection string.
            escaped.replace(QLatin1Char('\''), QLatin1String("''"));
            parts << QStringLiteral("INITSTMT=") + braced(QStringLiteral("SET time_zone = '%1'").arg(escaped));
        }
        break;
    }
    case DatabaseType::SQL_SERVER: {
        QString server = a.host();
        if (a.hasOption(QStringLiteral("instanceName")))
            server += QLatin1Char('\\') + a.option(QStringLiteral("instanceName"));
        // Instance and port share the server attribute: host db1 with instance SALES and port 1433
        // gives db1\SALES,1433, which braced() then wraps because of the comma.
        server += QStringLiteral(",%1").arg(a.port());
        parts << QStringLiteral("SERVER=") + braced(server);
        if (!a.database().isEmpty())
            parts << QStringLiteral("DATABASE=") + braced(a.database());
        break;
    }
    case DatabaseType::ORACLE: {
        // A SID can only be expressed in a full connect descriptor; a service name fits the short
        // //host:port/service form.
        const QString dbq =
            a.isOracleSid()
                ? QStringLiteral("(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=%1)(PORT=%2))(CONNECT_DATA=(SID=%3)))")
                      .arg(a.host())
                      .arg(a.port())
                      .arg(a.database())
                : QStringLiteral("//%1:%2/%3").arg(a.host()).arg(a.port()).arg(a.database());
        parts << QStringLiteral("DBQ=") + braced(dbq);
        break;
    }
    }
    for (const QString &attribute : tls.attributes) {
        // Only the part after the first equals sign is braced, so the attribute name stays bare
        // and further equals signs belong to the value.
        const qsizetype eq = attribute.indexOf(QLatin1Char('='));
        parts << attribute.left(eq + 1) + braced(attribute.mid(eq + 1));
    }
    parts << QStringLiteral("UID=") + braced(user) << QStringLiteral("PWD=") + braced(password);
    return parts.join(QLatin1Char(';')) + QLatin1Char(';');
}

void OdbcDriver::checkAvailable() const {
    OdbcApi::environment();
    // The resolved name is dropped; the call matters for the DbError it throws. Without a fixed
    // engine there is no driver to look for yet.
    if (m_engine)
        resolveDriverName(*m_engine);
}

std::unique_ptr<Connection> OdbcDriver::connect(const ConnectionAddress &address, const ConnectRequest &request,
                                                int loginTimeoutSeconds) const {
    if (m_engine && address.engine() != *m_engine)
        throw DbError(QStringLiteral("The driver '%1' serves %2, not the address %3")
                          .arg(m_id, m_engine->getDisplayName(), ConnectionAddress::redact(address.url())),
                      QLatin1String(SqlState::CONNECTION_FAILURE));
    // The values follow the declaration order of Params. The CA file and TLS options stay empty
    // here because the options need the final driver name.
    OdbcConnection::Params p{address,
                             request.odbcDriverName,
                             request.user,
                             request.password,
                             loginTimeoutSeconds,
                             TlsPolicy::effective(address, request),
                             QString(),
                             {}};
    // A driver named by the request is used as it is, without a check against the installed list.
    if (p.odbcDriver.isEmpty())
        p.odbcDriver = resolveDriverName(address.engine());
    p.tlsCaFile = TlsPolicy::caFile(address, request);
    p.tlsOptions = OdbcTlsOptions::forLevel(address.engine(), p.odbcDriver, p.tls, p.tlsCaFile);
    if (!p.tlsOptions.plainFallback)
        return std::make_unique<OdbcConnection>(std::move(p));
    try {
        // The parameters are copied, not moved, because the handler below needs them for a second
        // attempt.
        return std::make_unique<OdbcConnection>(p);
    } catch (const DbError &e) {
        // prefer through a driver that knows only "always TLS": a server without TLS gets a plain session.
        if (!e.message().contains(QLatin1String("SSL"), Qt::CaseInsensitive) &&
            !e.message().contains(QLatin1String("TLS"), Qt::CaseInsensitive))
            throw;
        // Only a message that mentions SSL or TLS leads here; a wrong password, for example, is
        // rethrown at once. The second attempt differs in its TLS attributes alone, and its own
        // failure goes to the caller.
        p.tlsOptions = OdbcTlsOptions::forLevel(address.engine(), p.odbcDriver, TlsMode::OFF, QString());
        return std::make_unique<OdbcConnection>(std::move(p));
    }
}

} // namespace palvorenth::db
