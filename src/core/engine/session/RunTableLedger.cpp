/*
 * Folds the events of a run, one at a time, into a status per table, and works out the copy rate
 * and the time left from them. offer() is the way in: it takes over the failure counts, then acts
 * on the event's type, and gathers the positions of the tables it touched. Tables stay in the
 * order they were first named and none is removed, so a position stays good for the life of the
 * ledger. estimate() only reads what offer() and expect() have stored.
 */
#include "engine/session/RunTableLedger.h"

#include <algorithm>

namespace palvorenth {

using Type = CopyProgressEvent::EventType;
using State = RunTableStatus::State;

namespace {

// A table whose definition failed is left out of the data phase: it fails before it starts. (A run that
// stops records the tables it never reached as data failures: those are not finished, not failed.)
bool isDefinitionFailure(const FailedObjectEntry &failure) {
    return failure.getObjectType() == QLatin1String("TABLE_DDL");
}

} // namespace

RunTableLedger::RunTableLedger(int tablesAtOnce) : m_tablesAtOnce(std::max(1, tablesAtOnce)) {}

// The count is marked as given even when it is UNKNOWN, so no event's count replaces it later.
// Naming a table twice keeps its position and takes the newer count.
void RunTableLedger::expect(const QString &table, qint64 rows) {
    if (table.isEmpty())
        return;
    const int index = add(table);
    m_tables[index].rowsExpected = rows;
    m_expectedGiven.insert(table);
}

void RunTableLedger::expect(const QString &table) {
    if (!table.isEmpty())
        add(table);
}

int RunTableLedger::indexOf(const QString &table) const {
    return m_index.value(table, -1);
}

// Finds the table or appends it. An append may move the list's storage, so offer() calls this
// before it takes a reference to a status.
int RunTableLedger::add(const QString &table) {
    const int existing = indexOf(table);
    if (existing >= 0)
        return existing;
    RunTableStatus status;
    status.table = table;
    m_tables.append(status);
    m_index.insert(table, static_cast<int>(m_tables.size() - 1));
    return static_cast<int>(m_tables.size() - 1);
}

const RunTableStatus *RunTableLedger::table(const QString &name) const {
    const int index = indexOf(name);
    // Points into m_tables: good only until the next table is added.
    return index < 0 ? nullptr : &m_tables[index];
}

int RunTableLedger::tablesInProgress() const {
    return static_cast<int>(
        std::count_if(m_tables.cbegin(), m_tables.cend(), [](const RunTableStatus &s) { return s.isInProgress(); }));
}

void RunTableLedger::countFailures(const QList<FailedObjectEntry> &failures, QList<int> &changed) {
    // Every event carries the whole list so far: the counts are set, not added to.
    QHash<QString, int> counts;
    for (const FailedObjectEntry &failure : failures) {
        // A name the ledger does not hold adds no table. As the next event brings the whole list
        // again, the failure is counted then, if the table has been named by that time.
        if (indexOf(failure.getObjectName()) < 0)
            continue;
        ++counts[failure.getObjectName()];
        if (isDefinitionFailure(failure))
            m_definitionFailed.insert(failure.getObjectName());
    }
    // Goes over all tables, not just those with failures, so a count that fell back to zero is
    // taken over too.
    for (int i = 0; i < m_tables.size(); ++i) {
        RunTableStatus &status = m_tables[i];
        const int count = counts.value(status.table, 0);
        if (count == status.failures)
            continue;
        status.failures = count;
        // A table refused before its data (its definition failed) never starts.
        if (status.state == State::WAITING && m_definitionFailed.contains(status.table))
            status.state = State::FAILED;
        changed.append(i);
    }
}

// The end time is set once, and only for a table that started: a WAITING table keeps -1 for both
// times, and a second completion leaves the first end time as it was.
void RunTableLedger::end(int index, State state, qint64 nowMs, QList<int> &changed) {
    RunTableStatus &status = m_tables[index];
    status.state = state;
    if (status.startedMs >= 0 && status.endedMs < 0)
        status.endedMs = nowMs;
    changed.append(index);
}

void RunTableLedger::endLongestInProgress(qint64 nowMs, QList<int> &changed) {
    int longest = -1;
    for (int i = 0; i < m_tables.size(); ++i) {
        // The earliest start wins, and on a tie the earlier position. With A started at 100 and B
        // at 250, A is the one that ends.
        if (m_tables[i].isInProgress() && (longest < 0 || m_tables[i].startedMs < m_tables[longest].startedMs))
            longest = i;
    }
    if (longest >= 0)
        end(longest, m_tables[longest].failures > 0 ? State::FAILED : State::SKIPPED, nowMs, changed);
}

void RunTableLedger::finish(const CopyProgressEvent &event, qint64 nowMs, QList<int> &changed) {
    m_final = event;
    // Where the event carries an outcome, that decides; the event's type counts only without one.
    const std::optional<CopyRunOutcome> &outcome = event.getOutcome();
    // A run that went to its end did the structure of the tables it never copied rows of.
    const bool wentToTheEnd = outcome ? (outcome->kind == CopyRunOutcome::Kind::COMPLETED ||
                                         outcome->kind == CopyRunOutcome::Kind::COMPLETED_WITH_FAILURES)
                                      : event.getType() == Type::COMPLETED;
    for (int i = 0; i < m_tables.size(); ++i) {
        const RunTableStatus &status = m_tables[i];
        // Tables that already ended keep their state, SKIPPED included.
        if (status.isInProgress()) {
            State state = State::NOT_FINISHED;
            if (wentToTheEnd)
                state = status.failures > 0 ? State::FAILED : State::DONE;
            end(i, state, nowMs, changed);
        } else if (status.state == State::WAITING) {
            // Never reached: at the end of a whole run, failed by its failures or done; else not finished.
            State state = State::NOT_FINISHED;
            if (wentToTheEnd)
                state = status.failures > 0 ? State::FAILED : State::DONE;
            end(i, state, nowMs, changed);
        }
    }
}

// A count of zero or less tells nothing, so it does not overwrite one that an earlier event gave.
void RunTableLedger::takeExpectedRows(int index, const CopyProgressEvent &event) {
    RunTableStatus &status = m_tables[index];
    if (!m_expectedGiven.contains(status.table) && event.getCurrentTableTotalRows() > 0)
        status.rowsExpected = event.getCurrentTableTotalRows();
}

QList<int> RunTableLedger::offer(const CopyProgressEvent &event, qint64 nowMs) {
    QList<int> changed;
    if (event.getType() == Type::LOG_MESSAGE)
        return changed;
    m_overallRows = std::max(m_overallRows, event.getOverallCopiedRows());
    // Must come before the switch: a completion or a final event chooses between FAILED and DONE
    // by the counts that this same event brought.
    countFailures(event.getFailedObjects(), changed);
    const QString &name = event.getCurrentTable();
    const bool aboutATable = event.getType() == Type::TABLE_STARTED || event.getType() == Type::TABLE_PROGRESS ||
                             event.getType() == Type::TABLE_COMPLETED;
    if (aboutATable && name.isEmpty())
        return changed; // nothing to keep it under
    switch (event.getType()) {
    case Type::TABLE_STARTED: {
        // Rows already counted at the first table start are remembered, so that the rate covers
        // only what was copied since.
        if (m_dataStartMs < 0) {
            m_dataStartMs = nowMs;
            m_rowsAtDataStart = event.getOverallCopiedRows();
        }
        const int index = add(name);
        // A repeated start of a running table changes nothing; its start time and row count stay.
        if (m_tables[index].isInProgress())
            break;
        // Room is made before this table is set to COPYING. With a limit of 2 and one table
        // running, counting the new one as well would end the running one for nothing.
        if (tablesInProgress() >= m_tablesAtOnce)
            endLongestInProgress(nowMs, changed);
        RunTableStatus &status = m_tables[index];
        status.state = State::COPYING;
        status.startedMs = nowMs;
        status.endedMs = -1;
        status.rowsCopied = event.getCurrentTableCopiedRows();
        if (!m_expectedGiven.contains(name))
            status.rowsExpected =
                event.getCurrentTableTotalRows() > 0 ? event.getCurrentTableTotalRows() : RunTableStatus::UNKNOWN;
        changed.append(index);
        break;
    }
    case Type::TABLE_PROGRESS: {
        const int index = add(name);
        takeExpectedRows(index, event);
        RunTableStatus &status = m_tables[index];
        status.rowsCopied = event.getCurrentTableCopiedRows();
        // Progress can stand in for a start that was not seen. A table that has already ended
        // stays ended and only gets the new row count.
        if (status.state == State::WAITING) {
            status.state = State::COPYING;
            status.startedMs = nowMs;
        }
        if (status.rowsCopied > 0)
            m_partlyLoaded.insert(name);
        changed.append(index);
        break;
    }
    case Type::TABLE_COMPLETED: {
        const int index = add(name);
        // Holds tables that end as FAILED too: completion says that the event came, not that no
        // failure was recorded.
        m_completed.insert(name);
        takeExpectedRows(index, event);
        m_tables[index].rowsCopied = event.getCurrentTableCopiedRows();
        end(index, m_tables[index].failures > 0 ? State::FAILED : State::DONE, nowMs, changed);
        break;
    }
    case Type::COMPLETED:
    case Type::FAILED:
        finish(event, nowMs, changed);
        break;
    default:
        break;
    }
    // A table can be noted twice, by its failure count and by the event itself. std::unique only
    // drops neighbours, hence the sort: 0, 2, 0 becomes 0, 0, 2 and then 0, 2.
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    return changed;
}

RunEstimate RunTableLedger::estimate(qint64 nowMs, const QString &focusTable) const {
    RunEstimate e;
    e.elapsedSeconds = nowMs / 1000;
    // The rate of the data phase so far: rows are what the remaining time is made of.
    if (m_dataStartMs >= 0 && nowMs - m_dataStartMs >= 1000) {
        // With the data phase begun at 2000 ms and 500 rows, 10500 rows at 7000 ms give 10000 *
        // 1000 / 5000 = 2000 rows per second.
        e.rowsPerSecond = static_cast<double>(m_overallRows - m_rowsAtDataStart) * 1000.0 /
                          static_cast<double>(nowMs - m_dataStartMs);
    }
    // Without a rate there is nothing to divide by, so the remaining time keeps its default.
    if (e.rowsPerSecond <= 0)
        return e;
    qint64 remainingRows = 0;
    bool known = true;
    for (const RunTableStatus &status : m_tables) {
        if (status.hasEnded())
            continue;
        if (status.rowsExpected == RunTableStatus::UNKNOWN) {
            known = false;
            break;
        }
        // A table that delivered more than expected counts as zero, so it does not shorten the
        // time of the others.
        remainingRows += std::max<qint64>(0, status.rowsExpected - status.rowsCopied);
    }
    if (known) {
        e.remainingSeconds = qRound64(static_cast<double>(remainingRows) / e.rowsPerSecond);
        return e;
    }
    const RunTableStatus *focus = table(focusTable);
    // The table's rest is divided by the rate of the whole run, not by its own. An empty name
    // finds no table, as none is kept under one.
    if (focus && focus->isInProgress() && focus->rowsExpected > 0) {
        e.remainingSeconds = qRound64(
            static_cast<double>(std::max<qint64>(0, focus->rowsExpected - focus->rowsCopied)) / e.rowsPerSecond);
        e.remainingOfTableOnly = true;
    }
    return e;
}

} // namespace palvorenth
