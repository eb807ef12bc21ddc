#pragma once

#include "engine/CopyProgressEvent.h"
#include "engine/session/RunQuestionRelay.h"
#include "engine/session/RunTableLedger.h"
#include "model/ConstraintNotRevalidated.h"
#include "model/ForeignKeyLeftOut.h"
#include "model/ForeignKeyOrphans.h"

#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QThread;

namespace palvorenth {

class CopyEngine;
class CopyTaskConfig;

// One copy run as a front end sees it: started from a task, observed through its events, asked through its
// question relay, ended with an outcome to read. The command line and the dashboard both run through it and
// keep only their presentation. The run works on its own thread ("DB-Copier-Worker"); cancel, pause and the
// readers may be called from any thread meanwhile.
class RunSession {
public:
    using EventSink = std::function<void(const CopyProgressEvent &)>;

    // What the run left behind, read once it has ended (or at any time, for what it has so far).
    struct Ending {
        std::optional<CopyProgressEvent> finalEvent;
        QList<FailedObjectEntry> failures;
        QString errorReportFile;
        QString rerunProfileFile;
        QString recoveryScriptFile;
        QList<ForeignKeyOrphans> foreignKeyOrphans;
        QList<ForeignKeyLeftOut> foreignKeysNotCreated;
        QList<ConstraintNotRevalidated> constraintsNotRevalidated;
        // For a run left without waiting for its end and before its final event: the figures as far as its
        // events told.
        std::optional<CopyRunOutcome> leftOutcome;
    };

    // The side a run was left for because it stopped answering: its name ("source" or "target"), its address
    // as it may be shown, and why. Empty for a run the user left.
    struct LeftSide {
        QString side;
        QString address;
        QString reason;
    };

    // questions: null answers every question with IGNORE, as an engine without a handler does.
    RunSession(std::shared_ptr<const CopyTaskConfig> task, std::shared_ptr<RunQuestionRelay> questions);
    // Detaches the run and cancels it if it is still live; a worker that does not end at once is left to end
    // on its own (it keeps the engine and the task alive until then).
    ~RunSession();
    RunSession(const RunSession &) = delete;
    RunSession &operator=(const RunSession &) = delete;

    // Where the events go: to sink on the run's thread, or, with a context, queued to the context's thread in
    // the order sent. Set before start().
    void setEventSink(EventSink sink, QObject *context = nullptr);
    // Makes the engine and starts its thread. Throws what the engine factory throws for a task it cannot run.
    void start();

    bool isStarted() const { return m_thread != nullptr || m_released; }
    // Started and its thread has not ended yet.
    bool isRunning() const;
    void cancel();
    bool isCancelRequested() const { return m_cancelRequested; }
    void setPaused(bool paused);
    bool isPaused() const;
    // Waits for the run's thread to end, serving the calling thread's events meanwhile (the run may need them
    // on its way out); timeoutMs < 0 waits as long as it takes. True when the thread has ended.
    bool waitForEnd(int timeoutMs = -1);
    // Drops every event still on its way and every later one, and answers every question CANCEL. True when a
    // question was open at that moment.
    bool detach();
    // Lets go of the run's thread after waiting up to waitMs for it; one still running deletes itself when done.
    void release(int waitMs);

    // What the events have told so far, per table (the task's tables named first, in its order).
    RunTableLedger ledger() const;
    Ending ending() const;
    // While the run has the target's triggers or constraints switched off: the script that puts them back.
    QString pendingRecoveryScriptFile() const;
    // The figures as far as the events tell, for a run left without waiting for its end: every table neither
    // done nor recorded as failed is taken as not finished, and recorded so in failures (for the rerun profile).
    // Each such table carries the rows of it committed as far as told, and, for a lost side, that side.
    CopyRunOutcome interruptedOutcome(const QStringList &tables, QList<FailedObjectEntry> &failures,
                                      const LeftSide &lost = {}) const;
    // For leaving while the run may be stuck in a statement on the server: what it has left so far, and, when
    // it has not sent its final event yet, the report and rerun profile written from what its events told
    // (announce says where they went). The recovery script is the pending one: leaving now, the run cannot
    // put back what it switched off on the target. startedAtMs: when the run started, since the epoch.
    Ending leaveWithoutWaiting(const QStringList &tables, qint64 startedAtMs,
                               const std::function<void(const QString &)> &announce, const LeftSide &lost = {}) const;

    const CopyTaskConfig &task() const { return *m_task; }
    std::shared_ptr<const CopyTaskConfig> sharedTask() const { return m_task; }

private:
    class Channel;

    std::shared_ptr<const CopyTaskConfig> m_task;
    std::shared_ptr<RunQuestionRelay> m_questions;
    std::shared_ptr<Channel> m_channel;
    std::shared_ptr<CopyEngine> m_engine;
    std::unique_ptr<QThread> m_thread;
    bool m_released = false;
    std::atomic<bool> m_cancelRequested = false;
};

} // namespace palvorenth
