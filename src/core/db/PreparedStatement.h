#pragma once

#include "db/DbError.h"
#include "db/ResultSet.h"
#include "db/Value.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;
class QTextStream;

namespace palvorenth::db {

// A statement with positional parameters ("?", counted from 1). Values are bound by type, a bound row
// can be added to a pending batch, and the batch is sent in one go: to the server in one round trip
// where the engine allows (COPY or a pipeline on PostgreSQL, array binding on MariaDB, parameter
// arrays on ODBC).
//
// Batch semantics: the batch succeeds as a whole or raises DbError with the database's SQLSTATE; on a
// connection in manual-commit mode a rollback after the failure leaves none of its rows. The pending
// batch is cleared after every send, successful or not, so the caller can replay its own copy of the
// rows one by one with executeUpdate().
//
// The binding and batch bookkeeping live here; a driver implements the protected hooks.
// Move-only through unique_ptr; the destructor never throws. The connection must outlive it.
class PreparedStatement {
public:
    explicit PreparedStatement(QString sql, int parameterCount);
    PreparedStatement(const PreparedStatement &) = delete;
    PreparedStatement &operator=(const PreparedStatement &) = delete;
    virtual ~PreparedStatement() = default;

    const QString &sql() const { return m_sql; }
    int getParameterCount() const { return m_parameterCount; }

    // --- Binding. Every call raises DbError (07009) for a position outside 1..parameter count.
    void setNull(int index, int typeCode);
    void setString(int index, const QString &value);
    void setBytes(int index, const QByteArray &value);
    void setInt(int index, qint32 value) { setObject(index, Value::fromInt(value)); }
    void setLong(int index, qint64 value) { setObject(index, Value::fromInt(value)); }
    void setDouble(int index, double value) { setObject(index, Value::fromDouble(value)); }
    void setBoolean(int index, bool value) { setObject(index, Value::fromBool(value)); }
    // Reads exactly `length` bytes from the stream (DbError when it ends early).
    void setBinaryStream(int index, QIODevice &stream, qint64 length);
    // Reads exactly `length` characters from the stream (DbError when it ends early).
    void setCharacterStream(int index, QTextStream &stream, qint64 length);
    // Binds a value as it is.
    void setObject(int index, const Value &value);
    // Binds a value converted to a generic SQL type code first; a value the type cannot take raises
    // DbError (22018) and leaves the parameter as it was.
    void setObject(int index, const Value &value, int targetTypeCode);
    // The value that setObject(index, value, targetTypeCode) binds; DbError (22018) where the type cannot
    // take it.
    static Value converted(const Value &value, int targetTypeCode);
    // The same in place; a value already in that form is left untouched, without a copy.
    static void convertInPlace(Value &value, int targetTypeCode);
    void clearParameters();

    // --- Execution.
    // Adds the bound row to the pending batch; every parameter must have been bound.
    void addBatch();
    // Adds rows to the pending batch as they are, parameterCount values each, as if each value had been
    // bound with setObject(index, value) and each row added with addBatch().
    void addBatchRows(const Value *rows, int rowCount);
    void clearBatch();
    int pendingBatchSize() const { return m_batchRows; }
    // Whether a batch sent on a connection in auto-commit mode is one transaction of its own, kept whole
    // or not at all. Then a caller that commits each batch anyway can send it in auto-commit mode and
    // save the round trip of a separate commit. False unless the driver guarantees it.
    virtual bool commitsBatchAsOneTransaction() const { return false; }
    // How many rows of `columnCount` values a batch should hold where the driver has a cheaper way in for
    // large batches than for small ones (PostgreSQL's COPY); 0 where it has none and the caller's size is
    // as good as any.
    virtual int preferredBatchRows(int columnCount) const {
        (void)columnCount;
        return 0;
    }
    // Sends the pending batch; one affected-row count per row (-2 where the engine does not report
    // one). The pending batch is empty afterwards, also when DbError is raised.
    std::vector<qint64> executeBatch();
    // --- Queued batches: the next batch goes out before the server has answered the last.
    // Where the driver can (PostgreSQL's pipeline), queueBatch() sends the pending batch as a transaction of
    // its own and returns without waiting for the answer, so the server works on it while the caller
    // prepares the next. The answers are read in order with collectQueuedBatches(). When a queued batch
    // fails, the server skips every batch queued after it: none of them commits, and the connection is
    // ready for ordinary use again with the failed transaction rolled back. While batches are queued the
    // connection takes no other command: collect them all (keepQueued 0) first.
    struct QueuedBatchAnswers {
        int committed = 0;              // the oldest queued batches, committed in the order they were sent
        std::optional<DbError> failure; // the batch after those failed; every batch queued after it was skipped
    };
    // How many batches may wait for their answers at once: 0 where the driver has no queue.
    int queueCapacity() const { return doQueueCapacity(); }
    // Whether the pending batch went out; false leaves it pending (this batch cannot be queued: the
    // driver has no queue or no room in it, a transaction is open, or its values need another form),
    // for executeBatch().
    bool queueBatch();
    // Reads answers until at most `keepQueued` batches wait for theirs, or a failure ends the queue.
    QueuedBatchAnswers collectQueuedBatches(int keepQueued);
    int queuedBatchCount() const { return doQueuedBatchCount(); }

    // Runs the statement once with the bound row; the affected row count.
    qint64 executeUpdate();
    // Runs the statement as a query on a forward-only, read-only cursor.
    std::unique_ptr<ResultSet> executeQuery();

    void setQueryTimeout(int seconds);
    int getQueryTimeout() const { return m_queryTimeout; }
    void setFetchSize(int rows);
    int getFetchSize() const { return m_fetchSize; }

    virtual void close() = 0;

protected:
    // The rows of a batch lie one after another, parameterCount values each.
    virtual std::vector<qint64> doExecuteBatch(const Value *rows, int rowCount) = 0;
    virtual qint64 doExecuteUpdate(const Value *row) = 0;
    virtual std::unique_ptr<ResultSet> doExecuteQuery(const Value *row) = 0;
    // Queued batches; a driver without a queue keeps these.
    virtual bool doQueueBatch(const Value *, int) { return false; }
    virtual QueuedBatchAnswers doCollectQueuedBatches(int) { return {}; }
    virtual int doQueuedBatchCount() const { return 0; }
    virtual int doQueueCapacity() const { return 0; }

    // The fetch size to use: the one set, or 1000.
    int effectiveFetchSize() const { return m_fetchSize > 0 ? m_fetchSize : 1000; }

private:
    // Forwards the hooks of the statement it wraps.
    friend class PooledPreparedStatement;

    Value &slot(int index);
    void requireAllBound() const;

    QString m_sql;
    int m_parameterCount;
    std::vector<Value> m_params;
    std::vector<bool> m_bound;
    std::vector<Value> m_batch; // m_batchRows * m_parameterCount values, reused between batches
    int m_batchRows = 0;
    int m_queryTimeout = 0;
    int m_fetchSize = 0;
};

} // namespace palvorenth::db
