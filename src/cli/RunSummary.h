#pragma once

#include "engine/CopyProgressEvent.h"
#include "model/ConstraintNotRevalidated.h"
#include "model/ForeignKeyLeftOut.h"
#include "model/ForeignKeyOrphans.h"

#include <QJsonObject>
#include <optional>

namespace palvorenth::cli {

// What a finished run leaves for scripts: outcome, rows, tables, failures and the files it wrote.
struct RunSummary {
    enum class Outcome { SUCCESS, FAILURES, CANCELLED, ERROR };

    Outcome outcome = Outcome::ERROR;
    QString message;
    qint64 rowsCopied = 0;
    // Tables done (all their work, no failure of their own) of all the run's tables.
    int tablesProcessed = 0;
    int tablesTotal = 0;
    int tablesFailed = 0;
    int tablesRefusedBeforeData = 0;
    int tablesNotFinished = 0;
    qint64 rowsRefused = 0;
    qint64 durationSeconds = 0;
    QList<FailedObjectEntry> failures;
    QList<ForeignKeyOrphans> foreignKeyOrphans;
    QList<ForeignKeyLeftOut> foreignKeysNotCreated;
    QList<ConstraintNotRevalidated> constraintsNotRevalidated;
    QString errorReportFile;
    QString rerunProfileFile;
    // The script that puts the target's triggers and constraints back, when the run could not.
    QString recoveryScriptFile;
    // The run's source reads: "one snapshot", or why not.
    QString sourceSnapshot;

    // From the run's final event (none when the run never ended properly).
    static RunSummary fromFinalEvent(const std::optional<CopyProgressEvent> &finalEvent,
                                     const QList<FailedObjectEntry> &engineFailures, bool interrupted);
    // From the run's figures (the engine's, or those known when the run is left without waiting for it).
    static RunSummary fromOutcome(const CopyRunOutcome &outcome, const QString &message,
                                  const QList<FailedObjectEntry> &failures, bool interrupted);
    static QString outcomeName(Outcome outcome);
    QJsonObject toJson() const;
    int exitCode() const;
};

} // namespace palvorenth::cli
