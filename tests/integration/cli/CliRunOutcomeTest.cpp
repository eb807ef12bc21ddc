// How palvorenth-cli tells a run's outcome and figures: after Ctrl-C on a terminal, as a user does it (the
// real program on a pseudo-terminal), and after tables refused before any data; against the real servers.
#include "db/ConnectRequest.h"
#include "db/Connection.h"
#include "db/DriverManager.h"
#include "db/ResultSet.h"
#include "integration/cli/CliServerTest.h"
#include "integration/cli/TerminalRun.h"
#include "model/ConnectionConfig.h"
#include "profile/ProfileXmlManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

using namespace palvorenth;

namespace {

using test::TerminalRun;

// Fixture for runs whose figures are checked against the target itself. A test fills the source
// (SetUp, plus addBulkTable where a run must last long enough to be interrupted), calls init so
// that m_profile can be run, starts the program, and then compares its JSON summary with rows
// counted on the target.
class CliRunOutcomeTest : public test::CliServerTest {
protected:
    // Large enough that the copy is still going when a poll first sees rows on the target.
    // targetState takes the same constant as the full count of bulk_rows.
    static constexpr qint64 BULK_ROWS = 2000000;

    CliRunOutcomeTest() : CliServerTest(QStringLiteral("int")) {}

    void SetUp() override {
        CliServerTest::SetUp();
        // GTEST_SKIP in the base SetUp returns from that function only, so without this check the
        // statements below would still run in a skipped test.
        if (IsSkipped())
            return;
        // Two small tables, a parent and its child.
        const QString s = m_source;
        exec(QStringLiteral("CREATE TABLE %1.customers (customer_id INT PRIMARY KEY, name VARCHAR(100) NOT NULL)")
                 .arg(s));
        // The foreign key fixes the order here: customers must exist before this statement and be
        // filled before orders is.
        exec(QStringLiteral("CREATE TABLE %1.orders (order_id INT PRIMARY KEY, customer_id INT NOT NULL, "
                            "FOREIGN KEY (customer_id) REFERENCES %1.customers (customer_id))")
                 .arg(s));
        QStringList customers;
        for (int i = 1; i <= 50; ++i)
            customers << QStringLiteral("(%1, 'Customer %1')").arg(i);
        exec(QStringLiteral("INSERT INTO %1.customers VALUES ").arg(s) + customers.join(QLatin1Char(',')));
        // The expression 1 + g % 50 stays within 1 to 50 (g = 49 gives 50, g = 50 gives 1), so
        // each order finds its customer and each customer gets 6 of the 300. On MariaDB,
        // seq_1_to_300 is a virtual table of the SEQUENCE engine with the one column seq.
        exec(m_pg ? QStringLiteral("INSERT INTO %1.orders SELECT g, 1 + g % 50 FROM generate_series(1, 300) g").arg(s)
                  : QStringLiteral("INSERT INTO %1.orders SELECT seq, 1 + seq % 50 FROM seq_1_to_300").arg(s));
    }

    // A big child of customers, copied after the small tables, in many batches.
    void addBulkTable() {
        const QString s = m_source;
        exec(QStringLiteral(
                 "CREATE TABLE %1.bulk_rows (id INT PRIMARY KEY, customer_id INT NOT NULL, "
                 "note VARCHAR(20) NOT NULL, FOREIGN KEY (customer_id) REFERENCES %1.customers (customer_id))")
                 .arg(s));
        // The first arg fills both the table and its schema through %1, the second the row count,
        // which on MariaDB becomes part of the sequence table's name: seq_1_to_2000000.
        exec(m_pg ? QStringLiteral(
                        "INSERT INTO %1.bulk_rows SELECT g, 1 + g % 50, 'n' || g FROM generate_series(1, %2) g")
                        .arg(s)
                        .arg(BULK_ROWS)
                  : QStringLiteral(
                        "INSERT INTO %1.bulk_rows SELECT seq, 1 + seq % 50, CONCAT('n', seq) FROM seq_1_to_%2")
                        .arg(s)
                        .arg(BULK_ROWS));
    }

    // -1 while the table does not exist on the target.
    qint64 targetRows(const QString &table) {
        // The query throws for a missing table, and other query errors end as -1 too. Pollers
        // therefore test for > 0, which treats "not created yet" and "still empty" alike.
        try {
            return count(QStringLiteral("SELECT COUNT(*) FROM %1.%2").arg(m_target, table));
        } catch (const std::exception &) {
            return -1;
        }
    }

    // Callers assert that this returns 0 before they go on, because the later run reads the
    // profile from m_profile. The arguments in extra come last on the command line.
    int init(const QString &tables = QStringLiteral("customers,orders,bulk_rows"),
             const QStringList &extra = {}) const {
        QProcess process;
        process.setProcessEnvironment(runnerEnvironment());
        process.start(QStringLiteral(PALVORENTH_CLI_PATH),
                      initConnectionArguments() +
                          QStringList{QStringLiteral("--name"), QStringLiteral("Interrupted task"),
                                      QStringLiteral("--tables"), tables} +
                          extra);
        process.waitForFinished(60000);
        return process.exitCode();
    }

    // `run PROFILE --json` with standard input and error on a pseudo-terminal (so errors would be asked
    // about) and standard output on a pipe. Between reads, step gets the child and the terminal text so far;
    // an error prompt is answered with cancel and recorded, so that a run that asks never waits forever.
    TerminalRun runOnTerminal(const std::function<void(pid_t, const QString &)> &step) {
        return TerminalRun::start(QStringLiteral(PALVORENTH_CLI_PATH),
                                  {QStringLiteral("run"), m_profile, QStringLiteral("--json")}, runnerEnvironment(),
                                  step);
    }

    // What the target holds after the run, and the tables that did not get all their rows.
    struct TargetState {
        // Includes the rows of tables that are only partly filled, as the summary's rowsCopied
        // does.
        qint64 rows = 0;
        int wholeTables = 0;
        QStringList unfinished;
    };
    // With customers and orders complete and 120000 rows in bulk_rows, this gives rows = 120350,
    // wholeTables = 2 and unfinished = {bulk_rows}. Call it after the run has ended, when the
    // counts no longer move.
    TargetState targetState() {
        TargetState state;
        // The full counts repeat what SetUp and addBulkTable insert and must change with them.
        const std::pair<QString, qint64> tables[] = {{QStringLiteral("customers"), 50},
                                                     {QStringLiteral("orders"), 300},
                                                     {QStringLiteral("bulk_rows"), BULK_ROWS}};
        for (const auto &[table, full] : tables) {
            // A table that does not exist yields -1; raised to 0, it does not take a row off the
            // sum and still lands in unfinished.
            const qint64 rows = std::max<qint64>(0, targetRows(table));
            state.rows += rows;
            if (rows == full) {
                ++state.wholeTables;
            } else {
                state.unfinished << table;
            }
        }
        return state;
    }

    // Checks that the listed tables are included, not that they are the only ones. A failed ASSERT
    // leaves this helper alone, so the calling test carries on after it.
    void expectRerunCovers(const QString &rerunFile, const QStringList &tables) {
        ASSERT_TRUE(QFileInfo::exists(rerunFile)) << rerunFile.toStdString();
        const QStringList rerun = ProfileXmlManager::loadProfile(rerunFile).getSelectedTableNames();
        for (const QString &table : tables) {
            EXPECT_TRUE(rerun.contains(table)) << table.toStdString() << " not in " << rerun.join(',').toStdString();
        }
    }
};

} // namespace

TEST_P(CliRunOutcomeTest, CtrlCInTheMiddleOfATableAsksNothingAndSaysWhatWasDone) {
    addBulkTable();
    ASSERT_EQ(init(), 0);
    // Keeps it to one signal: step is called again and again, and a second SIGINT would make the
    // program leave without waiting for the run.
    bool sent = false;
    const TerminalRun run = runOnTerminal([&](pid_t child, const QString &) {
        // Once the big table's first batches are on the target.
        if (!sent && targetRows(QStringLiteral("bulk_rows")) > 0) {
            kill(child, SIGINT);
            sent = true;
        }
    });
    ASSERT_TRUE(sent);
    // 130 is the shell convention for an end by Ctrl-C: 128 plus SIGINT's number, 2.
    EXPECT_EQ(run.exitCode, 130) << run.terminal.toStdString();
    EXPECT_FALSE(run.terminal.contains(QStringLiteral("Task cancelled by user"))) << run.terminal.toStdString();

    const TargetState state = targetState();
    // These two checks establish that bulk_rows was caught partly filled. Otherwise the
    // comparisons below would not exercise a table cut off in the middle.
    ASSERT_TRUE(state.unfinished.contains(QStringLiteral("bulk_rows")));
    ASSERT_GT(targetRows(QStringLiteral("bulk_rows")), 0) << "the interrupt did not land in the middle of the table";

    const QJsonObject summary = run.json();
    EXPECT_EQ(summary.value(QStringLiteral("outcome")).toString(), QStringLiteral("cancelled"))
        << run.out.toStdString();
    // The two figures count differently: rows of the half-copied table are included in rowsCopied,
    // but the table itself is not in tablesProcessed.
    EXPECT_EQ(summary.value(QStringLiteral("rowsCopied")).toInteger(), state.rows) << run.out.toStdString();
    EXPECT_EQ(summary.value(QStringLiteral("tablesProcessed")).toInt(), state.wholeTables) << run.out.toStdString();
    EXPECT_EQ(summary.value(QStringLiteral("tablesTotal")).toInt(), 3);
    EXPECT_TRUE(QFileInfo::exists(summary.value(QStringLiteral("errorReportFile")).toString()))
        << run.out.toStdString();
    expectRerunCovers(summary.value(QStringLiteral("rerunProfileFile")).toString(), state.unfinished);
}

TEST_P(CliRunOutcomeTest, SecondCtrlCWhileATargetStatementHangsStillWritesTheRerunProfile) {
    addBulkTable();
    ASSERT_EQ(init(), 0);
    // Once rows arrive, the target table is locked: the run's next batch waits on the server, where the first
    // Ctrl-C cannot reach it.
    std::unique_ptr<db::Connection> locker = connect();
    // Each call of step moves at most one stage on. LOCKED means the lock is held, BLOCKED that
    // the first SIGINT has been sent, and INTERRUPTED that the second has.
    enum { LOADING, LOCKED, BLOCKED, INTERRUPTED, AGAIN } stage = LOADING;
    // Finds a session waiting for the lock. The PostgreSQL text matches its own LIKE pattern, but
    // this query is not itself waiting for a lock, so it does not count itself.
    const QString lockWait =
        m_pg ? QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND query LIKE "
                              "'%bulk_rows%'")
             : QStringLiteral("SELECT COUNT(*) FROM information_schema.processlist WHERE state LIKE "
                              "'Waiting for table metadata lock%'");
    const TerminalRun run = runOnTerminal([&](pid_t child, const QString &terminal) {
        switch (stage) {
        case LOADING:
            if (targetRows(QStringLiteral("bulk_rows")) > 0) {
                if (m_pg) {
                    // PostgreSQL holds a table lock until its transaction ends, so the transaction
                    // has to stay open. MariaDB's LOCK TABLES belongs to the session and needs
                    // none.
                    locker->setAutoCommit(false);
                    locker->createStatement()->execute(
                        QStringLiteral("LOCK TABLE %1.bulk_rows IN ACCESS EXCLUSIVE MODE").arg(m_target));
                } else {
                    locker->createStatement()->execute(QStringLiteral("LOCK TABLES %1.bulk_rows WRITE").arg(m_target));
                }
                // From here on step must not call targetRows for this table: its SELECT would wait
                // for the very lock that locker holds, and the test would hang.
                stage = LOCKED;
            }
            break;
        case LOCKED:
            // The first signal waits until the server shows the blocked statement; sent earlier,
            // it could reach the run between two batches and end it in the ordinary way.
            if (count(lockWait) > 0) {
                kill(child, SIGINT);
                stage = BLOCKED;
            }
            break;
        case BLOCKED:
            // The message shows that the first signal was handled. Two SIGINTs sent back to back
            // could merge into one while the first is still pending.
            if (terminal.contains(QStringLiteral("Interrupted"))) {
                kill(child, SIGINT);
                stage = INTERRUPTED;
            }
            break;
        default:
            break;
        }
    });
    // Has to precede targetState, whose count of bulk_rows would otherwise wait for this lock.
    locker.reset(); // the lock goes with its session
    ASSERT_EQ(stage, INTERRUPTED) << run.terminal.toStdString();
    EXPECT_EQ(run.exitCode, 130) << run.terminal.toStdString();
    // The exit code is 130 after one interrupt as well, so this text is what tells the second
    // interrupt's way out from the first's.
    EXPECT_TRUE(run.terminal.contains(QStringLiteral("leaving without waiting for the run")))
        << "the run ended before the second interrupt:\n"
        << run.terminal.toStdString();

    const TargetState state = targetState();
    ASSERT_TRUE(state.unfinished.contains(QStringLiteral("bulk_rows")));
    const QJsonObject summary = run.json();
    EXPECT_EQ(summary.value(QStringLiteral("outcome")).toString(), QStringLiteral("cancelled"))
        << run.out.toStdString();
    const QString rerun = summary.value(QStringLiteral("rerunProfileFile")).toString();
    EXPECT_TRUE(run.terminal.contains(rerun)) << "the rerun profile is named on the terminal:\n"
                                              << run.terminal.toStdString();
    expectRerunCovers(rerun, state.unfinished);
}

TEST_P(CliRunOutcomeTest, TablesRefusedBeforeAnyDataCountAlikeInTheJsonTheReportAndTheConsole) {
    // The target's customers refuse one row of their only batch; orders take all theirs.
    exec(QStringLiteral("CREATE TABLE %1.customers (customer_id INT PRIMARY KEY, name VARCHAR(100) NOT NULL, "
                        "CONSTRAINT no_customer_7 CHECK (customer_id <> 7))")
             .arg(m_target));
    // Made without the foreign key of the source table, so that all 300 orders can be stored while
    // customers stays empty.
    exec(QStringLiteral("CREATE TABLE %1.orders (order_id INT PRIMARY KEY, customer_id INT NOT NULL)").arg(m_target));
    // Truncating keeps the target tables made above, and with them the CHECK that refuses customer
    // 7; recreating them from the source would lose it.
    ASSERT_EQ(init(QStringLiteral("customers,orders"), {QStringLiteral("--conflict"), QStringLiteral("truncate")}), 0);
    QProcess process;
    process.setProcessEnvironment(runnerEnvironment());
    // With errors ignored, the run goes on to orders after customers has failed.
    process.start(QStringLiteral(PALVORENTH_CLI_PATH), {QStringLiteral("run"), m_profile, QStringLiteral("--json"),
                                                        QStringLiteral("--on-error"), QStringLiteral("ignore")});
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString console = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 1) << console.toStdString();
    // Customer 7 takes the whole batch of 50 back with it, so none of the other 49 stays either.
    ASSERT_EQ(targetRows(QStringLiteral("customers")), 0);
    ASSERT_EQ(targetRows(QStringLiteral("orders")), 300);

    const QJsonObject summary = QJsonDocument::fromJson(out.toUtf8()).object();
    EXPECT_EQ(summary.value(QStringLiteral("outcome")).toString(), QStringLiteral("failures")) << out.toStdString();
    // One table done and one failed make up the total of 2; tablesRefusedBeforeData is a part of
    // tablesFailed, not an addition to it. The 50 customers do not appear in rowsRefused, since
    // their failure is counted by table.
    const std::pair<const char *, qint64> figures[] = {
        {"tablesProcessed", 1},   {"tablesTotal", 2},  {"tablesFailed", 1}, {"tablesRefusedBeforeData", 1},
        {"tablesNotFinished", 0}, {"rowsCopied", 300}, {"rowsRefused", 0}};
    for (const auto &[key, value] : figures) {
        // The default of -1 makes a missing key fail even where the expected figure is 0.
        EXPECT_EQ(summary.value(QLatin1String(key)).toInteger(-1), value) << key << "\n" << out.toStdString();
    }
    EXPECT_TRUE(console.contains(QStringLiteral("Tables: 1 of 2 done, 1 failed (1 before any data). "
                                                "Rows: 300 copied, 0 refused.")))
        << console.toStdString();

    QFile report(summary.value(QStringLiteral("errorReportFile")).toString());
    ASSERT_TRUE(report.open(QIODevice::ReadOnly)) << out.toStdString();
    const QString html = QString::fromUtf8(report.readAll());
    // Each fragment runs from the markup before the figure to the "<" after it, so ">0<" cannot
    // match inside a 10. In "1 (1)" the parentheses hold the tables refused before any data.
    for (const char *card :
         {"id=\"figTablesDone\">1 / 2<", "id=\"figTablesFailed\">1 (1)<", "id=\"figTablesNotFinished\">0<",
          "id=\"figRowsRefused\">0<", "<div class=\"label\">Total Tables</div><div class=\"value\">2<",
          "<div class=\"label\">Copied Rows</div><div class=\"value success\">300<"}) {
        EXPECT_TRUE(html.contains(QLatin1String(card))) << card;
    }
}

// Runs each test once per server and uses the server's name as the suffix, so that a failure shows
// which one it came from.
INSTANTIATE_TEST_SUITE_P(Servers, CliRunOutcomeTest, ::testing::Values("postgres", "mariadb"),
                         [](const auto &info) { return std::string(info.param); });
