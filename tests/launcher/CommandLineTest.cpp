/*
 * Tests both directions of the Windows command line: turning arguments into one quoted string and
 * splitting such a string again. One table fixes the exact quoted form, another fixes what the
 * parser returns, and a round trip between them checks that build and parse agree. Two helpers
 * convert to standard strings so that gtest can compare the results.
 */
#include "CommandLine.h"

#include "FakePlatform.h"

#include <gtest/gtest.h>

namespace palvorenth::launcher::test {
namespace {

std::vector<std::u16string> parsed(const std::u16string &line) {
    const Array<WideString> arguments = CommandLine::parse(line.c_str());
    std::vector<std::u16string> result;
    for (size_t i = 0; i < arguments.size(); ++i) {
        result.push_back(str(arguments[i]));
    }
    return result;
}

std::u16string quoted(const std::u16string &argument) {
    WideString out;
    CommandLine::appendQuoted(out, wide(argument));
    return str(out);
}

TEST(CommandLineTest, QuotesOnlyWhatTheParserWouldOtherwiseChange) {
    // Quotes are added around empty text, blanks and tabs. Backslashes are doubled only in front
    // of a quote, including the added closing one, and a literal quote gets one more. Two
    // backslashes and a quote thus become five backslashes and a quote, while \\server\share stays
    // as it is.
    const std::vector<std::pair<std::u16string, std::u16string>> cases = {
        {u"plain", u"plain"},
        {u"", u"\"\""},
        {u"two words", u"\"two words\""},
        {u"tab\there", u"\"tab\there\""},
        {u"say \"hi\"", u"\"say \\\"hi\\\"\""},
        {u"a\"b", u"a\\\"b"},
        {u"C:\\path\\", u"C:\\path\\"},
        {u"C:\\my path\\", u"\"C:\\my path\\\\\""},
        {u"C:\\my path\\\\", u"\"C:\\my path\\\\\\\\\""},
        {u"back\\\\\"quote", u"back\\\\\\\\\\\"quote"},
        {u"C:\\a b\\c", u"\"C:\\a b\\c\""},
        {u"\\\\server\\share", u"\\\\server\\share"},
        {u"-Dx=ä €", u"\"-Dx=ä €\""},
    };
    for (const auto &[argument, expected] : cases) {
        EXPECT_EQ(quoted(argument), expected);
    }
}

TEST(CommandLineTest, BuiltLineParsesBackToTheSameArguments) {
    // The first entry is read back by the program name's rules, which know no escapes, so the
    // difficult texts stand after it.
    const std::vector<std::u16string> arguments = {
        u"C:\\Program Files\\Java\\bin\\javaw.exe",
        u"-jar",
        u"C:\\Apps\\palvorenth.jar",
        u"",
        u"with blank",
        u"trailing\\",
        u"blank and trailing \\",
        u"\"",
        u"\\\"",
        u"a\\\\b",
        u"  ",
        u"\t",
        u"x\"\"y",
    };
    Array<WideString> list;
    for (const std::u16string &argument : arguments) {
        list.push(wide(argument));
    }
    EXPECT_EQ(parsed(str(CommandLine::build(list))), arguments);
}

TEST(CommandLineTest, ParsesLikeTheMicrosoftRuntime) {
    struct Case {
        std::u16string line;
        std::vector<std::u16string> arguments;
    };
    // Before a quote, each pair of backslashes gives one. A left-over backslash makes the quote
    // literal: three give \" and two give one backslash and open a quoted part. A doubled quote
    // inside quotes yields one quote character.
    const std::vector<Case> cases = {
        {u"", {}},
        {u"Palvorenth.exe", {u"Palvorenth.exe"}},
        // The program name knows no escapes: a backslash before its closing quote stays.
        {u"\"C:\\My Apps\\Palvorenth.exe\" a", {u"C:\\My Apps\\Palvorenth.exe", u"a"}},
        {u"\"C:\\dir\\\"x y", {u"C:\\dir\\x", u"y"}},
        {u"p  a\t\tb  ", {u"p", u"a", u"b"}},
        {u"p \"a b\" c", {u"p", u"a b", u"c"}},
        {u"p a\\\\\\\"b", {u"p", u"a\\\"b"}},
        {u"p a\\\\\"b c\"", {u"p", u"a\\b c"}},
        {u"p a\\b\\\\", {u"p", u"a\\b\\\\"}},
        {u"p \"\"", {u"p", u""}},
        {u"p \"a\"\"b\"", {u"p", u"a\"b"}},
        {u"p \"unterminated arg", {u"p", u"unterminated arg"}},
        {u"p ab\"c d\"e", {u"p", u"abc de"}},
    };
    for (const Case &c : cases) {
        // The lines in this table are plain ASCII, so cutting each character down to one byte
        // keeps the failure message readable.
        EXPECT_EQ(parsed(c.line), c.arguments) << std::string(c.line.begin(), c.line.end());
    }
}

} // namespace
} // namespace palvorenth::launcher::test
