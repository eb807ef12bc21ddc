/*
 * Runs a prepared SQL statement over ODBC, for one row of parameters or for a batch. A single row
 * is bound into member buffers, executed, and yields either a row count or a result set reading
 * from the statement's own handle. A batch runs in one transaction and tries the fastest way
 * first: a multi-row INSERT on PostgreSQL, then a parameter array, then row after row. ODBC keeps
 * only the addresses of bound values and reads them on execution, so the buffers live in the
 * object and must not change between binding and executing. Array settings also stick to the
 * handle and are reset before it is used for single rows again.
 */
#include "db/drivers/odbc/OdbcPreparedStatement.h"

#include "db/DbError.h"
#include "db/SqlType.h"
#include "db/Utf8.h"
#include "db/drivers/odbc/OdbcApi.h"
#include "db/drivers/odbc/OdbcConnection.h"
#include "db/drivers/odbc/OdbcResultSet.h"
#include "db/drivers/postgres/PostgresSql.h"

#include <QRegularExpression>
#include <cstring>
#include <optional>

namespace palvorenth::db {

namespace {

// In bytes, with text counted as UTF-16. Every slot of a parameter array is as wide as the
// column's largest value, so one value of 30 KB in a batch of 1000 rows already costs about 30 MB.
// Batches with a larger value go row by row.
constexpr qsizetype ARRAY_VALUE_LIMIT = 32 * 1024;

// Rows of one multi-row INSERT, and the most parameters one may carry. The protocol allows 65535, but
// psqlODBC 13 loses track of the server's answer once the parameter description passes about 32 KB
// (8000 parameters failed, 6000 worked); 4000 leave a margin and are as fast.
constexpr int MULTI_ROWS = 1000;
constexpr int MULTI_PARAMETERS = 4000;
// Bytes of values one multi-row INSERT carries at most; a batch with more goes in more statements.
constexpr qsizetype MULTI_BYTES = 8 * 1024 * 1024;

// Returns a handle the caller must free and sets count to the number of parameters. On failure the
// handle is freed here.
SQLHSTMT prepareOn(OdbcConnection &c, const QString &sql, int &count) {
    SQLHSTMT h = c.allocStatement();
    std::u16string w = sql.toStdU16String();
    if (!OdbcApi::ok(SQLPrepareW(h, reinterpret_cast<SQLWCHAR *>(w.data()), static_cast<SQLINTEGER>(w.size())))) {
        // The error is read before the handle is freed, since the diagnostics go with it.
        DbError e = OdbcApi::error(SQL_HANDLE_STMT, h, sql, c.password());
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        throw e;
    }
    SQLSMALLINT n = 0;
    if (!OdbcApi::ok(SQLNumParams(h, &n))) {
        // Drivers that cannot describe parameters: count the markers.
        n = static_cast<SQLSMALLINT>(sql.count(QLatin1Char('?')));
    }
    count = n;
    return h;
}

// Needed for null parameters only: other values get their SQL type from their wire kind in
// bindValues(), but a null has nothing except its declared type code to go by.
SQLSMALLINT odbcTypeFor(int code) {
    switch (code) {
    case SqlType::BIT:
    case SqlType::BOOLEAN:
        return SQL_BIT;
    case SqlType::TINYINT:
        return SQL_TINYINT;
    case SqlType::SMALLINT:
        return SQL_SMALLINT;
    case SqlType::INTEGER:
        return SQL_INTEGER;
    case SqlType::BIGINT:
        return SQL_BIGINT;
    case SqlType::REAL:
        return SQL_REAL;
    case SqlType::FLOAT:
    case SqlType::DOUBLE:
        return SQL_DOUBLE;
    case SqlType::NUMERIC:
        return SQL_NUMERIC;
    case SqlType::DECIMAL:
        return SQL_DECIMAL;
    case SqlType::DATE:
        return SQL_TYPE_DATE;
    case SqlType::TIME:
        return SQL_TYPE_TIME;
    case SqlType::TIMESTAMP:
        return SQL_TYPE_TIMESTAMP;
    case SqlType::BINARY:
    case SqlType::VARBINARY:
        return SQL_VARBINARY;
    case SqlType::LONGVARBINARY:
    case SqlType::BLOB:
        return SQL_LONGVARBINARY;
    case SqlType::NCHAR:
    case SqlType::NVARCHAR:
        return SQL_WVARCHAR;
    case SqlType::LONGVARCHAR:
    case SqlType::LONGNVARCHAR:
    case SqlType::CLOB:
    case SqlType::NCLOB:
        return SQL_WLONGVARCHAR;
    // Plain character types and codes not listed above end up here.
    default:
        return SQL_VARCHAR;
    }
}

// Counts the digits of a decimal's text to describe it as NUMERIC: 123.45 gives precision 5 and
// scale 2, and -12 gives 2 and 0. A leading zero counts too, so 0.05 gives 3 and 2. Sign and point
// are not digits. Precision is at least 1.
void decimalShape(const QString &text, SQLULEN &precision, SQLSMALLINT &scale) {
    int digits = 0;
    // -1 means that no point has been seen, which keeps integer digits out of the scale.
    int afterPoint = -1;
    for (const QChar c : text) {
        if (c.isDigit()) {
            ++digits;
            if (afterPoint >= 0)
                ++afterPoint;
        } else if (c == QLatin1Char('.')) {
            afterPoint = 0;
        }
    }
    precision = static_cast<SQLULEN>(qMax(1, digits));
    scale = static_cast<SQLSMALLINT>(qMax(0, afterPoint));
}

// The forms in which a value can be handed to the driver. Value kinds that need the same C buffer
// share one entry.
enum class Wire { Null, Bit, Int, Double, Date, Time, Timestamp, Binary, Text };

Wire wireOf(const Value &v) {
    switch (v.kind()) {
    case Value::Kind::Null:
        return Wire::Null;
    case Value::Kind::Bool:
        return Wire::Bit;
    case Value::Kind::Int:
        return Wire::Int;
    case Value::Kind::Double:
        return Wire::Double;
    case Value::Kind::Date:
        return Wire::Date;
    case Value::Kind::Time:
        return Wire::Time;
    case Value::Kind::Timestamp:
        return Wire::Timestamp;
    case Value::Kind::Bytes:
    case Value::Kind::Blob:
        return Wire::Binary;
    // Text, Clob and Decimal land here, as does any kind without a binary form of its own, which
    // is then sent as its toString() text.
    default:
        return Wire::Text;
    }
}

SQL_TIMESTAMP_STRUCT toOdbc(const Value::Timestamp &ts) {
    SQL_TIMESTAMP_STRUCT t{};
    t.year = static_cast<SQLSMALLINT>(ts.date.year);
    t.month = static_cast<SQLUSMALLINT>(ts.date.month);
    t.day = static_cast<SQLUSMALLINT>(ts.date.day);
    t.hour = static_cast<SQLUSMALLINT>(ts.time.hour);
    t.minute = static_cast<SQLUSMALLINT>(ts.time.minute);
    t.second = static_cast<SQLUSMALLINT>(ts.time.second);
    // ODBC counts the fraction in nanoseconds, so 123456 microseconds become 123456000.
    t.fraction = static_cast<SQLUINTEGER>(ts.time.microsecond) * 1000;
    return t;
}

// One parameter's values across the rows of a batch.
struct ColumnValues {
    // Points into the caller's rows, which are stored one after the other; nothing is copied, so
    // the rows must outlive this view.
    const Value *rows;
    int rowCount;
    int parameterCount;
    int parameter;
    // With 3 parameters, row 2 and parameter 1 sit at index 2 * 3 + 1 = 7. The cast comes before
    // the multiplication, so large batches do not overflow an int.
    const Value &at(int row) const { return rows[static_cast<qsizetype>(row) * parameterCount + parameter]; }
};

// What one parameter of a parameter array is sent as: one wire kind for all rows, and a buffer slot
// wide enough for the largest value.
struct ArrayColumn {
    // Null means that no row has had a value so far; a column that stays this way is bound as all
    // nulls.
    Wire wire = Wire::Null;
    // In bytes, and meaningful for Text and Binary only; the other kinds have a fixed size. It
    // starts at 1 so that a column of empty values still has a slot.
    qsizetype width = 1;
    // Stays true while each non-null value is a Decimal, which lets the column be declared NUMERIC
    // instead of character.
    bool allDecimal = true;
};

// Folds one more value's kind into a column's; false when the two cannot share one buffer.
bool mergeWire(Wire &column, Wire value) {
    // The first non-null value sets the kind. Later ones can only widen it: Bit with Int gives
    // Int, Date with Timestamp gives Timestamp, and other mixtures such as Int with Double or Date
    // with Time fall back to Text. Binary mixes with nothing, because bytes have no text form to
    // share a buffer with.
    if (column == Wire::Null || column == value)
        column = value;
    else if ((column == Wire::Int && value == Wire::Bit) || (column == Wire::Bit && value == Wire::Int))
        column = Wire::Int;
    else if ((column == Wire::Date && value == Wire::Timestamp) || (column == Wire::Timestamp && value == Wire::Date))
        column = Wire::Timestamp;
    else if (column == Wire::Binary || value == Wire::Binary)
        return false;
    else
        column = Wire::Text;
    return true;
}

// The kind and width one parameter needs over all rows; nothing when a value is too large for an array
// slot or the kinds cannot share a buffer.
std::optional<ArrayColumn> planArrayColumn(const ColumnValues &values) {
    ArrayColumn column;
    for (int r = 0; r < values.rowCount; ++r) {
        const Value &v = values.at(r);
        const Wire x = wireOf(v);
        // Nulls travel in the indicators and affect neither kind nor width.
        if (x == Wire::Null)
            continue;
        if (v.kind() != Value::Kind::Decimal)
            column.allDecimal = false;
        if (x == Wire::Text || x == Wire::Binary) {
            // Text takes two bytes per UTF-16 unit plus two spare ones, so 10 characters ask for
            // 22 bytes.
            const qsizetype bytes = x == Wire::Binary ? v.bytesRef().size() : v.length() * 2 + 2;
            if (x == Wire::Text && v.kind() != Value::Kind::Text && v.kind() != Value::Kind::Clob &&
                v.kind() != Value::Kind::Decimal)
                column.width = qMax<qsizetype>(column.width, v.toString().size() * 2 + 2);
            column.width = qMax(column.width, bytes);
            if (bytes > ARRAY_VALUE_LIMIT)
                return std::nullopt;
        }
        if (!mergeWire(column.wire, x))
            return std::nullopt;
    }
    return column;
}

// A text column that also holds other kinds needs room for their text forms.
bool widenForTextForms(ArrayColumn &column, const ColumnValues &values) {
    // planArrayColumn() measured text and binary values only. When an Int 12345 meets a text, the
    // column turns to Text and the number needs 5 * 2 + 2 = 12 bytes, which this second pass
    // provides. Without it fillArraySlot() would write past the slot.
    for (int r = 0; r < values.rowCount; ++r) {
        const Value &v = values.at(r);
        if (!v.isNull() && wireOf(v) != Wire::Text) {
            const qsizetype bytes = v.toString().size() * 2 + 2;
            if (bytes > ARRAY_VALUE_LIMIT)
                return false;
            column.width = qMax(column.width, bytes);
        }
    }
    return true;
}

// Plans all parameters before anything is bound. One column that does not fit rejects the whole
// array, and the batch then goes row by row.
std::optional<std::vector<ArrayColumn>> planArrayColumns(const Value *rows, int rowCount, int n, bool utf8) {
    std::vector<ArrayColumn> columns;
    columns.reserve(static_cast<size_t>(n));
    for (int p = 0; p < n; ++p) {
        const ColumnValues values{rows, rowCount, n, p};
        std::optional<ArrayColumn> column = planArrayColumn(values);
        if (!column)
            return std::nullopt;
        // MariaDB's Connector/ODBC 3.1 never frees the date/time structure it makes for each row of a
        // parameter array (40 bytes a row, a leak that grows with every batch); dates and times go to
        // MySQL-protocol drivers as their text form instead, which the server reads back exactly.
        if (utf8 && (column->wire == Wire::Date || column->wire == Wire::Time || column->wire == Wire::Timestamp))
            column->wire = Wire::Text;
        // This check has to follow the switch of dates and times to Text above, since their text
        // forms have not been measured yet.
        if (column->wire == Wire::Text && !widenForTextForms(*column, values))
            return std::nullopt;
        columns.push_back(*column);
    }
    return columns;
}

// The C and SQL types a column of a parameter array is bound as, and the width of its slots.
struct ArrayBinding {
    // The defaults describe UTF-16 text, and the Text case relies on them; the other cases set
    // both types themselves.
    SQLSMALLINT cType = SQL_C_WCHAR;
    SQLSMALLINT sqlType = SQL_WVARCHAR;
    SQLLEN width = 0;
    // The size declared to the driver, in characters or digits according to the SQL type, whereas
    // width is the distance in bytes between two rows of the buffer.
    SQLULEN columnSize = 1;
    SQLSMALLINT digits = 0;
};

ArrayBinding arrayBindingFor(const ArrayColumn &column, bool utf8) {
    ArrayBinding b;
    switch (column.wire) {
    // Even a column without any value needs a type and a buffer address, so it is bound as
    // one-byte text with each indicator set to null.
    case Wire::Null:
        b.cType = SQL_C_CHAR;
        b.sqlType = SQL_VARCHAR;
        b.width = 1;
        break;
    case Wire::Bit:
        b.cType = SQL_C_BIT;
        b.sqlType = SQL_BIT;
        b.width = 1;
        break;
    case Wire::Int:
        b.cType = SQL_C_SBIGINT;
        b.sqlType = SQL_BIGINT;
        b.width = sizeof(qint64);
        b.columnSize = 19;
        break;
    case Wire::Double:
        b.cType = SQL_C_DOUBLE;
        b.sqlType = SQL_DOUBLE;
        b.width = sizeof(double);
        b.columnSize = 15;
        break;
    case Wire::Date:
        b.cType = SQL_C_TYPE_DATE;
        b.sqlType = SQL_TYPE_DATE;
        b.width = sizeof(SQL_DATE_STRUCT);
        b.columnSize = 10;
        break;
    case Wire::Time:
        b.cType = SQL_C_TYPE_TIME;
        b.sqlType = SQL_TYPE_TIME;
        b.width = sizeof(SQL_TIME_STRUCT);
        b.columnSize = 8;
        break;
    case Wire::Timestamp:
        b.cType = SQL_C_TYPE_TIMESTAMP;
        b.sqlType = SQL_TYPE_TIMESTAMP;
        b.width = sizeof(SQL_TIMESTAMP_STRUCT);
        // Room for yyyy-mm-dd hh:mm:ss.ffffff: 10 + 1 + 8 + 1 + 6 characters, the last 6 being the
        // fraction digits given below.
        b.columnSize = 26;
        b.digits = 6;
        break;
    case Wire::Binary:
        b.cType = SQL_C_BINARY;
        b.sqlType = SQL_VARBINARY;
        b.width = column.width;
        b.columnSize = static_cast<SQLULEN>(b.width);
        break;
    case Wire::Text:
        b.width = column.width;
        b.columnSize = static_cast<SQLULEN>(qMax<SQLLEN>(1, b.width / 2));
        if (utf8) {
            // MySQL-protocol drivers take texts as UTF-8 in their connection character set, without
            // converting each value from UTF-16 first. UTF-8 takes at most three bytes where UTF-16
            // takes two.
            b.cType = SQL_C_CHAR;
            b.sqlType = SQL_VARCHAR;
            // The width was planned in UTF-16 bytes and grows by half: 10 characters had 22 bytes
            // and now get 33, enough for the 30 bytes they can take at most in UTF-8.
            b.width += b.width / 2;
            b.columnSize = static_cast<SQLULEN>(b.width);
        }
        // Runs after the UTF-8 choice on purpose, as it replaces the SQL type of either encoding.
        // The values still travel as text, and the driver or server converts them.
        if (column.allDecimal) {
            b.sqlType = SQL_NUMERIC;
            b.columnSize = 38;
            b.digits = 0;
        }
        break;
    }
    return b;
}

// Writes one value into its slot of a parameter array; `utf8Scratch` is reused between values.
void fillArraySlot(char *slot, SQLLEN &indicator, QByteArray &utf8Scratch, const Value &v, Wire wire, bool utf8) {
    // The switch follows the column's kind, not the value's, so a Bool in an Int column is written
    // as a 64-bit integer and a Date in a Timestamp column as a timestamp. The slot must have been
    // sized from these same values, because the copies below go by the value's length.
    switch (wire) {
    case Wire::Null:
        break;
    case Wire::Bit:
        *slot = v.toBool() ? 1 : 0;
        break;
    case Wire::Int: {
        const qint64 x = v.toInt();
        // Copied bytewise because the slot is plain char memory inside a larger buffer.
        std::memcpy(slot, &x, sizeof x);
        break;
    }
    case Wire::Double: {
        const double x = v.toDouble();
        std::memcpy(slot, &x, sizeof x);
        break;
    }
    case Wire::Date: {
        const auto d = v.toDate();
        SQL_DATE_STRUCT x{static_cast<SQLSMALLINT>(d.year), static_cast<SQLUSMALLINT>(d.month),
                          static_cast<SQLUSMALLINT>(d.day)};
        std::memcpy(slot, &x, sizeof x);
        break;
    }
    case Wire::Time: {
        const auto t = v.toTime();
        SQL_TIME_STRUCT x{static_cast<SQLUSMALLINT>(t.hour), static_cast<SQLUSMALLINT>(t.minute),
                          static_cast<SQLUSMALLINT>(t.second)};
        std::memcpy(slot, &x, sizeof x);
        break;
    }
    case Wire::Timestamp: {
        const auto x = toOdbc(v.toTimestamp());
        std::memcpy(slot, &x, sizeof x);
        break;
    }
    case Wire::Binary: {
        const QByteArray &b = v.bytesRef();
        std::memcpy(slot, b.constData(), static_cast<size_t>(b.size()));
        // Only binary and text slots need a length; for fixed-size C types the driver looks at the
        // indicator just to detect null.
        indicator = b.size();
        break;
    }
    case Wire::Text: {
        const bool direct =
            v.kind() == Value::Kind::Text || v.kind() == Value::Kind::Clob || v.kind() == Value::Kind::Decimal;
        // Text, Clob and Decimal expose their stored string by reference and avoid a copy per row;
        // the other kinds are formatted into a local string that has to last until the copy below.
        const QString other = direct ? QString() : v.toString();
        const QString &s = direct ? v.textRef() : other;
        if (utf8) {
            utf8Scratch.resize(0);
            Utf8::append(utf8Scratch, s);
            std::memcpy(slot, utf8Scratch.constData(), static_cast<size_t>(utf8Scratch.size()));
            indicator = utf8Scratch.size();
        } else {
            std::memcpy(slot, s.utf16(), static_cast<size_t>(s.size()) * 2);
            indicator = s.size() * 2;
        }
        break;
    }
    }
}

// Lays one parameter's values out in its column buffer, `width` bytes a row, with their indicators.
void fillArrayColumn(QByteArray &buffer, std::vector<SQLLEN> &indicators, QByteArray &utf8Scratch, Wire wire,
                     SQLLEN width, bool utf8, const ColumnValues &values) {
    // Row r starts at width * r, so with 8-byte integers row 2 begins at byte 16. Zero-filling
    // clears what an earlier batch left in the reused buffer.
    buffer.resize(static_cast<qsizetype>(width) * values.rowCount);
    buffer.fill('\0');
    indicators.assign(static_cast<size_t>(values.rowCount), 0);
    char *base = buffer.data();
    for (int r = 0; r < values.rowCount; ++r) {
        const Value &v = values.at(r);
        if (v.isNull()) {
            indicators[static_cast<size_t>(r)] = SQL_NULL_DATA;
            continue;
        }
        fillArraySlot(base + static_cast<qsizetype>(width) * r, indicators[static_cast<size_t>(r)], utf8Scratch, v,
                      wire, utf8);
    }
}

} // namespace

OdbcPreparedStatement::OdbcPreparedStatement(OdbcConnection &connection, const QString &sql)
    : OdbcPreparedStatement(connection, sql, [&] {
          // The statement is prepared before the base class is built, because the base constructor
          // needs the parameter count. If preparing fails, no object exists and prepareOn() has
          // already freed the handle.
          int count = 0;
          SQLHSTMT stmt = prepareOn(connection, sql, count);
          return Prepared{stmt, count};
      }()) {}

OdbcPreparedStatement::OdbcPreparedStatement(OdbcConnection &connection, const QString &sql, Prepared prepared)
    : PreparedStatement(sql, prepared.count), m_connection(&connection), m_stmt(prepared.stmt) {
    // On other engines, or without parameters, the target stays empty, and an empty target is what
    // makes multiRowExecute() decline.
    if (connection.getDatabaseType() == DatabaseType::POSTGRESQL && prepared.count > 0)
        m_multiRowTarget = PostgresSql::copyTarget(sql);
}

OdbcPreparedStatement::~OdbcPreparedStatement() {
    close();
}

// May run more than once, and the destructor calls it too. ODBC drops a connection's statements
// when it disconnects, so with a closed connection the handles are forgotten and not freed a
// second time. The connection object itself must still exist here unless close() has already run.
void OdbcPreparedStatement::close() {
    const bool open = m_connection && !m_connection->isClosed();
    if (m_stmt != SQL_NULL_HSTMT && open)
        SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
    for (const auto &[rows, stmt] : m_multiRow)
        if (open)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    m_multiRow.clear();
    m_stmt = SQL_NULL_HSTMT;
    m_connection = nullptr;
}

// The gate for the public operations: they call it first, some just for the check, before touching
// the handle or m_connection.
OdbcConnection &OdbcPreparedStatement::connection() {
    if (!m_connection || m_connection->isClosed() || m_stmt == SQL_NULL_HSTMT)
        throw DbError(QStringLiteral("The statement is closed"), QLatin1String(SqlState::CONNECTION_DOES_NOT_EXIST),
                      sql());
    return *m_connection;
}

void OdbcPreparedStatement::bindRow(const Value *row) {
    bindValues(m_stmt, row, static_cast<size_t>(getParameterCount()));
}

// Binds n values to consecutive markers, where n covers one row or, for a multi-row INSERT, all
// rows of the chunk. Binary values and UTF-16 texts are passed by address, so the caller's rows
// must stay alive and unchanged until the statement has been executed.
void OdbcPreparedStatement::bindValues(SQLHSTMT stmt, const Value *row, size_t n) {
    // All buffers get their full size before the first bind. Growing one inside the loop could
    // move it and leave the driver with addresses of freed memory.
    m_indicators.assign(n, 0);
    m_ints.resize(n);
    m_doubles.resize(n);
    m_timestamps.resize(n);
    m_dates.resize(n);
    m_times.resize(n);
    m_texts.resize(n);
    m_bits.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const Value &v = row[i];
        // ODBC numbers parameters from 1.
        const auto p = static_cast<SQLUSMALLINT>(i + 1);
        SQLRETURN rc = SQL_SUCCESS;
        // The driver reads the indicator on execution, so it has to be the member element and not
        // a local copy.
        SQLLEN &ind = m_indicators[i];
        switch (wireOf(v)) {
        case Wire::Null:
            ind = SQL_NULL_DATA;
            rc = SQLBindParameter(stmt, p, SQL_PARAM_INPUT, SQL_C_CHAR, odbcTypeFor(v.typeCode()), 1, 0, nullptr, 0,
                                  &ind);
            break;
        case Wire::Bit:
            m_bits[i] = v.toBool() ? 1 : 0;
            rc = SQLBindParameter(stmt, p, SQL_PARAM_INPUT, SQL_C_BIT, SQL_BIT, 1, 0, &m_bits[i], 0, &ind);
            break;
        case Wire::Int:
            m_ints[i] = v.toInt();
            rc = SQLBindParameter(stmt, p, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19, 0, &m_ints[i], 0, &ind);
            break;
        case Wire::Double:
            m_doubles[i] = v.toDouble();
            rc = SQLBindParameter(stmt, p, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &m_doubles[i], 0, &ind);
            break;
        case Wire::Date: {
            const auto d = v.toDate();
            m_dates[i] = {static_cast<SQLSMALLINT>(d.year), static_cast<SQLUSMALLINT>(d.month),
                          static_cast<SQLUSMALLINT>(d.day)};
            rc =
                SQLBindParameter(stmt, p, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &m_dates[i], 0, &ind);
            break;
        }
        case Wire::Time: {
            const auto t = v.toTime();
            m_times[i] = {static_cast<SQLUSMALLINT>(t.hour), static_cast<SQLUSMALLINT>(t.minute),
                          static_cast<SQLUSMALLINT>(t.second)};
            rc = SQLBindParameter(stmt, p, SQL_PARAM_INPUT, SQL_C_TYPE_TIME, SQL_TYPE_TIME, 8, 0, &m_times[i], 0, &ind);
            break;
        }
        case Wire::Timestamp:
            m_timestamps[i] = toOdbc(v.toTimestamp());
            rc = SQLBindParameter(stmt, p, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 26, 6,
                                  &m_timestamps[i], 0, &ind);
            break;
        case Wire::Binary: {
            const QByteArray &b = v.bytesRef();
            ind = b.size();
            rc = SQLBindParameter(stmt, p, SQL_PARAM_INPUT, SQL_C_BINARY,
                                  b.size() > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY,
                                  static_cast<SQLULEN>(qMax<qsizetype>(1, b.size())), 0,
                                  const_cast<char *>(b.constData()), b.size(), &ind);
            break;
        }
        case Wire::Text:
            if (v.kind() == Value::Kind::Decimal) {
                // A decimal goes as plain digits with its exact shape: 123.45 is bound as NUMERIC
                // with precision 5 and scale 2, and an indicator of 6 bytes.
                m_texts[i] = v.textRef().toLatin1();
                SQLULEN precision = 0;
                SQLSMALLINT scale = 0;
                decimalShape(v.textRef(), precision, scale);
                ind = m_texts[i].size();
                rc = SQLBindParameter(stmt, p, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_NUMERIC, precision, scale,
                                      m_texts[i].data(), m_texts[i].size(), &ind);
            } else if (m_connection->utf8Text()) {
                const bool direct = v.kind() == Value::Kind::Text || v.kind() == Value::Kind::Clob;
                // Emptied first because Utf8::append() adds to what is there, and the buffer may
                // hold the value of an earlier row.
                m_texts[i].resize(0);
                Utf8::append(m_texts[i], direct ? v.textRef() : v.toString());
                ind = m_texts[i].size();
                const auto bytes = static_cast<SQLULEN>(qMax<qsizetype>(1, m_texts[i].size()));
                rc =
                    SQLBindParameter(stmt, p, SQL_PARAM_INPUT, SQL_C_CHAR, bytes > 8000 ? SQL_LONGVARCHAR : SQL_VARCHAR,
                                     bytes, 0, m_texts[i].data(), m_texts[i].size(), &ind);
            } else {
                const QString &s =
                    v.kind() == Value::Kind::Text || v.kind() == Value::Kind::Clob ? v.textRef() : QString();
                if (s.isNull() && v.kind() != Value::Kind::Text && v.kind() != Value::Kind::Clob) {
                    // The formatted string ends with this block, so its bytes are copied into the
                    // member; a raw view would leave the driver with a dangling pointer at
                    // execution.
                    const QString t = v.toString();
                    m_texts[i] = QByteArray(reinterpret_cast<const char *>(t.utf16()), t.size() * 2);
                } else {
                    // The value's own UTF-16 buffer is passed as it is.
                    m_texts[i] = QByteArray::fromRawData(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
                }
                ind = m_texts[i].size();
                // Counted in UTF-16 units. The switch to the long type at more than 4000 units
                // matches the 8000 bytes used for binary data.
                const SQLULEN chars = static_cast<SQLULEN>(qMax<qsizetype>(1, m_texts[i].size() / 2));
                rc = SQLBindParameter(stmt, p, SQL_PARAM_INPUT, SQL_C_WCHAR,
                                      chars > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR, chars, 0,
                                      const_cast<char *>(m_texts[i].constData()), m_texts[i].size(), &ind);
            }
            break;
        }
        if (!OdbcApi::ok(rc))
            throw OdbcApi::error(SQL_HANDLE_STMT, stmt, sql(), m_connection->password());
    }
}

void OdbcPreparedStatement::execute() {
    if (getQueryTimeout() > 0)
        SQLSetStmtAttr(m_stmt, SQL_ATTR_QUERY_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(getQueryTimeout())), 0);
    // Closes a cursor that an earlier query left open, as ODBC refuses to execute a statement
    // while its cursor is open. Bindings are not affected.
    SQLFreeStmt(m_stmt, SQL_CLOSE);
    const SQLRETURN rc = SQLExecute(m_stmt);
    // SQL_NO_DATA is how ODBC 3 reports an UPDATE or DELETE that matched no rows, so it counts as
    // success.
    if (!OdbcApi::ok(rc) && rc != SQL_NO_DATA)
        throw OdbcApi::error(SQL_HANDLE_STMT, m_stmt, sql(), m_connection->password());
}

qint64 OdbcPreparedStatement::doExecuteUpdate(const Value *row) {
    connection();
    // Has to come before bindRow(), because it also drops all parameter bindings.
    resetArray();
    bindRow(row);
    execute();
    SQLLEN rows = 0;
    SQLRowCount(m_stmt, &rows);
    SQLFreeStmt(m_stmt, SQL_CLOSE);
    // Drivers report -1 when the count is unknown; callers get 0 then.
    return rows < 0 ? 0 : rows;
}

std::unique_ptr<ResultSet> OdbcPreparedStatement::doExecuteQuery(const Value *row) {
    connection();
    resetArray();
    bindRow(row);
    execute();
    // The result set reads from this statement's own handle, so executing the statement again or
    // closing it ends the result.
    return std::make_unique<OdbcResultSet>(m_stmt, false, sql(), m_connection->nationalWide(),
                                           m_connection->utf8Text());
}

void OdbcPreparedStatement::resetArray() {
    // Back to one parameter set. Otherwise the next single-row execution would read further rows
    // behind its one value.
    SQLSetStmtAttr(m_stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(1)), 0);
    // With the pointers cleared, the driver no longer writes into m_status and m_processed, which
    // may be reallocated or outdated by then.
    SQLSetStmtAttr(m_stmt, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
    SQLSetStmtAttr(m_stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
    SQLFreeStmt(m_stmt, SQL_RESET_PARAMS);
}

// Switches the handle to column-wise arrays of rowCount rows. False means that the driver does not
// take such arrays; the bind type may have been set by then, and doExecuteBatch() resets the
// handle in either case.
bool OdbcPreparedStatement::startArray(int rowCount) {
    if (!OdbcApi::ok(SQLSetStmtAttr(m_stmt, SQL_ATTR_PARAM_BIND_TYPE,
                                    reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0)) ||
        !OdbcApi::ok(SQLSetStmtAttr(m_stmt, SQL_ATTR_PARAMSET_SIZE,
                                    reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(rowCount)), 0)))
        return false;
    // Rows the driver never reports on keep the unused mark and are not mistaken for failed ones
    // in runArray(). The vector must keep its size until execution, as the driver holds its
    // address.
    m_status.assign(static_cast<size_t>(rowCount), SQL_PARAM_UNUSED);
    m_processed = 0;
    SQLSetStmtAttr(m_stmt, SQL_ATTR_PARAM_STATUS_PTR, m_status.data(), 0);
    SQLSetStmtAttr(m_stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &m_processed, 0);
    return true;
}

void OdbcPreparedStatement::runArray() {
    execute();
    // A driver may report overall success with information although single rows failed, so the
    // state of each row is checked as well.
    for (const SQLUSMALLINT s : m_status) {
        if (s == SQL_PARAM_ERROR) {
            // Diagnostics belong to the open statement: read them before closing it, or they are gone.
            const DbError e = OdbcApi::error(SQL_HANDLE_STMT, m_stmt, sql(), m_connection->password());
            SQLFreeStmt(m_stmt, SQL_CLOSE);
            throw e;
        }
    }
    SQLFreeStmt(m_stmt, SQL_CLOSE);
}

// Sends the whole batch in one execution. False means that nothing has been executed and the
// caller can still choose another way; a failure after that point is thrown.
bool OdbcPreparedStatement::arrayExecute(const Value *rows, int rowCount) {
    const int n = getParameterCount();
    const bool utf8 = m_connection->utf8Text();
    const std::optional<std::vector<ArrayColumn>> columns = planArrayColumns(rows, rowCount, n, utf8);
    if (!columns || !startArray(rowCount))
        return false;
    // Sized for all parameters up front, and kept as members because the driver reads each column
    // only in runArray(), after the loop is over. Later batches reuse the memory.
    m_columnBuffers.resize(static_cast<size_t>(n));
    m_columnIndicators.resize(static_cast<size_t>(n));
    for (int p = 0; p < n; ++p) {
        const ArrayColumn &column = (*columns)[static_cast<size_t>(p)];
        const ArrayBinding binding = arrayBindingFor(column, utf8);
        QByteArray &buffer = m_columnBuffers[static_cast<size_t>(p)];
        std::vector<SQLLEN> &indicators = m_columnIndicators[static_cast<size_t>(p)];
        fillArrayColumn(buffer, indicators, m_utf8, column.wire, binding.width, utf8,
                        ColumnValues{rows, rowCount, n, p});
        if (!OdbcApi::ok(SQLBindParameter(m_stmt, static_cast<SQLUSMALLINT>(p + 1), SQL_PARAM_INPUT, binding.cType,
                                          binding.sqlType, binding.columnSize, binding.digits, buffer.data(),
                                          binding.width, indicators.data())))
            throw OdbcApi::error(SQL_HANDLE_STMT, m_stmt, sql(), m_connection->password());
    }
    runArray();
    return true;
}

// Returns a prepared INSERT for exactly this many rows, from the cache when there is one. For 2
// rows of 3 parameters the text ends in VALUES (?, ?, ?), (?, ?, ?). It needs at least one
// parameter and a non-empty target. The handle stays owned by m_multiRow, so callers must not free
// it.
SQLHSTMT OdbcPreparedStatement::multiRowStatement(int rows) {
    for (const auto &[count, stmt] : m_multiRow)
        if (count == rows)
            return stmt;
    const int n = getParameterCount();
    QString row = QStringLiteral("(?");
    for (int p = 1; p < n; ++p)
        row += QStringLiteral(", ?");
    row += QLatin1Char(')');
    // The single-row statement's OVERRIDING SYSTEM VALUE must survive into the multi-row one.
    static const QRegularExpression overriding(QStringLiteral("\\)\\s*OVERRIDING\\s+SYSTEM\\s+VALUE\\s+VALUES"),
                                               QRegularExpression::CaseInsensitiveOption);
    QString text = QStringLiteral("INSERT INTO ") + m_multiRowTarget +
                   (overriding.match(sql()).hasMatch() ? QStringLiteral(" OVERRIDING SYSTEM VALUE") : QString()) +
                   QStringLiteral(" VALUES ");
    text.reserve(text.size() + (row.size() + 2) * rows);
    for (int r = 0; r < rows; ++r) {
        if (r)
            text += QStringLiteral(", ");
        text += row;
    }
    int count = 0;
    // Prepared before the eviction below, so a failure leaves the cache as it was.
    SQLHSTMT stmt = prepareOn(*m_connection, text, count);
    // Only the full chunk and one shorter statement are kept.
    if (m_multiRow.size() >= 2) {
        // The last entry goes and the first stays. In a large batch the first one is normally the
        // full chunk, which is worth keeping, while the size of the remainder changes from batch
        // to batch.
        SQLFreeHandle(SQL_HANDLE_STMT, m_multiRow.back().second);
        m_multiRow.pop_back();
    }
    m_multiRow.emplace_back(rows, stmt);
    return stmt;
}

// False is returned only before anything has been sent, so the caller can switch to another way
// without inserting rows twice. Later failures are thrown, and chunks that already ran are undone
// by the transaction around the batch.
bool OdbcPreparedStatement::multiRowExecute(const Value *rows, int rowCount) {
    const int n = getParameterCount();
    if (m_multiRowTarget.isEmpty() || rowCount < 2 || n <= 0)
        return false;
    // Large values go row by row, as with parameter arrays.
    for (qsizetype i = 0; i < static_cast<qsizetype>(rowCount) * n; ++i) {
        const Value &v = rows[i];
        if ((v.kind() == Value::Kind::Bytes || v.kind() == Value::Kind::Blob) ? v.bytesRef().size() > ARRAY_VALUE_LIMIT
            : (v.kind() == Value::Kind::Text || v.kind() == Value::Kind::Clob)
                ? v.textRef().size() * 2 > ARRAY_VALUE_LIMIT
                : false)
            return false;
    }
    // With 10 parameters a chunk has 4000 / 10 = 400 rows; with 3 the row limit of 1000 applies.
    // More than 4000 parameters would give 0, which is raised to 1 so that the loop advances. 2500
    // rows of 3 small values thus go as 1000, 1000 and 500.
    const int chunk = qMax(1, qMin(MULTI_ROWS, MULTI_PARAMETERS / n));
    int start = 0;
    while (start < rowCount) {
        // As many rows as fit the chunk and the byte budget.
        int end = start;
        qsizetype bytes = 0;
        // The first row is taken whatever its size, or the loop would never move on. The budget is
        // tested before a row is added, so the row that crosses it still belongs to this chunk.
        while (end < rowCount && end - start < chunk && (end == start || bytes < MULTI_BYTES)) {
            for (int p = 0; p < n; ++p) {
                const Value &v = rows[static_cast<qsizetype>(end) * n + p];
                // Values that are neither bytes nor text count as a flat 16 bytes; the sum is an
                // estimate for splitting, not an exact size.
                bytes += (v.kind() == Value::Kind::Bytes || v.kind() == Value::Kind::Blob)  ? v.bytesRef().size()
                         : (v.kind() == Value::Kind::Text || v.kind() == Value::Kind::Clob) ? v.textRef().size() * 2
                                                                                            : 16;
            }
            ++end;
        }
        const int count = end - start;
        // A lone row uses the statement that is already prepared and takes no place in the small
        // cache.
        if (count == 1) {
            bindRow(rows + static_cast<qsizetype>(start) * n);
            execute();
            SQLFreeStmt(m_stmt, SQL_CLOSE);
        } else {
            SQLHSTMT stmt = multiRowStatement(count);
            // The cached statement still holds addresses from its last use, and bindValues() is
            // about to resize those buffers.
            SQLFreeStmt(stmt, SQL_RESET_PARAMS);
            bindValues(stmt, rows + static_cast<qsizetype>(start) * n,
                       static_cast<size_t>(count) * static_cast<size_t>(n));
            // The timeout belongs to a handle, so the one execute() sets on m_stmt does not cover
            // this statement.
            if (getQueryTimeout() > 0)
                SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT,
                               reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(getQueryTimeout())), 0);
            const SQLRETURN rc = SQLExecute(stmt);
            if (!OdbcApi::ok(rc) && rc != SQL_NO_DATA) {
                // The error carries the caller's single-row SQL and not the generated text, and is
                // read before the statement is closed.
                DbError e = OdbcApi::error(SQL_HANDLE_STMT, stmt, sql(), m_connection->password());
                SQLFreeStmt(stmt, SQL_CLOSE);
                throw e;
            }
            SQLFreeStmt(stmt, SQL_CLOSE);
        }
        start = end;
    }
    return true;
}

// Runs all rows or none when the connection is in auto-commit mode: the batch then opens its own
// transaction and ends it. Inside a transaction of the caller it neither commits nor rolls back,
// and a failure leaves that decision to the caller.
std::vector<qint64> OdbcPreparedStatement::doExecuteBatch(const Value *rows, int rowCount) {
    OdbcConnection &c = connection();
    const bool ownTransaction = c.getAutoCommit();
    if (ownTransaction)
        c.setAutoCommit(false);
    try {
        bool done = multiRowExecute(rows, rowCount);
        if (!done && getParameterCount() > 0) {
            try {
                done = arrayExecute(rows, rowCount);
            } catch (...) {
                // The handle must not stay in array mode after a failure, since the statement can
                // be used again.
                resetArray();
                throw;
            }
            // Also needed when arrayExecute() declined, as startArray() may have changed the
            // handle before giving up; the row loop below relies on single-row mode.
            resetArray();
        }
        // The last resort, and the regular way for statements without parameters, which simply run
        // rowCount times.
        if (!done) {
            const int n = getParameterCount();
            for (int r = 0; r < rowCount; ++r) {
                bindRow(rows + static_cast<qsizetype>(r) * n);
                execute();
                SQLFreeStmt(m_stmt, SQL_CLOSE);
            }
        }
        if (ownTransaction) {
            // Committing comes before auto-commit is switched back on, and a failing commit still
            // reaches the rollback below.
            c.commit();
            c.setAutoCommit(true);
        }
    } catch (...) {
        if (ownTransaction) {
            try {
                c.rollback();
                c.setAutoCommit(true);
            } catch (...) {
            }
        }
        throw;
    }
    // None of the three ways collects counts per row, so each row gets the same -2 and not a
    // number of affected rows.
    return std::vector<qint64>(static_cast<size_t>(rowCount), -2);
}

} // namespace palvorenth::db
