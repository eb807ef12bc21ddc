/*
 * Maps a database type to the shared dialect object that serves it. The four dialects are members
 * of one function-local static, so the first successful lookup builds them together and later ones
 * return references into it. A missing type, or a value outside the four cases, leaves the switch
 * and ends in the same exception.
 */
#include "database/common/dialect/DatabaseDialectFactory.h"

#include "database/mysql/dialect/MySqlDialect.h"
#include "database/oracle/dialect/OracleDialect.h"
#include "database/postgres/dialect/PostgresDialect.h"
#include "database/sqlserver/dialect/SqlServerDialect.h"

#include <stdexcept>

namespace palvorenth {

namespace {

struct Dialects {
    OracleDialect oracle;
    PostgresDialect postgres;
    MySqlDialect mysql;
    SqlServerDialect sqlServer;
};

// C++ initialises a function-local static once, even when several threads arrive together, so no
// lock is needed here.
const Dialects &dialects() {
    static const Dialects instances;
    return instances;
}

} // namespace

const DatabaseDialect &DatabaseDialectFactory::getDialect(std::optional<DatabaseType> databaseType) {
    if (databaseType) {
        switch (databaseType->value()) {
        case DatabaseType::ORACLE:
            return dialects().oracle;
        case DatabaseType::POSTGRESQL:
            return dialects().postgres;
        case DatabaseType::MYSQL:
            return dialects().mysql;
        case DatabaseType::SQL_SERVER:
            return dialects().sqlServer;
        }
    }
    const QString engine = databaseType ? databaseType->toString() : QStringLiteral("null");
    throw std::invalid_argument((QStringLiteral("Unsupported database type: ") + engine).toStdString());
}

} // namespace palvorenth
