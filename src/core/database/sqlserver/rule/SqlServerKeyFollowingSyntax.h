#pragma once

#include "database/common/rule/KeyFollowingSyntax.h"

namespace palvorenth {

// SQL Server allows a WITH only at the head of a statement, never inside the WHERE of a table's query: key
// cycles cannot be followed there (straight chains of keys can).
inline constexpr KeyFollowingSyntax SQLSERVER_KEY_FOLLOWING_SYNTAX{
    "WITH ", "CAST(%1 AS NVARCHAR(4000))", "UNION ALL", "", false, false};

} // namespace palvorenth
