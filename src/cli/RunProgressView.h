#pragma once

#include "engine/CopyProgressEvent.h"

#include <QElapsedTimer>
#include <mutex>

namespace palvorenth::cli {

// Shows a copy run's events. On a terminal: coloured lines and a live status line with the overall fraction,
// the current table's rows of its estimate, rows per second, elapsed and remaining time. Elsewhere: one plain
// line per event worth reading. Called on the engine thread.
class RunProgressView {
public:
    // toStderr: keep standard output free (for --json).
    explicit RunProgressView(bool toStderr);

    void onEvent(const CopyProgressEvent &event);
    // Text of the live status line for an event; exposed for tests.
    static QString statusLine(const CopyProgressEvent &event, qint64 elapsedMs);
    static QString formatSeconds(qint64 seconds);

private:
    void writeLine(const QString &text, int colour);

    bool m_toStderr;
    bool m_live;
    QElapsedTimer m_clock;
    std::mutex m_mutex;
};

} // namespace palvorenth::cli
