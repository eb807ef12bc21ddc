#pragma once

#include "rule/FilterRuleProfile.h"

#include <QString>

namespace palvorenth {

// Reads and writes a rule profile as a JSON document of its own. The only stored form that carries every
// field of a profile: per-table WHERE texts, excluded tables and all descriptions included.
class RuleProfileManager {
public:
    // Larger files are refused before reading: no real rule profile comes near this.
    static constexpr qint64 MAX_FILE_SIZE = 16 * 1024 * 1024;

    // Creates missing parent folders and replaces the file as a whole (a failed write leaves the old one).
    // Throws ProfileError.
    static void saveProfile(const FilterRuleProfile *profile, const QString &filePath);
    // Strict: an unknown operator name or a value of the wrong type fails the whole load; nothing is
    // half-loaded. Unknown keys are ignored. Throws ProfileError.
    static FilterRuleProfile loadProfile(const QString &filePath);

    // The document and its reading on their own, without files.
    static QByteArray toJson(const FilterRuleProfile &profile);
    static FilterRuleProfile fromJson(const QByteArray &json);
};

} // namespace palvorenth
