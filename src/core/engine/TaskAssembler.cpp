/*
 * Turns the choices for a run into a CopyTaskConfig and judges whether those choices leave
 * anything to do. A profile is first copied into Inputs and then passes through the same mapping
 * as choices given directly. Building does not check the scope, so a caller that needs that answer
 * has to ask for it separately.
 */
#include "engine/TaskAssembler.h"

#include <QFileInfo>

namespace palvorenth {

// A new field of Inputs needs its setter here, or the task silently keeps its own default; if
// profiles carry it too, the overload below must copy it as well.
CopyTaskConfig TaskAssembler::build(const Inputs &inputs) {
    CopyTaskConfig task;
    task.setSourceConfig(inputs.sourceConfig);
    task.setTargetConfig(inputs.targetConfig);
    task.setConflictMode(inputs.conflictMode);
    task.setRowErrorMode(inputs.rowErrorMode);
    task.setJobs(inputs.jobs);
    task.setVarcharSemantics(inputs.varcharSemantics);
    task.setSelectedTables(inputs.selectedTables);
    task.setRuleProfile(inputs.ruleProfile);
    task.setCopySchemaStructures(inputs.copyStructure);
    task.setCopyData(inputs.copyData);
    task.setCopyViews(inputs.copyViews);
    task.setCopySequences(inputs.copySequences);
    task.setCopyTriggers(inputs.copyTriggers);
    task.setCopyProcedures(inputs.copyRoutines);
    task.setAllowDependents(inputs.allowDependents);
    task.setTablesCreatedEarlier(inputs.tablesCreatedEarlier);
    task.setTablesCopiedEarlier(inputs.tablesCopiedEarlier);
    task.setSelectedViews(inputs.selectedViews);
    task.setSelectedSequences(inputs.selectedSequences);
    task.setSelectedTriggers(inputs.selectedTriggers);
    task.setSelectedRoutines(inputs.selectedRoutines);
    task.setOriginProfile(inputs.originProfile);
    task.setOriginProfileFile(inputs.originProfileFile);
    task.setKnownRowCounts(inputs.knownRowCounts);
    return task;
}

// The tables come from the caller as metadata, not from the profile. knownRowCounts is not filled
// on this path and stays empty.
CopyTaskConfig TaskAssembler::build(const FullProfileConfig &profile, const QString &profileFile,
                                    const QList<TableMetadata> &selectedTables) {
    Inputs inputs;
    inputs.sourceConfig = profile.getSourceConfig();
    inputs.targetConfig = profile.getTargetConfig();
    inputs.conflictMode = profile.getConflictMode();
    inputs.rowErrorMode = profile.getRowErrorMode();
    inputs.jobs = profile.getJobs();
    inputs.varcharSemantics = profile.getVarcharSemantics();
    inputs.selectedTables = selectedTables;
    inputs.ruleProfile = profile.getRuleProfile();
    inputs.copyStructure = profile.isCopyStructure();
    inputs.copyData = profile.isCopyData();
    inputs.copyViews = profile.isCopyViews();
    inputs.copySequences = profile.isCopySequences();
    inputs.copyTriggers = profile.isCopyTriggers();
    inputs.copyRoutines = profile.isCopyRoutines();
    inputs.allowDependents = profile.isAllowDependents();
    inputs.tablesCreatedEarlier = profile.getTablesCreatedEarlier();
    inputs.tablesCopiedEarlier = profile.getTablesCopiedEarlier();
    // A profile stores plain lists (an empty one is written as nothing), so its lists are taken as given.
    inputs.selectedViews = profile.getSelectedViews();
    inputs.selectedSequences = profile.getSelectedSequences();
    inputs.selectedTriggers = profile.getSelectedTriggers();
    inputs.selectedRoutines = profile.getSelectedRoutines();
    // The task carries the whole profile along, next to the values taken from it.
    inputs.originProfile = profile;
    // A relative path is resolved against the working directory of this moment: "a.json" in /work
    // becomes "/work/a.json", and a later change of directory does not affect it.
    inputs.originProfileFile = QFileInfo(profileFile).absoluteFilePath();
    return build(inputs);
}

// Missing tables take precedence over object kinds: data on, views on and 0 tables gives
// TablesMissing, though views alone would be copyable. With structure and data both off, the table
// count is ignored, so views on gives Ready and no kind on gives NothingSelected.
TaskAssembler::Scope TaskAssembler::checkScope(bool copyStructure, bool copyData, bool anyObjectKind,
                                               int selectedTableCount) {
    const bool tablesNeeded = copyStructure || copyData;
    if (tablesNeeded && selectedTableCount == 0) {
        return Scope::TablesMissing;
    }
    return tablesNeeded || anyObjectKind ? Scope::Ready : Scope::NothingSelected;
}

QString TaskAssembler::scopeProblem(const FullProfileConfig &profile, int selectedTableCount) {
    const bool anyObjectKind =
        profile.isCopyViews() || profile.isCopySequences() || profile.isCopyTriggers() || profile.isCopyRoutines();
    // There is no default branch: a Scope value added without a case here would fall through to
    // the empty string and read as ready.
    switch (checkScope(profile.isCopyStructure(), profile.isCopyData(), anyObjectKind, selectedTableCount)) {
    case Scope::TablesMissing:
        return QStringLiteral("The profile selects no table that the source has; nothing to copy.");
    case Scope::NothingSelected:
        return QStringLiteral("The profile selects nothing to copy.");
    case Scope::Ready:
        break;
    }
    return QString();
}

} // namespace palvorenth
