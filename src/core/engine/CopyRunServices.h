#pragma once

#include "metadata/TableMetadata.h"
#include "rule/RuleEngine.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace palvorenth {

namespace db {
class Connection;
}
class ConnectionConfig;
class CopyTaskConfig;
class DatabaseDialect;

// The services a copy run borrows from the rest of the program: connection pools, the foreign-key sort and
// the filter rules. The application uses standard(); tests put stand-ins in.
struct CopyRunServices {
    std::function<std::unique_ptr<db::Connection>(const ConnectionConfig &, const QString &poolName, bool readOnly)>
        openConnection;
    // Closes the pools this run's connections came from, and no other pool of the process.
    std::function<void()> closeRunPools;
    std::function<QList<TableMetadata>(const QList<TableMetadata> &)> sortForInsert;
    // What the filter rules say about one table; the run asks once per table in the data phase.
    using RuleEvaluator = std::function<RuleEngine::EvaluationResult(const TableMetadata &)>;
    std::function<RuleEvaluator(const CopyTaskConfig &, const DatabaseDialect &sourceDialect)> createRuleEvaluator;
    // Raises when the target cannot take the run: it is the source, or its schema is missing. Called before
    // anything on the target changes; may be left empty by stand-in runs whose connections cannot answer.
    std::function<void(db::Connection &source, db::Connection &target, const CopyTaskConfig &)> checkTarget;

    // The pools of ConnectionManager (each set of services remembers the pools it opened connections from),
    // the dependency sorter, the rule engine and TargetSchemaGuard.
    static CopyRunServices standard();
};

} // namespace palvorenth
