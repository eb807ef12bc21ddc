#pragma once

#include "engine/CopyProgressEvent.h"
#include "engine/session/RunEstimate.h"
#include "engine/session/RunTableStatus.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <optional>

namespace palvorenth {

// What a run's events tell of its tables, kept per table and keyed by the table's name, so that several
// tables may be in progress at once; and the rate and the time left that follow from it. Both front ends
// read a run through it: the command line's status line and the dashboard's table. Not thread-safe: its
// owner feeds it events in the order the run sent them, with the time of each on a clock of its own.
class RunTableLedger {
public:
    // tablesAtOnce: how many tables the run copies at the same time. A table started beyond that many ends
    // the one in progress longest (a table whose data failed or was skipped sends no completion of its own).
    explicit RunTableLedger(int tablesAtOnce = 1);

    // Names a table of the run before its first event, in the order the run's tables are shown. rows: what
    // it is expected to deliver, UNKNOWN where nobody knows; a table named without rows takes the count its
    // events carry.
    void expect(const QString &table, qint64 rows);
    void expect(const QString &table);

    // One event of the run, at nowMs. Returns the positions (in tables()) of the tables it changed.
    QList<int> offer(const CopyProgressEvent &event, qint64 nowMs);

    const QList<RunTableStatus> &tables() const { return m_tables; }
    // The table's status, or null for a table the run has not named.
    const RunTableStatus *table(const QString &name) const;
    int tablesInProgress() const;
    qint64 overallRows() const { return m_overallRows; }
    // The final event (COMPLETED or FAILED), once it came.
    const std::optional<CopyProgressEvent> &finalEvent() const { return m_final; }
    // Tables that sent their completion, and tables of which some rows reached the target.
    const QSet<QString> &completedTables() const { return m_completed; }
    const QSet<QString> &partlyLoadedTables() const { return m_partlyLoaded; }

    // The rate of the data phase so far and the time left at it: of the run when every unfinished table's
    // count is known, else of focusTable (when it is being copied and its count is known).
    RunEstimate estimate(qint64 nowMs, const QString &focusTable = {}) const;

private:
    int indexOf(const QString &table) const;
    int add(const QString &table);
    // A table named without a count takes the one its events carry.
    void takeExpectedRows(int index, const CopyProgressEvent &event);
    void countFailures(const QList<FailedObjectEntry> &failures, QList<int> &changed);
    void end(int index, RunTableStatus::State state, qint64 nowMs, QList<int> &changed);
    void endLongestInProgress(qint64 nowMs, QList<int> &changed);
    void finish(const CopyProgressEvent &event, qint64 nowMs, QList<int> &changed);

    int m_tablesAtOnce;
    QList<RunTableStatus> m_tables;
    QHash<QString, int> m_index;
    // Tables whose expected rows were given up front: their events' counts do not replace them.
    QSet<QString> m_expectedGiven;
    QSet<QString> m_definitionFailed;
    QSet<QString> m_completed;
    QSet<QString> m_partlyLoaded;
    qint64 m_overallRows = 0;
    qint64 m_dataStartMs = -1;
    qint64 m_rowsAtDataStart = 0;
    std::optional<CopyProgressEvent> m_final;
};

} // namespace palvorenth
