/*
 * Converts TLS modes to and from their text names.
 */
#include "model/TlsMode.h"

namespace palvorenth {

namespace {
// Indexed by the mode's numeric value, so the order must follow the enumeration.
constexpr const char *NAMES[] = {"off", "prefer", "require", "verify-ca", "verify-full"};
}

QList<TlsMode> TlsMode::values() {
    return {OFF, PREFER, REQUIRE, VERIFY_CA, VERIFY_FULL};
}

// Trimming and lower-casing let " Verify-CA " match verify-ca; unknown text gives an empty
// optional.
std::optional<TlsMode> TlsMode::fromName(const QString &name) {
    const QString wanted = name.trimmed().toLower();
    for (const TlsMode mode : values())
        if (mode.name() == wanted)
            return mode;
    return std::nullopt;
}

QString TlsMode::name() const {
    return QString::fromLatin1(NAMES[static_cast<int>(m_value)]);
}

} // namespace palvorenth
