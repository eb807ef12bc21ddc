/*
 * Passes a run's events to the log and the callback, and keeps the failure list. emitEvent() logs
 * an event at a level chosen by its type, then calls the callback on the same thread, so the run
 * waits until it returns. handleFailure() records, then announces, then asks. The mutex guards the
 * failure list alone.
 */
#include "engine/CopyRunReporter.h"

#include "logging/Log.h"

namespace palvorenth {

// Calling an empty std::function throws, so a missing callback is replaced by one that does
// nothing and emitEvent() needs no check.
CopyRunReporter::CopyRunReporter(ProgressCallback callback, std::shared_ptr<ErrorResolutionHandler> handler)
    : m_callback(callback ? std::move(callback) : [](const CopyProgressEvent &) {}), m_handler(std::move(handler)) {}

void CopyRunReporter::emitEvent(const CopyProgressEvent &event) const {
    using Type = CopyProgressEvent::EventType;
    switch (event.getType()) {
    case Type::LOG_MESSAGE:
        qCInfo(logEngine).noquote() << "[PIPELINE-LOG]" << event.getMessage();
        break;
    case Type::TABLE_PROGRESS:
        qCDebug(logEngine).noquote() << QStringLiteral("[PIPELINE-PROGRESS] [%1] %2/%3 rows (Total copied: %4)")
                                            .arg(event.getCurrentTable())
                                            .arg(event.getCurrentTableCopiedRows())
                                            .arg(event.getCurrentTableTotalRows())
                                            .arg(event.getOverallCopiedRows());
        break;
    case Type::FAILED:
        qCCritical(logEngine).noquote() << "[PIPELINE-FAILED]" << event.getMessage()
                                        << (event.getError() ? event.getErrorMessage() : QString());
        break;
    default:
        qCInfo(logEngine).noquote()
            << QStringLiteral("[PIPELINE-%1] %2").arg(CopyProgressEvent::typeName(event.getType()), event.getMessage());
    }
    m_callback(event);
}

void CopyRunReporter::recordFailure(const FailedObjectEntry &entry) {
    const QMutexLocker lock(&m_failedObjectsLock);
    m_failedObjects.append(entry);
}

QList<FailedObjectEntry> CopyRunReporter::getFailedObjects() const {
    const QMutexLocker lock(&m_failedObjectsLock);
    return m_failedObjects;
}

bool CopyRunReporter::hasFailures() const {
    const QMutexLocker lock(&m_failedObjectsLock);
    return !m_failedObjects.isEmpty();
}

ErrorResolution CopyRunReporter::handleFailure(const FailedObjectEntry &entry) {
    // Recorded first, so the entry is already listed when the callback or the handler looks.
    // recordFailure() has released the lock by then, so both may call getFailedObjects() without a
    // deadlock.
    recordFailure(entry);
    qCCritical(logEngine).noquote()
        << QStringLiteral("Replication failure on %1: %2").arg(entry.getObjectName(), entry.getErrorMessage());
    emitLog(
        QStringLiteral("❌ ERROR [%1] %2: %3").arg(entry.getPhase(), entry.getObjectName(), entry.getErrorMessage()));
    // Only the question is skipped here: if the first of three failures is answered with
    // IGNORE_ALL, the list still ends with 3 entries, while the handler was asked once.
    if (m_ignoreAllErrors || !m_handler) {
        return ErrorResolution::IGNORE;
    }
    const ErrorResolution answer = m_handler->resolveError(entry);
    if (answer == ErrorResolution::IGNORE_ALL) {
        m_ignoreAllErrors = true;
        return ErrorResolution::IGNORE;
    }
    return answer;
}

} // namespace palvorenth
