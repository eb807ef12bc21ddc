/*
 * Returns a pointer to one of two function-local statics, built on the first call and never to be
 * deleted by the caller. No engine, Oracle and SQL Server all give nullptr, which callers must
 * check for.
 */
#include "database/common/verify/ChecksumDialectFactory.h"

#include "database/common/verify/ChecksumDialect.h"
#include "database/mysql/verify/MySqlChecksumDialect.h"
#include "database/postgres/verify/PostgresChecksumDialect.h"

namespace palvorenth {

const ChecksumDialect *ChecksumDialectFactory::forEngine(std::optional<DatabaseType> engine) {
    static const PostgresChecksumDialect postgres;
    static const MySqlChecksumDialect mysql;
    if (!engine)
        return nullptr;
    switch (engine->value()) {
    case DatabaseType::POSTGRESQL:
        return &postgres;
    case DatabaseType::MYSQL:
        return &mysql;
    case DatabaseType::ORACLE:
    case DatabaseType::SQL_SERVER:
        break;
    }
    return nullptr;
}

} // namespace palvorenth
