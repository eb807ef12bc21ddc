#pragma once

#include "engine/CoordinatorQueue.h"
#include "engine/TablePreparer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace palvorenth {

namespace db {
class Connection;
}
class CopyPhaseHooks;
class DatabaseDialect;
class WorkerPhaseHooks;

// Builds a loaded table's indexes on target sessions of their own while the run's session goes on with the
// next table. One table's build is out at a time: starting the next one first waits for it, and so does
// leaving (the destructor too, on a cancel or an error), so no build goes on behind the run. Within a table,
// the index builds that can run beside each other are shared out over up to SESSIONS sessions. What a build
// logs or records reaches the engine on the calling thread, while it waits. The sessions are opened when
// first needed and kept for the run; where none can be opened, start() says so and the caller builds the
// indexes itself.
class SideIndexBuilder {
public:
    static constexpr int SESSIONS = 2;
    using SessionOpener = std::function<std::unique_ptr<db::Connection>(int session)>;

    SideIndexBuilder(CopyPhaseHooks &engine, const DatabaseDialect &targetDialect, SessionOpener openSession);
    ~SideIndexBuilder();
    SideIndexBuilder(const SideIndexBuilder &) = delete;
    SideIndexBuilder &operator=(const SideIndexBuilder &) = delete;

    // Waits for the build under way, then starts this one. False when no session of its own could be had.
    bool start(const TablePreparer::IndexStatements &statements);
    // Waits for the build under way, if any, passing on its log lines and failures.
    void wait();

private:
    struct Lane {
        std::unique_ptr<db::Connection> session;
        std::thread thread;
    };
    // Opens sessions up to `wanted` (as many as can be had); false when there is none.
    bool haveSessions(int wanted);
    void build(Lane &lane, const TablePreparer::IndexStatements &statements);

    CopyPhaseHooks &m_engine;
    const DatabaseDialect &m_targetDialect;
    SessionOpener m_openSession;
    std::vector<Lane> m_lanes;
    bool m_noMoreSessions = false;
    CoordinatorQueue m_queue;
    const std::atomic<bool> m_noQuestion{false};
    std::unique_ptr<WorkerPhaseHooks> m_hooks;
    int m_building = 0; // lanes whose end has not reached the calling thread yet
};

} // namespace palvorenth
