#pragma once

#include "db/SnapshotMethod.h"
#include "engine/SnapshotGuarantee.h"

#include <functional>
#include <memory>
#include <mutex>

namespace palvorenth {

namespace db {
class Connection;
}

// What the sessions of one source snapshot share: the engine's method, the token a session joins with,
// the holder session that keeps the snapshot open, and the guarantee so far. Shared by SourceSnapshot and
// every SnapshotSession, so a session may outlive the snapshot object that handed it out.
class SourceSnapshotState {
public:
    using Opener = std::function<std::unique_ptr<db::Connection>()>;

    SourceSnapshotState(std::unique_ptr<db::SnapshotMethod> method, Opener opener);
    ~SourceSnapshotState();
    SourceSnapshotState(const SourceSnapshotState &) = delete;
    SourceSnapshotState &operator=(const SourceSnapshotState &) = delete;

    db::SnapshotMethod &method() const { return *m_method; }
    // Opens one more session with the long-read settings, or null when it cannot be opened.
    std::unique_ptr<db::Connection> openSession();
    // Runs the method's long-read settings on `session`, each on its own.
    void applyLongReadSettings(db::Connection &session) const;

    // Whether the snapshot is held: sessions handed out read it.
    bool isHeld() const;
    bool canJoin() const;
    void setHeld(const QString &token, std::unique_ptr<db::Connection> holder);
    QString token() const;
    void join(db::Connection &session);

    // After a failed statement or a rollback ended `session`'s transaction: the session reads the snapshot
    // again, or, where it can no longer be joined, a new one, and the guarantee says so.
    void resume(db::Connection &session);
    // Ends the snapshot's hold on `session` before it closes; never throws.
    void leave(db::Connection &session) noexcept;

    SnapshotGuarantee guarantee() const;
    void setGuarantee(SnapshotGuarantee guarantee);
    // Keeps the guarantee's first reason: later ones follow from it.
    void weaken(const QString &reason);

private:
    std::unique_ptr<db::SnapshotMethod> m_method;
    Opener m_opener;
    mutable std::mutex m_mutex;
    std::unique_ptr<db::Connection> m_holder;
    QString m_token;
    bool m_held = false;
    SnapshotGuarantee m_guarantee;
};

} // namespace palvorenth
