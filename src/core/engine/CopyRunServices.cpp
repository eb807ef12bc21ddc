#include "engine/CopyRunServices.h"

#include "engine/ConnectionManager.h"
#include "engine/CopyTaskConfig.h"

namespace palvorenth {

namespace {

// Copies every row of every table until the rule engine is wired in.
class AllRowsEvaluator : public TableRuleEvaluator {
public:
    TableEvaluation evaluateTable(const TableMetadata &) const override {
        return TableEvaluation(false, QString(), QStringLiteral("Copy all rows"));
    }
};

} // namespace

CopyRunServices CopyRunServices::standard() {
    CopyRunServices services;
    services.openConnection = [](const ConnectionConfig &config, const QString &poolName, bool readOnly) {
        return ConnectionManager::getConnection(config, poolName, readOnly);
    };
    services.closeAllPools = [] { ConnectionManager::closeAllPools(); };
    services.sortForInsert = [](const QList<TableMetadata> &tables) { return tables; };
    services.createRuleEvaluator = [](const CopyTaskConfig &, const DatabaseDialect &) {
        return std::unique_ptr<TableRuleEvaluator>(std::make_unique<AllRowsEvaluator>());
    };
    return services;
}

} // namespace palvorenth
