/*
 * Runs prepared statements over the binary protocol. Executing follows a fixed path: connection()
 * checks that the statement is usable, prepareForCommand() clears the session, bindRow() converts
 * the values into member buffers, and executeBound() binds, streams oversized values and executes.
 * Batches take either that path per row or bulkExecute(), which sends the whole batch as parameter
 * arrays. The bind structures point into the member buffers, so those must stay unchanged from
 * binding until execution ends.
 */
#include "db/drivers/mysql/MySqlPreparedStatement.h"

#include "db/DbError.h"
#include "db/Utf8.h"
#include "db/drivers/mysql/MySqlConnection.h"
#include "db/drivers/mysql/MySqlStatementResultSet.h"
#include "db/drivers/mysql/MySqlValues.h"

#include <cstring>

namespace palvorenth::db {

namespace {

// Values whose worst-case size exceeds 1,048,576 bytes go through mysql_stmt_send_long_data()
// instead of the arena, in pieces of at most LONG_DATA_CHUNK bytes.
constexpr qsizetype LONG_DATA_THRESHOLD = 1 << 20;
constexpr qsizetype LONG_DATA_CHUNK = 1 << 20;

// Returns a handle the caller must close. If mysql_stmt_init() fails there is no statement to ask,
// so the error is taken from the session.
MYSQL_STMT *prepareOn(MySqlConnection &c, const QString &sql, int &count) {
    MYSQL_STMT *stmt = mysql_stmt_init(c.handle());
    if (!stmt)
        throw c.error(sql);
    const QByteArray text = sql.toUtf8();
    if (mysql_stmt_prepare(stmt, text.constData(), static_cast<unsigned long>(text.size()))) {
        // Read the error before closing: mysql_stmt_close() frees the handle that holds it.
        DbError e = MySqlConnection::statementError(stmt, sql);
        mysql_stmt_close(stmt);
        throw e;
    }
    count = static_cast<int>(mysql_stmt_param_count(stmt));
    return stmt;
}

// The binary-protocol type a value travels as.
enum class Wire { Null, Int, Double, Time, Date, DateTime, Blob, String };

// Kinds not named here, decimals among them, travel as text, so a decimal's digits reach the
// server without passing through a double.
Wire wireOf(const Value &v) {
    switch (v.kind()) {
    case Value::Kind::Null:
        return Wire::Null;
    case Value::Kind::Bool:
    case Value::Kind::Int:
        return Wire::Int;
    case Value::Kind::Double:
        return Wire::Double;
    case Value::Kind::Date:
        return Wire::Date;
    case Value::Kind::Time:
        return Wire::Time;
    case Value::Kind::Timestamp:
        return Wire::DateTime;
    case Value::Kind::Bytes:
    case Value::Kind::Blob:
        return Wire::Blob;
    default:
        return Wire::String;
    }
}

enum_field_types fieldType(Wire w) {
    switch (w) {
    case Wire::Null:
        return MYSQL_TYPE_NULL;
    case Wire::Int:
        return MYSQL_TYPE_LONGLONG;
    case Wire::Double:
        return MYSQL_TYPE_DOUBLE;
    case Wire::Date:
        return MYSQL_TYPE_DATE;
    case Wire::Time:
        return MYSQL_TYPE_TIME;
    case Wire::DateTime:
        return MYSQL_TYPE_DATETIME;
    case Wire::Blob:
        return MYSQL_TYPE_BLOB;
    case Wire::String:
        return MYSQL_TYPE_STRING;
    }
    return MYSQL_TYPE_STRING;
}

// Chooses by the value's own kind, not by the column's wire type: a bulk column of mixed kinds can
// hand integers, booleans or dates to a String or Blob column. A boolean true becomes "1" there.
void appendText(QByteArray &arena, const Value &v) {
    if (v.kind() == Value::Kind::Bytes || v.kind() == Value::Kind::Blob)
        arena.append(v.bytesRef());
    else if (v.kind() == Value::Kind::Text || v.kind() == Value::Kind::Clob || v.kind() == Value::Kind::Decimal)
        Utf8::append(arena, v.textRef());
    else if (v.kind() == Value::Kind::Bool)
        arena.append(v.toBool() ? '1' : '0');
    else
        Utf8::append(arena, v.toString());
}

} // namespace

// The base class needs the parameter count at construction, and only the server's answer to the
// prepare gives it. Hence the lambda prepares first and passes handle and count on to the private
// constructor.
MySqlPreparedStatement::MySqlPreparedStatement(MySqlConnection &connection, const QString &sql)
    : MySqlPreparedStatement(connection, sql, [&] {
          int count = 0;
          MYSQL_STMT *stmt = prepareOn(connection, sql, count);
          return Prepared{stmt, count};
      }()) {}

MySqlPreparedStatement::MySqlPreparedStatement(MySqlConnection &connection, const QString &sql, Prepared prepared)
    : PreparedStatement(sql, prepared.count), m_connection(&connection), m_stmt(prepared.stmt) {}

MySqlPreparedStatement::~MySqlPreparedStatement() {
    // close() may throw, and an exception leaving a destructor would end the process.
    try {
        close();
    } catch (...) {
    }
}

// Can be called repeatedly. A result still streaming is read to its end first, because it may
// depend on the handle being freed; this applies to whichever result is active on the session,
// even another statement's. A closed session is left alone, but the handle is still released.
void MySqlPreparedStatement::close() {
    if (m_stmt) {
        if (m_connection && !m_connection->isClosed())
            m_connection->finishActiveResult();
        mysql_stmt_close(m_stmt);
    }
    m_stmt = nullptr;
    m_connection = nullptr;
}

MySqlConnection &MySqlPreparedStatement::connection() {
    if (!m_connection || m_connection->isClosed() || !m_stmt)
        throw DbError(QStringLiteral("The statement is closed"), QLatin1String(SqlState::CONNECTION_DOES_NOT_EXIST),
                      sql());
    return *m_connection;
}

MYSQL_STMT *MySqlPreparedStatement::stmt() {
    // Called for its check alone, which throws if the statement or its session is closed.
    connection();
    return m_stmt;
}

// Fills one bind per parameter from `row` and returns the indexes of the values too large to bind,
// which executeBound() must send separately. The vectors get their full size before the loop,
// since the binds keep addresses of their elements and a later reallocation would leave those
// dangling.
std::vector<int> MySqlPreparedStatement::bindRow(const Value *row) {
    const int n = getParameterCount();
    m_binds.assign(static_cast<size_t>(n), MYSQL_BIND{});
    m_times.resize(static_cast<size_t>(n));
    m_ints.resize(static_cast<size_t>(n));
    m_doubles.resize(static_cast<size_t>(n));
    m_lengths.resize(static_cast<size_t>(n));
    // -1 marks a parameter that has no bytes in the arena.
    m_offsets.assign(static_cast<size_t>(n), -1);
    m_arena.resize(0);
    std::vector<int> longData;
    for (int i = 0; i < n; ++i) {
        const Value &v = row[i];
        MYSQL_BIND &b = m_binds[static_cast<size_t>(i)];
        const Wire w = wireOf(v);
        b.buffer_type = fieldType(w);
        switch (w) {
        case Wire::Null:
            break;
        case Wire::Int:
            m_ints[static_cast<size_t>(i)] = v.toInt();
            b.buffer = &m_ints[static_cast<size_t>(i)];
            break;
        case Wire::Double:
            m_doubles[static_cast<size_t>(i)] = v.toDouble();
            b.buffer = &m_doubles[static_cast<size_t>(i)];
            break;
        case Wire::Date:
        case Wire::Time:
        case Wire::DateTime:
            MySqlValues::toTime(v, m_times[static_cast<size_t>(i)]);
            b.buffer = &m_times[static_cast<size_t>(i)];
            break;
        case Wire::Blob:
        case Wire::String:
            // One UTF-16 unit needs at most 3 bytes in UTF-8, so text is judged by three times its
            // length: 349,525 units give 1,048,575 and stay inline, 349,526 give 1,048,578 and
            // become long data. Binary values count as they are.
            if (v.length() * (w == Wire::String ? 3 : 1) > LONG_DATA_THRESHOLD) {
                longData.push_back(i);
                break;
            }
            m_offsets[static_cast<size_t>(i)] = m_arena.size();
            appendText(m_arena, v);
            m_lengths[static_cast<size_t>(i)] =
                static_cast<unsigned long>(m_arena.size() - m_offsets[static_cast<size_t>(i)]);
            break;
        }
    }
    // Arena addresses are taken in a second pass because appending may move the arena. Until then
    // only offsets are stable.
    for (int i = 0; i < n; ++i) {
        const qsizetype off = m_offsets[static_cast<size_t>(i)];
        if (off < 0)
            continue;
        MYSQL_BIND &b = m_binds[static_cast<size_t>(i)];
        b.buffer = m_arena.data() + off;
        b.buffer_length = m_lengths[static_cast<size_t>(i)];
        b.length = &m_lengths[static_cast<size_t>(i)];
    }
    return longData;
}

void MySqlPreparedStatement::executeBound(const Value *row, const std::vector<int> &longData) {
    MYSQL_STMT *s = m_stmt;
    unsigned int zero = 0;
    // Back to single-row mode: a bulk execution that failed at its bind leaves the array size set,
    // and these binds describe one value each.
    mysql_stmt_attr_set(s, STMT_ATTR_ARRAY_SIZE, &zero);
    if (getParameterCount() > 0 && mysql_stmt_bind_param(s, m_binds.data()))
        throw MySqlConnection::statementError(s, sql());
    // Long data has to follow the bind and precede the execute. The pieces for one parameter are
    // joined by the server: 2,500,000 bytes go out as 1,048,576, 1,048,576 and 402,848.
    for (const int i : longData) {
        const Value &v = row[i];
        QByteArray data;
        if (v.kind() == Value::Kind::Bytes || v.kind() == Value::Kind::Blob)
            data = v.bytesRef();
        else
            Utf8::append(data, v.textRef());
        for (qsizetype at = 0; at < data.size(); at += LONG_DATA_CHUNK) {
            const qsizetype len = qMin(LONG_DATA_CHUNK, data.size() - at);
            if (mysql_stmt_send_long_data(s, static_cast<unsigned int>(i), data.constData() + at,
                                          static_cast<unsigned long>(len)))
                throw MySqlConnection::statementError(s, sql());
        }
    }
    if (mysql_stmt_execute(s))
        throw MySqlConnection::statementError(s, sql());
}

qint64 MySqlPreparedStatement::doExecuteUpdate(const Value *row) {
    MySqlConnection &c = connection();
    c.prepareForCommand(getQueryTimeout());
    const std::vector<int> longData = bindRow(row);
    executeBound(row, longData);
    const my_ulonglong affected = mysql_stmt_affected_rows(m_stmt);
    // Releases whatever the statement returned, so the session is ready for its next command; the
    // affected count is read before that.
    mysql_stmt_free_result(m_stmt);
    // The client library reports all bits set when there is no count, for instance after a SELECT.
    // That becomes 0 rather than -1.
    return affected == static_cast<my_ulonglong>(-1) ? 0 : static_cast<qint64>(affected);
}

std::unique_ptr<ResultSet> MySqlPreparedStatement::doExecuteQuery(const Value *row) {
    MySqlConnection &c = connection();
    c.prepareForCommand(getQueryTimeout());
    const std::vector<int> longData = bindRow(row);
    executeBound(row, longData);
    MYSQL_RES *meta = mysql_stmt_result_metadata(m_stmt);
    // No metadata means the statement yields no columns. This is known only after execution, so an
    // UPDATE passed here has already run when the error is thrown.
    if (!meta)
        throw DbError(QStringLiteral("The statement returned no result set"), QStringLiteral("HY000"), sql());
    return std::make_unique<MySqlStatementResultSet>(c, m_stmt, meta, sql());
}

// Sends all rows in one execution. `rows` is laid out row by row, but the library wants one array
// per parameter, so cell (r, p) moves from r * n + p to p * rowCount + r: with 2 parameters and 3
// rows, the second value of the first row goes from index 1 to index 3.
void MySqlPreparedStatement::bulkExecute(const Value *rows, int rowCount) {
    const int n = getParameterCount();
    const auto count = static_cast<size_t>(rowCount);
    m_binds.assign(static_cast<size_t>(n), MYSQL_BIND{});
    m_indicators.assign(count * static_cast<size_t>(n), STMT_INDICATOR_NONE);
    m_ints.assign(count * static_cast<size_t>(n), 0);
    m_doubles.resize(count * static_cast<size_t>(n));
    m_times.resize(count * static_cast<size_t>(n));
    m_lengths.assign(count * static_cast<size_t>(n), 0);
    m_pointers.assign(count * static_cast<size_t>(n), nullptr);
    m_offsets.assign(count * static_cast<size_t>(n), -1);
    m_arena.resize(0);
    std::vector<Wire> wires(static_cast<size_t>(n), Wire::Null);
    // A column has one type for all rows, so mixed kinds are widened and nulls ignored. Date with
    // DateTime gives DateTime, anything with Blob gives Blob, and other mixtures such as Int with
    // Double give String.
    for (int p = 0; p < n; ++p) {
        Wire w = Wire::Null;
        for (int r = 0; r < rowCount; ++r) {
            const Wire x = wireOf(rows[static_cast<qsizetype>(r) * n + p]);
            if (x == Wire::Null || x == w)
                continue;
            if (w == Wire::Null)
                w = x;
            else if ((w == Wire::Date || w == Wire::DateTime) && (x == Wire::Date || x == Wire::DateTime))
                w = Wire::DateTime;
            else if (w == Wire::Blob || x == Wire::Blob)
                w = Wire::Blob;
            else
                w = Wire::String;
        }
        wires[static_cast<size_t>(p)] = w;
    }
    for (int p = 0; p < n; ++p) {
        const Wire w = wires[static_cast<size_t>(p)];
        const size_t base = static_cast<size_t>(p) * count;
        for (int r = 0; r < rowCount; ++r) {
            const Value &v = rows[static_cast<qsizetype>(r) * n + p];
            const size_t at = base + static_cast<size_t>(r);
            // NULL travels in the indicator array; the cell's value slot is not filled.
            if (v.isNull()) {
                m_indicators[at] = STMT_INDICATOR_NULL;
                continue;
            }
            switch (w) {
            case Wire::Null:
                break;
            case Wire::Int:
                m_ints[at] = v.toInt();
                break;
            case Wire::Double:
                m_doubles[at] = v.toDouble();
                break;
            case Wire::Date:
            case Wire::Time:
            case Wire::DateTime:
                MySqlValues::toTime(v, m_times[at]);
                break;
            case Wire::Blob:
            case Wire::String:
                m_offsets[at] = m_arena.size();
                appendText(m_arena, v);
                m_lengths[at] = static_cast<unsigned long>(m_arena.size() - m_offsets[at]);
                break;
            }
        }
        MYSQL_BIND &b = m_binds[static_cast<size_t>(p)];
        b.buffer_type = fieldType(w);
        b.u.indicator = &m_indicators[base];
        switch (w) {
        // A column with nothing but nulls still needs a concrete type. String with null pointers
        // and zero lengths serves, since each indicator says NULL.
        case Wire::Null:
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = &m_pointers[base];
            b.length = &m_lengths[base];
            break;
        case Wire::Int:
            b.buffer = &m_ints[base];
            break;
        case Wire::Double:
            b.buffer = &m_doubles[base];
            break;
        case Wire::Date:
        case Wire::Time:
        case Wire::DateTime:
            // Connector/C takes temporal arrays as arrays of pointers, like variable-length ones.
            for (size_t r = 0; r < count; ++r)
                m_pointers[base + r] = reinterpret_cast<char *>(&m_times[base + r]);
            b.buffer = &m_pointers[base];
            break;
        case Wire::Blob:
        case Wire::String:
            b.buffer = &m_pointers[base];
            b.length = &m_lengths[base];
            break;
        }
    }
    // Pointers into the arena once it stopped growing.
    for (size_t at = 0; at < m_offsets.size(); ++at)
        if (m_offsets[at] >= 0)
            m_pointers[at] = m_arena.data() + m_offsets[at];
    unsigned int size = static_cast<unsigned int>(rowCount);
    if (mysql_stmt_attr_set(m_stmt, STMT_ATTR_ARRAY_SIZE, &size))
        throw MySqlConnection::statementError(m_stmt, sql());
    if (mysql_stmt_bind_param(m_stmt, m_binds.data()))
        throw MySqlConnection::statementError(m_stmt, sql());
    const int rc = mysql_stmt_execute(m_stmt);
    // Reset before the result is checked, so a failed execution also leaves the handle in
    // single-row mode.
    unsigned int zero = 0;
    mysql_stmt_attr_set(m_stmt, STMT_ATTR_ARRAY_SIZE, &zero);
    if (rc)
        throw MySqlConnection::statementError(m_stmt, sql());
    mysql_stmt_free_result(m_stmt);
}

// Uses parameter arrays when the session supports them, the statement has parameters and no text
// or binary value is too long; otherwise executes row by row. With auto-commit off, the caller's
// transaction stays open and a failure is left for the caller to roll back.
std::vector<qint64> MySqlPreparedStatement::doExecuteBatch(const Value *rows, int rowCount) {
    MySqlConnection &c = connection();
    c.prepareForCommand(getQueryTimeout());
    const int n = getParameterCount();
    bool bulk = c.supportsBulk() && n > 0;
    if (bulk) {
        // bulkExecute() has no long-data path, so one oversized value sends the whole batch row by
        // row. Here binary lengths are tripled too: a blob of 349,526 bytes is already enough.
        for (qsizetype i = 0; i < static_cast<qsizetype>(rowCount) * n && bulk; ++i)
            if ((rows[i].kind() == Value::Kind::Text || rows[i].kind() == Value::Kind::Clob ||
                 rows[i].kind() == Value::Kind::Bytes || rows[i].kind() == Value::Kind::Blob) &&
                rows[i].length() * 3 > LONG_DATA_THRESHOLD)
                bulk = false;
    }
    // In auto-commit mode the batch gets its own transaction, so it lands whole or not at all.
    const bool ownTransaction = c.getAutoCommit();
    if (ownTransaction)
        c.run(QStringLiteral("START TRANSACTION"));
    try {
        if (bulk) {
            bulkExecute(rows, rowCount);
        } else {
            for (int r = 0; r < rowCount; ++r) {
                const Value *row = rows + static_cast<qsizetype>(r) * n;
                const std::vector<int> longData = bindRow(row);
                executeBound(row, longData);
                mysql_stmt_free_result(m_stmt);
            }
        }
        if (ownTransaction)
            c.run(QStringLiteral("COMMIT"));
    } catch (...) {
        if (ownTransaction) {
            // A failing rollback, say on a lost session, is swallowed so that the caller sees the
            // error that broke the batch.
            try {
                c.run(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
        }
        throw;
    }
    // Both paths report -2 for each row, as no per-row counts are collected.
    return std::vector<qint64>(static_cast<size_t>(rowCount), -2);
}

} // namespace palvorenth::db
