/*
 * Pins how the TLS level of a connection is settled and then carried to a driver.
 * TlsPolicy::effective combines the level in the ConnectRequest with the options in the address,
 * and TlsPolicy::caFile decides whether a CA file goes along. OdbcTlsOptions::forLevel turns a
 * level into the attributes of one driver family or throws DbError, and
 * OdbcDriver::connectionString places them in the final string. The expected strings are exact,
 * since each driver family has its own keywords for the same level.
 */
#include "db/TlsPolicy.h"

#include "db/DbError.h"
#include "db/drivers/odbc/OdbcDriver.h"
#include "db/drivers/odbc/OdbcTlsOptions.h"

#include <gtest/gtest.h>

namespace palvorenth::db {
namespace {

// Port 0 selects the engine's usual port. The address keeps the options its template carries,
// which for SQL Server include encrypt=false.
ConnectionAddress templateAddress(DatabaseType engine) {
    return ConnectionAddress::parse(engine.buildConnectionUrl(QStringLiteral("db1"), 0, QStringLiteral("shop")));
}

TEST(TlsPolicyTest, TemplateOptionsThatSayOffCountOnlyWhenTheUserSaysOff) {
    struct Case {
        const char *url;
        TlsMode asked;
        TlsMode expected;
    };
    // The stricter of the two sides wins: ssl=true lifts OFF to REQUIRE, while sslmode=disable
    // does not lower VERIFY_CA. For SQL Server, encrypt=true alone means REQUIRE, and adding
    // trustServerCertificate=false makes it VERIFY_FULL because the certificate is then checked.
    const Case cases[] = {
        // The MySQL and SQL Server templates carry useSSL=false / encrypt=false.
        {"jdbc:mysql://db1:3306/shop?useSSL=false&serverTimezone=UTC", TlsMode::PREFER, TlsMode::PREFER},
        {"jdbc:mysql://db1:3306/shop?useSSL=false&serverTimezone=UTC", TlsMode::OFF, TlsMode::OFF},
        {"jdbc:mysql://db1:3306/shop?useSSL=false", TlsMode::VERIFY_FULL, TlsMode::VERIFY_FULL},
        {"jdbc:sqlserver://db1:1433;databaseName=shop;encrypt=false", TlsMode::REQUIRE, TlsMode::REQUIRE},
        {"jdbc:postgresql://db1:5432/shop?sslmode=disable", TlsMode::VERIFY_CA, TlsMode::VERIFY_CA},
        // An address that asks for more raises the level.
        {"jdbc:postgresql://db1:5432/shop?sslmode=verify-full", TlsMode::PREFER, TlsMode::VERIFY_FULL},
        {"jdbc:postgresql://db1:5432/shop?ssl=true", TlsMode::OFF, TlsMode::REQUIRE},
        {"jdbc:mysql://db1:3306/shop?sslMode=VERIFY_IDENTITY", TlsMode::PREFER, TlsMode::VERIFY_FULL},
        {"jdbc:sqlserver://db1:1433;databaseName=shop;encrypt=true", TlsMode::PREFER, TlsMode::REQUIRE},
        {"jdbc:sqlserver://db1:1433;encrypt=true;trustServerCertificate=false", TlsMode::PREFER, TlsMode::VERIFY_FULL},
        {"jdbc:oracle:thin:@//db1:1521/ORCL", TlsMode::PREFER, TlsMode::PREFER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        ConnectRequest request;
        request.tls = c.asked;
        EXPECT_EQ(TlsPolicy::effective(ConnectionAddress::parse(QLatin1String(c.url)), request).name(),
                  c.expected.name());
    }
}

TEST(TlsPolicyTest, TheCaFileGoesOnlyWithAVerifyingLevel) {
    const ConnectionAddress a = templateAddress(DatabaseType::POSTGRESQL);
    ConnectRequest request;
    request.tlsCaFile = QStringLiteral("/ca.pem");
    // The level is still the request's default here, which does not verify, so the CA file is held
    // back although it is set.
    EXPECT_TRUE(TlsPolicy::caFile(a, request).isEmpty());
    request.tls = TlsMode::VERIFY_CA;
    EXPECT_EQ(TlsPolicy::caFile(a, request), QStringLiteral("/ca.pem"));
    // With no file in the request, the one named in the address by sslrootcert is used.
    request.tlsCaFile.clear();
    EXPECT_EQ(TlsPolicy::caFile(ConnectionAddress::parse(QStringLiteral("jdbc:postgresql://h/d?sslrootcert=/x.pem")),
                                request),
              QStringLiteral("/x.pem"));
}

TEST(TlsPolicyTest, OdbcAttributesPerDriverFamilyAndLevel) {
    struct Case {
        DatabaseType::Value engine;
        const char *driver;
        TlsMode level;
        const char *ca;
        const char *expected; // attributes joined by ';', then "|" and the pqopt pieces
    };
    // PostgreSQL takes the CA file through pqopt, in single quotes because the path may hold a
    // space. MariaDB's driver gets nothing at all for OFF, and PREFER leaves the CA file out since
    // nothing is verified. SQL Server tells PREFER from VERIFY_FULL by TrustServerCertificate
    // alone, and FreeTDS has a keyword of its own, Encryption. Oracle gets no attributes for
    // PREFER.
    const Case cases[] = {
        {DatabaseType::POSTGRESQL, "PostgreSQL Unicode", TlsMode::OFF, "", "SSLmode=disable|"},
        {DatabaseType::POSTGRESQL, "PostgreSQL Unicode", TlsMode::VERIFY_FULL, "/c a.pem",
         "SSLmode=verify-full|sslrootcert='/c a.pem'"},
        {DatabaseType::MYSQL, "MariaDB Unicode", TlsMode::OFF, "", "|"},
        {DatabaseType::MYSQL, "MariaDB Unicode", TlsMode::PREFER, "/ca.pem", "FORCETLS=1|"},
        {DatabaseType::MYSQL, "MariaDB Unicode", TlsMode::VERIFY_CA, "/ca.pem", "FORCETLS=1;SSLCA=/ca.pem|"},
        {DatabaseType::MYSQL, "MariaDB Unicode", TlsMode::VERIFY_FULL, "", "FORCETLS=1;SSLVERIFY=1|"},
        {DatabaseType::MYSQL, "MySQL ODBC 8.0 Unicode Driver", TlsMode::VERIFY_CA, "/ca.pem",
         "SSLMODE=VERIFY_CA;SSLCA=/ca.pem|"},
        {DatabaseType::SQL_SERVER, "ODBC Driver 18 for SQL Server", TlsMode::OFF, "", "Encrypt=no|"},
        {DatabaseType::SQL_SERVER, "ODBC Driver 18 for SQL Server", TlsMode::PREFER, "",
         "Encrypt=yes;TrustServerCertificate=yes|"},
        {DatabaseType::SQL_SERVER, "ODBC Driver 18 for SQL Server", TlsMode::VERIFY_FULL, "",
         "Encrypt=yes;TrustServerCertificate=no|"},
        {DatabaseType::SQL_SERVER, "FreeTDS", TlsMode::REQUIRE, "", "Encryption=require|"},
        {DatabaseType::ORACLE, "Oracle 21 ODBC driver", TlsMode::PREFER, "", "|"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.driver) + " " + TlsMode(c.level).name().toStdString());
        const auto result =
            OdbcTlsOptions::forLevel(DatabaseType(c.engine), QLatin1String(c.driver), c.level, QLatin1String(c.ca));
        // The bar is always written, so an option that lands in the wrong one of the two lists
        // fails the comparison.
        EXPECT_EQ(result.attributes.join(QLatin1Char(';')) + QLatin1Char('|') + result.pqopt.join(QLatin1Char(' ')),
                  QLatin1String(c.expected));
    }
    // prefer through MariaDB's driver falls back to plain when TLS fails; nothing else does.
    EXPECT_TRUE(OdbcTlsOptions::forLevel(DatabaseType::MYSQL, QStringLiteral("MariaDB Unicode"), TlsMode::PREFER, {})
                    .plainFallback);
    EXPECT_FALSE(OdbcTlsOptions::forLevel(DatabaseType::MYSQL, QStringLiteral("MariaDB Unicode"), TlsMode::REQUIRE, {})
                     .plainFallback);
    // Levels a driver cannot give are refused, never silently weakened.
    EXPECT_THROW(
        OdbcTlsOptions::forLevel(DatabaseType::SQL_SERVER, QStringLiteral("FreeTDS"), TlsMode::VERIFY_FULL, {}),
        DbError);
    // PREFER for Oracle passes in the table above with no attributes, but REQUIRE is a promise
    // that cannot be kept that way.
    EXPECT_THROW(OdbcTlsOptions::forLevel(DatabaseType::ORACLE, QStringLiteral("Oracle"), TlsMode::REQUIRE, {}),
                 DbError);
    // VERIFY_CA needs a CA file for this driver and none is given; VERIFY_FULL without one is
    // accepted in the table above.
    EXPECT_THROW(
        OdbcTlsOptions::forLevel(DatabaseType::MYSQL, QStringLiteral("MariaDB Unicode"), TlsMode::VERIFY_CA, {}),
        DbError);
}

TEST(TlsPolicyTest, OdbcConnectionStringCarriesTheLevelNotTheTemplatesEncryptFalse) {
    const ConnectionAddress a = templateAddress(DatabaseType::SQL_SERVER);
    const QString cs = OdbcDriver::connectionString(
        a, QStringLiteral("ODBC Driver 18 for SQL Server"), QStringLiteral("sa"), QStringLiteral("pw"),
        OdbcTlsOptions::forLevel(DatabaseType::SQL_SERVER, QStringLiteral("ODBC Driver 18 for SQL Server"),
                                 TlsMode::PREFER, {}));
    // The leading ';' keeps this from matching the tail of a longer keyword, and the check for
    // Encrypt=no makes sure the template's value was not added as well.
    EXPECT_TRUE(cs.contains(QStringLiteral(";Encrypt=yes;TrustServerCertificate=yes;"))) << cs.toStdString();
    EXPECT_FALSE(cs.contains(QStringLiteral("Encrypt=no")));
    // The last argument is the connect timeout in seconds. It shares the pqopt value with the CA
    // file, so both pieces must end up in one braced list, separated by a space, with the quotes
    // around the path intact.
    const QString pg = OdbcDriver::connectionString(
        templateAddress(DatabaseType::POSTGRESQL), QStringLiteral("PostgreSQL Unicode"), QString(), QString(),
        OdbcTlsOptions::forLevel(DatabaseType::POSTGRESQL, QStringLiteral("PostgreSQL Unicode"), TlsMode::VERIFY_CA,
                                 QStringLiteral("/ca dir/ca.pem")),
        5);
    EXPECT_TRUE(pg.contains(QStringLiteral("pqopt={connect_timeout=5 sslrootcert='/ca dir/ca.pem'};")))
        << pg.toStdString();
}

} // namespace
} // namespace palvorenth::db
