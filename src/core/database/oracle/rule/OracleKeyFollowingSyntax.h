#pragma once

#include "database/common/rule/KeyFollowingSyntax.h"

namespace palvorenth {

// Oracle's recursive subquery factoring takes UNION ALL only; its CYCLE clause ends a path at a repeated row.
inline constexpr KeyFollowingSyntax ORACLE_KEY_FOLLOWING_SYNTAX{
    "WITH ", "CAST(%1 AS VARCHAR2(4000))", "UNION ALL", " CYCLE %1 SET fk_cycle TO 'Y' DEFAULT 'N'", true, true};

} // namespace palvorenth
