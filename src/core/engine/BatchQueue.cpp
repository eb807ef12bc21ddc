/*
 * Circulates pointers to a fixed set of RowBatch buffers between two lists, m_empty and m_filled,
 * guarded by one mutex. A batch in neither list belongs to the thread that took it, which works on
 * its contents without the lock. Both sides wait on the same condition variable, so each change
 * wakes all waiters and each rechecks its own condition.
 */
#include "engine/BatchQueue.h"

#include <algorithm>

namespace palvorenth {

BatchQueue::BatchQueue(int batchCount, std::size_t valuesPerBatch, qint64 byteBudget)
    : m_batches(static_cast<std::size_t>(batchCount)), m_byteBudget(byteBudget) {
    m_empty.reserve(m_batches.size());
    for (RowBatch &batch : m_batches) {
        batch.values.resize(valuesPerBatch);
        // These pointers stay valid because m_batches is never resized after construction.
        m_empty.push_back(&batch);
    }
}

bool BatchQueue::roomForABatchLocked() const {
    // The next batch's size is unknown here, so the budget can be overshot: with a budget of 100
    // and 99 in use a batch is still handed out, and publishing 50 bytes makes 149.
    return !m_empty.empty() && (m_byteBudget <= 0 || m_bytesInUse < m_byteBudget);
}

bool BatchQueue::hasRoomForABatch() const {
    std::lock_guard lock(m_mutex);
    return roomForABatchLocked();
}

RowBatch *BatchQueue::acquireEmpty() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stopped || roomForABatchLocked(); });
    if (m_stopped)
        return nullptr;
    RowBatch *batch = m_empty.back();
    m_empty.pop_back();
    batch->rows = 0;
    batch->bytes = 0;
    batch->full = false;
    return batch;
}

void BatchQueue::publish(RowBatch *batch) {
    {
        std::lock_guard lock(m_mutex);
        // recycle() subtracts the same field, so batch->bytes must not change in between.
        m_bytesInUse += batch->bytes;
        m_filled.push_back(batch);
    }
    m_changed.notify_all();
}

void BatchQueue::finish(std::exception_ptr error) {
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_readerError = std::move(error);
    }
    m_changed.notify_all();
}

bool BatchQueue::isStopped() const {
    return m_stopped.load();
}

RowBatch *BatchQueue::takeFilled() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_finished || !m_filled.empty(); });
    if (m_filled.empty())
        return nullptr;
    RowBatch *batch = m_filled.front();
    m_filled.pop_front();
    return batch;
}

RowBatch *BatchQueue::tryTakeFilled() {
    std::lock_guard lock(m_mutex);
    if (m_filled.empty())
        return nullptr;
    RowBatch *batch = m_filled.front();
    m_filled.pop_front();
    return batch;
}

void BatchQueue::recycle(RowBatch *batch) {
    // Large values are let go now rather than when their slots are next written: an idle buffer must not
    // keep a batch of documents alive.
    if (batch->bytes >= LARGE_BATCH_BYTES)
        std::fill(batch->values.begin(), batch->values.end(), db::Value());
    {
        std::lock_guard lock(m_mutex);
        m_bytesInUse -= batch->bytes;
        m_empty.push_back(batch);
    }
    m_changed.notify_all();
}

qint64 BatchQueue::bytesInUse() const {
    std::lock_guard lock(m_mutex);
    return m_bytesInUse;
}

std::exception_ptr BatchQueue::readerError() const {
    std::lock_guard lock(m_mutex);
    return m_readerError;
}

void BatchQueue::stop() {
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex although atomic, otherwise acquireEmpty() could miss the wakeup
        // between its check and its sleep.
        m_stopped = true;
    }
    m_changed.notify_all();
}

} // namespace palvorenth
