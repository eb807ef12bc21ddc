/*
 * Pins how PostgresTypes turns a Value into what a PostgreSQL server reads, and turns the server's
 * text back into a Value. Three encodings are covered: text parameters, COPY text and the binary
 * format, the last for single fields and for one column of a batch as an array. canEncodeBinary is
 * the gate before encodeBinary: pairs of type and value it refuses are left to the text format.
 * The encoders append to the caller's buffer, which is why several tests start with bytes already
 * in it. Expected bytes are written out by hand as hex, so a wrong length, sign or byte order
 * shows directly.
 */
#include "db/drivers/postgres/PostgresTypes.h"

#include <cstring>
#include <gtest/gtest.h>

namespace palvorenth::db {

// GoogleTest finds PrintTo through the argument's namespace, and that lookup does not reach into
// the anonymous namespace below, so this has to stay outside it. The kind is printed first because
// two values of different kinds can have the same text, as with a date and the text kept for an
// unusual one.
inline void PrintTo(const Value &value, std::ostream *out) {
    *out << static_cast<int>(value.kind()) << ':' << value.toString().toStdString();
}

namespace {

// The forms the server reads back, for the text parameters and for COPY's text format.
TEST(PostgresTypesTest, EncodesValuesForParametersAndCopy) {
    struct Case {
        const char *label;
        Value value;
        QByteArray text;
        QByteArray copy;
    };
    // Years are padded to four digits after any sign, so 33 gives 0033 and -44 gives -0044. A
    // fraction is written with all six digits or left out when it is zero. COPY uses the backslash
    // as its escape, so tabs, line ends and backslashes change there, and the \x in front of bytes
    // gets a second backslash. Null and empty text both append nothing as a parameter, so the
    // caller has to mark null itself; COPY tells them apart with \N.
    const Case cases[] = {
        {"timestamp with microseconds", Value::timestamp({{2024, 2, 29}, {23, 59, 58, 123456}}),
         "2024-02-29 23:59:58.123456", "2024-02-29 23:59:58.123456"},
        {"timestamp, one microsecond", Value::timestamp({{1970, 1, 1}, {0, 0, 0, 1}}), "1970-01-01 00:00:00.000001",
         "1970-01-01 00:00:00.000001"},
        {"timestamp, whole second", Value::timestamp({{2000, 12, 31}, {9, 5, 7, 0}}), "2000-12-31 09:05:07",
         "2000-12-31 09:05:07"},
        {"early year padded", Value::date({33, 4, 3}), "0033-04-03", "0033-04-03"},
        {"year before 1", Value::date({-44, 3, 15}), "-0044-03-15", "-0044-03-15"},
        {"time", Value::time({7, 0, 9, 500000}), "07:00:09.500000", "07:00:09.500000"},
        {"plain text", Value::text(QStringLiteral("customer name 12")), "customer name 12", "customer name 12"},
        {"thai and emoji", Value::text(QStringLiteral("ภาษาไทย 😀")), QStringLiteral("ภาษาไทย 😀").toUtf8(),
         QStringLiteral("ภาษาไทย 😀").toUtf8()},
        {"characters COPY escapes", Value::text(QStringLiteral("a\tb\nc\rd\\e ไทย")),
         QStringLiteral("a\tb\nc\rd\\e ไทย").toUtf8(), QStringLiteral("a\\tb\\nc\\rd\\\\e ไทย").toUtf8()},
        {"empty text", Value::text(QStringLiteral("")), "", ""},
        {"decimal", Value::decimal(QStringLiteral("-12345678901234567890123456789012345678")),
         "-12345678901234567890123456789012345678", "-12345678901234567890123456789012345678"},
        {"bytes", Value::bytes(QByteArray("\x00\xff\x10", 3)), "\\x00ff10", "\\\\x00ff10"},
        {"boolean", Value::fromBool(false), "f", "f"},
        {"null", Value::null(0), "", "\\N"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Appends after what is already in the buffer, as a row is built.
        QByteArray text("x|"), copy("x|"), scratch;
        // The expected results below keep the leading x|, so an encoder that cleared or overwrote
        // the buffer would fail.
        PostgresTypes::encodeText(c.value, text);
        PostgresTypes::encodeCopy(c.value, copy, scratch);
        EXPECT_EQ(text, "x|" + c.text);
        EXPECT_EQ(copy, "x|" + c.copy);
    }
}

// Dates and times as the server writes them (DateStyle ISO, TimeZone UTC), including the shapes that
// must not be taken for the plain ISO form.
TEST(PostgresTypesTest, DecodesServerDateAndTimeForms) {
    // The server's fixed type OIDs. decode picks the form to expect from them, since the same
    // characters can mean different things for different types.
    constexpr unsigned DATE = 1082, TIME = 1083, TIMESTAMP = 1114, TIMESTAMPTZ = 1184;
    struct Case {
        unsigned oid;
        const char *text;
        Value expected;
    };
    // A short fraction is scaled to microseconds: .5 is 500000 and .25 is 250000. An offset is
    // taken off to reach UTC, so 01:30 on 1 March at +05:30 becomes 20:00 on 29 February. Forms
    // with no plain date, such as BC years, infinity or month 13, come back as the server's text
    // so that nothing is lost. Hour 24 is a valid time of day for the server and is kept as 24.
    const Case cases[] = {
        {TIMESTAMP, "2024-02-29 23:59:58.123456", Value::timestamp({{2024, 2, 29}, {23, 59, 58, 123456}})},
        {TIMESTAMP, "1970-01-01 00:00:00.000001", Value::timestamp({{1970, 1, 1}, {0, 0, 0, 1}})},
        {TIMESTAMP, "2000-12-31 09:05:07.5", Value::timestamp({{2000, 12, 31}, {9, 5, 7, 500000}})},
        {TIMESTAMP, "2000-12-31 09:05:07", Value::timestamp({{2000, 12, 31}, {9, 5, 7, 0}})},
        {TIMESTAMP, "12345-01-02 03:04:05", Value::timestamp({{12345, 1, 2}, {3, 4, 5, 0}})},
        {TIMESTAMP, "0044-03-15 12:00:00 BC", Value::text(QStringLiteral("0044-03-15 12:00:00 BC"))},
        {TIMESTAMP, "infinity", Value::text(QStringLiteral("infinity"))},
        {TIMESTAMPTZ, "2024-02-29 23:59:58.25+00", Value::timestamp({{2024, 2, 29}, {23, 59, 58, 250000}})},
        {TIMESTAMPTZ, "2024-03-01 01:30:00+05:30", Value::timestamp({{2024, 2, 29}, {20, 0, 0, 0}})},
        {DATE, "1999-12-31", Value::date({1999, 12, 31})},
        {DATE, "0001-01-01 BC", Value::text(QStringLiteral("0001-01-01 BC"))},
        {DATE, "1999-13-01", Value::text(QStringLiteral("1999-13-01"))},
        {TIME, "24:00:00", Value::time({24, 0, 0, 0})},
        {TIME, "07:00:09.000123", Value::time({7, 0, 9, 123})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PostgresTypes::decode(c.oid, c.text, static_cast<int>(std::strlen(c.text))), c.expected);
    }
}

// COPY's binary fields (length, then the bytes in network order), checked byte for byte against the
// server's own representation of each value.
TEST(PostgresTypesTest, EncodesBinaryCopyFields) {
    constexpr unsigned BOOL = 16, BYTEA = 17, INT8 = 20, INT2 = 21, INT4 = 23, VARCHAR = 1043, DATE = 1082,
                       TIMESTAMP = 1114, NUMERIC = 1700;
    struct Case {
        const char *label;
        unsigned oid;
        Value value;
        const char *hex;
    };
    // Lengths count bytes, so two characters can give 7, and null is length -1 with nothing after
    // it. Dates count days from 2000-01-01: 29 February 2024 is day 8825, hex 2279. Timestamps
    // count microseconds from the same day and go negative before it. A numeric holds group count,
    // weight, sign and scale, then groups of four decimal digits: 1.50 is groups 1 and 5000,
    // weight 0, scale 2. Zero groups at either end are dropped, inner ones stay, and zero loses
    // its minus sign but keeps its scale.
    const Case cases[] = {
        {"null", INT4, Value::null(0), "ffffffff"},
        {"true", BOOL, Value::fromBool(true), "0000000101"},
        {"int2", INT2, Value::fromInt(-2), "00000002fffe"},
        {"int4", INT4, Value::fromInt(100000), "00000004000186a0"},
        {"int8", INT8, Value::fromInt(-9223372036854775807LL), "000000088000000000000001"},
        {"utf-8 text", VARCHAR, Value::text(QStringLiteral("ก😀")), "00000007e0b881f09f9880"},
        {"bytes", BYTEA, Value::bytes(QByteArray("\x00\xff", 2)), "0000000200ff"},
        {"leap day", DATE, Value::date({2024, 2, 29}), "0000000400002279"},
        {"before 2000, microseconds", TIMESTAMP, Value::timestamp({{1970, 1, 1}, {0, 0, 0, 123456}}),
         "00000008fffca2fec4ca0240"},
        {"decimal with scale", NUMERIC, Value::decimal(QStringLiteral("1.50")),
         "0000000c00020000000000020001"
         "1388"},
        {"tiny negative", NUMERIC, Value::decimal(QStringLiteral("-0.000001")), "0000000a0001fffe400000060064"},
        {"zero", NUMERIC, Value::decimal(QStringLiteral("0")), "000000080000000000000000"},
        {"trailing zero groups", NUMERIC, Value::decimal(QStringLiteral("10000")), "0000000a00010001000000000001"},
        {"fraction only", NUMERIC, Value::decimal(QStringLiteral("0.5")),
         "0000000a"
         "0001ffff000000011388"},
        {"leading and trailing zeros", NUMERIC, Value::decimal(QStringLiteral("00012.3400")),
         "0000000c"
         "0002000000000004000c0d48"},
        {"no whole digits, negative", NUMERIC, Value::decimal(QStringLiteral("-.5")),
         "0000000a"
         "0001ffff400000011388"},
        {"negative zero with scale", NUMERIC, Value::decimal(QStringLiteral("-0.00")),
         "00000008"
         "0000000000000002"},
        {"zero groups inside", NUMERIC, Value::decimal(QStringLiteral("123456789.000000001")),
         "00000014"
         "0006000200000009000109291a850000000003e8"},
        {"38 digits", NUMERIC, Value::decimal(QStringLiteral("12345678901234567890123456789012345678")),
         "0000001c"
         "000a"
         "0009"
         "0000"
         "0000"
         "000c"
         "0d80"
         "1ed2"
         "04d2"
         "162e"
         "2334"
         "0d80"
         "1ed2"
         "04d2"
         "162e"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // encodeBinary is meant for pairs that pass this check, so a refusal stops the test here
        // instead of encoding anyway.
        ASSERT_TRUE(PostgresTypes::canEncodeBinary(c.oid, c.value));
        QByteArray out;
        PostgresTypes::encodeBinary(c.oid, c.value, out);
        EXPECT_EQ(out.toHex(), QByteArray(c.hex));
    }
}

// One column of a batch as a binary array, written after what the buffer already holds: the header
// (one dimension, the null flag, the element type, the count, lower bound 1), then each field.
TEST(PostgresTypesTest, EncodesAColumnOfRowsAsABinaryArray) {
    constexpr unsigned INT4 = 23, VARCHAR = 1043;
    // The batch is stored row by row, so with two columns the value for row r and column c is at r
    // * 2 + c. The calls below pass 3 rows, 2 columns and the column to pick: column 0 gives 7, -1
    // and 65536, column 1 gives a, null and the Thai letter.
    const Value rows[] = {Value::fromInt(7),     Value::text(QStringLiteral("a")), //
                          Value::fromInt(-1),    Value::null(0),                   //
                          Value::fromInt(65536), Value::text(QStringLiteral("ไ"))};
    QByteArray numbers("x|"), texts;
    PostgresTypes::encodeBinaryArray(INT4, rows, 3, 2, 0, numbers);
    PostgresTypes::encodeBinaryArray(VARCHAR, rows, 3, 2, 1, texts);
    // 787c is the x| already in the buffer. No value in this column is null, so the flag word is
    // 0; the element type 23 is hex 17.
    EXPECT_EQ(numbers.toHex(), QByteArray("787c") +
                                   "00000001"
                                   "00000000"
                                   "00000017"
                                   "00000003"
                                   "00000001" +
                                   "0000000400000007"
                                   "00000004ffffffff"
                                   "0000000400010000");
    // The null in the middle row sets the flag word to 1 and is written as length -1. It still
    // counts as an element, so the count stays 3 and later rows keep their place.
    EXPECT_EQ(texts.toHex(), QByteArray("00000001"
                                        "00000001"
                                        "00000413"
                                        "00000003"
                                        "00000001") +
                                 "0000000161"
                                 "ffffffff"
                                 "00000003e0b984");
}

// Values whose binary form would not read back as their text form does: left to the text format, where
// the server accepts or refuses them itself.
TEST(PostgresTypesTest, LeavesInexactPairingsToTheTextFormat) {
    constexpr unsigned INT4 = 23, FLOAT4 = 700, UUID = 2950, DATE = 1082, TIMESTAMP = 1114, NUMERIC = 1700;
    struct Case {
        const char *label;
        unsigned oid;
        Value value;
    };
    // 1 << 31 is 2147483648, one more than an int4 holds, and would wrap to a negative number. The
    // double 0.1 would be rounded again on its way to float4. 2023 has no 29 February, so counting
    // days would quietly turn it into 1 March. The last row shows that the kind of the value
    // matters as well as its size: 5 is refused for numeric because it is an integer and not a
    // decimal.
    const Case cases[] = {
        {"int beyond int4", INT4, Value::fromInt(1LL << 31)},
        {"text into int", INT4, Value::text(QStringLiteral("12"))},
        {"double into float4", FLOAT4, Value::fromDouble(0.1)},
        {"type without a binary writer", UUID, Value::text(QStringLiteral("00000000-0000-0000-0000-000000000000"))},
        {"no such day", DATE, Value::date({2023, 2, 29})},
        {"year before 1", DATE, Value::date({-44, 3, 15})},
        {"hour 24", TIMESTAMP, Value::timestamp({{2024, 1, 1}, {24, 0, 0, 0}})},
        {"exponent", NUMERIC, Value::decimal(QStringLiteral("1e5"))},
        {"integer into numeric", NUMERIC, Value::fromInt(5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(PostgresTypes::canEncodeBinary(c.oid, c.value));
    }
}

} // namespace
} // namespace palvorenth::db
