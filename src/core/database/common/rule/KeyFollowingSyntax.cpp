/*
 * Maps an engine to its syntax constant and returns it by reference, so the caller frees nothing.
 * Oracle's case breaks out to the final return, which also answers for a value outside the four
 * cases.
 */
#include "database/common/rule/KeyFollowingSyntax.h"

#include "database/mysql/rule/MySqlKeyFollowingSyntax.h"
#include "database/oracle/rule/OracleKeyFollowingSyntax.h"
#include "database/postgres/rule/PostgresKeyFollowingSyntax.h"
#include "database/sqlserver/rule/SqlServerKeyFollowingSyntax.h"

namespace palvorenth {

const KeyFollowingSyntax &KeyFollowingSyntax::of(DatabaseType type) {
    switch (type.value()) {
    case DatabaseType::POSTGRESQL:
        return POSTGRES_KEY_FOLLOWING_SYNTAX;
    case DatabaseType::MYSQL:
        return MYSQL_KEY_FOLLOWING_SYNTAX;
    case DatabaseType::SQL_SERVER:
        return SQLSERVER_KEY_FOLLOWING_SYNTAX;
    case DatabaseType::ORACLE:
        break;
    }
    return ORACLE_KEY_FOLLOWING_SYNTAX;
}

} // namespace palvorenth
