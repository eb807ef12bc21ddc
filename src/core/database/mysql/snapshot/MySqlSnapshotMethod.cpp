#include "database/mysql/snapshot/MySqlSnapshotMethod.h"

#include "db/Connection.h"
#include "db/DbError.h"

namespace palvorenth {

QStringList MySqlSnapshotMethod::longReadSettings() const {
    // The largest values the servers take (a year in seconds); statement limits off. MariaDB and MySQL name
    // the statement limit differently, and the idle-transaction limits are MariaDB's (10.3 and later).
    return {QStringLiteral("SET SESSION wait_timeout = 31536000"),
            QStringLiteral("SET SESSION net_read_timeout = 31536000"),
            QStringLiteral("SET SESSION net_write_timeout = 31536000"),
            QStringLiteral("SET SESSION lock_wait_timeout = 31536000"),
            QStringLiteral("SET SESSION innodb_lock_wait_timeout = 100000000"),
            QStringLiteral("SET SESSION max_statement_time = 0"),
            QStringLiteral("SET SESSION max_execution_time = 0"),
            QStringLiteral("SET SESSION idle_transaction_timeout = 0"),
            QStringLiteral("SET SESSION idle_readonly_transaction_timeout = 0"),
            QStringLiteral("SET SESSION idle_write_transaction_timeout = 0")};
}

db::SnapshotMethod::Begun MySqlSnapshotMethod::begin(db::Connection &session) {
    session.setAutoCommit(false);
    execute(session, QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
    execute(session, QStringLiteral("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY"));
    return {};
}

void MySqlSnapshotMethod::join(db::Connection &, const QString &) {
    throw db::DbError(QStringLiteral("a session cannot join a consistent snapshot once it has started"),
                      QStringLiteral("0A000"));
}

db::SnapshotMethod::Begun MySqlSnapshotMethod::beginTogether(const QList<db::Connection *> &sessions) {
    if (sessions.size() <= 1)
        return sessions.isEmpty() ? Begun{} : begin(*sessions.front());
    db::Connection &locker = *sessions.front();
    try {
        execute(locker, QStringLiteral("FLUSH TABLES WITH READ LOCK"));
    } catch (const db::DbError &e) {
        throw db::DbError(QStringLiteral("the account may not take a global read lock to start %1 sessions "
                                         "together (RELOAD right): %2")
                              .arg(sessions.size())
                              .arg(e.message()),
                          e.sqlState());
    }
    // Every session starts its transaction while no commit can happen; the lock goes right after. Starting
    // a transaction keeps a global read lock, and unlocking it commits nothing.
    try {
        for (db::Connection *session : sessions)
            begin(*session);
    } catch (...) {
        for (db::Connection *session : sessions) {
            try {
                leave(*session);
            } catch (const db::DbError &) {
            }
        }
        try {
            execute(locker, QStringLiteral("UNLOCK TABLES"));
        } catch (const db::DbError &) {
        }
        throw;
    }
    execute(locker, QStringLiteral("UNLOCK TABLES"));
    return {};
}

} // namespace palvorenth
