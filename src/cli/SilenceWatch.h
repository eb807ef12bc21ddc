#pragma once

#include "model/ConnectionConfig.h"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace palvorenth::cli {

// Notices a run that has heard nothing from its servers for a while and finds out whether a side is gone.
// A long statement (an index on a big table, a sort before the first row) is silent too, so silence alone
// ends nothing: after silenceSeconds without activity each side is asked for a new login, on a thread of
// its own. A side that logs in is alive (busy) and the wait starts again; a side that does not, within the
// login time-out, is lost, and onLost is called on this object's thread with the side ("source" or
// "target") and the reason.
class SilenceWatch : public QObject {
public:
    using Probe = std::function<void(const ConnectionConfig &)>; // raises when the side does not answer
    using LostHandler = std::function<void(const QString &side, const QString &reason)>;

    SilenceWatch(ConnectionConfig source, ConnectionConfig target, int silenceSeconds, LostHandler onLost,
                 Probe probe = {});
    ~SilenceWatch() override;

    // Something was heard from the run (any thread).
    void notifyActivity();
    // The run has ended: nothing more is watched or reported.
    void stop();

private:
    struct ProbeState;
    void check();
    static qint64 nowMs();

    ConnectionConfig m_source;
    ConnectionConfig m_target;
    qint64 m_silenceMs;
    LostHandler m_onLost;
    Probe m_probe;
    std::atomic<qint64> m_lastActivity;
    std::shared_ptr<ProbeState> m_running;
    // Joined on destruction: a probe must not be inside a driver while the program exits. Each is bounded by
    // the login time-out.
    std::vector<std::thread> m_probes;
    bool m_reported = false;
    QTimer m_timer;
};

} // namespace palvorenth::cli
