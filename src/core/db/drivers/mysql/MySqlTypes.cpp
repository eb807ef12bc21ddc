/*
 * Maps MySQL column types to the generic type codes and to display names. Two routes lead to a
 * code: sqlType() works from the field metadata of a result, and sqlTypeForName() from the type
 * names in information_schema. The two should be changed together, so that a column gets a
 * matching code whether it is seen in a query or in the schema. Nothing here holds state, and
 * unknown types end in a fallback value.
 */
#include "db/drivers/mysql/MySqlTypes.h"

#include "db/SqlType.h"

namespace palvorenth::db {

int MySqlTypes::sqlType(const MYSQL_FIELD &f) {
    switch (f.type) {
    case MYSQL_TYPE_TINY:
        // TINYINT(1) is MySQL's customary boolean, so display length 1 selects BIT. The value
        // conversions test the same length, and code and value would disagree if only one side
        // changed.
        return f.length == 1 ? SqlType::BIT : SqlType::TINYINT;
    case MYSQL_TYPE_SHORT:
        return SqlType::SMALLINT;
    case MYSQL_TYPE_INT24:
    // The generic codes have no 24-bit integer here, so MEDIUMINT shares INTEGER with INT;
    // typeName() keeps them apart.
    case MYSQL_TYPE_LONG:
        return SqlType::INTEGER;
    case MYSQL_TYPE_LONGLONG:
        return SqlType::BIGINT;
    case MYSQL_TYPE_FLOAT:
        return SqlType::REAL;
    case MYSQL_TYPE_DOUBLE:
        return SqlType::DOUBLE;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return SqlType::DECIMAL;
    case MYSQL_TYPE_YEAR:
        return SqlType::DATE;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return SqlType::DATE;
    case MYSQL_TYPE_TIME:
        return SqlType::TIME;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return SqlType::TIMESTAMP;
    case MYSQL_TYPE_BIT:
        // BIT(1) is a flag, while a wider column such as BIT(8) is a bit string carried as bytes.
        return f.length == 1 ? SqlType::BIT : SqlType::VARBINARY;
    case MYSQL_TYPE_NULL:
        return SqlType::NULL_TYPE;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
        // The protocol uses the same type numbers for TEXT and BLOB columns, so the field's
        // character set has to tell them apart. The CHAR and VARCHAR cases below work the same
        // way.
        return isBinary(f) ? SqlType::LONGVARBINARY : SqlType::LONGVARCHAR;
    case MYSQL_TYPE_STRING:
        return isBinary(f) ? SqlType::BINARY : SqlType::CHAR;
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING:
        return isBinary(f) ? SqlType::VARBINARY : SqlType::VARCHAR;
    case MYSQL_TYPE_JSON:
    case MYSQL_TYPE_ENUM:
    case MYSQL_TYPE_SET:
        return SqlType::VARCHAR;
    case MYSQL_TYPE_GEOMETRY:
        return SqlType::BINARY;
    default:
        return SqlType::OTHER;
    }
}

QString MySqlTypes::typeName(const MYSQL_FIELD &f) {
    const bool u = f.flags & UNSIGNED_FLAG;
    // Only the integer types go through this helper, so an unsigned DECIMAL is still reported as
    // plain DECIMAL.
    auto un = [u](const char *n) { return QString::fromLatin1(n) + (u ? QStringLiteral(" UNSIGNED") : QString()); };
    switch (f.type) {
    case MYSQL_TYPE_TINY:
        return un("TINYINT");
    case MYSQL_TYPE_SHORT:
        return un("SMALLINT");
    case MYSQL_TYPE_INT24:
        return un("MEDIUMINT");
    case MYSQL_TYPE_LONG:
        return un("INT");
    case MYSQL_TYPE_LONGLONG:
        return un("BIGINT");
    case MYSQL_TYPE_FLOAT:
        return QStringLiteral("FLOAT");
    case MYSQL_TYPE_DOUBLE:
        return QStringLiteral("DOUBLE");
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return QStringLiteral("DECIMAL");
    case MYSQL_TYPE_YEAR:
        return QStringLiteral("YEAR");
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return QStringLiteral("DATE");
    case MYSQL_TYPE_TIME:
        return QStringLiteral("TIME");
    // DATETIME and TIMESTAMP keep separate names although sqlType() gives both the same code.
    case MYSQL_TYPE_DATETIME:
        return QStringLiteral("DATETIME");
    case MYSQL_TYPE_TIMESTAMP:
        return QStringLiteral("TIMESTAMP");
    case MYSQL_TYPE_BIT:
        return QStringLiteral("BIT");
    case MYSQL_TYPE_JSON:
        return QStringLiteral("JSON");
    case MYSQL_TYPE_ENUM:
        return QStringLiteral("ENUM");
    case MYSQL_TYPE_SET:
        return QStringLiteral("SET");
    case MYSQL_TYPE_GEOMETRY:
        return QStringLiteral("GEOMETRY");
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
        // The size variants are not distinguished: a field sent as a long blob with a text
        // character set is named TEXT.
        return isBinary(f) ? QStringLiteral("BLOB") : QStringLiteral("TEXT");
    case MYSQL_TYPE_STRING:
        return isBinary(f) ? QStringLiteral("BINARY") : QStringLiteral("CHAR");
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING:
        return isBinary(f) ? QStringLiteral("VARBINARY") : QStringLiteral("VARCHAR");
    case MYSQL_TYPE_NULL:
        return QStringLiteral("NULL");
    default:
        return QStringLiteral("UNKNOWN");
    }
}

// Compares case-sensitively, so names must arrive in lower case. The first argument is the bare
// type name; the second is the full column type, needed only where the width changes the code.
int MySqlTypes::sqlTypeForName(const QString &t, const QString &columnType) {
    // A prefix test, because attributes may follow the width: "tinyint(1) unsigned" is BIT, while
    // "tinyint(4)" and a plain "tinyint" are TINYINT.
    if (t == QLatin1String("tinyint"))
        return columnType.startsWith(QLatin1String("tinyint(1)")) ? SqlType::BIT : SqlType::TINYINT;
    if (t == QLatin1String("bool") || t == QLatin1String("boolean"))
        return SqlType::BIT;
    if (t == QLatin1String("smallint"))
        return SqlType::SMALLINT;
    if (t == QLatin1String("mediumint") || t == QLatin1String("int") || t == QLatin1String("integer"))
        return SqlType::INTEGER;
    if (t == QLatin1String("bigint"))
        return SqlType::BIGINT;
    if (t == QLatin1String("float"))
        return SqlType::REAL;
    if (t == QLatin1String("double") || t == QLatin1String("real"))
        return SqlType::DOUBLE;
    if (t == QLatin1String("decimal") || t == QLatin1String("numeric"))
        return SqlType::DECIMAL;
    if (t == QLatin1String("date") || t == QLatin1String("year"))
        return SqlType::DATE;
    if (t == QLatin1String("time"))
        return SqlType::TIME;
    if (t == QLatin1String("datetime") || t == QLatin1String("timestamp"))
        return SqlType::TIMESTAMP;
    // Here the whole text must match: "bit(1)" gives BIT and "bit(10)" gives VARBINARY.
    if (t == QLatin1String("bit"))
        return columnType == QLatin1String("bit(1)") ? SqlType::BIT : SqlType::VARBINARY;
    if (t == QLatin1String("char"))
        return SqlType::CHAR;
    // The uuid, inet4 and inet6 types exist on MariaDB and are treated as text.
    if (t == QLatin1String("varchar") || t == QLatin1String("enum") || t == QLatin1String("set") ||
        t == QLatin1String("json") || t == QLatin1String("uuid") || t == QLatin1String("inet4") ||
        t == QLatin1String("inet6"))
        return SqlType::VARCHAR;
    if (t == QLatin1String("tinytext") || t == QLatin1String("text") || t == QLatin1String("mediumtext") ||
        t == QLatin1String("longtext"))
        return SqlType::LONGVARCHAR;
    if (t == QLatin1String("binary"))
        return SqlType::BINARY;
    if (t == QLatin1String("varbinary"))
        return SqlType::VARBINARY;
    if (t == QLatin1String("tinyblob") || t == QLatin1String("blob") || t == QLatin1String("mediumblob") ||
        t == QLatin1String("longblob"))
        return SqlType::LONGVARBINARY;
    // Substring tests cover the spatial family, so "multipoint" matches through "point" and
    // "geometrycollection" through "collection". They are loose, so they stay behind the exact
    // comparisons.
    if (t == QLatin1String("geometry") || t.contains(QLatin1String("point")) || t.contains(QLatin1String("polygon")) ||
        t.contains(QLatin1String("linestring")) || t.contains(QLatin1String("collection")))
        return SqlType::BINARY;
    // A type added by a newer server lands here until it gets its own line.
    return SqlType::OTHER;
}

} // namespace palvorenth::db
