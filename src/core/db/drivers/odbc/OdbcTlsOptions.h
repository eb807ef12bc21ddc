#pragma once

#include "model/DatabaseType.h"
#include "model/TlsMode.h"

#include <QString>
#include <QStringList>

namespace palvorenth::db {

// The connection-string attributes that give an ODBC driver a TLS level, from a table keyed by engine and
// ODBC driver family:
//   psqlODBC                 SSLmode=<libpq mode>, the CA file as libpq's sslrootcert (through pqopt)
//   MariaDB Connector/ODBC   FORCETLS=1, SSLVERIFY=1 (chain and name), SSLCA=<file>
//   MySQL Connector/ODBC     SSLMODE=DISABLED ... VERIFY_IDENTITY, SSLCA=<file>
//   Microsoft SQL Server     Encrypt=yes/no, TrustServerCertificate=yes/no (CA from the system's store)
//   FreeTDS                  Encryption=off/request/require (no certificate check)
// A level a driver cannot give raises DbError naming the driver and the level.
class OdbcTlsOptions {
public:
    struct Result {
        QStringList attributes;
        // libpq conninfo pieces for psqlODBC's pqopt attribute.
        QStringList pqopt;
        // prefer where the driver only knows "always": open without TLS when the TLS attempt fails.
        bool plainFallback = false;
    };

    static Result forLevel(DatabaseType engine, const QString &odbcDriver, TlsMode level, const QString &caFile);
    // A query whose first column says whether the session is encrypted, per engine (empty when none).
    static QString encryptionQuery(DatabaseType engine);
};

} // namespace palvorenth::db
