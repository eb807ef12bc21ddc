/*
 * Builds a TestServer from environment variables that share a prefix: PALVORENTH_PG and HOST are
 * read as PALVORENTH_PG_HOST.
 */
#include "support/TestServerEnv.h"

namespace palvorenth::test {

namespace {
QString variable(const char *prefix, const char *name) {
    return qEnvironmentVariable((QByteArray(prefix) + '_' + name).constData());
}
} // namespace

std::optional<TestServer> TestServerEnv::read(const char *prefix) {
    TestServer server;
    server.host = variable(prefix, "HOST");
    server.port = variable(prefix, "PORT").toInt();
    server.user = variable(prefix, "USER");
    server.password = variable(prefix, "PASSWORD");
    server.database = variable(prefix, "DATABASE");
    server.odbcDriver = variable(prefix, "ODBC_DRIVER");
    // toInt() gives 0 for an unset or non-numeric port, so one check covers both. Password,
    // database and ODBC driver may stay empty without the server counting as unconfigured.
    if (server.host.isEmpty() || server.port <= 0 || server.user.isEmpty()) {
        return std::nullopt;
    }
    return server;
}

QString TestServerEnv::skipReason(const char *prefix) {
    return QStringLiteral("%1_HOST/PORT/USER are not set: start the test servers with scripts/test-servers.sh "
                          "(the test command scripts/run-tests.sh does this)")
        .arg(QString::fromLatin1(prefix));
}

} // namespace palvorenth::test
