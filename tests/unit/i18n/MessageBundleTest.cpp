// The two shipped message bundles: same keys in the same order, same placeholders, texts that survive
// message formatting, and the families in the order the screens expect them.
#include "i18n/I18n.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using palvorenth::I18n;

namespace {

// Each bundle is read from the Qt resources once and kept both as raw text and as parsed keys and
// texts. The raw form is needed because the parser folds duplicate keys, which only a count of the
// lines can reveal. Most loops walk the English keys and look up the Thai text by key, so they
// depend on the first test to show that both key lists are equal. The fixed totals and family
// sizes have to change together with the bundles.
struct LoadedBundle {
    QString raw;
    I18n::Bundle parsed;
};

// ADD_FAILURE records the problem without leaving the function, which FAIL could not do here
// because a value is returned. The caller then gets an empty bundle.
LoadedBundle load(const QString &language) {
    QFile file(QStringLiteral(":/i18n/messages_%1.properties").arg(language));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "bundle resource missing: " << file.fileName().toStdString();
        return {};
    }
    LoadedBundle bundle;
    bundle.raw = QString::fromUtf8(file.readAll());
    bundle.parsed = I18n::parseBundle(bundle.raw);
    return bundle;
}

// Loaded on first use and kept until the program ends, so references into it stay valid. A failed
// load is kept as well and reported only in the test that first asked for it.
const LoadedBundle &english() {
    static const LoadedBundle bundle = load(QStringLiteral("en"));
    return bundle;
}

const LoadedBundle &thai() {
    static const LoadedBundle bundle = load(QStringLiteral("th"));
    return bundle;
}

// A set, because a translation may reorder or repeat placeholders: "{1}: {0}, {1}" and "{0} {1}"
// both give 0 and 1.
QSet<int> placeholderNumbers(const QString &text) {
    static const QRegularExpression placeholder(QStringLiteral("\\{(\\d+)\\}"));
    QSet<int> numbers;
    for (const auto &match : placeholder.globalMatch(text)) {
        numbers.insert(match.captured(1).toInt());
    }
    return numbers;
}

// Entry lines as written, before the parser folds duplicates into one key.
int entryLineCount(const QString &raw) {
    int count = 0;
    for (const QString &line : raw.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        // Blank lines, comments and lines without an equals sign are not entries.
        if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char('#')) && trimmed.contains(QLatin1Char('='))) {
            ++count;
        }
    }
    return count;
}

// GoogleTest prints a std::string as readable text when a comparison fails.
std::string str(const QString &text) {
    return text.toStdString();
}

} // namespace

TEST(MessageBundleTest, BothBundlesHoldTheSameKeysInTheSameOrderWithoutDuplicates) {
    const QStringList &en = english().parsed.keys;
    const QStringList &th = thai().parsed.keys;
    // Comparing the bundles with each other would not notice a key dropped from both; the fixed
    // total does.
    EXPECT_EQ(en.size(), 464);
    EXPECT_EQ(entryLineCount(english().raw), en.size()) << "a key is written twice in the English bundle";
    EXPECT_EQ(entryLineCount(thai().raw), th.size()) << "a key is written twice in the Thai bundle";
    // Stops the test here, since the checks after it take these lists as the reference.
    ASSERT_EQ(en, th);
    // What the running service loads is what the files hold.
    EXPECT_EQ(I18n::bundleKeys(I18n::LOCALE_EN), en);
    EXPECT_EQ(I18n::bundleKeys(I18n::LOCALE_TH), th);
}

TEST(MessageBundleTest, FamiliesComeInOneGroupEachWithTheirKeyCounts) {
    // The order matters as well as the sizes. The sizes add up to the 464 keys expected above, so
    // adding a key means changing both numbers.
    const std::vector<std::pair<QString, int>> expected = {
        {"app", 9},     {"tab", 4},      {"conn", 33},    {"schema", 76},  {"rule", 57},
        {"dash", 61},   {"wizard", 22},  {"profile", 17}, {"splash", 8},   {"ending", 61},
        {"console", 7}, {"common", 4},   {"dialog", 17},  {"progress", 5}, {"toolbar", 10},
        {"about", 6},   {"summary", 44}, {"support", 10}, {"update", 13},
    };
    std::vector<std::pair<QString, int>> runs;
    for (const QString &key : english().parsed.keys) {
        // The part before the first dot: "app.lang.switch" belongs to "app".
        const QString family = key.section(QLatin1Char('.'), 0, 0);
        // Compares with the last run only. A family that comes back after another one therefore
        // opens a second run, and the number of runs no longer matches.
        if (runs.empty() || runs.back().first != family) {
            runs.emplace_back(family, 0);
        }
        ++runs.back().second;
    }
    // Must be fatal, because the loop below indexes runs by the size of expected.
    ASSERT_EQ(runs.size(), expected.size()) << "a family is split into several groups or one is missing";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(str(runs[i].first), str(expected[i].first)) << "group " << i;
        EXPECT_EQ(runs[i].second, expected[i].second) << str(expected[i].first);
    }
}

TEST(MessageBundleTest, EveryKeyHasTheSamePlaceholdersAndTrailingBlankInBothLanguages) {
    int withPlaceholders = 0;
    for (const QString &key : english().parsed.keys) {
        const QString en = english().parsed.texts.value(key);
        // A key without a Thai entry yields an empty string here and fails the check for blank
        // texts.
        const QString th = thai().parsed.texts.value(key);
        EXPECT_FALSE(en.trimmed().isEmpty()) << str(key);
        EXPECT_FALSE(th.trimmed().isEmpty()) << str(key);
        EXPECT_EQ(placeholderNumbers(en), placeholderNumbers(th)) << str(key);
        // A text that ends in a blank is joined to what follows it ("Error: " + message).
        EXPECT_EQ(en.endsWith(QLatin1Char(' ')), th.endsWith(QLatin1Char(' '))) << str(key);
        if (!placeholderNumbers(en).isEmpty()) {
            ++withPlaceholders;
        }
    }
    // Counted over the English texts. It also shows that the placeholder pattern finds something,
    // as two empty sets would compare equal above.
    EXPECT_EQ(withPlaceholders, 66);
}

// A single quote in a text with placeholders opens a quoted section: placeholders after it stay unfilled and
// the quote itself vanishes. Formatting with markers must give back the text with only the markers changed.
TEST(MessageBundleTest, TextsWithPlaceholdersSurviveMessageFormatting) {
    // Goes through pointers, so the bundles are not copied.
    for (const LoadedBundle *bundle : {&english(), &thai()}) {
        for (const QString &key : bundle->parsed.keys) {
            const QString text = bundle->parsed.texts.value(key);
            const QSet<int> numbers = placeholderNumbers(text);
            if (numbers.isEmpty()) {
                continue;
            }
            QVariantList markers;
            QString expected = text;
            // A doubled quote is how a message pattern writes a single one, so "it''s {0}" must
            // come out with one quote and the marker.
            expected.replace(QStringLiteral("''"), QStringLiteral("'"));
            // Covers {0} to {3}. A higher number would get no marker on either side of the
            // comparison, so the bound has to grow with it.
            for (int n = 0; n < 4; ++n) {
                const QString marker = QStringLiteral("<arg%1>").arg(n);
                markers.append(marker);
                expected.replace(QStringLiteral("{%1}").arg(n), marker);
            }
            EXPECT_EQ(str(I18n::format(text, markers)), str(expected)) << str(key);
        }
    }
}

TEST(MessageBundleTest, ThaiTextsAreTranslated) {
    // Names and symbols that read the same in both languages.
    const QSet<QString> same = {"app.name", "splash.title", "schema.col.index", "summary.col.index"};
    // The range holds Thai letters, signs and digits. One match is enough, so texts that mix in
    // Latin names still pass.
    static const QRegularExpression thaiLetter(QStringLiteral("[\\x{0E01}-\\x{0E5B}]"));
    for (const QString &key : english().parsed.keys) {
        const QString th = thai().parsed.texts.value(key);
        if (key == QLatin1String("app.lang.switch")) {
            continue; // names the other language, checked below
        }
        // Texts in the set must be identical in both languages, so translating one of them means
        // taking it out of the set.
        if (same.contains(key)) {
            EXPECT_EQ(str(th), str(english().parsed.texts.value(key))) << str(key);
        } else {
            EXPECT_TRUE(thaiLetter.match(th).hasMatch()) << str(key) << " has no Thai text: " << str(th);
        }
    }
    // The label names the language to switch to, so the Thai bundle carries no Thai letters here.
    EXPECT_EQ(str(thai().parsed.texts.value("app.lang.switch")), "🌐 EN");
}

// Texts are compared whole and as parsed: escaped line breaks must have become real ones, while
// placeholders such as {0} are still unfilled.
TEST(MessageBundleTest, EnglishTextsKeepTheirExactForm) {
    // Texts whose form the parser could spoil: a trailing blank, escaped line breaks, quotes, non-Latin letters.
    const std::vector<std::pair<QString, QString>> cases = {
        {"app.name", "Palvorenth"},
        {"app.title", "Palvorenth — Precision Schema & Conditional Data Replication"},
        {"app.lang.switch", "🌐 TH"},
        {"common.error.prefix", "Error: "},
        {"wizard.btn.save_profile", "💾 Save Profile (.quorel)"},
        {"dialog.error.content",
         "An error occurred during {0} phase:\n\n{1}\n\nIgnore goes on with the next object; for a table, the rest of "
         "its rows are not copied "
         "(the batches already committed stay). To copy past refused rows, choose \"Skip the Row, "
         "Copy the Rest\" in the options of the schema step. Ignore All does the same for every later "
         "failure without asking; Cancel stops the run.\n\nChoose an action to proceed:"},
        {"ending.rerun.created_msg", "Auto-generated Rerun Profile saved to:\n{0}"},
        {"schema.table.empty", "No tables found. Click \"Fetch Tables\" to begin."},
        {"update.latest.title", "You're Up to Date!"},
        {"rule.dialog.val.placeholder", "Condition value (e.g. %/2026%, 100)..."},
    };
    for (const auto &[key, text] : cases) {
        EXPECT_EQ(str(english().parsed.texts.value(key)), str(text)) << str(key);
    }
}
