/*
 * Runs SQL text directly, without preparing it, on a statement handle allocated for each call.
 * executeUpdate() frees its handle before it returns, while executeQuery() passes its handle on to
 * the result set. Both go through connection() first, which throws once the connection is gone or
 * closed.
 */
#include "db/drivers/odbc/OdbcStatement.h"

#include "db/DbError.h"
#include "db/drivers/odbc/OdbcApi.h"
#include "db/drivers/odbc/OdbcConnection.h"
#include "db/drivers/odbc/OdbcResultSet.h"

namespace palvorenth::db {

OdbcConnection &OdbcStatement::connection() {
    if (!m_connection || m_connection->isClosed())
        throw DbError(QStringLiteral("The statement is closed"), QLatin1String(SqlState::CONNECTION_DOES_NOT_EXIST));
    return *m_connection;
}

qint64 OdbcStatement::executeUpdate(const QString &sql) {
    OdbcConnection &c = connection();
    SQLHSTMT h = c.allocStatement();
    // Frees the handle on each way out, including the throws, whose DbError is built from the
    // handle before the guard runs.
    struct Free {
        SQLHSTMT h;
        ~Free() { SQLFreeHandle(SQL_HANDLE_STMT, h); }
    } guard{h};
    if (m_queryTimeout > 0)
        SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_queryTimeout)),
                       0);
    std::u16string w = sql.toStdU16String();
    const SQLRETURN rc = SQLExecDirectW(h, reinterpret_cast<SQLWCHAR *>(w.data()), static_cast<SQLINTEGER>(w.size()));
    // An UPDATE or DELETE that matched no row may answer SQL_NO_DATA, which must not be taken for
    // an error.
    if (rc == SQL_NO_DATA)
        return 0;
    if (!OdbcApi::ok(rc))
        throw OdbcApi::error(SQL_HANDLE_STMT, h, sql, c.password());
    SQLLEN rows = 0;
    // Read before SQLMoreResults moves on, so the count returned belongs to the first statement of
    // the text.
    SQLRowCount(h, &rows);
    // Later results of a multi-statement text still run; their errors count.
    while (true) {
        const SQLRETURN more = SQLMoreResults(h);
        if (more == SQL_NO_DATA)
            break;
        if (!OdbcApi::ok(more))
            throw OdbcApi::error(SQL_HANDLE_STMT, h, sql, c.password());
    }
    // Drivers report -1 when the count is not known, which becomes 0.
    return rows < 0 ? 0 : rows;
}

std::unique_ptr<ResultSet> OdbcStatement::executeQuery(const QString &sql) {
    OdbcConnection &c = connection();
    SQLHSTMT h = c.allocStatement();
    if (m_queryTimeout > 0)
        SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_queryTimeout)),
                       0);
    std::u16string w = sql.toStdU16String();
    const SQLRETURN rc = SQLExecDirectW(h, reinterpret_cast<SQLWCHAR *>(w.data()), static_cast<SQLINTEGER>(w.size()));
    if (!OdbcApi::ok(rc)) {
        // The error must be built before the handle is freed, since its diagnostics go with it.
        DbError e = OdbcApi::error(SQL_HANDLE_STMT, h, sql, c.password());
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        throw e;
    }
    return std::make_unique<OdbcResultSet>(h, true, sql, c.nationalWide(), c.utf8Text());
}

} // namespace palvorenth::db
