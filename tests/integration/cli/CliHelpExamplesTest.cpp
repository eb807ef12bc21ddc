// Every example that a command's --help shows, run against the real PostgreSQL server as shown, with only
// the server's address, user, database and schemas put in place of the example's.
#include "cli/commands/DdlCommand.h"
#include "cli/commands/DryRunCommand.h"
#include "cli/commands/InitCommand.h"
#include "cli/commands/RunCommand.h"
#include "cli/commands/TablesCommand.h"
#include "cli/commands/TestCommand.h"
#include "cli/commands/VerifyCommand.h"
#include "db/Connection.h"
#include "db/ResultSet.h"
#include "integration/cli/CliServerTest.h"
#include "support/TestServerEnv.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace palvorenth;
using palvorenth::test::TestServer;
using palvorenth::test::TestServerEnv;

namespace {

class CliHelpExamplesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_server = TestServerEnv::postgres();
        if (!m_server)
            GTEST_SKIP() << TestServerEnv::skipReason("PALVORENTH_PG").toStdString();
        const QString suffix = QString::number(QCoreApplication::applicationPid());
        m_source = QStringLiteral("help_app_") + suffix;
        m_target = QStringLiteral("help_app_test_") + suffix;
        m_admin = test::CliServerTest::connectTo(*m_server, true);
        dropSchemas();
        exec(QStringLiteral("CREATE SCHEMA %1").arg(m_source));
        exec(QStringLiteral("CREATE SCHEMA %1").arg(m_target));
        exec(QStringLiteral("CREATE TABLE %1.orders (id INT PRIMARY KEY, recv_no VARCHAR(20))").arg(m_source));
        exec(QStringLiteral("INSERT INTO %1.orders VALUES (1, 'R/2026/1'), (2, 'R/2025/1'), (3, NULL)").arg(m_source));
        exec(QStringLiteral("CREATE TABLE %1.customers (id INT PRIMARY KEY, status VARCHAR(5), name VARCHAR(20))")
                 .arg(m_source));
        exec(QStringLiteral("INSERT INTO %1.customers VALUES (1, 'A', 'x'), (2, 'B', 'y'), (3, 'C', 'O''Brien'), "
                            "(4, 'C', 'z')")
                 .arg(m_source));
        exec(QStringLiteral("CREATE TABLE %1.\"order lines\" (id INT PRIMARY KEY, qty INT)").arg(m_source));
        exec(QStringLiteral("INSERT INTO %1.\"order lines\" VALUES (1, 5), (2, 0), (3, NULL), (4, -1)").arg(m_source));
        exec(QStringLiteral("CREATE TABLE %1.\"a,b\" (id INT PRIMARY KEY)").arg(m_source));
        exec(QStringLiteral("INSERT INTO %1.\"a,b\" VALUES (1)").arg(m_source));
    }
    void TearDown() override {
        if (m_admin)
            dropSchemas();
    }

    void exec(const QString &sql) { m_admin->createStatement()->execute(sql); }
    void dropSchemas() {
        for (const QString &schema : {m_source, m_target})
            exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
    }
    qint64 count(const QString &table) {
        auto result =
            m_admin->createStatement()->executeQuery(QStringLiteral("SELECT COUNT(*) FROM %1.%2").arg(m_target, table));
        return result->next() ? result->getLong(1) : -1;
    }

    // The example's words with this server and these schemas in place of the example's own.
    QStringList onThisServer(QStringList words) const {
        const QHash<QString, QString> values{
            {QStringLiteral("--source-host"), m_server->host},
            {QStringLiteral("--source-port"), QString::number(m_server->port)},
            {QStringLiteral("--source-database"), m_server->database},
            {QStringLiteral("--source-user"), m_server->user},
            {QStringLiteral("--source-schema"), m_source},
            {QStringLiteral("--target-schema"), m_target},
        };
        for (qsizetype i = 0; i < words.size(); ++i) {
            if (words[i] == QLatin1String("task.quorel"))
                words[i] = m_dir.filePath(QStringLiteral("task.quorel"));
            if (values.contains(words[i]) && i + 1 < words.size())
                words[i + 1] = values.value(words[i]);
        }
        return words;
    }

    struct Outcome {
        int exitCode;
        QString all;
    };
    Outcome cli(const QStringList &arguments) const {
        const test::CliResult result =
            test::CliProcess::runCli(arguments, test::CliProcess::environment(m_server->password, m_dir.path()));
        return {result.exitCode, result.out + result.err};
    }

    std::optional<TestServer> m_server;
    QString m_source;
    QString m_target;
    std::unique_ptr<db::Connection> m_admin;
    QTemporaryDir m_dir;
};

} // namespace

// Each profile that an init example writes is used by every other command's examples, in the order a user
// takes them; each must succeed, and the rows copied must be those the example's text promises.
TEST_F(CliHelpExamplesTest, EveryExampleOfEveryCommandDoesWhatItSays) {
    std::vector<std::unique_ptr<cli::CliCommand>> users;
    users.push_back(std::make_unique<cli::TestCommand>());
    users.push_back(std::make_unique<cli::TablesCommand>());
    users.push_back(std::make_unique<cli::DdlCommand>());
    users.push_back(std::make_unique<cli::DryRunCommand>());
    users.push_back(std::make_unique<cli::RunCommand>());
    users.push_back(std::make_unique<cli::VerifyCommand>());
    const cli::InitCommand init;
    const QList<cli::CliCommand::Example> profiles = init.examples();
    ASSERT_EQ(profiles.size(), 3);
    // What each init example's text promises, table by table, after the runs.
    const QList<QList<std::pair<QString, qint64>>> promised{
        {{QStringLiteral("orders"), 1}, {QStringLiteral("customers"), 4}},
        {{QStringLiteral("\"order lines\""), 2}, {QStringLiteral("\"a,b\""), 1}},
        {{QStringLiteral("customers"), 3}},
    };
    for (qsizetype p = 0; p < profiles.size(); ++p) {
        SCOPED_TRACE(cli::CliCommand::commandLine(profiles[p]).toStdString());
        const Outcome made = cli(onThisServer(profiles[p].arguments));
        ASSERT_EQ(made.exitCode, 0) << made.all.toStdString();
        for (const auto &command : users) {
            ASSERT_FALSE(command->examples().isEmpty()) << command->name().toStdString();
            for (const cli::CliCommand::Example &example : command->examples()) {
                const Outcome ran = cli(onThisServer(example.arguments));
                // ddl's example names customers, which the second profile does not select: that is the
                // only example whose table is not in every profile, and ddl reads the source regardless.
                EXPECT_EQ(ran.exitCode, 0) << cli::CliCommand::commandLine(example).toStdString() << "\n"
                                           << ran.all.toStdString();
            }
        }
        for (const auto &[table, rows] : promised[p])
            EXPECT_EQ(count(table), rows) << table.toStdString();
    }
}
