#pragma once

#include "db/SnapshotMethod.h"
#include "engine/SnapshotGuarantee.h"

#include <deque>
#include <functional>
#include <memory>

namespace palvorenth {

namespace db {
class Connection;
}
class SourceSnapshotState;

// The one consistent state of the source that every read of a run sees: definitions, rows, counts. It is
// opened once, before the run reads anything, and hands out the sessions that read it; a session a worker
// opens later joins it through takeSession(). The sessions it hands out are the caller's; they may outlive
// this object. Safe to use from several threads.
class SourceSnapshot {
public:
    using Opener = std::function<std::unique_ptr<db::Connection>()>;
    // Whether sessions that cannot share the snapshot may read one of their own each (the user's choice),
    // or must stay out of the run.
    enum class Sharing { SHARED_ONLY, SEPARATE_ALLOWED };

    // `opener` opens one more read-only source session in auto-commit mode (a holder, or a worker's).
    SourceSnapshot(std::unique_ptr<db::SnapshotMethod> method, Opener opener);
    ~SourceSnapshot();
    SourceSnapshot(const SourceSnapshot &) = delete;
    SourceSnapshot &operator=(const SourceSnapshot &) = delete;

    // Opens the snapshot with the run's first session (read-only, auto-commit) and, where later sessions
    // cannot join it (MySQL/MariaDB), with `sessions - 1` more opened and started together now. When the
    // source gives no snapshot at all, the sessions read as they would without one and guarantee() says why.
    void open(std::unique_ptr<db::Connection> first, int sessions = 1, Sharing sharing = Sharing::SHARED_ONLY);

    // A session that reads the run's snapshot: one of those opened with it, or a new one that joins it.
    // Null when no further session can share it and separate snapshots are not allowed; the run then goes on
    // with the sessions it has.
    std::unique_ptr<db::Connection> takeSession();

    // Takes back a session takeSession() handed out, still inside the snapshot, for the next caller: the
    // schema read's session becomes the run's own.
    void giveBack(std::unique_ptr<db::Connection> session);

    // What the reads of the run had in common so far.
    SnapshotGuarantee guarantee() const;

private:
    std::unique_ptr<db::Connection> session(std::unique_ptr<db::Connection> connection);

    std::shared_ptr<SourceSnapshotState> m_state;
    std::deque<std::unique_ptr<db::Connection>> m_ready;
    Sharing m_sharing = Sharing::SHARED_ONLY;
};

} // namespace palvorenth
