/*
 * Describes the filter operators in one table and turns a condition into SQL text. Names, tokens
 * and display texts all come from that table, and buildSqlExpression picks the form of the
 * predicate by operator: null tests ignore the value, raw text stands alone, IN gets parentheses,
 * and comparisons may get their value quoted. Quoting is left to the dialect when one is given.
 */
#include "rule/RuleCondition.h"

#include "database/common/dialect/DatabaseDialect.h"

#include <QRegularExpression>

namespace palvorenth {

namespace {

struct OperatorTraits {
    RuleCondition::Operator op;
    const char *name;
    const char *token;
};

// The rows must stand in the order of the Operator enum, because traits uses the enum value as an
// index. An operator added in only one place, or at different positions, would shift the names and
// tokens of those after it. The names are also the persisted form, so changing one makes stored
// rules unreadable under the old name.
constexpr OperatorTraits OPERATORS[] = {
    {RuleCondition::Operator::LIKE, "LIKE", "LIKE"},
    {RuleCondition::Operator::EQUALS, "EQUALS", "="},
    {RuleCondition::Operator::NOT_EQUALS, "NOT_EQUALS", "<>"},
    {RuleCondition::Operator::IN, "IN", "IN"},
    {RuleCondition::Operator::GREATER_THAN, "GREATER_THAN", ">"},
    {RuleCondition::Operator::GREATER_OR_EQUAL, "GREATER_OR_EQUAL", ">="},
    {RuleCondition::Operator::LESS_THAN, "LESS_THAN", "<"},
    {RuleCondition::Operator::LESS_OR_EQUAL, "LESS_OR_EQUAL", "<="},
    {RuleCondition::Operator::IS_NULL, "IS_NULL", "IS NULL"},
    {RuleCondition::Operator::IS_NOT_NULL, "IS_NOT_NULL", "IS NOT NULL"},
    {RuleCondition::Operator::RAW_EXPRESSION, "RAW_EXPRESSION", "RAW SQL"},
};

const OperatorTraits &traits(RuleCondition::Operator op) { return OPERATORS[static_cast<int>(op)]; }

// Doubles inner quotes, so O'Brien becomes 'O''Brien'. Used only when there is no dialect.
QString sqlLiteral(const QString &value) {
    QString escaped = value;
    escaped.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

} // namespace

QList<RuleCondition::Operator> RuleCondition::operators() {
    QList<Operator> all;
    for (const auto &t : OPERATORS) {
        all.append(t.op);
    }
    return all;
}

std::optional<RuleCondition::Operator> RuleCondition::operatorFromName(const QString &name) {
    for (const auto &t : OPERATORS) {
        if (name == QLatin1String(t.name)) {
            return t.op;
        }
    }
    return std::nullopt;
}

QString RuleCondition::operatorName(Operator op) { return QString::fromLatin1(traits(op).name); }

QString RuleCondition::sqlToken(Operator op) { return QString::fromLatin1(traits(op).token); }

QString RuleCondition::operatorDisplayText(Operator op) {
    return operatorName(op) + QStringLiteral(" (") + sqlToken(op) + QLatin1Char(')');
}

RuleCondition::RuleCondition(const QString &columnName, std::optional<Operator> op, const QString &value,
                             int priority)
    : m_columnName(columnName), m_operator(op), m_value(value), m_priority(priority) {}

bool RuleCondition::isNumeric(const QString &value) {
    // The grammar of a double-precision literal as number parsers take it: blanks (code points up to
    // U+0020) around, a sign, then NaN, Infinity, a decimal form or a hexadecimal floating form (whose
    // binary exponent is required), the last two with one optional type letter.
    static const QRegularExpression pattern(QStringLiteral(
        "^[\\x00-\\x20]*[+-]?(?:NaN|Infinity|"
        "(?:(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?"
        "|0[xX](?:[0-9a-fA-F]+\\.?|[0-9a-fA-F]*\\.[0-9a-fA-F]+)[pP][+-]?[0-9]+)[fFdD]?)[\\x00-\\x20]*$"));
    return !value.isEmpty() && pattern.match(value).hasMatch();
}

// Leaves characterColumn false, so a numeric-looking value is written bare whatever the column
// holds.
QString RuleCondition::buildSqlExpression(const DatabaseDialect *dialect) const {
    return buildSqlExpression(dialect, m_columnName);
}

QString RuleCondition::buildSqlExpression(const DatabaseDialect *dialect, const QString &columnName,
                                          bool characterColumn) const {
    const QString column = dialect ? dialect->quoteIdentifier(columnName) : columnName;
    const QString token = m_operator ? sqlToken(*m_operator) : QString();
    if (m_operator == Operator::IS_NULL || m_operator == Operator::IS_NOT_NULL) {
        return column + QLatin1Char(' ') + token;
    }
    if (m_operator == Operator::RAW_EXPRESSION) {
        // The text goes out as typed, untrimmed and without the column name.
        return m_value.isNull() ? QStringLiteral("") : m_value;
    }
    QString value = m_value.trimmed();
    if (m_operator == Operator::IN) {
        // The list 1, 2 becomes (1, 2), while one already in parentheses stays as it is. Items are
        // not quoted here, so text items need their own quotes.
        if (!value.startsWith(QLatin1Char('(')) && !value.endsWith(QLatin1Char(')'))) {
            value = QLatin1Char('(') + value + QLatin1Char(')');
        }
        return column + QStringLiteral(" IN ") + value;
    }
    // A value typed with its quotes is not quoted again. With no dialect, LIKE and %/2026% on
    // RECV_NO give RECV_NO LIKE '%/2026%', while EQUALS and 5 give = 5, or = '5' on a character
    // column.
    const bool keepAsTyped = value.startsWith(QLatin1Char('\'')) || value.endsWith(QLatin1Char('\'')) ||
                             (isNumeric(value) && !characterColumn);
    if (!keepAsTyped) {
        value = dialect ? dialect->stringLiteral(value) : sqlLiteral(value);
    }
    return column + QLatin1Char(' ') + token + QLatin1Char(' ') + value;
}

// The value appears unquoted and untrimmed, so this text is not meant for execution.
QString RuleCondition::toString() const {
    const QString token = m_operator ? sqlToken(*m_operator) : QStringLiteral("");
    return m_columnName + QLatin1Char(' ') + token + QLatin1Char(' ') + m_value;
}

} // namespace palvorenth
