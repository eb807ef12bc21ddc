#include "engine/CopyRunServices.h"

#include "db/ConnectionManager.h"
#include "engine/CopyTaskConfig.h"
#include "metadata/TableDependencySorter.h"
#include "rule/RuleEngine.h"

namespace palvorenth {

namespace {

// The task's filter rules, read through the rule engine with the source dialect.
class RuleEngineEvaluator : public TableRuleEvaluator {
public:
    RuleEngineEvaluator(std::shared_ptr<FilterRuleProfile> profile, const DatabaseDialect &dialect)
        : m_engine(std::move(profile), &dialect) {}
    TableEvaluation evaluateTable(const TableMetadata &table) const override {
        const RuleEngine::EvaluationResult result = m_engine.evaluateTable(table);
        return TableEvaluation(result.isSkipData(), result.getWhereClause(), result.getMatchedReason());
    }

private:
    RuleEngine m_engine;
};

} // namespace

CopyRunServices CopyRunServices::standard() {
    CopyRunServices services;
    services.openConnection = [](const ConnectionConfig &config, const QString &poolName, bool readOnly) {
        return ConnectionManager::getConnection(config, poolName, readOnly);
    };
    services.closeAllPools = [] { ConnectionManager::closeAllPools(); };
    services.sortForInsert = [](const QList<TableMetadata> &tables) {
        return TableDependencySorter::sortForInsert(tables);
    };
    services.createRuleEvaluator = [](const CopyTaskConfig &config, const DatabaseDialect &sourceDialect) {
        return std::unique_ptr<TableRuleEvaluator>(
            std::make_unique<RuleEngineEvaluator>(config.getRuleProfile(), sourceDialect));
    };
    return services;
}

} // namespace palvorenth
