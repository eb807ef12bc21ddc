/*
 * Converts between MySQL's representations and the generic Value. fromText() reads the bytes of a
 * text-protocol column, and also the string and binary buffers of prepared statements; fromTime()
 * and toTime() translate the client library's time structure in either direction. What does not
 * fit the matching Value kind is kept as text or as a decimal where possible, so that odd server
 * values still reach the caller.
 */
#include "db/drivers/mysql/MySqlValues.h"

#include "db/drivers/mysql/MySqlTypes.h"

#include <charconv>
#include <cstring>

namespace palvorenth::db {

Value MySqlValues::fromText(const MYSQL_FIELD &f, const char *data, unsigned long length) {
    switch (f.type) {
    case MYSQL_TYPE_TINY:
        // Compares with the character '0' because the number arrives as text: "0" is false, "1"
        // and "-1" are true.
        if (f.length == 1)
            return Value::fromBool(length > 0 && data[0] != '0');
        [[fallthrough]];
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR: {
        qint64 v = 0;
        // Parsing fails when the number exceeds a signed 64-bit integer, as 18446744073709551615
        // does in BIGINT UNSIGNED. The digits are then kept as a decimal.
        if (std::from_chars(data, data + length, v).ec == std::errc())
            return Value::fromInt(v);
        return Value::decimal(QString::fromLatin1(data, static_cast<qsizetype>(length)));
    }
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE: {
        double d = 0;
        if (std::from_chars(data, data + length, d).ec == std::errc())
            return Value::fromDouble(d);
        // A number that does not parse leaves the switch and is returned as bytes or text below.
        break;
    }
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        // Passed on as digits, since a detour through double could change the value.
        return Value::decimal(QString::fromLatin1(data, static_cast<qsizetype>(length)));
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE: {
        Value::Date d;
        const QString s = QString::fromLatin1(data, static_cast<qsizetype>(length));
        if (Value::parseDate(s, d))
            return Value::date(d);
        return Value::text(s);
    }
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP: {
        Value::Timestamp ts;
        const QString s = QString::fromLatin1(data, static_cast<qsizetype>(length));
        if (Value::parseTimestamp(s, ts))
            return Value::timestamp(ts);
        return Value::text(s);
    }
    case MYSQL_TYPE_TIME: {
        Value::Time t;
        const QString s = QString::fromLatin1(data, static_cast<qsizetype>(length));
        // MySQL's TIME is a duration that can reach 838:59:59, so "26:00:00" is no time of day and
        // stays text.
        if (Value::parseTime(s, t) && t.hour < 24)
            return Value::time(t);
        return Value::text(s);
    }
    case MYSQL_TYPE_BIT:
        // BIT data is raw bytes, not digits, so the last byte is compared with 0 rather than with
        // '0'.
        if (f.length == 1)
            return Value::fromBool(length > 0 && data[length - 1] != 0);
        // A wider BIT is a bit string (its type code says VARBINARY): as bytes it goes back into a BIT column
        // unchanged, where a number would be written as its decimal text.
        return Value::bytes(QByteArray(data, static_cast<qsizetype>(length)));
    default:
        break;
    }
    // JSON is excluded because it is text even when its field carries the binary character set.
    if (MySqlTypes::isBinary(f) && f.type != MYSQL_TYPE_JSON)
        return Value::bytes(QByteArray(data, static_cast<qsizetype>(length)));
    return Value::text(QString::fromUtf8(data, static_cast<qsizetype>(length)));
}

Value MySqlValues::fromTime(const MYSQL_FIELD &f, const MYSQL_TIME &t) {
    Value::Date d{static_cast<qint32>(t.year), static_cast<qint8>(t.month), static_cast<qint8>(t.day)};
    Value::Time tm{static_cast<qint8>(t.hour), static_cast<qint8>(t.minute), static_cast<qint8>(t.second),
                   static_cast<qint32>(t.second_part)};
    switch (f.type) {
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        // Month 0 occurs in MySQL's zero date, which is not a calendar date and is therefore
        // returned as text.
        if (t.month == 0)
            return Value::text(QStringLiteral("0000-00-00"));
        return Value::date(d);
    case MYSQL_TYPE_TIME:
        // Days are folded into the hours: a negative value of 1 day, 2 hours, 3 minutes and 4
        // seconds becomes "-26:03:04".
        if (t.neg || t.hour >= 24 || t.day) {
            // Outside a time of day: the server's own text form, fraction included, which it reads back.
            QString text = QStringLiteral("%1%2:%3:%4")
                               .arg(t.neg ? QStringLiteral("-") : QString())
                               .arg(t.hour + t.day * 24)
                               .arg(t.minute, 2, 10, QLatin1Char('0'))
                               .arg(t.second, 2, 10, QLatin1Char('0'));
            // Microseconds are padded to six digits, so 5000 gives ".005000"; without the padding
            // it would read as half a second.
            if (t.second_part)
                text += QStringLiteral(".%1").arg(t.second_part, 6, 10, QLatin1Char('0'));
            return Value::text(text);
        }
        return Value::time(tm);
    default:
        if (t.month == 0)
            return Value::text(QStringLiteral("0000-00-00 00:00:00"));
        return Value::timestamp({d, tm});
    }
}

void MySqlValues::toTime(const Value &value, MYSQL_TIME &out) {
    // Clears the fields a branch does not set, such as the sign flag and, for a date, the time of
    // day.
    std::memset(&out, 0, sizeof out);
    switch (value.kind()) {
    case Value::Kind::Date: {
        const auto d = value.toDate();
        out.year = static_cast<unsigned>(d.year);
        out.month = static_cast<unsigned>(d.month);
        out.day = static_cast<unsigned>(d.day);
        out.time_type = MYSQL_TIMESTAMP_DATE;
        break;
    }
    case Value::Kind::Time: {
        const auto t = value.toTime();
        out.hour = static_cast<unsigned>(t.hour);
        out.minute = static_cast<unsigned>(t.minute);
        out.second = static_cast<unsigned>(t.second);
        out.second_part = static_cast<unsigned long>(t.microsecond);
        out.time_type = MYSQL_TIMESTAMP_TIME;
        break;
    }
    // Any kind other than Date or Time is read through toTimestamp(), so callers should pass only
    // temporal values.
    default: {
        const auto ts = value.toTimestamp();
        out.year = static_cast<unsigned>(ts.date.year);
        out.month = static_cast<unsigned>(ts.date.month);
        out.day = static_cast<unsigned>(ts.date.day);
        out.hour = static_cast<unsigned>(ts.time.hour);
        out.minute = static_cast<unsigned>(ts.time.minute);
        out.second = static_cast<unsigned>(ts.time.second);
        out.second_part = static_cast<unsigned long>(ts.time.microsecond);
        out.time_type = MYSQL_TIMESTAMP_DATETIME;
    }
    }
}

} // namespace palvorenth::db
