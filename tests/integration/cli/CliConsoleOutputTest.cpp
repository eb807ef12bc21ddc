// What the runner writes for people: the database's SQLSTATE beside a failure, an ending that says why a
// run stopped, and columns that line up whatever script a table's name is written in.
#include "cli/Terminal.h"
#include "integration/cli/CliServerTest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace palvorenth;
using palvorenth::test::CliResult;

namespace {

class CliConsoleOutputTest : public test::CliServerTest {
protected:
    CliConsoleOutputTest() : CliServerTest(QStringLiteral("con")) {}
};

} // namespace

// A row the target refuses (a value too long for the target's column), with --on-error cancel: the failure
// shows its SQLSTATE, and the ending says the run stopped at the first failure as asked, not "by user".
TEST_P(CliConsoleOutputTest, FailureShowsItsSqlStateAndOnErrorCancelSaysWhyTheRunStopped) {
    exec(QStringLiteral("CREATE TABLE %1.a_narrow (id INT PRIMARY KEY, v VARCHAR(20) NOT NULL)").arg(m_source));
    exec(QStringLiteral("INSERT INTO %1.a_narrow VALUES (1, 'abcdefghij')").arg(m_source));
    exec(QStringLiteral("CREATE TABLE %1.b_later (id INT PRIMARY KEY)").arg(m_source));
    exec(QStringLiteral("CREATE TABLE %1.a_narrow (id INT PRIMARY KEY, v VARCHAR(2) NOT NULL)").arg(m_target));
    ASSERT_EQ(
        cli(initConnectionArguments() + QStringList{QStringLiteral("--tables"), QStringLiteral("a_narrow,b_later"),
                                                    QStringLiteral("--conflict"), QStringLiteral("skip")})
            .exitCode,
        0);
    const CliResult run =
        cli({QStringLiteral("run"), m_profile, QStringLiteral("--on-error"), QStringLiteral("cancel")});
    const QString all = run.out + run.err;
    EXPECT_EQ(run.exitCode, 1) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("SQLSTATE 22001"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("stopped by user"), Qt::CaseInsensitive)) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Stopped at the first failure, as --on-error cancel asks")))
        << all.toStdString();

    // The same in the JSON: the figures count both tables, the one never reached is on neither side.
    const CliResult json = cli({QStringLiteral("run"), m_profile, QStringLiteral("--on-error"),
                                QStringLiteral("cancel"), QStringLiteral("--json")});
    const QJsonObject summary = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(summary.value(QStringLiteral("tablesTotal")).toInt(), 2) << json.out.toStdString();
    EXPECT_EQ(summary.value(QStringLiteral("tablesProcessed")).toInt(-1), 0) << json.out.toStdString();
    EXPECT_FALSE(json.out.contains(QStringLiteral("by user"), Qt::CaseInsensitive)) << json.out.toStdString();
    bool sawLater = false;
    for (const QJsonValue &value : summary.value(QStringLiteral("failures")).toArray()) {
        const QJsonObject failure = value.toObject();
        if (failure.value(QStringLiteral("name")).toString() == QLatin1String("a_narrow")) {
            EXPECT_EQ(failure.value(QStringLiteral("side")).toString(), QStringLiteral("target"));
            EXPECT_EQ(failure.value(QStringLiteral("sqlState")).toString(), QStringLiteral("22001"));
        } else if (failure.value(QStringLiteral("name")).toString() == QLatin1String("b_later")) {
            sawLater = true;
            EXPECT_TRUE(failure.value(QStringLiteral("side")).isNull()) << json.out.toStdString();
        }
    }
    EXPECT_TRUE(sawLater) << json.out.toStdString();
}

// Thai names (with marks above and below the letters, which take no column of their own) line up with
// Latin ones in the listings of `tables` and `dry-run`.
TEST_P(CliConsoleOutputTest, ThaiNamesLineUpInTheColumnsOfTablesAndDryRun) {
    const QStringList names{QStringLiteral("customers"), QStringLiteral("ลูกค้าที่สั่งซื้อ"), QStringLiteral("สินค้า")};
    for (const QString &name : names) {
        exec(QStringLiteral("CREATE TABLE %1.%2 (id INT PRIMARY KEY)").arg(m_source, quote(name)));
        exec(QStringLiteral("INSERT INTO %1.%2 VALUES (1), (2)").arg(m_source, quote(name)));
    }
    ASSERT_EQ(
        cli(initConnectionArguments() + QStringList{QStringLiteral("--tables"), names.join(QLatin1Char(','))}).exitCode,
        0);
    for (const QString &command : {QStringLiteral("tables"), QStringLiteral("dry-run")}) {
        SCOPED_TRACE(command.toStdString());
        const CliResult result = cli({command, m_profile});
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        // Where the column after the name starts, in display columns, on each table's line.
        QList<int> starts;
        for (const QString &line : result.out.split(QLatin1Char('\n'))) {
            for (const QString &name : names) {
                const qsizetype at = line.indexOf(name + QLatin1Char(' '));
                if (at < 0)
                    continue;
                qsizetype next = at + name.size();
                while (next < line.size() && line[next] == QLatin1Char(' '))
                    ++next;
                starts.append(cli::Terminal::displayWidth(line.left(next)));
            }
        }
        ASSERT_EQ(starts.size(), names.size()) << result.out.toStdString();
        EXPECT_EQ(starts.count(starts.first()), starts.size()) << result.out.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, CliConsoleOutputTest, ::testing::Values("postgres", "mariadb"),
                         [](const auto &info) { return std::string(info.param); });
