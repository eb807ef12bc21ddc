/*
 * Pins the text forms a connection passes through. Addresses built by
 * DatabaseType::buildConnectionUrl, or written out in full, go through ConnectionAddress::parse
 * and are read back as engine, host, port, database and options, so builder and parser must agree
 * on every separator and default. Malformed addresses must end in a DbError that names the cause
 * without showing a password. The last tests follow a parsed address into the ODBC connection
 * string, where values are braced, and check how PostgresSql numbers placeholders and decides
 * whether an INSERT can become a COPY.
 */
#include "db/ConnectionAddress.h"

#include "db/DbError.h"
#include "db/drivers/odbc/OdbcDriver.h"
#include "db/drivers/postgres/PostgresSql.h"

#include <gtest/gtest.h>

namespace palvorenth::db {
namespace {

// Most rows are built from a template and parsed back; the last three are written out to reach
// forms the builder calls here do not give, such as a bracketed IPv6 host, Oracle's older
// host:port:SID form and a MySQL address with no database at all.
TEST(ConnectionAddressTest, ParsesTheFourTemplates) {
    struct Case {
        QString url;
        DatabaseType engine;
        const char *host;
        int port;
        const char *database;
    };
    // Port 0 asks the builder for the engine's usual port, so the Oracle row comes back with 1521
    // and the MySQL row with 3306. An address without a port gets the same treatment in the
    // parser: [::1] without one gives 5432. A missing database is accepted for MySQL and read as
    // an empty name, while PostgreSQL refuses it in the rejection test below.
    const Case cases[] = {
        {DatabaseType(DatabaseType::ORACLE)
             .buildConnectionUrl(QStringLiteral("db.example"), 0, QStringLiteral("ORCLPDB1")),
         DatabaseType::ORACLE, "db.example", 1521, "ORCLPDB1"},
        {DatabaseType(DatabaseType::POSTGRESQL)
             .buildConnectionUrl(QStringLiteral("10.0.0.5"), 5433, QStringLiteral("sales")),
         DatabaseType::POSTGRESQL, "10.0.0.5", 5433, "sales"},
        {DatabaseType(DatabaseType::MYSQL).buildConnectionUrl(QStringLiteral("localhost"), 0, QStringLiteral("shop")),
         DatabaseType::MYSQL, "localhost", 3306, "shop"},
        {DatabaseType(DatabaseType::SQL_SERVER)
             .buildConnectionUrl(QStringLiteral("sql1"), 14330, QStringLiteral("erp")),
         DatabaseType::SQL_SERVER, "sql1", 14330, "erp"},
        {QStringLiteral("jdbc:postgresql://[::1]/x"), DatabaseType::POSTGRESQL, "::1", 5432, "x"},
        {QStringLiteral("jdbc:oracle:thin:@ora:1522:XE"), DatabaseType::ORACLE, "ora", 1522, "XE"},
        {QStringLiteral("jdbc:mysql://h"), DatabaseType::MYSQL, "h", 3306, ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.url.toStdString());
        const ConnectionAddress a = ConnectionAddress::parse(k.url);
        EXPECT_EQ(a.engine(), k.engine);
        EXPECT_EQ(a.host(), QLatin1String(k.host));
        EXPECT_EQ(a.port(), k.port);
        EXPECT_EQ(a.database(), QLatin1String(k.database));
    }
    const ConnectionAddress mysql = ConnectionAddress::parse(
        DatabaseType(DatabaseType::MYSQL).buildConnectionUrl(QStringLiteral("h"), 1, QStringLiteral("d")));
    // The second argument is the opposite of the expected answer here and in the two other
    // boolOption checks, so an option that was lost, or a call that merely echoed its argument,
    // would fail.
    EXPECT_FALSE(mysql.boolOption(QStringLiteral("useSSL"), true));
    EXPECT_TRUE(mysql.boolOption(QStringLiteral("allowPublicKeyRetrieval"), false));
    // The template spells this option serverTimezone, so the lookup has to ignore case.
    EXPECT_EQ(mysql.option(QStringLiteral("servertimezone")), QStringLiteral("UTC"));
    const ConnectionAddress mssql = ConnectionAddress::parse(
        DatabaseType(DatabaseType::SQL_SERVER).buildConnectionUrl(QStringLiteral("h"), 1, QStringLiteral("d")));
    EXPECT_FALSE(mssql.boolOption(QStringLiteral("encrypt"), true));
}

// Hosts that are not names: a bare IPv6 address is bracketed in the address; a path is a Unix-domain socket,
// carried as the engine's option (PostgreSQL: the socket's folder, MySQL/MariaDB: the socket file) beside
// localhost. Engines reached over TCP only keep the path as the host, which the address refuses.
TEST(ConnectionAddressTest, Ipv6AddressesAndSocketPathsAsHosts) {
    struct Case {
        DatabaseType engine;
        const char *host;
        const char *expectHost;
        const char *option;
        const char *optionValue;
    };
    // The zone suffix %eth0 has to survive the round trip unchanged. The odd socket path holds a
    // space, '&' and '=', which would split or end an option if written raw, so the builder must
    // escape them and the parser must undo it: "/tmp/odd dir&x=1/my.sock" comes back whole and not
    // as "/tmp/odd dir" plus an option x.
    const Case cases[] = {
        {DatabaseType::POSTGRESQL, "::1", "::1", nullptr, nullptr},
        {DatabaseType::MYSQL, "fe80::1%eth0", "fe80::1%eth0", nullptr, nullptr},
        {DatabaseType::SQL_SERVER, "::1", "::1", nullptr, nullptr},
        {DatabaseType::POSTGRESQL, "[::1]", "::1", nullptr, nullptr},
        {DatabaseType::POSTGRESQL, "/var/run/postgresql", "localhost", "host", "/var/run/postgresql"},
        {DatabaseType::MYSQL, "/run/mysqld/mysqld.sock", "localhost", "socket", "/run/mysqld/mysqld.sock"},
        {DatabaseType::MYSQL, "/tmp/odd dir&x=1/my.sock", "localhost", "socket", "/tmp/odd dir&x=1/my.sock"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        const QString url = c.engine.buildConnectionUrl(QString::fromUtf8(c.host), 0, QStringLiteral("db"));
        const ConnectionAddress address = ConnectionAddress::parse(url);
        EXPECT_EQ(address.host(), QString::fromUtf8(c.expectHost)) << url.toStdString();
        EXPECT_EQ(address.database(), QStringLiteral("db")) << url.toStdString();
        // Rows for hosts reached over TCP have a null option and skip this check.
        if (c.option) {
            EXPECT_EQ(address.option(QString::fromLatin1(c.option)), QString::fromUtf8(c.optionValue))
                << url.toStdString();
        }
        // The socket option is added beside the template's own options, so serverTimezone must
        // still be there after it.
        if (c.engine == DatabaseType::MYSQL) {
            EXPECT_EQ(address.option(QStringLiteral("serverTimezone")), QStringLiteral("UTC")) << url.toStdString();
        }
    }
    const QString oracle =
        DatabaseType(DatabaseType::ORACLE).buildConnectionUrl(QStringLiteral("/tmp/x"), 0, QStringLiteral("db"));
    EXPECT_THROW(ConnectionAddress::parse(oracle), DbError);
}

// Each cause is a fragment of the message, so the wording around it may change as long as the
// faulty part is still named.
TEST(ConnectionAddressTest, RejectsMalformedAddressesNamingTheCause) {
    const struct {
        const char *url;
        const char *cause;
    } cases[] = {{"", "empty address"},
                 {"jdbc:postgresql://host:99999/db", "between 1 and 65535"},
                 {"jdbc:postgresql://host:abc/db", "'abc'"},
                 {"jdbc:postgresql://:5432/db", "no host"},
                 {"jdbc:postgresql://host:5432", "no '/'"},
                 {"jdbc:postgresql://host/", "no database name"},
                 {"jdbc:mysql://ho st:3306/db", "invalid host"},
                 {"jdbc:sqlserver://h:1;broken", "option"},
                 {"jdbc:oracle:thin:@//h:1521/", "no service name"},
                 {"jdbc:db2://h:50000/x", "unknown engine 'jdbc:db2'"},
                 {"postgres://h/x", "unknown engine"}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.url);
        try {
            ConnectionAddress::parse(QString::fromLatin1(k.url));
            // Reached only when parse accepts the address; the failure is recorded and the loop
            // goes on to the next row.
            ADD_FAILURE() << "accepted";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(k.cause))) << e.message().toStdString();
            // 08001 is the standard SQLSTATE for a client that cannot establish a connection, so
            // callers can treat a bad address like a failed connect.
            EXPECT_EQ(e.sqlState(), QStringLiteral("08001"));
        }
    }
}

TEST(ConnectionAddressTest, RedactsSecretOptions) {
    // The value ends at the engine's own separator, '&' here and ';' for SQL Server, so the
    // options after the password stay readable.
    EXPECT_EQ(ConnectionAddress::redact(QStringLiteral("jdbc:postgresql://h/db?user=u&password=s3cret&ssl=true")),
              QStringLiteral("jdbc:postgresql://h/db?user=u&password=***&ssl=true"));
    EXPECT_EQ(ConnectionAddress::redact(QStringLiteral("jdbc:sqlserver://h:1;databaseName=d;password=x;y=1")),
              QStringLiteral("jdbc:sqlserver://h:1;databaseName=d;password=***;y=1"));
    // Port 0 is outside 1 to 65535, so parse fails on an address that also holds a password. The
    // error text must leave that password out.
    try {
        ConnectionAddress::parse(QStringLiteral("jdbc:postgresql://h:0/db?password=topsecret"));
        ADD_FAILURE();
    } catch (const DbError &e) {
        EXPECT_FALSE(e.message().contains(QStringLiteral("topsecret")));
    }
}

TEST(ConnectionAddressTest, OdbcConnectionStringBracesValuesThatNeedIt) {
    // A plain value stays bare. A value with ';' or '}' is wrapped in braces and each '}' inside
    // is doubled, so a;b}c becomes {a;b}}c}. An empty value still gets its braces, which keeps the
    // key paired with an explicit empty value.
    EXPECT_EQ(OdbcDriver::braced(QStringLiteral("plain")), QStringLiteral("plain"));
    EXPECT_EQ(OdbcDriver::braced(QStringLiteral("a;b}c")), QStringLiteral("{a;b}}c}"));
    EXPECT_EQ(OdbcDriver::braced(QString()), QStringLiteral("{}"));
    const ConnectionAddress a = ConnectionAddress::parse(
        DatabaseType(DatabaseType::SQL_SERVER).buildConnectionUrl(QStringLiteral("sql1"), 1433, QStringLiteral("erp")));
    const QString cs = OdbcDriver::connectionString(
        a, QStringLiteral("ODBC Driver 18 for SQL Server"), QStringLiteral("sa"), QStringLiteral("p;w}d=1"),
        OdbcTlsOptions::forLevel(DatabaseType::SQL_SERVER, QStringLiteral("ODBC Driver 18 for SQL Server"),
                                 TlsMode::OFF, {}));
    EXPECT_TRUE(cs.contains(QStringLiteral("DRIVER={ODBC Driver 18 for SQL Server}")));
    EXPECT_TRUE(cs.contains(QStringLiteral("SERVER={sql1,1433}")));
    EXPECT_TRUE(cs.contains(QStringLiteral("Encrypt=no")));
    // Without the braces the ';' in the password would end PWD early and the rest would be read as
    // another attribute.
    EXPECT_TRUE(cs.contains(QStringLiteral("PWD={p;w}}d=1};")));
}

TEST(PostgresSqlTest, RewritesPlaceholdersOutsideLiteralsAndFindsCopyTargets) {
    int n = 0;
    // Of the seven question marks only the first and the sixth are parameters; the others sit in a
    // string, a quoted identifier, a dollar-quoted string, an escape string and a comment. In
    // E'\'?' the backslash keeps the quote from closing the literal, so a scanner that missed it
    // would number that mark too.
    EXPECT_EQ(PostgresSql::convertPlaceholders(QStringLiteral("SELECT ?, '?', \"a?\", $$?$$, E'\\'?', ? -- ?\n"), n),
              QStringLiteral("SELECT $1, '?', \"a?\", $$?$$, E'\\'?', $2 -- ?\n"));
    EXPECT_EQ(n, 2);
    // The comma inside "b,c" belongs to the name, so this is two columns matched by two
    // placeholders.
    EXPECT_EQ(PostgresSql::copyTarget(QStringLiteral("INSERT INTO \"s\".\"t\" (\"a\", \"b,c\") VALUES (?, ?)")),
              QStringLiteral("\"s\".\"t\" (\"a\", \"b,c\")"));
    // The copy's own INSERT names identity columns with OVERRIDING SYSTEM VALUE; COPY writes them as given.
    EXPECT_EQ(PostgresSql::copyTarget(QStringLiteral("INSERT INTO s.t (id, b) OVERRIDING SYSTEM VALUE VALUES (?, ?)")),
              QStringLiteral("s.t (id, b)"));
    // An empty target means the statement has to run as an INSERT. COPY takes rows of plain
    // values, so a literal among the placeholders, a column count that differs from the
    // placeholder count, or an ON CONFLICT clause rules it out.
    EXPECT_TRUE(PostgresSql::copyTarget(QStringLiteral("INSERT INTO t (a, b) VALUES (?, 1)")).isEmpty());
    EXPECT_TRUE(PostgresSql::copyTarget(QStringLiteral("INSERT INTO t (a) VALUES (?, ?)")).isEmpty());
    EXPECT_TRUE(
        PostgresSql::copyTarget(QStringLiteral("INSERT INTO t (a) VALUES (?) ON CONFLICT DO NOTHING")).isEmpty());
}

} // namespace
} // namespace palvorenth::db
