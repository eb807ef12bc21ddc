#pragma once

#include "db/Driver.h"

namespace palvorenth::db {

// MySQL and MariaDB through MariaDB Connector/C. Address options honoured: useSSL (TLS only when true),
// allowPublicKeyRetrieval, serverTimezone (the session time zone; "UTC" gives +00:00).
class MySqlDriver final : public Driver {
public:
    QString id() const override { return QStringLiteral("mariadb"); }
    void checkAvailable() const override {}
    std::unique_ptr<Connection> connect(const ConnectionAddress &address, const ConnectRequest &request,
                                        int loginTimeoutSeconds) const override;
};

} // namespace palvorenth::db
