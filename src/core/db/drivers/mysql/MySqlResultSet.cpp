/*
 * Serves the rows of a text-protocol query one at a time and turns a column into a Value only when
 * it is asked for. A streaming result registers with its connection, which can then end it through
 * finish() before running another command. Reading to the end, finish() and close() all release
 * the result, but they leave different states behind, and these decide whether a later next()
 * returns false or throws.
 */
#include "db/drivers/mysql/MySqlResultSet.h"

#include "db/DbError.h"
#include "db/drivers/mysql/MySqlTypes.h"
#include "db/drivers/mysql/MySqlValues.h"

namespace palvorenth::db {

MySqlResultSet::MySqlResultSet(MySqlConnection &connection, MYSQL_RES *result, const QString &sql, bool streaming)
    : m_connection(&connection), m_result(result), m_sql(sql), m_streaming(streaming) {
    m_fieldCount = mysql_num_fields(result);
    m_fields = mysql_fetch_fields(result);
    m_values.resize(m_fieldCount);
    m_decoded.assign(m_fieldCount, false);
    if (streaming)
        connection.setActiveResult(this);
}

MySqlResultSet::~MySqlResultSet() {
    finish();
}

void MySqlResultSet::finish() noexcept {
    if (!m_result)
        return;
    // Freeing an unbuffered result reads what is left of it, which frees the session.
    mysql_free_result(m_result);
    // Clearing the pointer makes a second call harmless, as when close() is followed by the
    // destructor.
    m_result = nullptr;
    m_row = nullptr;
    if (m_streaming && m_connection) {
        m_connection->resultFinished(this);
        // Makes a later next() throw instead of passing a cut-off result for a complete one;
        // close() resets it.
        m_interrupted = true;
    }
}

bool MySqlResultSet::next() {
    if (!m_result) {
        if (m_interrupted && m_row == nullptr && m_streaming)
            throw DbError(QStringLiteral("The result was closed because another command ran on its connection"),
                          QLatin1String(SqlState::INVALID_CURSOR_STATE), m_sql);
        return false;
    }
    m_row = mysql_fetch_row(m_result);
    if (!m_row) {
        MYSQL *m = m_connection->handle();
        // Only an unbuffered fetch reads from the server, so only there can a null row mean
        // failure.
        const bool failed = m_streaming && mysql_errno(m) != 0;
        // Taken before the cleanup below, whose client calls may replace the connection's error.
        DbError e = failed ? m_connection->error(m_sql) : DbError(QString());
        mysql_free_result(m_result);
        m_result = nullptr;
        if (m_streaming) {
            // Further results of a multi-statement text are read and dropped.
            while (mysql_more_results(m) && mysql_next_result(m) == 0)
                if (MYSQL_RES *r = mysql_store_result(m))
                    mysql_free_result(r);
            m_connection->resultFinished(this);
        }
        if (failed)
            throw e;
        return false;
    }
    m_lengths = mysql_fetch_lengths(m_result);
    // The cached values belong to the previous row.
    std::fill(m_decoded.begin(), m_decoded.end(), false);
    return true;
}

void MySqlResultSet::checkColumn(int column) const {
    requireColumn(column, static_cast<qsizetype>(m_fieldCount), m_sql);
}

QString MySqlResultSet::getColumnName(int column) const {
    checkColumn(column);
    return QString::fromUtf8(m_fields[column - 1].name);
}

int MySqlResultSet::getColumnType(int column) const {
    checkColumn(column);
    return MySqlTypes::sqlType(m_fields[column - 1]);
}

QString MySqlResultSet::getColumnTypeName(int column) const {
    checkColumn(column);
    return MySqlTypes::typeName(m_fields[column - 1]);
}

const Value &MySqlResultSet::getValue(int column) {
    checkColumn(column);
    if (!m_row)
        raiseNoCurrentRow(m_sql);
    const auto c = static_cast<size_t>(column - 1);
    if (!m_decoded[c]) {
        const MYSQL_FIELD &f = m_fields[c];
        // A null pointer is SQL NULL, while an empty string has a pointer and length 0.
        m_values[c] = m_row[c] ? MySqlValues::fromText(f, m_row[c], m_lengths[c]) : Value::null(MySqlTypes::sqlType(f));
        m_decoded[c] = true;
    }
    return m_values[c];
}

void MySqlResultSet::close() {
    finish();
    m_interrupted = false;
}

} // namespace palvorenth::db
