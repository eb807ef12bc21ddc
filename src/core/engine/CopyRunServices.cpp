/*
 * Fills the set of replaceable functions a copy run works through with the real implementations:
 * connections, table order, filter rules and target checks. Each is a callable field, so a caller
 * can supply another set instead.
 */
#include "engine/CopyRunServices.h"

#include "db/ConnectionManager.h"
#include "engine/CopyTaskConfig.h"
#include "engine/TargetSchemaGuard.h"
#include "metadata/TableDependencySorter.h"
#include "rule/RuleEngine.h"

namespace palvorenth {

CopyRunServices CopyRunServices::standard() {
    CopyRunServices services;
    services.openConnection = [](const ConnectionConfig &config, const QString &poolName, bool readOnly) {
        return ConnectionManager::getConnection(config, poolName, readOnly);
    };
    services.closeAllPools = [] { ConnectionManager::closeAllPools(); };
    services.sortForInsert = [](const QList<TableMetadata> &tables) {
        return TableDependencySorter::sortForInsert(tables);
    };
    // The rule engine is built once per evaluator and moved into its closure, so all tables
    // evaluated through it share one engine.
    services.createRuleEvaluator = [](const CopyTaskConfig &config, const DatabaseDialect &sourceDialect) {
        // The task's filter rules, read through the rule engine with the source dialect.
        return RuleEvaluator([engine = RuleEngine(config.getRuleProfile(), &sourceDialect)](
                                 const TableMetadata &table) { return engine.evaluateTable(table); });
    };
    // The order matters: if the distinctness check throws, the schema check is not reached.
    services.checkTarget = [](db::Connection &source, db::Connection &target, const CopyTaskConfig &config) {
        TargetSchemaGuard::ensureDistinct(source, config.getSourceConfig(), target, config.getTargetConfig());
        TargetSchemaGuard::ensureSchemaExists(target, config.getTargetConfig());
    };
    return services;
}

} // namespace palvorenth
