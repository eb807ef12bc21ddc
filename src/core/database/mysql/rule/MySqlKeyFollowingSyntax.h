#pragma once

#include "database/common/rule/KeyFollowingSyntax.h"

namespace palvorenth {

// MySQL 8 and MariaDB 10.2+ both take UNION DISTINCT in a recursive member and a WITH inside a subquery.
inline constexpr KeyFollowingSyntax MYSQL_KEY_FOLLOWING_SYNTAX{
    "WITH RECURSIVE ", "CAST(%1 AS CHAR)", "UNION", "", true, true};

} // namespace palvorenth
