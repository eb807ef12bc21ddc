#include "engine/TableDataCopier.h"

#include "database/common/dialect/DatabaseDialect.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/SqlType.h"
#include "db/TransactionSteps.h"
#include "engine/BatchQueue.h"
#include "engine/BatchWriter.h"
#include "engine/CopyPhaseHooks.h"
#include "engine/CopyProgressEvent.h"
#include "engine/CopyRunState.h"
#include "engine/CopyTaskConfig.h"
#include "engine/RowBudget.h"
#include "engine/TableDataCopyException.h"
#include "logging/Log.h"

#include <algorithm>
#include <thread>

namespace palvorenth {

namespace {

using db::rollbackQuietly;

// How a value is written in the diagnostic text of a refused row. Large values are cut, so that a 5 MB
// document does not become a 5 MB failure entry.
QString describeValue(const db::Value &value) {
    constexpr qsizetype MAX_CHARS = 200;
    using Kind = db::Value::Kind;
    switch (value.kind()) {
    case Kind::Null:
        return QStringLiteral("null");
    case Kind::Blob:
    case Kind::Bytes: {
        const QByteArray &bytes = value.bytesRef();
        QString text = QStringLiteral("<%1 bytes> 0x").arg(bytes.size()) + QString::fromLatin1(bytes.left(32).toHex());
        if (bytes.size() > 32)
            text += QStringLiteral("...");
        return text;
    }
    case Kind::Clob:
    case Kind::Text: {
        const QString &text = value.textRef();
        if (text.size() <= MAX_CHARS)
            return text;
        return text.left(MAX_CHARS) + QStringLiteral("... <%1 characters>").arg(text.size());
    }
    default:
        return value.toString();
    }
}

} // namespace

TableDataCopier::TableDataCopier(CopyRunState &run, CopyRunState::TableLoad &load, CopyPhaseHooks &engine,
                                 db::Connection &source, db::Connection &target, const DatabaseDialect &sourceDialect,
                                 const DatabaseDialect &targetDialect)
    : m_run(run), m_load(load), m_engine(engine), m_source(source), m_target(target), m_sourceDialect(sourceDialect),
      m_targetDialect(targetDialect) {}

int TableDataCopier::effectiveBatchSize(int configuredBatchSize, int columnCount) {
    return std::min(configuredBatchSize, std::max(50, 10000 / std::max(1, columnCount)));
}

QString TableDataCopier::buildInsertSql(const DatabaseDialect &dialect, const QString &schema, const QString &table,
                                        const QList<ColumnMetadata> &columns) {
    QStringList names;
    QStringList marks;
    for (const ColumnMetadata &column : columns) {
        names << dialect.quoteIdentifier(column.getName());
        marks << QStringLiteral("?");
    }
    const QString overriding = dialect.insertOverrideClause();
    return QStringLiteral("INSERT INTO ") + dialect.qualify(schema, table) + QStringLiteral(" (") +
           names.join(QStringLiteral(", ")) + QStringLiteral(") ") +
           (overriding.isEmpty() ? QString() : overriding + QLatin1Char(' ')) + QStringLiteral("VALUES (") +
           marks.join(QStringLiteral(", ")) + QLatin1Char(')');
}

bool TableDataCopier::isCharacterObjectColumn(const ColumnMetadata &column) {
    return column.getDataType() == db::SqlType::CLOB ||
           column.getTypeName().contains(QLatin1String("CLOB"), Qt::CaseInsensitive);
}

void TableDataCopier::toBoundForm(db::Value &value, const ColumnMetadata &column, bool characterObjectColumn) {
    using Kind = db::Value::Kind;
    switch (value.kind()) {
    case Kind::Null:
        value = db::Value::null(column.getDataType());
        return;
    // Large objects and byte arrays go over as they are: the value shares its payload with the result, so
    // nothing is copied on the way to the batch.
    case Kind::Blob:
    case Kind::Bytes:
    case Kind::Clob:
        return;
    case Kind::Text:
        if (characterObjectColumn)
            value = db::Value::clob(value.textRef());
        return;
    default:
        try {
            db::PreparedStatement::convertInPlace(value, column.getDataType());
        } catch (const db::DbError &) {
            // Left as it is: the target may still take it, or refuse it and name the row.
        }
    }
}

QString TableDataCopier::describeFailedRow(const QString &insertSql, const QList<ColumnMetadata> &columns,
                                           const db::Value *row, int rowPosition) {
    QString text = insertSql + QStringLiteral("\n\n-- [FAILED ROW #%1 OF BATCH]:\n-- Parameters: ").arg(rowPosition);
    for (qsizetype c = 0; c < columns.size(); ++c)
        text += QStringLiteral("\n--   ") + columns[c].getName() + QStringLiteral(" = ") + describeValue(row[c]);
    return text;
}

RefusedRows TableDataCopier::sendBatch(db::Connection &target, db::PreparedStatement &statement,
                                       const QString &insertSql, const QList<ColumnMetadata> &columns,
                                       const std::vector<db::Value> &keptRows, int rowCount, RowErrorMode mode) {
    if (rowCount <= 0)
        return {};
    // What goes out is the kept rows, never whatever the statement happens to hold.
    if (statement.pendingBatchSize() != rowCount) {
        statement.clearBatch();
        statement.addBatchRows(keptRows.data(), rowCount);
    }
    try {
        if (statement.commitsBatchAsOneTransaction() && !target.getAutoCommit()) {
            // The batch commits itself, whole or not at all: no separate commit to wait for.
            target.setAutoCommit(true);
            struct BackToManualCommit {
                db::Connection &connection;
                ~BackToManualCommit() {
                    try {
                        connection.setAutoCommit(false);
                    } catch (...) {
                    }
                }
            } back{target};
            statement.executeBatch();
        } else {
            statement.executeBatch();
            if (!target.getAutoCommit())
                target.commit();
        }
        return {};
    } catch (const db::DbError &batchError) {
        rollbackQuietly(target);
        return replayRowByRow(target, insertSql, columns, keptRows.data(), rowCount, batchError, mode);
    }
}

bool TableDataCopier::isRowRefusal(const db::DbError &error) {
    // 22 data exception, 23 integrity constraint, 27 triggered data change, 44 check option, P0 a trigger's
    // RAISE (PostgreSQL). A lost connection, a deadlock or a time-out is no fault of the row.
    static const QStringList ROW_CLASSES{QStringLiteral("22"), QStringLiteral("23"), QStringLiteral("27"),
                                         QStringLiteral("44"), QStringLiteral("P0")};
    return ROW_CLASSES.contains(error.sqlState().left(2));
}

RefusedRows TableDataCopier::replayRowByRow(db::Connection &target, const QString &insertSql,
                                            const QList<ColumnMetadata> &columns, const db::Value *rows, int rowCount,
                                            const db::DbError &batchError, RowErrorMode mode) {
    qCWarning(logEngine).noquote()
        << QStringLiteral("Batch execution encountered driver/database issue (%1), falling back to row-by-row "
                          "execution for %2 rows")
               .arg(batchError.message())
               .arg(rowCount);
    const auto columnCount = static_cast<size_t>(columns.size());
    auto single = target.prepareStatement(insertSql);
    struct Close {
        db::PreparedStatement &statement;
        ~Close() {
            try {
                statement.close();
            } catch (...) {
            }
        }
    } close{*single};
    const bool inTransaction = !target.getAutoCommit();
    RefusedRows refused;
    // Rows of this batch inserted in the open transaction, which a refused row's rollback takes along.
    std::vector<int> inserted;
    for (int r = 0; r < rowCount; ++r) {
        const db::Value *row = rows + static_cast<size_t>(r) * columnCount;
        try {
            for (size_t c = 0; c < columnCount; ++c)
                single->setObject(static_cast<int>(c) + 1, row[c]);
            single->executeUpdate();
            inserted.push_back(r);
        } catch (const db::DbError &rowError) {
            rollbackQuietly(target);
            if (mode != RowErrorMode::SKIP || !isRowRefusal(rowError))
                throw TableDataCopyException(rowError.message(), rowError.sqlState(),
                                             describeFailedRow(insertSql, columns, row, r + 1),
                                             std::current_exception());
            refused.append(RefusedRow{r, rowError});
            if (!inTransaction || inserted.empty())
                continue;
            // The rows before it went with the rollback (some engines abort the whole transaction on a
            // refused statement): they go again, in one batch, and the replay goes on behind them.
            try {
                for (const int good : inserted)
                    single->addBatchRows(rows + static_cast<size_t>(good) * columnCount, 1);
                single->executeBatch();
            } catch (const db::DbError &again) {
                rollbackQuietly(target);
                throw TableDataCopyException(again.message(), again.sqlState(), insertSql, std::current_exception());
            }
        }
    }
    if (inTransaction)
        target.commit();
    if (refused.isEmpty()) {
        qCInfo(logEngine).noquote()
            << QStringLiteral("Successfully recovered batch via row-by-row execution (%1 rows)").arg(rowCount);
    } else {
        qCInfo(logEngine).noquote() << QStringLiteral("Recovered batch via row-by-row execution (%1 rows, %2 refused "
                                                      "and left out)")
                                           .arg(rowCount)
                                           .arg(refused.size());
    }
    return refused;
}

QList<ColumnMetadata> TableDataCopier::copiedColumns(TableMetadata &table, const QString &sourceSchema,
                                                     const QString &targetSchema) {
    m_engine.inspectVirtualColumns(m_source, m_target, m_sourceDialect, m_targetDialect, table, sourceSchema,
                                   targetSchema);
    QList<ColumnMetadata> columns;
    for (const ColumnMetadata &column : table.getColumns())
        if (!column.isVirtualColumn())
            columns.append(column);
    return columns;
}

void TableDataCopier::readRows(db::ResultSet &rows, const QList<ColumnMetadata> &columns, int batchSize,
                               const RowBudget &budget, int configuredFetchSize, const QString &query,
                               BatchQueue &queue) noexcept {
    try {
        const auto columnCount = static_cast<size_t>(columns.size());
        std::vector<bool> characterObject(columnCount);
        for (size_t c = 0; c < columnCount; ++c)
            characterObject[c] = isCharacterObjectColumn(columns[static_cast<qsizetype>(c)]);
        // What the rows read so far held, so that the fetch size follows the rows' real size.
        qint64 bytesRead = 0;
        qint64 rowsRead = 0;
        int fetchSize = -1;
        RowBatch *batch = nullptr;
        // A cancel or a writer that gave up ends the reading at once; the batch being filled is dropped.
        while (!m_engine.isCancelled() && !queue.isStopped()) {
            if (!batch && !(batch = queue.acquireEmpty()))
                break;
            if (!rows.next()) {
                if (batch->rows > 0)
                    queue.publish(batch);
                else
                    queue.recycle(batch);
                break;
            }
            db::Value *slot = batch->values.data() + static_cast<size_t>(batch->rows) * columnCount;
            qint64 rowBytes = 0;
            rows.readRow(slot, static_cast<int>(columnCount));
            for (size_t c = 0; c < columnCount; ++c) {
                const ColumnMetadata &column = columns[static_cast<qsizetype>(c)];
                m_engine.sanitizeValueForTarget(m_targetDialect, slot[c], column);
                toBoundForm(slot[c], column, characterObject[c]);
                rowBytes += RowBudget::valueBytes(slot[c]);
            }
            batch->bytes += rowBytes;
            bytesRead += rowBytes;
            // Looked at after rows 1, 2, 4, 8 ... and then every 1024 rows.
            ++rowsRead;
            if ((rowsRead & (rowsRead - 1)) == 0 || rowsRead % 1024 == 0) {
                const int wanted = budget.fetchSizeFor(bytesRead, rowsRead, configuredFetchSize);
                if (wanted != fetchSize)
                    rows.setFetchSize(fetchSize = wanted);
            }
            if (++batch->rows == batchSize || batch->bytes >= budget.batchBytes()) {
                batch->full = true;
                queue.publish(batch);
                batch = nullptr;
            }
        }
        queue.finish();
    } catch (const db::DbError &e) {
        // A failure while reading names the source and its query, so it is never taken for the target's.
        try {
            throw TableDataCopyException(e.message(), e.sqlState(), query, std::current_exception(), true);
        } catch (...) {
            queue.finish(std::current_exception());
        }
    } catch (...) {
        queue.finish(std::current_exception());
    }
}

qint64 TableDataCopier::writeRows(BatchQueue &queue, db::PreparedStatement &insert, const TableWrite &write) {
    const RowErrorMode mode = m_run.task.getRowErrorMode();
    qint64 tableRows = 0;
    BatchWriter::Hooks hooks;
    hooks.sendNow = [&](db::PreparedStatement &statement, const RowBatch &batch) {
        return m_engine.executeBatchWithFallback(m_target, statement, write.insertSql, write.columns, batch.values,
                                                 batch.rows);
    };
    hooks.replay = [&](const RowBatch &batch, const db::DbError &batchError) {
        return replayRowByRow(m_target, write.insertSql, write.columns, batch.values.data(), batch.rows, batchError,
                              mode);
    };
    hooks.committed = [&](const RowBatch &batch, const RefusedRows &refused) {
        tableRows += batch.rows - refused.size();
        batchCommitted(write, batch, refused, tableRows);
    };
    BatchWriter writer(insert, queue, BATCHES_IN_FLIGHT, std::move(hooks));
    try {
        while (true) {
            // Pause and cancel wait for the answers of the batches already sent, so that what the run
            // reports as committed is what the target holds.
            if (m_engine.isCancelled() || m_engine.isPaused())
                writer.settle(0);
            m_engine.checkCancellation();
            m_engine.waitIfPaused();
            RowBatch *batch = queue.tryTakeFilled();
            // The batches waiting for their answers hold the byte budget, so the reader waits for them to be
            // given back: their answers are read before waiting for the reader.
            if (!batch && writer.sentCount() > 0 && queue.bytesInUse() >= write.budgetBytes)
                writer.settle(0);
            if (!batch)
                batch = queue.takeFilled();
            if (!batch)
                break;
            // A cancel while waiting for the batch: nothing of it is bound.
            if (m_engine.isCancelled()) {
                writer.settle(0);
                m_engine.checkCancellation();
            }
            writer.send(batch);
        }
        writer.settle(0);
    } catch (...) {
        writer.settleQuietly();
        throw;
    }
    // Whole batches read before a source error are in; the rows after the last of them are not.
    if (std::exception_ptr readerError = queue.readerError())
        std::rethrow_exception(readerError);
    m_engine.checkCancellation();
    return writer.rowCount();
}

void TableDataCopier::batchCommitted(const TableWrite &write, const RowBatch &batch, const RefusedRows &refused,
                                     qint64 tableRows) {
    m_load.rowsCommitted += batch.rows - refused.size();
    if (!refused.isEmpty()) {
        if (!m_rejects)
            m_rejects = std::make_unique<RejectFile>(m_run.rejectFilePath(write.table.getTableName()), write.columns);
        m_rejects->write(batch.values.data(), refused);
        m_run.recordRefusedRows(m_load, refused.size(), m_rejects->path());
    }
    if (batch.full)
        reportProgress(write, tableRows);
}

void TableDataCopier::reportProgress(const TableWrite &write, qint64 rowCount) {
    const QString &tableName = write.table.getTableName();
    m_engine.emitEvent(CopyProgressEvent(
        CopyProgressEvent::EventType::TABLE_PROGRESS, tableName, write.tableIndex, write.totalTables, rowCount,
        m_load.expectedRows, write.overallRowsBefore + rowCount, QStringLiteral("Copied %1 rows...").arg(rowCount),
        nullptr, write.progressAtStart,
        QStringLiteral("Copying Data (%1/%2): %3").arg(write.tableIndex).arg(write.totalTables).arg(tableName),
        m_engine.getFailedObjects()));
}

int TableDataCopier::batchSizeFor(const db::PreparedStatement &insert, int columnCount) const {
    const CopyTaskConfig &config = m_run.task;
    const int configured = config.getBatchSize() > 0 ? config.getBatchSize() : DEFAULT_BATCH_ROWS;
    const int size = effectiveBatchSize(configured, columnCount);
    // A large table whose task sets no size of its own takes the batches the target's driver takes best
    // (fewer commits, and on PostgreSQL COPY's cheaper way in); a small one keeps small batches, which cost
    // it little. The byte budget still closes a batch of wide rows early.
    if (config.isBatchSizeSet() || m_load.expectedRows < LARGE_TABLE_ROWS)
        return size;
    return std::max(size, insert.preferredBatchRows(columnCount));
}

qint64 TableDataCopier::copy(TableMetadata &table, const RuleEngine::EvaluationResult &evaluation,
                             const QString &targetSchema, int tableIndex, int totalTables, qint64 overallRowsBefore,
                             double progressAtStart) {
    const CopyTaskConfig &config = m_run.task;
    const QString sourceSchema = config.getSourceConfig().getSchemaName();
    const QString &tableName = table.getTableName();

    // The generated columns are known first: the query reads only the columns the insert writes.
    const QList<ColumnMetadata> columns = copiedColumns(table, sourceSchema, targetSchema);
    if (columns.isEmpty()) {
        m_engine.emitLog(QStringLiteral("Table %1 has only virtual columns. Skipping data copy.").arg(tableName));
        return 0;
    }
    QString query = evaluation.getSelectQuery(&m_sourceDialect, sourceSchema, table);
    // One key range of the table: the rule-filtered rows, narrowed by the range as a query of their own so
    // that the range cannot change how the rule's clause reads.
    if (!m_rowRange.isEmpty() && m_rangeOverTableRows) {
        // The same columns from the same rows, the range beside the rule's clause (kept whole, on lines of
        // its own, so that nothing in it can join the range).
        const QString &where = evaluation.getWhereClause();
        query =
            QStringLiteral("SELECT ") + RuleEngine::EvaluationResult::selectList(&m_sourceDialect, table.getColumns()) +
            QStringLiteral(" FROM ") + m_sourceDialect.ownRowsOf(sourceSchema, tableName) + QStringLiteral(" WHERE ") +
            (where.isEmpty() ? m_rowRange : QStringLiteral("(\n%1\n) AND %2").arg(where, m_rowRange));
    } else if (!m_rowRange.isEmpty()) {
        query = QStringLiteral("SELECT * FROM (%1) palvorenth_rows WHERE %2").arg(query, m_rowRange);
    }
    m_engine.emitLog(QStringLiteral("Executing Query: %1").arg(query));
    const QString insertSql = buildInsertSql(m_targetDialect, targetSchema, tableName, columns);
    const int configuredFetch = config.getFetchSize() > 0 ? config.getFetchSize() : 1000;
    // The writer keeps the batches it sent until their answers come, for a replay.
    const int batchCount = QUEUED_BATCHES + BATCHES_IN_FLIGHT;
    const RowBudget budget(RowBudget::TABLE_BYTES, batchCount);

    std::unique_ptr<db::PreparedStatement> select;
    std::unique_ptr<db::ResultSet> rows;
    try {
        select = m_source.prepareStatement(query);
        select->setFetchSize(budget.initialFetchSize(columns, configuredFetch));
        rows = select->executeQuery();
    } catch (const db::DbError &e) {
        throw TableDataCopyException(e.message(), e.sqlState(), query, std::current_exception(), true);
    }
    if (rows->getColumnCount() != columns.size())
        throw TableDataCopyException(QStringLiteral("The source query returned %1 columns where %2 were named")
                                         .arg(rows->getColumnCount())
                                         .arg(columns.size()),
                                     QStringLiteral("HY000"), query, nullptr, true);

    std::unique_ptr<db::PreparedStatement> insert;
    qint64 rowCount = 0;
    try {
        insert = m_target.prepareStatement(insertSql);
        const int batchSize = batchSizeFor(*insert, static_cast<int>(columns.size()));
        BatchQueue queue(batchCount, static_cast<size_t>(batchSize) * static_cast<size_t>(columns.size()),
                         budget.tableBytes());
        // The reader never outlives the table: whichever way the writer leaves, the reader is told to stop
        // and joined before the source statements close.
        struct Reader {
            BatchQueue &queue;
            std::thread thread;
            ~Reader() {
                queue.stop();
                thread.join();
            }
        } reader{queue,
                 std::thread([&] { readRows(*rows, columns, batchSize, budget, configuredFetch, query, queue); })};
        const TableWrite write{table,       columns,           insertSql,       batchSize,          tableIndex,
                               totalTables, overallRowsBefore, progressAtStart, budget.tableBytes()};
        rowCount = writeRows(queue, *insert, write);
    } catch (const TableDataCopyException &e) {
        // Whatever was bound but not sent must not reach the target with a later commit.
        if (e.isOnSource())
            rollbackQuietly(m_target);
        throw;
    } catch (const db::DbError &e) {
        // Whatever was bound but not sent must not reach the target with a later commit.
        rollbackQuietly(m_target);
        throw TableDataCopyException(e.message(), e.sqlState(), insertSql, std::current_exception());
    } catch (...) {
        rollbackQuietly(m_target);
        throw;
    }
    try {
        rows->close();
        insert->close();
        select->close();
    } catch (const db::DbError &e) {
        qCDebug(logEngine).noquote() << "Closing the copy statements failed:" << e.message();
    }
    return rowCount;
}

} // namespace palvorenth
