/*
 * Circulates a fixed set of row buffers between two threads as pointers in an empty list and a
 * filled queue, both guarded by one mutex. Both sides wait on the same condition variable, and
 * each state change wakes all waiters, so every waiter rechecks its own condition.
 */
#include "engine/BatchQueue.h"

namespace palvorenth {

BatchQueue::BatchQueue(int batchCount, std::size_t valuesPerBatch) : m_batches(static_cast<std::size_t>(batchCount)) {
    m_empty.reserve(m_batches.size());
    for (RowBatch &batch : m_batches) {
        batch.values.resize(valuesPerBatch);
        // These pointers stay valid because m_batches is never resized after construction.
        m_empty.push_back(&batch);
    }
}

RowBatch *BatchQueue::acquireEmpty() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stopped || !m_empty.empty(); });
    // Stop wins even when an empty batch is available.
    if (m_stopped) return nullptr;
    RowBatch *batch = m_empty.back();
    m_empty.pop_back();
    batch->rows = 0;
    return batch;
}

void BatchQueue::publish(RowBatch *batch) {
    {
        std::lock_guard lock(m_mutex);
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

bool BatchQueue::isStopped() const { return m_stopped.load(); }

RowBatch *BatchQueue::takeFilled() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_finished || !m_filled.empty(); });
    // The queue is tested instead of m_finished, so with two batches queued at finish(), two calls
    // still return batches and the third returns null.
    if (m_filled.empty()) return nullptr;
    RowBatch *batch = m_filled.front();
    m_filled.pop_front();
    return batch;
}

void BatchQueue::recycle(RowBatch *batch) {
    {
        std::lock_guard lock(m_mutex);
        m_empty.push_back(batch);
    }
    m_changed.notify_all();
}

std::exception_ptr BatchQueue::readerError() const {
    std::lock_guard lock(m_mutex);
    return m_readerError;
}

void BatchQueue::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_changed.notify_all();
}

} // namespace palvorenth
