#pragma once

#include "engine/CoordinatorQueue.h"
#include "engine/TablePreparer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace palvorenth {

namespace db {
class Connection;
}
class CopyPhaseHooks;
class DatabaseDialect;
class WorkerPhaseHooks;

// Builds a loaded table's indexes on a target session of its own while the run's session goes on with the
// next table. One table's build is out at a time: starting the next one first waits for it, and so does
// leaving (the destructor too, on a cancel or an error), so no build goes on behind the run. What a build
// logs or records reaches the engine on the calling thread, while it waits. The session is opened at the
// first build and kept for the run; where it cannot be opened, start() says so and the caller builds the
// indexes itself.
class SideIndexBuilder {
public:
    using SessionOpener = std::function<std::unique_ptr<db::Connection>()>;

    SideIndexBuilder(CopyPhaseHooks &engine, const DatabaseDialect &targetDialect, SessionOpener openSession);
    ~SideIndexBuilder();
    SideIndexBuilder(const SideIndexBuilder &) = delete;
    SideIndexBuilder &operator=(const SideIndexBuilder &) = delete;

    // Waits for the build under way, then starts this one. False when no session of its own could be had.
    bool start(TablePreparer::IndexStatements statements);
    // Waits for the build under way, if any, passing on its log lines and failures.
    void wait();

private:
    void build(const TablePreparer::IndexStatements &statements);

    CopyPhaseHooks &m_engine;
    const DatabaseDialect &m_targetDialect;
    SessionOpener m_openSession;
    std::unique_ptr<db::Connection> m_session;
    bool m_noSession = false;
    CoordinatorQueue m_queue;
    const std::atomic<bool> m_noQuestion{false};
    std::unique_ptr<WorkerPhaseHooks> m_hooks;
    std::thread m_thread;
    bool m_finished = false; // set through the queue, read on the calling thread
};

} // namespace palvorenth
