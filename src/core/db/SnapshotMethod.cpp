/*
 * Puts several sessions on one snapshot by letting the first begin it and the others join by
 * token, and gives engine methods small helpers for running statements.
 */
#include "db/SnapshotMethod.h"

#include "db/Connection.h"
#include "db/DbError.h"

namespace palvorenth::db {

SnapshotMethod::Begun SnapshotMethod::beginTogether(const QList<Connection *> &sessions) {
    if (sessions.isEmpty())
        return {};
    const Begun begun = begin(*sessions.front());
    // A lone session needs no token; with two or more, an empty token leaves the others nothing to
    // join.
    if (sessions.size() > 1 && begun.token.isEmpty())
        throw DbError(QStringLiteral("the source cannot share one snapshot between sessions"), QStringLiteral("0A000"));
    for (qsizetype i = 1; i < sessions.size(); ++i)
        join(*sessions.at(i), begun.token);
    return begun;
}

void SnapshotMethod::leave(Connection &session) {
    // The rollback ends the snapshot's transaction before auto-commit is switched back on.
    session.rollback();
    session.setAutoCommit(true);
}

void SnapshotMethod::execute(Connection &session, const QString &sql) {
    session.createStatement()->execute(sql);
}

QString SnapshotMethod::queryText(Connection &session, const QString &sql) {
    auto rows = session.createStatement()->executeQuery(sql);
    if (!rows->next())
        throw DbError(QStringLiteral("No row answered %1").arg(sql), QString(), sql);
    return rows->getString(1);
}

} // namespace palvorenth::db
