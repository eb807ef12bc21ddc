#pragma once

#include "db/Driver.h"

namespace palvorenth::db {

// PostgreSQL through libpq. Address options honoured: sslmode (or ssl=true), currentSchema,
// ApplicationName. Sessions run with client encoding UTF-8, ISO dates and time zone UTC.
class PostgresDriver final : public Driver {
public:
    QString id() const override { return QStringLiteral("libpq"); }
    void checkAvailable() const override {}
    std::unique_ptr<Connection> connect(const ConnectionAddress &address, const ConnectRequest &request,
                                        int loginTimeoutSeconds) const override;
};

} // namespace palvorenth::db
