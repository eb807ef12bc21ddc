#pragma once

#include "engine/RefusedRow.h"

#include <deque>
#include <functional>

namespace palvorenth {

namespace db {
class PreparedStatement;
} // namespace db
class BatchQueue;
struct RowBatch;

// Sends a table's batches through one prepared insert and knows at every moment which batch the
// statement's pending rows belong to: none, or exactly one (`m_bound`). Every step that empties the
// pending rows (a send, a queued send, dropping them before a replay) clears that mark, and every send
// binds its batch again unless the mark names it. So a batch can never go out with the rows of another,
// nor with none, and a batch is counted only once the target has answered for its own rows.
//
// Where the target's driver queues batches, up to `inFlight` of them are sent before their answers come.
// A refused queued batch is replayed row by row (the target skipped every batch queued behind it), and
// those behind it are sent again in order.
class BatchWriter {
public:
    struct Hooks {
        // Sends the statement's pending rows, which are those of the batch, and commits them; a refused
        // batch is replayed row by row. Raises when the batch cannot go in; returns the rows refused and
        // skipped.
        std::function<RefusedRows(db::PreparedStatement &insert, const RowBatch &batch)> sendNow;
        // Replays a refused queued batch row by row; raises or returns like sendNow.
        std::function<RefusedRows(const RowBatch &batch, const db::DbError &batchError)> replay;
        // The batch is committed, without the refused rows. Called before the batch goes back to the queue.
        std::function<void(const RowBatch &batch, const RefusedRows &refused)> committed;
    };

    BatchWriter(db::PreparedStatement &insert, BatchQueue &queue, int inFlight, Hooks hooks);
    BatchWriter(const BatchWriter &) = delete;
    BatchWriter &operator=(const BatchWriter &) = delete;

    // Takes the batch over: sends it (queued where the driver can) and gives it back to the queue once
    // its answer came.
    void send(RowBatch *batch);
    // Reads answers until at most `keepSent` sent batches wait for theirs.
    void settle(int keepSent);
    // On the way out after an error: counts what committed and gives every kept batch back.
    void settleQuietly() noexcept;

    // Rows the target has committed, refused rows left out.
    qint64 rowCount() const { return m_rowCount; }
    int sentCount() const { return static_cast<int>(m_sent.size()); }

private:
    void bind(const RowBatch &batch);
    void dropBound();
    void sendNow(RowBatch *batch);
    void committed(RowBatch *batch, const RefusedRows &refused);
    RowBatch *takeOldestSent();
    void recycleSent() noexcept;

    db::PreparedStatement &m_insert;
    BatchQueue &m_queue;
    int m_inFlight;
    Hooks m_hooks;
    const RowBatch *m_bound = nullptr;
    std::deque<RowBatch *> m_sent;
    qint64 m_rowCount = 0;
};

} // namespace palvorenth
