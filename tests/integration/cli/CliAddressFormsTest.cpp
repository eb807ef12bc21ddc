// The ways a local server is reached besides a host name: a bare IPv6 address (::1) and a Unix-domain
// socket (PostgreSQL: the socket's folder as the host; MariaDB: the socket file), from init to a copy.
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "integration/cli/CliServerTest.h"
#include "integration/cli/CuttingProxy.h"

#include <gtest/gtest.h>

using namespace palvorenth;
using palvorenth::test::CliResult;

namespace {

class CliAddressFormsTest : public test::CliServerTest {
protected:
    CliAddressFormsTest() : CliServerTest(QStringLiteral("adr")) {}

    // Where the server's own socket is, as the server says.
    QString socketHost() {
        auto result = m_admin->createStatement()->executeQuery(m_pg ? QStringLiteral("SHOW unix_socket_directories")
                                                                    : QStringLiteral("SELECT @@socket"));
        if (!result->next())
            return QString();
        return result->getString(1).split(QLatin1Char(',')).first().trimmed();
    }
};

} // namespace

TEST_P(CliAddressFormsTest, BareIpv6AddressAndUnixSocketReachTheServer) {
    createSourceCustomers({QStringLiteral("One"), QStringLiteral("Two")});
    // The test server listens on 127.0.0.1 only: a relay on ::1 stands in for a server listening there.
    test::CuttingProxy ipv6(m_server->host, m_server->port, -1, test::CuttingProxy::Mode::CUT, true);
    const QString socket = socketHost();
    ASSERT_FALSE(socket.isEmpty());
    const struct {
        const char *what;
        QString host;
        int port;
    } forms[] = {
        {"::1", QStringLiteral("::1"), ipv6.port()},
        {"socket", socket, m_server->port}, // PostgreSQL's socket file is named by the port
    };
    for (const auto &form : forms) {
        SCOPED_TRACE(form.what);
        exec(QStringLiteral("DROP TABLE IF EXISTS %1.customers").arg(m_target));
        const QStringList side{
            QStringLiteral("--source-host"), form.host, QStringLiteral("--source-port"), QString::number(form.port),
            QStringLiteral("--target-host"), form.host, QStringLiteral("--target-port"), QString::number(form.port)};
        const CliResult init = cli(initConnectionArguments() + side +
                                   QStringList{QStringLiteral("--tables"), QStringLiteral("customers")});
        ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
        const CliResult test = cli({QStringLiteral("test"), m_profile});
        EXPECT_EQ(test.exitCode, 0) << test.out.toStdString() << test.err.toStdString();
        const CliResult run = cli({QStringLiteral("run"), m_profile});
        EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.customers").arg(m_target)), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, CliAddressFormsTest, ::testing::Values("postgres", "mariadb"),
                         [](const auto &info) { return std::string(info.param); });
