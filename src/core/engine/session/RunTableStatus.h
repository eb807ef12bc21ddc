#pragma once

#include <QString>
#include <QtGlobal>

namespace palvorenth {

// What a run's events have told of one of its tables so far.
struct RunTableStatus {
    static constexpr qint64 UNKNOWN = -1;

    enum class State {
        WAITING,     // not reached yet
        COPYING,     // its rows are on their way
        DONE,        // all its work done without a failure of its own
        SKIPPED,     // its data left out by the rules
        FAILED,      // a failure of its own, in its definition or its data
        NOT_FINISHED // left undone by a cancel or a stop
    };

    QString table;
    State state = State::WAITING;
    qint64 rowsCopied = 0;
    // The rows it is expected to deliver; UNKNOWN where nobody knows (a filtered table not counted).
    qint64 rowsExpected = UNKNOWN;
    // On the ledger's clock; -1 before it started, or while it has not ended.
    qint64 startedMs = -1;
    qint64 endedMs = -1;
    // Recorded failures that name it.
    int failures = 0;

    bool isInProgress() const { return state == State::COPYING; }
    bool hasEnded() const { return state != State::WAITING && state != State::COPYING; }
    // Milliseconds spent copying it, up to nowMs while it is still in progress; 0 before it started.
    qint64 elapsedMs(qint64 nowMs) const;
    // Its own rows per second; 0 before a second of copying.
    double rowsPerSecond(qint64 nowMs) const;
};

} // namespace palvorenth
