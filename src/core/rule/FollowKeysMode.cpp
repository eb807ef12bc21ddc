/*
 * Converts a FollowKeysMode to and from its two spellings, a constant name and an option word, by
 * searching one shared table. Both directions read the same rows, so what one function writes its
 * counterpart reads back. A mode added to the enum needs a row there, or it would be written as
 * OFF and could not be read.
 */
#include "rule/FollowKeysMode.h"

#include <array>

namespace palvorenth {

namespace {
struct Spelling {
    FollowKeysMode mode;
    const char *name;
    const char *option;
};
// The row order is also the order in which followKeysModeOptions() lists the words.
constexpr std::array<Spelling, 3> SPELLINGS{{{FollowKeysMode::OFF, "OFF", "off"},
                                             {FollowKeysMode::CHILDREN, "CHILDREN", "children"},
                                             {FollowKeysMode::BOTH, "BOTH", "both"}}};
} // namespace

QString followKeysModeName(FollowKeysMode mode) {
    for (const Spelling &spelling : SPELLINGS)
        if (spelling.mode == mode)
            return QString::fromLatin1(spelling.name);
    // Reached just for a value without a row in the table.
    return QStringLiteral("OFF");
}

std::optional<FollowKeysMode> followKeysModeFromName(const QString &name) {
    for (const Spelling &spelling : SPELLINGS)
        if (name == QLatin1String(spelling.name))
            return spelling.mode;
    return std::nullopt;
}

QString followKeysModeOption(FollowKeysMode mode) {
    for (const Spelling &spelling : SPELLINGS)
        if (spelling.mode == mode)
            return QString::fromLatin1(spelling.option);
    return QStringLiteral("off");
}

std::optional<FollowKeysMode> followKeysModeFromOption(const QString &word) {
    for (const Spelling &spelling : SPELLINGS)
        if (word == QLatin1String(spelling.option))
            return spelling.mode;
    return std::nullopt;
}

QStringList followKeysModeOptions() {
    QStringList options;
    for (const Spelling &spelling : SPELLINGS)
        options.append(QString::fromLatin1(spelling.option));
    return options;
}

} // namespace palvorenth
