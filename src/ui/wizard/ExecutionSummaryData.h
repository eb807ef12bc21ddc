#pragma once

#include "engine/CopyRunOutcome.h"
#include "engine/CopyTaskConfig.h"
#include "model/FailedObjectEntry.h"
#include "model/ForeignKeyOrphans.h"
#include "profile/FullProfileConfig.h"

#include <QList>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace palvorenth::ui {

// What the execution dashboard hands on when a run has ended: the final event's figures, the whole log
// and the files the run wrote. The ending step shows it.
struct ExecutionSummaryData {
    // The run completed and recorded no failure.
    bool success = false;
    qint64 totalRows = 0;
    int processedTables = 0;
    int totalTables = 0;
    // From Start to the handling of the final event; zero without a start time.
    std::chrono::milliseconds duration{0};
    QString message;
    // The dashboard's log area at that moment.
    QString fullLog;
    QList<FailedObjectEntry> failedObjects;
    // Keys whose child rows lack a parent on the target: a run with them completed with warnings.
    QList<ForeignKeyOrphans> foreignKeyOrphans;
    // Empty when the run wrote no such file.
    QString rerunProfileFile;
    QString errorReportFile;
    std::optional<FullProfileConfig> originProfile;
    // The engine's figures of the run (absent only when the run could not start); totalRows, processedTables
    // and totalTables are taken from it.
    std::optional<CopyRunOutcome> outcome;
    // The task the run carried out (absent when it could not start), for verifying the copy afterwards.
    std::shared_ptr<const CopyTaskConfig> task;
};

} // namespace palvorenth::ui
