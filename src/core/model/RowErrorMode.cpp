/*
 * Converts the row error mode to and from its stored name and its command-line word; both lookups
 * go through values(), so a mode left out there cannot be found.
 */
#include "model/RowErrorMode.h"

namespace palvorenth {

QList<RowErrorMode> RowErrorMode::values() {
    return {TABLE, SKIP};
}

std::optional<RowErrorMode> RowErrorMode::fromName(const QString &name) {
    for (const RowErrorMode mode : values())
        if (mode.name() == name)
            return mode;
    return std::nullopt;
}

std::optional<RowErrorMode> RowErrorMode::fromOption(const QString &word) {
    for (const RowErrorMode mode : values())
        if (mode.optionWord() == word)
            return mode;
    return std::nullopt;
}

QString RowErrorMode::name() const {
    return m_value == SKIP ? QStringLiteral("SKIP") : QStringLiteral("TABLE");
}

// Derived from name(), so SKIP gives skip; fromOption() compares exactly and does not accept Skip.
QString RowErrorMode::optionWord() const {
    return name().toLower();
}

QString RowErrorMode::getI18nKey() const {
    return m_value == SKIP ? QStringLiteral("schema.row_error.skip") : QStringLiteral("schema.row_error.table");
}

} // namespace palvorenth
