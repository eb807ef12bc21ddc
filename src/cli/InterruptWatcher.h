#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace palvorenth::cli {

// Turns Ctrl-C (SIGINT) and SIGTERM into calls on the UI thread: the first asks the run to stop cleanly; the
// second says to leave without waiting for the run (which may be stuck in a statement on the server), once
// the caller has written what it can; a third ends the process at once, whatever the caller is doing.
class InterruptWatcher : public QObject {
public:
    InterruptWatcher(std::function<void()> onInterrupt, std::function<void()> onSecondInterrupt);
    ~InterruptWatcher() override;
    bool wasInterrupted() const;

private:
    void poll();

    std::function<void()> m_onInterrupt;
    std::function<void()> m_onSecondInterrupt;
    QTimer m_timer;
    int m_reported = 0;
};

} // namespace palvorenth::cli
