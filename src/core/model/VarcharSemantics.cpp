/*
 * Maps the constants CHAR, BYTE and AS_IS to their names and labels through a table indexed by the
 * constant, and finds a constant again by its name.
 */
#include "model/VarcharSemantics.h"

namespace palvorenth {

namespace {
// Rows stand in the order of the constants' values, which index them.
struct SemanticsTraits {
    const char *name;
    const char *label;
};

// The code of each constant is its name.
constexpr SemanticsTraits TRAITS[] = {
    {"CHAR", "Char Semantics"},
    {"BYTE", "Byte Semantics"},
    {"AS_IS", "As Is (Source)"},
};
} // namespace

QList<VarcharSemantics> VarcharSemantics::values() {
    return {CHAR, BYTE, AS_IS};
}

// Case counts: "char" finds nothing.
std::optional<VarcharSemantics> VarcharSemantics::fromName(const QString &name) {
    for (const VarcharSemantics semantics : values()) {
        if (semantics.name() == name) {
            return semantics;
        }
    }
    return std::nullopt;
}

QString VarcharSemantics::name() const {
    return QString::fromLatin1(TRAITS[m_value].name);
}
QString VarcharSemantics::getCode() const {
    return name();
}
QString VarcharSemantics::getLabel() const {
    return QString::fromLatin1(TRAITS[m_value].label);
}

} // namespace palvorenth
