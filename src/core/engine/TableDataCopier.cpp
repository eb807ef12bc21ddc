#include "engine/TableDataCopier.h"

#include "database/common/dialect/DatabaseDialect.h"
#include "engine/AbstractCopyEngine.h"
#include "engine/TableDataCopyException.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/TransactionSteps.h"
#include "db/SqlType.h"
#include "logging/Log.h"

#include <algorithm>

namespace palvorenth {

namespace {

using db::rollbackQuietly;

// How a value is written in the diagnostic text of a refused row. Large values are cut, so that a 5 MB
// document does not become a 5 MB failure entry.
QString describeValue(const db::Value &value) {
    constexpr qsizetype MAX_CHARS = 200;
    using Kind = db::Value::Kind;
    switch (value.kind()) {
    case Kind::Null: return QStringLiteral("null");
    case Kind::Blob:
    case Kind::Bytes: {
        const QByteArray &bytes = value.bytesRef();
        QString text = QStringLiteral("<%1 bytes> 0x").arg(bytes.size()) + QString::fromLatin1(bytes.left(32).toHex());
        if (bytes.size() > 32) text += QStringLiteral("...");
        return text;
    }
    case Kind::Clob:
    case Kind::Text: {
        const QString &text = value.textRef();
        if (text.size() <= MAX_CHARS) return text;
        return text.left(MAX_CHARS) + QStringLiteral("... <%1 characters>").arg(text.size());
    }
    default: return value.toString();
    }
}

} // namespace

TableDataCopier::TableDataCopier(AbstractCopyEngine &engine, db::Connection &source, db::Connection &target,
                                 const DatabaseDialect &sourceDialect, const DatabaseDialect &targetDialect)
    : m_engine(engine), m_source(source), m_target(target), m_sourceDialect(sourceDialect),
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

void TableDataCopier::bindValue(db::PreparedStatement &statement, int position, const db::Value &value,
                                const ColumnMetadata &column) {
    using Kind = db::Value::Kind;
    switch (value.kind()) {
    case Kind::Null: statement.setNull(position, column.getDataType()); return;
    // Large objects and byte arrays go over as they are: the value shares its payload with the result, so
    // nothing is copied on the way to the batch.
    case Kind::Blob:
    case Kind::Bytes:
    case Kind::Clob: statement.setObject(position, value); return;
    case Kind::Text:
        if (column.getDataType() == db::SqlType::CLOB ||
            column.getTypeName().contains(QLatin1String("CLOB"), Qt::CaseInsensitive)) {
            statement.setObject(position, db::Value::clob(value.textRef()));
        } else {
            statement.setObject(position, value);
        }
        return;
    default:
        try {
            statement.setObject(position, value, column.getDataType());
        } catch (const db::DbError &) {
            statement.setObject(position, value);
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

void TableDataCopier::sendBatch(AbstractCopyEngine &engine, db::Connection &target, db::PreparedStatement &statement,
                                const QString &insertSql, const QList<ColumnMetadata> &columns,
                                const std::vector<db::Value> &keptRows, int rowCount) {
    if (rowCount <= 0) return;
    try {
        statement.executeBatch();
        if (!target.getAutoCommit()) target.commit();
        return;
    } catch (const db::DbError &batchError) {
        rollbackQuietly(target);
        qCWarning(logEngine).noquote()
            << QStringLiteral("Batch execution encountered driver/database issue (%1), falling back to row-by-row "
                              "execution for %2 rows")
                   .arg(batchError.message())
                   .arg(rowCount);
    }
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
    for (int r = 0; r < rowCount; ++r) {
        const db::Value *row = keptRows.data() + static_cast<size_t>(r) * columnCount;
        try {
            for (size_t c = 0; c < columnCount; ++c)
                engine.bindParameter(*single, static_cast<int>(c) + 1, row[c], columns[static_cast<qsizetype>(c)]);
            single->executeUpdate();
        } catch (const db::DbError &rowError) {
            rollbackQuietly(target);
            throw TableDataCopyException(rowError.message(), rowError.sqlState(),
                                         describeFailedRow(insertSql, columns, row, r + 1), std::current_exception());
        }
    }
    if (!target.getAutoCommit()) target.commit();
    qCInfo(logEngine).noquote()
        << QStringLiteral("Successfully recovered batch via row-by-row execution (%1 rows)").arg(rowCount);
}

qint64 TableDataCopier::copy(TableMetadata &table, const RuleEngine::EvaluationResult &evaluation, const QString &targetSchema,
                             int tableIndex, int totalTables, qint64 overallRowsBefore, double progressAtStart) {
    const CopyTaskConfig &config = m_engine.getConfig();
    const QString sourceSchema = config.getSourceConfig().getSchemaName();
    const QString &tableName = table.getTableName();
    const QString query = evaluation.getSelectQuery(&m_sourceDialect, sourceSchema, tableName);
    m_engine.emitLog(QStringLiteral("Executing Query: %1").arg(query));

    m_engine.inspectVirtualColumns(m_source, m_target, m_sourceDialect, m_targetDialect, table, sourceSchema,
                                   targetSchema);
    QList<ColumnMetadata> columns;
    for (const ColumnMetadata &column : table.getColumns())
        if (!column.isVirtualColumn()) columns.append(column);
    if (columns.isEmpty()) {
        m_engine.emitLog(QStringLiteral("Table %1 has only virtual columns. Skipping data copy.").arg(tableName));
        return 0;
    }
    const QString insertSql = buildInsertSql(m_targetDialect, targetSchema, tableName, columns);
    const int configuredBatch = config.getBatchSize() > 0 ? config.getBatchSize() : 1000;
    const int fetchSize = config.getFetchSize() > 0 ? config.getFetchSize() : 1000;

    std::unique_ptr<db::PreparedStatement> select;
    std::unique_ptr<db::ResultSet> rows;
    try {
        select = m_source.prepareStatement(query);
        select->setFetchSize(fetchSize);
        rows = select->executeQuery();
    } catch (const db::DbError &e) {
        throw TableDataCopyException(e.message(), e.sqlState(), query, std::current_exception(), true);
    }

    std::unique_ptr<db::PreparedStatement> insert;
    qint64 rowCount = 0;
    try {
        insert = m_target.prepareStatement(insertSql);
        const auto columnCount = static_cast<size_t>(columns.size());
        std::vector<int> positions(columnCount);
        for (size_t c = 0; c < columnCount; ++c) {
            try {
                positions[c] = rows->findColumn(columns[static_cast<qsizetype>(c)].getName());
            } catch (const db::DbError &) {
                positions[c] = static_cast<int>(c) + 1;
            }
        }
        const int batchSize = effectiveBatchSize(configuredBatch, static_cast<int>(columnCount));
        // The kept copy of the batch for the row-by-row replay; its slots are reused from batch to batch.
        std::vector<db::Value> kept(static_cast<size_t>(batchSize) * columnCount);
        int inBatch = 0;
        const QString action =
            QStringLiteral("Copying Data (%1/%2): %3").arg(tableIndex).arg(totalTables).arg(tableName);
        while (true) {
            m_engine.checkCancellation();
            m_engine.waitIfPaused();
            db::Value *slot = kept.data() + static_cast<size_t>(inBatch) * columnCount;
            // Reading is told apart from writing so that a failure names the side it happened on.
            try {
                if (!rows->next()) break;
                for (size_t c = 0; c < columnCount; ++c) slot[c] = rows->getValue(positions[c]);
            } catch (const db::DbError &e) {
                throw TableDataCopyException(e.message(), e.sqlState(), query, std::current_exception(), true);
            }
            for (size_t c = 0; c < columnCount; ++c) {
                const ColumnMetadata &column = columns[static_cast<qsizetype>(c)];
                m_engine.sanitizeValueForTarget(m_targetDialect, slot[c], column);
                m_engine.bindParameter(*insert, static_cast<int>(c) + 1, slot[c], column);
            }
            insert->addBatch();
            ++inBatch;
            ++rowCount;
            if (inBatch == batchSize) {
                m_engine.executeBatchWithFallback(m_target, *insert, insertSql, columns, kept, inBatch);
                m_engine.recordCommittedRows(inBatch);
                inBatch = 0;
                m_engine.emitEvent(CopyProgressEvent(CopyProgressEvent::EventType::TABLE_PROGRESS, tableName,
                                                     tableIndex, totalTables, rowCount, table.getEstimatedRowCount(),
                                                     overallRowsBefore + rowCount,
                                                     QStringLiteral("Copied %1 rows...").arg(rowCount), nullptr,
                                                     progressAtStart, action, m_engine.getFailedObjects()));
            }
        }
        if (inBatch > 0) {
            m_engine.executeBatchWithFallback(m_target, *insert, insertSql, columns, kept, inBatch);
            m_engine.recordCommittedRows(inBatch);
        }
    } catch (const TableDataCopyException &e) {
        // Whatever was bound but not sent must not reach the target with a later commit.
        if (e.isOnSource()) rollbackQuietly(m_target);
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
