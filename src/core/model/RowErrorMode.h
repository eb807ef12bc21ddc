#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace palvorenth {

// What the copy does when the target refuses a row of a table.
// TABLE: the table's copy stops there (its earlier batches stay) and the failure is put to the user.
// SKIP: the refused row is left out and written to the table's reject file, the rest of the table goes on.
class RowErrorMode {
public:
    enum Value { TABLE, SKIP };

    constexpr RowErrorMode(Value value) : m_value(value) {}

    static QList<RowErrorMode> values();
    // By constant name ("TABLE", "SKIP"), as profiles store it.
    static std::optional<RowErrorMode> fromName(const QString &name);
    // By the command line's word ("table", "skip").
    static std::optional<RowErrorMode> fromOption(const QString &word);

    constexpr Value value() const { return m_value; }
    constexpr operator Value() const { return m_value; }

    QString name() const;
    QString optionWord() const;
    QString getI18nKey() const;

private:
    Value m_value;
};

} // namespace palvorenth
