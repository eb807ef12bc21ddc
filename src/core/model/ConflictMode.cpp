/*
 * Maps each conflict mode to its stored name, translation key and English text through one table
 * indexed by the mode's value.
 */
#include "model/ConflictMode.h"

#include "i18n/I18n.h"

namespace palvorenth {

namespace {
struct ModeTraits {
    const char *name;
    const char *i18nKey;
    const char *defaultDescription;
};

// Rows must stay in the order of the enumeration, since the accessors index by its value:
// TRUNCATE_ONLY is 1 and reads the second row.
constexpr ModeTraits TRAITS[] = {
    {"DROP_AND_RECREATE", "schema.conflict.drop", "Drop & Recreate"},
    {"TRUNCATE_ONLY", "schema.conflict.truncate", "Truncate Data Only"},
    {"SKIP_EXISTING", "schema.conflict.skip", "Skip Existing"},
};
} // namespace

QList<ConflictMode> ConflictMode::values() {
    return {DROP_AND_RECREATE, TRUNCATE_ONLY, SKIP_EXISTING};
}

// The match is exact and case-sensitive, so a lower-case or unknown name gives an empty optional
// that the caller has to handle.
std::optional<ConflictMode> ConflictMode::fromName(const QString &name) {
    for (const ConflictMode mode : values()) {
        if (mode.name() == name) {
            return mode;
        }
    }
    return std::nullopt;
}

QString ConflictMode::name() const {
    return QString::fromLatin1(TRAITS[m_value].name);
}
QString ConflictMode::getI18nKey() const {
    return QString::fromLatin1(TRAITS[m_value].i18nKey);
}
QString ConflictMode::getDefaultDescription() const {
    return QString::fromLatin1(TRAITS[m_value].defaultDescription);
}

QString ConflictMode::getDescription() const {
    const QString key = getI18nKey();
    return I18n::has(key) ? I18n::get(key) : getDefaultDescription();
}

} // namespace palvorenth
