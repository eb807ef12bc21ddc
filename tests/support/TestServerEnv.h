#pragma once

#include <QString>
#include <optional>

namespace palvorenth::test {

// The address and account of one throwaway test server, as scripts/test-servers.sh exports them.
struct TestServer {
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString database;
    QString odbcDriver;
};

class TestServerEnv {
public:
    static std::optional<TestServer> postgres() { return read("PALVORENTH_PG"); }
    static std::optional<TestServer> mariadb() { return read("PALVORENTH_MARIADB"); }
    // Optional servers no script starts: given by hand, reached through ODBC.
    static std::optional<TestServer> oracle() { return read("PALVORENTH_ORACLE"); }
    static std::optional<TestServer> sqlServer() { return read("PALVORENTH_MSSQL"); }
    // Why integration tests skip when a server is not configured.
    static QString skipReason(const char *prefix);

private:
    static std::optional<TestServer> read(const char *prefix);
};

} // namespace palvorenth::test
