/*
 * Turns parts of a filter profile into text, builds the starting template, and manages the WHERE
 * texts set for single tables. Those texts sit in a list of pairs searched from the front, which
 * keeps insertion order at the cost of a linear lookup. Keys are compared exactly, so callers must
 * agree on one spelling, letter case included.
 */
#include "rule/FilterRuleProfile.h"

namespace palvorenth {

QString FilterRuleProfile::logicalOperatorName(LogicalOperator op) {
    return op == LogicalOperator::OR ? QStringLiteral("OR") : QStringLiteral("AND");
}

// Letter case counts: "and" gives nullopt, not AND.
std::optional<FilterRuleProfile::LogicalOperator> FilterRuleProfile::logicalOperatorFromName(const QString &name) {
    if (name == QLatin1String("AND")) {
        return LogicalOperator::AND;
    }
    if (name == QLatin1String("OR")) {
        return LogicalOperator::OR;
    }
    return std::nullopt;
}

QString FilterRuleProfile::logicalOperatorDisplayText(LogicalOperator op) {
    return op == LogicalOperator::OR ? QStringLiteral("OR (Match Any)") : QStringLiteral("AND (Match All)");
}

FilterRuleProfile FilterRuleProfile::createDefaultTemplate() {
    FilterRuleProfile profile;
    profile.setProfileName(QStringLiteral("Case & Receive Filter (2026)"));
    profile.setDescription(
        QStringLiteral("Filter where RECV_NO like '%/2026%' or CASE_NO specified. If not found, copy all data."));
    profile.setCombineOperator(LogicalOperator::AND);
    profile.setFallbackCopyAll(true);
    profile.addCondition(
        RuleCondition(QStringLiteral("RECV_NO"), RuleCondition::Operator::LIKE, QStringLiteral("%/2026%"), 1));
    profile.addCondition(
        RuleCondition(QStringLiteral("CASE_NO"), RuleCondition::Operator::LIKE, QStringLiteral("%/2026%"), 2));
    return profile;
}

void FilterRuleProfile::putTableCustomWhere(const QString &tableName, const QString &whereText) {
    for (auto &entry : m_tableCustomWhere) {
        if (entry.first == tableName) {
            entry.second = whereText;
            return;
        }
    }
    m_tableCustomWhere.append({tableName, whereText});
}

QStringList FilterRuleProfile::sqlTextRules() const {
    QStringList lines;
    for (const RuleCondition &condition : m_conditions) {
        // Both values go into one arg() call, which fills the markers in a single pass, so a %2
        // inside a column name or an SQL text stays as it is.
        if (condition.isEnabled() && condition.getOperator() == RuleCondition::Operator::RAW_EXPRESSION)
            lines.append(QStringLiteral("raw SQL rule on %1: %2").arg(condition.getColumnName(), condition.getValue()));
    }
    for (const auto &[table, where] : m_tableCustomWhere) {
        // A text of blanks alone counts as no rule.
        if (!where.trimmed().isEmpty())
            lines.append(QStringLiteral("custom WHERE of table %1: %2").arg(table, where));
    }
    return lines;
}

QString FilterRuleProfile::tableCustomWhere(const QString &tableName) const {
    for (const auto &entry : m_tableCustomWhere) {
        if (entry.first == tableName) {
            return entry.second;
        }
    }
    // A null string, which a caller can tell from a stored empty text through isNull().
    return QString();
}

QString FilterRuleProfile::toString() const {
    return m_profileName + QStringLiteral(" (") + QString::number(m_conditions.size()) + QStringLiteral(" conditions)");
}

} // namespace palvorenth
