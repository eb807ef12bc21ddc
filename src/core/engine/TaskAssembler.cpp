#include "engine/TaskAssembler.h"

#include <QFileInfo>

namespace palvorenth {

CopyTaskConfig TaskAssembler::build(const FullProfileConfig &profile, const QString &profileFile,
                                    const QList<TableMetadata> &selectedTables) {
    CopyTaskConfig task;
    task.setSourceConfig(profile.getSourceConfig());
    task.setTargetConfig(profile.getTargetConfig());
    task.setConflictMode(profile.getConflictMode());
    task.setVarcharSemantics(profile.getVarcharSemantics());
    task.setSelectedTables(selectedTables);
    task.setRuleProfile(profile.getRuleProfile());
    task.setCopySchemaStructures(profile.isCopyStructure());
    task.setCopyData(profile.isCopyData());
    task.setCopyViews(profile.isCopyViews());
    task.setCopySequences(profile.isCopySequences());
    task.setCopyTriggers(profile.isCopyTriggers());
    task.setCopyProcedures(profile.isCopyRoutines());
    task.setSelectedViews(profile.getSelectedViews());
    task.setSelectedSequences(profile.getSelectedSequences());
    task.setSelectedTriggers(profile.getSelectedTriggers());
    task.setSelectedRoutines(profile.getSelectedRoutines());
    task.setOriginProfile(profile);
    task.setOriginProfileFile(QFileInfo(profileFile).absoluteFilePath());
    return task;
}

QString TaskAssembler::scopeProblem(const FullProfileConfig &profile, int selectedTableCount) {
    const bool tablesNeeded = profile.isCopyStructure() || profile.isCopyData();
    if (tablesNeeded && selectedTableCount == 0) {
        return QStringLiteral("The profile selects no table that the source has; nothing to copy.");
    }
    const bool anyScope = tablesNeeded || profile.isCopyViews() || profile.isCopySequences() ||
                          profile.isCopyTriggers() || profile.isCopyRoutines();
    return anyScope ? QString() : QStringLiteral("The profile selects nothing to copy.");
}

} // namespace palvorenth
