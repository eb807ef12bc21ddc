// palvorenth-cli with four workers on a terminal, as a user runs it: the status line while several tables are
// copied at once, and Ctrl-C in the middle of four tables; against the real servers. Each worker is held in
// the middle of its table by a lock on the target table, taken once the table's first rows are there.
#include "db/Connection.h"
#include "integration/cli/CliServerTest.h"
#include "integration/cli/TerminalRun.h"
#include "profile/ProfileXmlManager.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace palvorenth;
using test::TerminalRun;

namespace {

constexpr qint64 ROWS_PER_TABLE = 100000;
constexpr qint64 BATCH_ROWS = 1000; // the run's batch size: a profile written by init keeps the default
constexpr int WORKERS = 4;
const QStringList TABLES{"accounts", "orders", "invoices", "payments", "shipments", "audit_trail"};

class CliParallelRunTest : public test::CliServerTest {
protected:
    CliParallelRunTest() : CliServerTest(QStringLiteral("jobs")) {}

    void SetUp() override {
        CliServerTest::SetUp();
        if (IsSkipped())
            return;
        // A parent and its child among tables of their own; the keys of the others have gaps.
        const QString s = m_source;
        const QString series = m_pg ? QStringLiteral("generate_series(1, %1) g").arg(ROWS_PER_TABLE)
                                    : QStringLiteral("seq_1_to_%1 g").arg(ROWS_PER_TABLE);
        const QString g = m_pg ? QStringLiteral("g") : QStringLiteral("g.seq");
        exec(QStringLiteral("CREATE TABLE %1.accounts (id INT PRIMARY KEY, owner VARCHAR(40) NOT NULL)").arg(s));
        exec(QStringLiteral("CREATE TABLE %1.orders (id INT PRIMARY KEY, account_id INT NOT NULL, note VARCHAR(40), "
                            "CONSTRAINT fk_orders_account FOREIGN KEY (account_id) REFERENCES %1.accounts (id))")
                 .arg(s));
        exec(QStringLiteral("INSERT INTO %1.accounts SELECT %2, CONCAT('owner ', %2) FROM %3").arg(s, g, series));
        exec(QStringLiteral("INSERT INTO %1.orders SELECT %2, 1 + MOD(%2 * 7, %4), CONCAT('order ', %2) FROM %3")
                 .arg(s, g, series)
                 .arg(ROWS_PER_TABLE));
        for (const QString &table : TABLES.mid(2)) {
            exec(QStringLiteral("CREATE TABLE %1.%2 (id BIGINT PRIMARY KEY, amount DECIMAL(12,2), label VARCHAR(30))")
                     .arg(s, table));
            exec(QStringLiteral("INSERT INTO %1.%2 SELECT %3 * 3, %3 / 100.0, CONCAT('%2 ', %3) FROM %4")
                     .arg(s, table, g, series));
        }
    }

    void TearDown() override {
        m_locks.clear();
        CliServerTest::TearDown();
    }

    int init() const {
        QProcess process;
        process.setProcessEnvironment(runnerEnvironment());
        process.start(QStringLiteral(PALVORENTH_CLI_PATH),
                      initConnectionArguments() + QStringList{QStringLiteral("--tables"), TABLES.join(QLatin1Char(',')),
                                                              QStringLiteral("--jobs"), QString::number(WORKERS)});
        process.waitForFinished(60000);
        return process.exitCode();
    }

    // -1 while the table does not exist on the target.
    qint64 targetRows(const QString &table) {
        try {
            return count(QStringLiteral("SELECT COUNT(*) FROM %1.%2").arg(m_target, table));
        } catch (const std::exception &) {
            return -1;
        }
    }

    // Rows of one side's table that the other side's does not hold.
    qint64 rowsMissingFrom(const QString &from, const QString &other, const QString &table) {
        return count(QStringLiteral("SELECT COUNT(*) FROM (SELECT * FROM %1.%3 EXCEPT SELECT * FROM %2.%3) d")
                         .arg(other, from, table));
    }

    // Takes a lock on the target table that keeps the run's next batch of it waiting (and lets the test count
    // its rows); false when the table is busy for longer than the lock waits (the next call tries again).
    bool lockTargetTable(const QString &table) {
        std::unique_ptr<db::Connection> locker = connect();
        try {
            if (m_pg) {
                locker->createStatement()->execute(QStringLiteral("SET lock_timeout = '5s'"));
                locker->setAutoCommit(false);
                locker->createStatement()->execute(
                    QStringLiteral("LOCK TABLE %1.%2 IN SHARE MODE").arg(m_target, table));
            } else {
                locker->createStatement()->execute(QStringLiteral("SET SESSION lock_wait_timeout = 5"));
                locker->createStatement()->execute(QStringLiteral("LOCK TABLES %1.%2 READ").arg(m_target, table));
            }
        } catch (const std::exception &) {
            return false;
        }
        m_locks[table] = std::move(locker);
        return true;
    }

    // Locks each table once its first rows are on the target; true once every worker is held in the middle of
    // a table: that many tables locked with only part of their rows (a locked table's rows no longer change).
    bool holdEveryWorker() {
        for (const QString &table : TABLES) {
            if (!m_locks.contains(table) && targetRows(table) > 0)
                lockTargetTable(table);
        }
        m_held.clear();
        for (const auto &[table, lock] : m_locks) {
            const qint64 rows = targetRows(table);
            if (rows > 0 && rows < ROWS_PER_TABLE)
                m_held.append(table);
        }
        return m_held.size() == WORKERS;
    }

    // Every table is locked or whole, and fewer than every worker are held: nothing more can be held, and the
    // locks would keep the run waiting forever.
    bool cannotHoldEveryWorker() {
        if (m_held.size() == WORKERS)
            return false;
        for (const QString &table : TABLES) {
            if (!m_locks.contains(table) && targetRows(table) < ROWS_PER_TABLE)
                return false;
        }
        return true;
    }

    void releaseLocks() { m_locks.clear(); }

    // The run's statements on the target waiting for one of the test's locks.
    qint64 waitingBatches() {
        return count(m_pg ? QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                                           "AND query LIKE 'INSERT INTO %1.%'")
                                .arg(m_target)
                          : QStringLiteral("SELECT COUNT(*) FROM information_schema.processlist WHERE state LIKE "
                                           "'Waiting for table%' AND info LIKE 'INSERT INTO%%1%'")
                                .arg(m_target));
    }

    // The last status line drawn on the terminal so far.
    static QString lastStatusLine(const QString &terminal) {
        const QStringList drawn = terminal.split(QStringLiteral("\r\033[2K"));
        for (qsizetype i = drawn.size() - 1; i >= 0; --i) {
            const QString line = drawn[i].section(QLatin1Char('\n'), 0, 0).trimmed();
            if (line.startsWith(QLatin1Char('[')))
                return line;
        }
        return {};
    }

    // Whether the status line names every held table (on 80 columns, by the start of its name) with the rows
    // it has on the target.
    bool statusNamesHeldTables(const QString &line) {
        for (const QString &table : std::as_const(m_held)) {
            const QRegularExpression named(QStringLiteral("\\b%1\\S* %2\\b")
                                               .arg(QRegularExpression::escape(table.left(4)),
                                                    QRegularExpression::escape(QLocale().toString(targetRows(table)))));
            if (!named.match(line).hasMatch())
                return false;
        }
        return !m_held.isEmpty();
    }

    std::map<QString, std::unique_ptr<db::Connection>> m_locks;
    QStringList m_held;
};

} // namespace

TEST_P(CliParallelRunTest, StatusLineNamesEveryTableInProgressWithItsRows) {
    ASSERT_EQ(init(), 0);
    enum { LOADING, HELD, WAITING, SHOWN } stage = LOADING;
    QString shown;
    const TerminalRun run = TerminalRun::start(
        QStringLiteral(PALVORENTH_CLI_PATH), {QStringLiteral("run"), m_profile, QStringLiteral("--json")},
        runnerEnvironment(),
        [&](pid_t child, const QString &terminal) {
            switch (stage) {
            case LOADING:
                if (holdEveryWorker())
                    stage = HELD;
                else if (cannotHoldEveryWorker())
                    releaseLocks();
                break;
            case HELD:
                // Every worker waits on the target: the rows there no longer change.
                if (waitingBatches() == WORKERS)
                    stage = WAITING;
                break;
            case WAITING:
                // The line the user now sees shows each waiting table's rows as the target holds them.
                if (statusNamesHeldTables(lastStatusLine(terminal))) {
                    shown = lastStatusLine(terminal);
                    stage = SHOWN;
                    releaseLocks();
                    kill(child, SIGINT);
                }
                break;
            default:
                break;
            }
        },
        80);
    releaseLocks();
    ASSERT_EQ(stage, SHOWN) << "held: " << m_held.join(',').toStdString()
                            << "\nlast status line: " << shown.toStdString() << "\n"
                            << run.terminal.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("%1 tables:").arg(WORKERS))) << shown.toStdString();
    EXPECT_LE(shown.size(), 79) << shown.toStdString();
    EXPECT_EQ(run.exitCode, 130) << run.terminal.toStdString();
}

TEST_P(CliParallelRunTest, CtrlCWithFourWorkersLeavesWholeBatchesAndTheRerunProfileRepairsEveryTable) {
    ASSERT_EQ(init(), 0);
    enum { LOADING, HELD, INTERRUPTED } stage = LOADING;
    const TerminalRun run = TerminalRun::start(
        QStringLiteral(PALVORENTH_CLI_PATH), {QStringLiteral("run"), m_profile, QStringLiteral("--json")},
        runnerEnvironment(), [&](pid_t child, const QString &terminal) {
            if (stage == LOADING && holdEveryWorker()) {
                kill(child, SIGINT);
                stage = HELD;
            } else if (stage == LOADING && cannotHoldEveryWorker()) {
                releaseLocks();
            } else if (stage == HELD && terminal.contains(QStringLiteral("Interrupted"))) {
                // Each worker's waiting batch goes through; then the run stops.
                releaseLocks();
                stage = INTERRUPTED;
            }
        });
    releaseLocks();
    ASSERT_EQ(stage, INTERRUPTED) << "held: " << m_held.join(',').toStdString() << "\n" << run.terminal.toStdString();
    EXPECT_EQ(run.exitCode, 130) << run.terminal.toStdString();

    // Every table holds source rows only, in whole batches, or all of its rows.
    qint64 onTarget = 0;
    QStringList unfinished;
    for (const QString &table : TABLES) {
        const qint64 rows = std::max<qint64>(0, targetRows(table));
        onTarget += rows;
        if (rows == ROWS_PER_TABLE)
            continue;
        unfinished << table;
        EXPECT_EQ(rows % BATCH_ROWS, 0) << table.toStdString() << ": " << rows << " rows";
        if (rows > 0) {
            EXPECT_EQ(rowsMissingFrom(m_source, m_target, table), 0) << table.toStdString();
        }
    }
    for (const QString &table : std::as_const(m_held))
        EXPECT_TRUE(unfinished.contains(table)) << table.toStdString() << " was held in its middle";
    const QJsonObject summary = run.json();
    EXPECT_EQ(summary.value(QStringLiteral("outcome")).toString(), QStringLiteral("cancelled"))
        << run.out.toStdString();
    EXPECT_EQ(summary.value(QStringLiteral("rowsCopied")).toInteger(), onTarget) << run.out.toStdString();

    const QString rerunFile = summary.value(QStringLiteral("rerunProfileFile")).toString();
    ASSERT_TRUE(QFileInfo::exists(rerunFile)) << run.out.toStdString();
    const QStringList rerunTables = ProfileXmlManager::loadProfile(rerunFile).getSelectedTableNames();
    for (const QString &table : std::as_const(unfinished))
        EXPECT_TRUE(rerunTables.contains(table))
            << table.toStdString() << " not in " << rerunTables.join(',').toStdString();

    const test::CliResult rerun = cli({QStringLiteral("run"), rerunFile});
    ASSERT_EQ(rerun.exitCode, 0) << rerun.all();
    // Row by row, both ways.
    for (const QString &table : TABLES) {
        EXPECT_EQ(targetRows(table), ROWS_PER_TABLE) << table.toStdString();
        EXPECT_EQ(rowsMissingFrom(m_target, m_source, table), 0) << table.toStdString();
        EXPECT_EQ(rowsMissingFrom(m_source, m_target, table), 0) << table.toStdString();
    }
}

// The source is written to while the run copies it: run --verify compares the target with what the run
// copied, read in the run's snapshot where the engine keeps one until the end, and says which it read.
TEST_P(CliParallelRunTest, RunVerifyComparesWithTheRunsSnapshotWhileTheSourceIsWrittenTo) {
    ASSERT_EQ(init(), 0);
    bool written = false;
    const TerminalRun run = TerminalRun::start(
        QStringLiteral(PALVORENTH_CLI_PATH),
        {QStringLiteral("run"), m_profile, QStringLiteral("--json"), QStringLiteral("--verify")}, runnerEnvironment(),
        [&](pid_t, const QString &) {
            if (written)
                return;
            if (holdEveryWorker() || cannotHoldEveryWorker()) {
                // New rows in every table and a changed one, after the run's snapshot was taken.
                exec(QStringLiteral("UPDATE %1.accounts SET owner = 'changed' WHERE id = 1").arg(m_source));
                exec(QStringLiteral("INSERT INTO %1.accounts VALUES (%2, 'late')")
                         .arg(m_source)
                         .arg(ROWS_PER_TABLE + 1));
                exec(QStringLiteral("INSERT INTO %1.orders VALUES (%2, 1, 'late')")
                         .arg(m_source)
                         .arg(ROWS_PER_TABLE + 1));
                for (const QString &table : TABLES.mid(2))
                    exec(QStringLiteral("INSERT INTO %1.%2 VALUES (1, 0, 'late')").arg(m_source, table));
                written = true;
                releaseLocks();
            }
        });
    releaseLocks();
    ASSERT_TRUE(written) << run.terminal.toStdString();
    const QJsonObject verification = run.json().value(QStringLiteral("verification")).toObject();
    const QString compared = verification.value(QStringLiteral("sourceCompared")).toString();
    if (m_pg) {
        // The run's snapshot outlives its data phase: the copy is proved against what it read.
        EXPECT_EQ(compared, QStringLiteral("the run's snapshot")) << run.out.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.terminal.toStdString();
        EXPECT_EQ(verification.value(QStringLiteral("outcome")).toString(), QStringLiteral("equal"))
            << run.out.toStdString();
    } else {
        // Its sessions are gone with the workers: the comparison says it read the source as it is now, and
        // finds the rows written since.
        EXPECT_EQ(compared, QStringLiteral("the source as it is now")) << run.out.toStdString();
        EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
        EXPECT_EQ(verification.value(QStringLiteral("tablesDiffering")).toInt(), static_cast<int>(TABLES.size()))
            << run.out.toStdString();
    }
    // The source did change: verify on its own, reading the source as it is now, finds every table's new row.
    const test::CliResult after = cli({QStringLiteral("verify"), m_profile, QStringLiteral("--json")});
    EXPECT_EQ(after.exitCode, 1) << after.all();
    EXPECT_EQ(after.json().value(QStringLiteral("sourceCompared")).toString(),
              QStringLiteral("the source as it is now"));
    EXPECT_EQ(after.json().value(QStringLiteral("tablesDiffering")).toInt(), static_cast<int>(TABLES.size()))
        << after.all();
}

INSTANTIATE_TEST_SUITE_P(Servers, CliParallelRunTest, ::testing::Values("postgres", "mariadb"),
                         [](const auto &info) { return std::string(info.param); });
