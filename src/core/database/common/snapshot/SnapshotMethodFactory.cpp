/*
 * Creates the snapshot method of an engine, a new object at each call that the caller then owns. A
 * value outside the four cases leaves the switch and raises std::invalid_argument with the
 * engine's text, so the result is never null.
 */
#include "database/common/snapshot/SnapshotMethodFactory.h"

#include "database/mysql/snapshot/MySqlSnapshotMethod.h"
#include "database/oracle/snapshot/OracleSnapshotMethod.h"
#include "database/postgres/snapshot/PostgresSnapshotMethod.h"
#include "database/sqlserver/snapshot/SqlServerSnapshotMethod.h"

#include <stdexcept>

namespace palvorenth {

std::unique_ptr<db::SnapshotMethod> SnapshotMethodFactory::forEngine(DatabaseType type) {
    switch (type.value()) {
    case DatabaseType::ORACLE:
        return std::make_unique<OracleSnapshotMethod>();
    case DatabaseType::POSTGRESQL:
        return std::make_unique<PostgresSnapshotMethod>();
    case DatabaseType::MYSQL:
        return std::make_unique<MySqlSnapshotMethod>();
    case DatabaseType::SQL_SERVER:
        return std::make_unique<SqlServerSnapshotMethod>();
    }
    throw std::invalid_argument("Unsupported database type: " + type.toString().toStdString());
}

} // namespace palvorenth
