/*
 * Keeps one cleaner per engine in a single static object and returns references into it, chosen by
 * the engine's value.
 */
#include "database/common/cleaner/DdlCleanerFactory.h"

#include "database/mysql/cleaner/MySqlDdlCleaner.h"
#include "database/oracle/cleaner/OracleDdlCleaner.h"
#include "database/postgres/cleaner/PostgresDdlCleaner.h"
#include "database/sqlserver/cleaner/SqlServerDdlCleaner.h"

namespace palvorenth {

namespace {

struct Cleaners {
    OracleDdlCleaner oracle;
    PostgresDdlCleaner postgres;
    MySqlDdlCleaner mysql;
    SqlServerDdlCleaner sqlServer;
};

const Cleaners &cleaners() {
    // C++ runs this initialisation once, on the first call, even when several threads arrive
    // together.
    static const Cleaners instances;
    return instances;
}

} // namespace

const DatabaseDdlCleaner &DdlCleanerFactory::getCleaner(std::optional<DatabaseType> databaseType) {
    if (databaseType) {
        switch (databaseType->value()) {
        case DatabaseType::ORACLE:
            return cleaners().oracle;
        case DatabaseType::POSTGRESQL:
            return cleaners().postgres;
        case DatabaseType::MYSQL:
            return cleaners().mysql;
        case DatabaseType::SQL_SERVER:
            return cleaners().sqlServer;
        }
    }
    // Reached when the optional is empty, and also when the value matches no case above.
    return cleaners().oracle;
}

} // namespace palvorenth
