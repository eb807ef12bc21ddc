/*
 * Starts a snapshot on the source and hands out sessions that read it. open() tries a separate
 * holder session first if the method wants one, then a common start of all sessions, then weaker
 * fallbacks, and records in the shared state what was achieved. takeSession() serves the sessions
 * prepared by open() before opening more, which join the snapshot or, if the sharing mode allows,
 * read their own. The guarantee tells whether all sessions see the same data.
 */
#include "engine/SourceSnapshot.h"

#include "db/Connection.h"
#include "db/DbError.h"
#include "engine/SnapshotSession.h"
#include "engine/SourceSnapshotState.h"
#include "logging/Log.h"

#include <QList>
#include <vector>

namespace palvorenth {

namespace {

QString reasonOf(const std::exception &e) {
    if (const auto *db = dynamic_cast<const db::DbError *>(&e))
        return db->message();
    return QString::fromUtf8(e.what());
}

} // namespace

// The state is shared with every SnapshotSession, so it outlives this object while such sessions
// remain.
SourceSnapshot::SourceSnapshot(std::unique_ptr<db::SnapshotMethod> method, Opener opener)
    : m_state(std::make_shared<SourceSnapshotState>(std::move(method), std::move(opener))) {}

// Closes only sessions nobody has taken. Each has its own try, so one failing close does not keep
// the others open.
SourceSnapshot::~SourceSnapshot() {
    for (std::unique_ptr<db::Connection> &session : m_ready) {
        if (!session)
            continue;
        try {
            session->close();
        } catch (...) {
        }
    }
}

void SourceSnapshot::open(std::unique_ptr<db::Connection> first, int sessions, Sharing sharing) {
    m_sharing = sharing;
    db::SnapshotMethod &method = m_state->method();
    m_state->applyLongReadSettings(*first);

    // A holder of its own keeps the snapshot for sessions to join again after a failed statement.
    if (method.wantsHolder()) {
        if (std::unique_ptr<db::Connection> holder = m_state->openSession()) {
            try {
                const db::SnapshotMethod::Begun begun = method.begin(*holder);
                // An empty token gives the first session nothing to join, so the holder leaves and
                // the common start below is tried.
                if (!begun.token.isEmpty()) {
                    method.join(*first, begun.token);
                    m_state->setHeld(begun.token, std::move(holder));
                    m_state->setGuarantee(SnapshotGuarantee{true, {}});
                    m_ready.push_back(session(std::move(first)));
                    // Only the first session is made ready, whatever number was asked for; later
                    // ones join through takeSession().
                    return;
                }
            } catch (const std::exception &e) {
                qCWarning(logEngine).noquote() << "The source snapshot's holder session failed:" << reasonOf(e);
                // The first session may have got partway into joining, so it leaves before being
                // used for another start.
                m_state->leave(*first);
            }
            m_state->leave(*holder);
        }
    }

    std::vector<std::unique_ptr<db::Connection>> opened;
    opened.push_back(std::move(first));
    // Sessions that cannot join later start together with the first.
    if (!method.wantsHolder()) {
        // Counting starts at 1 because the first session is already in the list: for 4 sessions up
        // to 3 more are opened, fewer if an opening yields none.
        for (int i = 1; i < sessions; ++i) {
            std::unique_ptr<db::Connection> more = m_state->openSession();
            if (!more)
                break;
            opened.push_back(std::move(more));
        }
    }
    QList<db::Connection *> all;
    for (const auto &s : opened)
        all.append(s.get());
    try {
        const db::SnapshotMethod::Begun begun = method.beginTogether(all);
        m_state->setHeld(begun.token, nullptr);
        m_state->setGuarantee(SnapshotGuarantee{true, {}});
    } catch (const std::exception &together) {
        const QString reason = reasonOf(together);
        // Every session leaves the failed common start before a fallback begins a new transaction
        // on it.
        for (const auto &s : opened)
            m_state->leave(*s);
        if (opened.size() > 1 && sharing == Sharing::SEPARATE_ALLOWED) {
            // The user chose to go on: each session reads a snapshot of its own.
            bool anyHeld = false;
            for (const auto &s : opened) {
                try {
                    method.begin(*s);
                    anyHeld = true;
                } catch (const std::exception &) {
                    m_state->leave(*s);
                }
            }
            // One success is enough to mark the snapshot held, which makes session() wrap all of
            // them below.
            if (anyHeld)
                m_state->setHeld(QString(), nullptr);
            m_state->setGuarantee(SnapshotGuarantee{
                false,
                QStringLiteral("%1 sessions read a snapshot each; %2").arg(qsizetype(opened.size())).arg(reason)});
        } else if (opened.size() > 1) {
            // With sharing required, the extra sessions are closed from the back until only the
            // first is left; a single session can still read one consistent snapshot.
            while (opened.size() > 1) {
                std::unique_ptr<db::Connection> extra = std::move(opened.back());
                opened.pop_back();
                try {
                    extra->close();
                } catch (...) {
                }
            }
            qCWarning(logEngine).noquote() << "One source session instead of" << sessions << "-" << reason;
            try {
                const db::SnapshotMethod::Begun begun = method.begin(*opened.front());
                m_state->setHeld(begun.token, nullptr);
                m_state->setGuarantee(SnapshotGuarantee{true, {}});
            } catch (const std::exception &alone) {
                m_state->leave(*opened.front());
                // The lone session stays usable but unwrapped, as nothing was marked held.
                m_state->setGuarantee(SnapshotGuarantee{false, reasonOf(alone)});
            }
        } else {
            m_state->setGuarantee(SnapshotGuarantee{false, reason});
        }
    }
    // Must follow the attempts above, since session() wraps a connection only if the state is held
    // by then.
    for (auto &s : opened)
        m_ready.push_back(session(std::move(s)));
}

std::unique_ptr<db::Connection> SourceSnapshot::session(std::unique_ptr<db::Connection> connection) {
    if (!m_state->isHeld())
        return connection;
    return std::make_unique<SnapshotSession>(std::move(connection), m_state);
}

// Null means no further session can be had under the sharing mode, or none could be opened.
std::unique_ptr<db::Connection> SourceSnapshot::takeSession() {
    if (!m_ready.empty()) {
        std::unique_ptr<db::Connection> ready = std::move(m_ready.front());
        m_ready.pop_front();
        return ready;
    }
    const bool held = m_state->isHeld();
    // Checked before opening, so no connection is made that would have to be thrown away.
    if (held && !m_state->canJoin() && m_sharing == Sharing::SHARED_ONLY)
        return nullptr;
    std::unique_ptr<db::Connection> more = m_state->openSession();
    if (!more)
        return nullptr;
    if (!held)
        return more; // No snapshot to share: a session reads as any other.
    try {
        if (m_state->canJoin()) {
            m_state->join(*more);
        } else {
            // Only reached when separate snapshots are allowed, hence the weakened guarantee.
            m_state->method().begin(*more);
            m_state->weaken(QStringLiteral("a session opened later read a snapshot of its own"));
        }
    } catch (const std::exception &e) {
        m_state->leave(*more);
        if (m_sharing == Sharing::SHARED_ONLY) {
            qCWarning(logEngine).noquote() << "A source session could not join the snapshot:" << reasonOf(e);
            return nullptr;
        }
        // The session is still handed out, and the guarantee records why it may see other data.
        m_state->weaken(QStringLiteral("a session could not join the snapshot: %1").arg(reasonOf(e)));
    }
    return session(std::move(more));
}

// Goes to the front, so the next takeSession() returns this one first; null is ignored.
void SourceSnapshot::giveBack(std::unique_ptr<db::Connection> session) {
    if (session)
        m_ready.push_front(std::move(session));
}

// Later takeSession() calls can weaken the answer, so it is final only once the last session is
// taken.
SnapshotGuarantee SourceSnapshot::guarantee() const {
    return m_state->guarantee();
}

} // namespace palvorenth
