#pragma once

#include "db/ConnectRequest.h"
#include "db/Connection.h"
#include "db/ConnectionAddress.h"

#include <QString>
#include <memory>

namespace palvorenth::db {

// One way of reaching databases (libpq, MariaDB Connector/C, ODBC). Registered with DriverManager under
// its identifier. Implementations are stateless and safe for concurrent use.
class Driver {
public:
    virtual ~Driver() = default;

    virtual QString id() const = 0;
    // Raises DbError naming what is missing (for ODBC: the ODBC driver that serves the engine) when the
    // driver cannot open connections on this machine.
    virtual void checkAvailable() const = 0;
    // Opens a connection; the login must finish within loginTimeoutSeconds (0: the driver's default).
    virtual std::unique_ptr<Connection> connect(const ConnectionAddress &address, const ConnectRequest &request,
                                                int loginTimeoutSeconds) const = 0;
};

} // namespace palvorenth::db
