/*
 * Gives one shared set of type codes, numbered as in JDBC's java.sql.Types, with two compile-time
 * tests that sort a code into character or binary data.
 */
#pragma once

namespace palvorenth::db {

// Generic SQL type codes, the numbering the column listing reports in DATA_TYPE and that bindings take
// as target types. Every driver maps its engine's own types onto these.
namespace SqlType {
// The numbers do not run by family: -1 is character data while -2 to -4 are binary, so compare
// with the names or the tests below, not by range.
inline constexpr int BIT = -7;
inline constexpr int TINYINT = -6;
inline constexpr int SMALLINT = 5;
inline constexpr int INTEGER = 4;
inline constexpr int BIGINT = -5;
inline constexpr int FLOAT = 6;
inline constexpr int REAL = 7;
inline constexpr int DOUBLE = 8;
inline constexpr int NUMERIC = 2;
inline constexpr int DECIMAL = 3;
inline constexpr int CHAR = 1;
inline constexpr int VARCHAR = 12;
inline constexpr int LONGVARCHAR = -1;
inline constexpr int DATE = 91;
inline constexpr int TIME = 92;
inline constexpr int TIMESTAMP = 93;
inline constexpr int BINARY = -2;
inline constexpr int VARBINARY = -3;
inline constexpr int LONGVARBINARY = -4;
inline constexpr int NULL_TYPE = 0;
inline constexpr int OTHER = 1111;
inline constexpr int JAVA_OBJECT = 2000;
inline constexpr int DISTINCT = 2001;
inline constexpr int STRUCT = 2002;
inline constexpr int ARRAY = 2003;
inline constexpr int BLOB = 2004;
inline constexpr int CLOB = 2005;
inline constexpr int REF = 2006;
inline constexpr int DATALINK = 70;
inline constexpr int BOOLEAN = 16;
inline constexpr int ROWID = -8;
inline constexpr int NCHAR = -15;
inline constexpr int NVARCHAR = -9;
inline constexpr int LONGNVARCHAR = -16;
inline constexpr int NCLOB = 2011;
inline constexpr int SQLXML = 2009;
inline constexpr int TIME_WITH_TIMEZONE = 2013;
inline constexpr int TIMESTAMP_WITH_TIMEZONE = 2014;

// Column nullability as NULLABLE reports it.
inline constexpr int COLUMN_NO_NULLS = 0;
inline constexpr int COLUMN_NULLABLE = 1;
inline constexpr int COLUMN_NULLABLE_UNKNOWN = 2;

// Large text and XML count as character data too, so CLOB, NCLOB and SQLXML give true; ROWID and
// DATALINK give false.
constexpr bool isCharacter(int code) {
    return code == CHAR || code == VARCHAR || code == LONGVARCHAR || code == NCHAR || code == NVARCHAR ||
           code == LONGNVARCHAR || code == CLOB || code == NCLOB || code == SQLXML;
}
// BIT gives false, as does every code left out of the list; no code satisfies both this and
// isCharacter.
constexpr bool isBinary(int code) {
    return code == BINARY || code == VARBINARY || code == LONGVARBINARY || code == BLOB;
}
} // namespace SqlType

} // namespace palvorenth::db
