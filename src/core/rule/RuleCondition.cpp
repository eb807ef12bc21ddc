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

const OperatorTraits &traits(RuleCondition::Operator op) {
    return OPERATORS[static_cast<int>(op)];
}

// Doubles inner quotes, so O'Brien becomes 'O''Brien'. Used only when there is no dialect.
QString sqlLiteral(const QString &value) {
    QString escaped = value;
    escaped.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// The items of an IN list as typed: commas inside single-quoted text do not split, blanks around an item are
// the list's own and go.
QStringList listItems(const QString &list) {
    QStringList items;
    QString current;
    bool quoted = false;
    for (const QChar c : list) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (c == QLatin1Char(',') && !quoted) {
            items.append(current.trimmed());
            current.clear();
        } else {
            current.append(c);
        }
    }
    items.append(current.trimmed());
    return items;
}

QString withoutLeadingBlanks(const QString &text) {
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    return text.mid(start);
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

QString RuleCondition::operatorName(Operator op) {
    return QString::fromLatin1(traits(op).name);
}

QString RuleCondition::sqlToken(Operator op) {
    return QString::fromLatin1(traits(op).token);
}

QString RuleCondition::operatorDisplayText(Operator op) {
    return operatorName(op) + QStringLiteral(" (") + sqlToken(op) + QLatin1Char(')');
}

RuleCondition::RuleCondition(const QString &columnName, std::optional<Operator> op, const QString &value, int priority)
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

QString RuleCondition::buildSqlExpression(const DatabaseDialect *dialect) const {
    // The rule's column is the name as typed: quoted without its stray blanks. The engine passes the table's
    // own spelling to the overload below, which is quoted as it is.
    return buildSqlExpression(dialect, dialect ? m_columnName.trimmed() : m_columnName);
}

QString RuleCondition::buildSqlExpression(const DatabaseDialect *dialect, const QString &columnName,
                                          bool characterColumn) const {
    const QString column = dialect ? dialect->quoteIdentifier(columnName) : columnName;
    const QString token = m_operator ? sqlToken(*m_operator) : QString();
    if (m_operator == Operator::IS_NULL || m_operator == Operator::IS_NOT_NULL) {
        return column + QLatin1Char(' ') + token;
    }
    if (m_operator == Operator::RAW_EXPRESSION) {
        return m_value.isNull() ? QStringLiteral("") : m_value;
    }
    if (m_operator == Operator::IN) {
        // Each item is a value like that of the other operators, so that 007 on a text column is the text
        // '007' and not the number 7; a list already in parentheses loses them first.
        QString list = m_value.trimmed();
        if (list.startsWith(QLatin1Char('(')) && list.endsWith(QLatin1Char(')')))
            list = list.mid(1, list.size() - 2);
        QStringList items;
        for (const QString &item : listItems(list))
            items.append(valueSql(dialect, item, characterColumn));
        return column + QStringLiteral(" IN (") + items.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return column + QLatin1Char(' ') + token + QLatin1Char(' ') + valueSql(dialect, m_value, characterColumn);
}

QString RuleCondition::valueSql(const DatabaseDialect *dialect, const QString &typed, bool characterColumn) {
    // Blanks before the value separate it from the operator; blanks after it are part of a text value
    // ('abc ' is not 'abc' in a VARCHAR comparison).
    const QString value = withoutLeadingBlanks(typed);
    const QString trimmed = value.trimmed();
    const bool keepAsTyped = trimmed.startsWith(QLatin1Char('\'')) || trimmed.endsWith(QLatin1Char('\'')) ||
                             (isNumeric(trimmed) && !characterColumn);
    if (keepAsTyped)
        return trimmed;
    return dialect ? dialect->stringLiteral(value) : sqlLiteral(value);
}

// The value appears unquoted and untrimmed, so this text is not meant for execution.
QString RuleCondition::toString() const {
    const QString token = m_operator ? sqlToken(*m_operator) : QStringLiteral("");
    return m_columnName + QLatin1Char(' ') + token + QLatin1Char(' ') + m_value;
}

} // namespace palvorenth
