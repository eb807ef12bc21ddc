// The clauses that follow foreign keys, as text, for the engines: PostgreSQL and MariaDB run them in the
// integration tests; Oracle and SQL Server, which no test server runs, are checked here on their own words.
#include "database/common/dialect/DatabaseDialectFactory.h"
#include "metadata/TableMetadata.h"
#include "profile/InMemoryCredentialStore.h"
#include "profile/ProfileXmlManager.h"
#include "rule/RuleEngine.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace palvorenth;

namespace {

TableMetadata table(const QString &name, const QStringList &columns, const QStringList &primaryKey = {"ID"}) {
    TableMetadata t(QStringLiteral("APP"), name);
    for (const QString &column : columns)
        t.addColumn(ColumnMetadata(column, QStringLiteral("NUMBER"), 2, 10, 0, column != QLatin1String("ID"), QString(),
                                   QString()));
    t.setPrimaryKeys(primaryKey);
    return t;
}

void addKey(TableMetadata &child, const QString &name, const QStringList &columns, const QString &parent,
            const QStringList &parentColumns) {
    for (int i = 0; i < columns.size(); ++i) {
        child.putForeignKeyReference(columns[i], parent);
        child.addForeignKeyColumn(name, columns[i], parent, parentColumns[i]);
    }
}

std::shared_ptr<FilterRuleProfile> yearRule(FollowKeysMode mode) {
    auto profile = std::make_shared<FilterRuleProfile>();
    profile->addCondition(
        RuleCondition(QStringLiteral("YR"), RuleCondition::Operator::EQUALS, QStringLiteral("2026"), 1));
    profile->setFollowKeys(mode);
    return profile;
}

RuleEngine engine(DatabaseType type, const std::shared_ptr<FilterRuleProfile> &profile,
                  const QList<TableMetadata> &tables) {
    RuleEngine rules(profile, &DatabaseDialectFactory::getDialect(type));
    rules.followKeysAmong(QStringLiteral("APP"), tables);
    return rules;
}

// CASES (case id, parent id, nullable parent id) referencing CASE_TYPE (id); NOTES (id, case id) referencing
// CASES; CASES also references USERS, which is not selected.
QList<TableMetadata> chain() {
    TableMetadata types = table(QStringLiteral("CASE_TYPE"), {QStringLiteral("ID"), QStringLiteral("YR")});
    TableMetadata cases = table(QStringLiteral("CASES"), {QStringLiteral("ID"), QStringLiteral("TYPE_ID"),
                                                          QStringLiteral("OWNER_ID"), QStringLiteral("YR")});
    cases.columns()[1].setNullable(false);
    addKey(cases, QStringLiteral("CASES_TYPE"), {QStringLiteral("TYPE_ID")}, QStringLiteral("CASE_TYPE"),
           {QStringLiteral("ID")});
    addKey(cases, QStringLiteral("CASES_OWNER"), {QStringLiteral("OWNER_ID")}, QStringLiteral("USERS"),
           {QStringLiteral("ID")});
    TableMetadata notes = table(QStringLiteral("NOTES"), {QStringLiteral("ID"), QStringLiteral("CASE_ID")});
    addKey(notes, QStringLiteral("NOTES_CASE"), {QStringLiteral("CASE_ID")}, QStringLiteral("CASES"),
           {QStringLiteral("ID")});
    return {types, cases, notes};
}

} // namespace

TEST(KeyFollowingPlanTest, OffLeavesEveryClauseAsTheRulesGiveIt) {
    const QList<TableMetadata> tables = chain();
    const RuleEngine plain(yearRule(FollowKeysMode::OFF),
                           &DatabaseDialectFactory::getDialect(DatabaseType::POSTGRESQL));
    const RuleEngine followed = engine(DatabaseType::POSTGRESQL, yearRule(FollowKeysMode::OFF), tables);
    for (const TableMetadata &t : tables) {
        EXPECT_EQ(followed.evaluateTable(t).getWhereClause(), plain.evaluateTable(t).getWhereClause());
        EXPECT_EQ(followed.evaluateTable(t).getMatchedReason(), plain.evaluateTable(t).getMatchedReason());
    }
}

// A chain: each child's clause asks for its parent under the parent's own clause, a nullable key lets NULL
// through, a NOT NULL one does not test for it, a key to a table outside the selection is named and ignored.
TEST(KeyFollowingPlanTest, ChildrenFollowTheirParentsAlongAChain) {
    const QList<TableMetadata> tables = chain();
    const RuleEngine rules = engine(DatabaseType::POSTGRESQL, yearRule(FollowKeysMode::CHILDREN), tables);
    const auto cases = rules.evaluateTable(tables[1]);
    EXPECT_EQ(cases.getWhereClause().toStdString(),
              "((\"YR\" = 2026)) AND (\"APP\".\"CASES\".\"TYPE_ID\" IN (SELECT fk1.\"ID\" FROM ONLY "
              "\"APP\".\"CASE_TYPE\" fk1 WHERE ((\"YR\" = 2026))))");
    EXPECT_NE(
        cases.getMatchedReason().indexOf(QStringLiteral("key CASES_OWNER to USERS not followed (table not selected)")),
        -1)
        << cases.getMatchedReason().toStdString();
    const auto notes = rules.evaluateTable(tables[2]);
    EXPECT_FALSE(notes.isSkipData());
    EXPECT_EQ(notes.getWhereClause().toStdString(),
              "(\"APP\".\"NOTES\".\"CASE_ID\" IS NULL OR \"APP\".\"NOTES\".\"CASE_ID\" IN (SELECT fk1.\"ID\" "
              "FROM ONLY \"APP\".\"CASES\" fk1 WHERE ((\"YR\" = 2026)) AND (fk1.\"TYPE_ID\" IN (SELECT "
              "fk2.\"ID\" FROM ONLY \"APP\".\"CASE_TYPE\" fk2 WHERE ((\"YR\" = 2026))))))");
    // The table at the top has nothing to follow: its clause is the rule's.
    EXPECT_EQ(rules.evaluateTable(tables[0]).getWhereClause(), QStringLiteral("((\"YR\" = 2026))"));
}

TEST(KeyFollowingPlanTest, BothAddsTheParentsOfCopiedRowsAndKeepsExcludedTablesEmpty) {
    QList<TableMetadata> tables = chain();
    auto profile = yearRule(FollowKeysMode::BOTH);
    const RuleEngine rules = engine(DatabaseType::POSTGRESQL, profile, tables);
    const QString types = rules.evaluateTable(tables[0]).getWhereClause();
    EXPECT_TRUE(types.startsWith(QStringLiteral("((((\"YR\" = 2026))) OR \"APP\".\"CASE_TYPE\".\"ID\" IN (SELECT "
                                                "fk1.\"TYPE_ID\" FROM ONLY \"APP\".\"CASES\" fk1 WHERE ")))
        << types.toStdString();

    profile->addExcludedTable(QStringLiteral("CASES"));
    const RuleEngine excluding = engine(DatabaseType::POSTGRESQL, profile, tables);
    EXPECT_TRUE(excluding.evaluateTable(tables[1]).isSkipData());
    // Notes may only keep the rows that reference no case; no case type is added for excluded cases.
    EXPECT_EQ(excluding.evaluateTable(tables[2]).getWhereClause().toStdString(),
              "(\"APP\".\"NOTES\".\"CASE_ID\" IS NULL OR \"APP\".\"NOTES\".\"CASE_ID\" IN (SELECT fk1.\"ID\" "
              "FROM ONLY \"APP\".\"CASES\" fk1 WHERE 1=0 AND (fk1.\"TYPE_ID\" IN (SELECT fk2.\"ID\" FROM ONLY "
              "\"APP\".\"CASE_TYPE\" fk2))))");
    EXPECT_EQ(excluding.evaluateTable(tables[0]).getWhereClause(), QStringLiteral("((\"YR\" = 2026))"));
}

// A self-reference on Oracle: a recursive WITH without the RECURSIVE word, UNION ALL and a CYCLE clause, the
// key as text, and the same text whichever entry point asks.
TEST(KeyFollowingPlanTest, OracleSelfReferenceIsARecursiveWithThatStopsAtCycles) {
    TableMetadata staff =
        table(QStringLiteral("STAFF"), {QStringLiteral("ID"), QStringLiteral("MANAGER_ID"), QStringLiteral("YR")});
    addKey(staff, QStringLiteral("STAFF_MANAGER"), {QStringLiteral("MANAGER_ID")}, QStringLiteral("STAFF"),
           {QStringLiteral("ID")});
    const RuleEngine rules = engine(DatabaseType::ORACLE, yearRule(FollowKeysMode::CHILDREN), {staff});
    const QString clause = rules.evaluateTable(staff).getWhereClause();
    EXPECT_EQ(clause.toStdString(),
              "(CAST(APP.STAFF.ID AS VARCHAR2(4000)) NOT IN (WITH fk_rows1 (fk_tag, fk_k1) AS (SELECT fk_tag, "
              "fk_k1 FROM (SELECT 0 AS fk_tag, CAST(fk1.ID AS VARCHAR2(4000)) AS fk_k1 FROM APP.STAFF fk1 WHERE "
              "CASE WHEN ((YR = 2026)) AND (fk1.MANAGER_ID IS NULL OR fk1.MANAGER_ID IN (SELECT fk2.ID FROM "
              "APP.STAFF fk2)) THEN 0 ELSE 1 END = 1) fk_rows1_seed UNION ALL SELECT e.fk_ctag, e.fk_c1 FROM "
              "fk_rows1 b JOIN (SELECT 0 AS fk_ptag, CAST(p.ID AS VARCHAR2(4000)) AS fk_p1, 0 AS fk_ctag, "
              "CAST(c.ID AS VARCHAR2(4000)) AS fk_c1 FROM APP.STAFF c JOIN APP.STAFF p ON p.ID = c.MANAGER_ID) "
              "e ON e.fk_ptag = b.fk_tag AND e.fk_p1 = b.fk_k1) CYCLE fk_tag, fk_k1 SET fk_cycle TO 'Y' DEFAULT "
              "'N' SELECT fk_k1 FROM fk_rows1 WHERE fk_tag = 0))");
    EXPECT_TRUE(
        rules.evaluateTable(staff)
            .getSelectQuery(&DatabaseDialectFactory::getDialect(DatabaseType::ORACLE), QStringLiteral("APP"), staff)
            .endsWith(QStringLiteral(" WHERE ") + clause));
}

// SQL Server cannot hold a WITH inside a WHERE: a chain is followed, a cycle is refused with the reason.
TEST(KeyFollowingPlanTest, SqlServerFollowsChainsAndRefusesCycles) {
    const QList<TableMetadata> tables = chain();
    const RuleEngine chainRules = engine(DatabaseType::SQL_SERVER, yearRule(FollowKeysMode::CHILDREN), tables);
    EXPECT_EQ(chainRules.evaluateTable(tables[1]).getWhereClause().toStdString(),
              "(([YR] = 2026)) AND ([APP].[CASES].[TYPE_ID] IN (SELECT fk1.[ID] FROM [APP].[CASE_TYPE] fk1 "
              "WHERE (([YR] = 2026))))");

    // A two-column key: a row value where the engine takes one, pairs in an EXISTS on SQL Server.
    TableMetadata orders = table(QStringLiteral("ORDERS"), {QStringLiteral("SHOP"), QStringLiteral("NO")},
                                 {QStringLiteral("SHOP"), QStringLiteral("NO")});
    TableMetadata lines =
        table(QStringLiteral("LINES"), {QStringLiteral("ID"), QStringLiteral("SHOP"), QStringLiteral("NO")});
    addKey(lines, QStringLiteral("LINES_ORDER"), {QStringLiteral("SHOP"), QStringLiteral("NO")},
           QStringLiteral("ORDERS"), {QStringLiteral("SHOP"), QStringLiteral("NO")});
    auto allRows = yearRule(FollowKeysMode::CHILDREN);
    allRows->setConditions({});
    EXPECT_EQ(
        engine(DatabaseType::SQL_SERVER, allRows, {orders, lines}).evaluateTable(lines).getWhereClause().toStdString(),
        "([APP].[LINES].[SHOP] IS NULL OR [APP].[LINES].[NO] IS NULL OR EXISTS (SELECT 1 FROM [APP].[ORDERS] fk1 "
        "WHERE fk1.[SHOP] = [APP].[LINES].[SHOP] AND fk1.[NO] = [APP].[LINES].[NO]))");
    EXPECT_EQ(
        engine(DatabaseType::ORACLE, allRows, {orders, lines}).evaluateTable(lines).getWhereClause().toStdString(),
        "(APP.LINES.SHOP IS NULL OR APP.LINES.NO IS NULL OR (APP.LINES.SHOP, APP.LINES.NO) IN (SELECT fk1.SHOP, "
        "fk1.NO FROM APP.ORDERS fk1))");

    TableMetadata staff = table(QStringLiteral("STAFF"), {QStringLiteral("ID"), QStringLiteral("MANAGER_ID")});
    addKey(staff, QStringLiteral("STAFF_MANAGER"), {QStringLiteral("MANAGER_ID")}, QStringLiteral("STAFF"),
           {QStringLiteral("ID")});
    const auto refused =
        engine(DatabaseType::SQL_SERVER, yearRule(FollowKeysMode::CHILDREN), {staff}).evaluateTable(staff);
    ASSERT_TRUE(refused.isRefused());
    EXPECT_NE(refused.getRefusal().indexOf(QStringLiteral("STAFF")), -1);
}

// A cycle whose table has no primary key, and a key the catalogue named only by its parent table, are
// refused rather than copied with orphans.
TEST(KeyFollowingPlanTest, KeysThatCannotBeFollowedAreRefused) {
    TableMetadata staff = table(QStringLiteral("STAFF"), {QStringLiteral("ID"), QStringLiteral("MANAGER_ID")}, {});
    addKey(staff, QStringLiteral("STAFF_MANAGER"), {QStringLiteral("MANAGER_ID")}, QStringLiteral("STAFF"),
           {QStringLiteral("ID")});
    const auto keyless = engine(DatabaseType::POSTGRESQL, yearRule(FollowKeysMode::BOTH), {staff}).evaluateTable(staff);
    ASSERT_TRUE(keyless.isRefused());
    EXPECT_NE(keyless.getRefusal().indexOf(QStringLiteral("no primary key")), -1);

    TableMetadata parent = table(QStringLiteral("P"), {QStringLiteral("ID")});
    TableMetadata child = table(QStringLiteral("C"), {QStringLiteral("ID"), QStringLiteral("P_ID")});
    child.putForeignKeyReference(QStringLiteral("P_ID"), QStringLiteral("P"));
    const RuleEngine rules = engine(DatabaseType::ORACLE, yearRule(FollowKeysMode::CHILDREN), {parent, child});
    ASSERT_TRUE(rules.evaluateTable(child).isRefused());
    EXPECT_FALSE(rules.evaluateTable(parent).isRefused());

    // A key to a table whose rows lie in its partitions.
    TableMetadata partition = table(QStringLiteral("P_2026"), {QStringLiteral("ID")});
    partition.setParentTables({QStringLiteral("P")});
    addKey(child, QStringLiteral("C_P"), {QStringLiteral("P_ID")}, QStringLiteral("P"), {QStringLiteral("ID")});
    const auto split = engine(DatabaseType::POSTGRESQL, yearRule(FollowKeysMode::CHILDREN), {parent, partition, child})
                           .evaluateTable(child);
    ASSERT_TRUE(split.isRefused());
    EXPECT_NE(split.getRefusal().indexOf(QStringLiteral("partitions")), -1) << split.getRefusal().toStdString();
}

// Profile files: the choice is written only when on, read back exactly, and an unknown word reads as off with
// a note.
TEST(KeyFollowingPlanTest, ProfileFilesCarryTheChoice) {
    ProfileXmlManager::setCredentialStore(std::make_shared<InMemoryCredentialStore>());
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("keys.quorel"));
    FullProfileConfig profile;
    ProfileXmlManager::saveProfile(&profile, file);
    EXPECT_EQ(ProfileXmlManager::loadProfile(file).getRuleProfile()->getFollowKeys(), FollowKeysMode::OFF);
    {
        QFile read(file);
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        EXPECT_FALSE(read.readAll().contains("FollowKeys"));
    }
    for (const FollowKeysMode mode : {FollowKeysMode::CHILDREN, FollowKeysMode::BOTH}) {
        profile.getRuleProfile()->setFollowKeys(mode);
        ProfileXmlManager::saveProfile(&profile, file);
        EXPECT_EQ(ProfileXmlManager::loadProfile(file).getRuleProfile()->getFollowKeys(), mode);
    }
    QFile edit(file);
    ASSERT_TRUE(edit.open(QIODevice::ReadOnly));
    QByteArray text = edit.readAll();
    edit.close();
    text.replace("<FollowKeys>BOTH</FollowKeys>", "<FollowKeys>parents</FollowKeys>");
    ASSERT_TRUE(edit.open(QIODevice::WriteOnly | QIODevice::Truncate));
    edit.write(text);
    edit.close();
    QList<ProfileXmlManager::Substitution> notes;
    EXPECT_EQ(ProfileXmlManager::loadProfile(file, notes).getRuleProfile()->getFollowKeys(), FollowKeysMode::OFF);
    ASSERT_EQ(notes.size(), 1);
    ProfileXmlManager::setCredentialStore(nullptr);
}
