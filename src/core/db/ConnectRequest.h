#pragma once

#include "model/TlsMode.h"

#include <QString>

namespace palvorenth::db {

// Everything needed to open one direct connection.
struct ConnectRequest {
    // An address in one of the template forms (see ConnectionAddress).
    QString url;
    QString user;
    QString password;
    // The access-layer driver to use; empty picks the engine's own (DatabaseType::getDriverName()).
    // "odbc" opens the address through ODBC whatever the engine.
    QString driverId;
    // ODBC only: the installed ODBC driver to use (as in odbcinst.ini); empty picks the configured one
    // for the engine (see OdbcDriver).
    QString odbcDriverName;
    // Transport security asked for. An address option asking for more (sslmode=verify-full, encrypt=true)
    // raises it; one asking for less (the templates' useSSL=false, encrypt=false) counts only when this
    // says off. See TlsPolicy.
    TlsMode tls = TlsMode::PREFER;
    // A CA file for the verifying levels; empty: the driver's default trust store.
    QString tlsCaFile;
};

} // namespace palvorenth::db
