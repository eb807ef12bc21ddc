#include "engine/CopyRunServices.h"

#include "db/ConnectionManager.h"
#include "engine/CopyTaskConfig.h"
#include "engine/TargetSchemaGuard.h"
#include "metadata/TableDependencySorter.h"
#include "rule/RuleEngine.h"

#include <QSet>
#include <memory>

namespace palvorenth {

CopyRunServices CopyRunServices::standard() {
    CopyRunServices services;
    // Only the engine thread opens and closes through these; the set outlives copies of the services.
    const auto keys = std::make_shared<QSet<QString>>();
    services.openConnection = [keys](const ConnectionConfig &config, const QString &poolName, bool readOnly) {
        keys->insert(ConnectionManager::poolKey(config, poolName, readOnly));
        return ConnectionManager::getConnection(config, poolName, readOnly);
    };
    services.closeRunPools = [keys] {
        ConnectionManager::closePools(QStringList(keys->cbegin(), keys->cend()));
        keys->clear();
    };
    services.sortForInsert = [](const QList<TableMetadata> &tables) {
        return TableDependencySorter::sortForInsert(tables);
    };
    services.createRuleEvaluator = [](const CopyTaskConfig &config, const DatabaseDialect &sourceDialect) {
        // The task's filter rules, read through the rule engine with the source dialect; where they follow
        // foreign keys, over the run's selected tables together.
        RuleEngine engine(config.getRuleProfile(), &sourceDialect);
        engine.followKeysAmong(config.getSourceConfig().getSchemaName(),
                               config.getSelectedTables().value_or(QList<TableMetadata>()));
        return RuleEvaluator(
            [engine = std::move(engine)](const TableMetadata &table) { return engine.evaluateTable(table); });
    };
    services.checkTarget = [](db::Connection &source, db::Connection &target, const CopyTaskConfig &config) {
        TargetSchemaGuard::ensureDistinct(source, config.getSourceConfig(), target, config.getTargetConfig());
        TargetSchemaGuard::ensureSchemaExists(target, config.getTargetConfig());
    };
    return services;
}

} // namespace palvorenth
