/*
 * Holds one database value as a kind plus a variant, and converts it between the types that
 * readers ask for. The factories set the kind and its matching storage together, and the
 * conversions switch on the kind to know which alternative to take out. A conversion gives a
 * default for null and raises through cannotConvert() where a kind or its text does not fit. Dates
 * and times are parsed by helpers that move a shared position through the text, and the public
 * parsers then insist that the whole text was used.
 */
#include "db/Value.h"

#include "db/DbError.h"
#include "db/SqlType.h"

#include <QBuffer>
#include <QLocale>
#include <cmath>

namespace palvorenth::db {

namespace {

// Quotes at most 64 characters, so a large text or binary value does not flood the message. It
// relies on toString() handling each kind without raising; a conversion error from there would
// call this function again.
[[noreturn]] void cannotConvert(const Value &value, const char *target) {
    throw DbError(
        QStringLiteral("Cannot convert value '%1' to %2").arg(value.toString().left(64), QLatin1String(target)),
        QLatin1String(SqlState::TYPE_CONVERSION));
}

QString twoDigits(int v) {
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

// Reads exactly the given number of digits: "07-15" at position 0 with two digits gives 7 and
// moves the position to 2. Position and result change only on success.
bool readInt(QStringView text, qsizetype &pos, int digits, int &out) {
    if (pos + digits > text.size())
        return false;
    int value = 0;
    for (int i = 0; i < digits; ++i) {
        const QChar c = text[pos + i];
        if (!c.isDigit())
            return false;
        value = value * 10 + c.digitValue();
    }
    pos += digits;
    out = value;
    return true;
}

// Reads a date and leaves the position just behind the day, so the caller decides what may follow.
// "-0044-03-15" gives year -44, month 3, day 15 and position 11. After a failure the position may
// have moved, but the result is untouched.
bool parseDateAt(QStringView text, qsizetype &pos, Value::Date &out) {
    bool negative = false;
    if (pos < text.size() && text[pos] == QLatin1Char('-')) {
        negative = true;
        ++pos;
    }
    qsizetype start = pos;
    int year = 0;
    while (pos < text.size() && text[pos].isDigit()) {
        year = year * 10 + text[pos].digitValue();
        ++pos;
    }
    // Four digits are the minimum, not the exact length: "24-01-05" is refused while "12024-01-05"
    // is read.
    if (pos - start < 4)
        return false;
    int month = 0, day = 0;
    if (pos >= text.size() || text[pos] != QLatin1Char('-'))
        return false;
    ++pos;
    if (!readInt(text, pos, 2, month) || pos >= text.size() || text[pos] != QLatin1Char('-'))
        return false;
    ++pos;
    if (!readInt(text, pos, 2, day))
        return false;
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    out = {negative ? -year : year, static_cast<qint8>(month), static_cast<qint8>(day)};
    return true;
}

// Reads hours and minutes, then seconds and a fraction where the text has them, so "09:30" gives
// second 0 and microsecond 0. The position ends behind the last character used.
bool parseTimeAt(QStringView text, qsizetype &pos, Value::Time &out) {
    int h = 0, m = 0, s = 0;
    if (!readInt(text, pos, 2, h) || pos >= text.size() || text[pos] != QLatin1Char(':'))
        return false;
    ++pos;
    if (!readInt(text, pos, 2, m))
        return false;
    if (pos < text.size() && text[pos] == QLatin1Char(':')) {
        ++pos;
        if (!readInt(text, pos, 2, s))
            return false;
    }
    int micro = 0;
    if (pos < text.size() && (text[pos] == QLatin1Char('.') || text[pos] == QLatin1Char(','))) {
        ++pos;
        int digits = 0;
        while (pos < text.size() && text[pos].isDigit()) {
            // Digits after the sixth are passed over, which cuts rather than rounds: ".1234567"
            // gives 123456. It also keeps the number within an int however long the fraction is.
            if (digits < 6)
                micro = micro * 10 + text[pos].digitValue();
            ++digits;
            ++pos;
        }
        if (digits == 0)
            return false;
        // Scales a short fraction up to microseconds: ".5" has one digit, so 5 is multiplied by
        // ten five times and becomes 500000.
        for (int i = digits; i < 6; ++i)
            micro *= 10;
    }
    // Both limits are inclusive, so hour 24 and second 60 (a leap second) are accepted.
    if (h > 24 || m > 59 || s > 60)
        return false;
    out = {static_cast<qint8>(h), static_cast<qint8>(m), static_cast<qint8>(s), micro};
    return true;
}

// Pads on the left to six places because the number counts microseconds: 500 becomes ".000500",
// which parseTimeAt() reads back as 500. Zero adds nothing, not even the point.
QString fraction(qint32 micro) {
    if (micro == 0)
        return QString();
    return QLatin1Char('.') + QString::number(micro).rightJustified(6, QLatin1Char('0'));
}

} // namespace

// The type code lets a null still report its column's type through typeCode(); comparison ignores
// it.
Value Value::null(int typeCode) {
    Value v;
    v.m_nullType = typeCode;
    return v;
}
Value Value::fromBool(bool value) {
    return Value(Kind::Bool, value);
}
Value Value::fromInt(qint64 value) {
    return Value(Kind::Int, value);
}
Value Value::fromDouble(double value) {
    return Value(Kind::Double, value);
}
Value Value::decimal(const QString &digits) {
    return Value(Kind::Decimal, digits);
}
Value Value::text(const QString &value) {
    return Value(Kind::Text, value);
}
Value Value::bytes(const QByteArray &value) {
    return Value(Kind::Bytes, value);
}
// The overloads for temporaries take over the buffer of the string or byte array instead of
// sharing it, and name the variant alternative explicitly.
Value Value::decimal(QString &&digits) {
    return Value(Kind::Decimal, Storage(std::in_place_type<QString>, std::move(digits)));
}
Value Value::text(QString &&value) {
    return Value(Kind::Text, Storage(std::in_place_type<QString>, std::move(value)));
}
Value Value::bytes(QByteArray &&value) {
    return Value(Kind::Bytes, Storage(std::in_place_type<QByteArray>, std::move(value)));
}
Value Value::date(Date value) {
    return Value(Kind::Date, value);
}
Value Value::time(Time value) {
    return Value(Kind::Time, value);
}
Value Value::timestamp(Timestamp value) {
    return Value(Kind::Timestamp, value);
}
// Clob and Blob store the same C++ types as Text and Bytes, so only the kind tells them apart.
// That matters in the conversions: a Text "1" converts to a number, a Clob "1" raises.
Value Value::clob(const QString &value) {
    return Value(Kind::Clob, value);
}
Value Value::blob(const QByteArray &value) {
    return Value(Kind::Blob, value);
}

// Follows the kind of storage, not the declared column: an integer reports BIGINT even when it
// came from a narrower column. Only a null carries a code of its own.
int Value::typeCode() const noexcept {
    switch (m_kind) {
    case Kind::Null:
        return m_nullType;
    case Kind::Bool:
        return SqlType::BOOLEAN;
    case Kind::Int:
        return SqlType::BIGINT;
    case Kind::Double:
        return SqlType::DOUBLE;
    case Kind::Decimal:
        return SqlType::DECIMAL;
    case Kind::Text:
        return SqlType::VARCHAR;
    case Kind::Bytes:
        return SqlType::VARBINARY;
    case Kind::Date:
        return SqlType::DATE;
    case Kind::Time:
        return SqlType::TIME;
    case Kind::Timestamp:
        return SqlType::TIMESTAMP;
    case Kind::Clob:
        return SqlType::CLOB;
    case Kind::Blob:
        return SqlType::BLOB;
    }
    return SqlType::OTHER;
}

bool Value::toBool() const {
    switch (m_kind) {
    case Kind::Null:
        return false;
    case Kind::Bool:
        return std::get<bool>(m_storage);
    case Kind::Int:
        return std::get<qint64>(m_storage) != 0;
    case Kind::Double:
        return std::get<double>(m_storage) != 0.0;
    case Kind::Decimal:
    case Kind::Text: {
        // The known words are tried first, then the text is read as a number: "0.00" is no listed
        // word but parses to zero and gives false, and "2" gives true. Other text raises.
        const QString t = std::get<QString>(m_storage).trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("t") || t == QLatin1String("1") ||
            t == QLatin1String("yes") || t == QLatin1String("y") || t == QLatin1String("on"))
            return true;
        if (t == QLatin1String("false") || t == QLatin1String("f") || t == QLatin1String("0") ||
            t == QLatin1String("no") || t == QLatin1String("n") || t == QLatin1String("off"))
            return false;
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (ok)
            return d != 0.0;
        break;
    }
    default:
        break;
    }
    cannotConvert(*this, "BOOLEAN");
}

qint64 Value::toInt() const {
    switch (m_kind) {
    case Kind::Null:
        return 0;
    case Kind::Bool:
        return std::get<bool>(m_storage) ? 1 : 0;
    case Kind::Int:
        return std::get<qint64>(m_storage);
    case Kind::Double: {
        const double d = std::get<double>(m_storage);
        // The bounds are -2^63 and 2^63. The lower one fits a qint64 and is allowed; the upper one
        // is one too large and is excluded, since casting a double outside the range is undefined.
        // The cast drops the fraction.
        if (std::isfinite(d) && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)
            return static_cast<qint64>(d);
        break;
    }
    case Kind::Decimal:
    case Kind::Text: {
        const QString t = std::get<QString>(m_storage).trimmed();
        bool ok = false;
        // The exact integer parse comes first because a double holds only 53 bits:
        // "9007199254740993" would come out as 9007199254740992. Texts such as "12.7" or "1e3"
        // fail here and go through the double below, giving 12 and 1000.
        const qint64 v = t.toLongLong(&ok);
        if (ok)
            return v;
        const double d = t.toDouble(&ok);
        if (ok && std::isfinite(d) && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)
            return static_cast<qint64>(d);
        break;
    }
    default:
        break;
    }
    cannotConvert(*this, "INTEGER");
}

double Value::toDouble() const {
    switch (m_kind) {
    case Kind::Null:
        return 0.0;
    case Kind::Bool:
        return std::get<bool>(m_storage) ? 1.0 : 0.0;
    case Kind::Int:
        return static_cast<double>(std::get<qint64>(m_storage));
    case Kind::Double:
        return std::get<double>(m_storage);
    case Kind::Decimal:
    case Kind::Text: {
        bool ok = false;
        const double d = std::get<QString>(m_storage).trimmed().toDouble(&ok);
        if (ok)
            return d;
        break;
    }
    default:
        break;
    }
    cannotConvert(*this, "DOUBLE");
}

QString Value::toString() const {
    switch (m_kind) {
    case Kind::Null:
        return QString();
    case Kind::Bool:
        return std::get<bool>(m_storage) ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Int:
        return QString::number(std::get<qint64>(m_storage));
    case Kind::Double:
        // Seventeen significant digits are enough to read the same double back, at the price of
        // longer texts: 0.1 is written as 0.10000000000000001.
        return QString::number(std::get<double>(m_storage), 'g', 17);
    case Kind::Decimal:
    case Kind::Text:
    case Kind::Clob:
        return std::get<QString>(m_storage);
    case Kind::Bytes:
    case Kind::Blob:
        // Binary content becomes lower-case hex without a prefix, two characters a byte: the bytes
        // 10 and 255 give "0aff".
        return QString::fromLatin1(std::get<QByteArray>(m_storage).toHex());
    case Kind::Date:
        return formatDate(std::get<Date>(m_storage));
    case Kind::Time:
        return formatTime(std::get<Time>(m_storage));
    case Kind::Timestamp:
        return formatTimestamp(std::get<Timestamp>(m_storage));
    }
    return QString();
}

QByteArray Value::toBytes() const {
    switch (m_kind) {
    case Kind::Null:
        return QByteArray();
    case Kind::Bytes:
    case Kind::Blob:
        return std::get<QByteArray>(m_storage);
    default:
        // Other kinds give the UTF-8 bytes of their text form, so the integer 42 becomes the two
        // characters "42", not a binary number.
        return toString().toUtf8();
    }
}

Value::Date Value::toDate() const {
    switch (m_kind) {
    case Kind::Null:
        return {};
    case Kind::Date:
        return std::get<Date>(m_storage);
    case Kind::Timestamp:
        return std::get<Timestamp>(m_storage).date;
    case Kind::Text: {
        Timestamp ts;
        Date d;
        // parseDate() refuses text behind the day, so "2024-05-01 10:00" fails here and is read as
        // a timestamp next, whose time is then dropped.
        if (parseDate(std::get<QString>(m_storage), d))
            return d;
        if (parseTimestamp(std::get<QString>(m_storage), ts))
            return ts.date;
        break;
    }
    default:
        break;
    }
    cannotConvert(*this, "DATE");
}

Value::Time Value::toTime() const {
    switch (m_kind) {
    case Kind::Null:
        return {};
    case Kind::Time:
        return std::get<Time>(m_storage);
    case Kind::Timestamp:
        return std::get<Timestamp>(m_storage).time;
    case Kind::Text: {
        Time t;
        // Text must be a time alone; a full timestamp as text raises, although a value of kind
        // Timestamp gives its time part.
        if (parseTime(std::get<QString>(m_storage), t))
            return t;
        break;
    }
    default:
        break;
    }
    cannotConvert(*this, "TIME");
}

Value::Timestamp Value::toTimestamp() const {
    switch (m_kind) {
    case Kind::Null:
        return {};
    case Kind::Timestamp:
        return std::get<Timestamp>(m_storage);
    case Kind::Date:
        return {std::get<Date>(m_storage), Time{}};
    case Kind::Text: {
        Timestamp ts;
        if (parseTimestamp(std::get<QString>(m_storage), ts))
            return ts;
        break;
    }
    default:
        break;
    }
    cannotConvert(*this, "TIMESTAMP");
}

// Gives the stored string without a copy for Decimal, Text and Clob. Other kinds are not converted
// but give a shared empty string, static so that the reference stays valid after the return.
const QString &Value::textRef() const {
    static const QString empty;
    if (const QString *s = std::get_if<QString>(&m_storage))
        return *s;
    return empty;
}

const QByteArray &Value::bytesRef() const {
    static const QByteArray empty;
    if (const QByteArray *b = std::get_if<QByteArray>(&m_storage))
        return *b;
    return empty;
}

// Counts UTF-16 units for stored strings and bytes for binary content; other kinds count the
// characters of their text form, so the integer -15 has length 3.
qint64 Value::length() const {
    if (const QString *s = std::get_if<QString>(&m_storage))
        return s->size();
    if (const QByteArray *b = std::get_if<QByteArray>(&m_storage))
        return b->size();
    return isNull() ? 0 : toString().size();
}

QString Value::substring(qint64 position, qint64 count) const {
    // The two branches differ in value category, so the result is a temporary QString either way;
    // binding it to the const reference keeps it alive to the end of the function.
    const QString &s = std::holds_alternative<QString>(m_storage) ? textRef() : toString();
    // Positions count from 1, and a smaller one is raised to 1 without shortening the count:
    // position 0 with count 2 gives the first two characters.
    if (position < 1)
        position = 1;
    return s.mid(position - 1, count);
}

QByteArray Value::byteRange(qint64 position, qint64 count) const {
    if (position < 1)
        position = 1;
    // Positions count bytes of toBytes(), which for text means UTF-8: "é" takes up two of them.
    return toBytes().mid(position - 1, count);
}

std::unique_ptr<QIODevice> Value::openStream() const {
    auto buffer = std::make_unique<QBuffer>();
    // The data goes in before open(), since QBuffer ignores setData() once it is open. The buffer
    // holds its own QByteArray, so the stream can outlive this value.
    buffer->setData(toBytes());
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

bool Value::operator==(const Value &other) const {
    // No conversion takes place: the integer 1 differs from the decimal "1", and the decimals "1"
    // and "1.0" differ because their digits are compared as text.
    if (m_kind != other.m_kind)
        return false;
    if (m_kind == Kind::Null)
        return true;
    return m_storage == other.m_storage;
}

QString Value::formatDate(Date value) {
    // The sign is added after padding, so year -44 becomes "-0044" and parseDateAt() can read it
    // back.
    QString year = QString::number(std::abs(value.year)).rightJustified(4, QLatin1Char('0'));
    if (value.year < 0)
        year.prepend(QLatin1Char('-'));
    return year + QLatin1Char('-') + twoDigits(value.month) + QLatin1Char('-') + twoDigits(value.day);
}

QString Value::formatTime(Time value) {
    return twoDigits(value.hour) + QLatin1Char(':') + twoDigits(value.minute) + QLatin1Char(':') +
           twoDigits(value.second) + fraction(value.microsecond);
}

QString Value::formatTimestamp(Timestamp value) {
    return formatDate(value.date) + QLatin1Char(' ') + formatTime(value.time);
}

bool Value::parseDate(QStringView text, Date &out) {
    qsizetype pos = 0;
    text = text.trimmed();
    // The date must fill the trimmed text. With text left over the result is false although the
    // output is already set, so it counts only on true.
    return parseDateAt(text, pos, out) && pos == text.size();
}

bool Value::parseTime(QStringView text, Time &out) {
    qsizetype pos = 0;
    text = text.trimmed();
    return parseTimeAt(text, pos, out) && pos == text.size();
}

bool Value::parseTimestamp(QStringView text, Timestamp &out) {
    text = text.trimmed();
    qsizetype pos = 0;
    // Parsed into a local so that the caller's value changes only when the whole text was valid.
    Timestamp ts;
    if (!parseDateAt(text, pos, ts.date))
        return false;
    // A date alone is enough and leaves the time at its default; otherwise one space or a capital
    // T must come before the time.
    if (pos < text.size()) {
        if (text[pos] != QLatin1Char(' ') && text[pos] != QLatin1Char('T'))
            return false;
        ++pos;
        if (!parseTimeAt(text, pos, ts.time))
            return false;
    }
    // Anything behind the time is refused, including a zone such as "Z" or "+02".
    if (pos != text.size())
        return false;
    out = ts;
    return true;
}

} // namespace palvorenth::db
