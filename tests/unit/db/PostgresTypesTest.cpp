#include "db/drivers/postgres/PostgresTypes.h"

#include <cstring>
#include <gtest/gtest.h>

namespace palvorenth::db {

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
        PostgresTypes::encodeText(c.value, text);
        PostgresTypes::encodeCopy(c.value, copy, scratch);
        EXPECT_EQ(text, "x|" + c.text);
        EXPECT_EQ(copy, "x|" + c.copy);
    }
}

// Dates and times as the server writes them (DateStyle ISO, TimeZone UTC), including the shapes that
// must not be taken for the plain ISO form.
TEST(PostgresTypesTest, DecodesServerDateAndTimeForms) {
    constexpr unsigned DATE = 1082, TIME = 1083, TIMESTAMP = 1114, TIMESTAMPTZ = 1184;
    struct Case {
        unsigned oid;
        const char *text;
        Value expected;
    };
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

} // namespace
} // namespace palvorenth::db
