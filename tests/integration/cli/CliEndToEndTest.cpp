// palvorenth-cli as a user runs it: a real process against the real test servers.
#include "db/Connection.h"
#include "db/ConnectRequest.h"
#include "db/DbError.h"
#include "db/DriverManager.h"
#include "db/ResultSet.h"
#include "model/ConnectionConfig.h"
#include "support/TestServerEnv.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace palvorenth;
using palvorenth::test::TestServer;
using palvorenth::test::TestServerEnv;

namespace {

struct CliResult {
    int exitCode = -1;
    QString out;
    QString err;
    QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
};

class CliEndToEndTest : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        m_pg = QString::fromLatin1(GetParam()) == QLatin1String("postgres");
        m_server = m_pg ? TestServerEnv::postgres() : TestServerEnv::mariadb();
        if (!m_server) {
            GTEST_SKIP() << TestServerEnv::skipReason(m_pg ? "PALVORENTH_PG" : "PALVORENTH_MARIADB").toStdString();
        }
        const QString suffix = QString::number(QCoreApplication::applicationPid());
        m_source = QStringLiteral("cli_src_") + suffix;
        m_target = QStringLiteral("cli_dst_") + suffix;
        m_admin = connect();
        dropSchemas();
        for (const QString &schema : {m_source, m_target}) {
            exec((m_pg ? QStringLiteral("CREATE SCHEMA %1") : QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4"))
                     .arg(schema));
        }
        const QString s = m_source;
        exec(QStringLiteral("CREATE TABLE %1.customers (customer_id INT PRIMARY KEY, name VARCHAR(100) NOT NULL)").arg(s));
        exec(QStringLiteral("CREATE TABLE %1.orders (order_id INT PRIMARY KEY, customer_id INT NOT NULL, "
                            "recv_no VARCHAR(20) NOT NULL, FOREIGN KEY (customer_id) REFERENCES %1.customers (customer_id))")
                 .arg(s));
        exec(QStringLiteral("CREATE TABLE %1.order_lines (order_id INT NOT NULL, line_no INT NOT NULL, qty INT NOT NULL, "
                            "PRIMARY KEY (order_id, line_no), FOREIGN KEY (order_id) REFERENCES %1.orders (order_id))")
                 .arg(s));
        // 50 customers; 300 orders, 100 of them received in 2026; 3 lines per order.
        for (int i = 1; i <= 50; ++i) {
            exec(QStringLiteral("INSERT INTO %1.customers VALUES (%2, 'Customer %2')").arg(s).arg(i));
        }
        QStringList orders;
        QStringList lines;
        for (int i = 1; i <= 300; ++i) {
            orders.append(QStringLiteral("(%1, %2, 'R%1/%3')").arg(i).arg(1 + i % 50).arg(2024 + i % 3));
            for (int l = 1; l <= 3; ++l) {
                lines.append(QStringLiteral("(%1, %2, %3)").arg(i).arg(l).arg(l));
            }
        }
        exec(QStringLiteral("INSERT INTO %1.orders VALUES ").arg(s) + orders.join(QLatin1Char(',')));
        exec(QStringLiteral("INSERT INTO %1.order_lines VALUES ").arg(s) + lines.join(QLatin1Char(',')));
        m_profile = m_dir.filePath(QStringLiteral("task.quorel"));
    }

    void TearDown() override {
        if (m_admin) {
            dropSchemas();
        }
    }

    std::unique_ptr<db::Connection> connect() const {
        const ConnectionConfig config(m_pg ? DatabaseType::POSTGRESQL : DatabaseType::MYSQL, m_server->host,
                                      m_server->port, m_server->database, QString(), m_server->user, m_server->password);
        db::ConnectRequest request;
        request.url = config.getEffectiveConnectionUrl();
        request.user = config.getUsername();
        request.password = config.getPassword();
        request.driverId = config.getDatabaseType()->getDriverName();
        return db::DriverManager::getConnection(request);
    }

    void exec(const QString &sql) { m_admin->createStatement()->execute(sql); }

    qint64 count(const QString &sql) {
        auto result = m_admin->createStatement()->executeQuery(sql);
        return result->next() ? result->getLong(1) : -1;
    }

    void dropSchemas() {
        for (const QString &schema : {m_source, m_target}) {
            exec((m_pg ? QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE") : QStringLiteral("DROP DATABASE IF EXISTS %1"))
                     .arg(schema));
        }
    }

    CliResult cli(const QStringList &arguments, const QString &password = QString()) const {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString secret = password.isNull() ? m_server->password : password;
        env.insert(QStringLiteral("PALVORENTH_SOURCE_PASSWORD"), secret);
        env.insert(QStringLiteral("PALVORENTH_TARGET_PASSWORD"), secret);
        env.insert(QStringLiteral("HOME"), m_dir.path());
        // No session bus: the credential store is unavailable at once instead of waiting for one.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(PALVORENTH_CLI_PATH), arguments);
        process.waitForFinished(120000);
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

    QStringList initArguments(const QStringList &extra) const {
        const auto database = [&](const QString &schema) { return m_pg ? m_server->database : schema; };
        return QStringList{QStringLiteral("init"), m_profile, QStringLiteral("--force"),
                           QStringLiteral("--engine"), m_pg ? QStringLiteral("postgresql") : QStringLiteral("mariadb"),
                           QStringLiteral("--name"), QStringLiteral("CLI journey"),
                           QStringLiteral("--source-host"), m_server->host,
                           QStringLiteral("--source-port"), QString::number(m_server->port),
                           QStringLiteral("--source-database"), database(m_source),
                           QStringLiteral("--source-schema"), m_source,
                           QStringLiteral("--source-user"), m_server->user,
                           QStringLiteral("--target-database"), database(m_target),
                           QStringLiteral("--target-schema"), m_target,
                           QStringLiteral("--tables"), QStringLiteral("customers,orders,order_lines"),
                           QStringLiteral("--rule"), QStringLiteral("RECV_NO LIKE %/2026%")} +
               extra;
    }

    bool m_pg = true;
    std::optional<TestServer> m_server;
    QString m_source;
    QString m_target;
    std::unique_ptr<db::Connection> m_admin;
    QTemporaryDir m_dir;
    QString m_profile;
};

} // namespace

TEST_P(CliEndToEndTest, InitTestTablesDryRunAndRun) {
    const CliResult init = cli(initArguments({}));
    ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    const QString written = [&] {
        QFile file(m_profile);
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }();
    EXPECT_FALSE(written.contains(m_server->password)) << "no password in the profile file";

    const CliResult test = cli({QStringLiteral("test"), m_profile});
    EXPECT_EQ(test.exitCode, 0) << test.out.toStdString() << test.err.toStdString();
    EXPECT_TRUE(test.out.contains(QStringLiteral("SOURCE connection established")));
    EXPECT_TRUE(test.out.contains(m_pg ? QStringLiteral("PostgreSQL") : QStringLiteral("MariaDB"))) << test.out.toStdString();

    const CliResult tables = cli({QStringLiteral("tables"), m_profile});
    EXPECT_EQ(tables.exitCode, 0) << tables.err.toStdString();
    for (const char *name : {"customers", "orders", "order_lines"}) {
        EXPECT_TRUE(tables.out.contains(QLatin1String(name))) << tables.out.toStdString();
    }
    EXPECT_TRUE(tables.out.contains(QStringLiteral("3 tables")));

    const CliResult dryRun = cli({QStringLiteral("dry-run"), m_profile});
    EXPECT_EQ(dryRun.exitCode, 0) << dryRun.err.toStdString();
    EXPECT_TRUE(dryRun.out.contains(QStringLiteral("Verified 1,050 records"))) << dryRun.out.toStdString();

    const CliResult plain = cli({QStringLiteral("run"), m_profile});
    EXPECT_EQ(plain.exitCode, 0) << plain.out.toStdString() << plain.err.toStdString();
    EXPECT_TRUE(plain.out.contains(QStringLiteral("Database copy finished! Total rows copied: 1050")));

    const CliResult json = cli({QStringLiteral("run"), m_profile, QStringLiteral("--json")});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonObject summary = json.json();
    EXPECT_EQ(summary.value(QStringLiteral("outcome")).toString(), QStringLiteral("success"));
    EXPECT_EQ(summary.value(QStringLiteral("rowsCopied")).toInteger(), 1050);
    EXPECT_EQ(summary.value(QStringLiteral("tablesTotal")).toInt(), 3);
    EXPECT_TRUE(summary.value(QStringLiteral("failures")).toArray().isEmpty());
    EXPECT_TRUE(summary.value(QStringLiteral("errorReportFile")).isNull());
    // The filter kept 100 of 300 orders but every line: 600 lines have no order on the target.
    const QJsonArray orphans = summary.value(QStringLiteral("foreignKeyOrphans")).toArray();
    ASSERT_EQ(orphans.size(), 1) << json.out.toStdString();
    EXPECT_EQ(orphans[0].toObject().value(QStringLiteral("childTable")).toString(), QStringLiteral("order_lines"));
    EXPECT_EQ(orphans[0].toObject().value(QStringLiteral("count")).toInteger(), 600);
    EXPECT_FALSE(orphans[0].toObject().value(QStringLiteral("constraint")).toString().isEmpty());

    // ddl prints what the run executes, in a form the server takes back as it stands.
    const CliResult ddl = cli({QStringLiteral("ddl"), m_profile, QStringLiteral("order_lines")});
    EXPECT_EQ(ddl.exitCode, 0) << ddl.err.toStdString();
    EXPECT_TRUE(ddl.out.trimmed().endsWith(QLatin1Char(';'))) << ddl.out.toStdString();
    if (m_pg) {
        EXPECT_TRUE(ddl.out.contains(QStringLiteral("CONSTRAINT order_lines_pkey PRIMARY KEY (order_id, line_no)")))
            << ddl.out.toStdString();
        EXPECT_TRUE(ddl.out.contains(QStringLiteral("ADD CONSTRAINT order_lines_order_id_fkey FOREIGN KEY (order_id) "
                                                    "REFERENCES %1.orders(order_id);")
                                         .arg(m_source)))
            << ddl.out.toStdString();
    }

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.customers").arg(m_target)), 50);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.orders").arg(m_target)), 100);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.orders WHERE recv_no NOT LIKE '%/2026'").arg(m_target)), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.order_lines").arg(m_target)), 900);

    // Once more on the filled target, emptying the tables instead: parents are truncated while their
    // children still reference them.
    ASSERT_EQ(cli(initArguments({QStringLiteral("--conflict"), QStringLiteral("truncate")})).exitCode, 0);
    const CliResult truncated = cli({QStringLiteral("run"), m_profile});
    EXPECT_EQ(truncated.exitCode, 0) << truncated.out.toStdString() << truncated.err.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.customers").arg(m_target)), 50);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.order_lines").arg(m_target)), 900);
}

TEST_P(CliEndToEndTest, RefusedRowLeavesReportAndRerunProfileThatCopiesOnlyTheFailedTable) {
    const QString t = m_target;
    exec(QStringLiteral("CREATE TABLE %1.order_lines (order_id INT NOT NULL, line_no INT NOT NULL, qty INT NOT NULL, "
                        "PRIMARY KEY (order_id, line_no), CONSTRAINT small_qty CHECK (qty < 3))")
             .arg(t));
    ASSERT_EQ(cli(initArguments({QStringLiteral("--conflict"), QStringLiteral("truncate")})).exitCode, 0);

    const CliResult first =
        cli({QStringLiteral("run"), m_profile, QStringLiteral("--json"), QStringLiteral("--on-error"), QStringLiteral("ignore")});
    ASSERT_EQ(first.exitCode, 1) << first.out.toStdString() << first.err.toStdString();
    const QJsonObject summary = first.json();
    EXPECT_EQ(summary.value(QStringLiteral("outcome")).toString(), QStringLiteral("failures"));
    const QJsonArray failures = summary.value(QStringLiteral("failures")).toArray();
    ASSERT_EQ(failures.size(), 1) << first.out.toStdString();
    const QJsonObject failure = failures.first().toObject();
    EXPECT_EQ(failure.value(QStringLiteral("name")).toString(), QStringLiteral("order_lines"));
    EXPECT_EQ(failure.value(QStringLiteral("type")).toString(), QStringLiteral("TABLE_DATA"));
    EXPECT_EQ(failure.value(QStringLiteral("phase")).toString(), QStringLiteral("DATA"));
    EXPECT_FALSE(failure.value(QStringLiteral("sqlState")).toString().isEmpty());
    const QString report = summary.value(QStringLiteral("errorReportFile")).toString();
    const QString rerun = summary.value(QStringLiteral("rerunProfileFile")).toString();
    EXPECT_TRUE(QFileInfo::exists(report)) << report.toStdString();
    ASSERT_TRUE(QFileInfo::exists(rerun)) << rerun.toStdString();
    EXPECT_EQ(QFileInfo(rerun).absolutePath(), QFileInfo(m_profile).absolutePath());
    // All 900 lines travel in one batch: the refused line takes its whole batch back, nothing half-written.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.order_lines").arg(t)), 0);
    EXPECT_TRUE(failure.value(QStringLiteral("error")).toString().contains(QStringLiteral("small_qty")))
        << failure.value(QStringLiteral("error")).toString().toStdString();

    // The user mends the target and runs the rerun profile: only the failed table is copied again.
    exec(QStringLiteral("INSERT INTO %1.customers VALUES (999, 'added on the target')").arg(t));
    exec(m_pg ? QStringLiteral("ALTER TABLE %1.order_lines DROP CONSTRAINT small_qty").arg(t)
              : QStringLiteral("ALTER TABLE %1.order_lines DROP CONSTRAINT small_qty").arg(t));
    const CliResult second = cli({QStringLiteral("run"), rerun, QStringLiteral("--json")});
    ASSERT_EQ(second.exitCode, 0) << second.out.toStdString() << second.err.toStdString();
    EXPECT_EQ(second.json().value(QStringLiteral("tablesTotal")).toInt(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.order_lines").arg(t)), 900);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.customers WHERE customer_id = 999").arg(t)), 1)
        << "tables that did not fail are left alone";
}

TEST_P(CliEndToEndTest, BadInputGivesClearErrorsAndExitTwo) {
    ASSERT_EQ(cli(initArguments({})).exitCode, 0);

    const CliResult wrongPassword = cli({QStringLiteral("run"), m_profile}, QStringLiteral("not-the-password"));
    EXPECT_EQ(wrongPassword.exitCode, 2);
    EXPECT_TRUE(wrongPassword.err.contains(m_pg ? QStringLiteral("password authentication failed")
                                                : QStringLiteral("Access denied")))
        << wrongPassword.err.toStdString();
    EXPECT_FALSE(wrongPassword.err.contains(QStringLiteral("not-the-password")));
    EXPECT_FALSE(wrongPassword.err.contains(QStringLiteral("terminate called")));

    const CliResult missing = cli({QStringLiteral("run"), m_dir.filePath(QStringLiteral("nowhere.quorel"))});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("Profile not found"))) << missing.err.toStdString();

    const QString notXml = m_dir.filePath(QStringLiteral("notes.quorel"));
    QFile file(notXml);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a profile\n");
    file.close();
    const CliResult garbage = cli({QStringLiteral("test"), notXml});
    EXPECT_EQ(garbage.exitCode, 2);
    EXPECT_TRUE(garbage.err.contains(QStringLiteral("Cannot read profile"))) << garbage.err.toStdString();

    const CliResult unknown = cli({QStringLiteral("copy-everything")});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("unknown command")));
}

INSTANTIATE_TEST_SUITE_P(Servers, CliEndToEndTest, ::testing::Values("postgres", "mariadb"),
                         [](const auto &info) { return std::string(info.param); });
