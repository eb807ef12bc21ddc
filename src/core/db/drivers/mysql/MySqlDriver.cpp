/*
 * Turns a parsed address and a connect request into MySqlConnection parameters and opens the
 * session. TLS level and CA file come from TlsPolicy, which weighs address and request together.
 */
#include "db/drivers/mysql/MySqlDriver.h"

#include "db/TlsPolicy.h"
#include "db/drivers/mysql/MySqlConnection.h"

namespace palvorenth::db {

std::unique_ptr<Connection> MySqlDriver::connect(const ConnectionAddress &address, const ConnectRequest &request,
                                                 int loginTimeoutSeconds) const {
    MySqlConnection::Params p;
    p.url = address.url();
    p.host = address.host();
    p.port = address.port();
    p.database = address.database();
    // A user in the request wins; the address option is read just when the request has none. The
    // password comes from the request alone.
    p.user = request.user.isEmpty() ? address.option(QStringLiteral("user")) : request.user;
    p.password = request.password;
    p.tls = TlsPolicy::effective(address, request);
    p.tlsCaFile = TlsPolicy::caFile(address, request);
    p.allowPublicKeyRetrieval = address.boolOption(QStringLiteral("allowPublicKeyRetrieval"), false);
    p.timeZone = address.option(QStringLiteral("serverTimezone"));
    p.loginTimeout = loginTimeoutSeconds;
    p.socket = address.option(QStringLiteral("socket"));
    return std::make_unique<MySqlConnection>(p);
}

} // namespace palvorenth::db
