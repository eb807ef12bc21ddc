#pragma once

#include "engine/CopyTaskConfig.h"
#include "metadata/TableMetadata.h"
#include "profile/FullProfileConfig.h"

namespace palvorenth {

// Builds the copy task from a loaded profile and the selected tables' metadata, field by field as the
// execution dashboard does at Start.
class TaskAssembler {
public:
    static CopyTaskConfig build(const FullProfileConfig &profile, const QString &profileFile,
                                const QList<TableMetadata> &selectedTables);
    // Whether the task has anything to do: tables when structure or data is copied, or an object kind.
    static QString scopeProblem(const FullProfileConfig &profile, int selectedTableCount);
};

} // namespace palvorenth
