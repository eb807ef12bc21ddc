#pragma once

#include "rule/FilterRuleProfile.h"

#include <QList>
#include <QString>
#include <memory>

namespace palvorenth {

class ColumnMetadata;
class DatabaseDialect;
class KeyFollowingPlan;
class TableMetadata;

// Turns a rule profile into one WHERE clause per table: exclusions and custom texts first, then the enabled
// conditions whose columns the table has, then the profile's fallback. Keeps no state between evaluations;
// any thread may evaluate as long as nobody changes the profile meanwhile.
class RuleEngine {
public:
    // Immutable result of one table's evaluation.
    class EvaluationResult {
    public:
        // A null clause is stored as the empty one, trimmed.
        EvaluationResult(bool skipData, const QString &whereClause, const QString &matchedReason,
                         const QList<RuleCondition> &matchedConditions);

        // A clause made from rule text that is not one SQL expression: never run. The clause reads 1=0,
        // the reason and the refusal say which rule and what is wrong, and getSelectQuery raises.
        static EvaluationResult refused(const QString &refusal);
        bool isRefused() const { return !m_refusal.isEmpty(); }
        const QString &getRefusal() const { return m_refusal; }

        bool isSkipData() const { return m_skipData; }
        // Without the WHERE keyword.
        const QString &getWhereClause() const { return m_whereClause; }
        const QString &getMatchedReason() const { return m_matchedReason; }
        // In clause order.
        const QList<RuleCondition> &getMatchedConditions() const { return m_matchedConditions; }

        // The source query: SELECT * FROM the dialect's qualified name (the bare table name without a
        // dialect), then " WHERE " and the clause unless it is empty. Also for skipped results (ends in 1=0).
        // A refused result raises DbError (42601) with the refusal.
        QString getSelectQuery(const DatabaseDialect *dialect, const QString &schemaName,
                               const QString &tableName) const;
        // The query that reads the table's rows for a copy: the columns that are not generated, each
        // quoted by the dialect, in table order (the insert's order), then FROM and the clause as above.
        // The copy reads values by position, so two names that differ only in case each read their own
        // column. "*" stands in when no column is left (nothing is read then).
        QString getSelectQuery(const DatabaseDialect *dialect, const QString &schemaName,
                               const TableMetadata &table) const;
        static QString selectList(const DatabaseDialect *dialect, const QList<ColumnMetadata> &columns);

    private:
        // SELECT selectList FROM from, and the clause.
        QString selectFrom(const QString &selectList, const QString &from) const;

        bool m_skipData;
        QString m_whereClause;
        QString m_matchedReason;
        QList<RuleCondition> m_matchedConditions;
        QString m_refusal;
    };

    // A null profile is replaced by a new default one (no conditions, copy all). The dialect may be null:
    // names are then used as stored and not qualified. The dialect must outlive the engine (dialects are
    // shared per-engine instances).
    RuleEngine(std::shared_ptr<FilterRuleProfile> profile, const DatabaseDialect *dialect);

    // The tables a run copies, with their foreign keys: where the profile follows keys, each of them is then
    // evaluated together with the others (its clause follows the keys among them; see KeyFollowingPlan).
    // Does nothing when the profile does not follow keys or there is no dialect. Call before evaluating.
    void followKeysAmong(const QString &schema, const QList<TableMetadata> &tables);

    // A null table gives an unfiltered, unskipped result.
    EvaluationResult evaluateTable(const TableMetadata *table) const;
    EvaluationResult evaluateTable(const TableMetadata &table) const { return evaluateTable(&table); }

    // The column names of enabled conditions that none of the tables has (as the condition spells them, each
    // once, in the profile's order): usually a typo that leaves every table to the fallback.
    QStringList unmatchedColumns(const QList<TableMetadata> &tables) const;

    const std::shared_ptr<FilterRuleProfile> &getProfile() const { return m_profile; }
    const DatabaseDialect *getDialect() const { return m_dialect; }

private:
    // The rules alone, table by table.
    EvaluationResult evaluateRules(const TableMetadata *table) const;

    std::shared_ptr<FilterRuleProfile> m_profile;
    const DatabaseDialect *m_dialect;
    std::shared_ptr<const KeyFollowingPlan> m_keys;
};

} // namespace palvorenth
