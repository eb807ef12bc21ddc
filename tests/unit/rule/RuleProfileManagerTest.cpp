/*
 * Exercises how rule profiles travel between memory, JSON text and disk, and how the parser
 * underneath treats order, escapes and repeats. The success cases write or parse a document and
 * compare the resulting profile, while the failure cases run an action through a helper that turns
 * a ProfileError into its message text. One deliberately awkward profile serves both the file
 * round trip and the fuzzing, so a field added to the format should be added there too. Tests that
 * touch the disk work in their own temporary folder and share no state.
 */
#include "rule/RuleProfileManager.h"

#include "model/ProfileError.h"
#include "rule/OrderedJsonValue.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace palvorenth;
using Op = RuleCondition::Operator;

namespace {

// The QByteArray is built from a C string, so the document ends at the first NUL byte; text with
// an embedded NUL would need fromJson directly.
FilterRuleProfile loadJson(const char *json) {
    return RuleProfileManager::fromJson(QByteArray(json));
}

// The local QFile closes and flushes when it goes out of scope, so the content is on disk by the
// time the caller uses the returned path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

// Returns a null string when the action finishes without throwing, so a check for some expected
// message also fails if nothing was refused. Exceptions other than ProfileError pass through and
// fail the test.
QString failureOf(const std::function<void()> &action) {
    try {
        action();
    } catch (const ProfileError &error) {
        return error.message();
    }
    return QString();
}

// A profile that uses every field, with values that stress the writer: quotes, backslashes, control
// characters, Thai text, a lone surrogate, absent texts and a custom WHERE map not in alphabetical order.
FilterRuleProfile richProfile() {
    FilterRuleProfile profile;
    profile.setProfileName(QStringLiteral("Nightly \"orders\" \\ ย้อนหลัง"));
    // A null string means absent, which the format keeps apart from an empty one.
    profile.setDescription(QString());
    profile.setCombineOperator(FilterRuleProfile::LogicalOperator::OR);
    profile.setFallbackCopyAll(false);
    RuleCondition first(QStringLiteral("RECV_NO"), Op::RAW_EXPRESSION, QStringLiteral("A = 'x'\n\tOR B < 2"), -7);
    // The space after \x01 matters: it ends the hex escape, which would otherwise swallow
    // following hex digits. The lone 0xD800 has no valid UTF-8 form, so it survives the trip only
    // if the writer escapes it.
    first.setDescription(QStringLiteral("line\r\nbreak \x01 and ") + QChar(0xD800));
    first.setEnabled(false);
    profile.addCondition(first);
    // Column, operator and value are all absent here, and the priority is the largest 32-bit int,
    // the upper edge of what the reader must accept.
    profile.addCondition(RuleCondition(QString(), std::nullopt, QString(), 2147483647));
    profile.putTableCustomWhere(QStringLiteral("ZEBRA"), QStringLiteral("ID > 5"));
    profile.putTableCustomWhere(QStringLiteral("ALPHA"), QString());
    profile.putTableCustomWhere(QStringLiteral("MIDDLE"), QStringLiteral("WHERE X = '%/2026%'"));
    profile.setExcludedTables({QStringLiteral("LOGS"), QStringLiteral("AUDIT_TRAIL")});
    return profile;
}

} // namespace

TEST(RuleProfileManagerTest, SavedProfilesLoadBackEqualInEveryField) {
    QTemporaryDir dir;
    for (const FilterRuleProfile &profile : {FilterRuleProfile::createDefaultTemplate(), richProfile()}) {
        // The nested folders do not exist at first, so saving has to create them. Both profiles
        // use the same path, so the second save must also fully replace the first one's content.
        const QString path = dir.filePath(QStringLiteral("nested/folder/rules.json"));
        RuleProfileManager::saveProfile(&profile, path);
        const FilterRuleProfile loaded = RuleProfileManager::loadProfile(path);
        EXPECT_EQ(loaded, profile) << profile.getProfileName().toStdString();
        EXPECT_EQ(loaded.getTableCustomWhere(), profile.getTableCustomWhere()) << "insertion order kept";
        // QString treats null and empty as equal under ==, so the profile comparison alone could
        // miss an absent text that came back as "".
        EXPECT_EQ(loaded.getDescription().isNull(), profile.getDescription().isNull()) << "absent stays absent";
    }
}

TEST(RuleProfileManagerTest, WrittenDocumentKeepsKeyOrderAndTwoSpaceIndent) {
    FilterRuleProfile profile = FilterRuleProfile::createDefaultTemplate();
    profile.setDescription(QString());
    const QString json = QString::fromUtf8(RuleProfileManager::toJson(profile));
    const QStringList keys{"profileName", "description",      "combineOperator", "fallbackCopyAll",
                           "conditions",  "tableCustomWhere", "excludedTables"};
    // Starting at -1 lets the first key match at any position. A key that is not found also gives
    // -1, which is not greater than the last position, so a missing key fails just like a
    // misplaced one.
    qsizetype last = -1;
    for (const QString &key : keys) {
        // The pattern demands a newline and exactly two spaces before the quote, so a field of the
        // same name nested deeper does not match.
        const qsizetype at = json.indexOf(QStringLiteral("\n  \"") + key + u'"');
        EXPECT_GT(at, last) << key.toStdString();
        last = at;
    }
    EXPECT_TRUE(json.contains(QStringLiteral("\n  \"description\" : null,"))) << json.toStdString();
    // Condition fields sit at four spaces, not six: the array adds no indent level of its own.
    EXPECT_TRUE(json.contains(QStringLiteral("\n    \"columnName\" : \"RECV_NO\",")));
    EXPECT_TRUE(json.contains(QStringLiteral("\n    \"priority\" : 2,")));
}

TEST(RuleProfileManagerTest, MissingKeysKeepDefaultsAndUnknownKeysAreIgnored) {
    const FilterRuleProfile onlyName = loadJson(R"({"profileName": "Only"})");
    FilterRuleProfile expected;
    expected.setProfileName(QStringLiteral("Only"));
    EXPECT_EQ(onlyName, expected);
    EXPECT_TRUE(onlyName.getConditions().isEmpty());

    // Scalars are converted where the meaning is plain: "false" and "TRUE" become booleans, "5"
    // becomes the int 5, and the number 42 becomes the text "42". The unknown "comment" key is
    // skipped together with everything nested in it.
    const FilterRuleProfile lenient = loadJson(R"({
        "comment": {"anything": [1, 2, {"deep": null}]},
        "fallbackCopyAll": "false",
        "conditions": [ {"columnName": "A", "extra": true}, null,
                        {"priority": "5", "enabled": "TRUE", "value": 42, "operator": "IN"} ],
        "tableCustomWhere": null,
        "excludedTables": ["orders", null]
    })");
    EXPECT_FALSE(lenient.isFallbackCopyAll());
    // ASSERT rather than EXPECT, because the code below indexes elements 0 and 1. Three entries
    // minus the null one leave two.
    ASSERT_EQ(lenient.getConditions().size(), 2) << "a null condition is skipped";
    const RuleCondition &a = lenient.getConditions()[0];
    EXPECT_EQ(a.getColumnName(), QStringLiteral("A"));
    EXPECT_EQ(a.getOperator(), Op::LIKE) << "missing operator keeps LIKE";
    EXPECT_TRUE(a.isEnabled()) << "missing enabled keeps true";
    EXPECT_EQ(a.getValue(), QStringLiteral("%/2026%"));
    const RuleCondition &b = lenient.getConditions()[1];
    EXPECT_EQ(b.getPriority(), 5);
    EXPECT_EQ(b.getValue(), QStringLiteral("42"));
    EXPECT_EQ(b.getOperator(), Op::IN);
    EXPECT_EQ(b.getColumnName(), QStringLiteral("RECV_NO"));
    EXPECT_EQ(lenient.getExcludedTables(), QSet<QString>{QStringLiteral("orders")}) << "stored exactly as given";
}

TEST(RuleProfileManagerTest, StrictFailuresLoadNothing) {
    // Each row pairs a document with a fragment its error must contain. Together they mark where
    // leniency stops: an operator name must match in case, an empty one is not treated as missing,
    // 3000000000 exceeds a 32-bit int, and the number 1 is no boolean. Positions count from 1: in
    // the two-line document the stray brace follows a space, the 13 characters of the quoted key,
    // a colon and a space, hence column 17.
    const struct {
        const char *json;
        const char *messagePart;
    } cases[] = {
        {R"({"conditions": [{"operator": "like"}]})", "\"like\" is not an operator name"},
        {R"({"conditions": [{"operator": ""}]})", "is not an operator name"},
        {R"({"combineOperator": "and"})", "combineOperator \"and\" is not AND or OR"},
        {R"({"conditions": [{"priority": "high"}]})", "conditions[0].priority must be a whole number"},
        {R"({"conditions": [{"priority": 1.5}]})", "must be a whole number"},
        {R"({"conditions": [{"priority": 3000000000}]})", "must be a whole number"},
        {R"({"conditions": [{"enabled": "yes"}]})", "conditions[0].enabled must be true or false"},
        {R"({"conditions": [{"enabled": 1}]})", "must be true or false, not a number"},
        {R"({"fallbackCopyAll": "maybe"})", "fallbackCopyAll must be true or false"},
        {R"({"profileName": {"a": 1}})", "profileName must be a string, not an object"},
        {R"({"conditions": [{"value": ["x"]}]})", "conditions[0].value must be a string, not an array"},
        {R"({"conditions": {"a": 1}})", "conditions must be an array"},
        {R"({"conditions": [5]})", "conditions[0] must be an object"},
        {R"({"tableCustomWhere": []})", "tableCustomWhere must be an object"},
        {R"({"tableCustomWhere": {"T": {}}})", "tableCustomWhere.T must be a string"},
        {R"({"excludedTables": "T"})", "excludedTables must be an array"},
        {R"([1, 2])", "the document must be an object"},
        {R"(null)", "the document must be an object"},
        {"", "Malformed JSON at line 1, column 1"},
        {"{\"profileName\": \"x\",\n \"description\": }", "Malformed JSON at line 2, column 17"},
        {R"({"a": 1} x)", "unexpected content after the end"},
        {R"({"a": "\q"})", "unknown escape"},
        {"{\"a\": \"\xff\"}", "not valid UTF-8"},
        {R"({"a": 01})", "Malformed JSON"},
    };
    for (const auto &c : cases) {
        const QString message = failureOf([&] { loadJson(c.json); });
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.messagePart))) << c.json << " gave: " << message.toStdString();
    }
}

TEST(RuleProfileManagerTest, ShippedDefaultRulesAreTheTemplateWithThaiDescriptions) {
    // The ":/" prefix names a Qt resource, so default_rules.json must be compiled into the test
    // binary.
    const FilterRuleProfile shipped = RuleProfileManager::loadProfile(QStringLiteral(":/default_rules.json"));
    // Descriptions are the one permitted difference from the template. They are overwritten in
    // this copy so that the equality check below covers all the remaining fields.
    FilterRuleProfile withoutDescriptions = shipped;
    withoutDescriptions.setDescription(FilterRuleProfile::createDefaultTemplate().getDescription());
    QList<RuleCondition> conditions = shipped.getConditions();
    for (RuleCondition &c : conditions) {
        EXPECT_TRUE(c.getDescription().contains(QStringLiteral("2026")));
        // Looks for either of two Thai letters, U+0E01 or U+0E04, so rewording a shipped
        // description can break this check.
        EXPECT_TRUE(c.getDescription().contains(QChar(0x0E01)) || c.getDescription().contains(QChar(0x0E04)));
        c.setDescription(QStringLiteral(""));
    }
    withoutDescriptions.setConditions(conditions);
    EXPECT_EQ(withoutDescriptions, FilterRuleProfile::createDefaultTemplate());
    // U+0E00 to U+0E7F is the Unicode block for Thai.
    const auto isThai = [](QChar c) { return c.unicode() >= 0x0E00 && c.unicode() <= 0x0E7F; };
    EXPECT_TRUE(std::any_of(shipped.getDescription().cbegin(), shipped.getDescription().cend(), isThai));
}

TEST(RuleProfileManagerTest, FileErrorsAreClear) {
    QTemporaryDir dir;
    const FilterRuleProfile profile;
    EXPECT_EQ(failureOf([&] { RuleProfileManager::saveProfile(nullptr, dir.filePath("x.json")); }),
              QStringLiteral("Profile cannot be null"));
    EXPECT_EQ(failureOf([&] { RuleProfileManager::saveProfile(&profile, QString()); }),
              QStringLiteral("Target file cannot be null"));
    EXPECT_EQ(failureOf([&] { RuleProfileManager::loadProfile(dir.filePath("missing.json")); }),
              QStringLiteral("Profile file does not exist: ") + dir.filePath("missing.json"));
    // The path exists but is a directory, which must give a different message from a missing file.
    EXPECT_TRUE(failureOf([&] { RuleProfileManager::loadProfile(dir.path()); }).contains(QStringLiteral("folder")));
    EXPECT_TRUE(failureOf([&] { RuleProfileManager::saveProfile(&profile, dir.path()); }).startsWith("Cannot write"));
    const QString empty = writeFile(dir, QStringLiteral("empty.json"), QByteArray());
    EXPECT_TRUE(failureOf([&] { RuleProfileManager::loadProfile(empty); }).contains(QStringLiteral("Malformed JSON")));

    // Well-formed JSON of 50 MiB plus 19 bytes of wrapping, so size is the only ground for
    // refusing it.
    QByteArray big("{\"profileName\": \"");
    big.append(QByteArray(50 * 1024 * 1024, 'x'));
    big.append("\"}");
    const QString large = writeFile(dir, QStringLiteral("large.json"), big);
    // Frees the buffer before the load, so the test does not hold the 50 MiB longer than needed.
    big.clear();
    EXPECT_TRUE(failureOf([&] { RuleProfileManager::loadProfile(large); }).contains(QStringLiteral("at most")));
    // /dev/zero reports no useful size and never ends, so the limit has to apply to the bytes
    // actually read, not just to the file size.
    EXPECT_TRUE(failureOf([] { RuleProfileManager::loadProfile(QStringLiteral("/dev/zero")); }).contains("at most"));
}

// Random mutations of a valid document and random bytes: every outcome is a profile or a ProfileError.
TEST(RuleProfileManagerTest, FuzzedDocumentsNeverCrash) {
    // A fixed seed gives the same mutations on every run, so a failure can be reproduced.
    QRandomGenerator random(20260301);
    const QByteArray seed = RuleProfileManager::toJson(richProfile());
    // Mostly JSON punctuation, digits and letters from its literals, so that insertions often
    // reach deeper parser states instead of failing at once.
    const QByteArray alphabet("{}[]\":,\\ 0123456789.eE+-tfnul\n\"abc");
    int loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray doc = seed;
        const int edits = 1 + random.bounded(6);
        for (int e = 0; e < edits; ++e) {
            // The range includes the end position, which allows appending and keeps the bound at
            // least 1 even if the edits empty the document.
            const int at = random.bounded(doc.size() + 1);
            switch (random.bounded(3)) {
            case 0:
                doc.insert(at, alphabet[random.bounded(alphabet.size())]);
                break;
            case 1:
                doc.remove(at, 1 + random.bounded(4));
                break;
            default:
                // The end position is valid for insert and remove but not for overwriting a byte.
                if (at < doc.size()) {
                    doc[at] = static_cast<char>(random.bounded(256));
                }
            }
        }
        // Only ProfileError counts as a proper refusal; any other exception escapes and fails the
        // test.
        try {
            RuleProfileManager::fromJson(doc);
            ++loaded;
        } catch (const ProfileError &) {
        }
    }
    // Guards the test itself: if every mutation were rejected, the code after parsing would go
    // unexercised.
    EXPECT_GT(loaded, 0) << "some mutations stay valid";

    // Deep nesting is refused, not a stack overflow.
    const QByteArray deep = QByteArray("{\"x\":") + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    EXPECT_TRUE(failureOf([&] { RuleProfileManager::fromJson(deep); }).contains(QStringLiteral("nesting")));
}

TEST(OrderedJsonValueTest, KeepsKeyOrderAndDecodesEscapes) {
    const OrderedJsonValue value = OrderedJsonValue::parse(
        QByteArray("\xEF\xBB\xBF{\"b\": 1, \"a\": [true, null, -0.5e2], \"b\": \"\\u0e01\\ud83d\\ude00\"}"));
    ASSERT_EQ(value.members().size(), 2u);
    EXPECT_EQ(value.members()[0].first, QStringLiteral("b"));
    EXPECT_EQ(value.members()[0].second.text(), QString(QChar(0x0E01)) + QString::fromUtf8("\xF0\x9F\x98\x80"))
        << "a repeated key keeps its first place and takes the last value";
    // Numbers keep their source spelling, so this stays "-0.5e2" and is not normalised to -50.
    EXPECT_EQ(value.members()[1].second.items()[2].text(), QStringLiteral("-0.5e2"));
}

// Uses isNull throughout because == cannot tell null from empty. An explicit null also differs
// from a missing key: columnName becomes absent here, while leaving the key out keeps the default
// RECV_NO.
TEST(RuleProfileManagerTest, EmptyTextsStayEmptyAndNullsStayAbsent) {
    const FilterRuleProfile profile = loadJson(R"({"profileName": "", "description": null,
                                                   "conditions": [{"value": "", "columnName": null}]})");
    EXPECT_FALSE(profile.getProfileName().isNull());
    EXPECT_TRUE(profile.getDescription().isNull());
    EXPECT_FALSE(profile.getConditions()[0].getValue().isNull());
    EXPECT_TRUE(profile.getConditions()[0].getColumnName().isNull());
}
