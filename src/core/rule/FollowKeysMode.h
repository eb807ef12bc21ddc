#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace palvorenth {

// Whether the rows a rule selects are adjusted along the foreign keys among the selected tables.
//   OFF: the rules alone decide (a child may arrive without its parent).
//   CHILDREN: a row is copied only if every row it references among the selected tables is copied too.
//   BOTH: as CHILDREN, and the rows that copied rows reference are added even where the rules leave them out.
enum class FollowKeysMode { OFF, CHILDREN, BOTH };

// Constant names ("OFF", "CHILDREN", "BOTH") for profile files; exact only.
QString followKeysModeName(FollowKeysMode mode);
std::optional<FollowKeysMode> followKeysModeFromName(const QString &name);
// The command line's words ("off", "children", "both"); exact only.
QString followKeysModeOption(FollowKeysMode mode);
std::optional<FollowKeysMode> followKeysModeFromOption(const QString &word);
QStringList followKeysModeOptions();

} // namespace palvorenth
