#include "engine/CopyRunOutcome.h"

#include <gtest/gtest.h>

namespace palvorenth {
namespace {

FailedObjectEntry failure(const char *name, const char *type) {
    return FailedObjectEntry(QString::fromLatin1(name), QString::fromLatin1(type), QStringLiteral("DATA"),
                             QStringLiteral("refused"), QString(), QString(), 0);
}

TEST(CopyRunOutcomeTest, EveryTableIsDoneFailedOrNotFinishedExactlyOnce) {
    using Kind = CopyRunOutcome::Kind;
    // a: done; b: its definition failed (ignored), then its data copied: failed; c: refused its first batch;
    // d: failed after some batches; e: being copied at the cancel; f: never reached; g: only an index failed.
    const QStringList tables = {"a", "b", "c", "d", "e", "f", "g", "a"};
    const QList<FailedObjectEntry> failures = {failure("b", "TABLE_DDL"),  failure("c", "TABLE_DATA"),
                                               failure("d", "TABLE_DATA"), failure("e", "TABLE_DATA"),
                                               failure("f", "TABLE_DATA"), failure("idx (g)", "INDEX")};
    const CopyRunOutcome outcome =
        CopyRunOutcome::tally(Kind::CANCELLED, tables, failures, {"a", "b", "g"}, {"e", "f"}, {"d"}, 1995050, 3);
    EXPECT_EQ(outcome.tablesTotal, 7) << "a table named twice counts once";
    EXPECT_EQ(outcome.tablesDone, 2);
    EXPECT_EQ(outcome.tablesFailed, 3);
    EXPECT_EQ(outcome.tablesRefusedBeforeData, 2);
    EXPECT_EQ(outcome.tablesNotFinished, 2);
    EXPECT_EQ(outcome.failureCount, 6);
    EXPECT_TRUE(outcome.isCancelled());
    EXPECT_FALSE(outcome.isSuccess());
    EXPECT_EQ(outcome.figuresText(),
              QStringLiteral("Tables: 2 of 7 done, 3 failed (2 before any data), 2 not finished. "
                             "Rows: 1,995,050 copied, 3 refused."));

    const CopyRunOutcome clean = CopyRunOutcome::tally(Kind::COMPLETED, {"a"}, {}, {"a"}, {}, {}, 10, 0);
    EXPECT_TRUE(clean.isSuccess());
    EXPECT_EQ(clean.figuresText(), QStringLiteral("Tables: 1 of 1 done. Rows: 10 copied, 0 refused."));
}

} // namespace
} // namespace palvorenth
