/*
 * Runs the PostgreSQL copy engine from start to finish between two fake databases and checks the
 * rows on the target, the progress events, the recorded failures and the files left for a rerun.
 * Each test adds source tables to the harness, scripts refusals, filters or answers, runs the
 * engine, and then reads the harness and the engine. Most runs happen on the test's own thread;
 * the pause test uses a worker thread. Refusals and triggers have to be in place before the run,
 * and the credential store has to be set before profiles are written or loaded.
 */
#include "CopyEngineHarness.h"
#include "engine/CopyEngineWorker.h"
#include "profile/FullProfileConfig.h"
#include "profile/InMemoryCredentialStore.h"
#include "profile/ProfileXmlManager.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>

using namespace palvorenth;
using namespace palvorenth::test;
using Type = CopyProgressEvent::EventType;

namespace {

class CopyEngineRunTest : public ::testing::Test {
protected:
    // The store is shared by the whole process, so it is put in memory for each test and taken
    // away again in TearDown; otherwise one test's entries could reach the next.
    void SetUp() override { ProfileXmlManager::setCredentialStore(std::make_shared<InMemoryCredentialStore>()); }
    void TearDown() override { ProfileXmlManager::setCredentialStore(nullptr); }
    CopyEngineHarness h;
};

// Drops log messages so that a test can pin the exact sequence of steps without depending on how
// much the engine logs between them.
QList<Type> typesWithoutLogs(const QList<CopyProgressEvent> &events) {
    QList<Type> out;
    for (const auto &e : events)
        if (e.getType() != Type::LOG_MESSAGE)
            out << e.getType();
    return out;
}

TEST_F(CopyEngineRunTest, ThreeTablesRunInOrderWithStepFractionsAndExactRows) {
    const TableMetadata parent = h.addSourceTable(QStringLiteral("parent"), 30);
    TableMetadata child = h.addSourceTable(QStringLiteral("child"), 20);
    const TableMetadata other = h.addSourceTable(QStringLiteral("other"), 0);
    // The returned table is a copy, so this reference reaches the run only through the selection
    // set below, not through the one addSourceTable made.
    child.putForeignKeyReference(QStringLiteral("id"), QStringLiteral("parent"));
    // Selected before its parent: the run must copy the parent first.
    h.config.setSelectedTables(QList<TableMetadata>{child, parent, other});

    auto engine = h.makeEngine();
    engine->run();

    // Four schema steps come before the single data step, and each table's start is followed by
    // its own completion before the next table starts. The empty table gets both events as well.
    const QList<Type> expected{Type::STARTED,       Type::SCHEMA_STEP,     Type::SCHEMA_STEP,   Type::SCHEMA_STEP,
                               Type::SCHEMA_STEP,   Type::DATA_STEP,       Type::TABLE_STARTED, Type::TABLE_COMPLETED,
                               Type::TABLE_STARTED, Type::TABLE_COMPLETED, Type::TABLE_STARTED, Type::TABLE_COMPLETED,
                               Type::COMPLETED};
    EXPECT_EQ(typesWithoutLogs(h.events()), expected);
    EXPECT_EQ(h.events().first().getMessage(),
              QStringLiteral("Starting PostgreSqlCopyEngine (PostgreSQL -> PostgreSQL)"));
    EXPECT_DOUBLE_EQ(h.events().first().getOverallProgress(), -1.0);

    const auto started = h.eventsOfType(Type::TABLE_STARTED);
    const auto completed = h.eventsOfType(Type::TABLE_COMPLETED);
    ASSERT_EQ(started.size(), 3);
    // Parents first; tables that depend on nothing keep their places among themselves.
    EXPECT_EQ(started[0].getCurrentTable(), QStringLiteral("parent"));
    EXPECT_EQ(started[2].getCurrentTable(), QStringLiteral("child"));
    // These fractions fit two steps per table, one for its definition and one for its data. With
    // three tables there are six steps: the second table starts with 3 + 1 behind it and ends with
    // 3 + 2.
    EXPECT_DOUBLE_EQ(started[1].getOverallProgress(), 4.0 / 6.0);
    EXPECT_DOUBLE_EQ(completed[1].getOverallProgress(), 5.0 / 6.0);
    EXPECT_EQ(started[2].getMessage(), QStringLiteral("Table 3/3 [child]: All rows"));
    EXPECT_EQ(started[2].getCurrentAction(), QStringLiteral("Copying Data (3/3): child"));
    EXPECT_EQ(completed[2].getMessage(), QStringLiteral("Completed [child] (20 rows copied)"));
    // The row total runs across tables: 30 from parent, 0 from other and 20 from child.
    EXPECT_EQ(completed[2].getOverallCopiedRows(), 50);

    const auto &last = h.finalEvent();
    EXPECT_EQ(last.getType(), Type::COMPLETED);
    EXPECT_EQ(last.getCurrentAction(), QStringLiteral("Finished"));
    EXPECT_TRUE(
        last.getMessage().startsWith(QStringLiteral("Database copy finished! Total rows copied: 50 (Elapsed: ")));
    EXPECT_EQ(last.getCurrentTableIndex(), 3);
    EXPECT_DOUBLE_EQ(last.getOverallProgress(), 1.0);

    for (const QString &name : {QStringLiteral("parent"), QStringLiteral("child")}) {
        const auto want = h.source.rows(name);
        const auto got = h.target.rows(name);
        ASSERT_EQ(got.size(), want.size()) << name.toStdString();
        for (size_t r = 0; r < got.size(); ++r)
            EXPECT_TRUE(got[r] == want[r]) << name.toStdString() << " row " << r;
    }
    // A finished run must give back every connection it took on both sides and close its pools
    // exactly once.
    EXPECT_EQ(h.target.openConnections(), 0);
    EXPECT_EQ(h.source.openConnections(), 0);
    EXPECT_EQ(h.poolsClosed, 1);
    // Nothing failed, so there is nothing to rerun and no profile is written.
    EXPECT_TRUE(engine->getAutoSavedRerunProfileFile().isNull());
}

TEST_F(CopyEngineRunTest, NothingSelectedEndsAtOnce) {
    auto engine = h.makeEngine();
    engine->run();
    // The start, what the source reads have in common, the end.
    ASSERT_EQ(h.events().size(), 3);
    EXPECT_TRUE(h.events().at(1).getMessage().startsWith(QStringLiteral("Source reads: ")));
    const auto &last = h.finalEvent();
    EXPECT_EQ(last.getType(), Type::COMPLETED);
    EXPECT_EQ(last.getMessage(), QStringLiteral("No objects selected for copy."));
    EXPECT_EQ(last.getCurrentAction(), QStringLiteral("No objects selected"));
    EXPECT_DOUBLE_EQ(last.getOverallProgress(), 1.0);
    EXPECT_EQ(h.target.openConnections(), 0);
    // The early end takes the same way out as a full run: the pools are still closed once.
    EXPECT_EQ(h.poolsClosed, 1);
    // Nothing but the session's own settings.
    for (const QString &sql : h.target.executed())
        EXPECT_TRUE(sql.startsWith(QStringLiteral("SET "))) << sql.toStdString();
}

TEST_F(CopyEngineRunTest, BatchesFollowTheEffectiveSizeAndReportProgress) {
    QStringList nine;
    for (int i = 1; i <= 9; ++i)
        nine << QStringLiteral("c%1").arg(i);
    h.addSourceTable(QStringLiteral("wide"), 2500, nine);
    h.makeEngine()->run();
    // With ten columns, 2500 rows go out as two full batches and a remainder of 500.
    EXPECT_EQ(h.target.batches(), (QStringList{"wide:1000", "wide:1000", "wide:500"}));
    EXPECT_EQ(h.target.singleRowInserts(), 0);
    const auto progress = h.eventsOfType(Type::TABLE_PROGRESS);
    // Progress is reported after 1000 and 2000 rows only. The closing batch of 500 brings no
    // progress event of its own.
    ASSERT_EQ(progress.size(), 2);
    EXPECT_EQ(progress[0].getCurrentTableCopiedRows(), 1000);
    EXPECT_EQ(progress[1].getMessage(), QStringLiteral("Copied 2000 rows..."));
    // Overall progress moves by steps, not rows: with 2000 of 2500 rows copied it still stands at
    // one of two steps, as the table's data step is not finished.
    EXPECT_DOUBLE_EQ(progress[1].getOverallProgress(), 1.0 / 2.0);
    EXPECT_EQ(h.target.rowCount(QStringLiteral("wide")), 2500);
}

TEST_F(CopyEngineRunTest, RefusedRowIsNamedWithItsValuesAndItsBatchLeavesNothing) {
    h.addSourceTable(QStringLiteral("orders"), 2500);
    h.addSourceTable(QStringLiteral("zlast"), 5);
    // Row 1007 is the seventh row of the second batch, which holds 1001 to 2000. This gives the
    // row number expected in the failed SQL below.
    h.target.rejectWhen(QStringLiteral("name"), QStringLiteral("orders-1007"));
    auto handler = std::make_shared<ScriptedResolutionHandler>();
    auto engine = h.makeEngine(handler);
    engine->run();

    ASSERT_EQ(handler->asked.size(), 1);
    const FailedObjectEntry &entry = handler->asked.first();
    EXPECT_EQ(entry.getObjectName(), QStringLiteral("orders"));
    EXPECT_EQ(entry.getObjectType(), QStringLiteral("TABLE_DATA"));
    EXPECT_EQ(entry.getErrorCode(), QStringLiteral("23514"));
    EXPECT_EQ(entry.getFailedSql(),
              QStringLiteral("INSERT INTO eng.orders (id, name) OVERRIDING SYSTEM VALUE VALUES (?, ?)\n\n"
                             "-- [FAILED ROW #7 OF BATCH]:\n"
                             "-- Parameters: \n--   id = 1007\n--   name = orders-1007"));
    // The first batch stays; nothing of the second, though rows 1001..1006 were accepted alone first.
    EXPECT_EQ(h.target.rowCount(QStringLiteral("orders")), 1000);
    // Rows 1001 to 1006 and the refused 1007 make seven attempts: the replay stops at the first
    // refused row, and a refused insert counts as an attempt too.
    EXPECT_EQ(h.target.singleRowInserts(), 7);
    // IGNORE: the next table is copied.
    EXPECT_EQ(h.target.rowCount(QStringLiteral("zlast")), 5);
    EXPECT_TRUE(h.logLines().contains(
        QStringLiteral("❌ ERROR [DATA] orders: new row for relation \"orders\" violates check constraint")));

    const auto &last = h.finalEvent();
    EXPECT_EQ(last.getType(), Type::FAILED);
    EXPECT_EQ(last.getCurrentAction(), QStringLiteral("Finished"));
    // The committed first batch of orders counts: the total is what the target holds.
    EXPECT_TRUE(last.getMessage().startsWith(QStringLiteral("Database copy finished! Total rows copied: 1005 ")))
        << last.getMessage().toStdString();

    // Report and rerun profile sit next to the origin profile; the rerun profile reloads with the failed table.
    const QString rerun = engine->getAutoSavedRerunProfileFile();
    const QString report = engine->getAutoSavedErrorReportFile();
    ASSERT_FALSE(rerun.isNull());
    ASSERT_FALSE(report.isNull());
    EXPECT_EQ(QFileInfo(rerun).absolutePath(), QDir(h.folder.path()).absolutePath());
    EXPECT_TRUE(QFileInfo(rerun).fileName().startsWith(QStringLiteral("Replication_Task_rerun_")));
    EXPECT_TRUE(QFileInfo(report).fileName().startsWith(QStringLiteral("Replication_Task_error_report_")));
    const FullProfileConfig loaded = ProfileXmlManager::loadProfile(rerun);
    // Only the table that failed is selected for the rerun; zlast was copied completely and must
    // not be in it.
    EXPECT_EQ(loaded.getSelectedTableNames(), QStringList{QStringLiteral("orders")});
    EXPECT_EQ(loaded.getConflictMode(), ConflictMode::TRUNCATE_ONLY);
    EXPECT_EQ(loaded.getProfileName(), QStringLiteral("[Rerun] Replication Task"));
    EXPECT_EQ(loaded.getDatabaseType(), DatabaseType::POSTGRESQL);
    EXPECT_EQ(loaded.getTargetConfig().getDatabaseType(), DatabaseType::POSTGRESQL);
    QFile html(report);
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(html.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("-- [FAILED ROW #7 OF BATCH]:")));
    // The report must open without fetching anything, so no src attribute may point to the web.
    EXPECT_FALSE(text.contains(QStringLiteral("src=\"http")));
    EXPECT_TRUE(h.logLines().contains(QStringLiteral("💾 Auto-generated Rerun Profile saved to: ") + rerun));
}

// Each failure names the connection it happened on: reading the source or writing the target.
TEST_F(CopyEngineRunTest, FailuresNameTheirSideAndAddress) {
    h.addSourceTable(QStringLiteral("unreadable"), 3);
    h.addSourceTable(QStringLiteral("refused"), 3);
    // A filter the source cannot read: its query fails on the source.
    h.evaluations.insert(
        QStringLiteral("unreadable"),
        RuleEngine::EvaluationResult(false, QStringLiteral("no such column"), QStringLiteral("Rule x"), {}));
    // One table fails while being read and the other while being written, so a single run covers
    // both sides.
    h.target.rejectWhen(QStringLiteral("name"), QStringLiteral("refused-2"));
    auto handler = std::make_shared<ScriptedResolutionHandler>();
    h.makeEngine(handler)->run();
    ASSERT_EQ(handler->asked.size(), 2);
    // Keyed by table name so that the checks do not depend on which table failed first.
    QMap<QString, FailedObjectEntry> byName;
    for (const FailedObjectEntry &entry : handler->asked)
        byName.insert(entry.getObjectName(), entry);
    EXPECT_EQ(byName[QStringLiteral("unreadable")].getSide(), QStringLiteral("source"));
    // The source address ends in the database name src, the target address further down in tgt, so
    // mixing up the two configurations would show.
    EXPECT_EQ(byName[QStringLiteral("unreadable")].getAddress(),
              QStringLiteral("jdbc:postgresql://localhost:5432/src"));
    EXPECT_EQ(byName[QStringLiteral("refused")].getSide(), QStringLiteral("target"));
    EXPECT_EQ(byName[QStringLiteral("refused")].locationText(),
              QStringLiteral("on the target (jdbc:postgresql://localhost:5432/tgt)"));
}

TEST_F(CopyEngineRunTest, IgnoreAllAsksOnceAndKeepsRecording) {
    h.addSourceTable(QStringLiteral("a"), 3);
    h.addSourceTable(QStringLiteral("b"), 3);
    h.addSourceTable(QStringLiteral("c"), 3);
    // Every table has a row with id 2, so this one rule makes all three fail.
    h.target.rejectWhen(QStringLiteral("id"), QStringLiteral("2"));
    auto handler = std::make_shared<ScriptedResolutionHandler>(std::deque{ErrorResolution::IGNORE_ALL});
    auto engine = h.makeEngine(handler);
    engine->run();
    // The first answer settles the later failures without another question, yet each failure is
    // still recorded and logged: one question, three entries.
    EXPECT_EQ(handler->asked.size(), 1);
    EXPECT_EQ(engine->getFailedObjects().size(), 3);
    EXPECT_EQ(h.logLines().filter(QStringLiteral("❌ ERROR [DATA]")).size(), 3);
}

TEST_F(CopyEngineRunTest, CancelAnswerRecordsTheRemainingTablesAndWritesTheFiles) {
    for (const char *name : {"t1", "t2", "t3", "t4"})
        h.addSourceTable(QString::fromLatin1(name), 4);
    // Triggers of the target that fire even in a replicating session, and one switched off before the run.
    h.target.addTrigger(QStringLiteral("t3"), QStringLiteral("audit_always"), QStringLiteral("A"));
    h.target.addTrigger(QStringLiteral("t1"), QStringLiteral("audit_replica"), QStringLiteral("R"));
    h.target.addTrigger(QStringLiteral("t1"), QStringLiteral("audit_off"), QStringLiteral("D"));
    // Taken after the triggers are added and before the run, so that the comparison at the end
    // covers all three states: A, R and D.
    const QStringList triggersBefore = h.target.triggerStates();
    h.target.rejectWhen(QStringLiteral("name"), QStringLiteral("t2-3"));
    auto handler = std::make_shared<ScriptedResolutionHandler>(std::deque{ErrorResolution::CANCEL});
    auto engine = h.makeEngine(handler);
    engine->run();

    const auto failures = engine->getFailedObjects();
    // The refused t2 comes first, followed by t3 and t4, which were never started. t1 was finished
    // before the cancel and is not among them.
    ASSERT_EQ(failures.size(), 3);
    EXPECT_EQ(failures[1].getObjectName(), QStringLiteral("t3"));
    EXPECT_EQ(failures[1].getErrorMessage(), QStringLiteral("Cancelled by user before execution"));
    // No statement was run for t4, so its entry carries no SQL, not even an empty text.
    EXPECT_TRUE(failures[2].getFailedSql().isNull());
    EXPECT_EQ(h.target.rowCount(QStringLiteral("t1")), 4);
    EXPECT_EQ(h.target.rowCount(QStringLiteral("t3")), 0);
    const auto &last = h.finalEvent();
    EXPECT_EQ(last.getType(), Type::FAILED);
    EXPECT_EQ(last.getMessage(),
              QStringLiteral("Replication process stopped by user. Processed with 3 incomplete objects."));
    EXPECT_EQ(last.getCurrentAction(), QStringLiteral("Finished"));
    // A cancel still gives the target back exactly what it had: the switched triggers as they were, the one
    // that was off still off, and the session's own switch undone.
    EXPECT_TRUE(h.logLines().contains(QStringLiteral("Re-enabling foreign keys and triggers on Target...")));
    EXPECT_EQ(h.target.triggerStates(), triggersBefore);
    EXPECT_TRUE(h.target.executed().contains(QStringLiteral("ALTER TABLE eng.t3 DISABLE TRIGGER audit_always")));
    // The run must not touch a trigger that was already off. Switching it off again would be
    // harmless, but switching it back on afterwards would change the target.
    EXPECT_FALSE(h.target.executed().filter(QStringLiteral("audit_off")).size());
    // Comparing the whole list also proves the order, and that the session role is switched once
    // each way.
    EXPECT_EQ(h.target.executed().filter(QStringLiteral("session_replication_role")),
              (QStringList{"SET session_replication_role = 'replica'", "SET session_replication_role = 'origin'"}));
    const FullProfileConfig loaded = ProfileXmlManager::loadProfile(engine->getAutoSavedRerunProfileFile());
    // The failed table and those never reached go into the rerun together, in the order of the
    // run.
    EXPECT_EQ(loaded.getSelectedTableNames(), (QStringList{"t2", "t3", "t4"}));
    EXPECT_EQ(loaded.getDescription(), QStringLiteral("Auto-generated Rerun Profile for 3 failed/remaining tables"));
}

TEST_F(CopyEngineRunTest, CancelAnswerInTableDefinitionPhaseSkipsLaterPhases) {
    for (const char *name : {"t1", "t2", "t3", "t4", "t5"})
        h.addSourceTable(QString::fromLatin1(name), 2);
    // Only the definition of t2 fails, so the cancel falls between a table already created and
    // three still waiting.
    h.target.failStatementsStartingWith(QStringLiteral("CREATE TABLE eng.t2"));
    auto handler = std::make_shared<ScriptedResolutionHandler>(std::deque{ErrorResolution::CANCEL});
    auto engine = h.makeEngine(handler);
    engine->run();
    ASSERT_EQ(handler->asked.size(), 1);
    EXPECT_EQ(handler->asked[0].getObjectType(), QStringLiteral("TABLE_DDL"));
    EXPECT_TRUE(handler->asked[0].getFailedSql().startsWith(QStringLiteral("CREATE TABLE eng.t2")));
    // t1 was recreated empty before the cancel: it needs the rerun as much as the three never reached.
    EXPECT_EQ(h.finalEvent().getMessage(),
              QStringLiteral("Replication process stopped by user. Processed with 5 incomplete objects."));
    // The cancel must end the run before the data phase begins, which is why t1 stays empty
    // although its own definition succeeded.
    EXPECT_TRUE(h.eventsOfType(Type::DATA_STEP).isEmpty());
    EXPECT_EQ(h.target.rowCount(QStringLiteral("t1")), 0);
    const FullProfileConfig loaded = ProfileXmlManager::loadProfile(engine->getAutoSavedRerunProfileFile());
    const QStringList rerun = loaded.getSelectedTableNames();
    // Compared as sets because here only membership matters, not the order of the names.
    EXPECT_EQ(QSet<QString>(rerun.begin(), rerun.end()), (QSet<QString>{"t1", "t2", "t3", "t4", "t5"}));
}

TEST_F(CopyEngineRunTest, UnreachableTargetFailsTheRunAndClosesTheSource) {
    h.addSourceTable(QStringLiteral("a"), 3);
    h.unreachableMessage = QStringLiteral("could not connect to server: Connection refused");
    auto engine = h.makeEngine();
    engine->run();
    const auto &last = h.finalEvent();
    EXPECT_EQ(last.getType(), Type::FAILED);
    // The side that failed and its address, never the password.
    EXPECT_EQ(last.getMessage(),
              QStringLiteral("Execution failed: on the target (jdbc:postgresql://localhost:5432/tgt): "
                             "could not connect to server: Connection refused"));
    EXPECT_EQ(last.getCurrentAction(), QStringLiteral("Failed"));
    EXPECT_TRUE(last.getError() != nullptr);
    // The run failed before any table was begun, so the index stays at 0.
    EXPECT_EQ(last.getCurrentTableIndex(), 0);
    EXPECT_EQ(h.source.openConnections(), 0);
    // Failing to connect must not leak what was opened earlier: the source connection is returned
    // and the pools are closed as in a normal run.
    EXPECT_EQ(h.poolsClosed, 1);
    // This failure belongs to the run and not to a table, so no error report file is expected.
    EXPECT_TRUE(engine->getAutoSavedErrorReportFile().isNull());
}

TEST_F(CopyEngineRunTest, PauseAndCancelFromAnotherThreadStopBetweenRows) {
    h.addSourceTable(QStringLiteral("big"), 5000);
    h.addSourceTable(QStringLiteral("after"), 5);
    h.target.addTrigger(QStringLiteral("big"), QStringLiteral("keep_always"), QStringLiteral("A"));
    std::shared_ptr<PostgreSqlCopyEngine> engine = h.makeEngine();
    QString threadName;
    // Atomic because the engine thread counts while the test thread polls.
    std::atomic<int> batchesSeen{0};
    // The pauses are asked for on the engine thread right after the first and second batches, so that the
    // test never races the engine through the rest of the table.
    h.onEvent = [&](const CopyProgressEvent &event) {
        if (event.getType() == Type::STARTED)
            threadName = QThread::currentThread()->objectName();
        // fetch_add returns the count before adding, so the first two progress events see 0 and 1
        // and ask for a pause, while a third would see 2 and let the run go on.
        if (event.getType() == Type::TABLE_PROGRESS && batchesSeen.fetch_add(1) < 2)
            engine->setPaused(true);
    };
    auto thread = CopyEngineWorker::start(engine);
    while (batchesSeen.load() < 1)
        QThread::msleep(5);
    // The counter rises before setPaused is called, so seeing it at 1 does not yet mean the engine
    // is paused. The wait covers that gap and gives a run that ignored the pause time to copy more
    // rows.
    QThread::msleep(700);
    // Paused after the first batch: nothing moves, and nothing unsent is committed.
    EXPECT_EQ(h.target.rowCount(QStringLiteral("big")), 1000);
    EXPECT_TRUE(engine->isPaused());
    engine->setPaused(false);
    // Waits for the second progress event before sleeping, so the count is read once the engine
    // has asked for its second pause, not while the second batch is still on its way.
    while (batchesSeen.load() < 2)
        QThread::msleep(1);
    QThread::msleep(350);
    EXPECT_EQ(h.target.rowCount(QStringLiteral("big")), 2000);
    const qsizetype atCancel = h.target.rowCount(QStringLiteral("big"));
    // The engine is paused at this point, so the cancel must also wake it from the pause;
    // otherwise the wait below would run out after five seconds.
    engine->cancel();
    ASSERT_TRUE(thread->wait(5000));
    // threadName is a plain string written by the engine thread, so it is read only after that
    // thread has ended.
    EXPECT_EQ(threadName, QStringLiteral("DB-Copier-Worker"));
    // A count that is not a multiple of 1000 would mean that part of a batch was committed.
    EXPECT_EQ(h.target.rowCount(QStringLiteral("big")) % 1000, 0);
    // The cancel must not let a further batch through: the 2000 rows present before it are still
    // the count afterwards.
    EXPECT_EQ(h.target.rowCount(QStringLiteral("big")), atCancel);
    // The table stopped part-way and the one never reached are both left for the rerun.
    const auto failures = engine->getFailedObjects();
    ASSERT_EQ(failures.size(), 2);
    // Not a failure of the table: it is left unfinished, with the rows already committed.
    EXPECT_EQ(failures[0].getErrorMessage(),
              QStringLiteral("Cancelled by user while copying: %1 of its rows are on the target").arg(atCancel));
    EXPECT_EQ(failures[0].getPhase(), QStringLiteral("DATA"));
    EXPECT_EQ(failures[1].getObjectName(), QStringLiteral("after"));
    EXPECT_EQ(failures[1].getErrorMessage(), QStringLiteral("Cancelled by user before execution"));
    EXPECT_TRUE(h.logLines().contains(QStringLiteral("Copy process was cancelled by user.")));
    // Leaving the run by the cancel signal restores the target's switched triggers on the way out.
    EXPECT_EQ(h.target.triggerStates(), QStringList{"big.keep_always=A"});
    // The trigger has to come back with ENABLE ALWAYS. A plain ENABLE would leave it firing only
    // outside replica sessions, a different state from the A it had.
    EXPECT_EQ(h.target.executed().filter(QStringLiteral("keep_always")),
              (QStringList{"ALTER TABLE eng.big DISABLE TRIGGER keep_always",
                           "ALTER TABLE eng.big ENABLE ALWAYS TRIGGER keep_always"}));
    const auto &last = h.finalEvent();
    EXPECT_EQ(last.getMessage(), QStringLiteral("Process cancelled by user."));
    EXPECT_EQ(last.getCurrentAction(), QStringLiteral("Cancelled"));
    ASSERT_TRUE(last.getOutcome());
    EXPECT_EQ(last.getOutcome()->kind, CopyRunOutcome::Kind::CANCELLED);
    // A cancelled table counts as not finished rather than failed: big and after make two, and no
    // table is counted as failed.
    EXPECT_EQ(last.getOutcome()->tablesNotFinished, 2);
    EXPECT_EQ(last.getOutcome()->tablesFailed, 0);
    EXPECT_EQ(last.getOutcome()->rowsCopied, atCancel);
    EXPECT_EQ(h.target.rowCount(QStringLiteral("after")), 0);
    EXPECT_EQ(h.target.openConnections(), 0);
}

TEST_F(CopyEngineRunTest, FilteredAndSkippedTables) {
    h.addSourceTable(QStringLiteral("filtered"), 40);
    h.addSourceTable(QStringLiteral("skipped"), 10);
    h.config.setConflictMode(ConflictMode::TRUNCATE_ONLY);
    h.target.createTable(QStringLiteral("skipped"), {QStringLiteral("id"), QStringLiteral("name")});
    // This row tells the outcomes apart: emptying the table would leave 0 rows, and copying into
    // it would bring in the ten source rows.
    h.target.addRow(QStringLiteral("skipped"), {db::Value::fromInt(99), db::Value::text(QStringLiteral("keep"))});
    h.evaluations.insert(QStringLiteral("filtered"),
                         RuleEngine::EvaluationResult(false, QStringLiteral("id > 25"), QStringLiteral("Rule id"), {}));
    h.evaluations.insert(QStringLiteral("skipped"),
                         RuleEngine::EvaluationResult(true, QStringLiteral("1=0"), QStringLiteral("Excluded"), {}));
    h.makeEngine()->run();
    // Of ids 1 to 40 the filter id > 25 keeps 26 to 40, which is 15 rows starting at 26.
    EXPECT_EQ(h.target.rowCount(QStringLiteral("filtered")), 15);
    EXPECT_EQ(h.target.rows(QStringLiteral("filtered")).front()[0].toInt(), 26);
    EXPECT_EQ(h.target.rowCount(QStringLiteral("skipped")), 1);
    // The filter is part of the query sent to the source, so unwanted rows are never read.
    EXPECT_TRUE(
        h.logLines().contains(QStringLiteral("Executing Query: SELECT id, name FROM ONLY src.filtered WHERE id > 25")));
    EXPECT_TRUE(h.logLines().contains(QStringLiteral("Skipping data for skipped (Excluded)")));
    EXPECT_EQ(h.finalEvent().getType(), Type::COMPLETED);
}

TEST_F(CopyEngineRunTest, RunKeepsTheRuleProfileItWasStartedWith) {
    h.addSourceTable(QStringLiteral("first"), 10);
    h.addSourceTable(QStringLiteral("second"), 10);
    auto rules = std::make_shared<FilterRuleProfile>();
    h.config.setRuleProfile(rules);
    CopyRunServices services = h.services();
    // The harness's scripted evaluator ignores the configuration, so the rule profile would have
    // no effect with it. The standard one is put in its place.
    services.createRuleEvaluator = CopyRunServices::standard().createRuleEvaluator;
    // The rule step keeps editing the task's profile while the run goes on: before the run thread starts
    // and while the first table is copied.
    PostgreSqlCopyEngine engine(
        h.config,
        [&](const CopyProgressEvent &event) {
            // This fires as each table starts, so SECOND is added twice; the final size of 2 shows
            // that a repeated name is kept once.
            if (event.getType() == Type::TABLE_STARTED)
                rules->addExcludedTable(QStringLiteral("SECOND"));
        },
        nullptr, services);
    // The engine already exists here, so the run must have fixed its rules by the time it was
    // constructed: an engine that read the shared profile later would see this exclusion.
    rules->addExcludedTable(QStringLiteral("FIRST"));
    engine.run();
    EXPECT_EQ(h.target.rowCount(QStringLiteral("first")), 10);
    EXPECT_EQ(h.target.rowCount(QStringLiteral("second")), 10);
    EXPECT_EQ(rules->getExcludedTables().size(), 2) << "the task's own profile keeps the edits";
}

} // namespace

namespace {

// A refused rule fails its table with the refusal before any read reaches the source; the other tables copy.
TEST(CopyEngineRefusedRuleTest, RefusedRuleFailsItsTableWithoutReadingIt) {
    // This test does not use the fixture, so it sets the credential store itself and clears it at
    // the end.
    ProfileXmlManager::setCredentialStore(std::make_shared<InMemoryCredentialStore>());
    CopyEngineHarness h;
    const TableMetadata bad = h.addSourceTable(QStringLiteral("bad"), 5);
    const TableMetadata good = h.addSourceTable(QStringLiteral("good"), 3);
    // The refused table is placed first, so the good one is copied only if the run carries on
    // after the failure.
    h.config.setSelectedTables(QList<TableMetadata>{bad, good});
    const QString refusal = QStringLiteral("The rule CODE = 'x'; DROP TABLE t is not one SQL expression "
                                           "(a statement separator (;) outside a literal); it is not run");
    h.evaluations.insert(QStringLiteral("bad"), RuleEngine::EvaluationResult::refused(refusal));
    auto engine = h.makeEngine();
    engine->run();
    const QList<FailedObjectEntry> failed = engine->getFailedObjects();
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0].getObjectName(), QStringLiteral("bad"));
    // The refusal must arrive word for word, not wrapped in or replaced by a database error.
    EXPECT_EQ(failed[0].getErrorMessage(), refusal);
    EXPECT_EQ(h.target.rows(QStringLiteral("good")).size(), 3u);
    EXPECT_TRUE(h.target.rows(QStringLiteral("bad")).empty());
    // The rule's text would show up among the source's statements if it had been put into a query,
    // so the search for DROP covers everything the source was asked to run.
    for (const QString &sql : h.source.executed())
        EXPECT_FALSE(sql.contains(QStringLiteral("DROP"))) << sql.toStdString();
    ProfileXmlManager::setCredentialStore(nullptr);
}

} // namespace
