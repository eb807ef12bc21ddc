#pragma once

#include "engine/TableRuleEvaluator.h"
#include "metadata/TableMetadata.h"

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
    std::function<void()> closeAllPools;
    std::function<QList<TableMetadata>(const QList<TableMetadata> &)> sortForInsert;
    std::function<std::unique_ptr<TableRuleEvaluator>(const CopyTaskConfig &, const DatabaseDialect &sourceDialect)>
        createRuleEvaluator;

    // The pools of ConnectionManager, the dependency sorter and the rule engine.
    static CopyRunServices standard();
};

} // namespace palvorenth
