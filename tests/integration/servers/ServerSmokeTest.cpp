// Proves that the test servers and every client library the access layer builds on are in place:
// libpq and MariaDB Connector/C reach their servers, and unixODBC reaches both through their ODBC drivers.
#include "support/TestServerEnv.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <memory>
#include <mysql.h>
#include <sql.h>
#include <sqlext.h>

using palvorenth::test::TestServer;
using palvorenth::test::TestServerEnv;

namespace {

// Formats the handle's first diagnostic record as state, colon, message. It has to be called while
// the handle is still allocated, since freeing the handle discards its records.
std::string odbcDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    // An SQLSTATE has five characters; the sixth byte holds the terminating NUL.
    SQLCHAR state[6] = {};
    SQLCHAR message[512] = {};
    SQLINTEGER nativeError = 0;
    SQLSMALLINT length = 0;
    if (SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &nativeError, message, sizeof message, &length))) {
        return std::string(reinterpret_cast<char *>(state)) + ": " + reinterpret_cast<char *>(message);
    }
    return "no diagnostics";
}

// Braces protect values that contain ';' or '}' inside an ODBC connection string. Only such values get them:
// some drivers (psqlODBC for UID) keep the braces of a plain value as part of it.
std::string braced(const QString &value) {
    static const QString special = QStringLiteral(";{}=");
    // Leading or trailing blanks count as special as well, because a driver manager may strip them
    // from an unbraced value. An empty value contains nothing special and is returned as it is.
    const bool needsBraces = std::any_of(value.begin(), value.end(), [](QChar c) { return special.contains(c); }) ||
                             value != value.trimmed();
    if (!needsBraces) {
        return value.toStdString();
    }
    QString escaped = value;
    // A closing brace is doubled so that it does not end the quoted value early: p;w} becomes
    // {p;w}}}.
    escaped.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return ("{" + escaped + "}").toStdString();
}

// Opens a fresh connection for one query and returns the first column of the first row as text.
// Any failure is recorded against the running test and yields an empty string, so the caller's
// check on the text fails as well. EXPECT is used because GoogleTest's ASSERT macros work only in
// functions returning void.
QString odbcScalar(const TestServer &server, const char *sql) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    EXPECT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)));
    // The ODBC version must be declared before a connection handle can be allocated from this
    // environment.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    EXPECT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)));
    const std::string connection = "DRIVER=" + braced(server.odbcDriver) + ";SERVER=" + server.host.toStdString() +
                                   ";PORT=" + std::to_string(server.port) + ";DATABASE=" + braced(server.database) +
                                   ";UID=" + braced(server.user) + ";PWD=" + braced(server.password) + ";";
    QString result;
    const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, (SQLCHAR *)connection.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                          SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        // The diagnostics are read here, before the connection handle is freed below.
        ADD_FAILURE() << "ODBC connect through " << server.odbcDriver.toStdString()
                      << " failed: " << odbcDiagnostics(SQL_HANDLE_DBC, dbc);
    } else {
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        // SQLExecDirect leaves the cursor before the first row, so a fetch is needed before any
        // column can be read.
        if (SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR *)sql, SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(stmt))) {
            SQLCHAR buffer[256] = {};
            SQLLEN indicator = 0;
            // The text is NUL-terminated and cut to 255 bytes if longer, which is ample for the
            // start of a version string.
            SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
            result = QString::fromUtf8(reinterpret_cast<char *>(buffer));
        } else {
            ADD_FAILURE() << "ODBC query failed: " << odbcDiagnostics(SQL_HANDLE_STMT, stmt);
        }
        // Handles go in reverse order of creation: statement, then disconnect, then connection,
        // then environment. After a failed connect there is no statement or session, so only the
        // last two are released.
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return result;
}

} // namespace

TEST(ServerSmokeTest, LibpqReachesPostgres) {
    const auto server = TestServerEnv::postgres();
    if (!server) {
        GTEST_SKIP() << TestServerEnv::skipReason("PALVORENTH_PG").toStdString();
    }
    // Keys and values are paired by index, and the null entry ends the list, so both arrays must
    // change together.
    const char *keys[] = {"host", "port", "user", "password", "dbname", "connect_timeout", nullptr};
    // These byte arrays own the converted text. They are named so that the pointers taken below
    // stay valid during the connect call; pointers into temporaries would dangle.
    const QByteArray values[] = {server->host.toUtf8(),     QByteArray::number(server->port), server->user.toUtf8(),
                                 server->password.toUtf8(), server->database.toUtf8(),        "5"};
    const char *valuePointers[] = {values[0].constData(),
                                   values[1].constData(),
                                   values[2].constData(),
                                   values[3].constData(),
                                   values[4].constData(),
                                   values[5].constData(),
                                   nullptr};
    // PQconnectdbParams returns an object even when the connection fails, and that object must be
    // finished too. The smart pointer does this on every path and keeps it alive while the error
    // message is read.
    std::unique_ptr<PGconn, decltype(&PQfinish)> connection(PQconnectdbParams(keys, valuePointers, 0), PQfinish);
    ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK) << PQerrorMessage(connection.get());
    // libpq encodes the version as major times 10000 plus minor: 150004 / 10000 gives 15.
    EXPECT_EQ(PQserverVersion(connection.get()) / 10000, 15);
}

TEST(ServerSmokeTest, ConnectorCReachesMariaDb) {
    const auto server = TestServerEnv::mariadb();
    if (!server) {
        GTEST_SKIP() << TestServerEnv::skipReason("PALVORENTH_MARIADB").toStdString();
    }
    std::unique_ptr<MYSQL, decltype(&mysql_close)> connection(mysql_init(nullptr), mysql_close);
    unsigned int timeout = 5;
    // Options take effect only if they are set between mysql_init and the connect call.
    mysql_options(connection.get(), MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    // On success the call returns the same handle it was given, so nothing extra needs closing.
    // The UTF-8 temporaries live until the full expression ends, which covers the call.
    ASSERT_NE(mysql_real_connect(connection.get(), server->host.toUtf8().constData(), server->user.toUtf8().constData(),
                                 server->password.toUtf8().constData(), server->database.toUtf8().constData(),
                                 static_cast<unsigned>(server->port), nullptr, 0),
              nullptr)
        << mysql_error(connection.get());
    const QString version = QString::fromUtf8(mysql_get_server_info(connection.get()));
    EXPECT_TRUE(version.contains(QStringLiteral("MariaDB"))) << version.toStdString();
    EXPECT_TRUE(version.startsWith(QStringLiteral("10.11"))) << version.toStdString();
}

TEST(ServerSmokeTest, OdbcReachesBothServers) {
    const auto postgres = TestServerEnv::postgres();
    const auto mariadb = TestServerEnv::mariadb();
    // One missing server skips the whole test, including the check of the server that is
    // configured.
    if (!postgres || !mariadb) {
        GTEST_SKIP() << TestServerEnv::skipReason("PALVORENTH_PG / PALVORENTH_MARIADB").toStdString();
    }
    // PostgreSQL's version text begins with the product name, while MariaDB's begins with the
    // number, hence a prefix check here and a search below.
    EXPECT_TRUE(odbcScalar(*postgres, "SELECT version()").startsWith(QStringLiteral("PostgreSQL 15")));
    EXPECT_TRUE(odbcScalar(*mariadb, "SELECT version()").contains(QStringLiteral("MariaDB")));
}
