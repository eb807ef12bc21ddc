#pragma once

#include "engine/SnapshotGuarantee.h"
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
        qint64 rows = 0;        // 0 for a table whose data is skipped
        QString error;          // empty when the count succeeded
        bool cancelled = false; // never counted: the run was cancelled before the table's turn came
    };
    // Called from the counting threads with the number of finished tables and the total.
    using Progress = std::function<void(int done, int total)>;

    // What a caller can follow and steer while countAll runs. Every hook is optional and is called from
    // the counting threads, so it must be safe to call from any thread.
    struct Hooks {
        // After each table that was counted, failed or needs no count (skipped data).
        Progress progress;
        // A table's count has a thread and is about to ask for a connection (index into the tables given).
        std::function<void(int index)> started;
        // A table's count has ended, with its rows or its error; not called for skipped or cancelled tables.
        std::function<void(int index, const Count &count)> finished;
        // Asked before each table's count starts: once it says yes, tables still waiting for a thread end
        // uncounted (marked cancelled) while counts already running finish and are reported as usual.
        std::function<bool()> cancelled;
        // Once, before the first count: whether every count reads one snapshot of the source, or why not.
        std::function<void(const SnapshotGuarantee &guarantee)> snapshot;
    };

    // The rules may be null (copy everything).
    FilteredRowCounter(const ConnectionConfig &source, std::shared_ptr<FilterRuleProfile> rules);

    // Every table, in the given order, up to MAX_PARALLEL_COUNTS at a time on read-only connections of the
    // source's "DryRunPool", each count bounded by COUNT_TIMEOUT_SECONDS. The counts read one snapshot of the
    // source, opened before the first, so the totals of related tables agree with one moment; where the
    // source gives none, each count reads the source as it is then and Hooks::snapshot says why. A failing
    // count is reported in its entry, never thrown.
    QList<Count> countAll(const QList<TableMetadata> &tables, const Progress &progress = {}) const;
    QList<Count> countAll(const QList<TableMetadata> &tables, const Hooks &hooks) const;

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
