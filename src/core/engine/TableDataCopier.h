#pragma once

#include "metadata/TableMetadata.h"
#include "rule/RuleEngine.h"

#include <QList>
#include <QString>

#include <deque>
#include <vector>

namespace palvorenth {

namespace db {
class Connection;
class DbError;
class PreparedStatement;
class ResultSet;
class Value;
} // namespace db
class AbstractCopyEngine;
class BatchQueue;
class DatabaseDialect;
struct RowBatch;

// Moves one table's rows in two halves that run at the same time. The reader, on a thread of its own for
// the table, streams the filtered source query, converts and sanitises each value into the form the insert
// binds and fills batches; the writer, on the engine's thread, adds each batch to the prepared insert as it
// is, sends it through the access layer's batch path and commits it, then reports progress. A few batches lie between them (BatchQueue),
// so neither side waits for the other while memory stays flat. A refused batch is rolled back and replayed
// row by row, so that the failing row can be named with its values and nothing of the batch stays.
//
// Where the target's driver can queue batches, the writer sends the next batch before the answer to the
// last one has come, so the target works while the writer binds. Each batch still commits on its own and
// in order; rows count as copied only once their batch's answer came. A refused queued batch makes the
// target skip those sent after it: it is replayed row by row, and they are sent again behind it.
class TableDataCopier {
public:
    TableDataCopier(AbstractCopyEngine &engine, db::Connection &source, db::Connection &target,
                    const DatabaseDialect &sourceDialect, const DatabaseDialect &targetDialect);

    // The rows copied; raises TableDataCopyException for database errors, the cancellation signal as it is.
    qint64 copy(TableMetadata &table, const RuleEngine::EvaluationResult &evaluation, const QString &targetSchema, int tableIndex,
                int totalTables, qint64 overallRowsBefore, double progressAtStart);

    // At most about 10,000 bound values per batch, never fewer than 50 rows nor more than configured.
    static int effectiveBatchSize(int configuredBatchSize, int columnCount);
    static QString buildInsertSql(const DatabaseDialect &dialect, const QString &schema, const QString &table,
                                  const QList<ColumnMetadata> &columns);
    // Brings a value into the form the insert binds for its column: a null takes the column's type, a
    // text for a character large object column becomes a character object, other scalars are converted to
    // the column's type where it takes them and stay as they are where it does not.
    static void toBoundForm(db::Value &value, const ColumnMetadata &column, bool characterObjectColumn);
    static bool isCharacterObjectColumn(const ColumnMetadata &column);
    static void sendBatch(db::Connection &target, db::PreparedStatement &statement,
                          const QString &insertSql, const QList<ColumnMetadata> &columns,
                          const std::vector<db::Value> &keptRows, int rowCount);
    // Inserts a refused batch's rows one at a time and commits them; the first refused row raises
    // TableDataCopyException naming it, with nothing of the batch left behind.
    static void replayRowByRow(db::Connection &target, const QString &insertSql,
                               const QList<ColumnMetadata> &columns, const db::Value *rows, int rowCount,
                               const db::DbError &batchError);
    // The failed SQL that names a refused row (position from 1) and every column's value.
    static QString describeFailedRow(const QString &insertSql, const QList<ColumnMetadata> &columns,
                                     const db::Value *row, int rowPosition);

    // How many batches go round between the reader and the writer.
    static constexpr int QUEUED_BATCHES = 4;
    // How many sent batches may wait for their answers at once, where the target's driver queues them: the
    // target always has the next one while the writer binds the one after.
    static constexpr int BATCHES_IN_FLIGHT = 2;

private:
    // What the writer needs to know about the table it writes.
    struct TableWrite {
        const TableMetadata &table;
        const QList<ColumnMetadata> &columns;
        const QString &insertSql;
        int batchSize;
        int tableIndex;
        int totalTables;
        qint64 overallRowsBefore;
        double progressAtStart;
    };

    // The writer's batches between the queue and the target: those sent and not yet answered are kept,
    // oldest first, until the answer says they committed or must go again.
    struct BatchWriter {
        TableDataCopier &copier;
        BatchQueue &queue;
        db::PreparedStatement &insert;
        const TableWrite &write;
        std::deque<RowBatch *> sent;
        qint64 rowCount = 0;

        void send(RowBatch *batch);
        // Reads answers until at most `keepSent` sent batches wait for theirs; a refused one is replayed
        // and those behind it sent again. False when that dropped the rows bound for the next batch.
        bool settle(int keepSent);
        // On the way out after an error: counts what committed and gives every kept batch back.
        void settleQuietly() noexcept;

    private:
        void sendNow(RowBatch *batch);
        void committed(RowBatch *batch);
        RowBatch *takeOldestSent();
        void recycleSent() noexcept;
    };

    static void bindBatch(db::PreparedStatement &insert, const RowBatch &batch);
    QList<ColumnMetadata> copiedColumns(TableMetadata &table, const QString &sourceSchema,
                                        const QString &targetSchema);
    static std::vector<int> resultPositions(db::ResultSet &rows, const QList<ColumnMetadata> &columns);
    // Runs on the reader thread; every outcome ends with queue.finish(), an error with the error itself.
    void readRows(db::ResultSet &rows, const std::vector<int> &positions, const QList<ColumnMetadata> &columns,
                  int batchSize, const QString &query, BatchQueue &queue) noexcept;
    // Runs on the engine thread; the rows written, or the first error of either side.
    qint64 writeRows(BatchQueue &queue, db::PreparedStatement &insert, const TableWrite &write);
    void reportProgress(const TableWrite &write, qint64 rowCount);

    AbstractCopyEngine &m_engine;
    db::Connection &m_source;
    db::Connection &m_target;
    const DatabaseDialect &m_sourceDialect;
    const DatabaseDialect &m_targetDialect;
};

} // namespace palvorenth
