#include "database/postgres/snapshot/PostgresSnapshotMethod.h"

#include "db/Connection.h"

namespace palvorenth {

namespace {

const QString REPEATABLE_READ_ONLY = QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY");

} // namespace

QStringList PostgresSnapshotMethod::longReadSettings() const {
    // idle_session_timeout came with 14, transaction_timeout with 17: set through pg_settings, each limit is
    // switched off only where the server has it, so an older server logs no error for the others.
    return {QStringLiteral("SELECT set_config(name, '0', false) FROM pg_settings WHERE name IN "
                           "('statement_timeout', 'lock_timeout', 'idle_in_transaction_session_timeout', "
                           "'idle_session_timeout', 'transaction_timeout')")};
}

db::SnapshotMethod::Begun PostgresSnapshotMethod::begin(db::Connection &session) {
    session.setAutoCommit(false);
    execute(session, REPEATABLE_READ_ONLY);
    return Begun{queryText(session, QStringLiteral("SELECT pg_export_snapshot()"))};
}

void PostgresSnapshotMethod::join(db::Connection &session, const QString &token) {
    session.setAutoCommit(false);
    execute(session, REPEATABLE_READ_ONLY);
    QString literal = token;
    literal.replace(QLatin1Char('\''), QStringLiteral("''"));
    execute(session, QStringLiteral("SET TRANSACTION SNAPSHOT '%1'").arg(literal));
}

} // namespace palvorenth
