#pragma once

#include "metadata/SourceSchema.h"
#include "profile/FullProfileConfig.h"

#include <memory>

namespace palvorenth {
class SourceSnapshot;
}

namespace palvorenth::cli {

// Reads the profile's tables from the source and says what the selection made of the names: a note for
// each name taken by its case-insensitive twin, a warning for each name the source lacks, and a CliError
// (exit 2) when a name matches several tables and nothing may be guessed.
class TableSelection {
public:
    static SourceSchema::Selection select(const QList<TableMetadata> &fetched, const QStringList &selectedNames);
    // The profile's source schema found (the profile then names it as the source has it), its tables read
    // and the profile's names selected among them, with a warning for each name the source lacks. A source
    // that cannot be read is a CliError, after the pools are closed.
    static SourceSchema::Selection readSelected(FullProfileConfig &profile);
    // The same, read through a snapshot of the source opened first for a run of `jobs` workers and set in
    // `snapshot`, so that the run that reads it copies the state these tables were read from.
    static SourceSchema::Selection readSelected(FullProfileConfig &profile, int jobs,
                                                std::shared_ptr<SourceSnapshot> &snapshot);
    // The first names the source lacks, one warning each, then how many more: a profile that names
    // thousands of missing tables must not bury everything else.
    static constexpr qsizetype MISSING_NAMED = 10;
    static void warnMissing(const QStringList &missing);
    // A warning for each rule column that none of the selected tables has, saying what the fallback does.
    static void warnUnmatchedRuleColumns(const FullProfileConfig &profile, const QList<TableMetadata> &tables);
};

} // namespace palvorenth::cli
