/*
 * Runs one copy task on a worker thread and brings its events and results back to the front end.
 * start() builds an engine whose callback posts to the channel; an event enters the ledger first
 * and then goes to the sink, directly or through the context's event loop. Ownership lets a run
 * outlive its session: the callback shares the channel and the engine's deleter holds the task.
 * Results come from the engine and the ledger, and a run left early has its missing figures worked
 * out from the ledger.
 */
#include "engine/session/RunSession.h"

#include "engine/CopyEngine.h"
#include "engine/CopyEngineFactory.h"
#include "engine/CopyEngineWorker.h"
#include "engine/CopyTaskConfig.h"
#include "engine/RerunProfileWriter.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <mutex>

namespace palvorenth {

// Carries the engine's events to the front end and keeps the ledger of what they told. Shared with the
// engine's callback, so that a run left to end on its own never reaches a session or a receiver that is gone.
class RunSession::Channel {
public:
    // As many tables in progress at once as the run has workers.
    explicit Channel(const CopyTaskConfig &task) : m_ledger(std::max(1, task.getJobs())) {
        // The clock starts when the session is made, not in start(), so the times given to the
        // ledger include any delay between the two.
        m_clock.start();
        if (task.getSelectedTables()) {
            for (const TableMetadata &table : *task.getSelectedTables())
                m_ledger.expect(table.getTableName());
        }
    }

    void setSink(EventSink sink, QObject *context) {
        std::lock_guard lock(m_mutex);
        m_sink = std::move(sink);
        m_context = context;
        // Remembered apart from the pointer, which turns null when the context is destroyed.
        // Events are then dropped instead of being sent on the run's thread.
        m_queued = context != nullptr;
    }

    // On the run's thread.
    void post(const std::shared_ptr<Channel> &self, const CopyProgressEvent &event) {
        std::unique_lock lock(m_mutex);
        // Comes before the detached test, so the ledger keeps counting after detach() and can
        // still supply the figures of a run that was left.
        m_ledger.offer(event, m_clock.elapsed());
        if (m_detached || !m_sink)
            return;
        if (!m_queued) {
            // The sink is copied and called without the lock, because a sink that reads ledger()
            // or detaches would otherwise lock a mutex its own thread holds.
            const EventSink sink = m_sink;
            lock.unlock();
            sink(event);
            return;
        }
        if (!m_context)
            return;
        QMetaObject::invokeMethod(
            m_context.data(), [self, event] { self->deliver(event); }, Qt::QueuedConnection);
    }

    void detach() {
        std::lock_guard lock(m_mutex);
        m_detached = true;
        m_sink = nullptr;
    }

    RunTableLedger ledger() const {
        std::lock_guard lock(m_mutex);
        return m_ledger;
    }

private:
    // On the context's thread, the same that detaches: a detached channel delivers nothing more.
    void deliver(const CopyProgressEvent &event) {
        EventSink sink;
        {
            // Tested again here, since detach() may have come after the event was queued. The lock
            // is dropped before the sink runs, as in post.
            std::lock_guard lock(m_mutex);
            if (m_detached)
                return;
            sink = m_sink;
        }
        if (sink)
            sink(event);
    }

    mutable std::mutex m_mutex;
    EventSink m_sink;
    QPointer<QObject> m_context;
    bool m_queued = false;
    bool m_detached = false;
    QElapsedTimer m_clock;
    RunTableLedger m_ledger;
};

RunSession::RunSession(std::shared_ptr<const CopyTaskConfig> task, std::shared_ptr<RunQuestionRelay> questions)
    : m_task(std::move(task)), m_questions(std::move(questions)), m_channel(std::make_shared<Channel>(*m_task)) {}

RunSession::~RunSession() {
    // Detaching first answers an open question with CANCEL, which frees a run's thread waiting on
    // the main thread. The release then does not wait for the worker.
    detach();
    if (m_engine)
        m_engine->cancel();
    release(0);
}

void RunSession::setEventSink(EventSink sink, QObject *context) {
    m_channel->setSink(std::move(sink), context);
}

void RunSession::start() {
    // Stays true after release() as well, so a session starts at most one run.
    if (isStarted())
        return;
    // The callback captures the channel and not the session, which may be gone while the engine
    // still sends events.
    std::shared_ptr<Channel> channel = m_channel;
    std::unique_ptr<CopyEngine> engine = CopyEngineFactory::createEngine(
        m_task.get(), [channel](const CopyProgressEvent &event) { channel->post(channel, event); }, m_questions);
    // The task must live as long as the engine that reads it, which may outlive this session.
    m_engine = std::shared_ptr<CopyEngine>(engine.release(), [task = m_task](CopyEngine *e) { delete e; });
    // A cancel asked for before the run had an engine still counts.
    if (m_cancelRequested)
        m_engine->cancel();
    m_thread = CopyEngineWorker::start(m_engine);
}

bool RunSession::isRunning() const {
    return m_thread && m_thread->isRunning();
}

void RunSession::cancel() {
    m_cancelRequested = true;
    if (m_engine)
        m_engine->cancel();
}

void RunSession::setPaused(bool paused) {
    // Without an engine this has no effect; unlike a cancel, a pause asked for before start() is
    // not remembered.
    if (m_engine)
        m_engine->setPaused(paused);
}

bool RunSession::isPaused() const {
    return m_engine && m_engine->isPaused();
}

bool RunSession::waitForEnd(int timeoutMs) {
    // Also true for a run never started, or one released while its thread still works.
    if (!m_thread)
        return true;
    if (!m_thread->isFinished()) {
        QEventLoop loop;
        // Connected before the second isFinished test below: a thread that ends earlier is caught
        // by the test, and one that ends later has its quit queued for the loop.
        QObject::connect(m_thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
        if (timeoutMs >= 0)
            QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        if (!m_thread->isFinished())
            loop.exec();
    }
    // A thread can report finished shortly before it has fully ended, so it gets up to a second
    // for that. One still running after the timeout gets no further wait and yields false.
    return m_thread->wait(QDeadlineTimer(m_thread->isFinished() ? 1000 : 0));
}

bool RunSession::detach() {
    m_channel->detach();
    return m_questions && m_questions->abandon();
}

void RunSession::release(int waitMs) {
    if (!m_thread)
        return;
    // Keeps isStarted() true once the thread pointer is gone.
    m_released = true;
    if (m_thread->wait(QDeadlineTimer(std::max(0, waitMs)))) {
        m_thread.reset();
        return;
    }
    // Still running (a cancelled statement the server has not given up yet): the thread owns the engine, the
    // engine the task, and the thread deletes itself once it ends.
    QThread *thread = m_thread.release();
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // A thread that finished between the wait and the connect has already sent its signal, so
    // deleteLater would not be called for it.
    if (thread->isFinished())
        delete thread;
}

RunTableLedger RunSession::ledger() const {
    return m_channel->ledger();
}

RunSession::Ending RunSession::ending() const {
    Ending ending;
    // Taken from the ledger, so it is filled even if the sink was detached before the event came.
    ending.finalEvent = m_channel->ledger().finalEvent();
    if (!m_engine)
        return ending;
    ending.failures = m_engine->getFailedObjects();
    ending.errorReportFile = m_engine->getAutoSavedErrorReportFile();
    ending.rerunProfileFile = m_engine->getAutoSavedRerunProfileFile();
    ending.recoveryScriptFile = m_engine->getRecoveryScriptFile();
    ending.foreignKeyOrphans = m_engine->getForeignKeyOrphans();
    ending.foreignKeysNotCreated = m_engine->getForeignKeysLeftOut();
    ending.constraintsNotRevalidated = m_engine->getConstraintsNotRevalidated();
    return ending;
}

QString RunSession::pendingRecoveryScriptFile() const {
    return m_engine ? m_engine->getPendingRecoveryScriptFile() : QString();
}

// The failures list is both read and extended. With tables A, B and C, where A is completed and B
// has a TABLE_ROWS entry, just C gets a new entry, and with 120 rows told so far that entry
// carries 120.
CopyRunOutcome RunSession::interruptedOutcome(const QStringList &tables, QList<FailedObjectEntry> &failures,
                                              const LeftSide &lost) const {
    const RunTableLedger ledger = m_channel->ledger();
    QSet<QString> recorded;
    for (const FailedObjectEntry &f : std::as_const(failures)) {
        if (f.getObjectType() == QLatin1String("TABLE_DATA") || f.getObjectType() == QLatin1String("TABLE_DDL") ||
            f.getObjectType() == QLatin1String("TABLE_ROWS"))
            recorded.insert(f.getObjectName());
    }
    QSet<QString> unfinished;
    for (const QString &table : tables) {
        if (ledger.completedTables().contains(table) || recorded.contains(table))
            continue;
        unfinished.insert(table);
        const RunTableStatus *status = ledger.table(table);
        // A table without a status, or with a negative count, is recorded with 0 rows.
        const qint64 rowsOfTable = status ? std::max<qint64>(0, status->rowsCopied) : 0;
        FailedObjectEntry entry(table, QStringLiteral("TABLE_DATA"), QStringLiteral("DATA"),
                                lost.side.isEmpty()
                                    ? QStringLiteral("Interrupted: the run was left before this table was finished")
                                    : QStringLiteral("Not finished: %1").arg(lost.reason),
                                QString(), QString(), rowsOfTable);
        if (!lost.side.isEmpty()) {
            entry.setSide(lost.side);
            entry.setAddress(lost.address);
        }
        failures.append(entry);
    }
    return CopyRunOutcome::tally(
        lost.side.isEmpty() ? CopyRunOutcome::Kind::CANCELLED : CopyRunOutcome::Kind::STOPPED_BY_ERROR, tables,
        failures, ledger.completedTables(), unfinished, ledger.partlyLoadedTables(), ledger.overallRows(), 0);
}

} // namespace palvorenth

namespace palvorenth {

RunSession::Ending RunSession::leaveWithoutWaiting(const QStringList &tables, qint64 startedAtMs,
                                                   const std::function<void(const QString &)> &announce,
                                                   const LeftSide &lost) const {
    Ending left = ending();
    // Replaces the script path read by ending(), even when the final event has already come.
    left.recoveryScriptFile = pendingRecoveryScriptFile();
    // With a final event the engine's own report and profile paths are kept and nothing is written
    // here.
    if (left.finalEvent)
        return left;
    // Has to precede the write: it adds the unfinished tables to left.failures, from which the
    // report and the rerun profile are made.
    const CopyRunOutcome outcome = interruptedOutcome(tables, left.failures, lost);
    RerunProfileWriter writer(*m_task, announce);
    writer.setOutcome(outcome);
    const RerunProfileWriter::Result files = writer.write(left.failures, outcome.rowsCopied, startedAtMs);
    left.errorReportFile = files.errorReportFile;
    left.rerunProfileFile = files.rerunProfileFile;
    left.leftOutcome = outcome;
    return left;
}

} // namespace palvorenth
