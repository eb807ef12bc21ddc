#include "CopyEngineHarness.h"
#include "engine/BatchQueue.h"
#include "engine/CopyEngineWorker.h"
#include "engine/RowBudget.h"
#include "engine/TableDataCopier.h"
#include "profile/InMemoryCredentialStore.h"
#include "profile/ProfileXmlManager.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

using namespace palvorenth;
using namespace palvorenth::test;
using Type = CopyProgressEvent::EventType;

namespace {

// Run twice: with a target that answers each batch as it is sent, and with one that queues batches and
// answers later (the writer then has batches in flight).
class ReaderWriterCopyTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ProfileXmlManager::setCredentialStore(std::make_shared<InMemoryCredentialStore>());
        h.target.setQueuesBatches(queued());
    }
    static bool queued() { return GetParam(); }
    // Rows the target holds once a pause asked for after the first batch's progress takes hold: with
    // batches in flight, those sent behind the first are answered before the writer stops.
    static qint64 committedAtPause() { return queued() ? 1000 * (1 + TableDataCopier::BATCHES_IN_FLIGHT) : 1000; }
    // Rows read once the reader has filled every batch buffer behind those.
    static qint64 readWhenQueueFull() {
        return committedAtPause() + 1000 * (TableDataCopier::QUEUED_BATCHES + TableDataCopier::BATCHES_IN_FLIGHT);
    }
    void TearDown() override { ProfileXmlManager::setCredentialStore(nullptr); }

    // Waits until the condition holds; false after five seconds.
    static bool waitFor(const std::function<bool()> &condition) {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > 5000)
                return false;
            QThread::msleep(2);
        }
        return true;
    }

    CopyEngineHarness h;
};

TEST(BatchQueueTest, HandsBatchesOverInOrderAndBoundsTheReader) {
    BatchQueue queue(2, 3);
    RowBatch *first = queue.acquireEmpty();
    RowBatch *second = queue.acquireEmpty();
    ASSERT_NE(first, second);
    EXPECT_EQ(first->values.size(), 3u);
    first->rows = 1;
    second->rows = 2;
    queue.publish(first);
    queue.publish(second);

    // Every batch is in use: a third acquire waits until the writer gives one back.
    EXPECT_FALSE(queue.hasRoomForABatch());
    RowBatch *third = nullptr;
    std::thread reader([&] { third = queue.acquireEmpty(); });
    EXPECT_EQ(queue.takeFilled(), first);
    queue.recycle(first);
    reader.join();
    EXPECT_EQ(third, first);
    EXPECT_EQ(third->rows, 0);

    // The reader's error comes after the batches published before it.
    queue.finish(std::make_exception_ptr(std::runtime_error("read failed")));
    EXPECT_EQ(queue.takeFilled(), second);
    EXPECT_EQ(queue.takeFilled(), nullptr);
    EXPECT_NE(queue.readerError(), nullptr);
}

TEST(BatchQueueTest, StopReleasesAWaitingReader) {
    BatchQueue queue(1, 1);
    queue.publish(queue.acquireEmpty());
    std::thread reader([&] { EXPECT_EQ(queue.acquireEmpty(), nullptr); });
    QThread::msleep(20);
    queue.stop();
    reader.join();
    EXPECT_TRUE(queue.isStopped());
}

TEST(BatchQueueTest, BatchesInFlightAreBoundedByTheirBytes) {
    // Room for four batches by count, but only 100 bytes in flight.
    BatchQueue queue(4, 1, 100);
    RowBatch *first = queue.acquireEmpty();
    first->bytes = 60;
    queue.publish(first);
    RowBatch *second = queue.acquireEmpty(); // 60 of 100 in use: one more may start
    second->bytes = 70;
    queue.publish(second);
    EXPECT_EQ(queue.bytesInUse(), 130);
    EXPECT_FALSE(queue.hasRoomForABatch()) << "a batch is free, but the budget is spent";
    std::atomic<bool> acquired{false};
    std::thread reader([&] {
        RowBatch *third = queue.acquireEmpty();
        acquired = third != nullptr;
    });
    RowBatch *taken = queue.takeFilled();
    ASSERT_EQ(taken, first);
    queue.recycle(taken); // 70 in use
    reader.join();
    EXPECT_TRUE(acquired.load());
    EXPECT_EQ(queue.bytesInUse(), 70);
}

TEST_P(ReaderWriterCopyTest, LargeValuesCloseBatchesByBytesAndStillArriveWhole) {
    // Values of 1M characters (2 MB as the program holds them): a batch closes at its share of the byte
    // budget, long before its 1000 rows.
    TableMetadata table = h.addSourceTable(QStringLiteral("docs"), 0);
    const QString big = QString(1 << 20, QLatin1Char('d'));
    for (int i = 1; i <= 20; ++i)
        h.source.addRow(QStringLiteral("docs"), {db::Value::fromInt(i), db::Value::text(big + QString::number(i))});
    h.makeEngine()->run();

    const RowBudget budget(RowBudget::TABLE_BYTES,
                           TableDataCopier::QUEUED_BATCHES + TableDataCopier::BATCHES_IN_FLIGHT);
    const qint64 rowBytes = (big.size() + 2) * 2;
    const int perBatch = static_cast<int>((budget.batchBytes() + rowBytes - 1) / rowBytes);
    ASSERT_LT(perBatch, 20);
    QStringList expected;
    for (int sent = 0; sent < 20; sent += perBatch)
        expected << QStringLiteral("docs:%1").arg(std::min(perBatch, 20 - sent));
    EXPECT_EQ(h.target.batches().filter(QStringLiteral("docs:")), expected);
    const auto rows = h.target.rows(QStringLiteral("docs"));
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows[19][1].toString(), big + QStringLiteral("20"));
    EXPECT_EQ(h.finalEvent().getOverallCopiedRows(), 20);
}

TEST_P(ReaderWriterCopyTest, SmallTablesAndTheBatchEdges) {
    struct Case {
        int rows;
        QStringList batches;
        int progressEvents;
    };
    const QList<Case> cases{
        {0, {}, 0}, {1, {"t1:1"}, 0}, {1000, {"t1000:1000"}, 1}, {1001, {"t1001:1000", "t1001:1"}, 1}};
    for (const Case &c : cases)
        h.addSourceTable(QStringLiteral("t%1").arg(c.rows), c.rows);
    h.makeEngine()->run();

    EXPECT_EQ(h.finalEvent().getType(), Type::COMPLETED);
    const auto completed = h.eventsOfType(Type::TABLE_COMPLETED);
    ASSERT_EQ(completed.size(), cases.size());
    const auto progress = h.eventsOfType(Type::TABLE_PROGRESS);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        const QString name = QStringLiteral("t%1").arg(c.rows);
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(h.target.rowCount(name), c.rows);
        EXPECT_EQ(h.target.batches().filter(QRegularExpression(QStringLiteral("^%1:").arg(name))), c.batches);
        EXPECT_EQ(completed[i].getCurrentTableCopiedRows(), c.rows);
        qsizetype seen = 0;
        for (const auto &p : progress)
            seen += p.getCurrentTable() == name ? 1 : 0;
        EXPECT_EQ(seen, c.progressEvents);
    }
    // Rows arrive in source order.
    const auto rows = h.target.rows(QStringLiteral("t1001"));
    for (size_t r = 0; r < rows.size(); ++r)
        ASSERT_EQ(rows[r][0].toInt(), static_cast<qint64>(r) + 1);
}

TEST_P(ReaderWriterCopyTest, RefusedBatchWhileTheReaderIsAheadKeepsOnlyTheWholeBatchesBeforeIt) {
    h.addSourceTable(QStringLiteral("orders"), 12000);
    h.addSourceTable(QStringLiteral("zlast"), 5);
    h.target.rejectWhen(QStringLiteral("name"), QStringLiteral("orders-3007"));
    auto handler = std::make_shared<ScriptedResolutionHandler>();
    std::shared_ptr<PostgreSqlCopyEngine> engine = h.makeEngine(handler);
    // Held after the first batch until the reader has filled the queue, so the refused batch is sent while
    // the reader is several batches ahead.
    std::atomic<bool> pausedOnce{false};
    h.onEvent = [&](const CopyProgressEvent &event) {
        if (event.getType() == Type::TABLE_PROGRESS && !pausedOnce.exchange(true))
            engine->setPaused(true);
    };
    auto thread = CopyEngineWorker::start(engine);
    ASSERT_TRUE(waitFor([&] { return h.source.rowsRead() >= readWhenQueueFull(); }));
    engine->setPaused(false);
    ASSERT_TRUE(thread->wait(5000));

    ASSERT_EQ(handler->asked.size(), 1);
    const FailedObjectEntry &entry = handler->asked.first();
    EXPECT_EQ(entry.getObjectName(), QStringLiteral("orders"));
    EXPECT_EQ(entry.getErrorCode(), QStringLiteral("23514"));
    EXPECT_TRUE(entry.getFailedSql().contains(QStringLiteral("-- [FAILED ROW #7 OF BATCH]:")));
    EXPECT_TRUE(entry.getFailedSql().contains(QStringLiteral("--   id = 3007")));
    EXPECT_EQ(h.target.rowCount(QStringLiteral("orders")), 3000);
    EXPECT_EQ(h.target.batches().filter(QStringLiteral("orders:")).size(), 4);
    // IGNORE: the next table runs in full.
    EXPECT_EQ(h.target.rowCount(QStringLiteral("zlast")), 5);
    EXPECT_EQ(h.eventsOfType(Type::TABLE_COMPLETED).size(), 1);
    EXPECT_EQ(h.source.openConnections(), 0);
}

TEST_P(ReaderWriterCopyTest, BatchRefusedWholeIsReplayedAndThoseSentBehindItGoAgainInOrder) {
    h.addSourceTable(QStringLiteral("orders"), 8000);
    // Only a queuing target refuses: the fourth batch, with the fifth already sent behind it.
    h.target.refuseQueuedBatchOnce(4);
    auto handler = std::make_shared<ScriptedResolutionHandler>();
    h.makeEngine(handler)->run();

    EXPECT_EQ(h.finalEvent().getType(), Type::COMPLETED);
    EXPECT_TRUE(handler->asked.isEmpty());
    EXPECT_EQ(h.target.singleRowInserts(), queued() ? 1000 : 0);
    const auto rows = h.target.rows(QStringLiteral("orders"));
    ASSERT_EQ(rows.size(), 8000u);
    for (size_t r = 0; r < rows.size(); ++r)
        ASSERT_EQ(rows[r][0].toInt(), static_cast<qint64>(r) + 1);
    // Progress never runs ahead of the target and never goes back.
    qint64 previous = 0;
    for (const CopyProgressEvent &p : h.eventsOfType(Type::TABLE_PROGRESS)) {
        EXPECT_GT(p.getCurrentTableCopiedRows(), previous);
        previous = p.getCurrentTableCopiedRows();
    }
    EXPECT_EQ(previous, 8000);
}

TEST_P(ReaderWriterCopyTest, TransientRefusalWhileTheNextBatchCannotBeQueuedLosesNoRow) {
    h.addSourceTable(QStringLiteral("orders"), 5000);
    // The first queued batch fails as a whole (a deadlock, say), and the second cannot be queued, so it waits
    // for the first one's answer bound to the statement.
    h.target.refuseQueuedBatchOnce(1);
    h.target.refuseToQueueAttempt(2);
    auto handler = std::make_shared<ScriptedResolutionHandler>();
    h.makeEngine(handler)->run();

    EXPECT_TRUE(handler->asked.isEmpty());
    const auto rows = h.target.rows(QStringLiteral("orders"));
    ASSERT_EQ(rows.size(), 5000u);
    for (size_t r = 0; r < rows.size(); ++r)
        ASSERT_EQ(rows[r][0].toInt(), static_cast<qint64>(r) + 1);
    EXPECT_EQ(h.eventsOfType(Type::TABLE_COMPLETED).first().getCurrentTableCopiedRows(), 5000);
    EXPECT_EQ(h.finalEvent().getOverallCopiedRows(), 5000);
}

TEST_P(ReaderWriterCopyTest, SourceErrorMidTableCommitsNothingAfterTheLastWholeBatch) {
    struct Case {
        int failAfter;
        qsizetype kept;
    };
    for (const Case &c : {Case{2500, 2000}, Case{2000, 2000}, Case{0, 0}}) {
        SCOPED_TRACE(c.failAfter);
        CopyEngineHarness run;
        run.target.setQueuesBatches(queued());
        run.addSourceTable(QStringLiteral("broken"), 3500);
        run.addSourceTable(QStringLiteral("zlast"), 3);
        run.source.failReadingAfter(QStringLiteral("broken"), c.failAfter);
        auto handler = std::make_shared<ScriptedResolutionHandler>();
        run.makeEngine(handler)->run();

        ASSERT_EQ(handler->asked.size(), 1);
        EXPECT_EQ(handler->asked.first().getObjectName(), QStringLiteral("broken"));
        EXPECT_EQ(handler->asked.first().getErrorMessage(),
                  QStringLiteral("server closed the connection unexpectedly"));
        EXPECT_EQ(handler->asked.first().getErrorCode(), QStringLiteral("08006"));
        EXPECT_EQ(run.target.rowCount(QStringLiteral("broken")), c.kept);
        EXPECT_EQ(run.target.singleRowInserts(), 0);
        EXPECT_EQ(run.target.rowCount(QStringLiteral("zlast")), 3);
        EXPECT_EQ(run.source.openConnections(), 0);
    }
}

TEST_P(ReaderWriterCopyTest, PauseAndCancelWhileTheQueueIsFull) {
    h.addSourceTable(QStringLiteral("big"), 20000);
    h.addSourceTable(QStringLiteral("after"), 5);
    std::shared_ptr<PostgreSqlCopyEngine> engine = h.makeEngine();
    std::atomic<bool> pausedOnce{false};
    h.onEvent = [&](const CopyProgressEvent &event) {
        if (event.getType() == Type::TABLE_PROGRESS && !pausedOnce.exchange(true))
            engine->setPaused(true);
    };
    auto thread = CopyEngineWorker::start(engine);
    ASSERT_TRUE(waitFor([&] { return h.source.rowsRead() >= readWhenQueueFull(); }));
    // Paused with a full queue: the reader waits for a free batch and the writer sends nothing. Every batch
    // sent has its answer, and the progress shown is what the target holds.
    QThread::msleep(300);
    EXPECT_EQ(h.source.rowsRead(), readWhenQueueFull());
    EXPECT_EQ(h.target.rowCount(QStringLiteral("big")), committedAtPause());
    EXPECT_EQ(h.eventsOfType(Type::TABLE_PROGRESS).last().getCurrentTableCopiedRows(), committedAtPause());

    engine->cancel();
    ASSERT_TRUE(thread->wait(5000));
    EXPECT_EQ(h.target.rowCount(QStringLiteral("big")), committedAtPause());
    EXPECT_EQ(h.source.rowsRead(), readWhenQueueFull());
    EXPECT_EQ(h.target.rowCount(QStringLiteral("after")), 0);
    // The table being copied and the one never reached are both recorded for the rerun, neither as failed.
    const auto failures = engine->getFailedObjects();
    ASSERT_EQ(failures.size(), 2);
    EXPECT_EQ(failures[0].getErrorMessage(), QStringLiteral("Cancelled by user while copying: %1 of its rows are on "
                                                            "the target")
                                                 .arg(committedAtPause()));
    EXPECT_EQ(h.finalEvent().getOverallCopiedRows(), committedAtPause());
    EXPECT_EQ(failures[1].getObjectName(), QStringLiteral("after"));
    EXPECT_EQ(failures[1].getErrorMessage(), QStringLiteral("Cancelled by user before execution"));
    EXPECT_EQ(h.finalEvent().getMessage(), QStringLiteral("Process cancelled by user."));
    EXPECT_EQ(h.source.openConnections(), 0);
    EXPECT_EQ(h.target.openConnections(), 0);
}

INSTANTIATE_TEST_SUITE_P(Target, ReaderWriterCopyTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("QueuingTarget") : std::string("AnsweringTarget");
                         });

} // namespace
