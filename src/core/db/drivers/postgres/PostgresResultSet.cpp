#include "db/drivers/postgres/PostgresResultSet.h"

#include "db/DbError.h"
#include "db/drivers/postgres/PostgresConnection.h"
#include "db/drivers/postgres/PostgresTypes.h"

namespace palvorenth::db {

PostgresResultSet::PostgresResultSet(PostgresConnection &connection, const QString &sql)
    : m_connection(&connection), m_sql(sql) {
    PGconn *conn = connection.handle();
    PQsetSingleRowMode(conn);
    PGresult *first = PQgetResult(conn);
    const ExecStatusType status = first ? PQresultStatus(first) : PGRES_FATAL_ERROR;
    if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        DbError e = connection.error(first, sql);
        PQclear(first);
        while (PGresult *rest = PQgetResult(conn)) PQclear(rest);
        throw e;
    }
    const int n = PQnfields(first);
    m_types.resize(static_cast<size_t>(n));
    m_names.resize(static_cast<size_t>(n));
    m_row.resize(static_cast<size_t>(n));
    m_decoded.assign(static_cast<size_t>(n), false);
    for (int c = 0; c < n; ++c) {
        m_types[static_cast<size_t>(c)] = PQftype(first, c);
        m_names[static_cast<size_t>(c)] = QString::fromUtf8(PQfname(first, c));
    }
    if (status == PGRES_SINGLE_TUPLE) {
        m_pending = first;
        connection.setActiveResult(this);
    } else {
        PQclear(first);
        m_done = true;
        while (PGresult *rest = PQgetResult(conn)) PQclear(rest);
    }
}

PostgresResultSet::~PostgresResultSet() {
    finish();
}

void PostgresResultSet::finish() noexcept {
    PQclear(m_pending);
    m_pending = nullptr;
    PQclear(m_current);
    m_current = nullptr;
    if (!m_done) m_interrupted = true;
    if (!m_done && m_connection && !m_connection->isClosed()) {
        PGconn *conn = m_connection->handle();
        // Outside a transaction the rest of a large result is cancelled rather than read; inside one a
        // cancel would abort the transaction, so the rows are read and dropped.
        if (m_connection->getAutoCommit()) {
            if (PGcancel *cancel = PQgetCancel(conn)) {
                char buffer[256];
                PQcancel(cancel, buffer, sizeof buffer);
                PQfreeCancel(cancel);
            }
        }
        while (PGresult *rest = PQgetResult(conn)) PQclear(rest);
        m_connection->resultFinished(this);
    }
    m_done = true;
}

PGresult *PostgresResultSet::take() {
    PGconn *conn = m_connection->handle();
    PGresult *r = PQgetResult(conn);
    if (!r) return nullptr;
    const ExecStatusType status = PQresultStatus(r);
    if (status == PGRES_SINGLE_TUPLE) return r;
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
        PQclear(r);
        while (PGresult *rest = PQgetResult(conn)) PQclear(rest);
        return nullptr;
    }
    DbError e = m_connection->error(r, m_sql);
    PQclear(r);
    while (PGresult *rest = PQgetResult(conn)) PQclear(rest);
    m_done = true;
    m_connection->resultFinished(this);
    throw e;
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
    PQclear(m_current);
    m_current = nullptr;
    if (m_pending) {
        m_current = m_pending;
        m_pending = nullptr;
    } else {
        m_current = take();
        if (!m_current) {
            m_done = true;
            m_connection->resultFinished(this);
            return false;
        }
    }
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
    return PQgetisnull(m_current, 0, field)
               ? Value::null(PostgresTypes::sqlType(oid))
               : PostgresTypes::decode(oid, PQgetvalue(m_current, 0, field), PQgetlength(m_current, 0, field));
}

const Value &PostgresResultSet::getValue(int column) {
    checkColumn(column);
    if (!m_current) raiseNoCurrentRow(m_sql);
    const auto c = static_cast<size_t>(column - 1);
    if (!m_decoded[c]) {
        m_row[c] = decodeColumn(c);
        m_decoded[c] = true;
    }
    return m_row[c];
}

void PostgresResultSet::readValue(int column, Value &into) {
    checkColumn(column);
    if (!m_current) raiseNoCurrentRow(m_sql);
    const auto c = static_cast<size_t>(column - 1);
    into = m_decoded[c] ? m_row[c] : decodeColumn(c);
}

void PostgresResultSet::close() {
    if (m_closed) return;
    finish();
    m_closed = true;
}

} // namespace palvorenth::db
