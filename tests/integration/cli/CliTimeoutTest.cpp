// Servers that stop answering, and stopping the runner from outside: a listener that takes connections and
// never answers, a target that freezes in the middle of a copy (a proxy that stops passing anything, as a
// server under kill -STOP or a hung host does), and SIGTERM as a service manager sends it.
#include "db/ConnectRequest.h"
#include "db/DbError.h"
#include "db/DriverManager.h"
#include "integration/cli/CliServerTest.h"
#include "integration/cli/CuttingProxy.h"
#include "model/ConnectionConfig.h"
#include "profile/ProfileXmlManager.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using namespace palvorenth;
using palvorenth::test::CliResult;

namespace {

class CliTimeoutTest : public test::CliServerTest {
protected:
    CliTimeoutTest() : CliServerTest(QStringLiteral("tmo")) {}

    void SetUp() override {
        CliServerTest::SetUp();
        if (IsSkipped())
            return;
        createSourceCustomers({QStringLiteral("One"), QStringLiteral("Two")});
    }

    void addBulkTable(int rows) {
        exec(QStringLiteral("CREATE TABLE %1.bulk (id INT PRIMARY KEY, filler VARCHAR(120) NOT NULL)").arg(m_source));
        exec(m_pg ? QStringLiteral("INSERT INTO %1.bulk SELECT g, repeat('x', 100) FROM generate_series(1, %2) g")
                        .arg(m_source)
                        .arg(rows)
                  : QStringLiteral("INSERT INTO %1.bulk SELECT seq, REPEAT('x', 100) FROM seq_1_to_%2")
                        .arg(m_source)
                        .arg(rows));
    }

    int init(const QStringList &extra) const {
        return cli(initConnectionArguments() +
                   QStringList{QStringLiteral("--tables"), QStringLiteral("bulk,customers")} + extra)
            .exitCode;
    }
};

} // namespace

// Every command that reaches a server gives up on one that takes the connection and never answers, within
// the login time-out, and says which side it could not reach.
TEST_P(CliTimeoutTest, ListenerThatNeverAnswersEndsEveryCommandAtTheLoginTimeout) {
    addBulkTable(10);
    test::CuttingProxy silent(m_server->host, m_server->port, -1, test::CuttingProxy::Mode::FREEZE);
    const struct {
        const char *side;
        QStringList commands;
    } cases[] = {
        {"--source-port",
         {QStringLiteral("tables"), QStringLiteral("dry-run"), QStringLiteral("run"), QStringLiteral("test"),
          QStringLiteral("verify")}},
        // (dry-run asks the target only when it answers: its rows come from the source)
        {"--target-port", {QStringLiteral("run"), QStringLiteral("test")}},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(init({QString::fromLatin1(c.side), QString::number(silent.port())}), 0);
        for (const QString &command : c.commands) {
            SCOPED_TRACE((QString::fromLatin1(c.side) + QLatin1Char(' ') + command).toStdString());
            const CliResult result = cli({QStringLiteral("--login-timeout"), QStringLiteral("2"), command, m_profile});
            ASSERT_TRUE(result.finished) << "still waiting for the silent server";
            EXPECT_NE(result.exitCode, 0) << result.err.toStdString();
            EXPECT_TRUE(result.err.contains(QStringLiteral("timed out"), Qt::CaseInsensitive) ||
                        result.out.contains(QStringLiteral("timed out"), Qt::CaseInsensitive))
                << result.out.toStdString() << result.err.toStdString();
        }
    }
}

// Under the drivers: the native driver and ODBC both give up on the silent listener at the login time-out.
TEST_P(CliTimeoutTest, NativeAndOdbcLoginsGiveUpOnASilentServer) {
    test::CuttingProxy silent(m_server->host, m_server->port, -1, test::CuttingProxy::Mode::FREEZE);
    const ConnectionConfig config(m_pg ? DatabaseType::POSTGRESQL : DatabaseType::MYSQL, m_server->host, silent.port(),
                                  m_server->database, QString(), m_server->user, m_server->password);
    const int before = db::DriverManager::getLoginTimeout();
    db::DriverManager::setLoginTimeout(2);
    for (const bool odbc : {false, true}) {
        SCOPED_TRACE(odbc ? "odbc" : "native");
        if (odbc && m_server->odbcDriver.isEmpty())
            continue;
        db::ConnectRequest request;
        request.url = config.getEffectiveConnectionUrl();
        request.user = config.getUsername();
        request.password = config.getPassword();
        request.driverId = odbc ? QStringLiteral("odbc") : config.getDatabaseType()->getDriverName();
        request.odbcDriverName = m_server->odbcDriver;
        EXPECT_THROW(db::DriverManager::getConnection(request), db::DbError);
    }
    db::DriverManager::setLoginTimeout(before);
}

// A target that freezes mid-copy: after the silence time-out the run finds that the target takes no new
// login, stops with exit status 1 naming the target, and leaves a rerun profile of what is undone.
TEST_P(CliTimeoutTest, TargetFrozenMidCopyEndsTheRunNamingTheTarget) {
    addBulkTable(20000);
    test::CuttingProxy frozen(m_server->host, m_server->port, 256 * 1024, test::CuttingProxy::Mode::FREEZE);
    ASSERT_EQ(init({QStringLiteral("--target-port"), QString::number(frozen.port())}), 0);

    const CliResult run =
        cli({QStringLiteral("--login-timeout"), QStringLiteral("2"), QStringLiteral("--silence-timeout"),
             QStringLiteral("3"), QStringLiteral("run"), m_profile, QStringLiteral("--json")});
    ASSERT_TRUE(run.finished) << "the run waits for the frozen target for good";
    EXPECT_TRUE(frozen.hasCut());
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString() << run.err.toStdString();
    const QJsonObject summary = run.json();
    EXPECT_EQ(summary.value(QStringLiteral("outcome")).toString(), QStringLiteral("failures")) << run.out.toStdString();
    EXPECT_TRUE(summary.value(QStringLiteral("message")).toString().contains(QStringLiteral("target")));
    const QJsonArray failures = summary.value(QStringLiteral("failures")).toArray();
    ASSERT_FALSE(failures.isEmpty()) << run.out.toStdString();
    for (const QJsonValue &failure : failures) {
        EXPECT_EQ(failure.toObject().value(QStringLiteral("side")).toString(), QStringLiteral("target"))
            << run.out.toStdString();
    }
    EXPECT_TRUE(run.err.contains(QStringLiteral("the target (jdbc:"))) << run.err.toStdString();
    const QString rerun = summary.value(QStringLiteral("rerunProfileFile")).toString();
    ASSERT_TRUE(QFileInfo::exists(rerun)) << run.out.toStdString();
    EXPECT_TRUE(ProfileXmlManager::loadProfile(rerun).getSelectedTableNames().contains(QStringLiteral("bulk")));
}

// A long statement is silent too: a source busy past the silence time-out but still taking logins keeps the
// run going to its end.
TEST_P(CliTimeoutTest, ServersThatAreSilentButAnswerKeepTheRunGoing) {
    addBulkTable(200);
    // Each source row takes a moment to produce: the first rows of bulk arrive only after a few seconds.
    ASSERT_EQ(cli(initConnectionArguments() +
                  QStringList{QStringLiteral("--tables"), QStringLiteral("bulk"), QStringLiteral("--rule"),
                              m_pg ? QStringLiteral("id RAW_EXPRESSION pg_sleep(0.02) IS NOT NULL")
                                   : QStringLiteral("id RAW_EXPRESSION SLEEP(0.02) = 0")})
                  .exitCode,
              0);
    const CliResult run = cli({QStringLiteral("--silence-timeout"), QStringLiteral("1"), QStringLiteral("run"),
                               m_profile, QStringLiteral("--json")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.bulk").arg(m_target)), 200);
}

// SIGTERM, as a service manager or `timeout` sends it, is Ctrl-C: the run stops at a whole batch, writes the
// report and the rerun profile and ends with status 130.
TEST_P(CliTimeoutTest, SigtermStopsTheRunLikeCtrlCAndLeavesTheRerunProfile) {
    addBulkTable(400000);
    ASSERT_EQ(init({}), 0);
    QProcess process;
    process.setProcessEnvironment(runnerEnvironment());
    process.start(QStringLiteral(PALVORENTH_CLI_PATH), {QStringLiteral("run"), m_profile, QStringLiteral("--json")});
    ASSERT_TRUE(process.waitForStarted());
    const auto targetRows = [&]() -> qint64 {
        try {
            return count(QStringLiteral("SELECT COUNT(*) FROM %1.bulk").arg(m_target));
        } catch (const std::exception &) {
            return -1;
        }
    };
    bool sent = false;
    while (!process.waitForFinished(20)) {
        if (!sent && targetRows() > 0) {
            process.terminate();
            sent = true;
        }
    }
    ASSERT_TRUE(sent) << "the run ended before any row of bulk was on the target";
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(process.exitCode(), 130) << err.toStdString();
    const QJsonObject summary = QJsonDocument::fromJson(out.toUtf8()).object();
    EXPECT_EQ(summary.value(QStringLiteral("outcome")).toString(), QStringLiteral("cancelled")) << out.toStdString();
    const qint64 copied = targetRows();
    ASSERT_LT(copied, 400000) << "the signal did not land during the copy";
    EXPECT_EQ(copied % 1000, 0) << "the run stopped in the middle of a batch";
    const QString rerun = summary.value(QStringLiteral("rerunProfileFile")).toString();
    ASSERT_TRUE(QFileInfo::exists(rerun)) << out.toStdString();
    EXPECT_TRUE(ProfileXmlManager::loadProfile(rerun).getSelectedTableNames().contains(QStringLiteral("bulk")));
}

INSTANTIATE_TEST_SUITE_P(Engines, CliTimeoutTest, ::testing::Values("postgres", "mariadb"),
                         [](const auto &info) { return std::string(info.param); });
