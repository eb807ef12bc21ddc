/*
 * Streams the rows of an executed prepared statement through bound column buffers. The constructor
 * sizes the buffers, binds them and registers the result with the connection; next() then fetches
 * a row and converts its columns at once, so getValue() only looks up a finished Value. The
 * bindings hold raw addresses inside the column records, so a buffer that moves has to be bound
 * again before the next fetch. finish() may come from the connection, from close() or from next()
 * itself, and the interrupted flag tells these cases apart.
 */
#include "db/drivers/mysql/MySqlStatementResultSet.h"

#include "db/DbError.h"
#include "db/drivers/mysql/MySqlTypes.h"
#include "db/drivers/mysql/MySqlValues.h"

#include <limits>

namespace palvorenth::db {

namespace {
// These types share one 64-bit buffer; the client library widens the narrower ones.
bool isInteger(enum_field_types t) {
    return t == MYSQL_TYPE_TINY || t == MYSQL_TYPE_SHORT || t == MYSQL_TYPE_INT24 || t == MYSQL_TYPE_LONG ||
           t == MYSQL_TYPE_LONGLONG || t == MYSQL_TYPE_YEAR;
}
bool isTemporal(enum_field_types t) {
    return t == MYSQL_TYPE_DATE || t == MYSQL_TYPE_NEWDATE || t == MYSQL_TYPE_DATETIME || t == MYSQL_TYPE_TIMESTAMP ||
           t == MYSQL_TYPE_TIME;
}
} // namespace

// Takes over the metadata, which finish() frees. The statement itself is not closed here, only its
// pending result is released.
MySqlStatementResultSet::MySqlStatementResultSet(MySqlConnection &connection, MYSQL_STMT *stmt, MYSQL_RES *metadata,
                                                 const QString &sql)
    : m_connection(&connection), m_stmt(stmt), m_metadata(metadata), m_sql(sql) {
    const unsigned int n = mysql_num_fields(metadata);
    m_fields = mysql_fetch_fields(metadata);
    m_columns.resize(n);
    m_values.resize(n);
    for (unsigned int i = 0; i < n; ++i) {
        const enum_field_types t = m_fields[i].type;
        // Numbers and temporal values land in fixed members of Column. The rest, DECIMAL and BIT
        // included, need a byte buffer, which starts at 256 bytes and grows on demand.
        if (!isInteger(t) && !isTemporal(t) && t != MYSQL_TYPE_FLOAT && t != MYSQL_TYPE_DOUBLE)
            m_columns[i].buffer.resize(256);
    }
    bindColumns();
    // Comes after binding, which can throw, so the connection does not learn of a result that
    // failed to construct.
    connection.setActiveResult(this);
}

MySqlStatementResultSet::~MySqlStatementResultSet() {
    finish();
}

// Points the statement at the current buffers. It runs once at construction and again after next()
// has enlarged a buffer; m_columns must not be resized in between, since the bindings point into
// it.
void MySqlStatementResultSet::bindColumns() {
    const size_t n = m_columns.size();
    m_binds.assign(n, MYSQL_BIND{});
    for (size_t i = 0; i < n; ++i) {
        MYSQL_BIND &b = m_binds[i];
        Column &c = m_columns[i];
        const MYSQL_FIELD &f = m_fields[i];
        b.is_null = &c.isNull;
        b.error = &c.error;
        // Receives the full length of the value even when the buffer was too short, which is how
        // next() detects truncation.
        b.length = &c.length;
        if (isInteger(f.type)) {
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &c.integer;
            b.is_unsigned = (f.flags & UNSIGNED_FLAG) ? 1 : 0;
        } else if (f.type == MYSQL_TYPE_FLOAT || f.type == MYSQL_TYPE_DOUBLE) {
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &c.floating;
        } else if (isTemporal(f.type)) {
            b.buffer_type = f.type == MYSQL_TYPE_NEWDATE ? MYSQL_TYPE_DATE : f.type;
            b.buffer = &c.time;
        } else {
            b.buffer_type = MySqlTypes::isBinary(f) ? MYSQL_TYPE_BLOB : MYSQL_TYPE_STRING;
            b.buffer = c.buffer.data();
            b.buffer_length = static_cast<unsigned long>(c.buffer.size());
        }
    }
    if (n && mysql_stmt_bind_result(m_stmt, m_binds.data()))
        throw MySqlConnection::statementError(m_stmt, m_sql);
}

void MySqlStatementResultSet::finish() noexcept {
    if (m_done)
        return;
    // Set first so that a repeated call returns at once and nothing is freed twice.
    m_done = true;
    m_hasRow = false;
    if (m_stmt)
        mysql_stmt_free_result(m_stmt);
    if (m_metadata)
        mysql_free_result(m_metadata);
    m_metadata = nullptr;
    if (m_connection)
        m_connection->resultFinished(this);
    // Assumes an early end by default. next() clears the flag after a normal end or a fetch error,
    // and close() clears it after a deliberate one.
    m_interrupted = true;
}

bool MySqlStatementResultSet::next() {
    if (m_done) {
        if (m_interrupted)
            throw DbError(QStringLiteral("The result was closed because another command ran on its connection"),
                          QLatin1String(SqlState::INVALID_CURSOR_STATE), m_sql);
        return false;
    }
    const int rc = mysql_stmt_fetch(m_stmt);
    if (rc == MYSQL_NO_DATA) {
        finish();
        m_interrupted = false;
        return false;
    }
    // Only 1 is a failure. MYSQL_DATA_TRUNCATED passes on to the loop, which refetches the values
    // that were too long.
    if (rc == 1) {
        // Read before finish(), because freeing the result can reset the statement's error.
        DbError e = MySqlConnection::statementError(m_stmt, m_sql);
        finish();
        m_interrupted = false;
        throw e;
    }
    bool rebind = false;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        Column &c = m_columns[i];
        const MYSQL_FIELD &f = m_fields[i];
        // Tested before the buffers are read, as they may still hold data from an earlier row.
        if (c.isNull) {
            m_values[i] = Value::null(MySqlTypes::sqlType(f));
            continue;
        }
        if (isInteger(f.type)) {
            // An unsigned value above the signed 64-bit maximum shows up negative:
            // 18446744073709551615 is stored as -1, and the cast to quint64 recovers its digits
            // for a decimal.
            if (f.type == MYSQL_TYPE_TINY && f.length == 1)
                m_values[i] = Value::fromBool(c.integer != 0);
            else if ((f.flags & UNSIGNED_FLAG) && c.integer < 0)
                m_values[i] = Value::decimal(QString::number(static_cast<quint64>(c.integer)));
            else
                m_values[i] = Value::fromInt(c.integer);
        } else if (f.type == MYSQL_TYPE_FLOAT || f.type == MYSQL_TYPE_DOUBLE) {
            m_values[i] = Value::fromDouble(c.floating);
        } else if (isTemporal(f.type)) {
            m_values[i] = MySqlValues::fromTime(f, c.time);
        } else {
            if (c.length > static_cast<unsigned long>(c.buffer.size())) {
                // Truncated: grow the buffer and fetch the whole value.
                c.buffer.resize(static_cast<qsizetype>(c.length));
                // A one-off binding reads the column again from offset 0. A 1000-byte value in a
                // 256-byte buffer is thus fetched whole after the resize, and its 256-byte prefix
                // is discarded.
                MYSQL_BIND whole{};
                whole.buffer_type = m_binds[i].buffer_type;
                whole.buffer = c.buffer.data();
                whole.buffer_length = c.length;
                unsigned long got = 0;
                whole.length = &got;
                if (mysql_stmt_fetch_column(m_stmt, &whole, static_cast<unsigned int>(i), 0))
                    throw MySqlConnection::statementError(m_stmt, m_sql);
                rebind = true;
            }
            m_values[i] = MySqlValues::fromText(f, c.buffer.constData(), c.length);
        }
    }
    // Resizing may have moved the data, so the old addresses must be replaced before another fetch
    // writes to them.
    if (rebind)
        bindColumns();
    m_hasRow = true;
    return true;
}

void MySqlStatementResultSet::checkColumn(int column) const {
    requireColumn(column, static_cast<qsizetype>(m_columns.size()), m_sql);
}

QString MySqlStatementResultSet::getColumnName(int column) const {
    checkColumn(column);
    return QString::fromUtf8(m_fields[column - 1].name);
}

int MySqlStatementResultSet::getColumnType(int column) const {
    checkColumn(column);
    return MySqlTypes::sqlType(m_fields[column - 1]);
}

QString MySqlStatementResultSet::getColumnTypeName(int column) const {
    checkColumn(column);
    return MySqlTypes::typeName(m_fields[column - 1]);
}

const Value &MySqlStatementResultSet::getValue(int column) {
    checkColumn(column);
    if (!m_hasRow)
        raiseNoCurrentRow(m_sql);
    return m_values[static_cast<size_t>(column - 1)];
}

void MySqlStatementResultSet::close() {
    finish();
    // After a deliberate close, next() returns false instead of throwing.
    m_interrupted = false;
}

} // namespace palvorenth::db
