#pragma once

#include "engine/CopyProgressEvent.h"
#include "engine/ErrorResolution.h"
#include "engine/ErrorResolutionHandler.h"

#include <QMutex>
#include <functional>
#include <memory>

namespace palvorenth {

// The copy run's voice: delivers progress events to the one callback (after a diagnostic-log line) and keeps
// the run's failure list, asking the resolution handler what to do about each failure.
// Lives on the engine thread; nothing here is shared with other threads but the events it hands out.
class CopyRunReporter {
public:
    using ProgressCallback = std::function<void(const CopyProgressEvent &)>;

    // Without a callback every event is dropped; without a handler every failure is ignored.
    CopyRunReporter(ProgressCallback callback, std::shared_ptr<ErrorResolutionHandler> handler);

    // Named emitEvent because Qt reserves the word emit.
    void emitEvent(const CopyProgressEvent &event) const;
    void emitLog(const QString &message) const { emitEvent(CopyProgressEvent::log(message)); }

    // Records the failure, announces it and returns what to do: IGNORE_ALL is remembered and turned into
    // IGNORE, so the handler is asked no more in this run.
    ErrorResolution handleFailure(const FailedObjectEntry &entry);
    // Records a failure that is neither announced nor asked about (index failures, tables left undone).
    void recordFailure(const FailedObjectEntry &entry);

    // A copy taken under the lock: other threads (the dashboard) may ask while the run appends.
    QList<FailedObjectEntry> getFailedObjects() const;
    bool hasFailures() const;
    bool isIgnoreAllErrors() const { return m_ignoreAllErrors; }

private:
    ProgressCallback m_callback;
    std::shared_ptr<ErrorResolutionHandler> m_handler;
    mutable QMutex m_failedObjectsLock;
    QList<FailedObjectEntry> m_failedObjects;
    bool m_ignoreAllErrors = false;
};

} // namespace palvorenth
