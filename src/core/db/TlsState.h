#pragma once

#include "model/TlsMode.h"

#include <QString>

namespace palvorenth::db {

// What an open connection's transport security turned out to be.
struct TlsState {
    // False where the driver cannot tell (then the other fields mean nothing).
    bool known = false;
    bool encrypted = false;
    // The server's certificate was checked against a trusted CA; nameVerified: and it names the host.
    bool verified = false;
    bool nameVerified = false;
    // The level the connection was opened with.
    TlsMode level = TlsMode::PREFER;
    // The protocol or cipher where the driver says (TLSv1.3, TLS_AES_256_GCM_SHA384 ...).
    QString detail;

    // One line for people: "encrypted (TLSv1.3), certificate and host name verified", "not encrypted" ...
    QString describe() const;
};

} // namespace palvorenth::db
