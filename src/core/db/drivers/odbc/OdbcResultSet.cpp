/*
 * Turns the current row of an executed ODBC statement into Value objects. The constructor
 * describes the columns once, and next() then fetches a row and has readColumn() fill m_values
 * from it, so getValue() only hands out what is already in memory. A column's ODBC type picks the
 * C type it is read as, while its mapped code tags nulls and decides how text and binary become a
 * Value. The piecewise reads share m_buffer and m_utf8, so an object serves one caller at a time.
 */
#include "db/drivers/odbc/OdbcResultSet.h"

#include "db/DbError.h"
#include "db/SqlType.h"
#include "db/drivers/odbc/OdbcApi.h"

namespace palvorenth::db {

namespace {
constexpr SQLLEN CHUNK = 64 * 1024;
}

OdbcResultSet::OdbcResultSet(SQLHSTMT stmt, bool owner, const QString &sql, bool nationalWide, bool utf8Text)
    : m_stmt(stmt), m_owner(owner), m_sql(sql), m_utf8Text(utf8Text) {
    SQLSMALLINT count = 0;
    SQLNumResultCols(stmt, &count);
    // Both vectors get their final size here and are indexed from 0, while ODBC and the public
    // getters count columns from 1.
    m_columns.resize(static_cast<size_t>(count));
    m_values.resize(static_cast<size_t>(count));
    for (SQLSMALLINT i = 1; i <= count; ++i) {
        SQLWCHAR name[256] = {};
        SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLDescribeColW(stmt, static_cast<SQLUSMALLINT>(i), name, 256, &nameLen, &type, &size, &digits, &nullable);
        Column &c = m_columns[static_cast<size_t>(i - 1)];
        // The driver reports the full name length even when it cut the name to fit, so the length
        // is capped: a 300-character name yields the 255 that were stored before the terminator.
        c.name = OdbcApi::fromWide(name, qMin<qsizetype>(nameLen, 255));
        c.odbcType = type;
        SQLWCHAR typeName[128] = {};
        SQLSMALLINT tnLen = 0;
        // Unlike SQLDescribeColW above, this call takes and returns lengths in bytes, hence sizeof
        // here and the division by 2 below: a reported 8 means a 4-character type name.
        SQLColAttributeW(stmt, static_cast<SQLUSMALLINT>(i), SQL_DESC_TYPE_NAME, typeName, sizeof typeName, &tnLen,
                         nullptr);
        c.typeName = OdbcApi::fromWide(typeName, qMin<qsizetype>(tnLen / 2, 127));
        c.code = OdbcApi::sqlType(type, c.typeName, nationalWide);
    }
}

OdbcResultSet::~OdbcResultSet() {
    if (m_stmt != SQL_NULL_HSTMT) {
        SQLCloseCursor(m_stmt);
        if (m_owner)
            SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
    }
}

void OdbcResultSet::close() {
    if (m_stmt != SQL_NULL_HSTMT) {
        SQLCloseCursor(m_stmt);
        if (m_owner)
            SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
    }
    // With the handle cleared, a second close() and the destructor do nothing, and next() returns
    // false. m_columns stays, so column names and types can still be asked for.
    m_stmt = SQL_NULL_HSTMT;
    m_done = true;
    m_hasRow = false;
}

Value OdbcResultSet::readColumn(SQLUSMALLINT index, const Column &c) {
    SQLLEN ind = 0;
    // Called only after a failing SQLGetData, because the error is read from the statement handle
    // and a further ODBC call on it would replace the diagnostics.
    auto fail = [&]() -> DbError { return OdbcApi::error(SQL_HANDLE_STMT, m_stmt, m_sql); };
    switch (c.odbcType) {
    case SQL_BIT: {
        unsigned char b = 0;
        if (!OdbcApi::ok(SQLGetData(m_stmt, index, SQL_C_BIT, &b, 0, &ind)))
            throw fail();
        // For NULL the driver leaves the target variable alone, so only the indicator tells NULL
        // from false; the same holds for the numeric cases below.
        return ind == SQL_NULL_DATA ? Value::null(c.code) : Value::fromBool(b != 0);
    }
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT: {
        SQLBIGINT v = 0;
        if (!OdbcApi::ok(SQLGetData(m_stmt, index, SQL_C_SBIGINT, &v, 0, &ind)))
            throw fail();
        return ind == SQL_NULL_DATA ? Value::null(c.code) : Value::fromInt(v);
    }
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: {
        double v = 0;
        if (!OdbcApi::ok(SQLGetData(m_stmt, index, SQL_C_DOUBLE, &v, 0, &ind)))
            throw fail();
        return ind == SQL_NULL_DATA ? Value::null(c.code) : Value::fromDouble(v);
    }
    case SQL_TYPE_DATE:
    case 9: {
        SQL_DATE_STRUCT d{};
        if (!OdbcApi::ok(SQLGetData(m_stmt, index, SQL_C_TYPE_DATE, &d, 0, &ind)))
            throw fail();
        if (ind == SQL_NULL_DATA)
            return Value::null(c.code);
        return Value::date({d.year, static_cast<qint8>(d.month), static_cast<qint8>(d.day)});
    }
    case SQL_TYPE_TIMESTAMP:
    case 11: {
        SQL_TIMESTAMP_STRUCT t{};
        if (!OdbcApi::ok(SQLGetData(m_stmt, index, SQL_C_TYPE_TIMESTAMP, &t, 0, &ind)))
            throw fail();
        if (ind == SQL_NULL_DATA)
            return Value::null(c.code);
        // ODBC gives the fraction in nanoseconds and the division leaves microseconds: 123456789
        // becomes 123456.
        return Value::timestamp({{t.year, static_cast<qint8>(t.month), static_cast<qint8>(t.day)},
                                 {static_cast<qint8>(t.hour), static_cast<qint8>(t.minute),
                                  static_cast<qint8>(t.second), static_cast<qint32>(t.fraction / 1000)}});
    }
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: {
        QByteArray out;
        m_buffer.resize(CHUNK);
        while (true) {
            const SQLRETURN rc = SQLGetData(m_stmt, index, SQL_C_BINARY, m_buffer.data(), CHUNK, &ind);
            if (rc == SQL_NO_DATA)
                break;
            if (!OdbcApi::ok(rc))
                throw fail();
            if (ind == SQL_NULL_DATA)
                return Value::null(c.code);
            // The indicator tells what was left before this call, not what was copied. A value of
            // 150000 bytes reports 150000, 84464 and 18928 in turn, so the pieces taken are 65536,
            // 65536 and 18928. With SQL_NO_TOTAL the remainder is unknown and the buffer is full.
            const SQLLEN got = (ind == SQL_NO_TOTAL || ind > CHUNK) ? CHUNK : ind;
            if (out.isNull() && ind != SQL_NO_TOTAL && ind > CHUNK)
                out.reserve(ind);
            out.append(m_buffer.constData(), got);
            if (rc == SQL_SUCCESS)
                break;
        }
        // NULL has already returned above, so a still-null array here means a value of zero length
        // and is made empty but not null.
        if (out.isNull())
            out = QByteArray("");
        return c.code == SqlType::BLOB ? Value::blob(out) : Value::bytes(out);
    }
    default:
        break;
    }
    // Everything else as text, read in pieces.
    QString text;
    m_buffer.resize(CHUNK);
    if (m_utf8Text) {
        // Pieces end in a terminating zero; a character may be split between them, so the bytes are
        // gathered first.
        m_utf8.resize(0);
        // A flag is needed because the break only leaves the loop; the return for NULL follows
        // after it.
        bool null = false;
        while (true) {
            const SQLRETURN rc = SQLGetData(m_stmt, index, SQL_C_CHAR, m_buffer.data(), CHUNK, &ind);
            if (rc == SQL_NO_DATA)
                break;
            if (!OdbcApi::ok(rc))
                throw fail();
            if (ind == SQL_NULL_DATA) {
                null = true;
                break;
            }
            // The terminator takes one byte of the buffer, so a full piece holds 65535, and a
            // remainder of exactly 65536 is already cut. That is why the test is >= here but > for
            // binary.
            const SQLLEN got = (ind == SQL_NO_TOTAL || ind >= CHUNK) ? CHUNK - 1 : ind;
            if (m_utf8.isEmpty() && ind != SQL_NO_TOTAL && ind >= CHUNK)
                m_utf8.reserve(ind + 1);
            m_utf8.append(m_buffer.constData(), got);
            if (rc == SQL_SUCCESS)
                break;
        }
        if (null)
            return Value::null(c.code);
        text = QString::fromUtf8(m_utf8);
        // Keep a single huge value from holding its buffer for the rest of the result.
        if (m_utf8.capacity() > 4 * CHUNK)
            m_utf8 = QByteArray();
    }
    const SQLLEN chars = CHUNK / static_cast<SQLLEN>(sizeof(SQLWCHAR));
    // The flag does not change inside, so this is the UTF-16 alternative to the block above, left
    // only by break, return or throw.
    while (!m_utf8Text) {
        const SQLRETURN rc = SQLGetData(m_stmt, index, SQL_C_WCHAR, m_buffer.data(), CHUNK, &ind);
        if (rc == SQL_NO_DATA)
            break;
        if (!OdbcApi::ok(rc))
            throw fail();
        if (ind == SQL_NULL_DATA)
            return Value::null(c.code);
        // The indicator counts bytes but text grows in characters: with 2-byte units a full piece
        // is 32767 characters plus the terminator, and a last piece of 10 bytes is 5.
        SQLLEN got = (ind == SQL_NO_TOTAL || ind >= CHUNK) ? (chars - 1) : ind / static_cast<SQLLEN>(sizeof(SQLWCHAR));
        if (text.isNull() && ind != SQL_NO_TOTAL && ind >= CHUNK)
            text.reserve(ind / 2);
        text.append(OdbcApi::fromWide(reinterpret_cast<const SQLWCHAR *>(m_buffer.constData()), got));
        if (rc == SQL_SUCCESS)
            break;
    }
    if (text.isNull())
        text = QString(QLatin1String(""));
    switch (c.code) {
    case SqlType::NUMERIC:
    case SqlType::DECIMAL:
        // The digits stay text, so no precision is lost by going through a double.
        return Value::decimal(text.trimmed());
    case SqlType::TIME: {
        // A time that parseTime() does not accept is returned as plain text instead of failing the
        // row.
        Value::Time t;
        if (Value::parseTime(text, t))
            return Value::time(t);
        return Value::text(text);
    }
    case SqlType::CLOB:
    case SqlType::NCLOB:
        return Value::clob(text);
    default:
        return Value::text(text);
    }
}

bool OdbcResultSet::next() {
    if (m_done || m_stmt == SQL_NULL_HSTMT)
        return false;
    const SQLRETURN rc = SQLFetch(m_stmt);
    if (rc == SQL_NO_DATA) {
        m_done = true;
        m_hasRow = false;
        // Ends the cursor but keeps the handle, which is freed later by close() or the destructor
        // if this object owns it.
        SQLCloseCursor(m_stmt);
        return false;
    }
    if (!OdbcApi::ok(rc))
        throw OdbcApi::error(SQL_HANDLE_STMT, m_stmt, m_sql);
    // SQLGetData reads columns in order, so the whole row is read now.
    for (size_t i = 0; i < m_columns.size(); ++i)
        m_values[i] = readColumn(static_cast<SQLUSMALLINT>(i + 1), m_columns[i]);
    m_hasRow = true;
    return true;
}

void OdbcResultSet::checkColumn(int column) const {
    requireColumn(column, static_cast<qsizetype>(m_columns.size()), m_sql);
}

QString OdbcResultSet::getColumnName(int column) const {
    checkColumn(column);
    return m_columns[static_cast<size_t>(column - 1)].name;
}

int OdbcResultSet::getColumnType(int column) const {
    checkColumn(column);
    return m_columns[static_cast<size_t>(column - 1)].code;
}

QString OdbcResultSet::getColumnTypeName(int column) const {
    checkColumn(column);
    return m_columns[static_cast<size_t>(column - 1)].typeName;
}

// The reference points into m_values, so the next successful next() overwrites what it refers to;
// copy the value to keep it longer.
const Value &OdbcResultSet::getValue(int column) {
    checkColumn(column);
    if (!m_hasRow)
        raiseNoCurrentRow(m_sql);
    return m_values[static_cast<size_t>(column - 1)];
}

} // namespace palvorenth::db
