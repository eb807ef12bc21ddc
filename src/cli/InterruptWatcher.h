#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace palvorenth::cli {

// Turns Ctrl-C (SIGINT) and SIGTERM into a call on the UI thread: the first asks the run to stop cleanly,
// a second one ends the process at once (the server rolls back the open batch with the lost session).
class InterruptWatcher : public QObject {
public:
    explicit InterruptWatcher(std::function<void()> onInterrupt);
    ~InterruptWatcher() override;
    bool wasInterrupted() const;

private:
    void poll();

    std::function<void()> m_onInterrupt;
    QTimer m_timer;
    bool m_reported = false;
};

} // namespace palvorenth::cli
