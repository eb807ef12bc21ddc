/*
 * Runs SQL text directly on the connection, either summing affected rows or handing back a
 * streaming result. Both paths first check that the connection is open, let it prepare with the
 * query timeout, and then send the text as UTF-8. An update reads its results to the end before
 * returning, whereas a query leaves its rows on the session for the result set to read.
 */
#include "db/drivers/mysql/MySqlStatement.h"

#include "db/DbError.h"
#include "db/drivers/mysql/MySqlConnection.h"
#include "db/drivers/mysql/MySqlResultSet.h"

namespace palvorenth::db {

MySqlConnection &MySqlStatement::connection() {
    if (!m_connection || m_connection->isClosed())
        throw DbError(QStringLiteral("The statement is closed"), QLatin1String(SqlState::CONNECTION_DOES_NOT_EXIST));
    return *m_connection;
}

qint64 MySqlStatement::executeUpdate(const QString &sql) {
    MySqlConnection &c = connection();
    c.prepareForCommand(m_queryTimeout);
    MYSQL *m = c.handle();
    const QByteArray text = sql.toUtf8();
    if (mysql_real_query(m, text.constData(), static_cast<unsigned long>(text.size())))
        throw c.error(sql);
    // Adds up the counts of a multi-statement text: updates touching 3 and 2 rows return 5.
    qint64 affected = 0;
    int status = 0;
    do {
        if (MYSQL_RES *r = mysql_store_result(m)) {
            // Rows are discarded, but they must be read before the next result can be reached.
            mysql_free_result(r);
        } else if (mysql_field_count(m) != 0) {
            throw c.error(sql);
        } else {
            const my_ulonglong n = mysql_affected_rows(m);
            // The client library reports an unknown count as -1 cast to unsigned, which must not
            // enter the sum.
            if (n != static_cast<my_ulonglong>(-1))
                affected += static_cast<qint64>(n);
        }
        status = mysql_next_result(m);
        // Zero means another result follows, -1 means none is left, and a positive status is an
        // error in a later statement.
        if (status > 0)
            throw c.error(sql);
    } while (status == 0);
    return affected;
}

std::unique_ptr<ResultSet> MySqlStatement::executeQuery(const QString &sql) {
    MySqlConnection &c = connection();
    c.prepareForCommand(m_queryTimeout);
    MYSQL *m = c.handle();
    const QByteArray text = sql.toUtf8();
    if (mysql_real_query(m, text.constData(), static_cast<unsigned long>(text.size())))
        throw c.error(sql);
    MYSQL_RES *res = mysql_use_result(m);
    if (!res) {
        if (mysql_field_count(m) != 0)
            throw c.error(sql);
        // A statement without rows: an empty result.
        while (mysql_more_results(m) && mysql_next_result(m) == 0)
            if (MYSQL_RES *r = mysql_store_result(m))
                mysql_free_result(r);
        throw DbError(QStringLiteral("The statement returned no result set"), QStringLiteral("HY000"), sql);
    }
    return std::make_unique<MySqlResultSet>(c, res, sql, true);
}

} // namespace palvorenth::db
