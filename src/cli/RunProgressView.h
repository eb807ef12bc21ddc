#pragma once

#include "engine/CopyProgressEvent.h"
#include "engine/session/RunTableLedger.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <mutex>
#include <optional>

namespace palvorenth::cli {

// Shows a copy run's events. On a terminal: coloured lines and one live status line, fitted to the
// terminal's width and redrawn in place, with the overall fraction, the current table's rows of its expected
// count, the measured rate and the remaining time from that rate: of the run when every remaining table's
// count is known, else of the current table. While several workers copy several tables at once, the line
// names every table in progress with its rows and its own rate instead. Elsewhere: one plain line per event
// worth reading. Called on the engine threads.
class RunProgressView {
public:
    static constexpr qint64 UNKNOWN = RunTableStatus::UNKNOWN;

    // Milliseconds on a monotonic clock: the rate and the remaining time are measured on it.
    using Clock = std::function<qint64()>;
    // Draws a status line that the next one replaces.
    using StatusSink = std::function<void(const QString &line)>;

    // toStderr: keep standard output free (for --json). expectedRows: the rows each table is expected to
    // deliver (UNKNOWN where nobody knows, as for a filtered table that was not counted). The status line is
    // drawn on standard error when that is a terminal, fitted to its width, and timed by the steady clock.
    // tablesAtOnce: how many tables the run copies at the same time (its workers).
    RunProgressView(bool toStderr, QHash<QString, qint64> expectedRows, int tablesAtOnce = 1);
    // The same on a clock and a status line of the caller's, always live, in width columns.
    RunProgressView(bool toStderr, QHash<QString, qint64> expectedRows, Clock clock, StatusSink status, int width,
                    int tablesAtOnce = 1);

    void onEvent(const CopyProgressEvent &event);
    // Draws the status line again where it has changed since the last draw: a batch that came too soon after
    // the previous one to be drawn, the elapsed time. Called now and then while the run goes on, so that the
    // line is up to date while every worker waits. Does nothing once the run has ended.
    void refresh();
    // Says where a failure happened, under the run's own line about it.
    void onFailure(const FailedObjectEntry &entry);

    static QString formatSeconds(qint64 seconds);

private:
    struct Figures {
        double fraction = -1;
        QString table;
        int tableIndex = 0;
        int tableCount = 0;
        qint64 tableRows = 0;
        qint64 tableExpected = UNKNOWN;
        QString action;
        double rowsPerSecond = 0;
        qint64 elapsedSeconds = 0;
        qint64 remainingSeconds = UNKNOWN;
        bool remainingOfTableOnly = false; // later tables' counts are unknown
    };
    // A table being copied while others are, as the status line names it.
    struct ActiveTable {
        QString name;
        qint64 rows = 0;
        qint64 expected = UNKNOWN;
        double rowsPerSecond = 0;
        qint64 startedMs = -1;
    };
    struct ActiveFigures {
        double fraction = -1;
        QList<ActiveTable> tables;
        qint64 elapsedSeconds = 0;
        qint64 remainingSeconds = UNKNOWN;
    };
    // The status line for the figures, in at most width columns: less important parts go first.
    static QString statusLine(const Figures &figures, int width);
    // The status line while several tables are in progress, in at most width columns.
    static QString activeTablesLine(const ActiveFigures &figures, int width);

    Figures figures(const CopyProgressEvent &event) const;
    ActiveFigures activeFigures() const;
    QString currentStatusLine() const;
    void draw(qint64 nowMs);
    void writeLine(const QString &text, int colour);

    bool m_toStderr;
    bool m_live;
    Clock m_clock;
    StatusSink m_status;
    std::function<int()> m_width;
    qint64 m_startMs = 0;
    std::mutex m_mutex;
    RunTableLedger m_ledger;
    qint64 m_lastDrawMs = -1000;
    QString m_lastLine;
    bool m_ended = false;
    std::optional<CopyProgressEvent> m_lastStep;
};

} // namespace palvorenth::cli
