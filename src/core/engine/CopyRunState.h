#pragma once

#include "engine/CopyRunServices.h"
#include "engine/SourceTableDefinitions.h"
#include "model/ForeignKeyLeftOut.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>

namespace palvorenth {

namespace db {
class Connection;
}
class CopyTaskConfig;
class DatabaseDialect;

// What a copy run knows while it works: the task and the services it runs with, what it has created,
// loaded, copied and left out on the target so far, and its step and row figures. The engine owns one per
// run and hands it to each phase, which reads and updates it; nothing else keeps this state.
struct CopyRunState {
    CopyRunState(const CopyTaskConfig &runTask, const CopyRunServices &runServices)
        : task(runTask), services(runServices) {}

    // Clears everything a previous run of the same engine left.
    void reset();

    // Whether this run created the table on the target and has not loaded a row into it: nothing has put
    // rows there, so its foreign keys have no orphans to count.
    bool isKnownEmptyOnTarget(const QString &table) const {
        return createdTables.contains(table) && !loadedTables.contains(table);
    }
    double progressFraction(int actions) const {
        return static_cast<double>(actions) / static_cast<double>(totalActions);
    }
    // Where the rows the target refuses of a table are written.
    QString rejectFilePath(const QString &table) const;

    const CopyTaskConfig &task;
    const CopyRunServices &services;
    const DatabaseDialect *sourceDialect = nullptr;
    const DatabaseDialect *targetDialect = nullptr;
    CopyRunServices::RuleEvaluator ruleEvaluator;
    // The run's source connection while the pipeline runs (for the phases that read the source late).
    db::Connection *source = nullptr;
    SourceTableDefinitions sourceDefinitions;
    // Tables that hold no row of their own in the run's snapshot of the source: the data phase neither reads
    // nor writes them, and a table of them that the run creates gets its indexes with its definition.
    QSet<QString> emptyOnSource;

    // Tables this run created on the target; those of them whose definition carried their secondary
    // indexes or that got them in the definition phase; tables whose rows the data phase began to load (whether or not
    // it finished), except those whose load ended having put no row there.
    QSet<QString> createdTables;
    QSet<QString> tablesCreatedWithIndexes;
    QSet<QString> loadedTables;
    // Tables the run leaves out from the step that found them on: refused by name, not dropped or emptied,
    // not created. They get no rows.
    QSet<QString> excludedTables;
    // Selected tables that the run this one reruns created: their indexes are built where still missing.
    QSet<QString> tablesCreatedEarlier;
    // The last table statement sent, for the failure entry of a definition that failed.
    QString lastAttemptedTableDdl;

    // For the run's figures: every table of the run (missing ones included); tables whose data phase has
    // not finished yet; those whose work is done; those left undone; failed tables of which some rows
    // reached the target.
    QStringList runTables;
    QStringList tablesWithoutData;
    QSet<QString> doneTables;
    QSet<QString> unfinishedTables;
    QSet<QString> partlyLoadedTables;
    // Foreign keys of the source not created because their parent table is not part of the copy.
    QList<ForeignKeyLeftOut> foreignKeysLeftOut;
    // Where the keys are added after the rows, they are owed until that phase has run to its end.
    bool foreignKeysOwed = false;

    qint64 executionStartTime = 0;
    qint64 totalCopiedRows = 0;
    // Rows the target refused that the run went on without (counted in the run's figures).
    std::atomic<qint64> refusedRows{0};
    int totalActions = 1;
    int completedActions = 0;

    // The table being loaded: the rows it is expected to deliver (its estimate when copied whole, the
    // task's known count when filtered with the same clause, else 0 for unknown), the rows of it whose
    // batches the target has committed, the rows the target refused and the file they went to.
    struct TableLoad {
        qint64 expectedRows = 0;
        qint64 rowsCommitted = 0;
        qint64 rowsRefused = 0;
        QString rejectFile;
    } tableLoad;
    // Rows of a table the target refused, which went to its reject file.
    void recordRefusedRows(TableLoad &load, qint64 rows, const QString &rejectFile) {
        load.rowsRefused += rows;
        refusedRows += rows;
        load.rejectFile = rejectFile;
    }
};

} // namespace palvorenth
