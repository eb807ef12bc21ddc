/*
 * Pins Oracle sessions to one read point. begin tries to fix its session at the current system
 * change number and returns that number as the token with which join fixes further sessions; if
 * that fails, it opens a read-only transaction and returns no token. leave tells the two cases
 * apart by auto-commit, which begin turns off just for the transaction.
 */
#include "database/oracle/snapshot/OracleSnapshotMethod.h"

#include "db/Connection.h"
#include "db/DbError.h"

#include <QRegularExpression>

namespace palvorenth {

namespace {

QString enableAt(const QString &scn) {
    return QStringLiteral("BEGIN DBMS_FLASHBACK.ENABLE_AT_SYSTEM_CHANGE_NUMBER(%1); END;").arg(scn);
}

} // namespace

db::SnapshotMethod::Begun OracleSnapshotMethod::begin(db::Connection &session) {
    QString scn;
    try {
        scn = queryText(session, QStringLiteral("SELECT DBMS_FLASHBACK.GET_SYSTEM_CHANGE_NUMBER FROM DUAL")).trimmed();
    } catch (const db::DbError &) {
        scn.clear();
    }
    // enableAt splices the number into PL/SQL text, so it must be all digits; an empty or failed
    // read goes on to the transaction.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (digits.match(scn).hasMatch()) {
        try {
            execute(session, enableAt(scn));
            return Begun{scn};
        } catch (const db::DbError &) {
            // Allowed to read the number but not to read as of it: the transaction below still holds.
        }
    }
    session.setAutoCommit(false);
    execute(session, QStringLiteral("SET TRANSACTION READ ONLY"));
    return {};
}

void OracleSnapshotMethod::join(db::Connection &session, const QString &token) {
    execute(session, enableAt(token));
}

void OracleSnapshotMethod::leave(db::Connection &session) {
    if (session.getAutoCommit()) {
        execute(session, QStringLiteral("BEGIN DBMS_FLASHBACK.DISABLE; END;"));
        return;
    }
    db::SnapshotMethod::leave(session);
}

} // namespace palvorenth
