/*
 * Feeds hand-made progress events with hand-set times into a ledger and checks what it concludes
 * about each table and about the whole run. Tables are announced with expect(), events follow
 * through offer() in the order a run would send them, and the queries are asked at a time the test
 * names, so no clock is involved. How many tables may be in progress at once depends on the worker
 * count given to the constructor, and that decides whether a new start ends an earlier table.
 */
#include "engine/session/RunTableLedger.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace palvorenth {
namespace {

using Type = CopyProgressEvent::EventType;
using State = RunTableStatus::State;

// Only the figures the tests vary are parameters; the other arguments are the same for every
// event. The time is not part of the event but goes to offer() beside it.
CopyProgressEvent event(Type type, const QString &table, qint64 tableRows, qint64 tableTotal, qint64 overall,
                        const QList<FailedObjectEntry> &failures = {}) {
    return CopyProgressEvent(type, table, 1, 3, tableRows, tableTotal, overall, QString(), nullptr, -1, QString(),
                             failures);
}

FailedObjectEntry failure(const QString &name, const QString &type) {
    return FailedObjectEntry(name, type, QStringLiteral("DATA"), QStringLiteral("refused"), {}, {}, 0);
}

// Uses EXPECT and a fallback because ASSERT cannot be used in a function that returns a value. An
// unknown table is recorded as a failure and the test goes on without following a null pointer.
State stateOf(const RunTableLedger &ledger, const QString &table) {
    const RunTableStatus *status = ledger.table(table);
    EXPECT_NE(status, nullptr) << table.toStdString();
    return status ? status->state : State::WAITING;
}

// Three workers: three tables copy at once, each keeps its own rows, rate and time, and a fourth start does not
// end any of them.
TEST(RunTableLedgerTest, SeveralTablesInProgressAtOnceKeepTheirOwnFigures) {
    RunTableLedger ledger(3);
    for (const char *name : {"orders", "lines", "customers", "notes"})
        ledger.expect(QString::fromLatin1(name));
    ledger.offer(event(Type::TABLE_STARTED, QStringLiteral("orders"), 0, 10'000, 0), 0);
    ledger.offer(event(Type::TABLE_STARTED, QStringLiteral("lines"), 0, 30'000, 0), 0);
    ledger.offer(event(Type::TABLE_STARTED, QStringLiteral("customers"), 0, 2'000, 0), 500);
    ledger.offer(event(Type::TABLE_PROGRESS, QStringLiteral("orders"), 4'000, 10'000, 4'000), 2'000);
    ledger.offer(event(Type::TABLE_PROGRESS, QStringLiteral("lines"), 6'000, 30'000, 10'000), 2'000);
    // The last argument is the run's total over all tables: 4,000 + 6,000 + 2,000 = 12,000. The
    // estimate below takes its rate from that figure.
    ledger.offer(event(Type::TABLE_COMPLETED, QStringLiteral("customers"), 2'000, 2'000, 12'000), 2'500);
    EXPECT_EQ(ledger.tablesInProgress(), 2);
    ledger.offer(event(Type::TABLE_STARTED, QStringLiteral("notes"), 0, 8'000, 12'000), 3'000);

    EXPECT_EQ(ledger.tablesInProgress(), 3);
    EXPECT_EQ(stateOf(ledger, QStringLiteral("orders")), State::COPYING);
    EXPECT_EQ(stateOf(ledger, QStringLiteral("lines")), State::COPYING);
    EXPECT_EQ(stateOf(ledger, QStringLiteral("customers")), State::DONE);
    EXPECT_EQ(stateOf(ledger, QStringLiteral("notes")), State::COPYING);
    EXPECT_EQ(ledger.table(QStringLiteral("orders"))->rowsCopied, 4'000);
    EXPECT_EQ(ledger.table(QStringLiteral("lines"))->rowsCopied, 6'000);
    // The rate is taken at the time asked about, not at the last event: 6,000 rows from 0 to 3,000
    // ms are 2,000 a second.
    EXPECT_EQ(ledger.table(QStringLiteral("lines"))->rowsPerSecond(3'000), 2'000.0);
    // Started at 500 and completed at 2,500, so it stays at 2,000 ms even when asked at 60,000.
    EXPECT_EQ(ledger.table(QStringLiteral("customers"))->elapsedMs(60'000), 2'000) << "an ended table's time stands";

    // 12,000 rows in 3 s; left: 6,000 + 24,000 + 8,000 rows.
    const RunEstimate estimate = ledger.estimate(3'000);
    EXPECT_EQ(estimate.rowsPerSecond, 4'000.0);
    EXPECT_EQ(estimate.remainingSeconds, 10); // 38,000 / 4,000 = 9.5, rounded
    EXPECT_FALSE(estimate.remainingOfTableOnly);
}

// One worker: a table whose data failed or was skipped sends no completion; the next start ends it, by its
// failures. A table refused before its data never starts and is failed. The final event ends the rest.
TEST(RunTableLedgerTest, TablesWithoutACompletionEndByTheNextStartTheirFailuresAndTheFinalEvent) {
    // The last two fields are the states expected after the final event: for the table that never
    // started, and for the one still being copied.
    struct Case {
        const char *name;
        Type finalType;
        CopyRunOutcome::Kind kind;
        State unreached;
        State inProgress;
    };
    const Case cases[] = {
        {"a cancel leaves the rest not finished", Type::FAILED, CopyRunOutcome::Kind::CANCELLED, State::NOT_FINISHED,
         State::NOT_FINISHED},
        {"a run to its end did the structure of the rest", Type::COMPLETED,
         CopyRunOutcome::Kind::COMPLETED_WITH_FAILURES, State::DONE, State::DONE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunTableLedger ledger;
        for (const char *name : {"refused", "broken", "skipped", "current", "unreached"})
            ledger.expect(QString::fromLatin1(name));
        const QList<FailedObjectEntry> ddl = {failure(QStringLiteral("refused"), QStringLiteral("TABLE_DDL"))};
        ledger.offer(event(Type::SCHEMA_STEP, {}, 0, 0, 0, ddl), 0);
        EXPECT_EQ(stateOf(ledger, QStringLiteral("refused")), State::FAILED);
        EXPECT_EQ(ledger.table(QStringLiteral("refused"))->failures, 1);

        ledger.offer(event(Type::TABLE_STARTED, QStringLiteral("broken"), 0, 100, 0, ddl), 0);
        ledger.offer(event(Type::TABLE_PROGRESS, QStringLiteral("broken"), 50, 100, 50, ddl), 100);
        // Events carry the list of failures so far, so the earlier structure failure is repeated
        // in front of the new one.
        const QList<FailedObjectEntry> data =
            ddl + QList<FailedObjectEntry>{failure(QStringLiteral("broken"), QStringLiteral("TABLE_DATA"))};
        ledger.offer(event(Type::TABLE_STARTED, QStringLiteral("skipped"), 0, 0, 50, data), 200);
        EXPECT_EQ(stateOf(ledger, QStringLiteral("broken")), State::FAILED);
        // The table "skipped" ends here with neither a completion nor a failure in the list, which
        // is what tells SKIPPED from FAILED.
        ledger.offer(event(Type::TABLE_STARTED, QStringLiteral("current"), 0, 0, 50, data), 300);
        EXPECT_EQ(stateOf(ledger, QStringLiteral("skipped")), State::SKIPPED);
        EXPECT_EQ(ledger.tablesInProgress(), 1);
        // The table "broken" had 50 of its 100 rows when it failed. "refused" failed too, but no
        // row of it was copied, so it is not in the set.
        EXPECT_EQ(ledger.partlyLoadedTables(), QSet<QString>{QStringLiteral("broken")});

        CopyRunOutcome outcome;
        outcome.kind = c.kind;
        ledger.offer(event(c.finalType, {}, 0, 0, 50, data).withOutcome(outcome), 400);
        EXPECT_EQ(stateOf(ledger, QStringLiteral("current")), c.inProgress);
        EXPECT_EQ(stateOf(ledger, QStringLiteral("unreached")), c.unreached);
        EXPECT_EQ(stateOf(ledger, QStringLiteral("refused")), State::FAILED);
        EXPECT_TRUE(ledger.finalEvent().has_value());
        EXPECT_EQ(ledger.tablesInProgress(), 0);
    }
}

// Counts given up front stay; a table named without one takes its events' count; an unknown count makes the
// run's time left unknown, and the table being copied gives its own instead.
TEST(RunTableLedgerTest, ExpectedRowsComeFromTheFrontEndOrTheEvents) {
    RunTableLedger ledger;
    // UNKNOWN given here is a decision that stands, unlike leaving the count out as the next line
    // does: the 9,999 in a later event must not replace it.
    ledger.expect(QStringLiteral("filtered"), RunTableStatus::UNKNOWN);
    ledger.expect(QStringLiteral("counted"));
    ledger.offer(event(Type::TABLE_STARTED, QStringLiteral("counted"), 0, 5'000, 0), 0);
    ledger.offer(event(Type::TABLE_PROGRESS, QStringLiteral("counted"), 1'000, 5'000, 1'000), 1'000);
    EXPECT_EQ(ledger.table(QStringLiteral("counted"))->rowsExpected, 5'000);
    EXPECT_EQ(ledger.estimate(1'000).remainingSeconds, RunEstimate::UNKNOWN);
    // Naming a table allows an answer for that table alone when the whole run has none: 4,000 rows
    // left at 1,000 a second are 4 seconds.
    const RunEstimate forTable = ledger.estimate(1'000, QStringLiteral("counted"));
    EXPECT_EQ(forTable.remainingSeconds, 4);
    EXPECT_TRUE(forTable.remainingOfTableOnly);

    ledger.offer(event(Type::TABLE_STARTED, QStringLiteral("filtered"), 0, 9'999, 1'000), 1'500);
    EXPECT_EQ(ledger.table(QStringLiteral("filtered"))->rowsExpected, RunTableStatus::UNKNOWN);
    EXPECT_EQ(ledger.estimate(1'500, QStringLiteral("filtered")).remainingSeconds, RunEstimate::UNKNOWN);
}

} // namespace
} // namespace palvorenth
