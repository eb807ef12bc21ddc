#include "engine/BatchWriter.h"

#include "db/PreparedStatement.h"
#include "engine/BatchQueue.h"

#include <algorithm>

namespace palvorenth {

BatchWriter::BatchWriter(db::PreparedStatement &insert, BatchQueue &queue, int inFlight, Hooks hooks)
    : m_insert(insert), m_queue(queue), m_inFlight(std::max(1, inFlight)), m_hooks(std::move(hooks)) {}

void BatchWriter::bind(const RowBatch &batch) {
    if (m_bound == &batch && m_insert.pendingBatchSize() == batch.rows)
        return;
    m_insert.clearBatch();
    m_bound = nullptr;
    m_insert.addBatchRows(batch.values.data(), batch.rows);
    m_bound = &batch;
}

void BatchWriter::dropBound() {
    m_insert.clearBatch();
    m_bound = nullptr;
}

void BatchWriter::send(RowBatch *batch) {
    // Bound first, so that the binding happens while the target still works on the batches sent before.
    bind(*batch);
    settle(std::min(m_insert.queueCapacity(), m_inFlight) - 1);
    // A refused batch among those answered took the bound rows with it: bound again.
    bind(*batch);
    if (m_insert.queueCapacity() > 0 && m_insert.queueBatch()) {
        m_bound = nullptr;
        m_sent.push_back(batch);
        return;
    }
    // This batch cannot be queued: it goes the ordinary way, after the answers of those before it.
    settle(0);
    sendNow(batch);
}

void BatchWriter::sendNow(RowBatch *batch) {
    bind(*batch);
    RefusedRows refused;
    try {
        refused = m_hooks.sendNow(m_insert, *batch);
    } catch (...) {
        // The statement's pending rows are gone after a send, whatever its outcome.
        dropBound();
        throw;
    }
    dropBound();
    committed(batch, refused);
}

void BatchWriter::settle(int keepSent) {
    const db::PreparedStatement::QueuedBatchAnswers answers = m_insert.collectQueuedBatches(std::max(0, keepSent));
    for (int i = 0; i < answers.committed; ++i)
        committed(takeOldestSent(), {});
    if (!answers.failure)
        return;
    // The refused batch is replayed row by row, which names the failing row; the target skipped every batch
    // sent after it, so they go again, in order, once it is in. All of that goes through the statement, so
    // whatever was bound for the next batch is dropped first (send() binds it again).
    dropBound();
    RowBatch *refused = takeOldestSent();
    RefusedRows refusedRows;
    try {
        refusedRows = m_hooks.replay(*refused, *answers.failure);
    } catch (...) {
        m_queue.recycle(refused);
        recycleSent();
        throw;
    }
    committed(refused, refusedRows);
    while (!m_sent.empty()) {
        RowBatch *skipped = takeOldestSent();
        try {
            sendNow(skipped);
        } catch (...) {
            m_queue.recycle(skipped);
            recycleSent();
            throw;
        }
    }
}

void BatchWriter::settleQuietly() noexcept {
    try {
        const db::PreparedStatement::QueuedBatchAnswers answers = m_insert.collectQueuedBatches(0);
        for (int i = 0; i < answers.committed; ++i)
            committed(takeOldestSent(), {});
    } catch (...) {
    }
    recycleSent();
    m_bound = nullptr;
}

void BatchWriter::committed(RowBatch *batch, const RefusedRows &refused) {
    m_rowCount += batch->rows - refused.size();
    try {
        m_hooks.committed(*batch, refused);
    } catch (...) {
        m_queue.recycle(batch);
        throw;
    }
    m_queue.recycle(batch);
}

RowBatch *BatchWriter::takeOldestSent() {
    RowBatch *batch = m_sent.front();
    m_sent.pop_front();
    return batch;
}

void BatchWriter::recycleSent() noexcept {
    for (RowBatch *batch : m_sent)
        m_queue.recycle(batch);
    m_sent.clear();
}

} // namespace palvorenth
