/*
 * Opens a snapshot transaction on one session, after asking the current database whether it
 * permits that, and refuses to share it with other sessions.
 */
#include "database/sqlserver/snapshot/SqlServerSnapshotMethod.h"

#include "db/Connection.h"
#include "db/DbError.h"

namespace palvorenth {

QStringList SqlServerSnapshotMethod::longReadSettings() const {
    // -1 waits for a lock without limit, so a long read is not ended by a lock timeout.
    return {QStringLiteral("SET LOCK_TIMEOUT -1")};
}

db::SnapshotMethod::Begun SqlServerSnapshotMethod::begin(db::Connection &session) {
    const QString state = queryText(
        session, QStringLiteral("SELECT snapshot_isolation_state FROM sys.databases WHERE database_id = DB_ID()"));
    // Checked before the session is changed: a refusal leaves its auto-commit mode as it was.
    if (state.trimmed() != QLatin1String("1"))
        throw db::DbError(QStringLiteral("snapshot isolation is not allowed on this database "
                                         "(ALLOW_SNAPSHOT_ISOLATION is OFF)"),
                          QStringLiteral("0A000"));
    session.setAutoCommit(false);
    execute(session, QStringLiteral("SET TRANSACTION ISOLATION LEVEL SNAPSHOT"));
    return {};
}

void SqlServerSnapshotMethod::join(db::Connection &, const QString &) {
    throw db::DbError(QStringLiteral("a session cannot take over another session's snapshot"), QStringLiteral("0A000"));
}

} // namespace palvorenth
