/*
 * Passes a worker's calls on, either straight to the engine or as closures to the coordinator's
 * queue. The closures copy their event, message or entry, because the caller's reference may be
 * gone when they run. A failure that needs a decision goes through ask, which hands the answer
 * back to the worker.
 */
#include "engine/WorkerPhaseHooks.h"

#include "engine/AbstractCopyEngine.h"
#include "engine/CoordinatorQueue.h"

#include <QThread>

namespace palvorenth {

WorkerPhaseHooks::WorkerPhaseHooks(CopyPhaseHooks &engine, CoordinatorQueue &queue, ProgressSink progress,
                                   const std::atomic<bool> &questionOpen)
    : m_engine(engine), m_queue(queue), m_progress(std::move(progress)), m_questionOpen(questionOpen) {}

void WorkerPhaseHooks::emitEvent(const CopyProgressEvent &event) const {
    if (event.getType() == CopyProgressEvent::EventType::TABLE_PROGRESS) {
        // The piece number is copied now, as setPiece may have moved on before the closure runs.
        m_queue.post(
            [sink = m_progress, piece = m_piece, rows = event.getCurrentTableCopiedRows()] { sink(piece, rows); });
        return;
    }
    m_queue.post([&engine = m_engine, event] { engine.emitEvent(event); });
}

void WorkerPhaseHooks::emitLog(const QString &message) const {
    m_queue.post([&engine = m_engine, message] { engine.emitLog(message); });
}

void WorkerPhaseHooks::recordFailure(const FailedObjectEntry &entry) {
    m_queue.post([&engine = m_engine, entry] { engine.recordFailure(entry); });
}

ErrorResolution WorkerPhaseHooks::handleFailure(const FailedObjectEntry &entry) {
    return m_queue.ask<ErrorResolution>([&engine = m_engine, entry] { return engine.handleFailure(entry); });
}

void WorkerPhaseHooks::waitIfPaused() const {
    // The engine's own pause is waited out first; cancelling ends the wait below even with the
    // question still open.
    m_engine.waitIfPaused();
    // A question about another worker's failure holds every worker at its next batch until it is answered.
    while (m_questionOpen.load() && !m_engine.isCancelled())
        QThread::msleep(AbstractCopyEngine::PAUSE_POLL_MILLISECONDS / 10);
}

} // namespace palvorenth
