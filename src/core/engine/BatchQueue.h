#pragma once

#include "db/Value.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <vector>

namespace palvorenth {

// One batch of rows read from the source: `rows` rows of the same column count, one after another.
// The value slots are kept between batches, so a reused batch allocates nothing.
struct RowBatch {
    std::vector<db::Value> values;
    int rows = 0;
    // What the batch's values hold, as RowBudget counts it.
    qint64 bytes = 0;
    // Closed because it reached its row or byte bound, not because the rows ran out.
    bool full = false;
};

// The hand-over between the thread that reads a table's rows and the one that writes them: a fixed set
// of batch buffers going round, filled ones in the order they were filled. Because the set is fixed, the
// reader can run at most that many batches ahead of the writer, and memory stays the same whatever the
// table size. The bytes the batches in use hold are bounded too: the reader gets no new batch while those
// filled and not yet given back hold the budget or more, so a table of large documents keeps only a few
// of them in flight (always at least one).
//
// The reader takes empty batches, fills and publishes them, and ends with finish() (with its error, if
// it failed). The writer takes filled batches in order and gives them back; stop() tells the reader to
// give up (the writer failed or was cancelled) and wakes it if it waits.
class BatchQueue {
public:
    // A byte budget of 0 bounds the batches by their count only.
    BatchQueue(int batchCount, std::size_t valuesPerBatch, qint64 byteBudget = 0);
    BatchQueue(const BatchQueue &) = delete;
    BatchQueue &operator=(const BatchQueue &) = delete;

    // ---- reader side ----
    // An empty batch to fill, waiting while every batch is in use; null once stop() was called.
    RowBatch *acquireEmpty();
    // Whether acquireEmpty() would return at once: a batch is free and the bytes in flight leave room.
    bool hasRoomForABatch() const;
    void publish(RowBatch *batch);
    // No more batches will come; a non-null error is handed to the writer after the batches before it.
    void finish(std::exception_ptr error = nullptr);
    bool isStopped() const;

    // ---- writer side ----
    // The next filled batch, waiting for one; null once the reader finished and every batch was taken.
    RowBatch *takeFilled();
    // The next filled batch if one is there, else null at once.
    RowBatch *tryTakeFilled();
    void recycle(RowBatch *batch);
    // Bytes held by the batches published and not yet given back.
    qint64 bytesInUse() const;
    // The reader's error, once takeFilled() returned null.
    std::exception_ptr readerError() const;
    void stop();

    // A batch holding this much is emptied of its values when given back.
    static constexpr qint64 LARGE_BATCH_BYTES = 1 << 20;

private:
    bool roomForABatchLocked() const;

    std::vector<RowBatch> m_batches;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<RowBatch *> m_empty;
    std::deque<RowBatch *> m_filled;
    qint64 m_byteBudget;
    qint64 m_bytesInUse = 0;
    bool m_finished = false;
    std::atomic<bool> m_stopped{false};
    std::exception_ptr m_readerError;
};

} // namespace palvorenth
