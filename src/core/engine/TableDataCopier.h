#pragma once

#include "metadata/TableMetadata.h"
#include "rule/RuleEngine.h"

#include <QList>
#include <QString>

#include <vector>

namespace palvorenth {

namespace db {
class Connection;
class PreparedStatement;
class Value;
} // namespace db
class AbstractCopyEngine;
class DatabaseDialect;

// Moves one table's rows: streams the filtered source query, binds each row to the prepared insert, sends
// batches through the access layer's batch path and commits each one. A refused batch is rolled back and
// replayed row by row, so that the failing row can be named with its values and nothing of the batch stays.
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
    static void bindValue(db::PreparedStatement &statement, int position, const db::Value &value,
                          const ColumnMetadata &column);
    static void sendBatch(AbstractCopyEngine &engine, db::Connection &target, db::PreparedStatement &statement,
                          const QString &insertSql, const QList<ColumnMetadata> &columns,
                          const std::vector<db::Value> &keptRows, int rowCount);
    // The failed SQL that names a refused row (position from 1) and every column's value.
    static QString describeFailedRow(const QString &insertSql, const QList<ColumnMetadata> &columns,
                                     const db::Value *row, int rowPosition);

private:
    AbstractCopyEngine &m_engine;
    db::Connection &m_source;
    db::Connection &m_target;
    const DatabaseDialect &m_sourceDialect;
    const DatabaseDialect &m_targetDialect;
};

} // namespace palvorenth
