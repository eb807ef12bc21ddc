/*
 * Decides which rows of a table are read and builds the SELECT that reads them. evaluateRules
 * stops at the first stage that applies and packs the outcome into an EvaluationResult, whose
 * clause selectFrom later places into a query. Custom texts and condition predicates pass
 * SqlExpressionCheck on the way; a text that fails gives a refused result, which raises only once
 * a query is asked of it. followKeysAmong runs the same rules over a whole set of tables and hands
 * the results to a KeyFollowingPlan, which evaluateTable then consults before the rules, so it has
 * to run before the evaluations that should follow keys.
 */
#include "rule/RuleEngine.h"

#include "database/common/dialect/DatabaseDialect.h"
#include "db/DbError.h"
#include "db/SqlType.h"
#include "metadata/TableMetadata.h"
#include "rule/KeyFollowingPlan.h"
#include "rule/SqlExpressionCheck.h"

#include <algorithm>

namespace palvorenth {

// Trimming here lets selectFrom rely on isEmpty alone: a clause of nothing but blanks leaves no
// dangling WHERE in the query.
RuleEngine::EvaluationResult::EvaluationResult(bool skipData, const QString &whereClause, const QString &matchedReason,
                                               const QList<RuleCondition> &matchedConditions)
    : m_skipData(skipData), m_whereClause(whereClause.isNull() ? QStringLiteral("") : whereClause.trimmed()),
      m_matchedReason(matchedReason), m_matchedConditions(matchedConditions) {}

// The result is not marked as skipped, so a caller that looks only at isSkipData cannot tell it
// from a normal one and has to ask isRefused as well. The text serves both as reason and as
// refusal, and it must not be empty, since isRefused tests just that.
RuleEngine::EvaluationResult RuleEngine::EvaluationResult::refused(const QString &refusal) {
    EvaluationResult result(false, QStringLiteral("1=0"), refusal, {});
    result.m_refusal = refusal;
    return result;
}

QString RuleEngine::EvaluationResult::getSelectQuery(const DatabaseDialect *dialect, const QString &schemaName,
                                                     const QString &tableName) const {
    return selectFrom(QStringLiteral("*"), dialect ? dialect->qualify(schemaName, tableName) : tableName);
}

// Both getSelectQuery overloads end here, so the refusal is checked in one place, before any SQL
// is put together. 42601 is the SQLSTATE for a syntax error.
QString RuleEngine::EvaluationResult::selectFrom(const QString &selectList, const QString &from) const {
    if (isRefused())
        throw db::DbError(m_refusal, QStringLiteral("42601"));
    QString query = QStringLiteral("SELECT ") + selectList + QStringLiteral(" FROM ") + from;
    if (!m_whereClause.isEmpty()) {
        query += QStringLiteral(" WHERE ") + m_whereClause;
    }
    return query;
}

// Columns ID, TOTAL (virtual) and NAME give the quoted ID and NAME, in that order. An insert that
// binds by position must leave out the same columns, or its values shift.
QString RuleEngine::EvaluationResult::selectList(const DatabaseDialect *dialect, const QList<ColumnMetadata> &columns) {
    QStringList names;
    for (const ColumnMetadata &column : columns) {
        if (column.isVirtualColumn())
            continue;
        names << (dialect ? dialect->quoteIdentifier(column.getName()) : column.getName());
    }
    return names.isEmpty() ? QStringLiteral("*") : names.join(QStringLiteral(", "));
}

QString RuleEngine::EvaluationResult::getSelectQuery(const DatabaseDialect *dialect, const QString &schemaName,
                                                     const TableMetadata &table) const {
    // Each table's own rows: a parent's partitions and children are tables of their own in the copy.
    const QString from = dialect ? dialect->ownRowsOf(schemaName, table.getTableName()) : table.getTableName();
    return selectFrom(selectList(dialect, table.getColumns()), from);
}

// Replacing a null profile here is what lets the other methods dereference m_profile without a
// test.
RuleEngine::RuleEngine(std::shared_ptr<FilterRuleProfile> profile, const DatabaseDialect *dialect)
    : m_profile(profile ? std::move(profile) : std::make_shared<FilterRuleProfile>()), m_dialect(dialect) {}

namespace {

// Picks how SqlExpressionCheck reads string literals, so that its idea of where a literal ends
// agrees with that of the engine that will run the text.
SqlExpressionCheck::Flavour flavourOf(const DatabaseDialect *dialect) {
    if (!dialect)
        return SqlExpressionCheck::Flavour::MYSQL; // the strictest reading when the engine is unknown
    switch (dialect->literalReading()) {
    case DatabaseDialect::LiteralReading::EscapeStrings:
        return SqlExpressionCheck::Flavour::POSTGRESQL;
    case DatabaseDialect::LiteralReading::BackslashEscapes:
        return SqlExpressionCheck::Flavour::MYSQL;
    case DatabaseDialect::LiteralReading::Standard:
        return SqlExpressionCheck::Flavour::STANDARD;
    }
    // Reached only for a value outside the enumerators; it takes the same reading as a missing
    // dialect.
    return SqlExpressionCheck::Flavour::MYSQL;
}

} // namespace

// The old plan is dropped before the early return, so a call that ends up following nothing also
// clears what an earlier call left. The rules run through evaluateRules and not evaluateTable,
// because the plan needs each table's own clause as its starting point.
void RuleEngine::followKeysAmong(const QString &schema, const QList<TableMetadata> &tables) {
    m_keys.reset();
    if (!m_dialect || m_profile->getFollowKeys() == FollowKeysMode::OFF)
        return;
    QList<EvaluationResult> rules;
    // Filled in step with tables: the result at index i belongs to the table at index i, and the
    // plan receives both lists.
    rules.reserve(tables.size());
    for (const TableMetadata &table : tables)
        rules.append(evaluateRules(&table));
    m_keys = std::make_shared<const KeyFollowingPlan>(*m_dialect, schema, m_profile->getFollowKeys(), tables, rules,
                                                      m_profile->getExcludedTables());
}

// A table the plan does not know, such as one not passed to followKeysAmong, falls back to its own
// rules.
RuleEngine::EvaluationResult RuleEngine::evaluateTable(const TableMetadata *table) const {
    if (m_keys && table) {
        if (const EvaluationResult *followed = m_keys->find(table->getTableName()))
            return *followed;
    }
    return evaluateRules(table);
}

RuleEngine::EvaluationResult RuleEngine::evaluateRules(const TableMetadata *table) const {
    if (!table) {
        return EvaluationResult(false, QString(), QStringLiteral("No table metadata provided"), {});
    }
    const FilterRuleProfile &profile = *m_profile;
    // Upper-cased as the entries are written, blanks kept: an entry "LEAD" is not the table " lead".
    const QString key = table->getTableName().toUpper();

    // Exclusion is tested first, so an excluded table stays skipped even when it also has a custom
    // WHERE or matching conditions.
    if (profile.getExcludedTables().contains(key)) {
        return EvaluationResult(true, QStringLiteral("1=0"),
                                QStringLiteral("Table excluded from data copy by profile configuration"), {});
    }

    QString custom = profile.tableCustomWhere(key).trimmed();
    // A custom text of blanks counts as none, and the table goes on to the conditions.
    if (!custom.isEmpty()) {
        // Users may type the keyword themselves, while the clause is stored without it: "where ID
        // > 5" becomes "ID > 5". The six characters cut are the word and one space, so a column
        // named WHERE_FROM is left intact.
        if (custom.toUpper().startsWith(QLatin1String("WHERE "))) {
            custom = custom.mid(6).trimmed();
        }
        const QString problem = SqlExpressionCheck::problemIn(custom, flavourOf(m_dialect));
        if (!problem.isEmpty())
            return EvaluationResult::refused(
                QStringLiteral("The custom WHERE of table %1 is not one SQL expression (%2); it is not run")
                    .arg(table->getTableName(), problem));
        return EvaluationResult(false, custom, QStringLiteral("Custom table WHERE override"), {});
    }

    // Each match keeps the table's own spelling of the column: a quoting dialect then names the column the
    // table has, whatever case the user typed.
    struct Match {
        RuleCondition condition;
        QString tableColumn;
        bool characterColumn;
    };
    // Disabled conditions and blank column names drop out here, and so do columns the table lacks.
    // One condition can thus filter some tables and leave others to the fallback.
    QList<Match> matches;
    for (const RuleCondition &condition : profile.getConditions()) {
        if (!condition.isEnabled() || condition.getColumnName().trimmed().isEmpty()) {
            continue;
        }
        if (const ColumnMetadata *column = table->findColumn(condition.getColumnName())) {
            matches.append({condition, column->getName(), db::SqlType::isCharacter(column->getDataType())});
        }
    }
    // Lower numbers come first, and the stable sort keeps the profile's order among equals:
    // priorities 2, 1, 1 put the second condition first, then the third, then the first.
    std::stable_sort(matches.begin(), matches.end(), [](const Match &a, const Match &b) {
        return a.condition.getPriority() < b.condition.getPriority();
    });

    if (!matches.isEmpty()) {
        // Only an explicit OR joins with OR; an absent operator compares unequal to it and so
        // means AND.
        const QString joiner = profile.getCombineOperator() == FilterRuleProfile::LogicalOperator::OR
                                   ? QStringLiteral(" OR ")
                                   : QStringLiteral(" AND ");
        QStringList parts;
        QStringList names;
        QList<RuleCondition> matched;
        for (const Match &match : matches) {
            const QString predicate =
                match.condition.buildSqlExpression(m_dialect, match.tableColumn, match.characterColumn);
            // Rule text may be pasted as typed (raw expressions, IN lists, quoted values): each piece must
            // stay one condition of the read, whatever it holds.
            const QString problem = SqlExpressionCheck::problemIn(predicate, flavourOf(m_dialect));
            // One bad rule refuses the whole table. Leaving just that rule out would change the
            // rows read: under AND, for one, the remaining clause would let more of them through.
            if (!problem.isEmpty())
                return EvaluationResult::refused(
                    QStringLiteral("The rule %1 is not one SQL expression (%2); it is not run")
                        .arg(match.condition.toString().trimmed(), problem));
            // The parentheses keep a raw expression whole: A=1 OR B=2 joined to C=3 by AND becomes
            // (A=1 OR B=2) AND (C=3). Without them AND would bind to B=2 first.
            parts.append(QLatin1Char('(') + predicate + QLatin1Char(')'));
            names.append(match.condition.getColumnName());
            matched.append(match.condition);
        }
        const QString reason = QStringLiteral("Matched ") + QString::number(matches.size()) +
                               QStringLiteral(" column rule(s): ") + names.join(QStringLiteral(", "));
        return EvaluationResult(false, parts.join(joiner), reason, matched);
    }

    // An empty clause reads the whole table, whereas the skip below carries 1=0, so that its query
    // returns no rows even if it is run.
    if (profile.isFallbackCopyAll()) {
        return EvaluationResult(false, QString(),
                                QStringLiteral("Fallback: Copy All Data (No matched condition columns in table)"), {});
    }
    return EvaluationResult(true, QStringLiteral("1=0"),
                            QStringLiteral("Fallback: Skip Data (No matched condition columns in table)"), {});
}

// Applies the same enabled and blank tests as evaluateRules, so a condition that could never
// filter is not reported as a typo.
QStringList RuleEngine::unmatchedColumns(const QList<TableMetadata> &tables) const {
    QStringList unmatched;
    for (const RuleCondition &condition : m_profile->getConditions()) {
        const QString column = condition.getColumnName();
        // This comparison is case-sensitive, so two spellings of one missing column are listed
        // separately.
        if (!condition.isEnabled() || column.trimmed().isEmpty() || unmatched.contains(column)) {
            continue;
        }
        // With an empty table list nothing is found, and the column of every enabled condition is
        // reported.
        const bool found = std::any_of(tables.begin(), tables.end(),
                                       [&](const TableMetadata &table) { return table.findColumn(column) != nullptr; });
        if (!found) {
            unmatched.append(column);
        }
    }
    return unmatched;
}

} // namespace palvorenth
