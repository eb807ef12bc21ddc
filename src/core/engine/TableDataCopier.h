#pragma once

#include "engine/CopyRunState.h"
#include "engine/RefusedRow.h"
#include "engine/RejectFile.h"
#include "metadata/TableMetadata.h"
#include "model/RowErrorMode.h"
#include "rule/RuleEngine.h"

#include <QList>
#include <QString>
#include <memory>
#include <vector>

namespace palvorenth {

namespace db {
class Connection;
class DbError;
class PreparedStatement;
class ResultSet;
class Value;
} // namespace db
class CopyPhaseHooks;
class BatchQueue;
class DatabaseDialect;
class RowBudget;
struct RowBatch;

// Moves one table's rows in two halves that run at the same time. The reader, on a thread of its own for
// the table, streams the filtered source query (which names the copied columns in the insert's order),
// converts and sanitises each value into the form the insert binds and fills batches; the writer, on the
// engine's thread, hands each batch to the BatchWriter, which sends it through the access layer's batch
// path and commits it, then reports progress. A few batches lie between them (BatchQueue), bounded by
// their count and by the bytes they hold (RowBudget), so neither side waits for the other while memory
// stays flat. A refused batch is rolled back and replayed row by row, so that the failing row can be named
// with its values and nothing of the batch stays; or, where the task skips refused rows, so that its good
// rows go in and the refused ones go to the table's reject file.
class TableDataCopier {
public:
    // The table's figures (rows committed and refused, its reject file) go into load.
    TableDataCopier(CopyRunState &run, CopyRunState::TableLoad &load, CopyPhaseHooks &engine, db::Connection &source,
                    db::Connection &target, const DatabaseDialect &sourceDialect, const DatabaseDialect &targetDialect);

    // Copies only the rows of the table that the predicate holds for: one range of a table that several
    // workers copy at once. The predicate reads the source query's columns, or with overTableRows the
    // table's own rows (what only the table has, such as where a row lies). Empty: every row.
    void setRowRange(const QString &predicate, bool overTableRows = false) {
        m_rowRange = predicate;
        m_rangeOverTableRows = overTableRows;
    }

    // The rows copied; raises TableDataCopyException for database errors, the cancellation signal as it is.
    qint64 copy(TableMetadata &table, const RuleEngine::EvaluationResult &evaluation, const QString &targetSchema,
                int tableIndex, int totalTables, qint64 overallRowsBefore, double progressAtStart);

    // At most about 10,000 bound values per batch, never fewer than 50 rows nor more than configured.
    static int effectiveBatchSize(int configuredBatchSize, int columnCount);
    static QString buildInsertSql(const DatabaseDialect &dialect, const QString &schema, const QString &table,
                                  const QList<ColumnMetadata> &columns);
    // Brings a value into the form the insert binds for its column: a null takes the column's type, a
    // text for a character large object column becomes a character object, other scalars are converted to
    // the column's type where it takes them and stay as they are where it does not.
    static void toBoundForm(db::Value &value, const ColumnMetadata &column, bool characterObjectColumn);
    static bool isCharacterObjectColumn(const ColumnMetadata &column);
    // Sends the statement's pending rows, which must be the kept rows (they are bound again when they are
    // not), and commits them; a refused batch is rolled back and replayed row by row. The rows refused and
    // skipped (SKIP only).
    static RefusedRows sendBatch(db::Connection &target, db::PreparedStatement &statement, const QString &insertSql,
                                 const QList<ColumnMetadata> &columns, const std::vector<db::Value> &keptRows,
                                 int rowCount, RowErrorMode mode);
    // Inserts a refused batch's rows one at a time and commits them. TABLE: the first refused row raises
    // TableDataCopyException naming it, with nothing of the batch left behind. SKIP: a row the target
    // refuses for its values is left out and returned, the others go in; a failure that is not the row's
    // (a lost connection, a deadlock) still raises.
    static RefusedRows replayRowByRow(db::Connection &target, const QString &insertSql,
                                      const QList<ColumnMetadata> &columns, const db::Value *rows, int rowCount,
                                      const db::DbError &batchError, RowErrorMode mode = RowErrorMode::TABLE);
    // Whether the error refuses the row for what it holds (a data exception, a constraint, a check option,
    // a trigger's refusal), so that another row may still go in.
    static bool isRowRefusal(const db::DbError &error);
    // The failed SQL that names a refused row (position from 1) and every column's value.
    static QString describeFailedRow(const QString &insertSql, const QList<ColumnMetadata> &columns,
                                     const db::Value *row, int rowPosition);

    // Rows per batch where neither the task nor the target's driver asks for another size.
    static constexpr int DEFAULT_BATCH_ROWS = 1000;
    // From this many rows (by the source's statistics) a table may take larger batches.
    static constexpr qint64 LARGE_TABLE_ROWS = 100000;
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
        qint64 budgetBytes;
    };

    QList<ColumnMetadata> copiedColumns(TableMetadata &table, const QString &sourceSchema, const QString &targetSchema);
    // Rows per batch of this table through this insert.
    int batchSizeFor(const db::PreparedStatement &insert, int columnCount) const;
    // Runs on the reader thread; every outcome ends with queue.finish(), an error with the error itself.
    // Values are read by position: the query names the columns in the insert's order.
    void readRows(db::ResultSet &rows, const QList<ColumnMetadata> &columns, int batchSize, const RowBudget &budget,
                  int configuredFetchSize, const QString &query, BatchQueue &queue) noexcept;
    // Runs on the engine thread; the rows written, or the first error of either side.
    qint64 writeRows(BatchQueue &queue, db::PreparedStatement &insert, const TableWrite &write);
    // Counts a committed batch and writes its refused rows to the table's reject file.
    void batchCommitted(const TableWrite &write, const RowBatch &batch, const RefusedRows &refused, qint64 tableRows);
    void reportProgress(const TableWrite &write, qint64 rowCount);

    CopyRunState &m_run;
    CopyRunState::TableLoad &m_load;
    CopyPhaseHooks &m_engine;
    QString m_rowRange;
    bool m_rangeOverTableRows = false;
    db::Connection &m_source;
    db::Connection &m_target;
    const DatabaseDialect &m_sourceDialect;
    const DatabaseDialect &m_targetDialect;
    std::unique_ptr<RejectFile> m_rejects;
};

} // namespace palvorenth
