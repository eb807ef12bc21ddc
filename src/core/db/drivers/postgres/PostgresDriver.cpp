#include "db/drivers/postgres/PostgresDriver.h"

#include "db/TlsPolicy.h"
#include "db/drivers/postgres/PostgresConnection.h"

namespace palvorenth::db {

namespace {

// libpq's sslmode of each level; the names are libpq's own apart from off.
QString libpqSslMode(TlsMode mode) {
    return mode == TlsMode::OFF ? QStringLiteral("disable") : mode.name();
}

} // namespace

std::unique_ptr<Connection> PostgresDriver::connect(const ConnectionAddress &address, const ConnectRequest &request,
                                                    int loginTimeoutSeconds) const {
    PostgresConnection::Params p;
    p.url = address.url();
    // libpq takes a socket folder where a host name goes.
    p.host = address.option(QStringLiteral("host"), address.host());
    p.port = address.port();
    p.database = address.database();
    p.user = request.user;
    p.password = request.password;
    p.loginTimeout = loginTimeoutSeconds;
    p.tls = TlsPolicy::effective(address, request);
    p.sslmode = libpqSslMode(p.tls);
    p.sslrootcert = TlsPolicy::caFile(address, request);
    p.searchPath = address.option(QStringLiteral("currentSchema"));
    p.applicationName = address.option(QStringLiteral("ApplicationName"));
    if (p.user.isEmpty())
        p.user = address.option(QStringLiteral("user"));
    return std::make_unique<PostgresConnection>(std::move(p));
}

} // namespace palvorenth::db
