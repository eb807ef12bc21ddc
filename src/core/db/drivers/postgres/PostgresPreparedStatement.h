#pragma once

#include "db/PreparedStatement.h"

#include <QByteArray>
#include <limits>
#include <optional>
#include <vector>

namespace palvorenth::db {

class PostgresConnection;

// A server-side prepared statement, prepared at first use. Batches of a plain column-list INSERT are sent
// whole in one statement. When every value of the batch has an exact binary form for its column's type
// (which the server describes once), the batch goes as one INSERT ... SELECT unnest(...) with one binary
// array per column: one round trip, and far less work on the server per statement than a COPY of the
// same rows. Batches too large for arrays held in memory go through COPY ... FROM STDIN in binary format,
// and batches with a value without a binary form through COPY in text format. Other batches go through
// one pipeline.
//
// Array batches can also be queued: each goes out in pipeline mode as BEGIN, the array insert and COMMIT,
// followed by a flush request, so the server answers it as soon as it is done while the next one is on its
// way. No sync comes between them, so after a failure the server skips everything queued behind it until
// the sync this statement then sends.
class PostgresPreparedStatement final : public PreparedStatement {
public:
    PostgresPreparedStatement(PostgresConnection &connection, const QString &sql);
    ~PostgresPreparedStatement() override;

    void close() override;
    // A COPY is one statement, and a pipelined batch opens its own transaction when none is open.
    bool commitsBatchAsOneTransaction() const override { return true; }
    // Inserts take batches large enough to go through COPY.
    int preferredBatchRows(int columnCount) const override;

protected:
    std::vector<qint64> doExecuteBatch(const Value *rows, int rowCount) override;
    qint64 doExecuteUpdate(const Value *row) override;
    std::unique_ptr<ResultSet> doExecuteQuery(const Value *row) override;
    bool doQueueBatch(const Value *rows, int rowCount) override;
    QueuedBatchAnswers doCollectQueuedBatches(int keepQueued) override;
    int doQueuedBatchCount() const override { return m_queued; }
    // The server takes queued batches one after another from the socket; the caller sets the depth.
    int doQueueCapacity() const override { return std::numeric_limits<int>::max(); }

private:
    PostgresConnection &connection();
    void ensurePrepared();
    // With a fetch size on a connection in auto-commit mode, the query's rows read through a cursor, a fetch
    // at a time, in a transaction that the result ends; null where that does not apply.
    std::unique_ptr<ResultSet> queryThroughCursor();
    // Fills m_values/m_lengths/m_formats for one row; bytes go in binary format.
    void encodeRow(const Value *row);
    std::vector<qint64> copyBatch(const Value *rows, int rowCount, bool binary);
    // Whether the batch can go in binary form (asks the server for the column types first); `payload`
    // gets an upper bound of the bytes its values take.
    bool binaryBatch(const Value *rows, int rowCount, qint64 &payload);
    // Whether the column types allow the array insert; prepares it at first use.
    bool arrayInsertReady();
    // Fills the parameters of the array insert with one binary array per column.
    void encodeArrays(const Value *rows, int rowCount);
    std::vector<qint64> arrayBatch(const Value *rows, int rowCount);
    // The answer of the oldest queued batch: empty when it committed.
    std::optional<DbError> readQueuedAnswer();
    // Ends the queue with a sync; after a failure, rolls back the transaction it left aborted.
    void leaveQueue();
    std::vector<qint64> pipelineBatch(const Value *rows, int rowCount);

    PostgresConnection *m_connection;
    QString m_serverSql;
    QString m_copyTarget;
    QByteArray m_name;
    QByteArray m_arena;
    QByteArray m_scratch;
    std::vector<unsigned> m_columnTypes; // of the INSERT's parameters, once described
    bool m_described = false;
    QByteArray m_arrayName;           // the prepared array insert, once prepared
    bool m_arrayUnavailable = false;  // a column type without a binary form
    std::vector<QByteArray> m_arrays; // one per column, reused between batches
    int m_queued = 0;                 // queued batches still waiting for their answers
    std::vector<const char *> m_values;
    std::vector<int> m_lengths;
    std::vector<int> m_formats;
};

} // namespace palvorenth::db
