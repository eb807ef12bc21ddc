/*
 * Delivers a query's rows from libpq one block at a time, either straight from the sent query or
 * through FETCH commands on a cursor. Both constructors read the first block, so a failing query
 * throws there, and next() steps through the rows of m_current and asks nextBlock() for more.
 * Values are decoded from that block only when asked for. While rows are outstanding the object is
 * registered with the connection as its active result. Every path that ends the read sets m_done,
 * after which finish() leaves the connection alone.
 */
#include "db/drivers/postgres/PostgresResultSet.h"

#include "db/DbError.h"
#include "db/drivers/postgres/PostgresConnection.h"
#include "db/drivers/postgres/PostgresTypes.h"

#include <optional>

namespace palvorenth::db {

PostgresResultSet::PostgresResultSet(PostgresConnection &connection, const QString &sql)
    : m_connection(&connection), m_sql(sql) {
    PGconn *conn = connection.handle();
    // libpq accepts this only between sending the query and the first PQgetResult, so nothing may
    // be read before it.
    PQsetSingleRowMode(conn);
    PGresult *first = PQgetResult(conn);
    const ExecStatusType status = first ? PQresultStatus(first) : PGRES_FATAL_ERROR;
    if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        // The error is built first because it reads from the result that PQclear frees. The
        // results left are then drained, since libpq takes no new command until PQgetResult has
        // returned null.
        DbError e = connection.error(first, sql);
        PQclear(first);
        while (PGresult *rest = PQgetResult(conn))
            PQclear(rest);
        throw e;
    }
    readColumns(first);
    if (status == PGRES_SINGLE_TUPLE) {
        m_pending = first;
        connection.setActiveResult(this);
    } else {
        // No row is waiting: in single-row mode a result without rows arrives as an empty
        // PGRES_TUPLES_OK. The object is done at once and never becomes the connection's active
        // result.
        PQclear(first);
        m_done = true;
        while (PGresult *rest = PQgetResult(conn))
            PQclear(rest);
    }
}

PostgresResultSet::PostgresResultSet(PostgresConnection &connection, const QString &sql, const QByteArray &cursor,
                                     int fetchSize, bool ownTransaction)
    : m_connection(&connection), m_sql(sql), m_cursor(cursor), m_ownTransaction(ownTransaction),
      m_fetchSize(fetchSize) {
    connection.setActiveResult(this);
    sendFetch();
    PGresult *first = receiveFetch();
    readColumns(first);
    if (PQntuples(first) == 0) {
        PQclear(first);
        cursorAtEnd();
        return;
    }
    // A full block means more rows may follow, so the next FETCH goes out now. With a fetch size
    // of 500, a block of 500 asks again, while a block of 320 is known to be the last.
    if (PQntuples(first) == m_requestedRows)
        sendFetch();
    m_pending = first;
}

void PostgresResultSet::readColumns(PGresult *first) {
    const int n = PQnfields(first);
    m_types.resize(static_cast<size_t>(n));
    m_names.resize(static_cast<size_t>(n));
    m_row.resize(static_cast<size_t>(n));
    m_decoded.assign(static_cast<size_t>(n), false);
    for (int c = 0; c < n; ++c) {
        m_types[static_cast<size_t>(c)] = PQftype(first, c);
        m_names[static_cast<size_t>(c)] = QString::fromUtf8(PQfname(first, c));
    }
}

PostgresResultSet::~PostgresResultSet() {
    finish();
}

// Can run more than once: the pointers are nulled after clearing, and m_done keeps a second call
// off the connection. Ending with rows unread sets m_interrupted, which makes a later next() throw
// unless close() was the caller.
void PostgresResultSet::finish() noexcept {
    PQclear(m_pending);
    m_pending = nullptr;
    PQclear(m_current);
    m_current = nullptr;
    if (!m_done)
        m_interrupted = true;
    if (!m_done && m_connection && !m_connection->isClosed()) {
        PGconn *conn = m_connection->handle();
        if (!m_cursor.isEmpty()) {
            // At most one block is on its way: read it, then drop the cursor with its transaction.
            while (PGresult *rest = PQgetResult(conn))
                PQclear(rest);
            m_fetchInFlight = false;
            // ROLLBACK drops the cursor along with the transaction opened for it. In a caller's
            // transaction only the cursor may go, so CLOSE is sent instead.
            const QByteArray end = m_ownTransaction ? QByteArray("ROLLBACK") : "CLOSE " + m_cursor;
            PQclear(PQexec(conn, end.constData()));
        } else {
            // Outside a transaction the rest of a large result is cancelled rather than read; inside one a
            // cancel would abort the transaction, so the rows are read and dropped.
            if (m_connection->getAutoCommit()) {
                if (PGcancel *cancel = PQgetCancel(conn)) {
                    char buffer[256];
                    // PQcancel only requests the cancel. The results already on their way, and the
                    // error that reports the cancel, are still read by the loop below.
                    PQcancel(cancel, buffer, sizeof buffer);
                    PQfreeCancel(cancel);
                }
            }
            while (PGresult *rest = PQgetResult(conn))
                PQclear(rest);
        }
        m_connection->resultFinished(this);
    }
    m_done = true;
}

// Returns the next single row, or null once the closing result has arrived. An error can still
// come after rows were delivered; m_done is set before the throw so that finish() does not use the
// connection for this result again.
PGresult *PostgresResultSet::take() {
    PGconn *conn = m_connection->handle();
    PGresult *r = PQgetResult(conn);
    if (!r)
        return nullptr;
    const ExecStatusType status = PQresultStatus(r);
    if (status == PGRES_SINGLE_TUPLE)
        return r;
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
        PQclear(r);
        while (PGresult *rest = PQgetResult(conn))
            PQclear(rest);
        return nullptr;
    }
    DbError e = m_connection->error(r, m_sql);
    PQclear(r);
    while (PGresult *rest = PQgetResult(conn))
        PQclear(rest);
    m_done = true;
    m_connection->resultFinished(this);
    throw e;
}

// m_requestedRows records the size this FETCH asked for, because setFetchSize() may change
// m_fetchSize before the block is read. With 100 requested and the size then raised to 500, a
// block of 100 still counts as full.
void PostgresResultSet::sendFetch() {
    const QByteArray fetch = "FETCH FORWARD " + QByteArray::number(m_fetchSize) + " FROM " + m_cursor;
    if (!PQsendQuery(m_connection->handle(), fetch.constData())) {
        const DbError e = m_connection->connectionError(m_sql);
        m_done = true;
        m_connection->resultFinished(this);
        endCursorTransaction(false);
        throw e;
    }
    m_fetchInFlight = true;
    m_requestedRows = m_fetchSize;
}

void PostgresResultSet::setFetchSize(int rows) {
    if (rows > 0)
        m_fetchSize = rows;
}

// Reads until PQgetResult returns null, even after the block or an error is in hand, so the
// connection can take the next command. The first error wins, and it discards a block that had
// already arrived.
PGresult *PostgresResultSet::receiveFetch() {
    PGconn *conn = m_connection->handle();
    m_fetchInFlight = false;
    PGresult *block = nullptr;
    std::optional<DbError> failure;
    while (PGresult *r = PQgetResult(conn)) {
        if (PQresultStatus(r) == PGRES_TUPLES_OK && !block && !failure) {
            block = r;
            continue;
        }
        if (PQresultStatus(r) != PGRES_TUPLES_OK && !failure)
            failure = m_connection->error(r, m_sql);
        PQclear(r);
    }
    // No result at all means that the connection itself failed, so the message comes from there.
    if (!block && !failure)
        failure = m_connection->connectionError(m_sql);
    if (failure) {
        PQclear(block);
        m_done = true;
        m_connection->resultFinished(this);
        endCursorTransaction(false);
        throw *failure;
    }
    return block;
}

// Only a failed COMMIT throws. A failed CLOSE or ROLLBACK is ignored, so on the error paths the
// caller's own exception is the one that gets out.
void PostgresResultSet::endCursorTransaction(bool commit) {
    if (!m_ownTransaction) {
        // The caller's transaction goes on (or, after an error, is the caller's to roll back).
        PQclear(PQexec(m_connection->handle(), ("CLOSE " + m_cursor).constData()));
        return;
    }
    PGresult *r = PQexec(m_connection->handle(), commit ? "COMMIT" : "ROLLBACK");
    const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
    if (commit && !ok) {
        DbError e = m_connection->error(r, m_sql);
        PQclear(r);
        throw e;
    }
    PQclear(r);
}

// Ownership of the returned block passes to the caller. The block kept by the constructor comes
// first; after that the read goes on by row or by FETCH.
PGresult *PostgresResultSet::nextBlock() {
    if (m_pending) {
        PGresult *first = m_pending;
        m_pending = nullptr;
        return first;
    }
    if (m_cursor.isEmpty())
        return take();
    // No FETCH in flight means the previous block was short, so the end is reached without asking
    // the server again.
    PGresult *block = m_fetchInFlight ? receiveFetch() : nullptr;
    if (block && PQntuples(block) > 0) {
        if (PQntuples(block) == m_requestedRows)
            sendFetch();
        return block;
    }
    // The last block was short, or this one is empty: the cursor is at its end.
    PQclear(block);
    cursorAtEnd();
    return nullptr;
}

// The state is settled before the COMMIT, which may throw: the result then already counts as done
// and finish() will not try to end the transaction a second time.
void PostgresResultSet::cursorAtEnd() {
    m_done = true;
    m_connection->resultFinished(this);
    endCursorTransaction(true);
}

bool PostgresResultSet::next() {
    if (m_interrupted && !m_closed)
        throw DbError(QStringLiteral("The result was closed because another command ran on its connection"),
                      QLatin1String(SqlState::INVALID_CURSOR_STATE), m_sql);
    if (m_closed || m_done) {
        PQclear(m_current);
        m_current = nullptr;
        return false;
    }
    // In single-row mode a block holds one row, so the index reaches 1 and this falls through to
    // the next block.
    if (m_current && ++m_currentRow < PQntuples(m_current)) {
        std::fill(m_decoded.begin(), m_decoded.end(), false);
        return true;
    }
    PQclear(m_current);
    // Nulled before nextBlock(), which can throw; otherwise finish() would clear the same block
    // twice.
    m_current = nullptr;
    m_current = nextBlock();
    if (!m_current) {
        m_done = true;
        m_connection->resultFinished(this);
        return false;
    }
    m_currentRow = 0;
    // m_row still holds the previous row's values; clearing the flags is what makes them stale.
    std::fill(m_decoded.begin(), m_decoded.end(), false);
    return true;
}

void PostgresResultSet::checkColumn(int column) const {
    requireColumn(column, static_cast<qsizetype>(m_types.size()), m_sql);
}

QString PostgresResultSet::getColumnName(int column) const {
    checkColumn(column);
    return m_names[static_cast<size_t>(column - 1)];
}

int PostgresResultSet::getColumnType(int column) const {
    checkColumn(column);
    return PostgresTypes::sqlType(m_types[static_cast<size_t>(column - 1)]);
}

QString PostgresResultSet::getColumnTypeName(int column) const {
    checkColumn(column);
    return PostgresTypes::typeName(m_types[static_cast<size_t>(column - 1)]);
}

Value PostgresResultSet::decodeColumn(size_t c) const {
    const int field = static_cast<int>(c);
    const unsigned oid = m_types[c];
    return PQgetisnull(m_current, m_currentRow, field)
               ? Value::null(PostgresTypes::sqlType(oid))
               : PostgresTypes::decode(oid, PQgetvalue(m_current, m_currentRow, field),
                                       PQgetlength(m_current, m_currentRow, field));
}

// Decodes a column once per row and keeps it in m_row. The returned reference points into that
// cache, so its content changes when the column is decoded again on a later row.
const Value &PostgresResultSet::getValue(int column) {
    checkColumn(column);
    if (!m_current)
        raiseNoCurrentRow(m_sql);
    const auto c = static_cast<size_t>(column - 1);
    if (!m_decoded[c]) {
        m_row[c] = decodeColumn(c);
        m_decoded[c] = true;
    }
    return m_row[c];
}

// Uses a value getValue() has already decoded but does not store a new one, so reading each column
// once costs no extra copy in the cache.
void PostgresResultSet::readValue(int column, Value &into) {
    checkColumn(column);
    if (!m_current)
        raiseNoCurrentRow(m_sql);
    const auto c = static_cast<size_t>(column - 1);
    into = m_decoded[c] ? m_row[c] : decodeColumn(c);
}

// `into` must have room for `count` values. Checking the highest column number covers the lower
// ones.
void PostgresResultSet::readRow(Value *into, int count) {
    if (count > 0)
        checkColumn(count);
    if (!m_current)
        raiseNoCurrentRow(m_sql);
    for (size_t c = 0; c < static_cast<size_t>(count); ++c)
        into[c] = m_decoded[c] ? m_row[c] : decodeColumn(c);
}

void PostgresResultSet::close() {
    if (m_closed)
        return;
    finish();
    // Set after finish(), which may have marked the result interrupted: with m_closed set, next()
    // returns false instead of throwing.
    m_closed = true;
}

} // namespace palvorenth::db
