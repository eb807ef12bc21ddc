#pragma once

#include "model/DatabaseType.h"
#include "support/TestServerEnv.h"

#include <QString>
#include <memory>
#include <optional>

namespace palvorenth::db {
class Connection;
}

namespace palvorenth::test {

// The servers' settings are read by TestServerEnv; this adds what the database tests build from them.
using ServerSettings = TestServer;

class TestServers {
public:
    // Nothing when the variables are not set; `why` then says which one is missing.
    static std::optional<ServerSettings> postgres(QString *why = nullptr);
    static std::optional<ServerSettings> mariadb(QString *why = nullptr);
    // The engine's address template filled in.
    static QString url(DatabaseType engine, const ServerSettings &s, const QString &database);
    // A libpq connection to the PostgreSQL server's test database.
    static std::unique_ptr<db::Connection> openPostgres(const ServerSettings &s);
    // A name no other test process uses: prefix + process id + counter.
    static QString uniqueName(const QString &prefix);
};

} // namespace palvorenth::test
