/*
 * Translates a parsed address and the login request into the connection's parameter struct, then
 * constructs the connection, which opens the session at once, so a failed login surfaces here as
 * DbError.
 */
#include "db/drivers/postgres/PostgresDriver.h"

#include "db/drivers/postgres/PostgresConnection.h"

namespace palvorenth::db {

std::unique_ptr<Connection> PostgresDriver::connect(const ConnectionAddress &address, const ConnectRequest &request,
                                                    int loginTimeoutSeconds) const {
    PostgresConnection::Params p;
    p.url = address.url();
    p.host = address.host();
    p.port = address.port();
    p.database = address.database();
    p.user = request.user;
    p.password = request.password;
    p.loginTimeout = loginTimeoutSeconds;
    // An explicit sslmode wins: sslmode=disable with ssl=true stays disable. With neither option
    // the field stays empty.
    if (address.hasOption(QStringLiteral("sslmode"))) p.sslmode = address.option(QStringLiteral("sslmode"));
    else if (address.boolOption(QStringLiteral("ssl"), false)) p.sslmode = QStringLiteral("require");
    p.searchPath = address.option(QStringLiteral("currentSchema"));
    p.applicationName = address.option(QStringLiteral("ApplicationName"));
    // The address's user is only a fallback for an empty request user; the password comes from the
    // request alone.
    if (p.user.isEmpty()) p.user = address.option(QStringLiteral("user"));
    return std::make_unique<PostgresConnection>(std::move(p));
}

} // namespace palvorenth::db
