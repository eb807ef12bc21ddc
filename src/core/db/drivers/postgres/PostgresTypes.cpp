/*
 * Converts between PostgreSQL's wire forms and the generic Value, in both directions, with the
 * type OID choosing the conversion. Incoming text is tried against fast byte-level readers first,
 * then the general parsers, and mostly ends up as a text value when neither can read it. Outgoing
 * values are appended to the caller's buffer as plain text, as escaped COPY text or in binary. The
 * binary writers do not check their input again, so canEncodeBinary has to approve each value
 * beforehand. No state is kept between calls.
 */
#include "db/drivers/postgres/PostgresTypes.h"

#include "db/SqlType.h"
#include "db/Utf8.h"
#include "db/drivers/postgres/PostgresBinaryWriter.h"

#include <QDateTime>
#include <QTimeZone>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace palvorenth::db {

namespace {
// OIDs of built-in types are fixed in the server's catalog, so they can be compile-time constants.
// Types created in a database get other numbers and reach the default branches below.
enum Oid : unsigned {
    BOOL = 16,
    BYTEA = 17,
    CHAR_ = 18,
    NAME = 19,
    INT8 = 20,
    INT2 = 21,
    INT4 = 23,
    TEXT = 25,
    OID = 26,
    JSON = 114,
    XML = 142,
    FLOAT4 = 700,
    FLOAT8 = 701,
    MONEY = 790,
    BPCHAR = 1042,
    VARCHAR = 1043,
    DATE = 1082,
    TIME = 1083,
    TIMESTAMP = 1114,
    TIMESTAMPTZ = 1184,
    INTERVAL = 1186,
    TIMETZ = 1266,
    BIT = 1560,
    VARBIT = 1562,
    NUMERIC = 1700,
    UUID = 2950,
    JSONB = 3802
};

// Gives 0 to 15 for a hex digit of either case and -1 for any other character.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads both text forms of bytea. The hex form is known by its leading \x and gives one byte for
// each two digits, so the six characters \x4a6f become the two bytes 4a and 6f.
QByteArray decodeBytea(const char *text, int length) {
    if (length >= 2 && text[0] == '\\' && text[1] == 'x') {
        QByteArray out((length - 2) / 2, Qt::Uninitialized);
        char *p = out.data();
        for (int i = 2; i + 1 < length; i += 2)
            *p++ = static_cast<char>((hexValue(text[i]) << 4) | hexValue(text[i + 1]));
        return out;
    }
    // the old escape format
    QByteArray out;
    // Decoding never lengthens the text, so the input length is enough room.
    out.reserve(length);
    for (int i = 0; i < length; ++i) {
        // The doubled backslash has to be tested before the octal form; otherwise its second
        // backslash would be read as an octal digit.
        if (text[i] == '\\' && i + 1 < length && text[i + 1] == '\\') {
            out.append('\\');
            ++i;
        } else if (text[i] == '\\' && i + 3 < length) {
            // Three octal digits make one byte: \101 gives (1 << 6) | (0 << 3) | 1 = 65, the
            // letter A.
            out.append(
                static_cast<char>(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0')));
            i += 3;
        } else {
            out.append(text[i]);
        }
    }
    return out;
}

// The server's ISO forms read straight from its bytes: "yyyy-MM-dd" and "yyyy-MM-dd HH:mm:ss[.f{1,6}]",
// the shapes nearly every value has. Anything else (years beyond four digits, BC, infinity, offsets)
// returns false and goes through the general text parser.
bool digitsAt(const char *p, int count, int &out) {
    // There is no length here, so the caller must already know that count bytes can be read from
    // p.
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const char c = p[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    // Written only on success, so a failed read leaves the caller's variable as it was.
    out = v;
    return true;
}

// Looks at the first ten bytes only and ignores what follows; a caller that must not accept a tail
// has to check the length itself.
bool isoDate(const char *p, int length, Value::Date &out) {
    int y = 0, m = 0, d = 0;
    // The length test stands first so that the fixed positions are read only when they exist.
    if (length < 10 || p[4] != '-' || p[7] != '-' || !digitsAt(p, 4, y) || !digitsAt(p + 5, 2, m) ||
        !digitsAt(p + 8, 2, d))
        return false;
    // The day is checked against 31 for all months, not against the length of the given month.
    if (m < 1 || m > 12 || d < 1 || d > 31)
        return false;
    out = {y, static_cast<qint8>(m), static_cast<qint8>(d)};
    return true;
}

// Takes exactly "HH:mm:ss" or the same with a fraction of one to six digits; any other tail, such
// as an offset, makes it fail.
bool isoTime(const char *p, int length, Value::Time &out) {
    int h = 0, mi = 0, s = 0;
    if (length < 8 || p[2] != ':' || p[5] != ':' || !digitsAt(p, 2, h) || !digitsAt(p + 3, 2, mi) ||
        !digitsAt(p + 6, 2, s))
        return false;
    // Hour 24 is let through because the server can send 24:00:00 for the end of a day.
    if (h > 24 || mi > 59 || s > 60)
        return false;
    int micro = 0;
    if (length > 8) {
        const int digits = length - 9;
        if (p[8] != '.' || digits < 1 || digits > 6 || !digitsAt(p + 9, digits, micro))
            return false;
        // Scales the fraction to microseconds: ".5" is read as 5 and multiplied by ten five times,
        // giving 500000, while six digits need no scaling.
        for (int i = digits; i < 6; ++i)
            micro *= 10;
    }
    out = {static_cast<qint8>(h), static_cast<qint8>(mi), static_cast<qint8>(s), micro};
    return true;
}

// The date part is filled in before the time is read, so on failure out may be half written and
// must be dropped.
bool isoTimestamp(const char *p, int length, Value::Timestamp &out) {
    return length >= 19 && p[10] == ' ' && isoDate(p, 10, out.date) && isoTime(p + 11, length - 11, out.time);
}

// "+05", "+05:30", "-08:00:00" at the end of a timestamptz; seconds east of UTC.
bool splitOffset(QString &text, int &offsetSeconds) {
    const qsizetype plus = text.lastIndexOf(QLatin1Char('+'));
    const qsizetype minus = text.lastIndexOf(QLatin1Char('-'));
    const qsizetype at = qMax(plus, minus);
    // "yyyy-MM-dd " takes indexes 0 to 10, so a sign belonging to an offset cannot come earlier. A
    // text with no sign at all gives -1 and is turned away here too.
    if (at < 11)
        return false; // inside the date part
    const QStringView tz = QStringView(text).mid(at + 1);
    const auto parts = tz.split(QLatin1Char(':'));
    int seconds = 0;
    int factor = 3600;
    for (const auto &part : parts) {
        bool ok = false;
        // The factor runs through 3600, 60 and 1, so "+05:30" gives 5 * 3600 + 30 * 60 = 19800
        // seconds.
        seconds += part.toInt(&ok) * factor;
        if (!ok)
            return false;
        factor /= 60;
    }
    offsetSeconds = text[at] == QLatin1Char('-') ? -seconds : seconds;
    // The text is cut only after all the parts have been read; on failure the caller still has it
    // whole.
    text.truncate(at);
    return true;
}

void appendNumber(QByteArray &out, qint64 v) {
    // A qint64 needs at most 20 characters with its sign, so to_chars cannot run out of room.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr - buf);
}

// The special values are spelled out in the words the server reads. Finite ones use the shortest
// digits that read back as the same double, which fit in 32 characters.
void appendDouble(QByteArray &out, double d) {
    if (std::isnan(d)) {
        out.append("NaN");
    } else if (std::isinf(d)) {
        out.append(d > 0 ? "Infinity" : "-Infinity");
    } else {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, d);
        out.append(buf, r.ptr - buf);
    }
}

// Appends the prefix and two lowercase hex digits per byte. The prefix is a parameter because COPY
// text needs its backslash doubled.
void appendHex(QByteArray &out, const QByteArray &bytes, const char *prefix) {
    static const char digits[] = "0123456789abcdef";
    out.append(prefix);
    const qsizetype start = out.size();
    // Sized once for the exact result, so the loop can write through a plain pointer; the pointer
    // is taken after the resize because that may move the buffer.
    out.resize(start + bytes.size() * 2);
    char *p = out.data() + start;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *p++ = digits[b >> 4];
        *p++ = digits[b & 15];
    }
}

// Writes UTF-8; for ASCII text the bytes are the same as in Latin-1.
void appendLatin1(QByteArray &out, const QString &s) {
    Utf8::append(out, s);
}

// Dates and times written straight as ASCII in the form Value::toString gives ("yyyy-MM-dd",
// "HH:mm:ss[.ffffff]"), without a QString per value. Fields outside the usual ranges return false and
// are left to the generic form.
char *putDigits(char *p, unsigned v, int width) {
    // Fills from the right, so small numbers get leading zeros: 7 with width 2 gives "07". Digits
    // beyond the width would be lost silently, which is why callers check ranges first.
    for (int i = width - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    return p + width;
}

// The ranges only guarantee that each field fits its digits, not that the date exists. They are
// checked before out grows, so a refusal leaves it unchanged.
bool appendDate(QByteArray &out, const Value::Date &d) {
    if (d.year < 0 || d.year > 9999 || d.month < 0 || d.month > 99 || d.day < 0 || d.day > 99)
        return false;
    const qsizetype start = out.size();
    out.resize(start + 10);
    char *p = putDigits(out.data() + start, static_cast<unsigned>(d.year), 4);
    *p++ = '-';
    p = putDigits(p, static_cast<unsigned>(d.month), 2);
    *p++ = '-';
    putDigits(p, static_cast<unsigned>(d.day), 2);
    return true;
}

bool appendTime(QByteArray &out, const Value::Time &t) {
    if (t.hour < 0 || t.hour > 99 || t.minute < 0 || t.minute > 99 || t.second < 0 || t.second > 99 ||
        t.microsecond < 0 || t.microsecond > 999999)
        return false;
    const qsizetype start = out.size();
    // Eight bytes for "HH:mm:ss", and seven more for the point and six digits when there are
    // microseconds; 500 microseconds come out as ".000500".
    out.resize(start + (t.microsecond ? 15 : 8));
    char *p = putDigits(out.data() + start, static_cast<unsigned>(t.hour), 2);
    *p++ = ':';
    p = putDigits(p, static_cast<unsigned>(t.minute), 2);
    *p++ = ':';
    p = putDigits(p, static_cast<unsigned>(t.second), 2);
    if (t.microsecond) {
        *p++ = '.';
        putDigits(p, static_cast<unsigned>(t.microsecond), 6);
    }
    return true;
}

// Returns false for kinds that are not dates or times as well as for fields out of range; the
// caller then uses the generic text.
bool appendTemporal(QByteArray &out, const Value &value) {
    const qsizetype start = out.size();
    bool ok = false;
    switch (value.kind()) {
    case Value::Kind::Date:
        ok = appendDate(out, value.toDate());
        break;
    case Value::Kind::Time:
        ok = appendTime(out, value.toTime());
        break;
    case Value::Kind::Timestamp: {
        const Value::Timestamp ts = value.toTimestamp();
        ok = appendDate(out, ts.date);
        if (ok) {
            out.append(' ');
            ok = appendTime(out, ts.time);
        }
        break;
    }
    default:
        break;
    }
    // A timestamp may have its date and space written before its time is refused, so the partial
    // output is taken back.
    if (!ok)
        out.truncate(start);
    return ok;
}

// --- COPY binary format ---------------------------------------------------------------------------

bool leapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// A calendar date the server would accept as it is: no rolling over of impossible days.
bool plainDate(const Value::Date &d) {
    // February has 28 here; the leap day is added in the comparison below.
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be known to be 1 to 12 before it indexes the table.
    if (d.year < 1 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1)
        return false;
    return d.day <= days[d.month - 1] + (d.month == 2 && leapYear(d.year) ? 1 : 0);
}

// Stricter than isoTime: hour 24 and second 60 are refused, so such values are not sent in binary.
bool plainTime(const Value::Time &t) {
    return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59 &&
           t.microsecond >= 0 && t.microsecond <= 999999;
}

// Days from 2000-01-01, the server's epoch.
qint64 daysFrom2000(const Value::Date &d) {
    // Civil-from-days inverse (proleptic Gregorian).
    const int y = d.year - (d.month <= 2 ? 1 : 0);
    // Plain division is enough because plainDate admits no year below 1, which keeps y at 0 or
    // more.
    const int era = y / 400;
    const int yoe = y - era * 400;
    // Months count from March as 0, with January and February at the end of the year before. The
    // leap day is then the last day of the counted year and shifts no other month.
    const int mp = (d.month + 9) % 12;
    const int doy = (153 * mp + 2) / 5 + d.day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 moves the count to start at 1970-01-01.
    const qint64 days1970 = static_cast<qint64>(era) * 146097 + doe - 719468;
    // 10957 days lie between 1970-01-01 and 2000-01-01. For 2000-03-01 the era is 5 and doe is 0,
    // so 730485 - 719468 - 10957 = 60, which is January's 31 days plus February's 29.
    return days1970 - 10957;
}

// Where the parts of "[+-]digits[.digits]" (at least one digit) lie in the text; anything else is left to
// the server.
struct DecimalDigits {
    bool negative = false;
    // Half-open index ranges into the scanned text, so they mean something only together with that
    // same text.
    qsizetype wholeBegin = 0, wholeEnd = 0, fractionBegin = 0, fractionEnd = 0;

    qsizetype fractionSize() const { return fractionEnd - fractionBegin; }
};

bool isDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Scans sign, whole digits, then an optional point and fraction. ".5" and "5." are accepted;
// "1e5", "NaN" and a lone sign are not. The struct is filled even when the answer is false.
bool plainDecimal(QStringView text, DecimalDigits &out) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    out.negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        out.negative = text[i++] == QLatin1Char('-');
    out.wholeBegin = i;
    while (i < n && isDigit(text[i]))
        ++i;
    out.wholeEnd = i;
    // Without a point the fraction is an empty range at the end of the whole part.
    out.fractionBegin = out.fractionEnd = i;
    if (i < n && text[i] == QLatin1Char('.')) {
        out.fractionBegin = ++i;
        while (i < n && isDigit(text[i]))
            ++i;
        out.fractionEnd = i;
    }
    // Reaching the end proves that nothing unreadable is left over. The cap of 1000 also keeps the
    // scale well inside its 16-bit field.
    return i == n && (out.wholeEnd > out.wholeBegin || out.fractionSize() > 0) && out.fractionSize() <= 1000;
}

// The numeric's binary form: base-10000 groups from the first to the last that is not zero, the weight of
// the first (groups aligned on the decimal point), the sign and the scale as written. Digits are named by
// their power of ten: 0 for the units, -1 for the tenths; group g holds the powers 4g to 4g + 3.
void writeNumeric(PostgresBinaryWriter &out, QStringView text) {
    DecimalDigits d;
    // The result is not looked at, because canEncodeBinary has already accepted the same text.
    plainDecimal(text, d);
    // Gives 0 for powers outside the written digits, which pads the first and last groups to four
    // digits.
    const auto digit = [&](qsizetype power) -> int {
        const qsizetype at = power >= 0 ? d.wholeEnd - 1 - power : d.fractionBegin - power - 1;
        const bool inside = power >= 0 ? at >= d.wholeBegin : at < d.fractionEnd;
        return inside ? text[at].unicode() - '0' : 0;
    };
    // Integer division rounds towards zero, so negative powers need their own formula to round
    // down: -1 to -4 fall in group -1, and -5 in group -2.
    const auto groupOf = [](qsizetype power) { return power >= 0 ? power / 4 : -((-power + 3) / 4); };
    // The k-th digit as written, whole part first, and its power.
    const qsizetype wholeSize = d.wholeEnd - d.wholeBegin, digits = wholeSize + d.fractionSize();
    const auto indexOf = [&](qsizetype k) {
        return k < wholeSize ? d.wholeBegin + k : d.fractionBegin + k - wholeSize;
    };
    const auto powerOf = [&](qsizetype k) { return wholeSize - 1 - k; };
    qsizetype firstNonZero = 0, lastNonZero = digits - 1;
    // Zeros at both ends are skipped so that no group at either end is zero; zero groups in
    // between are still written.
    while (firstNonZero < digits && text[indexOf(firstNonZero)] == QLatin1Char('0'))
        ++firstNonZero;
    while (lastNonZero > firstNonZero && text[indexOf(lastNonZero)] == QLatin1Char('0'))
        --lastNonZero;
    // A zero such as "0.00" has no significant digit. It is sent with no groups, weight 0 and a
    // positive sign, but keeps its scale of 2.
    const bool any = firstNonZero < digits;
    const qsizetype highest = powerOf(firstNonZero), lowest = powerOf(lastNonZero);
    const qsizetype first = any ? groupOf(highest) : 0;
    const qsizetype last = any ? groupOf(lowest) : 1;
    const auto count = static_cast<qint16>(first - last + 1);
    // The field length covers four 16-bit header values and two bytes per group. "12345.678" gives
    // groups 1, 2345 and 6780, so count is 3, the length 14, the weight 1 and the scale 3.
    out.putBigEndian<qint32>(8 + 2 * count);
    out.putBigEndian<qint16>(count);
    out.putBigEndian<qint16>(static_cast<qint16>(first));
    out.putBigEndian<quint16>(any && d.negative ? 0x4000 : 0x0000);
    out.putBigEndian<qint16>(static_cast<qint16>(d.fractionSize()));
    // Groups go out from the most significant down. For 12345.678, group -1 collects 6, 7, 8 and a
    // padded 0 into 6780.
    for (qsizetype g = first; g >= last && any; --g)
        out.putBigEndian<qint16>(static_cast<qint16>(digit(4 * g) + 10 * digit(4 * g + 1) + 100 * digit(4 * g + 2) +
                                                     1000 * digit(4 * g + 3)));
}

// A field of the binary format: its length, then its bytes; nulls as length -1.
void writeField(PostgresBinaryWriter &out, unsigned oid, const Value &v) {
    // Nulls are handled before the type is looked at, so they can be written for any OID.
    if (v.isNull()) {
        out.putBigEndian<qint32>(-1);
        return;
    }
    switch (oid) {
    case BOOL:
        out.putBigEndian<qint32>(1);
        out.putBigEndian<quint8>(v.toBool() ? 1 : 0);
        return;
    case INT2:
        out.putBigEndian<qint32>(2);
        // The narrowing here and for INT4 loses nothing, because canEncodeBinary has checked the
        // range.
        out.putBigEndian<qint16>(static_cast<qint16>(v.toInt()));
        return;
    case INT4:
        out.putBigEndian<qint32>(4);
        out.putBigEndian<qint32>(static_cast<qint32>(v.toInt()));
        return;
    case INT8:
        out.putBigEndian<qint32>(8);
        out.putBigEndian<qint64>(v.toInt());
        return;
    case FLOAT8: {
        const double d = v.toDouble();
        quint64 bits = 0;
        // Copies the bit pattern into an integer so that it can be put in big-endian order like
        // the other numbers.
        std::memcpy(&bits, &d, sizeof bits);
        out.putBigEndian<qint32>(8);
        out.putBigEndian<quint64>(bits);
        return;
    }
    case TEXT:
    case VARCHAR:
    case BPCHAR: {
        const QString &text = v.textRef();
        // The UTF-8 length is known only after the conversion, so room is reserved for the worst
        // case, the text is written behind a gap of four bytes, and the gap is filled afterwards.
        char *start = out.reserve(4 + Utf8::maxBytes(text));
        const auto length = static_cast<quint32>(Utf8::write(start + 4, text) - start - 4);
        for (int i = 0; i < 4; ++i)
            start[i] = static_cast<char>((length >> (24 - 8 * i)) & 0xff);
        // Only the bytes really used are counted: the length prefix and the encoded text.
        out.advance(4 + length);
        return;
    }
    case BYTEA: {
        const QByteArray &b = v.bytesRef();
        out.putBigEndian<qint32>(static_cast<qint32>(b.size()));
        out.append(b.constData(), b.size());
        return;
    }
    case DATE:
        out.putBigEndian<qint32>(4);
        out.putBigEndian<qint32>(static_cast<qint32>(daysFrom2000(v.toDate())));
        return;
    case TIMESTAMP:
    case TIMESTAMPTZ: {
        const Value::Timestamp ts = v.toTimestamp();
        // Microseconds since 2000-01-01 00:00: 2000-01-02 00:00:01.5 gives 86400000000 + 1000000 +
        // 500000 = 86401500000. Earlier moments come out negative. No zone shift is made, so a
        // timestamptz takes the fields as UTC.
        const qint64 micros = daysFrom2000(ts.date) * 86400000000LL +
                              ((ts.time.hour * 60LL + ts.time.minute) * 60 + ts.time.second) * 1000000LL +
                              ts.time.microsecond;
        out.putBigEndian<qint32>(8);
        out.putBigEndian<qint64>(micros);
        return;
    }
    case NUMERIC:
        writeNumeric(out, v.textRef());
        return;
    // Other types write nothing, not even a length, which would break the row around them; this is
    // why canEncodeBinary must be asked first.
    default:
        break;
    }
}

} // namespace

// Decides on both the column type and the kind and range of the value. Its cases have to match
// those in writeField and hasBinaryForm, so a new type must be added to all three.
bool PostgresTypes::canEncodeBinary(unsigned oid, const Value &v) {
    using K = Value::Kind;
    // A null is only a length of -1, so it needs no support for the type.
    if (v.isNull())
        return true;
    switch (oid) {
    case BOOL:
        return v.kind() == K::Bool;
    case INT2:
        // Out-of-range integers are refused here because writeField would cut them to 16 bits
        // without notice.
        return v.kind() == K::Int && v.toInt() >= -32768 && v.toInt() <= 32767;
    case INT4:
        return v.kind() == K::Int && v.toInt() >= INT32_MIN && v.toInt() <= INT32_MAX;
    case INT8:
        return v.kind() == K::Int;
    case FLOAT8:
        return v.kind() == K::Double;
    case TEXT:
    case VARCHAR:
    case BPCHAR:
        return v.kind() == K::Text || v.kind() == K::Clob;
    case BYTEA:
        return v.kind() == K::Bytes || v.kind() == K::Blob;
    case DATE:
        return v.kind() == K::Date && plainDate(v.toDate());
    case TIMESTAMP:
    case TIMESTAMPTZ:
        // A plain date is also accepted for a timestamp column; it has no time fields to check.
        if (v.kind() == K::Date)
            return plainDate(v.toDate());
        return v.kind() == K::Timestamp && plainDate(v.toTimestamp().date) && plainTime(v.toTimestamp().time);
    case NUMERIC: {
        if (v.kind() != K::Decimal)
            return false;
        DecimalDigits digits;
        // Only the yes or no matters here; writeNumeric scans the text again for the positions.
        return plainDecimal(v.textRef(), digits);
    }
    default:
        return false;
    }
}

void PostgresTypes::encodeBinary(unsigned oid, const Value &v, QByteArray &out) {
    PostgresBinaryWriter writer(out);
    writeField(writer, oid, v);
}

// Speaks for the type alone. A single value can still be refused by canEncodeBinary, for example a
// number too large for INT2.
bool PostgresTypes::hasBinaryForm(unsigned oid) {
    switch (oid) {
    case BOOL:
    case INT2:
    case INT4:
    case INT8:
    case FLOAT8:
    case TEXT:
    case VARCHAR:
    case BPCHAR:
    case BYTEA:
    case DATE:
    case TIMESTAMP:
    case TIMESTAMPTZ:
    case NUMERIC:
        return true;
    default:
        return false;
    }
}

// Both oids and row must hold columnCount entries, in the same column order. Only the row itself
// is written, without the header and end marker of a COPY stream.
void PostgresTypes::encodeBinaryRow(const unsigned *oids, const Value *row, int columnCount, QByteArray &out) {
    PostgresBinaryWriter writer(out);
    writer.putBigEndian<qint16>(static_cast<qint16>(columnCount));
    for (int i = 0; i < columnCount; ++i)
        writeField(writer, oids[i], row[i]);
}

// Writes the array's header and then the fields one after another, picking a single column out of
// rows stored side by side. The elements have the same form as COPY fields, so writeField serves
// both.
void PostgresTypes::encodeBinaryArray(unsigned oid, const Value *rows, int rowCount, int rowWidth, int column,
                                      QByteArray &out) {
    PostgresBinaryWriter writer(out);
    // Kept as an offset, not a pointer, because the buffer may move while the elements are
    // appended.
    const qsizetype header = writer.size();
    writer.putBigEndian<qint32>(1); // dimensions
    writer.putBigEndian<qint32>(0); // has nulls, set below
    writer.putBigEndian<quint32>(oid);
    writer.putBigEndian<qint32>(rowCount);
    writer.putBigEndian<qint32>(1); // lower bound
    bool nulls = false;
    const Value *value = rows + column;
    // Steps a whole row at a time: with rowWidth 3 and column 1 it visits entries 1, 4 and 7.
    for (int r = 0; r < rowCount; ++r, value += rowWidth) {
        nulls = nulls || value->isNull();
        writeField(writer, oid, *value);
    }
    // The null flag is the second 32-bit number, in bytes 4 to 7 of the header; in big-endian
    // order byte 7 is the lowest, so setting it to 1 makes the flag 1.
    if (nulls)
        *writer.at(header + 7) = '\1';
}

// Several server types share one generic code, so the OID cannot be recovered from the result.
// Types without a case, such as JSON, UUID and INTERVAL, become OTHER.
int PostgresTypes::sqlType(unsigned oid) {
    switch (oid) {
    case BOOL:
        return SqlType::BIT;
    case BYTEA:
        return SqlType::BINARY;
    case CHAR_:
        return SqlType::CHAR;
    case NAME:
        return SqlType::VARCHAR;
    case INT8:
        return SqlType::BIGINT;
    case INT2:
        return SqlType::SMALLINT;
    case INT4:
        return SqlType::INTEGER;
    case TEXT:
        return SqlType::VARCHAR;
    case OID:
        // An OID is an unsigned 32-bit number and can exceed what a signed INTEGER holds.
        return SqlType::BIGINT;
    case XML:
        return SqlType::SQLXML;
    case FLOAT4:
        return SqlType::REAL;
    case FLOAT8:
        return SqlType::DOUBLE;
    case MONEY:
        return SqlType::DOUBLE;
    case BPCHAR:
        return SqlType::CHAR;
    case VARCHAR:
        return SqlType::VARCHAR;
    case DATE:
        return SqlType::DATE;
    case TIME:
    case TIMETZ:
        return SqlType::TIME;
    case TIMESTAMP:
    case TIMESTAMPTZ:
        return SqlType::TIMESTAMP;
    case BIT:
        return SqlType::BIT;
    case NUMERIC:
        return SqlType::NUMERIC;
    default:
        return SqlType::OTHER;
    }
}

// Covers more types than sqlType does: JSON, UUID, INTERVAL and VARBIT have a name here although
// their generic code is OTHER.
QString PostgresTypes::typeName(unsigned oid) {
    switch (oid) {
    case BOOL:
        return QStringLiteral("bool");
    case BYTEA:
        return QStringLiteral("bytea");
    case CHAR_:
        return QStringLiteral("char");
    case NAME:
        return QStringLiteral("name");
    case INT8:
        return QStringLiteral("int8");
    case INT2:
        return QStringLiteral("int2");
    case INT4:
        return QStringLiteral("int4");
    case TEXT:
        return QStringLiteral("text");
    case OID:
        return QStringLiteral("oid");
    case JSON:
        return QStringLiteral("json");
    case XML:
        return QStringLiteral("xml");
    case FLOAT4:
        return QStringLiteral("float4");
    case FLOAT8:
        return QStringLiteral("float8");
    case MONEY:
        return QStringLiteral("money");
    case BPCHAR:
        return QStringLiteral("bpchar");
    case VARCHAR:
        return QStringLiteral("varchar");
    case DATE:
        return QStringLiteral("date");
    case TIME:
        return QStringLiteral("time");
    case TIMESTAMP:
        return QStringLiteral("timestamp");
    case TIMESTAMPTZ:
        return QStringLiteral("timestamptz");
    case INTERVAL:
        return QStringLiteral("interval");
    case TIMETZ:
        return QStringLiteral("timetz");
    case BIT:
        return QStringLiteral("bit");
    case VARBIT:
        return QStringLiteral("varbit");
    case NUMERIC:
        return QStringLiteral("numeric");
    case UUID:
        return QStringLiteral("uuid");
    case JSONB:
        return QStringLiteral("jsonb");
    default:
        return QStringLiteral("unknown");
    }
}

// Gives the same codes as sqlType when only the name is known, so the two must be changed
// together. The serial names occur only here and map to the integer types behind them. The
// comparison is case-sensitive.
int PostgresTypes::sqlTypeForName(const QString &name) {
    static const struct {
        const char *name;
        int code;
    } table[] = {{"bool", SqlType::BIT},
                 {"bytea", SqlType::BINARY},
                 {"char", SqlType::CHAR},
                 {"name", SqlType::VARCHAR},
                 {"int8", SqlType::BIGINT},
                 {"int2", SqlType::SMALLINT},
                 {"int4", SqlType::INTEGER},
                 {"text", SqlType::VARCHAR},
                 {"oid", SqlType::BIGINT},
                 {"xml", SqlType::SQLXML},
                 {"float4", SqlType::REAL},
                 {"float8", SqlType::DOUBLE},
                 {"money", SqlType::DOUBLE},
                 {"bpchar", SqlType::CHAR},
                 {"varchar", SqlType::VARCHAR},
                 {"date", SqlType::DATE},
                 {"time", SqlType::TIME},
                 {"timetz", SqlType::TIME},
                 {"timestamp", SqlType::TIMESTAMP},
                 {"timestamptz", SqlType::TIMESTAMP},
                 {"bit", SqlType::BIT},
                 {"numeric", SqlType::NUMERIC},
                 {"serial", SqlType::INTEGER},
                 {"bigserial", SqlType::BIGINT},
                 {"smallserial", SqlType::SMALLINT}};
    // PostgreSQL names an array type after its element with a leading underscore, so "_int4" is an
    // array of int4.
    if (name.startsWith(QLatin1Char('_')))
        return SqlType::ARRAY;
    for (const auto &entry : table)
        if (name == QLatin1String(entry.name))
            return entry.code;
    return SqlType::OTHER;
}

// The bytes need no terminating zero, since length bounds each read. Types without a case, and
// numbers that cannot be parsed, leave the switch and become text at the end.
Value PostgresTypes::decode(unsigned oid, const char *text, int length) {
    switch (oid) {
    case BOOL:
        return Value::fromBool(length > 0 && text[0] == 't');
    case INT2:
    case INT4:
    case INT8:
    case OID: {
        qint64 v = 0;
        // A failed or overflowing parse is not an error; the break leads to the text fallback.
        if (std::from_chars(text, text + length, v).ec == std::errc())
            return Value::fromInt(v);
        break;
    }
    case FLOAT4:
    case FLOAT8: {
        // Wraps the bytes without copying them, which is fine because t is used only for the
        // comparisons below.
        const QByteArray t = QByteArray::fromRawData(text, length);
        if (t == "NaN")
            return Value::fromDouble(std::nan(""));
        if (t == "Infinity")
            return Value::fromDouble(HUGE_VAL);
        if (t == "-Infinity")
            return Value::fromDouble(-HUGE_VAL);
        double d = 0;
        if (std::from_chars(text, text + length, d).ec == std::errc())
            return Value::fromDouble(d);
        break;
    }
    case NUMERIC:
        // NaN, Infinity and -Infinity have no digits, so they are returned as text rather than as
        // a decimal.
        if (length > 0 && (text[0] == 'N' || text[0] == 'I' || (text[0] == '-' && length > 1 && text[1] == 'I')))
            return Value::text(QString::fromLatin1(text, length));
        return Value::decimal(QString::fromLatin1(text, length));
    case BYTEA:
        return Value::bytes(decodeBytea(text, length));
    case DATE: {
        Value::Date d;
        // The exact length matters because isoDate ignores a tail: "0044-03-15 BC" would otherwise
        // be read as a date of our era.
        if (length == 10 && isoDate(text, length, d))
            return Value::date(d);
        const QString s = QString::fromLatin1(text, length);
        if (Value::parseDate(s, d))
            return Value::date(d);
        return Value::text(s);
    }
    case TIME: {
        Value::Time t;
        if (isoTime(text, length, t))
            return Value::time(t);
        const QString s = QString::fromLatin1(text, length);
        if (Value::parseTime(s, t))
            return Value::time(t);
        return Value::text(s);
    }
    case TIMESTAMP:
    case TIMESTAMPTZ: {
        // The session's time zone is UTC, so a timestamptz mostly ends in "+00".
        Value::Timestamp fast;
        // For a timestamptz the three bytes of "+00" are left out of the length, so isoTimestamp
        // sees the plain form. Any other offset takes the slower way below.
        if (oid == TIMESTAMP
                ? isoTimestamp(text, length, fast)
                : length > 3 && std::memcmp(text + length - 3, "+00", 3) == 0 && isoTimestamp(text, length - 3, fast))
            return Value::timestamp(fast);
        QString s = QString::fromLatin1(text, length);
        int offset = 0;
        // On success this also cuts the offset off s, leaving a text that parseTimestamp can be
        // given.
        const bool zoned = oid == TIMESTAMPTZ && splitOffset(s, offset);
        Value::Timestamp ts;
        if (!Value::parseTimestamp(s, ts))
            return Value::text(QString::fromLatin1(text, length));
        if (zoned && offset != 0) {
            QDateTime dt(QDate(ts.date.year, ts.date.month, ts.date.day),
                         QTime(ts.time.hour, ts.time.minute, ts.time.second), Qt::UTC);
            // The offset is seconds east of UTC, so it is subtracted: 2024-01-01 03:00:00+05:30
            // becomes 2023-12-31 21:30:00. The date may change too, hence it is copied back.
            // Offsets are whole seconds, so the microseconds stay as parsed.
            dt = dt.addSecs(-offset);
            ts.date = {dt.date().year(), static_cast<qint8>(dt.date().month()), static_cast<qint8>(dt.date().day())};
            ts.time.hour = static_cast<qint8>(dt.time().hour());
            ts.time.minute = static_cast<qint8>(dt.time().minute());
            ts.time.second = static_cast<qint8>(dt.time().second());
        }
        return Value::timestamp(ts);
    }
    default:
        break;
    }
    return Value::text(QString::fromUtf8(text, length));
}

void PostgresTypes::encodeText(const Value &value, QByteArray &out) {
    switch (value.kind()) {
    // Null has no text form and writes nothing, the same as an empty text, so the caller has to
    // mark nulls in its own way.
    case Value::Kind::Null:
        break;
    case Value::Kind::Bool:
        out.append(value.toBool() ? 't' : 'f');
        break;
    case Value::Kind::Int:
        appendNumber(out, value.toInt());
        break;
    case Value::Kind::Double:
        appendDouble(out, value.toDouble());
        break;
    case Value::Kind::Decimal:
    case Value::Kind::Text:
    case Value::Kind::Clob:
        Utf8::append(out, value.textRef());
        break;
    case Value::Kind::Bytes:
    case Value::Kind::Blob:
        appendHex(out, value.bytesRef(), "\\x");
        break;
    case Value::Kind::Date:
    case Value::Kind::Time:
    case Value::Kind::Timestamp:
        // appendTemporal leaves out as it was when it refuses, so the generic form can simply be
        // appended.
        if (!appendTemporal(out, value))
            appendLatin1(out, value.toString());
        break;
    }
}

// Appends one field without separators. The contents of scratch are replaced whenever a text needs
// escaping, so nothing in it survives the call.
void PostgresTypes::encodeCopy(const Value &value, QByteArray &out, QByteArray &scratch) {
    switch (value.kind()) {
    case Value::Kind::Null:
        out.append("\\N");
        return;
    case Value::Kind::Bytes:
    case Value::Kind::Blob:
        // COPY takes one backslash away when reading, so two are written for the server to see \x.
        appendHex(out, value.bytesRef(), "\\\\x");
        return;
    case Value::Kind::Decimal:
    case Value::Kind::Text:
    case Value::Kind::Clob:
        break;
    // The text of numbers and booleans contains none of the characters COPY escapes, so it can go
    // out unchanged.
    default:
        encodeText(value, out);
        return;
    }
    // Written straight into the row buffer; only a text with characters COPY escapes is rewritten.
    const qsizetype start = out.size();
    Utf8::append(out, value.textRef());
    // These pointers are taken after the append because it may have moved the buffer.
    const char *begin = out.constData() + start;
    const char *end = out.constData() + out.size();
    bool plain = true;
    for (const char *q = begin; q < end && plain; ++q)
        plain = *q != '\\' && *q != '\n' && *q != '\r' && *q != '\t';
    if (plain)
        return;
    // The escaped text is longer and goes back to the same place, so the source must be copied
    // first; begin and end are also not to be used once out is resized.
    scratch = QByteArray(begin, end - begin);
    // Each byte becomes at most two, so double the size is enough and the loop needs no checks.
    out.resize(start + scratch.size() * 2);
    char *p = out.data() + start;
    for (const char c : std::as_const(scratch)) {
        switch (c) {
        case '\\':
            *p++ = '\\';
            *p++ = '\\';
            break;
        case '\n':
            *p++ = '\\';
            *p++ = 'n';
            break;
        case '\r':
            *p++ = '\\';
            *p++ = 'r';
            break;
        case '\t':
            *p++ = '\\';
            *p++ = 't';
            break;
        default:
            *p++ = c;
        }
    }
    // Cuts off the unused room: a three-byte text with one tab gets six bytes and uses four.
    out.resize(p - out.data());
}

} // namespace palvorenth::db
