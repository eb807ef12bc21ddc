#pragma once

#include "rule/FollowKeysMode.h"
#include "rule/RuleCondition.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <utility>

namespace palvorenth {

// A named, ordered set of column conditions plus per-table overrides. Plain mutable record; the rule engine
// holds it by shared pointer, so a profile is never copied behind its owner's back.
class FilterRuleProfile {
public:
    enum class LogicalOperator { AND, OR };

    static QString logicalOperatorName(LogicalOperator op);
    // Exact constant names only.
    static std::optional<LogicalOperator> logicalOperatorFromName(const QString &name);
    // "AND (Match All)", "OR (Match Any)"; also the operator's text form.
    static QString logicalOperatorDisplayText(LogicalOperator op);

    // Upper-case table name to WHERE text, in insertion order. A null text counts as no entry.
    using CustomWhereMap = QList<std::pair<QString, QString>>;

    // The built-in starting profile of the rule builder.
    static FilterRuleProfile createDefaultTemplate();

    const QString &getProfileName() const { return m_profileName; }
    void setProfileName(const QString &name) { m_profileName = name; }
    const QString &getDescription() const { return m_description; }
    void setDescription(const QString &description) { m_description = description; }
    // Absent joins like AND.
    std::optional<LogicalOperator> getCombineOperator() const { return m_combineOperator; }
    void setCombineOperator(std::optional<LogicalOperator> op) { m_combineOperator = op; }
    bool isFallbackCopyAll() const { return m_fallbackCopyAll; }
    void setFallbackCopyAll(bool value) { m_fallbackCopyAll = value; }

    // Whether the selection follows the foreign keys among the selected tables; OFF by default.
    FollowKeysMode getFollowKeys() const { return m_followKeys; }
    void setFollowKeys(FollowKeysMode mode) { m_followKeys = mode; }

    const QList<RuleCondition> &getConditions() const { return m_conditions; }
    void setConditions(const QList<RuleCondition> &conditions) { m_conditions = conditions; }
    void addCondition(const RuleCondition &condition) { m_conditions.append(condition); }

    const CustomWhereMap &getTableCustomWhere() const { return m_tableCustomWhere; }
    void setTableCustomWhere(const CustomWhereMap &map) { m_tableCustomWhere = map; }
    // Replaces the text of an existing key in place (its position is kept) or appends a new key.
    void putTableCustomWhere(const QString &tableName, const QString &whereText);
    // The text stored under exactly this key; null when there is none.
    QString tableCustomWhere(const QString &tableName) const;
    // The parts of the profile whose text runs on the source as typed (enabled raw SQL conditions, custom
    // table WHERE texts), one line each, for the notice shown when a profile is opened.
    QStringList sqlTextRules() const;

    const QSet<QString> &getExcludedTables() const { return m_excludedTables; }
    void setExcludedTables(const QSet<QString> &tables) { m_excludedTables = tables; }
    void addExcludedTable(const QString &tableName) { m_excludedTables.insert(tableName); }

    // "name (N conditions)"
    QString toString() const;

    bool operator==(const FilterRuleProfile &other) const = default;

private:
    QString m_profileName = QStringLiteral("Default Filter Profile");
    QString m_description = QStringLiteral("Default conditional rule with fallback copy all");
    std::optional<LogicalOperator> m_combineOperator = LogicalOperator::AND;
    bool m_fallbackCopyAll = true;
    FollowKeysMode m_followKeys = FollowKeysMode::OFF;
    QList<RuleCondition> m_conditions;
    CustomWhereMap m_tableCustomWhere;
    QSet<QString> m_excludedTables;
};

} // namespace palvorenth
