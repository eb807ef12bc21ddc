// palvorenth-cli as a user runs it: a real process against the real test servers.
#include "db/DbError.h"
#include "db/ResultSet.h"
#include "integration/cli/CliServerTest.h"
#include "integration/cli/CuttingProxy.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace palvorenth;
using palvorenth::test::CliResult;

namespace {

// Runs the command-line program as a separate process against PostgreSQL and MariaDB, and judges
// it by its exit code, its printed text, its JSON summary, the files it leaves and the rows on the
// target. The fixture fills a source schema first; a test then has init write a profile and hands
// that profile to the commands that follow, so init comes before them. The profile and the target
// schema carry over from one command to the next, and later steps in a test often build on what
// earlier ones left. A derived fixture gives the target triggers and constraints of its own and
// compares catalogue snapshots taken before and after a run.
class CliEndToEndTest : public test::CliServerTest {
protected:
    CliEndToEndTest() : CliServerTest(QStringLiteral("cli")) {}

    void SetUp() override {
        CliServerTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so this one has to ask for
        // itself. Without the check the statements below would run although the base fixture had
        // given up.
        if (IsSkipped())
            return;
        const QString s = m_source;
        // The three tables form a chain: order_lines references orders, which references
        // customers. Parents are created first because a foreign key needs its referenced table to
        // exist. Of the three, orders alone has recv_no, so a rule on that column can filter
        // orders but not the other two.
        exec(QStringLiteral("CREATE TABLE %1.customers (customer_id INT PRIMARY KEY, name VARCHAR(100) NOT NULL)")
                 .arg(s));
        exec(QStringLiteral(
                 "CREATE TABLE %1.orders (order_id INT PRIMARY KEY, customer_id INT NOT NULL, "
                 "recv_no VARCHAR(20) NOT NULL, FOREIGN KEY (customer_id) REFERENCES %1.customers (customer_id))")
                 .arg(s));
        exec(QStringLiteral(
                 "CREATE TABLE %1.order_lines (order_id INT NOT NULL, line_no INT NOT NULL, qty INT NOT NULL, "
                 "PRIMARY KEY (order_id, line_no), FOREIGN KEY (order_id) REFERENCES %1.orders (order_id))")
                 .arg(s));
        // 50 customers; 300 orders, 100 of them received in 2026; 3 lines per order.
        for (int i = 1; i <= 50; ++i) {
            exec(QStringLiteral("INSERT INTO %1.customers VALUES (%2, 'Customer %2')").arg(s).arg(i));
        }
        QStringList orders;
        QStringList lines;
        for (int i = 1; i <= 300; ++i) {
            // The customer number wraps within 1 to 50: order 49 gets 1 + 49 = 50, and order 50
            // gets 1 + 0 = 1, so the foreign key holds for every order. The year is 2024 + i % 3:
            // order 1 is 'R1/2025', order 2 is 'R2/2026' and order 3 is 'R3/2024'. Over 300 orders
            // that makes exactly 100 per year, the figure the filtered copies are checked against.
            orders.append(QStringLiteral("(%1, %2, 'R%1/%3')").arg(i).arg(1 + i % 50).arg(2024 + i % 3));
            for (int l = 1; l <= 3; ++l) {
                // The quantity equals the line number, so each order has exactly one line with
                // quantity 3. Tests that put CHECK (qty < 3) on the target rely on this: 300 of
                // the 900 lines break the check, and the first to do so is the third line of order
                // 1.
                lines.append(QStringLiteral("(%1, %2, %3)").arg(i).arg(l).arg(l));
            }
        }
        // The rows are joined into one statement per table, which saves 1,200 round trips. The
        // arg() call fills in the schema before the rows are appended, so the row text is not
        // searched for placeholders. Orders go in before their lines because of the foreign key.
        exec(QStringLiteral("INSERT INTO %1.orders VALUES ").arg(s) + orders.join(QLatin1Char(',')));
        exec(QStringLiteral("INSERT INTO %1.order_lines VALUES ").arg(s) + lines.join(QLatin1Char(',')));
    }

    // Tells whether the target has a table of exactly this spelling. PostgreSQL compares the name
    // by case as it stands; MariaDB needs BINARY, as its catalogue comparison would otherwise take
    // dup and Dup for the same name. The name goes into a string literal unescaped, so it must not
    // contain a single quote.
    bool targetHas(const QString &table) {
        const QString sql = m_pg ? QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE "
                                                  "table_schema = '%1' AND table_name = '%2'")
                                 : QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE "
                                                  "table_schema = '%1' AND BINARY table_name = '%2'");
        return count(sql.arg(m_target, table)) == 1;
    }

    // init for the test schemas with the given selection and rules, nothing else.
    QStringList initWith(const QStringList &selection) const {
        // Takes the ordinary arguments and cuts out the four entries that start at --tables. This
        // holds only while initArguments keeps --tables, its list, --rule and its rule next to
        // each other in that order; an option put between them would be cut in place of the rule.
        // The connection options and --name stay, and the given selection goes at the end.
        QStringList arguments = initArguments({});
        const qsizetype tables = arguments.indexOf(QStringLiteral("--tables"));
        arguments.remove(tables, 4); // --tables LIST --rule RULE
        return arguments + selection;
    }

    // A command line as a user pastes it into a shell.
    CliResult shell(const QString &commandLine) const {
        // The shell does the splitting and unquoting, so a command that the program prints is
        // tested with its own quoting. Splitting the text here instead would hide a path that was
        // quoted wrongly.
        return test::CliProcess::run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commandLine},
                                     runnerEnvironment());
    }

    QStringList initArguments(const QStringList &extra) const {
        // The rule spells the column RECV_NO while the table has recv_no, so the tests that expect
        // 100 orders also show that a rule column matches without regard to case. Options given in
        // extra come last, after the selection and the rule.
        return initConnectionArguments() +
               QStringList{QStringLiteral("--name"),   QStringLiteral("CLI journey"),
                           QStringLiteral("--tables"), QStringLiteral("customers,orders,order_lines"),
                           QStringLiteral("--rule"),   QStringLiteral("RECV_NO LIKE %/2026%")} +
               extra;
    }
};

} // namespace

TEST_P(CliEndToEndTest, InitTestTablesDryRunAndRun) {
    const CliResult init = cli(initArguments({}));
    ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    // Without a credential store the passwords are not kept; init never runs an event loop, yet says so.
    EXPECT_TRUE(init.err.contains(QStringLiteral("no system credential store is available"))) << init.err.toStdString();
    // Reads the profile as raw text rather than through the program's own reader, so a password
    // would be found in whatever element it had been written.
    const QString written = [&] {
        QFile file(m_profile);
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }();
    EXPECT_FALSE(written.contains(m_server->password)) << "no password in the profile file";

    const CliResult test = cli({QStringLiteral("test"), m_profile});
    EXPECT_EQ(test.exitCode, 0) << test.out.toStdString() << test.err.toStdString();
    EXPECT_TRUE(test.out.contains(QStringLiteral("SOURCE connection established")));
    EXPECT_TRUE(test.out.contains(m_pg ? QStringLiteral("PostgreSQL") : QStringLiteral("MariaDB")))
        << test.out.toStdString();

    const CliResult tables = cli({QStringLiteral("tables"), m_profile});
    EXPECT_EQ(tables.exitCode, 0) << tables.err.toStdString();
    for (const char *name : {"customers", "orders", "order_lines"}) {
        EXPECT_TRUE(tables.out.contains(QLatin1String(name))) << tables.out.toStdString();
    }
    EXPECT_TRUE(tables.out.contains(QStringLiteral("3 tables")));

    const CliResult dryRun = cli({QStringLiteral("dry-run"), m_profile});
    EXPECT_EQ(dryRun.exitCode, 0) << dryRun.err.toStdString();
    // 50 customers, the 100 orders of 2026 and all 900 lines make 1,050. The lines are not reduced
    // along with their orders, because they have no recv_no column and the profile does not ask to
    // follow keys.
    EXPECT_TRUE(dryRun.out.contains(QStringLiteral("Verified 1,050 records"))) << dryRun.out.toStdString();
    EXPECT_TRUE(dryRun.out.contains(QStringLiteral("Source reads: one snapshot"))) << dryRun.out.toStdString();

    // The credential-store note belongs where a profile is written (init, run): not on every command.
    for (const CliResult *quiet : {&test, &tables, &dryRun})
        EXPECT_FALSE(quiet->err.contains(QStringLiteral("no system credential store"))) << quiet->err.toStdString();

    const CliResult plain = cli({QStringLiteral("run"), m_profile});
    EXPECT_EQ(plain.exitCode, 0) << plain.out.toStdString() << plain.err.toStdString();
    EXPECT_TRUE(plain.err.contains(QStringLiteral("no system credential store"))) << plain.err.toStdString();
    EXPECT_TRUE(plain.out.contains(QStringLiteral("Database copy finished! Total rows copied: 1050")));

    // The second run meets a target that the first one has already filled. It has to end with the
    // same 1,050 rows, neither doubled nor refused over duplicate keys. With --json the summary is
    // read from standard output, so nothing else may be printed there.
    const CliResult json = cli({QStringLiteral("run"), m_profile, QStringLiteral("--json")});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonObject summary = json.json();
    EXPECT_EQ(summary.value(QStringLiteral("outcome")).toString(), QStringLiteral("success"));
    EXPECT_EQ(summary.value(QStringLiteral("rowsCopied")).toInteger(), 1050);
    EXPECT_EQ(summary.value(QStringLiteral("sourceSnapshot")).toString(), QStringLiteral("one snapshot"));
    EXPECT_EQ(summary.value(QStringLiteral("tablesTotal")).toInt(), 3);
    EXPECT_TRUE(summary.value(QStringLiteral("failures")).toArray().isEmpty());
    // isNull() is true for a JSON null but false for a key that is absent, so the summary has to
    // carry rerunProfileFile even when there is nothing to name.
    EXPECT_TRUE(summary.value(QStringLiteral("rerunProfileFile")).isNull()) << "nothing to rerun";
    // The filter kept 100 of 300 orders but every line: 600 lines have no order on the target, a warning
    // that the report carries.
    const QJsonArray orphans = summary.value(QStringLiteral("foreignKeyOrphans")).toArray();
    // One entry is expected and not two: each order's customer was copied, so the key from orders
    // to customers has no orphans. The 200 orders that were filtered out had three lines each,
    // which gives the 600 below.
    ASSERT_EQ(orphans.size(), 1) << json.out.toStdString();
    EXPECT_EQ(orphans[0].toObject().value(QStringLiteral("childTable")).toString(), QStringLiteral("order_lines"));
    EXPECT_EQ(orphans[0].toObject().value(QStringLiteral("count")).toInteger(), 600);
    EXPECT_FALSE(orphans[0].toObject().value(QStringLiteral("constraint")).toString().isEmpty());
    // The key over orphan rows is a warning with a report of its own, naming the key and its table.
    QFile report(summary.value(QStringLiteral("errorReportFile")).toString());
    ASSERT_TRUE(report.open(QIODevice::ReadOnly)) << json.out.toStdString();
    const QString reportText = QString::fromUtf8(report.readAll());
    EXPECT_TRUE(reportText.contains(QStringLiteral("order_lines")));
    EXPECT_TRUE(reportText.contains(orphans[0].toObject().value(QStringLiteral("constraint")).toString()));

    // ddl prints what the run executes, in a form the server takes back as it stands.
    const CliResult ddl = cli({QStringLiteral("ddl"), m_profile, QStringLiteral("order_lines")});
    EXPECT_EQ(ddl.exitCode, 0) << ddl.err.toStdString();
    EXPECT_TRUE(ddl.out.trimmed().endsWith(QLatin1Char(';'))) << ddl.out.toStdString();
    // The names are those PostgreSQL gives to constraints that were created without one, as in
    // SetUp. The DDL must carry them over explicitly, and its foreign key must point at the target
    // schema, not at the source it was read from.
    if (m_pg) {
        EXPECT_TRUE(ddl.out.contains(QStringLiteral("CONSTRAINT order_lines_pkey PRIMARY KEY (order_id, line_no)")))
            << ddl.out.toStdString();
        EXPECT_TRUE(ddl.out.contains(QStringLiteral("ADD CONSTRAINT order_lines_order_id_fkey FOREIGN KEY (order_id) "
                                                    "REFERENCES %1.orders(order_id);")
                                         .arg(m_target)))
            << ddl.out.toStdString();
    }

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.customers").arg(m_target)), 50);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.orders").arg(m_target)), 100);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.orders WHERE recv_no NOT LIKE '%/2026'").arg(m_target)), 0);
    // 900 lines stand on the target although 600 of them have no order there, so the orphans were
    // kept and reported rather than dropped.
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
    // The target table exists before the run and carries a check that the source lacks. The
    // truncate choice below matters: it empties the table and keeps its definition, so the check
    // is still in force when the rows arrive. The lines with quantity 3 are then refused by the
    // server itself.
    exec(QStringLiteral("CREATE TABLE %1.order_lines (order_id INT NOT NULL, line_no INT NOT NULL, qty INT NOT NULL, "
                        "PRIMARY KEY (order_id, line_no), CONSTRAINT small_qty CHECK (qty < 3))")
             .arg(t));
    ASSERT_EQ(cli(initArguments({QStringLiteral("--conflict"), QStringLiteral("truncate")})).exitCode, 0);

    // With ignore the run goes on after a failed table and reaches its summary. Exit code 1 stands
    // for a run that took place but had failures, as opposed to 2 for input that was refused
    // before a copy.
    const CliResult first = cli({QStringLiteral("run"), m_profile, QStringLiteral("--json"),
                                 QStringLiteral("--on-error"), QStringLiteral("ignore")});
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
    // The rerun profile lands beside the profile it comes from, not in the current directory,
    // which may be anywhere.
    EXPECT_EQ(QFileInfo(rerun).absolutePath(), QFileInfo(m_profile).absolutePath());
    // All 900 lines travel in one batch: the refused line takes its whole batch back, nothing half-written.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.order_lines").arg(t)), 0);
    EXPECT_TRUE(failure.value(QStringLiteral("error")).toString().contains(QStringLiteral("small_qty")))
        << failure.value(QStringLiteral("error")).toString().toStdString();
    // For scripts: the side, its address without the password, and the refused row as the report shows it.
    EXPECT_EQ(failure.value(QStringLiteral("side")).toString(), QStringLiteral("target"));
    EXPECT_TRUE(failure.value(QStringLiteral("address")).toString().contains(QString::number(m_server->port)));
    const QString failedSql = failure.value(QStringLiteral("failedSql")).toString();
    EXPECT_TRUE(failedSql.startsWith(QStringLiteral("INSERT INTO "))) << failedSql.toStdString();
    // The row number counts within the batch from one. Rows 1, 2 and 3 are the lines of order 1
    // with quantities 1, 2 and 3, so the third is the first that the check refuses.
    EXPECT_TRUE(failedSql.contains(QStringLiteral("-- [FAILED ROW #3 OF BATCH]:"))) << failedSql.toStdString();
    EXPECT_TRUE(failedSql.contains(QStringLiteral("qty = 3"))) << failedSql.toStdString();
    EXPECT_FALSE(first.out.contains(m_server->password));
    QFile html(report);
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(html.readAll()).contains(QStringLiteral("on the target (jdbc:")));
    // No credential store without a session bus: said once, on standard error, about what it means.
    EXPECT_EQ(first.err.count(QStringLiteral("no system credential store")), 1) << first.err.toStdString();
    EXPECT_FALSE(first.err.contains(QStringLiteral("Cannot autolaunch"))) << first.err.toStdString();
    EXPECT_FALSE(first.out.contains(QStringLiteral("credential store")));

    // The user mends the target and runs the rerun profile: only the failed table is copied again.
    // A run without --json prints the command that runs the rerun profile; pasted into a shell (with the
    // passwords in the environment, as it says), it works as shown.
    const CliResult again =
        cli({QStringLiteral("run"), m_profile, QStringLiteral("--on-error"), QStringLiteral("ignore")});
    ASSERT_EQ(again.exitCode, 1) << again.out.toStdString() << again.err.toStdString();
    // The multiline option lets ^ and $ match at the ends of single lines; without it the pattern
    // would have to cover the whole output. When nothing matches, captured(1) is empty, which the
    // assertion after it turns into a readable failure.
    static const QRegularExpression printed(QStringLiteral("^Run it with: +(.+)$"),
                                            QRegularExpression::MultilineOption);
    const QString command = printed.match(again.out).captured(1);
    ASSERT_FALSE(command.isEmpty()) << again.out.toStdString();
    EXPECT_TRUE(again.out.contains(QStringLiteral("PALVORENTH_SOURCE_PASSWORD"))) << again.out.toStdString();
    // Customer 999 exists on the target alone and serves as a marker. Had the rerun included
    // customers, the truncate setting would have emptied the table and the row would be gone. It
    // is added after the second full run, which would have removed it too.
    exec(QStringLiteral("INSERT INTO %1.customers VALUES (999, 'added on the target')").arg(t));
    exec(QStringLiteral("ALTER TABLE %1.order_lines DROP CONSTRAINT small_qty").arg(t));
    // The option is appended to the printed command, which therefore has to end in a place where a
    // further option can follow. The JSON then shows a total of one table, the one that failed.
    const CliResult second = shell(command + QStringLiteral(" --json"));
    ASSERT_EQ(second.exitCode, 0) << command.toStdString() << second.out.toStdString() << second.err.toStdString();
    EXPECT_EQ(second.json().value(QStringLiteral("tablesTotal")).toInt(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.order_lines").arg(t)), 900);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.customers WHERE customer_id = 999").arg(t)), 1)
        << "tables that did not fail are left alone";
}

TEST_P(CliEndToEndTest, OnRowErrorSkipCopiesPastRefusedRowsAndSaysHowMany) {
    const QString t = m_target;
    exec(QStringLiteral("CREATE TABLE %1.order_lines (order_id INT NOT NULL, line_no INT NOT NULL, qty INT NOT NULL, "
                        "PRIMARY KEY (order_id, line_no), CONSTRAINT small_qty CHECK (qty < 3))")
             .arg(t));
    // An unknown value is refused by init itself with exit code 2, before a run could meet it in
    // the profile.
    EXPECT_EQ(cli(initArguments({QStringLiteral("--on-row-error"), QStringLiteral("sometimes")})).exitCode, 2);
    ASSERT_EQ(cli(initArguments({QStringLiteral("--conflict"), QStringLiteral("truncate"),
                                 QStringLiteral("--on-row-error"), QStringLiteral("skip")}))
                  .exitCode,
              0);

    const CliResult run = cli({QStringLiteral("run"), m_profile, QStringLiteral("--json"), QStringLiteral("--on-error"),
                               QStringLiteral("ignore")});
    ASSERT_EQ(run.exitCode, 1) << run.out.toStdString() << run.err.toStdString();
    const QJsonObject summary = run.json();
    EXPECT_EQ(summary.value(QStringLiteral("outcome")).toString(), QStringLiteral("failures"));
    // Every third line has qty 3: 300 of the 900 are refused, the other 600 are in.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.order_lines").arg(t)), 600);
    // Refused rows are counted apart from failed tables: 300 rows here, but one table. The summary
    // thus has three tables in total, split into one failed and two processed.
    EXPECT_EQ(summary.value(QStringLiteral("rowsRefused")).toInteger(), 300);
    // The table copied with refused rows is not done: it counts as failed, the other two as done.
    EXPECT_EQ(summary.value(QStringLiteral("tablesFailed")).toInt(), 1);
    EXPECT_EQ(summary.value(QStringLiteral("tablesProcessed")).toInt(), 2);
    EXPECT_EQ(summary.value(QStringLiteral("tablesTotal")).toInt(), 3);
    const QJsonArray failures = summary.value(QStringLiteral("failures")).toArray();
    ASSERT_EQ(failures.size(), 1) << run.out.toStdString();
    const QJsonObject failure = failures.first().toObject();
    EXPECT_EQ(failure.value(QStringLiteral("type")).toString(), QStringLiteral("TABLE_ROWS"));
    EXPECT_TRUE(
        failure.value(QStringLiteral("error")).toString().startsWith(QStringLiteral("Copied with 300 rows refused")));
    // For a failure of type TABLE_ROWS the failedSql field holds the path of a file with the
    // refused rows, not an SQL statement as it does for TABLE_DATA.
    QFile reject(failure.value(QStringLiteral("failedSql")).toString());
    ASSERT_TRUE(reject.open(QIODevice::ReadOnly)) << reject.fileName().toStdString();
    EXPECT_EQ(QFileInfo(reject).absolutePath(), QFileInfo(m_profile).absolutePath());
    // One record per refused row (a reason may run over several lines, quoted).
    const QStringList lines = QString::fromUtf8(reject.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.first(), QStringLiteral("order_id,line_no,qty,reject_sqlstate,reject_reason"));
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^\\d+,3,3,23"))).size(), 300);

    // The run's own option wins over the profile's: table stops the table at its first refused row.
    const CliResult strict =
        cli({QStringLiteral("run"), m_profile, QStringLiteral("--json"), QStringLiteral("--on-error"),
             QStringLiteral("ignore"), QStringLiteral("--on-row-error"), QStringLiteral("table")});
    // The batch with the first refused row is taken back as a whole, so no row counts as skipped.
    // The 600 rows that the previous run had left are gone as well, because the table was emptied
    // before the copy.
    EXPECT_EQ(strict.json().value(QStringLiteral("rowsRefused")).toInteger(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.order_lines").arg(t)), 0);
}

// Orders carry the rule; lines have no rule column and are copied whole unless they follow their orders.
TEST_P(CliEndToEndTest, FollowKeysFromInitAndOverriddenByDryRunAndRun) {
    EXPECT_EQ(cli(initArguments({QStringLiteral("--follow-keys"), QStringLiteral("sideways")})).exitCode, 2);
    ASSERT_EQ(cli(initArguments({QStringLiteral("--follow-keys"), QStringLiteral("children")})).exitCode, 0);
    // Picks a table's row count out of the dry-run listing: the name at the start of a line,
    // blanks, then digits with optional commas. The blank required after the name keeps one table
    // from matching another whose name merely starts the same way. A table that is not listed
    // gives an empty string, which equals none of the expected figures.
    const auto counted = [](const CliResult &result, const QString &table) {
        const QRegularExpression line(QStringLiteral("^%1 +([0-9,]+) ").arg(table),
                                      QRegularExpression::MultilineOption);
        return line.match(result.out).captured(1);
    };
    const CliResult children = cli({QStringLiteral("dry-run"), m_profile});
    ASSERT_EQ(children.exitCode, 0) << children.out.toStdString() << children.err.toStdString();
    EXPECT_EQ(counted(children, QStringLiteral("orders")), QStringLiteral("100"));
    // Following keys down to the children keeps the lines of the 100 chosen orders: 100 times 3 is
    // 300, instead of the 900 copied when lines are taken whole.
    EXPECT_EQ(counted(children, QStringLiteral("order_lines")), QStringLiteral("300"));
    // Both ways: the lines, copied whole, bring every order back.
    const CliResult both =
        cli({QStringLiteral("dry-run"), m_profile, QStringLiteral("--follow-keys"), QStringLiteral("both")});
    EXPECT_EQ(counted(both, QStringLiteral("orders")), QStringLiteral("300")) << both.out.toStdString();
    EXPECT_EQ(
        cli({QStringLiteral("dry-run"), m_profile, QStringLiteral("--follow-keys"), QStringLiteral("x")}).exitCode, 2);

    const CliResult run = cli({QStringLiteral("run"), m_profile, QStringLiteral("--json"), QStringLiteral("--on-error"),
                               QStringLiteral("cancel")});
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.orders").arg(m_target)), 100);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.order_lines").arg(m_target)), 300);
    // The option on the command line wins over the children setting kept in the profile, so the
    // lines are copied whole again and 900 replace the 300 of the run before.
    const CliResult off = cli({QStringLiteral("run"), m_profile, QStringLiteral("--json"), QStringLiteral("--on-error"),
                               QStringLiteral("ignore"), QStringLiteral("--follow-keys"), QStringLiteral("off")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.order_lines").arg(m_target)), 900) << off.out.toStdString();
}

// --jobs: init keeps it in the profile, run takes it over the profile's for its own run; a count the run
// cannot use is refused before anything happens.
TEST_P(CliEndToEndTest, JobsAreKeptByInitAndOverriddenByRun) {
    // Covers a value below the range, one above it and one that is no number. Each has to end in
    // exit code 2 at init, so that a profile does not carry a count which a later run would
    // refuse.
    for (const QString &bad : {QStringLiteral("0"), QStringLiteral("17"), QStringLiteral("four")})
        EXPECT_EQ(cli(initArguments({QStringLiteral("--jobs"), bad})).exitCode, 2) << bad.toStdString();
    ASSERT_EQ(cli(initArguments({QStringLiteral("--jobs"), QStringLiteral("4")})).exitCode, 0);
    QFile file(m_profile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("<Jobs>4</Jobs>")));

    const CliResult fromProfile = cli({QStringLiteral("run"), m_profile});
    ASSERT_EQ(fromProfile.exitCode, 0) << fromProfile.out.toStdString() << fromProfile.err.toStdString();
    // Up to the profile's four, one per table at most: the run has three tables.
    EXPECT_TRUE(fromProfile.out.contains(QStringLiteral("Copying rows with 3 workers")))
        << fromProfile.out.toStdString();
    // The count from the run with three workers is kept as the yardstick, and the run with two
    // must arrive at the same one: the number of workers may change the speed but not the rows.
    const qint64 lines = count(QStringLiteral("SELECT COUNT(*) FROM %1.order_lines").arg(m_target));
    EXPECT_GT(lines, 0);

    const CliResult overridden = cli({QStringLiteral("run"), m_profile, QStringLiteral("--jobs"), QStringLiteral("2")});
    ASSERT_EQ(overridden.exitCode, 0) << overridden.out.toStdString() << overridden.err.toStdString();
    EXPECT_TRUE(overridden.out.contains(QStringLiteral("Copying rows with 2 workers"))) << overridden.out.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.order_lines").arg(m_target)), lines);
    const CliResult one = cli({QStringLiteral("run"), m_profile, QStringLiteral("--jobs"), QStringLiteral("1")});
    ASSERT_EQ(one.exitCode, 0) << one.out.toStdString();
    // A single worker is the plain sequential copy, and the output does not mention workers at all
    // in that case.
    EXPECT_FALSE(one.out.contains(QStringLiteral("workers"))) << one.out.toStdString();
    EXPECT_EQ(cli({QStringLiteral("run"), m_profile, QStringLiteral("--jobs"), QStringLiteral("-1")}).exitCode, 2);
}

TEST_P(CliEndToEndTest, BadInputGivesClearErrorsAndExitTwo) {
    ASSERT_EQ(cli(initArguments({})).exitCode, 0);

    // The second argument replaces the right password for this one command, while the profile
    // stays valid. The error has to be the server's own message, since that tells the user what
    // was wrong.
    const CliResult wrongPassword = cli({QStringLiteral("run"), m_profile}, QStringLiteral("not-the-password"));
    EXPECT_EQ(wrongPassword.exitCode, 2);
    EXPECT_TRUE(wrongPassword.err.contains(m_pg ? QStringLiteral("password authentication failed")
                                                : QStringLiteral("Access denied")))
        << wrongPassword.err.toStdString();
    EXPECT_FALSE(wrongPassword.err.contains(QStringLiteral("not-the-password")));
    // "terminate called" is what the C++ runtime prints when an exception leaves the program
    // uncaught. An exit code alone would not tell such an abort clearly from a handled error.
    EXPECT_FALSE(wrongPassword.err.contains(QStringLiteral("terminate called")));

    const CliResult missing = cli({QStringLiteral("run"), m_dir.filePath(QStringLiteral("nowhere.quorel"))});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("Profile not found"))) << missing.err.toStdString();

    const QString notXml = m_dir.filePath(QStringLiteral("notes.quorel"));
    QFile file(notXml);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a profile\n");
    // Closing writes out what QFile still buffers. The other process opens the file next and might
    // otherwise find it empty, which would test a different case.
    file.close();
    const CliResult garbage = cli({QStringLiteral("test"), notXml});
    EXPECT_EQ(garbage.exitCode, 2);
    EXPECT_TRUE(garbage.err.contains(QStringLiteral("Cannot read profile"))) << garbage.err.toStdString();

    const CliResult unknown = cli({QStringLiteral("copy-everything")});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("unknown command")));
}

TEST_P(CliEndToEndTest, TableNamesMatchAsSpelledAndAnyNameCanBeGiven) {
    const QString s = m_source;
    // The row counts differ from table to table, so a count on the target also tells which source
    // table was copied: one row can only come from dup, two only from Dup.
    const struct {
        const char *name;
        int rows;
    } sourceTables[] = {{"dup", 1}, {"Dup", 2}, {"order notes", 3}, {"a,b", 4}};
    for (const auto &table : sourceTables) {
        const QString name = QString::fromUtf8(table.name);
        exec(QStringLiteral("CREATE TABLE %1.%2 (id INT PRIMARY KEY)").arg(s, quote(name)));
        for (int i = 1; i <= table.rows; ++i) {
            exec(QStringLiteral("INSERT INTO %1.%2 VALUES (%3)").arg(s, quote(name)).arg(i));
        }
    }
    // The target's own Dup, which selecting dup must never drop.
    exec(QStringLiteral("CREATE TABLE %1.%2 (id INT PRIMARY KEY)").arg(m_target, quote(QStringLiteral("Dup"))));
    // Id 99 marks the target's own row. The source's Dup holds ids 1 and 2, so a copy by mistake
    // would show both in the number of rows and in the value read at the end.
    exec(QStringLiteral("INSERT INTO %1.%2 VALUES (99)").arg(m_target, quote(QStringLiteral("Dup"))));
    // Gives -1 for a missing table instead of letting SELECT fail with an SQL error, so that
    // absence can be written as an expected value like any other count.
    const auto targetCount = [&](const QString &table) {
        return targetHas(table) ? count(QStringLiteral("SELECT COUNT(*) FROM %1.%2").arg(m_target, quote(table))) : -1;
    };

    // The cases run one after another on the same target and nothing is reset between them. The
    // last one thereby also checks that the three runs before it left Dup alone.
    const struct {
        const char *what;
        QStringList selection;
        int exitCode;
        QString stderrHas;
        QList<QPair<QString, int>> targetRows; // table, rows afterwards (-1: absent)
    } cases[] = {
        {"exact name only", {"--tables", "dup"}, 0, QString(), {{"dup", 1}, {"Dup", 1}}},
        {"names with a blank and a comma",
         {"--table", "order notes", "--table", "a,b"},
         0,
         QString(),
         {{"order notes", 3}, {"a,b", 4}}},
        {"one case-insensitive match is taken, with a note",
         {"--tables", "CUSTOMERS"},
         0,
         QStringLiteral("spelled customers"),
         {{"customers", 50}}},
        {"several case-insensitive matches are refused",
         {"--tables", "DUP"},
         2,
         QStringLiteral("several without regard to case"),
         {{"Dup", 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const CliResult init = cli(initWith(c.selection));
        // Init accepts the names as given, even DUP, which fits two tables. They are matched
        // against the source at the run, so it is there that the note or the refusal appears.
        ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
        const CliResult run =
            cli({QStringLiteral("run"), m_profile, QStringLiteral("--on-error"), QStringLiteral("ignore")});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out.toStdString() << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.stderrHas)) << run.err.toStdString();
        for (const auto &[table, rows] : c.targetRows) {
            EXPECT_EQ(targetCount(table), rows) << table.toStdString();
        }
    }
    // The helper returns the single value of a query, here an id and not a number of rows. 99
    // shows that the row is the very one inserted above, not merely that one row is left.
    EXPECT_EQ(count(QStringLiteral("SELECT id FROM %1.%2").arg(m_target, quote(QStringLiteral("Dup")))), 99);
}

TEST_P(CliEndToEndTest, InitWithoutTablesSaysSoAndTheRunRefuses) {
    const CliResult init = cli(initWith({}));
    EXPECT_EQ(init.exitCode, 0) << init.err.toStdString();
    EXPECT_TRUE(init.err.contains(QStringLiteral("no table selected"))) << init.err.toStdString();
    const CliResult run = cli({QStringLiteral("run"), m_profile});
    // Init leaves a usable profile with a warning and exit code 0, but the run treats an empty
    // selection as bad input. Finishing with nothing copied would look like success.
    EXPECT_EQ(run.exitCode, 2) << run.out.toStdString() << run.err.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("Database copy finished"))) << run.out.toStdString();
}

TEST_P(CliEndToEndTest, RuleColumnThatNoSelectedTableHasIsNamed) {
    // Two rules differ by one letter. RECV_NOO matches no column and has to be named, while
    // recv_no is found in orders and must not be, even though customers lacks it: one table with
    // the column is enough. The misspelled rule is a warning, so the exit code stays 0 and the
    // good rule still reduces orders to 100.
    ASSERT_EQ(cli(initWith({"--tables", "customers,orders", "--rule", "RECV_NOO LIKE %/2026%", "--rule",
                            "recv_no LIKE %/2026%"}))
                  .exitCode,
              0);
    for (const QString &command : {QStringLiteral("dry-run"), QStringLiteral("run")}) {
        SCOPED_TRACE(command.toStdString());
        const CliResult result = cli({command, m_profile});
        EXPECT_EQ(result.exitCode, 0) << result.out.toStdString() << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(QStringLiteral("rule column RECV_NOO is in none of the selected tables")))
            << result.err.toStdString();
        EXPECT_FALSE(result.err.contains(QStringLiteral("rule column recv_no"))) << result.err.toStdString();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.orders").arg(m_target)), 100);
}

TEST_P(CliEndToEndTest, TargetLostMidCopyNamesTheSideAndLeavesARerunOfWhatIsUndone) {
    const QString s = m_source;
    exec(QStringLiteral("CREATE TABLE %1.bulk (id INT PRIMARY KEY, filler VARCHAR(120) NOT NULL)").arg(s));
    // Each engine builds the rows on the server, PostgreSQL with generate_series and MariaDB with
    // its sequence tables. 20,000 rows of 100 characters are about 2 MB, while the proxy cuts
    // after 262,144 bytes, so the connection breaks at roughly an eighth of the table.
    exec(m_pg ? QStringLiteral("INSERT INTO %1.bulk SELECT g, repeat('x', 100) FROM generate_series(1, 20000) g").arg(s)
              : QStringLiteral("INSERT INTO %1.bulk SELECT seq, REPEAT('x', 100) FROM seq_1_to_20000").arg(s));
    // The target server "dies" once about 256 KB of the copy have gone to it: well inside bulk's 2 MB.
    test::CuttingProxy proxy(m_server->host, m_server->port, 256 * 1024);
    // Only the target port is changed, so the source connection bypasses the proxy and stays up.
    // That makes the side named in the failure meaningful: the program has to blame the target,
    // with the proxy's port in the address.
    ASSERT_EQ(cli(initWith({"--tables", "bulk,customers", "--target-port", QString::number(proxy.port())})).exitCode,
              0);

    const CliResult run = cli({QStringLiteral("run"), m_profile, QStringLiteral("--json"), QStringLiteral("--on-error"),
                               QStringLiteral("ignore")});
    EXPECT_TRUE(proxy.hasCut());
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString() << run.err.toStdString();
    const QJsonObject summary = run.json();
    EXPECT_EQ(summary.value(QStringLiteral("outcome")).toString(), QStringLiteral("failures"));
    QStringList failed;
    for (const QJsonValue &value : summary.value(QStringLiteral("failures")).toArray()) {
        const QJsonObject failure = value.toObject();
        failed.append(failure.value(QStringLiteral("name")).toString());
        EXPECT_EQ(failure.value(QStringLiteral("side")).toString(), QStringLiteral("target")) << run.out.toStdString();
        const QString address = failure.value(QStringLiteral("address")).toString();
        EXPECT_TRUE(address.contains(QStringLiteral(":%1/").arg(proxy.port()))) << address.toStdString();
        EXPECT_FALSE(address.contains(m_server->password));
    }
    EXPECT_TRUE(failed.contains(QStringLiteral("bulk"))) << run.out.toStdString();
    EXPECT_TRUE(failed.contains(QStringLiteral("customers"))) << "the table after the drop was not copied either";
    EXPECT_TRUE(run.err.contains(QStringLiteral("on the target (jdbc:"))) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(m_server->password));
    EXPECT_FALSE(summary.value(QStringLiteral("rerunProfileFile")).isNull());
    // The figures: neither table done, each either failed or not finished, and the console says the same.
    EXPECT_EQ(summary.value(QStringLiteral("tablesProcessed")).toInt(-1), 0) << run.out.toStdString();
    EXPECT_EQ(summary.value(QStringLiteral("tablesTotal")).toInt(-1), 2);
    // Whether a table counts as failed or as not finished depends on when the loss was noticed, so
    // the sum is checked and not the two parts: whatever the split, both tables must be accounted
    // for.
    EXPECT_EQ(summary.value(QStringLiteral("tablesFailed")).toInt(-1) +
                  summary.value(QStringLiteral("tablesNotFinished")).toInt(-1),
              2)
        << run.out.toStdString();
    const qint64 rows = summary.value(QStringLiteral("rowsCopied")).toInteger(-1);
    // The console writes numbers with English digit grouping, as in 1,050, whatever the machine's
    // locale. The row count from the JSON is formatted the same way before it is looked up.
    EXPECT_TRUE(run.err.contains(QStringLiteral("Tables: 0 of 2 done")));
    EXPECT_TRUE(run.err.contains(QStringLiteral("Rows: %1 copied").arg(QLocale(QLocale::English).toString(rows))))
        << run.err.toStdString();
}

// The real program on a terminal: its status lines fit the width and show the table's rows of its size. How
// the rate and the remaining time are reckoned is RunProgressViewTest's, on a clock of its own: here they
// would depend on how fast the machine copies.
TEST_P(CliEndToEndTest, StatusLineFitsAnEightyColumnTerminalAndShowsTheTablesRows) {
    // A long name that cannot fit beside the figures, and a known size (statistics made exact first).
    const QString table = QStringLiteral("bulk_rows_with_a_rather_long_table_name_for_the_status_line");
    // Several batches, so that the line is redrawn within the table.
    const int rows = 20000;
    // The name has 59 characters, which is within the identifier limits of both servers (63 bytes
    // on PostgreSQL, 64 characters on MariaDB). On an 80-column line it leaves about 20 for the
    // figures, so it has to be shortened there.
    exec(QStringLiteral("CREATE TABLE %1.%2 (id INT PRIMARY KEY, note VARCHAR(20) NOT NULL)").arg(m_source, table));
    exec(m_pg ? QStringLiteral("INSERT INTO %1.%2 SELECT g, 'n' || g FROM generate_series(1, %3) g")
                    .arg(m_source, table)
                    .arg(rows)
              : QStringLiteral("INSERT INTO %1.%2 SELECT seq, CONCAT('n', seq) FROM seq_1_to_%3")
                    .arg(m_source, table)
                    .arg(rows));
    // The total in the status line comes from the server's statistics, so they have to be brought
    // up to date before the run. VACUUM cannot run inside a transaction block, which means that
    // the connection behind exec must be committing by itself here.
    exec(m_pg ? QStringLiteral("VACUUM ANALYZE %1.%2").arg(m_source, table)
              : QStringLiteral("ANALYZE TABLE %1.%2").arg(m_source, table));
    ASSERT_EQ(cli(initWith({"--tables", table})).exitCode, 0);

    // The real program on a pseudo-terminal of 80 columns; output post-processing off, so that line ends
    // arrive as the program wrote them.
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 24;
    termios mode{};
    // Raw mode clears OPOST, among other flags. With it set, the terminal would turn each line
    // feed into a carriage return and a line feed, and the pattern below, which tells status lines
    // by the carriage return after them, would take ordinary lines for status lines.
    cfmakeraw(&mode);
    int master = -1;
    const QByteArray program = QByteArrayLiteral(PALVORENTH_CLI_PATH);
    const QByteArray profile = m_profile.toLocal8Bit();
    // Everything the child needs is made before the fork: after it, only exec.
    const QProcessEnvironment environment = runnerEnvironment();
    // The texts live in envText and envp holds pointers into them, so envText is filled completely
    // first and has to stay untouched until execve. The null pointer at the end is how execve
    // finds the end of the list.
    std::vector<QByteArray> envText;
    for (const QString &entry : environment.toStringList())
        envText.push_back(entry.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &entry : envText)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const QByteArray run = "run", onError = "--on-error", ignore = "ignore";
    char *const argv[] = {const_cast<char *>(program.constData()), const_cast<char *>(run.constData()),
                          const_cast<char *>(profile.constData()), const_cast<char *>(onError.constData()),
                          const_cast<char *>(ignore.constData()),  nullptr};
    const pid_t child = forkpty(&master, nullptr, &mode, &size);
    ASSERT_GE(child, 0);
    if (child == 0) {
        // execve returns only when it fails. _exit then ends the child without running the exit
        // handlers or flushing the buffers copied from the test process, which would print its
        // output twice; 127 is the shell's code for a command that could not be run.
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    QByteArray output;
    char buffer[4096];
    // The output is read to its end before waitpid. A terminal's buffer is small, and a program
    // that filled it with nobody reading would block for good while the test waited for it to
    // exit. The master side is closed last, since closing it earlier would hang up the terminal
    // under the running program.
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            break; // EIO once the program has ended
        output.append(buffer, n);
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << output.toStdString();

    // A status line is what is drawn after clearing the line and then replaced, never ended by a line feed.
    const QString text = QString::fromUtf8(output);
    // Matches the text after a carriage return and the clear-line sequence, up to the next
    // carriage return. That one is only looked at, not consumed, because it may begin the next
    // status line; otherwise every second line could be missed. Text that ends in a line feed does
    // not match.
    static const QRegularExpression statusPattern(QStringLiteral("\\r\\x1b\\[2K([^\\r\\n]*)(?=\\r)"));
    static const QRegularExpression colour(QStringLiteral("\\x1b\\[[0-9;]*m"));
    static const QRegularExpression figures(QStringLiteral("([\\d,]+)/([\\d,]+) rows"));
    QStringList statuses;
    for (auto it = statusPattern.globalMatch(text); it.hasNext();) {
        // Colour codes take no room on the screen, so they are removed before the width is
        // measured. Lines that are empty afterwards merely wiped the old status and do not count.
        const QString line = it.next().captured(1).remove(colour);
        if (!line.isEmpty())
            statuses.append(line);
    }
    ASSERT_GE(statuses.size(), 3) << text.toStdString();
    // Starting from -1 lets the first line show 0 rows and still pass the check that the figure
    // does not go back. If the value is still -1 after the loop, no line carried figures at all,
    // which the last check reports.
    qint64 lastCopied = -1;
    for (const QString &line : statuses) {
        // At most 79 characters are allowed: a line that fills the last column can make a terminal
        // wrap, and clearing the line would then wipe only part of the old status.
        EXPECT_LT(line.size(), 80) << "wraps: " << line.toStdString();
        const auto match = figures.match(line);
        if (!match.hasMatch())
            continue;
        const qint64 copied = match.captured(1).remove(QLatin1Char(',')).toLongLong();
        const qint64 total = match.captured(2).remove(QLatin1Char(',')).toLongLong();
        // The total is the table's size (exact statistics on PostgreSQL; InnoDB's are an estimate).
        if (m_pg) {
            EXPECT_EQ(total, rows) << line.toStdString();
        }
        // On MariaDB this is the real check of the total: the estimate may be off, but it must lie
        // above 10,000 for 20,000 rows.
        EXPECT_GT(total, rows / 2) << line.toStdString();
        EXPECT_GE(copied, lastCopied) << line.toStdString();
        EXPECT_LE(copied, rows) << line.toStdString();
        lastCopied = copied;
    }
    EXPECT_GE(lastCopied, 0) << "no line showed the table's rows:\n" << statuses.join(QLatin1Char('\n')).toStdString();
}

// The target's own triggers and constraints around a run: what they were before it, they are after it,
// however it ends, and none of them acts on the copied rows meanwhile.
class CliTargetStateTest : public CliEndToEndTest {
protected:
    void TearDown() override {
        // Accounts belong to the server and not to the test's schemas, so they are removed here
        // while the admin connection of the base fixture is still open. That pointer is null when
        // the setup was skipped or failed early.
        if (m_admin && !m_pg)
            exec(QStringLiteral("DROP USER IF EXISTS '%1'@'localhost'").arg(archivist()));
        if (m_admin && !m_mariaDbUser.isEmpty())
            exec(QStringLiteral("DROP USER IF EXISTS '%1'@'localhost'").arg(m_mariaDbUser));
        if (m_admin && !m_role.isEmpty()) {
            // PostgreSQL refuses to drop a role that still owns objects or holds grants. Its
            // tables first pass to the admin account, then DROP OWNED takes away the remaining
            // grants, and only then can the role go.
            exec(QStringLiteral("REASSIGN OWNED BY %1 TO CURRENT_USER").arg(m_role));
            exec(QStringLiteral("DROP OWNED BY %1").arg(m_role));
            exec(QStringLiteral("DROP ROLE %1").arg(m_role));
        }
        CliEndToEndTest::TearDown();
    }
    QString m_role;        // a PostgreSQL login role a test made
    QString m_mariaDbUser; // a MariaDB account a test made
    // Another definer than the account the run uses.
    static QString archivist() { return QStringLiteral("archivist_%1").arg(QCoreApplication::applicationPid()); }

    // Collects the first column of a result. NULL becomes a visible marker, so that in a
    // comparison of two lists it does not pass for an empty string.
    QStringList column(const QString &sql) {
        QStringList values;
        auto result = m_admin->createStatement()->executeQuery(sql);
        while (result->next())
            values.append(result->getValue(1).isNull() ? QStringLiteral("<null>") : result->getString(1));
        return values;
    }

    // Every trigger and constraint of the target schema, as its catalogue describes it.
    QStringList targetState() {
        // Two lists are compared entry by entry, which is why each query sorts its rows. On
        // PostgreSQL the entries include whether a trigger is enabled and whether a constraint is
        // validated, so one that comes back with the right text but the wrong state is noticed.
        // Internal triggers, such as those behind foreign keys, are left out; the constraints
        // stand for them.
        const QString t = m_target;
        if (m_pg) {
            return column(QStringLiteral(
                              "SELECT c.relname || '.' || t.tgname || ' enabled=' || t.tgenabled::text || ' ' || "
                              "pg_get_triggerdef(t.oid) FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                              "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = '%1' AND NOT "
                              "t.tgisinternal ORDER BY 1")
                              .arg(t)) +
                   column(
                       QStringLiteral("SELECT c.relname || '.' || k.conname || ' validated=' || k.convalidated || ' ' "
                                      "|| pg_get_constraintdef(k.oid) FROM pg_constraint k JOIN pg_class c ON c.oid = "
                                      "k.conrelid JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = '%1' "
                                      "ORDER BY 1")
                           .arg(t));
        }
        QStringList state =
            column(QStringLiteral(
                       "SELECT CONCAT_WS(' | ', EVENT_OBJECT_TABLE, TRIGGER_NAME, ACTION_TIMING, EVENT_MANIPULATION, "
                       "ACTION_ORDER, SQL_MODE, DEFINER, CHARACTER_SET_CLIENT, COLLATION_CONNECTION, ACTION_STATEMENT) "
                       "FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = '%1' ORDER BY 1")
                       .arg(t));
        // SHOW CREATE TRIGGER gives the full statement as it was written, where the catalogue
        // query above has its parts. Columns 2 to 5 are the sql_mode, the statement, the character
        // set and the collation. The creation time further on is not taken: a trigger that was
        // dropped and created again has a new one and would then look changed.
        for (const QString &name :
             column(QStringLiteral("SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = '%1' "
                                   "ORDER BY 1")
                        .arg(t))) {
            auto shown =
                m_admin->createStatement()->executeQuery(QStringLiteral("SHOW CREATE TRIGGER %1.%2").arg(t, name));
            if (shown->next()) {
                state.append(
                    QStringLiteral("%1 | %2 | %3 | %4")
                        .arg(shown->getString(2), shown->getString(3), shown->getString(4), shown->getString(5)));
            }
        }
        return state +
               column(QStringLiteral("SELECT CONCAT_WS(' | ', TABLE_NAME, CONSTRAINT_NAME, CONSTRAINT_TYPE) FROM "
                                     "information_schema.TABLE_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = '%1' ORDER BY 1")
                          .arg(t));
    }

    // The target's tables as a first run leaves them, then triggers that would spoil or refuse copied rows:
    // on PostgreSQL one that fires even for a replicating session (ENABLE ALWAYS), an ordinary one, one
    // disabled before the run and a check added NOT VALID; on MariaDB a BEFORE INSERT trigger that
    // overwrites a value with NOW() under its own sql_mode and an AFTER INSERT trigger that writes into
    // another table, under another definer.
    void prepareTargetWithTriggers() {
        // The first run creates the tables and their keys on the target, so that the triggers have
        // something to hang on. The function returns void because the ASSERT macros can only be
        // used in such a function.
        ASSERT_EQ(cli(initArguments({})).exitCode, 0);
        const CliResult first = cli({QStringLiteral("run"), m_profile});
        ASSERT_EQ(first.exitCode, 0) << first.out.toStdString() << first.err.toStdString();
        const QString t = m_target;
        if (m_pg) {
            // The function raises an exception, so a trigger that fires on even one copied row
            // makes the copy fail instead of passing unnoticed. A percent sign that no digit
            // follows is no placeholder for arg(), so the one in the message reaches the server as
            // it is.
            exec(QStringLiteral("CREATE FUNCTION %1.refuse_row() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE "
                                "EXCEPTION 'target trigger fired on %', TG_TABLE_NAME; END $$")
                     .arg(t));
            exec(QStringLiteral("CREATE TRIGGER orders_always BEFORE INSERT ON %1.orders FOR EACH ROW EXECUTE FUNCTION "
                                "%1.refuse_row()")
                     .arg(t));
            exec(QStringLiteral("ALTER TABLE %1.orders ENABLE ALWAYS TRIGGER orders_always").arg(t));
            exec(QStringLiteral("CREATE TRIGGER customers_plain BEFORE INSERT ON %1.customers FOR EACH ROW EXECUTE "
                                "FUNCTION %1.refuse_row()")
                     .arg(t));
            exec(QStringLiteral("CREATE TRIGGER customers_off AFTER INSERT ON %1.customers FOR EACH ROW EXECUTE "
                                "FUNCTION %1.refuse_row()")
                     .arg(t));
            // This trigger must still be disabled after the run. A restore that simply enabled
            // every trigger on the table would be caught by it, just as the NOT VALID check below
            // catches one that validates constraints along the way.
            exec(QStringLiteral("ALTER TABLE %1.customers DISABLE TRIGGER customers_off").arg(t));
            exec(
                QStringLiteral("ALTER TABLE %1.orders ADD CONSTRAINT orders_id_positive CHECK (order_id > 0) NOT VALID")
                    .arg(t));
        } else {
            exec(QStringLiteral("CREATE TABLE %1.order_log (order_id INT, logged_at DATETIME)").arg(t));
            // MariaDB stores the session's sql_mode with a trigger when it is created. The unusual
            // mode set for this one statement shows whether a trigger that is created again gets
            // its own mode back, or that of the program's session.
            exec(QStringLiteral("SET SESSION sql_mode = 'ANSI_QUOTES,NO_ZERO_DATE,ERROR_FOR_DIVISION_BY_ZERO'"));
            exec(QStringLiteral(
                     "CREATE TRIGGER %1.orders_stamp BEFORE INSERT ON %1.orders FOR EACH ROW SET NEW.recv_no = "
                     "DATE_FORMAT(NOW(), '%Y-%m-%d %H:%i')")
                     .arg(t));
            exec(QStringLiteral("SET SESSION sql_mode = DEFAULT"));
            exec(QStringLiteral("CREATE USER IF NOT EXISTS '%1'@'localhost'").arg(archivist()));
            // A trigger runs with the rights of its definer, so this account needs INSERT for the
            // log table and TRIGGER for the schema. Without them, writes to orders would fail once
            // the trigger is back.
            exec(QStringLiteral("GRANT SELECT, INSERT, TRIGGER ON %1.* TO '%2'@'localhost'").arg(t, archivist()));
            exec(QStringLiteral("CREATE DEFINER = '%2'@'localhost' TRIGGER %1.orders_log AFTER INSERT ON "
                                "%1.orders FOR EACH ROW INSERT INTO %1.order_log VALUES (NEW.order_id, NOW())")
                     .arg(t, archivist()));
            // FOLLOWS fixes the order of two triggers on the same event, and a restore has to keep
            // it: the second cannot be created before the one it names. The negated id tells its
            // log rows from those of the first.
            exec(QStringLiteral("CREATE TRIGGER %1.orders_log_second AFTER INSERT ON %1.orders FOR EACH ROW FOLLOWS "
                                "orders_log INSERT INTO %1.order_log VALUES (-NEW.order_id, NOW())")
                     .arg(t));
        }
        // From here on the profile uses truncate, which empties the tables but keeps them.
        // Dropping a table would take its triggers along, and there would be nothing left to
        // compare.
        ASSERT_EQ(cli(initArguments({QStringLiteral("--conflict"), QStringLiteral("truncate")})).exitCode, 0);
    }

    // The copied rows are exactly the source's: no target trigger changed, refused or added any.
    void expectSourceRowsOnly() {
        // The join compares recv_no as well as the key, since a trigger that overwrote the value
        // would leave the row count right. order_lines is not counted, because one PostgreSQL test
        // leaves it out of its run.
        const QString t = m_target;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.customers").arg(t)), 50);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.orders").arg(t)), 100);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.orders o JOIN %2.orders s ON s.order_id = o.order_id "
                                       "AND s.recv_no = o.recv_no")
                            .arg(t, m_source)),
                  100);
        if (!m_pg) {
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.order_log").arg(t)), 0);
        }
    }
};

TEST_P(CliTargetStateTest, TargetTriggersDoNotFireOnCopiedRowsAndComeBackAsTheyWere) {
    prepareTargetWithTriggers();
    const QStringList before = targetState();
    // Makes sure that the snapshot holds something. Two empty lists are equal as well, and the
    // comparison after the run would then prove nothing.
    ASSERT_GE(before.size(), m_pg ? 4 : 3);

    const CliResult run = cli({QStringLiteral("run"), m_profile, QStringLiteral("--json")});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    expectSourceRowsOnly();
    EXPECT_EQ(targetState(), before);
    EXPECT_TRUE(run.json().value(QStringLiteral("recoveryScriptFile")).isNull());
    EXPECT_EQ(run.json().value(QStringLiteral("sourceSnapshot")).toString(), QStringLiteral("one snapshot"));
    EXPECT_TRUE(QDir(m_dir.path()).entryList({QStringLiteral("*_recovery_*.sql")}).isEmpty())
        << "the recovery script goes once everything is restored";
    // The triggers still work for the target's own writes afterwards.
    if (!m_pg) {
        exec(QStringLiteral("INSERT INTO %1.orders VALUES (9001, 1, 'own')").arg(m_target));
        // One insert gives two log rows, 9001 from the first trigger and -9001 from the second.
        // The query after it finds no 'own' because the BEFORE trigger has put a time stamp in its
        // place, so all three triggers are at work again.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.order_log").arg(m_target)), 2);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.orders WHERE order_id = 9001 AND recv_no = 'own'")
                            .arg(m_target)),
                  0);
    }
}

TEST_P(CliTargetStateTest, InterruptDuringTheDataPhaseLeavesTheTargetsTriggersAndConstraintsAsTheyWere) {
    prepareTargetWithTriggers();
    const QStringList before = targetState();

    // The last table's source rows stay locked until the interrupt is in: the run waits in its data phase.
    std::unique_ptr<db::Connection> locker = connect();
    if (m_pg) {
        // A PostgreSQL table lock lasts until its transaction ends, so automatic commit has to be
        // off or the lock would be gone at once. This mode conflicts even with plain reads.
        // MariaDB's LOCK TABLES belongs to the session instead and needs no transaction, but the
        // connection must stay open in both cases.
        locker->setAutoCommit(false);
        locker->createStatement()->execute(
            QStringLiteral("LOCK TABLE %1.order_lines IN ACCESS EXCLUSIVE MODE").arg(m_source));
    } else {
        locker->createStatement()->execute(QStringLiteral("LOCK TABLES %1.order_lines WRITE").arg(m_source));
    }
    // The process is started directly, because the test has to act while it is still running. The
    // table name on standard error tells that the copy has reached order_lines; if the program
    // ends before that, the loop stops too and the assertion shows what it said.
    QProcess process;
    process.setProcessEnvironment(runnerEnvironment());
    process.start(QStringLiteral(PALVORENTH_CLI_PATH), {QStringLiteral("run"), m_profile, QStringLiteral("--json"),
                                                        QStringLiteral("--on-error"), QStringLiteral("ignore")});
    QString err;
    while (!err.contains(QStringLiteral("[order_lines]")) && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(1000);
        err += QString::fromUtf8(process.readAllStandardError());
    }
    ASSERT_TRUE(err.contains(QStringLiteral("[order_lines]"))) << err.toStdString();
    if (!m_pg) {
        // Mid-run, MariaDB's triggers are set aside: that is what the interrupt must undo.
        EXPECT_NE(targetState(), before);
    }
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    // The lock is held until the program has confirmed the interrupt. Released any earlier, the
    // last table could be copied to its end before the signal was handled, and the run would
    // finish normally.
    while (!err.contains(QStringLiteral("Interrupted")) && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(1000);
        err += QString::fromUtf8(process.readAllStandardError());
    }
    if (m_pg) {
        locker->rollback();
    } else {
        locker->createStatement()->execute(QStringLiteral("UNLOCK TABLES"));
    }
    process.waitForFinished(120000);
    err += QString::fromUtf8(process.readAllStandardError());
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    // 130 is 128 plus 2, the number of SIGINT, the usual code for a program that was interrupted
    // from the keyboard.
    EXPECT_EQ(process.exitCode(), 130) << out.toStdString() << err.toStdString();
    EXPECT_EQ(targetState(), before) << err.toStdString();
    // The interrupt named the way back in case the user quit at once; the run put everything back itself.
    const QRegularExpression pending(QStringLiteral("if you quit now, this script puts them back: (\\S+)"));
    const QRegularExpressionMatch named = pending.match(err);
    ASSERT_TRUE(named.hasMatch()) << err.toStdString();
    // The script was named while the triggers were off. Once the run has put them back itself the
    // file has no further use, so it must be gone and the summary must show null for it.
    EXPECT_FALSE(QFile::exists(named.captured(1)));
    EXPECT_TRUE(QJsonDocument::fromJson(out.toUtf8()).object().value(QStringLiteral("recoveryScriptFile")).isNull());
    // The interrupt came while the last table was waiting, so customers and orders were already
    // copied in full and can be checked as after a complete run.
    expectSourceRowsOnly();
}

TEST_P(CliTargetStateTest, AccountWithoutSuperuserRightsSwitchesItsOwnTablesTriggersAndRefusesOthersFirst) {
    prepareTargetWithTriggers();
    if (!m_pg) {
        // MariaDB: a trigger set aside is created again under its own definer, which for another account
        // takes SUPER; an account without it is refused before anything changes.
        const QString user = QStringLiteral("limited_%1").arg(QCoreApplication::applicationPid());
        m_mariaDbUser = user;
        // The account gets the same password as the main one, since the init below changes only
        // the user name of the target.
        exec(QStringLiteral("CREATE USER '%1'@'localhost' IDENTIFIED BY '%2'").arg(user, m_server->password));
        exec(QStringLiteral("GRANT ALL PRIVILEGES ON %1.* TO '%2'@'localhost'").arg(m_target, user));
        exec(QStringLiteral("GRANT SELECT, SHOW VIEW ON %1.* TO '%2'@'localhost'").arg(m_source, user));
        ASSERT_EQ(cli(initArguments({QStringLiteral("--conflict"), QStringLiteral("truncate"),
                                     QStringLiteral("--target-user"), user}))
                      .exitCode,
                  0);
        const QStringList before = targetState();
        // Writes a marker into the 50 customers. Emptying the table or copying into it would
        // remove the marker, so finding all 50 afterwards proves that the refusal came before the
        // first change.
        exec(QStringLiteral("UPDATE %1.customers SET name = 'kept'").arg(m_target));
        const CliResult refused = cli({QStringLiteral("run"), m_profile});
        EXPECT_NE(refused.exitCode, 0);
        const QString said = refused.out + refused.err;
        EXPECT_TRUE(
            said.contains(QStringLiteral("may not switch them off")) &&
            said.contains(QStringLiteral("orders: its trigger orders_log runs as %1@localhost").arg(archivist())))
            << said.toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.customers WHERE name = 'kept'").arg(m_target)), 50)
            << "nothing on the target was touched";
        EXPECT_EQ(targetState(), before);

        // The same profile is used once more and only the right has changed. Global rights apply
        // to new connections, and the next run opens its own.
        exec(QStringLiteral("GRANT SUPER ON *.* TO '%1'@'localhost'").arg(user));
        const CliResult run = cli({QStringLiteral("run"), m_profile});
        EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
        expectSourceRowsOnly();
        EXPECT_EQ(targetState(), before);
        return;
    }
    const QString role = QStringLiteral("limited_%1").arg(QCoreApplication::applicationPid());
    exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(role, m_server->password));
    // Remembered only once the role exists, because the clean-up statements for PostgreSQL have no
    // IF EXISTS and would fail on a role that was never made.
    m_role = role;
    exec(QStringLiteral("GRANT USAGE, CREATE ON SCHEMA %1 TO %2").arg(m_target, role));
    // Rights on the tables allow the role to write and to truncate, but switching a trigger off
    // takes ownership in PostgreSQL. That gap between the two is what the first run below has to
    // detect.
    exec(QStringLiteral("GRANT ALL ON ALL TABLES IN SCHEMA %1 TO %2").arg(m_target, role));
    exec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(m_source, role));
    ASSERT_EQ(cli(initWith({QStringLiteral("--conflict"), QStringLiteral("truncate"), QStringLiteral("--target-user"),
                            role, QStringLiteral("--tables"), QStringLiteral("customers,orders"),
                            QStringLiteral("--rule"), QStringLiteral("RECV_NO LIKE %/2026%")}))
                  .exitCode,
              0);
    const QStringList before = targetState();
    exec(QStringLiteral("UPDATE %1.customers SET name = 'kept'").arg(m_target));

    // order_lines, left out of the run, references orders: emptied with it, so that only the triggers are at
    // stake here. The tables belong to another account: their triggers would fire and this one may not
    // switch them off.
    const QStringList runArguments{QStringLiteral("run"), m_profile, QStringLiteral("--allow-dependents")};
    const CliResult refused = cli(runArguments);
    EXPECT_NE(refused.exitCode, 0);
    const QString said = refused.out + refused.err;
    EXPECT_TRUE(said.contains(QStringLiteral("may not switch them off"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("customers:")) && said.contains(QStringLiteral("orders:")))
        << said.toStdString();
    // This message announces the switching off, so its absence shows that the refusal came before
    // that step and not halfway through it.
    EXPECT_FALSE(said.contains(QStringLiteral("Disabling foreign keys and triggers temporarily")))
        << said.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.customers WHERE name = 'kept'").arg(m_target)), 50)
        << "nothing on the target was touched";
    EXPECT_EQ(targetState(), before);

    // Once the account owns them, it switches their triggers off one by one and puts them back.
    for (const char *table : {"customers", "orders", "order_lines"}) {
        exec(QStringLiteral("ALTER TABLE %1.%2 OWNER TO %3").arg(m_target, QLatin1String(table), role));
    }
    const CliResult run = cli(runArguments);
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("not a superuser")) ||
                run.out.contains(QStringLiteral("not a superuser")))
        << run.err.toStdString();
    // The marker is gone this time, which shows that the run really emptied and refilled the table
    // instead of passing over it.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.customers WHERE name = 'kept'").arg(m_target)), 0);
    expectSourceRowsOnly();
    EXPECT_EQ(targetState(), before);
}

TEST_P(CliTargetStateTest, TargetLostWhileTriggersAreOffLeavesARecoveryScriptThatPutsThemBack) {
    const QString s = m_source;
    exec(QStringLiteral("CREATE TABLE %1.bulk (id INT PRIMARY KEY, filler VARCHAR(120) NOT NULL)").arg(s));
    exec(m_pg ? QStringLiteral("INSERT INTO %1.bulk SELECT g, repeat('x', 100) FROM generate_series(1, 20000) g").arg(s)
              : QStringLiteral("INSERT INTO %1.bulk SELECT seq, REPEAT('x', 100) FROM seq_1_to_20000").arg(s));
    prepareTargetWithTriggers();
    // The table is created on the target before the snapshot is taken. If the run created it, its
    // primary key would be in the later state but not in the earlier one, and the two could not be
    // equal even after a perfect restore.
    exec(QStringLiteral("CREATE TABLE %1.bulk (id INT PRIMARY KEY, filler VARCHAR(120) NOT NULL)").arg(m_target));
    const QStringList before = targetState();
    // The target "dies" once about 256 KB of the copy have gone to it: inside bulk, after the switch-off.
    test::CuttingProxy proxy(m_server->host, m_server->port, 256 * 1024);
    ASSERT_EQ(cli(initWith({QStringLiteral("--conflict"), QStringLiteral("truncate"), QStringLiteral("--tables"),
                            QStringLiteral("bulk,customers,orders,order_lines"), QStringLiteral("--target-port"),
                            QString::number(proxy.port())}))
                  .exitCode,
              0);
    const CliResult run = cli({QStringLiteral("run"), m_profile, QStringLiteral("--json"), QStringLiteral("--on-error"),
                               QStringLiteral("ignore")});
    EXPECT_TRUE(proxy.hasCut());
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString() << run.err.toStdString();
    const QJsonObject summary = run.json();
    const QString script = summary.value(QStringLiteral("recoveryScriptFile")).toString();
    // A JSON null also turns into an empty string here, so this stops the test when no script was
    // named, before the client is started without one.
    ASSERT_FALSE(script.isEmpty()) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(QFileInfo(script).isAbsolute());
    EXPECT_TRUE(run.err.contains(script)) << "named in the console: " << run.err.toStdString();
    QFile report(summary.value(QStringLiteral("errorReportFile")).toString());
    ASSERT_TRUE(report.open(QIODevice::ReadOnly)) << run.out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(report.readAll()).contains(script)) << "named in the report";
    // The snapshot is read over the fixture's own connection, which does not go through the proxy
    // and so survives the cut.
    EXPECT_NE(targetState(), before) << "the run could not put them back itself";

    // The script, run with the engine's own client, puts back exactly what the run had switched off.
    QProcess client;
    // Both clients take the password from the environment, which keeps it off the command line.
    // They connect to the server's real port, since the proxy has already cut its connection.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(m_pg ? QStringLiteral("PGPASSWORD") : QStringLiteral("MYSQL_PWD"), m_server->password);
    client.setProcessEnvironment(env);
    client.setStandardInputFile(script);
    if (m_pg) {
        // Without ON_ERROR_STOP psql would go on after a failed statement and still exit with 0,
        // which would hide a broken script. -X keeps a personal start-up file from changing its
        // behaviour. The mariadb client stops at the first error by itself when it reads from a
        // file.
        client.start(QStringLiteral("psql"),
                     {QStringLiteral("-X"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                      QStringLiteral("-h"), m_server->host, QStringLiteral("-p"), QString::number(m_server->port),
                      QStringLiteral("-U"), m_server->user, QStringLiteral("-d"), m_server->database});
    } else {
        client.start(QStringLiteral("mariadb"),
                     {QStringLiteral("-h"), m_server->host, QStringLiteral("-P"), QString::number(m_server->port),
                      QStringLiteral("-u"), m_server->user, m_server->database});
    }
    // Also false when the client could not be started, so a missing psql or mariadb shows up here
    // and not as a wrong exit code.
    ASSERT_TRUE(client.waitForFinished(60000));
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    EXPECT_EQ(targetState(), before);
}

// Tests belong to the fixture they were declared with, so this runs only those of the derived
// class; the inherited ones are not repeated and need the instantiation below. The engine name
// becomes the suffix of the test name, for which letters, digits and underscores are allowed.
INSTANTIATE_TEST_SUITE_P(Servers, CliTargetStateTest, ::testing::Values("postgres", "mariadb"),
                         [](const auto &info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(Servers, CliEndToEndTest, ::testing::Values("postgres", "mariadb"),
                         [](const auto &info) { return std::string(info.param); });
