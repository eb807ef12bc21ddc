/*
 * Wraps an enumeration in a small value type, with a name that fromName can read back and a label
 * for display.
 */
#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace palvorenth {

// How Oracle character-column lengths are written in created tables.
class VarcharSemantics {
public:
    // These numbers index the table of names and labels, so both must keep one order.
    enum Value { CHAR, BYTE, AS_IS };

    constexpr VarcharSemantics(Value value) : m_value(value) {}

    static QList<VarcharSemantics> values();
    static std::optional<VarcharSemantics> fromName(const QString &name);

    constexpr Value value() const { return m_value; }
    constexpr operator Value() const { return m_value; }

    QString name() const;
    QString getCode() const;
    QString getLabel() const;
    QString toString() const { return getLabel(); }

private:
    Value m_value;
};

} // namespace palvorenth
