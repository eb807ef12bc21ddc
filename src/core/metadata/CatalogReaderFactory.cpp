/*
 * Maps an engine to one of four function-local static readers, built on the first call and shared
 * by later ones, so callers get a reference they do not own. No engine and SQL Server both get the
 * plain CatalogReader with its defaults.
 */
#include "metadata/CatalogReaderFactory.h"

#include "database/mysql/metadata/MySqlCatalogReader.h"
#include "database/oracle/metadata/OracleCatalogReader.h"
#include "database/postgres/metadata/PostgresCatalogReader.h"
#include "metadata/CatalogReader.h"

namespace palvorenth {

const CatalogReader &CatalogReaderFactory::forEngine(std::optional<DatabaseType> engine) {
    static const CatalogReader generic;
    static const OracleCatalogReader oracle;
    static const PostgresCatalogReader postgres;
    static const MySqlCatalogReader mysql;
    if (!engine)
        return generic;
    switch (engine->value()) {
    case DatabaseType::ORACLE:
        return oracle;
    case DatabaseType::POSTGRESQL:
        return postgres;
    case DatabaseType::MYSQL:
        return mysql;
    case DatabaseType::SQL_SERVER:
        break;
    }
    return generic;
}

} // namespace palvorenth
