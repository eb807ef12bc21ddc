#pragma once

#include "db/ConnectRequest.h"
#include "db/ConnectionAddress.h"
#include "model/TlsMode.h"

#include <QString>
#include <optional>

namespace palvorenth::db {

// The transport security a connection gets: the level the request asks for, raised by any address option
// that asks for more. An option asking for less (the MySQL template's useSSL=false, the SQL Server
// template's encrypt=false, sslmode=disable) is honoured only when the request itself says off, so a
// fixed option of a template never turns encryption off behind the user's back.
class TlsPolicy {
public:
    TlsPolicy() = delete;

    // The level an address's own options ask for, if any (sslmode, ssl, useSSL, sslMode, requireSSL,
    // verifyServerCertificate, encrypt, trustServerCertificate).
    static std::optional<TlsMode> addressLevel(const ConnectionAddress &address);
    static TlsMode effective(const ConnectionAddress &address, const ConnectRequest &request);
    // The CA file for the verifying levels: the request's, else the address's sslrootcert / serverSslCert /
    // trustStore option; empty for the other levels.
    static QString caFile(const ConnectionAddress &address, const ConnectRequest &request);
};

} // namespace palvorenth::db
