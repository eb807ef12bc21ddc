#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace palvorenth::db {

class Connection;

// How one engine makes source sessions read one consistent state of the database. The sessions are
// read-only and in auto-commit mode when they are handed in; a method that begins or joins a snapshot
// leaves them in manual-commit mode inside the transaction that holds it.
class SnapshotMethod {
public:
    // What begin() opened: the text other sessions join with (empty where none can join later).
    struct Begun {
        QString token;
    };

    SnapshotMethod() = default;
    SnapshotMethod(const SnapshotMethod &) = delete;
    SnapshotMethod &operator=(const SnapshotMethod &) = delete;
    virtual ~SnapshotMethod() = default;

    // Statements that keep a read of hours alive: no statement, lock, idle or idle-in-transaction time-out
    // of the server's defaults ends the session. Each runs on its own in auto-commit mode, before the
    // snapshot; one the server does not know (an older version) is left out.
    virtual QStringList longReadSettings() const = 0;

    // Whether the snapshot is best held by a session of its own that runs nothing else, so that a working
    // session whose transaction a failed statement ended can join it again (PostgreSQL).
    virtual bool wantsHolder() const { return false; }
    // Whether a failed statement ends the transaction, leaving the session unable to read until it
    // rolls back and joins again.
    virtual bool failedStatementEndsTransaction() const { return false; }

    // Begins the snapshot on `session`. Raises DbError, with the reason as its message, when the source
    // cannot give one (not allowed on the database, no right).
    virtual Begun begin(Connection &session) = 0;
    // Makes `session` read the snapshot `token` names. Only called with a non-empty token.
    virtual void join(Connection &session, const QString &token) = 0;

    // Begins one snapshot for several sessions at once, for engines whose sessions cannot join one later
    // (MySQL/MariaDB: transactions started together under a short global read lock). Raises DbError with
    // the reason when it cannot; then no session is left inside a transaction. The default begins the
    // first session and joins the others, which needs a token.
    virtual Begun beginTogether(const QList<Connection *> &sessions);
    // Ends what begin() or join() set up on `session`, leaving it in auto-commit mode as it came.
    virtual void leave(Connection &session);

protected:
    static void execute(Connection &session, const QString &sql);
    // The first column of the first row, as text.
    static QString queryText(Connection &session, const QString &sql);
};

} // namespace palvorenth::db
