// Transport security against the test servers, which speak TLS with a certificate for the name localhost from
// a throwaway CA (scripts/test-servers.sh exports its path): each level, by the native drivers and by ODBC.
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/DriverManager.h"
#include "model/DatabaseType.h"
#include "support/TestServerEnv.h"

#include <QFile>
#include <gtest/gtest.h>

namespace palvorenth::db {
namespace {

using test::TestServer;

struct Road {
    const char *server; // PALVORENTH_PG / PALVORENTH_MARIADB
    DatabaseType::Value engine;
    bool odbc;
};

std::string roadName(const ::testing::TestParamInfo<Road> &info) {
    return std::string(info.param.engine == DatabaseType::POSTGRESQL ? "PostgreSQL" : "MariaDB") +
           (info.param.odbc ? "Odbc" : "Native");
}

class TlsLevelTest : public ::testing::TestWithParam<Road> {
protected:
    void SetUp() override {
        const Road road = GetParam();
        m_server =
            road.engine == DatabaseType::POSTGRESQL ? test::TestServerEnv::postgres() : test::TestServerEnv::mariadb();
        if (!m_server)
            GTEST_SKIP() << test::TestServerEnv::skipReason(road.server).toStdString();
        m_ca = qEnvironmentVariable("PALVORENTH_TEST_TLS_CA");
        m_name = qEnvironmentVariable("PALVORENTH_TEST_TLS_SERVER_NAME");
        if (m_ca.isEmpty() || !QFile::exists(m_ca) || m_name.isEmpty())
            GTEST_SKIP() << "PALVORENTH_TEST_TLS_CA / PALVORENTH_TEST_TLS_SERVER_NAME not set: start the servers "
                            "with scripts/test-servers.sh";
    }

    // The engine's own template (with its fixed options: the MySQL one says useSSL=false) at that host.
    ConnectRequest request(const QString &host, TlsMode level, const QString &ca = QString()) const {
        const Road road = GetParam();
        ConnectRequest r;
        r.url = DatabaseType(road.engine).buildConnectionUrl(host, m_server->port, m_server->database);
        r.user = m_server->user;
        r.password = m_server->password;
        r.tls = level;
        r.tlsCaFile = ca;
        if (road.odbc) {
            r.driverId = QStringLiteral("odbc");
            r.odbcDriverName = m_server->odbcDriver;
        }
        return r;
    }

    TlsState open(const ConnectRequest &r) const {
        auto connection = DriverManager::getConnection(r);
        const TlsState state = connection->getTlsState();
        connection->close();
        return state;
    }

    std::optional<TestServer> m_server;
    QString m_ca;
    QString m_name;
};

TEST_P(TlsLevelTest, EachLevelEncryptsAndVerifiesAsItSays) {
    struct Case {
        TlsMode level;
        bool withCa;
        bool encrypted;
        bool verified;
        bool nameVerified;
    };
    // The template's useSSL=false (MySQL) does not turn TLS off unless the level is off.
    const Case cases[] = {
        {TlsMode::OFF, false, false, false, false},     {TlsMode::PREFER, false, true, false, false},
        {TlsMode::REQUIRE, false, true, false, false},  {TlsMode::VERIFY_CA, true, true, true, false},
        {TlsMode::VERIFY_FULL, true, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level.name().toStdString());
        TlsState state;
        ASSERT_NO_THROW(state = open(request(m_name, c.level, c.withCa ? m_ca : QString())));
        EXPECT_TRUE(state.known);
        EXPECT_EQ(state.encrypted, c.encrypted) << state.describe().toStdString();
        EXPECT_EQ(state.verified, c.verified);
        EXPECT_EQ(state.nameVerified, c.nameVerified);
    }
}

TEST_P(TlsLevelTest, VerifyFullRefusesAHostTheCertificateDoesNotName) {
    // The certificate names localhost only; 127.0.0.1 reaches the same server under another name.
    ASSERT_EQ(m_name, QStringLiteral("localhost"));
    EXPECT_THROW(open(request(QStringLiteral("127.0.0.1"), TlsMode::VERIFY_FULL, m_ca)), DbError);
    // verify-ca checks the chain only, so the other name passes there.
    EXPECT_TRUE(open(request(QStringLiteral("127.0.0.1"), TlsMode::VERIFY_CA, m_ca)).verified);
}

TEST_P(TlsLevelTest, VerifyingLevelsRefuseACertificateFromAnotherAuthority) {
    // The system's trust store does not hold the throwaway CA.
    EXPECT_THROW(open(request(m_name, TlsMode::VERIFY_FULL, QStringLiteral("/etc/ssl/certs/ca-certificates.crt"))),
                 DbError);
    EXPECT_THROW(open(request(m_name, TlsMode::VERIFY_CA, QStringLiteral("/etc/ssl/certs/ca-certificates.crt"))),
                 DbError);
}

INSTANTIATE_TEST_SUITE_P(Roads, TlsLevelTest,
                         ::testing::Values(Road{"PALVORENTH_PG", DatabaseType::POSTGRESQL, false},
                                           Road{"PALVORENTH_PG", DatabaseType::POSTGRESQL, true},
                                           Road{"PALVORENTH_MARIADB", DatabaseType::MYSQL, false},
                                           Road{"PALVORENTH_MARIADB", DatabaseType::MYSQL, true}),
                         roadName);

} // namespace
} // namespace palvorenth::db
