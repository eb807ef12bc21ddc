/*
 * Keeps the state that the sessions of one snapshot share: the join token, the optional holder
 * session and the guarantee. Once setHeld() has stored token and holder, sessions join with that
 * token. A session whose transaction ended comes back through resume(), which rejoins or begins
 * anew and then weakens the guarantee. One mutex guards the shared fields and is released before
 * join() or begin() talks to the database.
 */
#include "engine/SourceSnapshotState.h"

#include "db/Connection.h"
#include "db/DbError.h"
#include "logging/Log.h"

namespace palvorenth {

SourceSnapshotState::SourceSnapshotState(std::unique_ptr<db::SnapshotMethod> method, Opener opener)
    : m_method(std::move(method)), m_opener(std::move(opener)) {}

SourceSnapshotState::~SourceSnapshotState() {
    // The holder leaves the snapshot before its connection closes. A failing close is swallowed,
    // since an exception must not escape a destructor.
    if (m_holder) {
        leave(*m_holder);
        try {
            m_holder->close();
        } catch (...) {
        }
    }
}

std::unique_ptr<db::Connection> SourceSnapshotState::openSession() {
    // Without an opener, or when opening throws, the caller gets null rather than an exception, so
    // a missing extra session does not end the run here.
    if (!m_opener)
        return nullptr;
    try {
        std::unique_ptr<db::Connection> session = m_opener();
        if (session)
            applyLongReadSettings(*session);
        return session;
    } catch (const std::exception &e) {
        qCWarning(logEngine).noquote() << "Opening one more source session failed:" << e.what();
        return nullptr;
    }
}

void SourceSnapshotState::applyLongReadSettings(db::Connection &session) const {
    for (const QString &setting : m_method->longReadSettings()) {
        try {
            session.createStatement()->execute(setting);
        } catch (const db::DbError &e) {
            // A setting this server version does not have; the others still apply.
            qCDebug(logEngine).noquote() << "Source session setting skipped:" << setting << "-" << e.message();
        }
    }
}

bool SourceSnapshotState::isHeld() const {
    const std::lock_guard lock(m_mutex);
    return m_held;
}

bool SourceSnapshotState::canJoin() const {
    const std::lock_guard lock(m_mutex);
    // A held snapshot with an empty token can be read by the sessions already in it, but no other
    // session can join.
    return m_held && !m_token.isEmpty();
}

void SourceSnapshotState::setHeld(const QString &token, std::unique_ptr<db::Connection> holder) {
    const std::lock_guard lock(m_mutex);
    m_held = true;
    m_token = token;
    m_holder = std::move(holder);
}

QString SourceSnapshotState::token() const {
    const std::lock_guard lock(m_mutex);
    return m_token;
}

void SourceSnapshotState::join(db::Connection &session) {
    // token() returns a copy and releases the mutex, so a slow join does not block the other
    // sessions.
    m_method->join(session, token());
}

void SourceSnapshotState::resume(db::Connection &session) {
    session.rollback();
    // A holder runs nothing else, so its snapshot is still there to join, unless its session was lost; a
    // snapshot the working session held itself ended with its transaction.
    const bool tokenAlive = [this] {
        // The lock ends with this lambda: canJoin() and weaken() take the same non-recursive mutex
        // again below.
        const std::lock_guard lock(m_mutex);
        if (!m_method->wantsHolder())
            return true;
        return m_holder && !m_holder->isClosed() && !m_holder->isTransactionAborted();
    }();
    if (tokenAlive && canJoin()) {
        try {
            join(session);
            return;
        } catch (const db::DbError &e) {
            // Clears whatever the failed join left open before a new snapshot is begun on this
            // session.
            session.rollback();
            weaken(QStringLiteral("the snapshot could no longer be joined (%1); later reads saw a newer state")
                       .arg(e.message()));
        }
    } else {
        weaken(QStringLiteral("a failed source statement ended the snapshot; later reads saw a newer state"));
    }
    // Both fallback paths arrive here rolled back; begin() then starts from auto-commit, the mode
    // in which sessions are opened.
    session.setAutoCommit(true);
    const db::SnapshotMethod::Begun begun = m_method->begin(session);
    Q_UNUSED(begun)
}

void SourceSnapshotState::leave(db::Connection &session) noexcept {
    try {
        if (!session.isClosed())
            m_method->leave(session);
    } catch (const std::exception &e) {
        qCDebug(logEngine).noquote() << "Leaving the source snapshot failed:" << e.what();
    }
}

SnapshotGuarantee SourceSnapshotState::guarantee() const {
    const std::lock_guard lock(m_mutex);
    return m_guarantee;
}

void SourceSnapshotState::setGuarantee(SnapshotGuarantee guarantee) {
    const std::lock_guard lock(m_mutex);
    m_guarantee = std::move(guarantee);
}

void SourceSnapshotState::weaken(const QString &reason) {
    const std::lock_guard lock(m_mutex);
    // Only the change from one snapshot to several is recorded and logged, so repeated failures
    // give one warning.
    if (!m_guarantee.oneSnapshot)
        return;
    m_guarantee = SnapshotGuarantee{false, reason};
    qCWarning(logEngine).noquote() << "Source snapshot:" << m_guarantee.text();
}

} // namespace palvorenth
