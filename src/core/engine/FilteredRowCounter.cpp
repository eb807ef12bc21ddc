#include "engine/FilteredRowCounter.h"

#include "database/common/dialect/DatabaseDialect.h"
#include "database/common/dialect/DatabaseDialectFactory.h"
#include "db/Connection.h"
#include "db/ConnectionManager.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"

#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <exception>

namespace palvorenth {

FilteredRowCounter::FilteredRowCounter(const ConnectionConfig &source, std::shared_ptr<FilterRuleProfile> rules)
    : m_source(source), m_rules(std::move(rules)) {}

QString FilteredRowCounter::countSql(const DatabaseDialect &dialect, const QString &schema, const QString &tableName,
                                     const RuleEngine::EvaluationResult &evaluation) {
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + dialect.ownRowsOf(schema, tableName);
    if (!evaluation.getWhereClause().isEmpty())
        sql += QStringLiteral(" WHERE ") + evaluation.getWhereClause();
    return sql;
}

qint64 FilteredRowCounter::count(db::Connection &connection, const QString &countSql, int timeoutSeconds) {
    if (!connection.isReadOnly())
        connection.setReadOnly(true);
    auto statement = connection.prepareStatement(countSql);
    statement->setQueryTimeout(timeoutSeconds);
    auto result = statement->executeQuery();
    return result->next() ? result->getLong(1) : 0;
}

QList<FilteredRowCounter::Count> FilteredRowCounter::countAll(const QList<TableMetadata> &tables,
                                                              const Progress &progress) const {
    Hooks hooks;
    hooks.progress = progress;
    return countAll(tables, hooks);
}

QList<FilteredRowCounter::Count> FilteredRowCounter::countAll(const QList<TableMetadata> &tables,
                                                              const Hooks &hooks) const {
    const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(m_source.getDatabaseType());
    RuleEngine rules(m_rules, &dialect);
    rules.followKeysAmong(m_source.getSchemaName(), tables);
    QList<Count> counts;
    counts.reserve(tables.size());
    for (const TableMetadata &table : tables) {
        counts.append(Count{table, rules.evaluateTable(table), 0, QString(), false});
    }

    const int total = static_cast<int>(counts.size());
    std::atomic<int> completed = 0;
    auto isCancelled = [&hooks] { return hooks.cancelled && hooks.cancelled(); };
    QThreadPool pool;
    pool.setMaxThreadCount(MAX_PARALLEL_COUNTS);
    for (int index = 0; index < total; ++index) {
        Count &entry = counts[index];
        if (isCancelled()) {
            entry.cancelled = true;
            continue;
        }
        if (entry.evaluation.isSkipData() || entry.evaluation.isRefused()) {
            // A refused rule is a failed count, never a count of something else.
            entry.error = entry.evaluation.getRefusal();
            if (hooks.progress)
                hooks.progress(++completed, total);
            continue;
        }
        const QString sql = countSql(dialect, m_source.getSchemaName(), entry.table.getTableName(), entry.evaluation);
        pool.start([this, index, &entry, sql, &completed, &hooks, &isCancelled, total] {
            // Queued behind the running counts: a cancel that came meanwhile ends this one uncounted.
            if (isCancelled()) {
                entry.cancelled = true;
                return;
            }
            QThread::currentThread()->setObjectName(QStringLiteral("DryRun-") + entry.table.getTableName());
            if (hooks.started)
                hooks.started(index);
            try {
                auto connection = ConnectionManager::getConnection(m_source, QStringLiteral("DryRunPool"), true);
                entry.rows = count(*connection, sql, COUNT_TIMEOUT_SECONDS);
                connection->close();
            } catch (const std::exception &e) {
                entry.rows = 0;
                entry.error = QString::fromUtf8(e.what());
                if (entry.error.isEmpty())
                    entry.error = QStringLiteral("unknown error");
            }
            if (hooks.finished)
                hooks.finished(index, entry);
            if (hooks.progress)
                hooks.progress(++completed, total);
        });
    }
    pool.waitForDone();
    return counts;
}

} // namespace palvorenth
