#pragma once

#include "metadata/TableMetadata.h"
#include "model/ConnectionConfig.h"
#include "rule/RuleEngine.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace palvorenth {

namespace db {
class Connection;
}
class DatabaseDialect;

// Counts, per table, the rows the filter rules would copy: SELECT COUNT(*) FROM the table WHERE the rule
// engine's clause. Rule values are user text that ends up inside SQL, so every source-side query built from
// them outside the copy run goes through here: on a read-only connection and as one prepared statement,
// which the servers run as exactly one statement, so no rule value can finish the query and start another
// that changes the source.
class FilteredRowCounter {
public:
    static constexpr int MAX_PARALLEL_COUNTS = 16;
    static constexpr int COUNT_TIMEOUT_SECONDS = 10;

    struct Count {
        TableMetadata table;
        RuleEngine::EvaluationResult evaluation;
        qint64 rows = 0; // 0 for a table whose data is skipped
        QString error;   // empty when the count succeeded
    };
    // Called from the counting threads with the number of finished tables and the total.
    using Progress = std::function<void(int done, int total)>;

    // The rules may be null (copy everything).
    FilteredRowCounter(const ConnectionConfig &source, std::shared_ptr<FilterRuleProfile> rules);

    // Every table, in the given order, up to MAX_PARALLEL_COUNTS at a time on read-only connections of the
    // source's "DryRunPool", each count bounded by COUNT_TIMEOUT_SECONDS. A failing count is reported in its
    // entry, never thrown.
    QList<Count> countAll(const QList<TableMetadata> &tables, const Progress &progress = {}) const;

    // The COUNT query for one table of the schema: the rule engine's clause after WHERE, none when empty.
    static QString countSql(const DatabaseDialect &dialect, const QString &schema, const QString &tableName,
                            const RuleEngine::EvaluationResult &evaluation);
    // Runs the COUNT on the connection, switched to read-only first, as a single prepared statement.
    static qint64 count(db::Connection &connection, const QString &countSql, int timeoutSeconds);

private:
    ConnectionConfig m_source;
    std::shared_ptr<FilterRuleProfile> m_rules;
};

} // namespace palvorenth
