/*
 * Checks how a copy run prepares tables on the target: dropping, emptying or keeping what is
 * there, creating what is missing, adding indexes and recording refusals. The run tests fill a
 * CopyEngineHarness with source tables, put the target into a starting state, finish the
 * configuration, and then run an engine once. Results are read back from the same harness as row
 * counts, executed statements, log lines and failures. The existence tests leave the engine out
 * and call TableExistenceChecker on a FakeDatabase connection.
 */
#include "CopyEngineHarness.h"
#include "database/common/dialect/DatabaseDialectFactory.h"
#include "database/mysql/engine/MySqlCopyEngine.h"
#include "engine/TableExistenceChecker.h"

#include <gtest/gtest.h>

using namespace palvorenth;
using namespace palvorenth::test;

namespace {

// One row of the mode matrix: the first four fields are the input, the rest the expected outcome.
// Rows are filled by position, so a new field has to go into each initialiser in the same place.
// The label becomes part of the test name, which GoogleTest wants unique and made of letters and
// digits.
struct ModeCase {
    const char *label;
    ConflictMode mode;
    bool structure;
    bool data;
    // With 3 source rows and 1 foreign row, 3 means the old row was replaced, 4 that the source
    // rows were added to it, 0 that the table was emptied and not loaded, and 1 that it was left
    // alone.
    qsizetype existingRowsAfter; // rows of the table that already existed on the target, after the run
    qsizetype missingRowsAfter;  // rows of the table missing on the target before the run (-1: not created)
    // True in the two rows that combine DROP_AND_RECREATE with structure copying; without
    // structure copying the same mode leaves the table standing.
    bool existingDropped;
};

class ConflictModeTest : public ::testing::TestWithParam<ModeCase> {};

// "kept" exists on the target with one foreign row; "fresh" does not exist. Both have 3 source rows.
TEST_P(ConflictModeTest, TargetHoldsWhatTheModeAsksFor) {
    const ModeCase &c = GetParam();
    CopyEngineHarness h;
    h.addSourceTable(QStringLiteral("kept"), 3);
    h.addSourceTable(QStringLiteral("fresh"), 3);
    h.target.createTable(QStringLiteral("kept"), {QStringLiteral("id"), QStringLiteral("name")});
    h.target.addRow(QStringLiteral("kept"), {db::Value::fromInt(100), db::Value::text(QStringLiteral("foreign"))});
    h.config.setConflictMode(c.mode);
    h.config.setCopySchemaStructures(c.structure);
    h.config.setCopyData(c.data);
    h.makeEngine()->run();

    EXPECT_EQ(h.target.rowCount(QStringLiteral("kept")), c.existingRowsAfter);
    // A negative count stands for a table that must not exist, so its presence is checked instead
    // of its rows.
    if (c.missingRowsAfter < 0) {
        EXPECT_FALSE(h.target.hasTable(QStringLiteral("fresh")));
    } else {
        EXPECT_EQ(h.target.rowCount(QStringLiteral("fresh")), c.missingRowsAfter);
    }
    // contains() on a string list compares whole statements, so this looks for exactly that DROP;
    // the filter() calls below match parts of a statement.
    EXPECT_EQ(h.target.executed().contains(QStringLiteral("DROP TABLE IF EXISTS eng.kept")), c.existingDropped);
    EXPECT_TRUE(h.target.executed().filter(QStringLiteral("CASCADE")).isEmpty());
    EXPECT_TRUE(h.target.executed().filter(QStringLiteral("fresh")).filter(QStringLiteral("DROP")).isEmpty());
    // Data only creates and empties nothing: the missing table is a failure naming it.
    EXPECT_EQ(h.finalEvent().getType(),
              c.missingRowsAfter < 0 ? CopyProgressEvent::EventType::FAILED : CopyProgressEvent::EventType::COMPLETED);
}

// Three modes run against three switch pairs: both, structure only and data only. In the data-only
// rows the mode makes no difference: the existing table gets 1 + 3 = 4 rows, and the missing one
// stays missing.
INSTANTIATE_TEST_SUITE_P(
    AllCombinations, ConflictModeTest,
    ::testing::Values(ModeCase{"DropBoth", ConflictMode::DROP_AND_RECREATE, true, true, 3, 3, true},
                      ModeCase{"TruncateBoth", ConflictMode::TRUNCATE_ONLY, true, true, 3, 3, false},
                      ModeCase{"SkipBoth", ConflictMode::SKIP_EXISTING, true, true, 4, 3, false},
                      ModeCase{"DropStructure", ConflictMode::DROP_AND_RECREATE, true, false, 0, 0, true},
                      ModeCase{"TruncateStructure", ConflictMode::TRUNCATE_ONLY, true, false, 0, 0, false},
                      ModeCase{"SkipStructure", ConflictMode::SKIP_EXISTING, true, false, 1, 0, false},
                      ModeCase{"DropData", ConflictMode::DROP_AND_RECREATE, false, true, 4, -1, false},
                      ModeCase{"TruncateData", ConflictMode::TRUNCATE_ONLY, false, true, 4, -1, false},
                      ModeCase{"SkipData", ConflictMode::SKIP_EXISTING, false, true, 4, -1, false}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(TablePreparationTest, RefusedTruncateFallsBackToDelete) {
    CopyEngineHarness h;
    h.addSourceTable(QStringLiteral("kept"), 2);
    h.target.createTable(QStringLiteral("kept"), {QStringLiteral("id"), QStringLiteral("name")});
    h.target.addRow(QStringLiteral("kept"), {db::Value::fromInt(100), db::Value::text(QStringLiteral("foreign"))});
    // SQLSTATE 0A000 means feature not supported; refusing by prefix leaves the DELETE free to
    // work.
    h.target.failStatementsStartingWith(QStringLiteral("TRUNCATE"), QStringLiteral("0A000"));
    h.config.setConflictMode(ConflictMode::TRUNCATE_ONLY);
    h.makeEngine()->run();
    EXPECT_TRUE(h.target.executed().contains(QStringLiteral("DELETE FROM eng.kept")));
    EXPECT_TRUE(h.logLines().contains(QStringLiteral("Deleted existing rows from table on target (fallback): kept")));
    // Two source rows and no foreign one: a count of 3 would mean the fallback had removed
    // nothing.
    EXPECT_EQ(h.target.rowCount(QStringLiteral("kept")), 2);
}

TEST(TablePreparationTest, IndexesSkipPrimaryKeysAndReplaceTheRest) {
    CopyEngineHarness h;
    TableMetadata table =
        h.addSourceTable(QStringLiteral("orders"), 1, {QStringLiteral("name"), QStringLiteral("code")});
    const auto index = [](const char *name, QStringList columns, bool unique = false) {
        IndexMetadata i(QString::fromLatin1(name), QStringLiteral("orders"), unique);
        i.setColumns(columns);
        return i;
    };
    // same_as_pk lists only id, the next three are named like primary keys although their columns
    // are name or code, and by_expression has no columns, so five are passed over. by_name,
    // by_code and clashes are tried, and clashes is refused.
    table.setIndexes({index("same_as_pk", {"id"}), index("PRIMARY", {"name"}), index("orders_pkey", {"name"}),
                      index("PK_ORDERS", {"code"}), index("by_expression", {}), index("by_name", {"name"}),
                      index("by_code", {"code", "id"}, true), index("clashes", {"code"})});
    // The table is a local value, so the indexes set on it reach the run only once it is handed
    // back to the configuration.
    h.config.setSelectedTables(QList<TableMetadata>{table});
    h.target.failStatementsStartingWith(QStringLiteral("CREATE INDEX IF NOT EXISTS clashes"), QStringLiteral("42P07"));
    auto engine = h.makeEngine();
    engine->run();

    EXPECT_EQ(h.target.indexes(QStringLiteral("orders")), (QStringList{"by_name", "by_code"}));
    EXPECT_TRUE(h.target.executed().contains(
        QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS by_code ON eng.orders (code, id)")));
    // The index failure is recorded without a question and without the announcement line.
    const auto failures = engine->getFailedObjects();
    // ASSERT stops the test here, since the lines below index the first failure.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].getObjectName(), QStringLiteral("clashes (orders)"));
    EXPECT_EQ(failures[0].getObjectType(), QStringLiteral("INDEX"));
    EXPECT_EQ(failures[0].getPhase(), QStringLiteral("INDEXES"));
    EXPECT_TRUE(h.logLines().filter(QStringLiteral("❌")).isEmpty());
    EXPECT_TRUE(h.logLines().contains(QStringLiteral(
        "Warning: Could not create index [clashes] on orders: refused: CREATE INDEX IF NOT EXISTS clashes "
        "ON eng.orders (code)")));
    // An index failure alone writes no rerun profile.
    EXPECT_TRUE(engine->getAutoSavedRerunProfileFile().isNull());
    EXPECT_EQ(h.finalEvent().getType(), CopyProgressEvent::EventType::FAILED);
}

// The engine sends the source's own definition first and a generated one after a refusal. Here
// both texts are the same, so repeating it could not help and a single CREATE TABLE is expected.
TEST(TablePreparationTest, FailedCreateTriesNoFallbackWhenItEqualsTheGeneratedDdl) {
    CopyEngineHarness h;
    h.addSourceTable(QStringLiteral("broken"), 2);
    h.target.failStatementsStartingWith(QStringLiteral("CREATE TABLE"), QStringLiteral("42601"));
    auto engine = h.makeEngine();
    engine->run();
    EXPECT_EQ(h.target.executed().filter(QStringLiteral("CREATE TABLE")).size(), 1);
    const auto failures = engine->getFailedObjects();
    // The definition fails; the table then gets no data phase at all.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].getObjectType(), QStringLiteral("TABLE_DDL"));
    EXPECT_EQ(failures[0].getErrorCode(), QStringLiteral("42601"));
    EXPECT_TRUE(failures[0].getFailedSql().startsWith(QStringLiteral("CREATE TABLE eng.broken")));
}

struct ExistenceCase {
    const char *label;
    const char *present;
    const char *asked;
    bool honourEscape;
    bool autoCommit;
    bool expected;
};

class ExistenceTest : public ::testing::TestWithParam<ExistenceCase> {};

// A name with "_" or "%" must not find another table that matches it only as a pattern, whether or not the
// driver honours the escape; the probe only runs in auto-commit mode.
TEST_P(ExistenceTest, FindsOnlyTheTableAskedFor) {
    const ExistenceCase &c = GetParam();
    FakeDatabase target;
    target.createTable(QString::fromUtf8(c.present), {QStringLiteral("id")});
    target.setHonourPatternEscape(c.honourEscape);
    auto connection = target.connect();
    connection->setAutoCommit(c.autoCommit);
    const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(DatabaseType::POSTGRESQL);
    EXPECT_EQ(TableExistenceChecker::exists(*connection, &dialect, QStringLiteral("eng"), QString::fromUtf8(c.asked)),
              c.expected);
}

// As a pattern, order_1 would match orderx1 because _ stands for one character, and order% would
// match order_all; both must come back false. UpperCaseAsked expects ORDERS to find orders, as
// PostgreSQL folds unquoted names to lower case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExistenceTest,
    ::testing::Values(ExistenceCase{"Exact", "order_1", "order_1", true, false, true},
                      ExistenceCase{"UpperCaseAsked", "orders", "ORDERS", true, false, true},
                      ExistenceCase{"UnderscoreIsNoWildcard", "orderx1", "order_1", true, false, false},
                      ExistenceCase{"PercentIsNoWildcard", "order_all", "order%", true, false, false},
                      ExistenceCase{"DriverWithoutEscape", "orderx1", "order_1", false, false, false},
                      ExistenceCase{"ProbeInAutoCommit", "orderx1", "order_1", true, true, false},
                      ExistenceCase{"Missing", "other", "orders", true, true, false}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(TablePreparationTest, EscapedPatternsMatchOnlyThemselves) {
    EXPECT_EQ(TableExistenceChecker::escapePattern(QStringLiteral("a_b%c\\d")), QStringLiteral("a\\_b\\%c\\\\d"));
    // A null name has to stay null and not turn into an empty string.
    EXPECT_TRUE(TableExistenceChecker::escapePattern(QString()).isNull());
}

} // namespace

// MySQL/MariaDB: unique checks are off only while loading a table the run created (empty, nothing else in
// its unique indexes); a table that already existed is loaded with them on, so a duplicate is refused and named.
TEST(TablePreparationTest, MySqlUniqueChecksAreOffOnlyForTablesTheRunCreated) {
    CopyEngineHarness h;
    const auto mysql = [](const QString &schema) {
        return ConnectionConfig(DatabaseType::MYSQL, QStringLiteral("localhost"), 3306, schema, schema,
                                QStringLiteral("u"), QStringLiteral("secret"));
    };
    h.config.setSourceConfig(mysql(QStringLiteral("src")));
    h.config.setTargetConfig(mysql(QStringLiteral("eng")));
    h.addSourceTable(QStringLiteral("existing"), 2);
    h.addSourceTable(QStringLiteral("fresh"), 2);
    // The table starts without rows, so its final count of 2 is just the source rows.
    h.target.createTable(QStringLiteral("existing"), {QStringLiteral("id")});
    h.config.setConflictMode(ConflictMode::SKIP_EXISTING);
    // Built directly, not through makeEngine(), because the test is about MySqlCopyEngine; the
    // harness services are still passed in.
    MySqlCopyEngine engine(
        h.config, [](const CopyProgressEvent &) {}, nullptr, h.services());
    engine.run();
    EXPECT_EQ(h.target.rowCount(QStringLiteral("fresh")), 2);
    EXPECT_EQ(h.target.rowCount(QStringLiteral("existing")), 2);
    // The two loads give 1 and 0 in table order, and the closing 1 keeps the session from being
    // left with the checks off.
    EXPECT_EQ(h.target.executed().filter(QStringLiteral("UNIQUE_CHECKS")),
              (QStringList{"SET UNIQUE_CHECKS = 1;", "SET UNIQUE_CHECKS = 0;", "SET UNIQUE_CHECKS = 1;"}))
        << "existing, then fresh, then the end of the data";
}
