#pragma once

#include "model/DatabaseType.h"

#include <QString>
#include <optional>

namespace palvorenth::test {

// Settings of one test server as the environment gives them (scripts/test-servers.sh writes them).
struct ServerSettings {
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString database;
    QString odbcDriver;
};

class TestServers {
public:
    // Nothing when the variables are not set; `why` then says which one is missing.
    static std::optional<ServerSettings> postgres(QString *why = nullptr);
    static std::optional<ServerSettings> mariadb(QString *why = nullptr);
    // The engine's address template filled in.
    static QString url(DatabaseType engine, const ServerSettings &s, const QString &database);
    // A name no other test process uses: prefix + process id + counter.
    static QString uniqueName(const QString &prefix);
};

} // namespace palvorenth::test
