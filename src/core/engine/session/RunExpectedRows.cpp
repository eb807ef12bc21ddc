/*
 * Estimates the rows of each table by evaluating it against the rule profile, then choosing
 * between zero, the catalogue estimate, an earlier count and UNKNOWN. The task overload just
 * gathers the inputs for the other one.
 */
#include "engine/session/RunExpectedRows.h"

#include "database/common/dialect/DatabaseDialectFactory.h"
#include "engine/session/RunTableStatus.h"
#include "rule/RuleEngine.h"

namespace palvorenth {

QHash<QString, qint64> RunExpectedRows::of(const Inputs &inputs, const QList<TableMetadata> &tables) {
    QHash<QString, qint64> expected;
    const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(inputs.sourceType);
    RuleEngine rules(inputs.rules, &dialect);
    rules.followKeysAmong(inputs.sourceSchema, tables);
    for (const TableMetadata &table : tables) {
        const RuleEngine::EvaluationResult evaluation = rules.evaluateTable(table);
        qint64 rows = RunTableStatus::UNKNOWN;
        const auto known = inputs.knownCounts.constFind(table.getTableName());
        if (!inputs.copyData || evaluation.isSkipData()) {
            rows = 0;
        } else if (evaluation.getWhereClause().isEmpty()) {
            // An estimate of zero or less counts as unknown, not as an empty table.
            if (table.getEstimatedRowCount() > 0)
                rows = table.getEstimatedRowCount();
        } else if (known != inputs.knownCounts.constEnd() && known->whereClause == evaluation.getWhereClause()) {
            // The count holds only for the identical filter text: 500 rows counted under "id > 10"
            // are ignored once the clause is "id > 20", and the table stays UNKNOWN.
            rows = known->rows;
        }
        expected.insert(table.getTableName(), rows);
    }
    return expected;
}

QHash<QString, qint64> RunExpectedRows::of(const CopyTaskConfig &task, const QList<TableMetadata> &tables) {
    return of(Inputs{task.getRuleProfile(), task.getSourceConfig().getDatabaseType(),
                     task.getSourceConfig().getSchemaName(), task.isCopyData(), task.getKnownRowCounts()},
              tables);
}

} // namespace palvorenth
