// Copy runs with several workers on the real servers: the result is the one-worker result, a table cut
// into key ranges arrives whole and once, and a run stopped part-way (a cancel, a lost target) leaves whole
// batches only and a rerun profile that repairs every table.
#include "db/ResultSet.h"
#include "engine/CopyEngineFactory.h"
#include "engine/CopyRunServices.h"
#include "engine/CopyTaskConfig.h"
#include "engine/ErrorResolutionHandler.h"
#include "engine/TaskAssembler.h"
#include "integration/cli/CuttingProxy.h"
#include "integration/engine/EngineSchemaFixture.h"
#include "metadata/SchemaExtractor.h"
#include "profile/FullProfileConfig.h"
#include "rule/FilterRuleProfile.h"

#include <QMutex>
#include <QSet>

using namespace palvorenth;
using Type = CopyProgressEvent::EventType;

namespace {

// Answers IGNORE to every failure, so the run goes on with the other tables. The entries it keeps
// show how many times the engine asked, which for a split table must not be once per part.
struct IgnoreEverything : ErrorResolutionHandler {
    ErrorResolution resolveError(const FailedObjectEntry &entry) override {
        asked.append(entry);
        return ErrorResolution::IGNORE;
    }
    QList<FailedObjectEntry> asked;
};

// A copy of everything a test checks after a run, independent of the engine, which is gone by
// then.
struct RunResult {
    QList<CopyProgressEvent> events;
    QList<FailedObjectEntry> failures;
    QString rerunProfile;
    QList<FailedObjectEntry> asked;
    // Needs at least one event; run() reports a test failure when there is none.
    const CopyProgressEvent &last() const { return events.last(); }
    // Searches the messages of all events, not only those of log events.
    bool logged(const QString &part) const {
        for (const CopyProgressEvent &e : events)
            if (e.getMessage().contains(part))
                return true;
        return false;
    }
    // One line per failed object, shown when an assertion on the run does not hold.
    QString failureText() const {
        QStringList lines;
        for (const FailedObjectEntry &f : failures)
            lines.append(f.getObjectName() + QStringLiteral(": ") + f.getErrorMessage());
        return lines.join(QLatin1Char('\n'));
    }
};

// Every table SetUp creates, 33000 rows in all. The comparisons loop over this list and the count
// of finished tables is checked against its size, so a table added to SetUp belongs here too.
const QStringList TABLES{"big", "parent", "child", "keyless", "t1", "t2", "t3", "t4"};

// Builds the same eight tables on either server: one large enough to be split, a pair joined by a
// foreign key, one without a key and four small ones that keep several workers busy. The helpers
// below run the engine and compare source and target row by row.
class ParallelCopyIntegrationTest : public test::EngineSchemaFixture<::testing::TestWithParam<const char *>> {
protected:
    void SetUp() override {
        const bool pg = QString::fromLatin1(GetParam()) == QLatin1String("postgres");
        start(pg ? DatabaseType::POSTGRESQL : DatabaseType::MYSQL, QStringLiteral("par"));
        // A skip inside start() leaves only start(), so SetUp has to stop by itself before it uses
        // a connection.
        if (IsSkipped())
            return;
        const QString s = m_source;
        exec(QStringLiteral("CREATE TABLE %1.big (id BIGINT PRIMARY KEY, v VARCHAR(40))").arg(s));
        exec(QStringLiteral("CREATE TABLE %1.parent (id INT PRIMARY KEY, name VARCHAR(20))").arg(s));
        exec(QStringLiteral("CREATE TABLE %1.child (id INT PRIMARY KEY, parent_id INT NOT NULL, note VARCHAR(20), "
                            "CONSTRAINT fk_child_parent FOREIGN KEY (parent_id) REFERENCES %1.parent (id))")
                 .arg(s));
        // A secondary index, so that the comparison of the target's structure has more to find
        // than primary keys.
        exec(QStringLiteral("CREATE INDEX ix_child_note ON %1.child (note)").arg(s));
        // Without a key the target accepts the same row twice, so rows copied twice show up here
        // and not as an error.
        exec(QStringLiteral("CREATE TABLE %1.keyless (a INT, b VARCHAR(20))").arg(s));
        for (const char *t : {"t1", "t2", "t3", "t4"})
            exec(QStringLiteral("CREATE TABLE %1.%2 (id INT PRIMARY KEY, v VARCHAR(20))").arg(s, QLatin1String(t)));
        // Keys with gaps and below zero, so the ranges do not meet a dense run of keys.
        insert(QStringLiteral("big"), 20000,
               [](int i) { return QStringLiteral("(%1, 'big row %2')").arg(i % 7 == 0 ? -i : i * 3).arg(i); });
        // Parents go in before the children, whose foreign key is already in force.
        insert(QStringLiteral("parent"), 2000, [](int i) { return QStringLiteral("(%1, 'p%1')").arg(i); });
        // The remainder runs from 0 to 1999, so each parent from 1 to 2000 exists and gets three
        // children: child 1 belongs to parent 2, child 2000 to parent 1.
        insert(QStringLiteral("child"), 6000,
               [](int i) { return QStringLiteral("(%1, %2, 'n%3')").arg(i).arg(i % 2000 + 1).arg(i % 37); });
        // Column a repeats, each value from 0 to 999 three times, but b makes each row different.
        // A twin on the target can therefore only come from the copy.
        insert(QStringLiteral("keyless"), 3000,
               [](int i) { return QStringLiteral("(%1, 'k%2')").arg(i % 1000).arg(i); });
        for (const char *t : {"t1", "t2", "t3", "t4"})
            insert(QLatin1String(t), 500, [](int i) { return QStringLiteral("(%1, 'v%1')").arg(i); });
        // Brings the servers' statistics up to date with the rows just inserted; without it the
        // recorded table sizes could still be those of empty tables.
        for (const QString &t : TABLES)
            exec((isPg() ? QStringLiteral("ANALYZE %1.%2") : QStringLiteral("ANALYZE TABLE %1.%2")).arg(s, t));
    }

    // Calls row(i) for i from 1 to rows and sends the values 1000 to a statement, with the rest in
    // a last shorter one: 20000 rows take 20 statements, 500 take one. For big, row 7 gets the key
    // -7 and row 8 the key 24, so negative and positive keys never collide.
    void insert(const QString &table, int rows, const std::function<QString(int)> &row) {
        QStringList values;
        for (int i = 1; i <= rows; ++i) {
            values << row(i);
            if (values.size() == 1000 || i == rows) {
                exec(QStringLiteral("INSERT INTO %1.%2 VALUES ").arg(m_source, table) + values.join(QLatin1Char(',')));
                values.clear();
            }
        }
    }

    // Every row of the table, each as one text, in one order.
    QStringList rowsOf(const QString &schema, const QString &table) {
        // Sorted by the first two columns, which every table here has. The second one is needed
        // for keyless, whose first column repeats and would leave the order open.
        auto result = m_admin->createStatement()->executeQuery(
            QStringLiteral("SELECT * FROM %1.%2 ORDER BY 1, 2").arg(schema, table));
        QStringList rows;
        while (result->next()) {
            QStringList values;
            // Columns count from 1. NULL is written out, so that it differs from an empty text.
            for (int c = 1; c <= result->getColumnCount(); ++c)
                values << (result->getValue(c).isNull() ? QStringLiteral("NULL") : result->getString(c));
            rows << values.join(QLatin1Char('|'));
        }
        return rows;
    }
    // Reads all the rows to count them, which is fine at these sizes.
    qint64 rowCount(const QString &schema, const QString &table) { return rowsOf(schema, table).size(); }
    // The target's indexes and foreign keys (with whether they are validated), without the schema's name.
    QStringList targetStructure() {
        // Both queries sort their lines, so two runs can be compared as lists. On PostgreSQL a
        // foreign key reads "fk_child_parent true" once validated and "fk_child_parent false"
        // while it is NOT VALID. The MariaDB query has no such mark.
        const QString sql =
            isPg()
                ? QStringLiteral("SELECT indexdef FROM pg_indexes WHERE schemaname = '%1' UNION ALL "
                                 "SELECT c.conname || ' ' || c.convalidated FROM pg_constraint c JOIN pg_namespace n "
                                 "ON n.oid = c.connamespace WHERE n.nspname = '%1' AND c.contype = 'f' ORDER BY 1")
                : QStringLiteral("SELECT CONCAT(TABLE_NAME, ' ', INDEX_NAME, ' ', SEQ_IN_INDEX, ' ', COLUMN_NAME, "
                                 "' ', NON_UNIQUE) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = '%1' "
                                 "UNION ALL SELECT CONCAT(TABLE_NAME, ' ', CONSTRAINT_NAME, ' ', "
                                 "REFERENCED_TABLE_NAME) FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE "
                                 "CONSTRAINT_SCHEMA = '%1' ORDER BY 1");
        auto result = m_admin->createStatement()->executeQuery(sql.arg(m_target));
        QStringList lines;
        // Index definitions on PostgreSQL contain the schema's name; replacing it keeps the lines
        // the same whatever the target schema is called.
        while (result->next())
            lines << result->getString(1).replace(m_target, QStringLiteral("<target>"));
        return lines;
    }

    // The target is a parameter so that a test can send the run through a proxy, while the source
    // is always read directly. Tables are made anew in each run, which lets one test run several
    // tasks over the same target.
    CopyTaskConfig task(int jobs, const ConnectionConfig &target) {
        CopyTaskConfig t;
        t.setSourceConfig(config(m_source));
        t.setTargetConfig(target);
        t.setConflictMode(ConflictMode::DROP_AND_RECREATE);
        t.setCopyViews(false);
        t.setCopySequences(false);
        t.setCopyTriggers(false);
        t.setCopyProcedures(false);
        t.setJobs(jobs);
        // Low enough for the 20000 rows of big to be cut into the four parts that the first test
        // expects.
        t.setSplitTableRows(5000);
        t.setOriginProfileFile(m_folder.filePath(QStringLiteral("origin.quorel")));
        auto source = open(t.getSourceConfig());
        t.setSelectedTables(SchemaExtractor::extractTables(*source, t.getSourceConfig()));
        return t;
    }

    // Runs the task with a handler that ignores failures and records every event. A test can pass
    // onEvent to act on the engine in the middle of a run, for example to cancel it.
    RunResult run(const CopyTaskConfig &t,
                  const std::function<void(const CopyProgressEvent &, CopyEngine &)> &onEvent = {}) {
        RunResult result;
        QMutex lock;
        // The callback is written before the engine exists, so it reaches it through this pointer,
        // which is set before run() starts.
        CopyEngine *self = nullptr;
        const auto handler = std::make_shared<IgnoreEverything>();
        auto engine = CopyEngineFactory::createEngine(
            &t,
            [&](const CopyProgressEvent &e) {
                {
                    // Released before onEvent is called. The callback may cancel the engine, and
                    // an event reported from within that call would otherwise wait for a lock its
                    // own thread holds.
                    const QMutexLocker l(&lock);
                    result.events.append(e);
                }
                if (onEvent)
                    onEvent(e, *self);
            },
            handler, CopyRunServices::standard());
        self = engine.get();
        engine->run();
        result.asked = handler->asked;
        result.failures = engine->getFailedObjects();
        result.rerunProfile = engine->getAutoSavedRerunProfileFile();
        EXPECT_FALSE(result.events.isEmpty());
        return result;
    }

    // The rerun profile run as the command line runs a profile, against the real target.
    RunResult rerun(const QString &file) {
        // Loads the saved profile, finds its tables in the source and runs the task that
        // TaskAssembler makes of them. The profile supplies table names only, while the task needs
        // full metadata, hence the detour through task().
        FullProfileConfig profile = ProfileXmlManager::loadProfile(file);
        EXPECT_EQ(profile.getJobs(), 4) << "the rerun keeps the run's workers";
        // Replaces the saved target, which after the lost-target test is the port of a proxy that
        // has already cut its connection.
        profile.setTargetConfig(config(m_target));
        CopyTaskConfig t = task(profile.getJobs(), config(m_target));
        QList<TableMetadata> selected;
        for (const TableMetadata &table : t.getSelectedTables().value())
            if (profile.getSelectedTableNames().contains(table.getTableName()))
                selected.append(table);
        CopyTaskConfig assembled = TaskAssembler::build(profile, file, selected);
        // Set by hand as in task(), so that the rerun splits big at the same size.
        assembled.setSplitTableRows(5000);
        return run(assembled);
    }

    // Compares whole rows in a fixed order, so a missing, extra, doubled or changed row fails it.
    void expectTargetEqualsSource() {
        for (const QString &table : TABLES)
            EXPECT_EQ(rowsOf(m_target, table), rowsOf(m_source, table)) << table.toStdString();
    }
    // Every row on the target is a source row, none twice (the keyless table has no key to refuse a twin).
    void expectTargetRowsAreSourceRowsOnce() {
        // Counts each source row by its text, then takes one off for each target row. A row copied
        // twice, or one the source does not have, brings its count to -1 and fails. Rows still
        // missing from the target are accepted, as these checks follow runs that stopped early.
        for (const QString &table : TABLES) {
            const QStringList target = rowsOf(m_target, table);
            const QStringList source = rowsOf(m_source, table);
            QHash<QString, int> left;
            for (const QString &row : source)
                ++left[row];
            for (const QString &row : target)
                EXPECT_GE(--left[row], 0) << table.toStdString() << ": " << row.toStdString();
        }
    }
};

// The run with one worker supplies the expected structure and row count; the run with four then
// replaces the target's tables and must arrive at the same.
TEST_P(ParallelCopyIntegrationTest, FourWorkersCopyWhatOneWorkerCopiesAndASplitTableArrivesOnce) {
    if (IsSkipped())
        return;
    const RunResult one = run(task(1, config(m_target)));
    ASSERT_EQ(one.last().getType(), Type::COMPLETED) << one.failureText().toStdString();
    expectTargetEqualsSource();
    // Kept before the second run drops these tables. The two checks below make sure the list holds
    // the index and the foreign key, so that the later comparison is not one of two lists that
    // both lack them.
    const QStringList structure = targetStructure();
    EXPECT_FALSE(structure.filter(QStringLiteral("ix_child_note")).isEmpty()) << structure.join('\n').toStdString();
    EXPECT_FALSE(structure.filter(QStringLiteral("fk_child_parent")).isEmpty()) << structure.join('\n').toStdString();

    const RunResult four = run(task(4, config(m_target)));
    ASSERT_EQ(four.last().getType(), Type::COMPLETED) << four.failureText().toStdString();
    // PostgreSQL cuts the table by where its rows lie (ctid), MariaDB by its integer key.
    EXPECT_TRUE(four.logged(isPg() ? QStringLiteral("Copying big in 4 parts by where its rows lie")
                                   : QStringLiteral("Copying big in 4 key ranges of id")));
    expectTargetEqualsSource();
    // Same indexes and keys as with one worker; on PostgreSQL this includes that the foreign key
    // was validated.
    EXPECT_EQ(targetStructure(), structure);
    // Must hold before the next line reads the outcome.
    ASSERT_TRUE(four.last().getOutcome().has_value());
    EXPECT_EQ(four.last().getOutcome()->tablesDone, TABLES.size());
    EXPECT_EQ(four.last().getOverallCopiedRows(), one.last().getOverallCopiedRows());
    // Each table's figures: one start and one end each, progress named by its table.
    QHash<QString, int> started;
    QHash<QString, qint64> completedRows;
    // The parts of a split table must not show up as tables of their own: progress carries the
    // plain table name, and big starts once although four parts are copied.
    for (const CopyProgressEvent &e : four.events) {
        if (e.getType() == Type::TABLE_PROGRESS) {
            EXPECT_TRUE(TABLES.contains(e.getCurrentTable()));
        }
        if (e.getType() == Type::TABLE_STARTED)
            ++started[e.getCurrentTable()];
        if (e.getType() == Type::TABLE_COMPLETED)
            completedRows[e.getCurrentTable()] = e.getCurrentTableCopiedRows();
    }
    for (const QString &table : TABLES) {
        EXPECT_EQ(started.value(table), 1) << table.toStdString();
        // The default of -1 makes a table without a completion event fail, since no row count is
        // negative.
        EXPECT_EQ(completedRows.value(table, -1), rowCount(m_source, table)) << table.toStdString();
    }
}

// With four workers the keys are checked several tables at a time, and checked as with one: a key over
// orphans (the rule keeps half the parents) is counted and left NOT VALID, the others are validated.
TEST_P(ParallelCopyIntegrationTest, FourWorkersCheckTheForeignKeysAsOneWorkerDoes) {
    if (IsSkipped())
        return;
    CopyTaskConfig t = task(4, config(m_target));
    auto rules = std::make_shared<FilterRuleProfile>();
    // Keeps parents 1 to 1000. Child 999 still has parent 1000, while child 1000 points to parent
    // 1001, which is not copied. The table is named parent, so the count of 1000 below also shows
    // that the rule is found under its name in capitals.
    rules->putTableCustomWhere(QStringLiteral("PARENT"), QStringLiteral("id <= 1000"));
    t.setRuleProfile(rules);
    const RunResult run4 = run(t);
    EXPECT_EQ(rowCount(m_target, QStringLiteral("parent")), 1000);
    EXPECT_EQ(rowCount(m_target, QStringLiteral("child")), 6000);
    // Makes sure the keys were checked in a run that really used four workers.
    ASSERT_TRUE(run4.logged(QStringLiteral("Copying rows with 4 workers")));
    // Children i of parent i % 2000 + 1: those of parents 1001..2000 have lost theirs.
    EXPECT_TRUE(run4.logged(QStringLiteral("has 3000 orphan row(s)"))) << run4.failureText().toStdString();
    // Only the PostgreSQL list shows whether a key is validated; "false" means it exists but is
    // NOT VALID.
    if (isPg()) {
        EXPECT_EQ(targetStructure().filter(QStringLiteral("fk_child_parent")), QStringList{"fk_child_parent false"});
    }
}

// A row the target refuses in one range of the split table: that table fails once (one question, naming
// the row), its other ranges' batches stay, every other table is copied, and the rerun repairs it.
TEST_P(ParallelCopyIntegrationTest, ARefusedRowFailsItsTableOnceWhileTheOtherWorkersCopyTheRest) {
    if (IsSkipped())
        return;
    // This run only builds the tables on the target, so that a constraint can be put on one of
    // them.
    ASSERT_EQ(run(task(1, config(m_target))).last().getType(), Type::COMPLETED);
    // The rows must go first, because adding the constraint would fail on the row it forbids.
    exec(QStringLiteral("DELETE FROM %1.big").arg(m_target));
    exec(QStringLiteral("ALTER TABLE %1.big ADD CONSTRAINT no_such_row CHECK (v <> 'big row 15000')").arg(m_target));
    CopyTaskConfig t = task(4, config(m_target));
    // Keeps the existing table and so its constraint; dropping and recreating it would remove the
    // obstacle.
    t.setConflictMode(ConflictMode::TRUNCATE_ONLY);
    // Small batches, so that the refused row takes only a few rows with it and the other parts
    // have whole batches to commit.
    t.setBatchSize(100);
    const RunResult failed = run(t);
    EXPECT_EQ(failed.last().getType(), Type::FAILED);
    // One question although big is copied in parts, and none for another table.
    ASSERT_EQ(failed.asked.size(), 1) << failed.failureText().toStdString();
    EXPECT_EQ(failed.asked.first().getObjectName(), QStringLiteral("big"));
    EXPECT_TRUE(failed.asked.first().getFailedSql().contains(QStringLiteral("big row 15000")))
        << failed.asked.first().getFailedSql().toStdString();
    for (const QString &table : TABLES)
        if (table != QLatin1String("big")) {
            EXPECT_EQ(rowsOf(m_target, table), rowsOf(m_source, table)) << table.toStdString();
        }
    // How many rows stay depends on how far the other parts got, so the count is read from the
    // target and checked only to be below the full 20000.
    const qint64 bigRows = rowCount(m_target, QStringLiteral("big"));
    EXPECT_LT(bigRows, 20000);
    // The seven other tables hold 2000 + 6000 + 3000 + 4 * 500 = 13000 rows.
    EXPECT_EQ(failed.last().getOverallCopiedRows(), 13000 + bigRows)
        << "the committed batches of the failed table count";
    expectTargetRowsAreSourceRowsOnce();

    // With the constraint still there, the rerun would be refused at the same row.
    exec(QStringLiteral("ALTER TABLE %1.big DROP CONSTRAINT no_such_row").arg(m_target));
    ASSERT_FALSE(failed.rerunProfile.isEmpty());
    // The tables that were copied whole are not loaded again.
    EXPECT_EQ(ProfileXmlManager::loadProfile(failed.rerunProfile).getSelectedTableNames(), QStringList{"big"});
    const RunResult repaired = rerun(failed.rerunProfile);
    ASSERT_EQ(repaired.last().getType(), Type::COMPLETED) << repaired.failureText().toStdString();
    expectTargetEqualsSource();
}

// Cancels from inside the event callback while several tables are under way, then checks that the
// reported figure matches the rows really on the target and that the rerun completes the copy.
TEST_P(ParallelCopyIntegrationTest, CancelWithFourWorkersLeavesWholeBatchesAndTheRerunRepairsEveryTable) {
    if (IsSkipped())
        return;
    CopyTaskConfig t = task(4, config(m_target));
    // With batches of 100 rows, 33000 rows give many progress events, so the twelfth comes well
    // before the end of the run.
    t.setBatchSize(100);
    int progress = 0;
    const RunResult cancelled = run(t, [&progress](const CopyProgressEvent &e, CopyEngine &engine) {
        // Comparing for equality makes the cancel happen at the twelfth event and not again at
        // those that still arrive after it.
        if (e.getType() == Type::TABLE_PROGRESS && ++progress == 12)
            engine.cancel();
    });
    // With fewer events the run was never cancelled, and the checks below would say nothing about
    // a cancel.
    ASSERT_GE(progress, 12);
    EXPECT_EQ(cancelled.last().getType(), Type::FAILED);
    // What the run counts as copied is what the target holds: only whole, committed batches.
    qint64 onTarget = 0;
    for (const QString &table : TABLES)
        onTarget += rowCount(m_target, table);
    // Rules out a run that stopped before it committed anything, for which the next comparison
    // would hold trivially.
    EXPECT_GT(onTarget, 0);
    EXPECT_EQ(cancelled.last().getOverallCopiedRows(), onTarget);
    expectTargetRowsAreSourceRowsOnce();
    ASSERT_FALSE(cancelled.rerunProfile.isEmpty()) << cancelled.failureText().toStdString();

    const RunResult repaired = rerun(cancelled.rerunProfile);
    ASSERT_EQ(repaired.last().getType(), Type::COMPLETED) << repaired.failureText().toStdString();
    expectTargetEqualsSource();
}

TEST_P(ParallelCopyIntegrationTest, LostTargetWithFourWorkersEndsTheRunAndTheRerunRepairsEveryTable) {
    if (IsSkipped())
        return;
    // The target goes away once some of the rows have gone through.
    test::CuttingProxy proxy(m_server->host, m_server->port, 400 * 1024);
    // Only the engine's target connections go through the proxy. The source and the fixture's own
    // connection are direct, so the target can still be read after the cut.
    ConnectionConfig throughProxy = config(m_target);
    throughProxy.setPort(proxy.port());
    CopyTaskConfig t = task(4, throughProxy);
    t.setBatchSize(100);
    const RunResult lost = run(t);
    // If the limit was not reached, the run was never disturbed and the test would prove nothing.
    ASSERT_TRUE(proxy.hasCut());
    EXPECT_EQ(lost.last().getType(), Type::FAILED);
    // The final message must tell which of the two sides was lost.
    EXPECT_TRUE(lost.last().getMessage().contains(QStringLiteral("target"))) << lost.last().getMessage().toStdString();
    expectTargetRowsAreSourceRowsOnce();
    ASSERT_FALSE(lost.rerunProfile.isEmpty()) << lost.failureText().toStdString();

    // rerun() goes to the server's real port, so it does not need the proxy that was cut.
    const RunResult repaired = rerun(lost.rerunProfile);
    ASSERT_EQ(repaired.last().getType(), Type::COMPLETED) << repaired.failureText().toStdString();
    expectTargetEqualsSource();
}

// Each test runs once per server and carries the server's name at the end of its own.
INSTANTIATE_TEST_SUITE_P(Servers, ParallelCopyIntegrationTest, ::testing::Values("postgres", "mariadb"),
                         [](const auto &info) { return std::string(info.param); });

} // namespace
