/*
 * Drives a BatchWriter on one thread against a FakeDatabase and checks which rows landed and what
 * the counters say after some batches or rows were refused. A test makes a rig, scripts the
 * target's refusals, builds the writer over the rig's insert and queue, and calls sendBatches,
 * which fills, publishes, sends and finally settles. The writer reports back through the rig's
 * hooks, which send or replay through TableDataCopier and add up committed and refused rows. The
 * refusals must be scripted before sending, and the rig must outlive the writer because the hooks
 * hold its address.
 */
#include "engine/BatchWriter.h"

#include "FakeDatabase.h"
#include "db/SqlType.h"
#include "engine/BatchQueue.h"
#include "engine/TableDataCopier.h"
#include "metadata/ColumnMetadata.h"

#include <gtest/gtest.h>

using namespace palvorenth;
using namespace palvorenth::test;

namespace {

constexpr int ROWS_PER_BATCH = 10;
const QString SQL = QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)");

// The batch writer on its own, over a fake target that queues batches, fails some of them transiently and
// turns some down for queuing in the middle of the stream.
struct WriterRig {
    FakeDatabase target;
    std::unique_ptr<db::Connection> connection;
    std::unique_ptr<db::PreparedStatement> insert;
    QList<ColumnMetadata> columns{ColumnMetadata(QStringLiteral("id"), QStringLiteral("int4"), db::SqlType::INTEGER, 10,
                                                 0, false, QString(), QString()),
                                  ColumnMetadata(QStringLiteral("name"), QStringLiteral("varchar"),
                                                 db::SqlType::VARCHAR, 20, 0, true, QString(), QString())};
    // The second number is values per batch: ten rows of two columns make 20. Row r keeps its id
    // at 2r and its name at 2r + 1, so the last row ends at index 19.
    BatchQueue queue{6, ROWS_PER_BATCH * 2};
    qint64 committedRows = 0;
    qint64 refusedRows = 0;

    WriterRig() {
        target.createTable(QStringLiteral("t"), {});
        target.setQueuesBatches(true);
        connection = target.connect();
        // TABLE mode expects nothing of a refused batch to stay. With auto-commit on, the rows
        // accepted before the refused one in a row-by-row replay would remain.
        connection->setAutoCommit(false);
        insert = connection->prepareStatement(SQL);
    }

    // Both sending paths get the same mode, so a refused row is treated alike whether its batch is
    // sent at once or replayed.
    BatchWriter::Hooks hooks(RowErrorMode mode = RowErrorMode::TABLE) {
        BatchWriter::Hooks h;
        h.sendNow = [this, mode](db::PreparedStatement &statement, const RowBatch &batch) {
            return TableDataCopier::sendBatch(*connection, statement, SQL, columns, batch.values, batch.rows, mode);
        };
        h.replay = [this, mode](const RowBatch &batch, const db::DbError &error) {
            return TableDataCopier::replayRowByRow(*connection, SQL, columns, batch.values.data(), batch.rows, error,
                                                   mode);
        };
        // A batch of ten with two refused rows adds 8 to committedRows and 2 to refusedRows.
        h.committed = [this](const RowBatch &batch, const RefusedRows &refused) {
            committedRows += batch.rows - refused.size();
            refusedRows += refused.size();
        };
        return h;
    }

    // Sends `batches` batches of ROWS_PER_BATCH rows with ids counting from 1, then waits for every answer.
    void sendBatches(BatchWriter &writer, int batches) {
        int id = 0;
        for (int b = 0; b < batches; ++b) {
            RowBatch *batch = queue.acquireEmpty();
            // The loop raises batch->rows together with r, so it relies on acquireEmpty handing
            // out a batch whose rows is 0.
            for (int r = 0; r < ROWS_PER_BATCH; ++r, ++batch->rows) {
                ++id;
                batch->values[static_cast<size_t>(r) * 2] = db::Value::fromInt(id);
                batch->values[static_cast<size_t>(r) * 2 + 1] = db::Value::text(QStringLiteral("row-%1").arg(id));
            }
            queue.publish(batch);
            writer.send(queue.takeFilled());
        }
        writer.settle(0);
    }

    QList<qint64> ids() const {
        QList<qint64> out;
        for (const auto &row : target.rows(QStringLiteral("t")))
            out << row[0].toInt();
        return out;
    }
};

QList<qint64> idsUpTo(int count) {
    QList<qint64> out;
    for (int i = 1; i <= count; ++i)
        out << i;
    return out;
}

TEST(BatchWriterTest, TransientFailuresAndBatchesThatCannotBeQueuedLoseNothingAndCountOnlyWhatLanded) {
    struct Case {
        const char *name;
        int failingQueued; // the queued batch that fails as a whole once (0: none)
        int unqueuable;    // the queue attempt turned down (0: none)
    };
    const Case cases[] = {
        {"refused, the next cannot be queued", 1, 2},
        {"refused with another in flight, the next cannot be queued", 2, 4},
        {"refused, the last cannot be queued", 5, 6},
        {"the first cannot be queued, a later one refused", 3, 1},
        {"cannot be queued, nothing refused", 0, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriterRig rig;
        rig.target.refuseQueuedBatchOnce(c.failingQueued);
        rig.target.refuseToQueueAttempt(c.unqueuable);
        BatchWriter writer(*rig.insert, rig.queue, 2, rig.hooks());
        rig.sendBatches(writer, 6);
        // The ids are compared unsorted, so a batch that overtakes another fails the test just as
        // a lost or doubled row does.
        EXPECT_EQ(rig.ids(), idsUpTo(6 * ROWS_PER_BATCH));
        EXPECT_EQ(writer.rowCount(), 6 * ROWS_PER_BATCH);
        // The hook's total must agree with the writer's own. A batch counted both when it failed
        // and when it was sent again would show as 70 instead of 60.
        EXPECT_EQ(rig.committedRows, 6 * ROWS_PER_BATCH);
        EXPECT_EQ(writer.sentCount(), 0);
        // Every batch went back to the queue: all six can be taken again.
        for (int i = 0; i < 6; ++i)
            EXPECT_NE(rig.queue.acquireEmpty(), nullptr);
    }
}

TEST(BatchWriterTest, RefusedRowStopsTheTableOrIsSkippedWhileTheGoodRowsOfItsBatchLand) {
    for (const RowErrorMode mode : RowErrorMode::values()) {
        SCOPED_TRACE(mode.name().toStdString());
        WriterRig rig;
        // Rows 17 and 19 of the second batch, and row 42 of the fifth, are refused for their values.
        for (const char *refused : {"row-17", "row-19", "row-42"})
            rig.target.rejectWhen(QStringLiteral("name"), QString::fromLatin1(refused));
        BatchWriter writer(*rig.insert, rig.queue, 2, rig.hooks(mode));
        if (mode == RowErrorMode::TABLE) {
            EXPECT_THROW(rig.sendBatches(writer, 5), db::DbError);
            // The error cuts sendBatches short, so its closing settle cannot be counted on; the
            // writer is settled here before the target is read.
            writer.settleQuietly();
            // The batch before the refused one stays; nothing of the refused one does.
            EXPECT_EQ(rig.ids(), idsUpTo(ROWS_PER_BATCH));
            EXPECT_EQ(writer.rowCount(), ROWS_PER_BATCH);
        } else {
            rig.sendBatches(writer, 5);
            QList<qint64> expected = idsUpTo(5 * ROWS_PER_BATCH);
            for (const qint64 id : {17, 19, 42})
                expected.removeOne(id);
            QList<qint64> landed = rig.ids();
            // Only which rows landed matters here, not the order they arrived in.
            std::sort(landed.begin(), landed.end());
            EXPECT_EQ(landed, expected);
            // Five batches of ten less the three refused rows.
            EXPECT_EQ(writer.rowCount(), 47);
            EXPECT_EQ(rig.committedRows, 47);
            EXPECT_EQ(rig.refusedRows, 3);
        }
    }
}

} // namespace
