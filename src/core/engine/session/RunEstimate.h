#pragma once

#include <QString>
#include <QtGlobal>

namespace palvorenth {

// A run's measured rate and the time left at that rate, as far as the tables' expected rows allow.
struct RunEstimate {
    static constexpr qint64 UNKNOWN = -1;

    // Rows per second of the data phase so far; 0 before a second of copying.
    double rowsPerSecond = 0;
    // Seconds since the run's clock started.
    qint64 elapsedSeconds = 0;
    // Seconds left for the run when every unfinished table's count is known; else for the table asked about
    // (remainingOfTableOnly); else UNKNOWN.
    qint64 remainingSeconds = UNKNOWN;
    bool remainingOfTableOnly = false;

    // "HH:MM:SS".
    static QString formatSeconds(qint64 seconds);
};

} // namespace palvorenth
