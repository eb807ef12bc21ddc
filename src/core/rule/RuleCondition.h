#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace palvorenth {

class DatabaseDialect;

// One filter condition: a column name, an operator and a value as the user typed it. A null QString stands
// for an absent text, an empty optional for an absent operator.
class RuleCondition {
public:
    // Declaration order is the order of every operator list shown to users.
    enum class Operator {
        LIKE,
        EQUALS,
        NOT_EQUALS,
        IN,
        GREATER_THAN,
        GREATER_OR_EQUAL,
        LESS_THAN,
        LESS_OR_EQUAL,
        IS_NULL,
        IS_NOT_NULL,
        RAW_EXPRESSION
    };

    static QList<Operator> operators();
    // The persisted form is the constant name; anything but an exact constant name gives nothing.
    static std::optional<Operator> operatorFromName(const QString &name);
    static QString operatorName(Operator op);
    // "RAW SQL" for RAW_EXPRESSION is a label only; it never reaches generated SQL.
    static QString sqlToken(Operator op);
    // "EQUALS (=)"
    static QString operatorDisplayText(Operator op);

    // The state of an empty condition: RECV_NO LIKE '%/2026%', priority 1, enabled.
    RuleCondition() = default;
    // Enabled, with an empty description.
    RuleCondition(const QString &columnName, std::optional<Operator> op, const QString &value, int priority);

    const QString &getColumnName() const { return m_columnName; }
    void setColumnName(const QString &columnName) { m_columnName = columnName; }
    std::optional<Operator> getOperator() const { return m_operator; }
    void setOperator(std::optional<Operator> op) { m_operator = op; }
    const QString &getValue() const { return m_value; }
    void setValue(const QString &value) { m_value = value; }
    int getPriority() const { return m_priority; }
    void setPriority(int priority) { m_priority = priority; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    const QString &getDescription() const { return m_description; }
    void setDescription(const QString &description) { m_description = description; }

    // The condition as one SQL predicate on the stored column name, quoted by the dialect when there is one.
    QString buildSqlExpression(const DatabaseDialect *dialect) const;
    // The same predicate on another spelling of the column: the rule engine passes the name as the table
    // spells it, so that the case a user typed never changes which column a quoting dialect means.
    // A value that looks like a number is written bare unless characterColumn says the column holds text:
    // then it is a string literal, so that 007 matches '007' only and not '7' or '07'.
    QString buildSqlExpression(const DatabaseDialect *dialect, const QString &columnName,
                               bool characterColumn = false) const;

    // Whether the double-precision number parser takes the whole text: surrounding blanks, a sign, digits with
    // fraction and exponent, the hexadecimal floating form, NaN, Infinity, one trailing f/F/d/D.
    static bool isNumeric(const QString &value);

    // One value as SQL: a number bare (on a column that is not text), a value in single quotes as typed,
    // anything else a string literal that keeps its trailing blanks.
    static QString valueSql(const DatabaseDialect *dialect, const QString &typed, bool characterColumn);

    // "COLUMN TOKEN VALUE", for logs and lists.
    QString toString() const;

    bool operator==(const RuleCondition &other) const = default;

private:
    QString m_columnName = QStringLiteral("RECV_NO");
    std::optional<Operator> m_operator = Operator::LIKE;
    QString m_value = QStringLiteral("%/2026%");
    int m_priority = 1;
    bool m_enabled = true;
    QString m_description = QStringLiteral("");
};

} // namespace palvorenth
