/*
 * Supplies PostgreSQL's recursive-query wording for following keys, where UNION drops repeated
 * rows.
 */
#pragma once

#include "database/common/rule/KeyFollowingSyntax.h"

namespace palvorenth {

inline constexpr KeyFollowingSyntax POSTGRES_KEY_FOLLOWING_SYNTAX{
    "WITH RECURSIVE ", "CAST(%1 AS TEXT)", "UNION", "", true, true};

} // namespace palvorenth
