/*
 * Starts the engine's run() on a new named thread; the lambda's shared pointer keeps the engine
 * alive while it runs.
 */
#include "engine/CopyEngineWorker.h"

#include "engine/CopyEngine.h"

namespace palvorenth {

std::unique_ptr<QThread> CopyEngineWorker::start(std::shared_ptr<CopyEngine> engine) {
    std::unique_ptr<QThread> thread(QThread::create([engine] { engine->run(); }));
    // Named before start() because Qt reads the object name when the thread starts.
    thread->setObjectName(QString::fromLatin1(THREAD_NAME));
    thread->start();
    return thread;
}

} // namespace palvorenth
