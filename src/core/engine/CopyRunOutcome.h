#pragma once

#include "model/FailedObjectEntry.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace palvorenth {

// How a copy run ended and what it did, counted once, by the engine, and read by every front end (the
// console, the dashboard and its ending step, the failure report, the command line's summary), so that
// they all show the same figures. Every table of the run is in exactly one of done, failed and not finished.
struct CopyRunOutcome {
    enum class Kind {
        COMPLETED,               // every table and object done
        COMPLETED_WITH_FAILURES, // went to the end, with failures recorded
        CANCELLED,               // stopped by the user
        STOPPED_BY_ERROR,        // ended by an error outside the per-object handling (a lost server, ...)
        NOTHING_SELECTED
    };

    Kind kind = Kind::COMPLETED;
    int tablesTotal = 0;
    // All their work done without a failure of their own.
    int tablesDone = 0;
    // A failure of their own, in their definition or their data.
    int tablesFailed = 0;
    // Of the failed tables, those not one row of which reached the target.
    int tablesRefusedBeforeData = 0;
    // Left undone by a cancel or a stop, the table being copied at that moment included.
    int tablesNotFinished = 0;
    // Rows this run committed on the target, partly loaded tables included.
    qint64 rowsCopied = 0;
    // Rows the target refused and the run went on without.
    qint64 rowsRefused = 0;
    // Every recorded failure: tables, indexes, other objects and tables left undone.
    int failureCount = 0;
    // What the run's source reads had in common: "one snapshot", or why not (empty before the source opened).
    QString sourceSnapshot;

    bool isSuccess() const { return kind == Kind::COMPLETED || kind == Kind::NOTHING_SELECTED; }
    bool isCancelled() const { return kind == Kind::CANCELLED; }

    // The figures in one line, for consoles and logs, e.g. "Tables: 1 of 3 done, 1 failed (1 before any
    // data), 1 not finished. Rows: 1,995,050 copied, 0 refused."
    QString figuresText() const;
    // "completed", "completed with failures", "cancelled", "stopped by an error", "nothing selected".
    static QString kindText(Kind kind);

    // Sorts the run's tables by what happened to them. A table with a definition or data failure of its own
    // is failed, unless it is among the unfinished ones (the table being copied at a cancel, tables never
    // reached); a table without one is done when it is among done, else not finished. partlyLoaded names the
    // failed tables of which some rows reached the target.
    static CopyRunOutcome tally(Kind kind, const QStringList &tables, const QList<FailedObjectEntry> &failures,
                                const QSet<QString> &done, const QSet<QString> &unfinished,
                                const QSet<QString> &partlyLoaded, qint64 rowsCopied, qint64 rowsRefused);
};

} // namespace palvorenth
