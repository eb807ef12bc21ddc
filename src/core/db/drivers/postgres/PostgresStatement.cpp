/*
 * Runs plain SQL text on a PostgreSQL connection through libpq. Each run fetches the live
 * connection, calls prepareForCommand with the query timeout and then sends the text. Updates are
 * read here to the last result, while queries leave their results unread for a PostgresResultSet.
 */
#include "db/drivers/postgres/PostgresStatement.h"

#include "db/DbError.h"
#include "db/drivers/postgres/PostgresConnection.h"
#include "db/drivers/postgres/PostgresResultSet.h"

#include <optional>

namespace palvorenth::db {

PostgresConnection &PostgresStatement::connection() {
    if (!m_connection || m_connection->isClosed())
        throw DbError(QStringLiteral("The statement is closed"), QLatin1String(SqlState::CONNECTION_DOES_NOT_EXIST));
    return *m_connection;
}

void PostgresStatement::execute(const QString &sql) {
    executeUpdate(sql);
}

qint64 PostgresStatement::executeUpdate(const QString &sql) {
    PostgresConnection &c = connection();
    c.prepareForCommand(m_queryTimeout);
    PGconn *conn = c.handle();
    if (!PQsendQuery(conn, sql.toUtf8().constData()))
        throw c.connectionError(sql);
    qint64 affected = 0;
    std::optional<DbError> failure;
    // Reading goes on to the null result even after an error, because libpq takes no new command
    // while results are pending; the first failure is kept and thrown afterwards.
    while (PGresult *r = PQgetResult(conn)) {
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_COPY_IN) {
            // Ending the copy with a message makes the server fail it, so a later result carries
            // the error.
            PQputCopyEnd(conn, "COPY FROM STDIN is not supported through a plain statement");
        } else if (status == PGRES_COPY_OUT) {
            char *buffer = nullptr;
            while (PQgetCopyData(conn, &buffer, 0) > 0)
                PQfreemem(buffer);
        } else if (status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE || status == PGRES_NONFATAL_ERROR) {
            if (!failure)
                failure = c.error(r, sql);
        } else {
            const char *tuples = PQcmdTuples(r);
            // When the text holds several statements, the last one reporting a row count wins.
            if (tuples && *tuples)
                affected = QByteArray(tuples).toLongLong();
        }
        PQclear(r);
    }
    if (failure)
        throw *failure;
    return affected;
}

std::unique_ptr<ResultSet> PostgresStatement::executeQuery(const QString &sql) {
    PostgresConnection &c = connection();
    c.prepareForCommand(m_queryTimeout);
    if (!PQsendQuery(c.handle(), sql.toUtf8().constData()))
        throw c.connectionError(sql);
    return std::make_unique<PostgresResultSet>(c, sql);
}

} // namespace palvorenth::db
