#pragma once

#include "engine/CopyTaskConfig.h"
#include "metadata/TableMetadata.h"
#include "profile/FullProfileConfig.h"

#include <optional>

namespace palvorenth {

// Builds the copy task, field by field, from what the user chose: a loaded profile (the CLI) or the wizard's
// steps (the execution dashboard at Start). Both go through the same field mapping.
class TaskAssembler {
public:
    // Everything a run is made of. The four object lists keep "no list" (that kind was never fetched: copy
    // all of it) apart from an empty list (copy none of it).
    struct Inputs {
        ConnectionConfig sourceConfig;
        ConnectionConfig targetConfig;
        ConflictMode conflictMode = ConflictMode::DROP_AND_RECREATE;
        RowErrorMode rowErrorMode = RowErrorMode::TABLE;
        int jobs = 1;
        VarcharSemantics varcharSemantics = VarcharSemantics::CHAR;
        QList<TableMetadata> selectedTables;
        std::shared_ptr<FilterRuleProfile> ruleProfile;
        bool copyStructure = true;
        bool copyData = true;
        bool copyViews = true;
        bool copySequences = true;
        bool copyTriggers = true;
        bool copyRoutines = true;
        bool allowDependents = false;
        QStringList tablesCreatedEarlier;
        QStringList tablesCopiedEarlier;
        std::optional<QStringList> selectedViews;
        std::optional<QStringList> selectedSequences;
        std::optional<QStringList> selectedTriggers;
        std::optional<QStringList> selectedRoutines;
        std::optional<FullProfileConfig> originProfile;
        // Empty when the task comes from no file.
        QString originProfileFile;
        // Dry-run counts of filtered tables, for their progress.
        QHash<QString, CopyTaskConfig::KnownRowCount> knownRowCounts;
    };

    // Whether a task has anything to do: tables are needed when structure or data is copied; otherwise some
    // object kind must be on.
    enum class Scope { Ready, TablesMissing, NothingSelected };

    static CopyTaskConfig build(const Inputs &inputs);
    static CopyTaskConfig build(const FullProfileConfig &profile, const QString &profileFile,
                                const QList<TableMetadata> &selectedTables);
    static Scope checkScope(bool copyStructure, bool copyData, bool anyObjectKind, int selectedTableCount);
    // The CLI's wording of checkScope; empty when the task is ready.
    static QString scopeProblem(const FullProfileConfig &profile, int selectedTableCount);
};

} // namespace palvorenth
