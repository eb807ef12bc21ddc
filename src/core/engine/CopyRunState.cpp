/*
 * Puts the run state back to its starting values and works out the reject file of a table.
 */
#include "engine/CopyRunState.h"

#include "engine/CopyTaskConfig.h"
#include "engine/RerunProfileWriter.h"

namespace palvorenth {

// A field added to the run's state must be cleared here too, or its old value carries over into
// the engine's next run.
void CopyRunState::reset() {
    source = nullptr;
    sourceDefinitions = SourceTableDefinitions();
    emptyOnSource.clear();
    createdTables.clear();
    tablesCreatedWithIndexes.clear();
    loadedTables.clear();
    excludedTables.clear();
    tablesCreatedEarlier.clear();
    lastAttemptedTableDdl.clear();
    runTables.clear();
    tablesWithoutData.clear();
    doneTables.clear();
    unfinishedTables.clear();
    partlyLoadedTables.clear();
    foreignKeysLeftOut.clear();
    foreignKeysOwed = false;
    executionStartTime = 0;
    totalCopiedRows = 0;
    refusedRows = 0;
    // progressFraction() divides by this, so it restarts at 1, not 0.
    totalActions = 1;
    completedActions = 0;
    tableLoad = TableLoad();
}

QString CopyRunState::rejectFilePath(const QString &table) const {
    return RerunProfileWriter(task, {}).rejectFilePath(table, executionStartTime);
}

} // namespace palvorenth
