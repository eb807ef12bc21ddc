/*
 * Checks the text handling behind log output and folder sorting: decoding UTF-8 that may be
 * damaged, trimming white space, and comparing strings by code point. Inputs and results are
 * UTF-16 literals, converted by the wide and str helpers around each call.
 */
#include "FakePlatform.h"
#include "TextCodec.h"
#include "WideString.h"

#include <gtest/gtest.h>

namespace palvorenth::launcher::test {
namespace {

// Passes the byte count along, so a NUL inside the input is decoded like any other character.
std::u16string decoded(const std::string &bytes) {
    return str(TextCodec::fromUtf8(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
}

TEST(TextTest, Utf8DecodingReplacesEachBadByte) {
    const std::vector<std::pair<std::string, std::u16string>> cases = {
        {"plain", u"plain"},
        {"\xC3\xA4\xE2\x82\xAC", u"ä€"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"Fehler \xE4ndern", u"Fehler \uFFFDndern"},       // Latin-1 from a runtime writing the ANSI code page
        {"\xE2\x82", u"\uFFFD\uFFFD"},                     // cut short at the end of the log
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                     // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // past U+10FFFF
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    // Decoding resumes at the byte right after a bad one: E4 would open a three-byte sequence, but
    // the n behind it survives.
    for (const auto &[bytes, expected] : cases) {
        EXPECT_EQ(decoded(bytes), expected);
    }
}

TEST(TextTest, TrimRemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    const std::vector<std::pair<std::u16string, std::u16string>> cases = {
        {u"", u""},
        {u" \t\r\n", u""},
        {u"\r\n  Error: x\n\tat y\r\n\n", u"Error: x\n\tat y"},
        {u"\u00A0\u3000text\u2029\u000B", u"text"},
        {u"\uFEFFtext", u"\uFEFFtext"},
    };
    for (const auto &[input, expected] : cases) {
        EXPECT_EQ(str(TextCodec::trimmed(wide(input))), expected);
    }
}

TEST(TextTest, CodePointOrderIsUtf8ByteOrder) {
    // Upper case before lower case, and a character beyond the basic plane after U+FFxx.
    const std::vector<std::u16string> ascending = {u"JDK", u"Zulu", u"jdk-17", u"jdk-21", u"\uFF21", u"\U0001F600"};
    // Comparing UTF-16 units would fail on the last pair: U+1F600 is stored starting with D83D,
    // which is below FF21.
    for (size_t i = 0; i + 1 < ascending.size(); ++i) {
        EXPECT_LT(wide(ascending[i]).compareCodePoints(wide(ascending[i + 1])), 0) << i;
        EXPECT_GT(wide(ascending[i + 1]).compareCodePoints(wide(ascending[i])), 0) << i;
    }
    EXPECT_EQ(wide(u"jdk").compareCodePoints(wide(u"jdk")), 0);
    EXPECT_LT(wide(u"jdk").compareCodePoints(wide(u"jdk-17")), 0);
}

} // namespace
} // namespace palvorenth::launcher::test
