/*
 * Checks how copy profiles are saved to and loaded from XML, with passwords kept in a credential
 * store beside the file. Each test gets its own temporary folder, an in-memory store installed in
 * ProfileXmlManager and an emptied console log. sampleProfile and EXPECTED_FILE are a matching
 * pair: the profile and the exact text it must produce. The tests go from that text through
 * passwords, optional elements, defaults and strict loading to damaged, oversized and random
 * input.
 */
#include "profile/ProfileXmlManager.h"

#include "io/XmlText.h"
#include "logging/ConsoleLogger.h"
#include "model/ProfileError.h"
#include "profile/InMemoryCredentialStore.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace palvorenth;
using Op = RuleCondition::Operator;

namespace {

class ProfileXmlManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The manager reaches its store through a static setter, so each test installs a new one.
        // Otherwise passwords saved by one test would be found by another.
        store = std::make_shared<InMemoryCredentialStore>();
        ProfileXmlManager::setCredentialStore(store);
        ConsoleLogger::clear();
        // The helpers write below this folder, so no test body may run without it.
        ASSERT_TRUE(dir.isValid());
    }
    // Takes the store out of the static manager again, so it doesn't outlive the test there.
    void TearDown() override { ProfileXmlManager::setCredentialStore(nullptr); }

    QString path(const QString &name) const { return dir.filePath(name); }
    // Writes raw bytes, so tests can store text that isn't valid XML or UTF-8. An existing file of
    // that name is replaced, and the file is closed on return, before the caller loads it.
    QString write(const QString &name, const QByteArray &content) const {
        QFile file(path(name));
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path(name);
    }
    static QString read(const QString &file) {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
    // Runs the action and returns the message of the ProfileError it throws. Without an error the
    // result is a null string, so a comparison with an expected message fails. Exceptions of
    // another type pass through and fail the test.
    static QString failureOf(const std::function<void()> &action) {
        try {
            action();
        } catch (const ProfileError &error) {
            return error.message();
        }
        return QString();
    }
    // Counts records, not occurrences: a record that holds the text twice adds one.
    static int consoleLinesContaining(const QString &text) {
        int count = 0;
        for (const auto &record : ConsoleLogger::getRecords()) {
            count += record.message.contains(text) ? 1 : 0;
        }
        return count;
    }

    QTemporaryDir dir;
    // Shared with the manager, so a test can look at the stored entries or make the store fail
    // while the manager uses it.
    std::shared_ptr<InMemoryCredentialStore> store;
};

// Builds the profile behind EXPECTED_FILE; a change here needs the same change there. It also sets
// values the file doesn't carry, such as a rule's description, so that the round trip test can
// show they are dropped.
FullProfileConfig sampleProfile() {
    FullProfileConfig profile;
    // Holds the characters that must be escaped in XML text: the file has &lt;, &gt; and &amp; in
    // their place.
    profile.setProfileName(QStringLiteral("Nightly <copy> & more"));
    profile.setDescription(QStringLiteral("Orders only"));
    // The 123 milliseconds show that the date is written with its fraction.
    profile.setCreatedDate(QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9, 123)));
    profile.setDatabaseType(DatabaseType::POSTGRESQL);
    profile.setSourceConfig(ConnectionConfig(DatabaseType::POSTGRESQL, QStringLiteral("db1"), 5432,
                                             QStringLiteral("shop"), QStringLiteral("public"), QStringLiteral("app"),
                                             QStringLiteral("s3cret-Source")));
    // Null schema and user names are written as empty elements, not left out.
    profile.setTargetConfig(ConnectionConfig(DatabaseType::POSTGRESQL, QStringLiteral("db2"), 5433,
                                             QStringLiteral("shop_copy"), QString(), QString(),
                                             QStringLiteral("t0p-Target")));
    profile.setConflictMode(ConflictMode::TRUNCATE_ONLY);
    profile.setVarcharSemantics(VarcharSemantics::BYTE);
    profile.setCopyData(false);
    profile.setCopySequences(false);
    profile.setCopyTriggers(true);
    profile.setCopyRoutines(false);
    profile.setExcludeTablePatterns(QStringLiteral("TMP_%"));
    profile.setSelectedTableNames({QStringLiteral("ORDERS"), QStringLiteral("ORDER_LINES")});
    profile.setSelectedViews({QStringLiteral("V_ORDERS")});
    profile.setSelectedRoutines({QStringLiteral("P_CLEAN")});
    auto rules = std::make_shared<FilterRuleProfile>();
    rules->setCombineOperator(FilterRuleProfile::LogicalOperator::OR);
    rules->setFallbackCopyAll(false);
    rules->addCondition(RuleCondition(QStringLiteral("RECV_NO"), Op::LIKE, QStringLiteral("%/2026%"), 1));
    RuleCondition disabled(QStringLiteral("CASE_NO"), Op::IN, QStringLiteral("'A','B'"), 2);
    disabled.setEnabled(false);
    disabled.setDescription(QStringLiteral("lost on saving"));
    rules->addCondition(disabled);
    // A rule with neither column nor operator is still written: the column as an empty attribute
    // and the operator as EQUALS.
    rules->addCondition(RuleCondition(QString(), std::nullopt, QString(), 3));
    // The table's own WHERE text and the excluded table have no element in the file. They are set
    // to prove that a load comes back without them.
    rules->putTableCustomWhere(QStringLiteral("ORDERS"), QStringLiteral("ID > 5"));
    rules->addExcludedTable(QStringLiteral("LOGS"));
    profile.setRuleProfile(rules);
    return profile;
}

// The exact text for sampleProfile, including indentation, element order and the final line break.
// Passwords appear as empty elements, sequences and triggers have no list because none are
// selected, and @NOW@ stands where the time of saving goes.
const char *const EXPECTED_FILE = R"(<?xml version="1.0" encoding="UTF-8"?>
<PalvorenthProfile version="1.0">
    <Name>Nightly &lt;copy&gt; &amp; more</Name>
    <Description>Orders only</Description>
    <CreatedDate>2026-03-01T14:05:09.123</CreatedDate>
    <LastModifiedDate>@NOW@</LastModifiedDate>
    <DatabaseType>POSTGRESQL</DatabaseType>
    <SourceConnection>
        <Host>db1</Host>
        <Port>5432</Port>
        <Database>shop</Database>
        <Schema>public</Schema>
        <Username>app</Username>
        <Password/>
    </SourceConnection>
    <TargetConnection>
        <Host>db2</Host>
        <Port>5433</Port>
        <Database>shop_copy</Database>
        <Schema/>
        <Username/>
        <Password/>
    </TargetConnection>
    <SchemaSettings>
        <ConflictMode>TRUNCATE_ONLY</ConflictMode>
        <VarcharSemantics>BYTE</VarcharSemantics>
        <CopyStructure>true</CopyStructure>
        <CopyData>false</CopyData>
        <CopyViews>true</CopyViews>
        <CopySequences>false</CopySequences>
        <CopyTriggers>true</CopyTriggers>
        <CopyRoutines>false</CopyRoutines>
        <ExcludeTablePatterns>TMP_%</ExcludeTablePatterns>
        <SelectedTables>
            <Table>ORDERS</Table>
            <Table>ORDER_LINES</Table>
        </SelectedTables>
        <SelectedViews>
            <View>V_ORDERS</View>
        </SelectedViews>
        <SelectedRoutines>
            <Routine>P_CLEAN</Routine>
        </SelectedRoutines>
    </SchemaSettings>
    <FilterRules>
        <CombineOperator>OR</CombineOperator>
        <FallbackCopyAll>false</FallbackCopyAll>
        <Conditions>
            <Condition column="RECV_NO" operator="LIKE" value="%/2026%" priority="1" enabled="true"/>
            <Condition column="CASE_NO" operator="IN" value="'A','B'" priority="2" enabled="false"/>
            <Condition column="" operator="EQUALS" value="" priority="3" enabled="true"/>
        </Conditions>
    </FilterRules>
</PalvorenthProfile>
)";

} // namespace

TEST_F(ProfileXmlManagerTest, WrittenFileMatchesTheExpectedDocumentLineByLine) {
    const FullProfileConfig profile = sampleProfile();
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    // Neither sub nor dir exists yet, so saving has to create the folders on the way.
    ProfileXmlManager::saveProfile(&profile, path(QStringLiteral("sub/dir/Nightly.quorel")));
    const QString written = read(path(QStringLiteral("sub/dir/Nightly.quorel")));

    static const QRegularExpression modified(QStringLiteral("<LastModifiedDate>([^<]*)</LastModifiedDate>"));
    const QRegularExpressionMatch match = modified.match(written);
    ASSERT_TRUE(match.hasMatch());
    // The time of saving can't be known beforehand, so the stamp is checked against a window that
    // ends now.
    const QDateTime stamp = QDateTime::fromString(match.captured(1), Qt::ISODateWithMs);
    EXPECT_TRUE(stamp >= before.addSecs(-60) && stamp <= QDateTime::currentDateTime()) << "written at save time";

    QString normalised = written;
    // Only the captured date is replaced. The element around it stays in the text and is compared
    // like the rest.
    normalised.replace(match.capturedStart(1), match.capturedLength(1), QStringLiteral("@NOW@"));
    const QStringList actual = normalised.split(u'\n');
    const QStringList expected = QString::fromUtf8(EXPECTED_FILE).split(u'\n');
    // Runs to the longer of the two lists; value(i) gives an empty string past the end instead of
    // reading out of range. The comparison stops at the first differing line, since after a shift
    // all later ones would differ too.
    for (qsizetype i = 0; i < std::max(actual.size(), expected.size()); ++i) {
        ASSERT_EQ(actual.value(i), expected.value(i)) << "line " << i + 1;
    }
    EXPECT_FALSE(written.contains(QStringLiteral("s3cret"))) << "no password in the file";
    EXPECT_FALSE(written.contains(QStringLiteral("t0p-Target")));
}

TEST_F(ProfileXmlManagerTest, PasswordsTravelThroughTheStoreNotTheFile) {
    const FullProfileConfig profile = sampleProfile();
    const QString file = path(QStringLiteral("a/Task.quorel"));
    ProfileXmlManager::saveProfile(&profile, file);
    // Store entries are keyed by the canonical path, which Qt gives only for an existing file, so
    // it is taken after saving.
    const QString canonical = QFileInfo(file).canonicalFilePath();
    EXPECT_EQ(store->entries().value(ProfileXmlManager::credentialKey(canonical, ProfileXmlManager::Side::Source)),
              QStringLiteral("s3cret-Source"));

    FullProfileConfig loaded = ProfileXmlManager::loadProfile(file);
    EXPECT_EQ(loaded.getSourceConfig().getPassword(), QStringLiteral("s3cret-Source"));
    EXPECT_EQ(loaded.getTargetConfig().getPassword(), QStringLiteral("t0p-Target"));

    // The same file reached through a link finds the same entries.
    const QString link = path(QStringLiteral("link.quorel"));
    // A failed link would make the following load fail for the wrong reason, so the test stops
    // here.
    ASSERT_TRUE(QFile::link(file, link));
    EXPECT_EQ(ProfileXmlManager::loadProfile(link).getTargetConfig().getPassword(), QStringLiteral("t0p-Target"));

    // Clearing a password removes it from the store, so it does not come back.
    loaded.targetConfig().setPassword(QString());
    ProfileXmlManager::saveProfile(&loaded, file);
    // Two passwords were stored at first; after the target's was cleared only the source's entry
    // is left.
    EXPECT_EQ(store->entries().size(), 1);
    EXPECT_EQ(ProfileXmlManager::loadProfile(file).getTargetConfig().getPassword(), QString());

    // A password written into the file by hand is taken first.
    const QString manual = write(QStringLiteral("manual.quorel"),
                                 "<P><SourceConnection><Password> typed </Password></SourceConnection></P>");
    // Puts a competing password under the key of this very file. The result "typed" shows that the
    // file's own password wins, and that it is trimmed.
    store->write(
        ProfileXmlManager::credentialKey(QFileInfo(manual).canonicalFilePath(), ProfileXmlManager::Side::Source),
        QStringLiteral("stored"));
    EXPECT_EQ(ProfileXmlManager::loadProfile(manual).getSourceConfig().getPassword(), QStringLiteral("typed"));
    // With a working store the console stays free of messages about it.
    EXPECT_EQ(consoleLinesContaining(QStringLiteral("credential store")), 0);
}

TEST_F(ProfileXmlManagerTest, UnavailableStoreStillSavesAndLoadsAndSaysSoOnce) {
    // From here on the store fails with this reason, which is the text searched for in the log
    // below.
    store->setUnavailable(QStringLiteral("no Secret Service on the session bus"));
    const FullProfileConfig noPasswords;
    ProfileXmlManager::saveProfile(&noPasswords, path(QStringLiteral("Plain.quorel")));
    EXPECT_EQ(consoleLinesContaining(QStringLiteral("credential store")), 0) << "nothing to keep, nothing to say";

    const FullProfileConfig profile = sampleProfile();
    const QString file = path(QStringLiteral("Task.quorel"));
    // Two saves and the load that follows all meet the failing store, yet the reason may appear on
    // the console once only.
    ProfileXmlManager::saveProfile(&profile, file);
    ProfileXmlManager::saveProfile(&profile, file);
    const FullProfileConfig loaded = ProfileXmlManager::loadProfile(file);
    // The password is lost, but the rest of the connection still loads.
    EXPECT_EQ(loaded.getSourceConfig().getPassword(), QString());
    EXPECT_EQ(loaded.getSourceConfig().getUsername(), QStringLiteral("app"));
    EXPECT_EQ(consoleLinesContaining(QStringLiteral("no Secret Service on the session bus")), 1);
    // The console is a second place where a password could end up, so its records are searched as
    // well as the file.
    for (const auto &record : ConsoleLogger::getRecords()) {
        EXPECT_FALSE(record.message.contains(QStringLiteral("s3cret")));
    }
    EXPECT_FALSE(read(file).contains(QStringLiteral("s3cret")));
}

TEST_F(ProfileXmlManagerTest, RoundTripKeepsWhatTheFileCarriesAndDropsTheRest) {
    const FullProfileConfig profile = sampleProfile();
    const QString file = path(QStringLiteral("Task.quorel"));
    ProfileXmlManager::saveProfile(&profile, file);
    const FullProfileConfig loaded = ProfileXmlManager::loadProfile(file);
    // Comparing the XML texts covers all written fields in one step. This form also holds the
    // passwords and leaves out the dates, so it shows that the passwords came back from the store.
    EXPECT_EQ(ProfileXmlManager::toXmlString(&loaded), ProfileXmlManager::toXmlString(&profile));

    const FilterRuleProfile &rules = *loaded.getRuleProfile();
    EXPECT_EQ(rules.getProfileName(), profile.getProfileName()) << "the rules take the profile's name";
    // The profile's description isn't passed on to the rules, which keep the default one.
    EXPECT_EQ(rules.getDescription(), FilterRuleProfile().getDescription());
    EXPECT_TRUE(rules.getTableCustomWhere().isEmpty());
    EXPECT_TRUE(rules.getExcludedTables().isEmpty());
    // Index 1 is the disabled CASE_NO rule, which was given a description before saving.
    EXPECT_EQ(rules.getConditions()[1].getDescription(), QString());
    EXPECT_EQ(rules.getConditions()[2].getOperator(), Op::EQUALS) << "absent operator saved as EQUALS";
    EXPECT_EQ(loaded.getSourceConfig().getDatabaseType(), DatabaseType::POSTGRESQL);
    EXPECT_TRUE(loaded.getSelectedSequences().isEmpty());

    // Saving twice differs only in LastModifiedDate.
    const QString second = path(QStringLiteral("Again.quorel"));
    ProfileXmlManager::saveProfile(&profile, second);
    static const QRegularExpression modified(QStringLiteral("<LastModifiedDate>[^<]*</LastModifiedDate>"));
    // Once the changing element is cut out, both texts must be equal to the last character.
    EXPECT_EQ(read(file).remove(modified), read(second).remove(modified));
}

TEST_F(ProfileXmlManagerTest, OnRowErrorIsItsOwnElementWrittenOnlyForSkip) {
    FullProfileConfig profile = sampleProfile();
    const QString defaultFile = path(QStringLiteral("Default.quorel"));
    ProfileXmlManager::saveProfile(&profile, defaultFile);
    // Searched without brackets, so any form of the element would be found.
    EXPECT_FALSE(read(defaultFile).contains(QStringLiteral("OnRowError")));
    EXPECT_EQ(ProfileXmlManager::loadProfile(defaultFile).getRowErrorMode(), RowErrorMode::TABLE);

    profile.setRowErrorMode(RowErrorMode::SKIP);
    const QString skipFile = path(QStringLiteral("Skip.quorel"));
    ProfileXmlManager::saveProfile(&profile, skipFile);
    // The text includes the indentation and the closing tag after it, which ties the element to
    // the last place inside SchemaSettings.
    EXPECT_TRUE(
        read(skipFile).contains(QStringLiteral("        <OnRowError>SKIP</OnRowError>\n    </SchemaSettings>")));
    EXPECT_EQ(ProfileXmlManager::loadProfile(skipFile).getRowErrorMode(), RowErrorMode::SKIP);

    // An unknown value falls back to stopping the table, as a reader that does not know the element does.
    const QString odd = path(QStringLiteral("Odd.quorel"));
    QFile file(odd);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The lower-case "skip" counts as unknown, because the value is matched in its exact case.
    file.write("<PalvorenthProfile><SchemaSettings><OnRowError>skip</OnRowError></SchemaSettings></PalvorenthProfile>");
    file.close();
    EXPECT_EQ(ProfileXmlManager::loadProfile(odd).getRowErrorMode(), RowErrorMode::TABLE);
}

// <Jobs> is written only for more than one worker (older files and readers stay as they were); a count the
// run cannot use is noted and read as one worker.
TEST_F(ProfileXmlManagerTest, JobsAreWrittenOnlyForSeveralWorkersAndOddCountsReadAsOne) {
    FullProfileConfig profile = sampleProfile();
    // The sample never sets a count, so this is the text for the default of one worker.
    EXPECT_FALSE(ProfileXmlManager::toXmlString(&profile).contains(QStringLiteral("Jobs")));
    profile.setJobs(4);
    const QString file = path(QStringLiteral("Jobs.quorel"));
    ProfileXmlManager::saveProfile(&profile, file);
    EXPECT_TRUE(read(file).contains(QStringLiteral("<Jobs>4</Jobs>")));
    EXPECT_EQ(ProfileXmlManager::loadProfile(file).getJobs(), 4);

    // Four ways to be unusable: 0 is too few, 17 too many, "four" is no number and " -2 " is
    // negative even after trimming.
    for (const char *odd : {"0", "17", "four", " -2 "}) {
        const QString oddFile =
            write(QStringLiteral("odd.quorel"), QByteArray("<PalvorenthProfile><SchemaSettings><Jobs>") + odd +
                                                    "</Jobs></SchemaSettings></PalvorenthProfile>");
        QList<ProfileXmlManager::Substitution> notes;
        // This overload collects a note for each value it had to replace, while the load itself
        // succeeds.
        EXPECT_EQ(ProfileXmlManager::loadProfile(oddFile, notes).getJobs(), 1) << odd;
        ASSERT_EQ(notes.size(), 1) << odd;
        EXPECT_EQ(notes.first().element, QStringLiteral("<Jobs>"));
    }
}

// What a rerun profile carries beyond an ordinary one, and the permission to go on past dependents: each
// survives a save and a load, and a profile without them is written as before (no element at all).
TEST_F(ProfileXmlManagerTest, RerunKnowledgeAndDependentsPermissionRoundTrip) {
    // The sample has none of the three settings, so its text must not mention them in any form.
    const FullProfileConfig plain = sampleProfile();
    const QString plainText = ProfileXmlManager::toXmlString(&plain);
    for (const char *element : {"AllowDependents", "TablesCreatedEarlier", "TablesCopiedEarlier"})
        EXPECT_FALSE(plainText.contains(QLatin1String(element))) << element;

    FullProfileConfig rerun = sampleProfile();
    rerun.setAllowDependents(true);
    // The three lists overlap but are all different: t2 is in each, t1 only among the copied ones.
    // A name read into the wrong list would therefore show.
    rerun.setSelectedTableNames({QStringLiteral("t2"), QStringLiteral("t3")});
    rerun.setTablesCreatedEarlier({QStringLiteral("t2")});
    rerun.setTablesCopiedEarlier({QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3")});
    const QString file = path(QStringLiteral("Rerun.quorel"));
    ProfileXmlManager::saveProfile(&rerun, file);
    const FullProfileConfig loaded = ProfileXmlManager::loadProfile(file);
    EXPECT_TRUE(loaded.isAllowDependents());
    EXPECT_EQ(loaded.getSelectedTableNames(), (QStringList{"t2", "t3"})) << "the lists do not mix";
    EXPECT_EQ(loaded.getTablesCreatedEarlier(), QStringList{"t2"});
    EXPECT_EQ(loaded.getTablesCopiedEarlier(), (QStringList{"t1", "t2", "t3"}));
}

TEST_F(ProfileXmlManagerTest, SnapshotHasNoDatesCarriesPasswordsAndIsNotIndented) {
    FullProfileConfig profile = sampleProfile();
    const QString snapshot = ProfileXmlManager::toXmlString(&profile);
    EXPECT_TRUE(snapshot.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")));
    EXPECT_FALSE(snapshot.contains(QStringLiteral("CreatedDate")));
    EXPECT_FALSE(snapshot.contains(QStringLiteral("LastModifiedDate")));
    // A line break followed by a blank would be the start of an indented line.
    EXPECT_FALSE(snapshot.contains(QStringLiteral("\n ")));
    // Unlike the saved file, the snapshot has the passwords in plain text. That is why a change of
    // password alone makes two snapshots differ.
    EXPECT_TRUE(snapshot.contains(QStringLiteral("<Password>s3cret-Source</Password>")));

    profile.targetConfig().setPassword(QStringLiteral("changed"));
    EXPECT_NE(ProfileXmlManager::toXmlString(&profile), snapshot) << "a changed password is a change";
    // Built anew from the same sample, so the created date is the only thing that sets it apart.
    FullProfileConfig later = sampleProfile();
    later.setCreatedDate(QDateTime::currentDateTime());
    EXPECT_EQ(ProfileXmlManager::toXmlString(&later), snapshot) << "dates are no change";
    // A null profile gives an empty snapshot, whereas building the document from one is an error.
    EXPECT_EQ(ProfileXmlManager::toXmlString(nullptr), QString());
    EXPECT_EQ(failureOf([] { ProfileXmlManager::buildXmlDocument(nullptr, true); }),
              QStringLiteral("Profile cannot be null"));
}

// One damaged or unusual file per row; each still loads, with the defaults where the file says nothing.
TEST_F(ProfileXmlManagerTest, ReadingDefaultsAndEdgeCases) {
    // The file name is part of a row because the profile's name is taken from it when the file has
    // no Name element. The check runs on the loaded profile, so a new edge case needs just one
    // more row.
    const struct {
        const char *label;
        const char *fileName;
        const char *xml;
        std::function<void(const FullProfileConfig &)> check;
    } cases[] = {
        {"root only", "Nightly.quorel", "<PalvorenthProfile version=\"1.0\"/>",
         [](const FullProfileConfig &p) {
             EXPECT_EQ(p.getProfileName(), QStringLiteral("Nightly"));
             // An empty root shows the plain defaults: Oracle with port 1521, existing tables
             // dropped and recreated, views copied but triggers not.
             EXPECT_EQ(p.getDatabaseType(), DatabaseType::ORACLE);
             EXPECT_EQ(p.getSourceConfig(), ConnectionConfig());
             EXPECT_EQ(p.getTargetConfig().getPort(), 1521);
             EXPECT_EQ(p.getConflictMode(), ConflictMode::DROP_AND_RECREATE);
             EXPECT_FALSE(p.isCopyTriggers());
             EXPECT_TRUE(p.isCopyViews());
             // Without a FilterRules element the rules keep their default name. Once the element
             // is there they take the profile's name, as "Rules" in the condition row below.
             EXPECT_EQ(p.getRuleProfile()->getProfileName(), QStringLiteral("Default Filter Profile"));
         }},
        {"extensions removed anywhere in the name", "a.xml.b.quorel.quorel", "<x/>",
         [](const FullProfileConfig &p) { EXPECT_EQ(p.getProfileName(), QStringLiteral("a.b")); }},
        {"root of another name, nested and padded name", "f.quorel",
         "<Other><Meta><Name>  Deep  </Name></Meta><Name>Second</Name><Description> d </Description></Other>",
         [](const FullProfileConfig &p) {
             // The first Name in document order counts, however deep it lies, and it is trimmed.
             // The root's own name doesn't matter in this kind of load.
             EXPECT_EQ(p.getProfileName(), QStringLiteral("Deep"));
             EXPECT_EQ(p.getDescription(), QStringLiteral("d"));
         }},
        {"empty Name stays empty", "f.quorel", "<P><Name/></P>",
         [](const FullProfileConfig &p) { EXPECT_EQ(p.getProfileName(), QString()); }},
        {"bad and missing ports", "f.quorel",
         "<P><DatabaseType>MYSQL</DatabaseType><SourceConnection><Port>abc</Port></SourceConnection>"
         "<TargetConnection><Host/></TargetConnection></P>",
         [](const FullProfileConfig &p) {
             EXPECT_EQ(p.getSourceConfig().getPort(), 1521);
             EXPECT_EQ(p.getTargetConfig().getPort(), 1521) << "missing Port is 1521 even for MySQL";
             // An empty element and a missing one differ: <Host/> gives an empty host, while no
             // Host at all gives localhost.
             EXPECT_EQ(p.getTargetConfig().getHost(), QString());
             EXPECT_EQ(p.getSourceConfig().getHost(), QStringLiteral("localhost"));
             EXPECT_EQ(p.getSourceConfig().getDatabaseType(), DatabaseType::MYSQL);
         }},
        {"port trimmed", "f.quorel", "<P><SourceConnection><Port> 5433 </Port></SourceConnection></P>",
         [](const FullProfileConfig &p) { EXPECT_EQ(p.getSourceConfig().getPort(), 5433); }},
        {"unknown and wrong-case enumerations", "f.quorel",
         "<P><DatabaseType>postgresql</DatabaseType><SchemaSettings><ConflictMode>truncate_only</ConflictMode>"
         "<VarcharSemantics>BYTES</VarcharSemantics></SchemaSettings>"
         "<FilterRules><CombineOperator>or</CombineOperator></FilterRules></P>",
         [](const FullProfileConfig &p) {
             // Enumeration names are matched in their exact case, so "postgresql" and "or" are as
             // unknown as "BYTES", and each falls back to its default.
             EXPECT_EQ(p.getDatabaseType(), DatabaseType::ORACLE);
             EXPECT_EQ(p.getConflictMode(), ConflictMode::DROP_AND_RECREATE);
             EXPECT_EQ(p.getVarcharSemantics(), VarcharSemantics::CHAR);
             EXPECT_EQ(p.getRuleProfile()->getCombineOperator(), FilterRuleProfile::LogicalOperator::AND);
             EXPECT_TRUE(p.getRuleProfile()->isFallbackCopyAll());
         }},
        {"boolean texts: either word in any case; anything else keeps the default", "f.quorel",
         "<P><SchemaSettings><CopyTriggers> TRUE </CopyTriggers><CopyData>yes</CopyData><CopyViews>1</CopyViews>"
         "<CopyRoutines>False</CopyRoutines></SchemaSettings></P>",
         [](const FullProfileConfig &p) {
             // Triggers are off by default, so " TRUE " must have been understood, trimmed and in
             // any case. "yes" and "1" aren't understood and leave data and views at their
             // default, which is on.
             EXPECT_TRUE(p.isCopyTriggers());
             EXPECT_TRUE(p.isCopyData());
             EXPECT_TRUE(p.isCopyViews());
             EXPECT_TRUE(p.isCopyStructure());
             EXPECT_FALSE(p.isCopyRoutines());
         }},
        {"condition attributes", "Rules.quorel",
         "<P><FilterRules><FallbackCopyAll>false</FallbackCopyAll><Conditions>"
         "<Condition column=\"A\" operator=\"LIKEE\" value=\" v \" priority=\"x\"/>"
         "<Condition operator=\"\" priority=\"\" enabled=\"TRUE\"/>"
         "<Condition column=\"C\" operator=\"RAW_EXPRESSION\" priority=\"-4\" enabled=\"yes\"/>"
         "</Conditions></FilterRules></P>",
         [](const FullProfileConfig &p) {
             const auto &rules = *p.getRuleProfile();
             EXPECT_EQ(rules.getProfileName(), QStringLiteral("Rules"));
             EXPECT_FALSE(rules.isFallbackCopyAll());
             ASSERT_EQ(rules.getConditions().size(), 3);
             const RuleCondition &a = rules.getConditions()[0];
             // The unknown operator "LIKEE" becomes EQUALS and the priority "x" becomes 1; the
             // rule itself is kept.
             EXPECT_EQ(a.getOperator(), Op::EQUALS);
             EXPECT_EQ(a.getPriority(), 1);
             EXPECT_FALSE(a.isEnabled()) << "missing enabled means disabled";
             EXPECT_EQ(a.getValue(), QStringLiteral(" v ")) << "attributes are not trimmed";
             const RuleCondition &b = rules.getConditions()[1];
             // Absent attributes read as empty text.
             EXPECT_EQ(b.getColumnName(), QString());
             EXPECT_EQ(b.getValue(), QString());
             EXPECT_TRUE(b.isEnabled());
             // Negative priorities are valid and kept.
             EXPECT_EQ(rules.getConditions()[2].getPriority(), -4);
             EXPECT_FALSE(rules.getConditions()[2].isEnabled()) << "a text not understood keeps the default";
         }},
        {"lists anywhere below SchemaSettings, table names as written; empty holders", "f.quorel",
         "<P><SchemaSettings><SelectedTables/><Group><Table> T1 </Table></Group><SelectedViews/>"
         "<SelectedTables><Table>T2</Table></SelectedTables></SchemaSettings><Table>OUTSIDE</Table></P>",
         [](const FullProfileConfig &p) {
             // Names are gathered from all Table elements below SchemaSettings in document order,
             // whatever holder they sit in, and keep their blanks because those belong to the
             // name. The Table outside SchemaSettings isn't taken.
             EXPECT_EQ(p.getSelectedTableNames(), (QStringList{QStringLiteral(" T1 "), QStringLiteral("T2")}));
             EXPECT_TRUE(p.getSelectedViews().isEmpty());
             EXPECT_TRUE(p.getSelectedTriggers().isEmpty());
         }},
        {"split text, comments and CDATA joined", "f.quorel",
         "<P><Name>Ab<!-- c -->cd<![CDATA[<e>]]></Name><Description>x&#13;y</Description></P>",
         [](const FullProfileConfig &p) {
             // The parser hands over text, comment and CDATA as separate pieces. The comment is
             // skipped and the rest joined: "Ab", "cd" and "<e>" give "Abcd<e>".
             EXPECT_EQ(p.getProfileName(), QStringLiteral("Abcd<e>"));
             // A carriage return written as &#13; survives, whereas a raw one would be turned into
             // a line feed by XML's line end rules.
             EXPECT_EQ(p.getDescription(), QStringLiteral("x\ry"));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Most rows share a file name, which works because each write replaces the file before it
        // is loaded.
        const QString file = write(QString::fromLatin1(c.fileName), QByteArray(c.xml));
        c.check(ProfileXmlManager::loadProfile(file));
    }
}

// Every value the reader does not understand is named: strict loading (what runs a profile) refuses the
// file, listing the element, the text and what it accepts; a file the program wrote loads strictly.
TEST_F(ProfileXmlManagerTest, StrictLoadingRefusesEveryValueNotUnderstood) {
    // The %1 takes the one faulty element, so that nothing else in the file can cause a refusal.
    const QString schema = QStringLiteral("<PalvorenthProfile version=\"1.0\"><SchemaSettings>%1</SchemaSettings>"
                                          "</PalvorenthProfile>");
    const QString rules = QStringLiteral("<PalvorenthProfile version=\"1.0\"><FilterRules><Conditions>%1"
                                         "</Conditions></FilterRules></PalvorenthProfile>");
    const struct {
        const char *label;
        QString xml;
        const char *expected;
    } cases[] = {
        {"CopyData", schema.arg("<CopyData>yes please</CopyData>"),
         "<CopyData> holds \"yes please\"; accepted: true, false"},
        {"CopyStructure typo", schema.arg("<CopyStructure>flase</CopyStructure>"),
         "<CopyStructure> holds \"flase\"; accepted: true, false"},
        {"CopyTriggers as a digit", schema.arg("<CopyTriggers>1</CopyTriggers>"), "<CopyTriggers> holds \"1\""},
        {"AllowDependents", schema.arg("<AllowDependents>sure</AllowDependents>"), "<AllowDependents> holds"},
        {"empty CopyViews", schema.arg("<CopyViews/>"), "<CopyViews> holds \"\""},
        {"FallbackCopyAll",
         QStringLiteral("<PalvorenthProfile><FilterRules><FallbackCopyAll>no</FallbackCopyAll></FilterRules>"
                        "</PalvorenthProfile>"),
         "<FallbackCopyAll> holds \"no\"; accepted: true, false"},
        {"rule enabled", rules.arg("<Condition column=\"A\" operator=\"LIKE\" value=\"x\" enabled=\"maybe\"/>"),
         "<Condition enabled> holds \"maybe\"; accepted: true, false"},
        {"rule priority", rules.arg("<Condition column=\"A\" operator=\"LIKE\" priority=\"first\" enabled=\"true\"/>"),
         "<Condition priority> holds \"first\"; accepted: a whole number"},
        {"rule operator", rules.arg("<Condition column=\"A\" operator=\"LIKEE\" enabled=\"true\"/>"),
         "<Condition operator> holds \"LIKEE\"; accepted: LIKE, EQUALS"},
        {"root element", QStringLiteral("<Foo><DatabaseType>POSTGRESQL</DatabaseType></Foo>"),
         "the root element holds \"Foo\"; accepted: PalvorenthProfile"},
        {"conflict mode", schema.arg("<ConflictMode>truncate</ConflictMode>"),
         "<ConflictMode> holds \"truncate\"; accepted: DROP_AND_RECREATE"},
        {"engine", QStringLiteral("<PalvorenthProfile><DatabaseType>postgres</DatabaseType></PalvorenthProfile>"),
         "<DatabaseType> holds \"postgres\"; accepted: ORACLE"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const QString file = write(QStringLiteral("bad.quorel"), c.xml.toUtf8());
        // The strict load must throw. If it accepted the file, the failure text would be empty and
        // the next check would report it with the row's label.
        const QString failure = failureOf([&] { ProfileXmlManager::loadProfileStrict(file); });
        // The message starts with the bare file name, without the folder.
        EXPECT_TRUE(failure.startsWith(QStringLiteral("bad.quorel holds values this program does not understand")))
            << failure.toStdString();
        EXPECT_TRUE(failure.contains(QString::fromUtf8(c.expected))) << failure.toStdString();
        QList<ProfileXmlManager::Substitution> notes;
        // The same file loads in the lenient way, with exactly one note for its single faulty
        // value.
        ProfileXmlManager::loadProfile(file, notes);
        EXPECT_EQ(notes.size(), 1);
    }

    // Every value the writer can produce reads back strictly.
    FullProfileConfig profile;
    profile.setCopyData(false);
    profile.setCopyStructure(false);
    profile.setCopyTriggers(true);
    profile.setAllowDependents(true);
    profile.setConflictMode(ConflictMode::TRUNCATE_ONLY);
    profile.setRowErrorMode(RowErrorMode::SKIP);
    // The rules object belongs to the profile and is changed in place through the pointer, so it
    // needn't be set again.
    profile.getRuleProfile()->setFallbackCopyAll(false);
    RuleCondition disabled(QStringLiteral("A"), Op::IN, QStringLiteral("1,2"), -3);
    disabled.setEnabled(false);
    profile.getRuleProfile()->addCondition(disabled);
    profile.getRuleProfile()->addCondition(
        RuleCondition(QStringLiteral("B"), Op::RAW_EXPRESSION, QStringLiteral("b > 0"), 2));
    const QString saved = path(QStringLiteral("saved.quorel"));
    ProfileXmlManager::saveProfile(&profile, saved);
    const FullProfileConfig loaded = ProfileXmlManager::loadProfileStrict(saved);
    EXPECT_FALSE(loaded.isCopyData());
    EXPECT_FALSE(loaded.getRuleProfile()->getConditions()[0].isEnabled());
    // Comparing the whole documents also covers the settings not checked one by one above.
    EXPECT_EQ(ProfileXmlManager::buildXmlDocument(&loaded, false).toString(),
              ProfileXmlManager::buildXmlDocument(&profile, false).toString());
}

TEST_F(ProfileXmlManagerTest, BadInputGivesClearErrors) {
    const FullProfileConfig profile;
    EXPECT_EQ(failureOf([&] { ProfileXmlManager::saveProfile(nullptr, path("x.quorel")); }),
              QStringLiteral("Profile cannot be null"));
    // Here the profile is valid, so the message can only come from the missing path.
    EXPECT_EQ(failureOf([&] { ProfileXmlManager::saveProfile(&profile, QString()); }),
              QStringLiteral("Target file cannot be null"));
    EXPECT_EQ(failureOf([&] { ProfileXmlManager::loadProfile(path("missing.quorel")); }),
              QStringLiteral("File does not exist: ") + path("missing.quorel"));
    EXPECT_EQ(failureOf([&] { ProfileXmlManager::loadProfile(QString()); }), QStringLiteral("File does not exist: "));
    EXPECT_TRUE(failureOf([&] { ProfileXmlManager::loadProfile(dir.path()); }).contains(QStringLiteral("folder")));
    EXPECT_TRUE(failureOf([&] { ProfileXmlManager::saveProfile(&profile, dir.path()); }).startsWith("Cannot write"));

    const QString empty = write(QStringLiteral("empty.quorel"), QByteArray());
    // An empty file exists but has no root element, so it is reported as malformed and not as
    // missing.
    EXPECT_TRUE(failureOf([&] { ProfileXmlManager::loadProfile(empty); }).startsWith("Malformed XML in " + empty));
    const QString broken = write(QStringLiteral("broken.quorel"), "<P>\n  <Name>x</Nam>\n</P>");
    // The wrong end tag stands on the second line, and the message has to lead the user there.
    EXPECT_TRUE(failureOf([&] { ProfileXmlManager::loadProfile(broken); }).contains(QStringLiteral("at line 2")));

    // Nested entities that would expand to gigabytes are refused by the parser, quickly.
    QByteArray laughs("<?xml version=\"1.0\"?><!DOCTYPE P [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaa\">");
    // Each entity from b to j holds ten references to the one before it. With 20 characters in a,
    // b expands to 200 and j, nine levels up, to 20 * 10^9 characters, from a file of well under a
    // kilobyte.
    for (char level = 'b'; level <= 'j'; ++level) {
        laughs += QByteArray("<!ENTITY ") + level + " \"";
        for (int i = 0; i < 10; ++i) {
            laughs += QByteArray("&") + char(level - 1) + ";";
        }
        laughs += "\">";
    }
    laughs += "]><P><Name>&j;</Name></P>";
    const QString bomb = write(QStringLiteral("bomb.quorel"), laughs);
    EXPECT_TRUE(failureOf([&] { ProfileXmlManager::loadProfile(bomb); }).startsWith("Malformed XML"));

    QByteArray big("<P><Name>");
    // 50 MiB of text plus 20 bytes of tags: well-formed XML that is refused for its size alone.
    big.append(QByteArray(50 * 1024 * 1024, 'x'));
    big.append("</Name></P>");
    const QString large = write(QStringLiteral("large.quorel"), big);
    // Releases the buffer, so it isn't held in memory while the file is loaded.
    big.clear();
    EXPECT_TRUE(failureOf([&] { ProfileXmlManager::loadProfile(large); }).contains(QStringLiteral("at most")));
    // /dev/zero reports no size and never ends, so a check of the file size wouldn't catch it. The
    // limit has to hold while reading.
    EXPECT_TRUE(failureOf([] { ProfileXmlManager::loadProfile(QStringLiteral("/dev/zero")); }).contains("at most"));
}

// Texts that XML cannot carry as they are: the file must still load and give back what XML can hold.
TEST_F(ProfileXmlManagerTest, RandomProfilesRoundTrip) {
    // The fixed seed gives the same profiles in each run, so a reported round can be repeated.
    QRandomGenerator random(7);
    // Pieces that are hard to carry: markup characters, the CDATA end mark, line ends that parsers
    // rewrite, "%1", which QString::arg would replace, and text outside Latin script. 0x01, 0xFFFF
    // and the lone surrogate 0xDC00 aren't allowed in XML 1.0 at all.
    const QString pieces[] = {"<",
                              ">",
                              "&",
                              "\"",
                              "'",
                              "]]>",
                              "\t",
                              "\n",
                              "\r",
                              "\r\n",
                              "%1",
                              "ก",
                              "😀",
                              QString(QChar(0x01)),
                              QString(QChar(0xFFFF)),
                              QString(QChar(0xDC00)),
                              "a",
                              "Z",
                              " "};
    const auto text = [&] {
        QString s;
        // The bound is exclusive, so a text has 0 to 7 pieces and is sometimes empty.
        const int n = random.bounded(8);
        for (int i = 0; i < n; ++i) {
            s += pieces[random.bounded(int(std::size(pieces)))];
        }
        return s;
    };
    // All rounds use the same file and so the same store keys. A round with an empty password also
    // shows that the password of the round before is gone.
    const QString file = path(QStringLiteral("random.quorel"));
    for (int round = 0; round < 150; ++round) {
        FullProfileConfig profile;
        profile.setProfileName(text());
        profile.setDescription(text());
        profile.sourceConfig().setHost(text());
        profile.sourceConfig().setUsername(text());
        profile.targetConfig().setSchemaName(text());
        profile.targetConfig().setPassword(text());
        profile.setExcludeTablePatterns(text());
        profile.setSelectedTableNames({text(), text()});
        profile.setSelectedTriggers({text()});
        auto rules = std::make_shared<FilterRuleProfile>();
        rules->addCondition(RuleCondition(text(), Op::LIKE, text(), random.bounded(-5, 5)));
        profile.setRuleProfile(rules);

        ProfileXmlManager::saveProfile(&profile, file);
        const FullProfileConfig loaded = ProfileXmlManager::loadProfile(file);

        // Works out what XML can give back. Invalid characters are removed before trimming,
        // because removing them can bring a blank to the edge: "a " followed by 0x01 becomes "a "
        // and then "a". Attribute values skip the trimming.
        const auto expectText = [](const QString &actual, const QString &written, bool trimmed, const char *what) {
            QString expected = XmlText::stripInvalid(written);
            if (trimmed) {
                expected = expected.trimmed();
            }
            EXPECT_EQ(actual, expected) << what;
        };
        expectText(loaded.getProfileName(), profile.getProfileName(), true, "name");
        expectText(loaded.getDescription(), profile.getDescription(), true, "description");
        expectText(loaded.getSourceConfig().getUsername(), profile.getSourceConfig().getUsername(), true, "user");
        // Passwords go through the store and not through XML, so they are compared without
        // stripping or trimming.
        EXPECT_EQ(loaded.getTargetConfig().getPassword(), profile.getTargetConfig().getPassword())
            << "the store keeps the password exactly";
        expectText(loaded.getExcludeTablePatterns(), profile.getExcludeTablePatterns(), true, "patterns");
        expectText(loaded.getRuleProfile()->getConditions()[0].getValue(),
                   profile.getRuleProfile()->getConditions()[0].getValue(), false, "attribute value, untrimmed");
        // Both names must come back even if they are empty or equal, so neither dropping nor
        // merging is allowed.
        EXPECT_EQ(loaded.getSelectedTableNames().size(), 2);
        // The expectations above don't stop the loop by themselves. This ends it after the first
        // bad round and gives its number.
        if (HasFailure()) {
            FAIL() << "round " << round;
        }
    }
}

// Random damage to a valid file: every outcome is a profile or a ProfileError.
TEST_F(ProfileXmlManagerTest, FuzzedFilesNeverCrash) {
    // Fixed as well, so the same damage is done in each run.
    QRandomGenerator random(20260301);
    const FullProfileConfig profile = sampleProfile();
    const QByteArray seed = ProfileXmlManager::serialize(ProfileXmlManager::buildXmlDocument(&profile, true), true);
    // Mostly characters with a meaning in XML, so that an insertion often breaks or changes the
    // structure and not just some text.
    const QByteArray alphabet("<>/=\"'&;!?[]- abcPNT\n");
    const QString file = path(QStringLiteral("fuzz.quorel"));
    int loaded = 0;
    for (int round = 0; round < 800; ++round) {
        QByteArray doc = seed;
        // Makes one to five edits, each at a new random place in the already changed text.
        for (int e = 0, edits = 1 + random.bounded(5); e < edits; ++e) {
            // The position can be one past the last byte. Inserting there appends and removing
            // there does nothing, but overwriting needs the bounds check below.
            const int at = random.bounded(doc.size() + 1);
            switch (random.bounded(3)) {
            case 0:
                doc.insert(at, alphabet[random.bounded(alphabet.size())]);
                break;
            case 1:
                doc.remove(at, 1 + random.bounded(6));
                break;
            default:
                if (at < doc.size()) {
                    // Any byte value can appear, so the damage includes text that is no longer
                    // valid UTF-8.
                    doc[at] = static_cast<char>(random.bounded(256));
                }
            }
        }
        write(QStringLiteral("fuzz.quorel"), doc);
        try {
            // Only a ProfileError is caught. Any other exception leaves the loop and fails the
            // test.
            ProfileXmlManager::loadProfile(file);
            ++loaded;
        } catch (const ProfileError &) {
        }
    }
    // Some damaged files must still load; otherwise a reader that refuses everything would pass.
    EXPECT_GT(loaded, 0);
}

namespace {

TEST_F(ProfileXmlManagerTest, TlsIsAnElementOfItsOwnAndFilesWithoutItReadAsPrefer) {
    FullProfileConfig profile = sampleProfile();
    profile.sourceConfig().setTlsMode(TlsMode::VERIFY_FULL);
    // The blank and the ampersand check that the path is escaped in the attribute and restored on
    // loading.
    profile.sourceConfig().setTlsCaFile(QStringLiteral("/etc/palvorenth/ca & co.pem"));
    const QString file = path(QStringLiteral("tls.quorel"));
    ProfileXmlManager::saveProfile(&profile, file);
    const QString text = read(file);
    EXPECT_TRUE(
        text.contains(QStringLiteral("<Tls level=\"verify-full\" caFile=\"/etc/palvorenth/ca &amp; co.pem\"/>")))
        << text.toStdString();
    // The target keeps the default and writes nothing, so files stay as older versions wrote them.
    EXPECT_EQ(text.count(QStringLiteral("<Tls ")), 1);
    const FullProfileConfig loaded = ProfileXmlManager::loadProfile(file);
    EXPECT_EQ(loaded.getSourceConfig().getTlsMode(), TlsMode::VERIFY_FULL);
    EXPECT_EQ(loaded.getSourceConfig().getTlsCaFile(), QStringLiteral("/etc/palvorenth/ca & co.pem"));
    EXPECT_EQ(loaded.getTargetConfig().getTlsMode(), TlsMode::PREFER);
    EXPECT_TRUE(loaded.getTargetConfig().getTlsCaFile().isEmpty());

    const QString unknown = write(QStringLiteral("unknown.quorel"),
                                  "<PalvorenthProfile><SourceConnection><Host>h</Host><Tls level=\"paranoid\"/>"
                                  "</SourceConnection><TargetConnection><Tls level=\"OFF\"/></TargetConnection>"
                                  "</PalvorenthProfile>");
    QList<ProfileXmlManager::Substitution> notes;
    const FullProfileConfig odd = ProfileXmlManager::loadProfile(unknown, notes);
    // The unknown level "paranoid" falls back to PREFER and causes the single note counted below.
    // "OFF" is understood although levels are written in lower case, so it adds none.
    EXPECT_EQ(odd.getSourceConfig().getTlsMode(), TlsMode::PREFER);
    EXPECT_EQ(odd.getTargetConfig().getTlsMode(), TlsMode::OFF);
    ASSERT_EQ(notes.size(), 1);
}

} // namespace
