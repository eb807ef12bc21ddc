#include "engine/verify/CopyVerifier.h"

#include "database/common/dialect/DatabaseDialect.h"
#include "database/common/dialect/DatabaseDialectFactory.h"
#include "database/common/verify/ChecksumDialect.h"
#include "db/Connection.h"
#include "db/ConnectionManager.h"
#include "db/Statement.h"
#include "engine/verify/SqlVerifySide.h"
#include "engine/verify/TableVerifier.h"

#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <exception>

namespace palvorenth {

namespace {

// The connection goes back to its pool in auto-commit mode, its snapshot given up.
struct SessionEnd {
    db::Connection *connection = nullptr;
    ~SessionEnd() {
        if (!connection)
            return;
        try {
            connection->rollback();
            connection->setAutoCommit(true);
            connection->close();
        } catch (...) {
        }
    }
};

} // namespace

CopyVerifier::CopyVerifier(const CopyTaskConfig &task, int parallelTables)
    : m_task(task), m_parallelTables(std::clamp(parallelTables, 1, MAX_PARALLEL_TABLES)) {}

QString CopyVerifier::unsupportedReason(const CopyTaskConfig &task) {
    const auto engine = task.getSourceConfig().getDatabaseType();
    if (ChecksumDialect::forEngine(engine))
        return QString();
    return QStringLiteral("verification is not available for %1 databases")
        .arg(engine ? engine->getDisplayName() : QStringLiteral("unknown"));
}

QStringList CopyVerifier::keyColumnsOf(const TableMetadata &table) {
    if (!table.getPrimaryKeys().isEmpty())
        return table.getPrimaryKeys();
    for (const IndexMetadata &index : table.getIndexes()) {
        if (!index.isUnique() || index.getColumns().isEmpty())
            continue;
        const bool notNull = std::all_of(index.getColumns().begin(), index.getColumns().end(), [&](const QString &c) {
            const ColumnMetadata *column = table.findColumn(c);
            return column && !column->isNullable();
        });
        if (notNull)
            return index.getColumns();
    }
    return {};
}

void CopyVerifier::prepareSession(db::Connection &connection, const ChecksumDialect &checksums) {
    if (!connection.getAutoCommit())
        connection.rollback();
    connection.setAutoCommit(true);
    if (!connection.isReadOnly())
        connection.setReadOnly(true);
    auto statement = connection.createStatement();
    for (const QString &sql : checksums.sessionSetup())
        statement->execute(sql);
    statement->close();
    connection.setAutoCommit(false);
}

RuleEngine::EvaluationResult CopyVerifier::evaluate(const TableMetadata &table) const {
    if (!m_task.isCopyData()) {
        // A run without data copies no row: what the target holds must be empty (or left from before).
        return RuleEngine::EvaluationResult(true, QStringLiteral("1=0"), QStringLiteral("Data not copied"), {});
    }
    const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(m_task.getSourceConfig().getDatabaseType());
    return RuleEngine(m_task.getRuleProfile(), &dialect).evaluateTable(table);
}

TableVerification CopyVerifier::verifyTable(db::Connection &source, db::Connection &target, const TableMetadata &table,
                                            const std::function<bool()> &cancelled) const {
    QElapsedTimer clock;
    clock.start();
    TableVerification result;
    result.tableName = table.getTableName();
    result.keyColumns = keyColumnsOf(table);
    const RuleEngine::EvaluationResult evaluation = evaluate(table);
    result.dataSkipped = evaluation.isSkipData();
    result.whereClause = evaluation.getWhereClause();

    const DatabaseDialect &sourceDialect =
        DatabaseDialectFactory::getDialect(m_task.getSourceConfig().getDatabaseType());
    const DatabaseDialect &targetDialect =
        DatabaseDialectFactory::getDialect(m_task.getTargetConfig().getDatabaseType());
    const ChecksumDialect *checksums = ChecksumDialect::forEngine(m_task.getSourceConfig().getDatabaseType());
    if (!checksums) {
        result.outcome = TableVerification::Outcome::ERROR;
        result.error = unsupportedReason(m_task);
        return result;
    }
    // Every column, generated ones included: the target computes those itself, and they must agree.
    const QStringList columns = table.getColumnNames();
    // The run's own source query, as the copy reads it.
    const QString sourceQuery =
        evaluation.getSelectQuery(&sourceDialect, m_task.getSourceConfig().getSchemaName(), table.getTableName());
    const QString targetTable = targetDialect.qualify(m_task.getTargetConfig().getSchemaName(), table.getTableName());
    SqlVerifySide sourceSide(source,
                             ChecksumQueries(sourceDialect, *checksums,
                                             QLatin1Char('(') + sourceQuery + QLatin1Char(')'), columns,
                                             result.keyColumns),
                             QStringLiteral("source"));
    SqlVerifySide targetSide(target,
                             ChecksumQueries(targetDialect, *checksums, targetTable, columns, result.keyColumns),
                             QStringLiteral("target"));
    try {
        TableVerifier(sourceSide, targetSide, cancelled).compare(result);
    } catch (const TableVerifier::CancelledError &) {
        result.outcome = TableVerification::Outcome::CANCELLED;
    } catch (const VerifyQueryError &e) {
        result.outcome = TableVerification::Outcome::ERROR;
        result.error = QString::fromUtf8(e.what());
        result.errorSide = e.side();
    }
    result.elapsedMs = clock.elapsed();
    return result;
}

QList<TableVerification> CopyVerifier::verifyAll(const Hooks &hooks) const {
    const QList<TableMetadata> tables = m_task.getSelectedTables().value_or(QList<TableMetadata>());
    QList<TableVerification> results(tables.size());
    const int total = static_cast<int>(tables.size());
    const ChecksumDialect *checksums = ChecksumDialect::forEngine(m_task.getSourceConfig().getDatabaseType());
    std::atomic<int> done = 0;
    auto isCancelled = [&hooks] { return hooks.cancelled && hooks.cancelled(); };
    QThreadPool pool;
    pool.setMaxThreadCount(m_parallelTables);
    for (int index = 0; index < total; ++index) {
        results[index].tableName = tables[index].getTableName();
        pool.start([&, index] {
            TableVerification &result = results[index];
            const TableMetadata &table = tables[index];
            if (isCancelled()) {
                result.outcome = TableVerification::Outcome::CANCELLED;
                return;
            }
            QThread::currentThread()->setObjectName(QStringLiteral("Verify-") + table.getTableName());
            if (hooks.started)
                hooks.started(index, table.getTableName());
            if (!checksums) {
                result.outcome = TableVerification::Outcome::ERROR;
                result.error = unsupportedReason(m_task);
            } else {
                QString side = QStringLiteral("source");
                try {
                    auto source = ConnectionManager::getConnection(m_task.getSourceConfig(),
                                                                   QStringLiteral("VerifySourcePool"), true);
                    SessionEnd endSource{source.get()};
                    prepareSession(*source, *checksums);
                    side = QStringLiteral("target");
                    auto target = ConnectionManager::getConnection(m_task.getTargetConfig(),
                                                                   QStringLiteral("VerifyTargetPool"), true);
                    SessionEnd endTarget{target.get()};
                    prepareSession(*target, *checksums);
                    result = verifyTable(*source, *target, table, isCancelled);
                } catch (const std::exception &e) {
                    result.outcome = TableVerification::Outcome::ERROR;
                    result.error = QString::fromUtf8(e.what());
                    result.errorSide = side;
                }
            }
            if (hooks.finished)
                hooks.finished(++done, total, result);
        });
    }
    pool.waitForDone();
    return results;
}

} // namespace palvorenth
