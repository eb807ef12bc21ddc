#pragma once

#include "ui/util/CancelToken.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QThread;

namespace palvorenth::ui {

// The one way the desktop program runs work off the UI thread. Each task gets a thread of its own (a
// connection attempt can hang for its whole login time-out, so tasks never queue behind each other or
// behind anything else of the process) and its own cancel token.
//
// Tied to its owner's lifetime: make it a child of the object whose work it runs. When it is destroyed
// every token it handed out is superseded and each thread is asked to stop; a task still running goes on
// to its end (a blocking database call cannot be cut short safely) but nothing it delivers is applied.
// What a task delivers runs on the UI thread, in delivery order, and never on any other thread.
class BackgroundTasks : public QObject {
    Q_OBJECT
public:
    // A task's view of itself: whether to stop, and the way back to the UI thread.
    class Task {
    public:
        const CancelTokenPtr &token() const { return m_token; }
        // Cancelled, superseded, or the helper that started it is gone.
        bool stopped() const;
        // Queues `apply` to run on the UI thread; dropped when the helper is gone by then or the token has
        // been superseded.
        void deliver(std::function<void()> apply) const;

    private:
        friend class BackgroundTasks;
        struct Link;
        Task(std::shared_ptr<Link> link, CancelTokenPtr token) : m_link(std::move(link)), m_token(std::move(token)) {}
        std::shared_ptr<Link> m_link;
        CancelTokenPtr m_token;
    };

    // `name` names the threads (diagnostics, debuggers) and the running count of runningNamed().
    BackgroundTasks(const QString &name, QObject *owner);
    ~BackgroundTasks() override;

    // Starts `work` on a thread of its own with a fresh token, or with `token`, and returns the token.
    CancelTokenPtr start(std::function<void(const Task &)> work);
    CancelTokenPtr start(CancelTokenPtr token, std::function<void(const Task &)> work);
    // Tasks of this helper whose thread has not ended yet.
    int running() const;
    // Tasks of every helper of that name in the process whose thread has not ended yet, those of
    // destroyed helpers included: what a test waits for before it drops a schema.
    static int runningNamed(const QString &name);
    // Tasks of every helper in the process whose thread has not ended yet.
    static int runningInProcess();
    // Waits until no task of any helper runs any more, at most `timeoutMs`; for the program's last moments,
    // after its event loop has ended, so that no task still uses what the process is about to tear down.
    // Returns whether every task ended.
    static bool waitForAll(int timeoutMs);

private:
    QString m_name;
    // Shared with the tasks, which outlive the helper when it is destroyed while they run.
    std::shared_ptr<Task::Link> m_link;
    QList<QPointer<QThread>> m_threads;
    QList<CancelTokenPtr> m_tokens;
};

} // namespace palvorenth::ui
