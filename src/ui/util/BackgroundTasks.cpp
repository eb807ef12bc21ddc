/*
 * Runs work on threads of its own and counts the running tasks twice: per helper in the shared
 * Link, and per name in a process-wide table. start() raises both counts before the thread begins,
 * and the thread lowers them once the work has returned or thrown. Results travel back through
 * Task::deliver(), which posts to the UI thread. Helper, tasks and queued deliveries share the
 * Link, so it outlives the helper.
 */
#include "ui/util/BackgroundTasks.h"

#include "logging/Log.h"
#include "ui/util/UiThread.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <algorithm>
#include <atomic>

namespace palvorenth::ui {

namespace {

QMutex &countsMutex() {
    static QMutex mutex;
    return mutex;
}

QHash<QString, int> &countsByName() {
    static QHash<QString, int> counts;
    return counts;
}

QWaitCondition &someTaskEnded() {
    static QWaitCondition ended;
    return ended;
}

// The caller must hold countsMutex(); it is not recursive, so locking it here again would
// deadlock.
int runningLocked() {
    int all = 0;
    for (const int count : std::as_const(countsByName())) {
        all += count;
    }
    return all;
}

void addRunning(const QString &name, int delta) {
    QMutexLocker lock(&countsMutex());
    countsByName()[name] += delta;
    // Waiters wait for the total to fall, so only a decrease wakes them.
    if (delta < 0) {
        someTaskEnded().wakeAll();
    }
}

} // namespace

struct BackgroundTasks::Task::Link {
    // Written on the UI thread as the helper goes; read by tasks and by deliveries.
    std::atomic<bool> ownerGone{false};
    std::atomic<int> running{0};
};

bool BackgroundTasks::Task::stopped() const {
    // Must be called on the task's own thread, because it reads the current thread's interruption
    // flag.
    return m_token->isCancelled() || m_link->ownerGone.load() || QThread::currentThread()->isInterruptionRequested();
}

void BackgroundTasks::Task::deliver(std::function<void()> apply) const {
    UiThread::post([link = m_link, token = m_token, apply = std::move(apply)] {
        // Checked on the UI thread, where the helper is destroyed: no delivery can race with its end.
        if (!link->ownerGone.load() && !token->isSuperseded()) {
            apply();
        }
    });
}

BackgroundTasks::BackgroundTasks(const QString &name, QObject *owner)
    : QObject(owner), m_name(name), m_link(std::make_shared<Task::Link>()) {}

// Does not wait for the threads, so a hanging task cannot block the UI thread here.
BackgroundTasks::~BackgroundTasks() {
    m_link->ownerGone.store(true);
    for (const CancelTokenPtr &token : std::as_const(m_tokens)) {
        token->supersede();
    }
    for (const QPointer<QThread> &thread : std::as_const(m_threads)) {
        if (thread) {
            thread->requestInterruption();
        }
    }
}

CancelTokenPtr BackgroundTasks::start(std::function<void(const Task &)> work) {
    return start(CancelToken::create(), std::move(work));
}

CancelTokenPtr BackgroundTasks::start(CancelTokenPtr token, std::function<void(const Task &)> work) {
    // Only tokens of tasks still running are worth keeping for the destructor.
    m_tokens.removeIf([](const CancelTokenPtr &kept) { return kept.use_count() == 1; });
    m_threads.removeIf([](const QPointer<QThread> &thread) { return thread.isNull(); });
    m_tokens.append(token);

    const Task task(m_link, token);
    // Counted before the thread starts, so waitForAll() cannot miss a task that has not begun to
    // run.
    addRunning(m_name, 1);
    m_link->running.fetch_add(1);
    QThread *thread = QThread::create([task, work = std::move(work), link = m_link, name = m_name] {
        try {
            work(task);
        } catch (const std::exception &error) {
            // A task reports its own failures; one that escapes must not take the program down.
            qCWarning(logApp).noquote() << "Background task" << name << "ended with an error:" << error.what();
        } catch (...) {
            qCWarning(logApp).noquote() << "Background task" << name << "ended with an unknown error";
        }
        // Works on captured copies of the link and the name, since the helper may be gone by now.
        link->running.fetch_sub(1);
        addRunning(name, -1);
    });
    thread->setObjectName(m_name);
    // The thread has no parent, because destroying the helper would otherwise delete a QThread
    // that is still running, which is fatal in Qt.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_threads.append(thread);
    thread->start();
    return token;
}

int BackgroundTasks::running() const {
    return m_link->running.load();
}

int BackgroundTasks::runningInProcess() {
    QMutexLocker lock(&countsMutex());
    return runningLocked();
}

bool BackgroundTasks::waitForAll(int timeoutMs) {
    // Clamped because QDeadlineTimer takes -1 as never expiring. The deadline is fixed once, so
    // repeated wake-ups do not prolong the wait.
    const QDeadlineTimer deadline(std::max(0, timeoutMs));
    QMutexLocker lock(&countsMutex());
    while (runningLocked() > 0) {
        if (!someTaskEnded().wait(&countsMutex(), deadline)) {
            // Counted again, as the last task may have ended just as the time ran out.
            return runningLocked() == 0;
        }
    }
    return true;
}

int BackgroundTasks::runningNamed(const QString &name) {
    QMutexLocker lock(&countsMutex());
    return countsByName().value(name);
}

} // namespace palvorenth::ui
