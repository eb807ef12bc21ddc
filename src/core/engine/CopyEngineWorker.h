#pragma once

#include <QThread>
#include <memory>

namespace palvorenth {

class CopyEngine;

// Runs a copy engine on a thread of its own, named "DB-Copier-Worker". The engine must outlive the thread.
class CopyEngineWorker {
public:
    CopyEngineWorker() = delete;
    static constexpr const char *THREAD_NAME = "DB-Copier-Worker";
    // A started thread; the caller waits for it (wait()) or connects to its finished() signal.
    static std::unique_ptr<QThread> start(std::shared_ptr<CopyEngine> engine);
};

} // namespace palvorenth
