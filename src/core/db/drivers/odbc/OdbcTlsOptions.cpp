#include "db/drivers/odbc/OdbcTlsOptions.h"

#include "db/DbError.h"

namespace palvorenth::db {

namespace {

// One ODBC driver family: which engine, a piece of the driver's name that tells it apart, the attributes
// of each level (off, prefer, require, verify-ca, verify-full; "%CA%" stands for the CA file, and an
// attribute with it is left out when there is none), and whether prefer falls back to plain.
struct Family {
    DatabaseType::Value engine;
    const char *nameContains; // empty: any driver of the engine
    const char *levels[5];
    const char *caAttribute; // "" when the driver takes no CA file
    bool caAsPqopt;
    bool plainFallback;
    bool verifies;        // false: the driver cannot check certificates
    bool verifyCaNeedsCa; // the driver checks a chain only against a CA file it is given
};

constexpr Family FAMILIES[] = {
    {DatabaseType::POSTGRESQL,
     "",
     {"SSLmode=disable", "SSLmode=prefer", "SSLmode=require", "SSLmode=verify-ca", "SSLmode=verify-full"},
     "sslrootcert=%CA%",
     true,
     false,
     true,
     false},
    {DatabaseType::MYSQL,
     "MySQL",
     {"SSLMODE=DISABLED", "SSLMODE=PREFERRED", "SSLMODE=REQUIRED", "SSLMODE=VERIFY_CA", "SSLMODE=VERIFY_IDENTITY"},
     "SSLCA=%CA%",
     false,
     false,
     true,
     false},
    {DatabaseType::MYSQL,
     "",
     {"", "FORCETLS=1", "FORCETLS=1", "FORCETLS=1", "FORCETLS=1;SSLVERIFY=1"},
     "SSLCA=%CA%",
     false,
     true,
     true,
     true},
    {DatabaseType::SQL_SERVER,
     "FreeTDS",
     {"Encryption=off", "Encryption=request", "Encryption=require", "", ""},
     "",
     false,
     false,
     false,
     false},
    {DatabaseType::SQL_SERVER,
     "",
     {"Encrypt=no", "Encrypt=yes;TrustServerCertificate=yes", "Encrypt=yes;TrustServerCertificate=yes",
      "Encrypt=yes;TrustServerCertificate=no", "Encrypt=yes;TrustServerCertificate=no"},
     "",
     false,
     false,
     true,
     false},
    // Oracle Net takes TLS from its own configuration (TCPS in tnsnames.ora or sqlnet.ora, a wallet).
    {DatabaseType::ORACLE, "", {"", "", "", "", ""}, "", false, false, false, false},
};

const Family &familyFor(DatabaseType engine, const QString &odbcDriver) {
    const Family *fallback = nullptr;
    for (const Family &f : FAMILIES) {
        if (f.engine != engine.value())
            continue;
        const QLatin1String piece(f.nameContains);
        if (piece.isEmpty()) {
            if (!fallback)
                fallback = &f;
            continue;
        }
        if (odbcDriver.contains(piece, Qt::CaseInsensitive))
            return f;
    }
    return *fallback;
}

} // namespace

OdbcTlsOptions::Result OdbcTlsOptions::forLevel(DatabaseType engine, const QString &odbcDriver, TlsMode level,
                                                const QString &caFile) {
    const Family &family = familyFor(engine, odbcDriver);
    const bool oracle = engine == DatabaseType::ORACLE;
    if ((oracle && level >= TlsMode::REQUIRE) || (!family.verifies && level.verifies()))
        throw DbError(QStringLiteral("The ODBC driver '%1' cannot give TLS %2 from here%3")
                          .arg(odbcDriver, level.name(),
                               oracle ? QStringLiteral(": Oracle Net takes TLS from its own configuration (TCPS in "
                                                       "tnsnames.ora, a wallet in sqlnet.ora); choose prefer and "
                                                       "configure it there")
                                      : QString()),
                      QLatin1String(SqlState::CONNECTION_FAILURE));
    if (family.verifyCaNeedsCa && level == TlsMode::VERIFY_CA && caFile.isEmpty())
        throw DbError(QStringLiteral("TLS verify-ca through the ODBC driver '%1' needs a CA file (or use verify-full "
                                     "to check against the system's trust store)")
                          .arg(odbcDriver),
                      QLatin1String(SqlState::CONNECTION_FAILURE));
    Result result;
    const QString attributes = QLatin1String(family.levels[static_cast<int>(level.value())]);
    if (!attributes.isEmpty())
        result.attributes = attributes.split(QLatin1Char(';'));
    if (level.verifies() && !caFile.isEmpty() && family.caAttribute[0] != '\0') {
        QString value = caFile;
        if (family.caAsPqopt) {
            // A libpq conninfo value: quoted, with backslash and quote escaped, so a path with blanks stays one.
            value.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("'"), QLatin1String("\\'"));
            value = QLatin1Char('\'') + value + QLatin1Char('\'');
        }
        QString ca = QLatin1String(family.caAttribute);
        ca.replace(QLatin1String("%CA%"), value);
        (family.caAsPqopt ? result.pqopt : result.attributes).append(ca);
    }
    result.plainFallback = family.plainFallback && level == TlsMode::PREFER;
    return result;
}

QString OdbcTlsOptions::encryptionQuery(DatabaseType engine) {
    switch (engine) {
    case DatabaseType::POSTGRESQL:
        return QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()");
    case DatabaseType::MYSQL:
        return QStringLiteral("SELECT VARIABLE_VALUE <> '' FROM information_schema.SESSION_STATUS "
                              "WHERE VARIABLE_NAME = 'SSL_CIPHER'");
    case DatabaseType::SQL_SERVER:
        return QStringLiteral("SELECT CASE WHEN encrypt_option = 'TRUE' THEN 1 ELSE 0 END FROM sys.dm_exec_connections "
                              "WHERE session_id = @@SPID");
    case DatabaseType::ORACLE:
        return QStringLiteral("SELECT CASE WHEN SYS_CONTEXT('USERENV', 'NETWORK_PROTOCOL') = 'tcps' THEN 1 ELSE 0 END "
                              "FROM DUAL");
    }
    return QString();
}

} // namespace palvorenth::db
