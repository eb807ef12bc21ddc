#pragma once

#include "engine/TableEvaluation.h"

namespace palvorenth {

class TableMetadata;

// Applies the task's filter rules to one table. The copy run asks once per table in the data phase.
class TableRuleEvaluator {
public:
    virtual ~TableRuleEvaluator() = default;
    virtual TableEvaluation evaluateTable(const TableMetadata &table) const = 0;
};

} // namespace palvorenth
