// The localisation service: lookups, message formatting, language switches and texts that follow them.
#include "i18n/I18n.h"

#include "model/ConflictMode.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

using palvorenth::ConflictMode;
using palvorenth::I18n;

namespace {

// Comparing std::string makes a failed check print the text in a readable form, Thai included.
std::string str(const QString &text) {
    return text.toStdString();
}

// Every test starts and ends in English, whatever the one before it left behind.
class I18nTest : public ::testing::Test {
protected:
    // The language is one setting shared by the whole process, so a test that stops halfway in
    // Thai would otherwise change the results of the next one.
    void SetUp() override { I18n::setLocale(I18n::LOCALE_EN); }
    void TearDown() override { I18n::setLocale(I18n::LOCALE_EN); }
};

} // namespace

TEST_F(I18nTest, LooksUpTextsAndMarksUnknownKeys) {
    // An unknown key comes back between exclamation marks, which keeps it visible on screen
    // without raising an error. Arguments make no difference to that.
    EXPECT_EQ(str(I18n::get("x.y")), "!x.y!");
    EXPECT_EQ(str(I18n::get("x.y", 1)), "!x.y!");
    EXPECT_FALSE(I18n::has("x.y"));

    EXPECT_EQ(str(I18n::get("rule.stat.total", 5)), "Total: 5 Rules");
    // Without arguments the pattern comes back untouched, placeholders and quotes included.
    EXPECT_EQ(str(I18n::get("rule.stat.total")), "Total: {0} Rules");
    EXPECT_EQ(str(I18n::get("update.latest.title")), "You're Up to Date!");
    // Numbers take the digit grouping of the regional settings (en_US in the tests).
    EXPECT_EQ(str(I18n::get("summary.dry_run.done", 3, 12345)),
              "Dry-Run finished for 3 tables. Verified 12,345 records.");
    // A placeholder without an argument stays as written.
    EXPECT_EQ(str(I18n::get("dialog.error.header", QStringLiteral("ORDERS"))), "Error processing ORDERS ({1})");
}

TEST(I18nFormatTest, FollowsMessageFormattingRules) {
    struct Case {
        const char *pattern;
        QVariantList arguments;
        const char *expected;
    };
    // The rows cover, in turn, order and reuse of arguments, missing arguments, quoting, malformed
    // placeholders and number output. A doubled quote gives one quote, inside a quoted part as
    // well as outside. Whole doubles lose their fraction, so 2.0 prints as 2, and an empty variant
    // prints as null.
    const std::vector<Case> cases = {
        {"{1} before {0}", {"a", "b"}, "b before a"},
        {"{0} and {0} again", {"x"}, "x and x again"},
        {"{0} and {1} and {2}", {"x"}, "x and {1} and {2}"},
        {"It''s {0}", {"x"}, "It's x"},
        {"'{0}' is literal, {0} is not", {"x"}, "{0} is literal, x is not"},
        {"'It''s quoted' {0}", {"x"}, "It's quoted x"},
        // A lone quote swallows everything after it: why bundle texts with placeholders write ''.
        {"Don't {0}", {"x"}, "Dont {0}"},
        {"{name} and {0}", {"x"}, "{name} and x"},
        {"unclosed {0", {"x"}, "unclosed {0"},
        {"{0} rows", {1234567}, "1,234,567 rows"},
        {"{0} rows", {qint64(-9876543210LL)}, "-9,876,543,210 rows"},
        {"{0}", {1234.5}, "1,234.5"},
        {"{0}", {2.0}, "2"},
        {"{0}", {QVariant()}, "null"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(str(I18n::format(QString::fromUtf8(c.pattern), c.arguments)), c.expected) << c.pattern;
    }
}

TEST(I18nParseTest, ReadsTheBundleFormat) {
    // Each line carries one trap: a byte order mark before the first key, Windows line ends,
    // comments with and without indentation, and an empty line. The doubled backslash puts a
    // backslash and an n into the content, which the parser has to turn into a real line break.
    const QString content = QStringLiteral("\uFEFFfirst=one\r\n"
                                           "# comment\r\n"
                                           "\n"
                                           "   # indented comment\n"
                                           "  spaced.key  =   leading blanks go, trailing stay  \n"
                                           "multi=line one\\nline two\n"
                                           "equals=a=b\n"
                                           "thai=ภาษาไทย 🌐\n");
    const I18n::Bundle bundle = I18n::parseBundle(content);
    const QStringList expectedKeys = {"first", "spaced.key", "multi", "equals", "thai"};
    // The key list keeps the order of the content, and comments and blank lines leave no entry.
    EXPECT_EQ(bundle.keys, expectedKeys);
    // Shows that both the byte order mark and the carriage return are gone: with the mark left in,
    // the key would not be found under "first".
    EXPECT_EQ(str(bundle.texts.value("first")), "one");
    EXPECT_EQ(str(bundle.texts.value("spaced.key")), "leading blanks go, trailing stay  ");
    EXPECT_EQ(str(bundle.texts.value("multi")), "line one\nline two");
    // Only the first equals sign separates key and text, so "equals=a=b" gives the text "a=b".
    EXPECT_EQ(str(bundle.texts.value("equals")), "a=b");
    EXPECT_EQ(str(bundle.texts.value("thai")), "ภาษาไทย 🌐");
}

TEST_F(I18nTest, ToggleSwitchesToThaiAndBackToTheSameTexts) {
    const QStringList keys = {"app.title", "conn.test.btn", "common.error.prefix", "dialog.unsaved.dont_save"};
    QStringList before;
    for (const QString &key : keys) {
        before.append(I18n::get(key));
    }
    // Toggling depends on the current language, so starting in Thai would turn every expectation
    // below around.
    ASSERT_FALSE(I18n::isThai());

    I18n::toggleLanguage();
    EXPECT_TRUE(I18n::isThai());
    EXPECT_EQ(QLocale::languageToCode(I18n::getLocale().language()), QStringLiteral("th"));
    EXPECT_EQ(str(I18n::get("conn.test.btn")), "ทดสอบการเชื่อมต่อ");
    EXPECT_EQ(str(I18n::get("rule.stat.total", 5)), "ทั้งหมด: 5 กฎ");
    EXPECT_EQ(str(I18n::get("x.y")), "!x.y!");

    I18n::toggleLanguage();
    EXPECT_FALSE(I18n::isThai());
    QStringList after;
    for (const QString &key : keys) {
        after.append(I18n::get(key));
    }
    EXPECT_EQ(after, before);
}

TEST_F(I18nTest, BindingFollowsEachLanguageChangeOnce) {
    // The binding keeps the key and the argument 5 and formats them again after a language change,
    // so the number is still there in the Thai text.
    const auto binding = I18n::createStringBinding(QStringLiteral("rule.stat.total"), {5});
    EXPECT_EQ(str(binding->value()), "Total: 5 Rules");
    QStringList seen;
    QObject::connect(binding.get(), &palvorenth::StringBinding::changed,
                     [&seen](const QString &text) { seen.append(text); });
    int localeSignals = 0;
    // The binding serves as the context object, so this connection ends with it. The notifier
    // outlives the test body, and the language reset in TearDown could otherwise call a lambda
    // whose counter no longer exists.
    QObject::connect(I18n::localeProperty(), &palvorenth::LocaleNotifier::localeChanged, binding.get(),
                     [&localeSignals] { ++localeSignals; });

    I18n::setLocale(I18n::LOCALE_TH);
    // Stops here if no change arrived, because the next line reads the last entry of the list.
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(str(seen.last()), "ทั้งหมด: 5 กฎ");
    EXPECT_EQ(str(binding->value()), "ทั้งหมด: 5 กฎ");

    // Setting the current language again changes nothing and tells nobody.
    I18n::setLocale(QLocale(QLocale::Thai, QLocale::Thailand));
    EXPECT_EQ(seen.size(), 1);
    // Counts the notifier's own signal, which shows that the repeated setting is stopped at its
    // origin and not merely filtered out by the binding.
    EXPECT_EQ(localeSignals, 1);

    I18n::setLocale(I18n::LOCALE_EN);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(str(seen.last()), "Total: 5 Rules");
}

TEST_F(I18nTest, ConflictModeDescriptionsComeFromTheBundle) {
    const std::vector<std::pair<ConflictMode, std::pair<const char *, const char *>>> cases = {
        {ConflictMode::DROP_AND_RECREATE, {"Drop & Recreate Tables", "ลบและสร้างตารางใหม่"}},
        {ConflictMode::TRUNCATE_ONLY, {"Truncate Data Only (Keep DDL)", "ล้างเฉพาะข้อมูล (คงโครงสร้าง DDL)"}},
        {ConflictMode::SKIP_EXISTING, {"Skip Existing Tables", "ข้ามตารางที่มีอยู่แล้ว"}},
    };
    for (const auto &[mode, texts] : cases) {
        EXPECT_EQ(str(mode.getDescription()), texts.first) << str(mode.name());
        EXPECT_EQ(str(mode.toString()), texts.first) << str(mode.name());
    }
    I18n::setLocale(I18n::LOCALE_TH);
    // These are the same mode objects as in the English pass, created before the switch. Their
    // Thai texts show that a description is looked up on each call and not stored with the mode.
    for (const auto &[mode, texts] : cases) {
        EXPECT_EQ(str(mode.getDescription()), texts.second) << str(mode.name());
    }
}
