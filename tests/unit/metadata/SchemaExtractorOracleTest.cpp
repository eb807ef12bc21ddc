/*
 * Runs SchemaExtractor against a ScriptedConnection that returns prepared rows or errors for given
 * SQL and records every call, so no database is needed. The bulk path reads a schema in five
 * queries and joins their rows by table name; a refresh reads one table with its own set of
 * queries; a blank schema goes through the generic listings instead. The tests cover the SQL sent,
 * the metadata built from the rows, the listener events and which failures are tolerated. The last
 * part checks the name patterns that keep tables out of the result.
 */
#include "db/DbError.h"
#include "i18n/I18n.h"
#include "metadata/SchemaExtractor.h"
#include "support/QtPrinters.h"
#include "support/ScriptedConnection.h"

#include <gtest/gtest.h>

using namespace palvorenth;
using test::ScriptedConnection;

namespace {

// These texts serve both as the keys for scripted answers and as the expected SQL, so they must
// equal the extractor's queries character by character, including the runs of blanks in the index
// queries.
const QString TABLES = "SELECT TABLE_NAME, NUM_ROWS FROM ALL_TABLES WHERE OWNER = ? ORDER BY TABLE_NAME";
// ALL_TAB_COLS also lists hidden columns, hence the filter. It is the view that offers
// VIRTUAL_COLUMN, which ALL_TAB_COLUMNS in the fallback does not have.
const QString COLUMNS = "SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, NULLABLE, "
                        "VIRTUAL_COLUMN FROM ALL_TAB_COLS WHERE OWNER = ? AND HIDDEN_COLUMN = 'NO' ORDER BY "
                        "TABLE_NAME, COLUMN_ID";
const QString COLUMNS_FALLBACK = "SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, "
                                 "NULLABLE FROM ALL_TAB_COLUMNS WHERE OWNER = ? ORDER BY TABLE_NAME, COLUMN_ID";
// Unique keys are read along with primary keys because a foreign key may reference either, and its
// row names just the referenced constraint.
const QString KEYS = "SELECT cons.CONSTRAINT_NAME, cons.CONSTRAINT_TYPE, cols.TABLE_NAME, cols.COLUMN_NAME FROM "
                     "ALL_CONSTRAINTS cons JOIN ALL_CONS_COLUMNS cols ON cons.CONSTRAINT_NAME = cols.CONSTRAINT_NAME "
                     "AND cons.OWNER = cols.OWNER WHERE cons.OWNER = ? AND cons.CONSTRAINT_TYPE IN ('P', 'U') ORDER "
                     "BY cols.TABLE_NAME";
// The left join keeps a key whose referenced columns cannot be seen, with a null R_COLUMN_NAME.
// Matching on POSITION pairs the columns of a composite key one to one.
const QString FOREIGN_KEYS =
    "SELECT c.TABLE_NAME, a.COLUMN_NAME, c.R_CONSTRAINT_NAME, c.CONSTRAINT_NAME, rc.COLUMN_NAME AS R_COLUMN_NAME FROM "
    "ALL_CONSTRAINTS c JOIN ALL_CONS_COLUMNS a ON c.OWNER = a.OWNER AND c.CONSTRAINT_NAME = a.CONSTRAINT_NAME LEFT "
    "JOIN "
    "ALL_CONS_COLUMNS rc ON rc.OWNER = c.R_OWNER AND rc.CONSTRAINT_NAME = c.R_CONSTRAINT_NAME AND rc.POSITION = "
    "a.POSITION WHERE c.OWNER = ? AND c.CONSTRAINT_TYPE = 'R' ORDER BY c.TABLE_NAME, c.CONSTRAINT_NAME, a.POSITION";
// Leaves out an index named like a primary key constraint of the same owner. Indexes behind unique
// keys stay in the result.
const QString INDEXES =
    "SELECT i.TABLE_NAME, i.INDEX_NAME, i.UNIQUENESS, c.COLUMN_NAME, c.COLUMN_POSITION FROM ALL_INDEXES i JOIN "
    "ALL_IND_COLUMNS c ON i.OWNER = c.INDEX_OWNER AND i.INDEX_NAME = c.INDEX_NAME WHERE i.OWNER = ?   AND "
    "i.INDEX_TYPE IN ('NORMAL', 'BITMAP', 'NORMAL/REV')   AND NOT EXISTS (       SELECT 1 FROM ALL_CONSTRAINTS cons  "
    "     WHERE cons.OWNER = i.OWNER AND cons.CONSTRAINT_TYPE = 'P' AND cons.CONSTRAINT_NAME = i.INDEX_NAME   ) ORDER "
    "BY i.TABLE_NAME, i.INDEX_NAME, c.COLUMN_POSITION";

// The queries for a single table bind the table name as a second parameter, so their rows need no
// TABLE_NAME to be assigned to a table.
const QString T_COLUMNS =
    "SELECT COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, NULLABLE, "
    "VIRTUAL_COLUMN FROM ALL_TAB_COLS WHERE OWNER = ? AND TABLE_NAME = ? AND HIDDEN_COLUMN = 'NO' "
    "ORDER BY COLUMN_ID";
const QString T_COLUMNS_FALLBACK = "SELECT COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, NULLABLE "
                                   "FROM ALL_TAB_COLUMNS WHERE OWNER = ? AND TABLE_NAME = ? ORDER BY COLUMN_ID";
const QString T_KEYS = "SELECT cons.CONSTRAINT_NAME, cons.CONSTRAINT_TYPE, cols.COLUMN_NAME FROM ALL_CONSTRAINTS cons "
                       "JOIN ALL_CONS_COLUMNS cols ON cons.CONSTRAINT_NAME = cols.CONSTRAINT_NAME AND cons.OWNER = "
                       "cols.OWNER WHERE cons.OWNER = ? AND cons.TABLE_NAME = ? AND cons.CONSTRAINT_TYPE IN ('P', 'U')";
// Joins the referenced constraint through R_OWNER and so returns the parent table directly, even
// when it belongs to another owner. The bulk query returns only the constraint name, which has to
// be looked up among the keys read before.
const QString T_FOREIGN_KEYS =
    "SELECT a.COLUMN_NAME, r.TABLE_NAME as PK_TABLE, c.CONSTRAINT_NAME, rc.COLUMN_NAME AS R_COLUMN_NAME FROM "
    "ALL_CONSTRAINTS c JOIN ALL_CONS_COLUMNS a ON c.OWNER = a.OWNER AND c.CONSTRAINT_NAME = a.CONSTRAINT_NAME LEFT "
    "JOIN "
    "ALL_CONSTRAINTS r ON c.R_OWNER = r.OWNER AND c.R_CONSTRAINT_NAME = r.CONSTRAINT_NAME LEFT JOIN ALL_CONS_COLUMNS "
    "rc "
    "ON rc.OWNER = c.R_OWNER AND rc.CONSTRAINT_NAME = c.R_CONSTRAINT_NAME AND rc.POSITION = a.POSITION WHERE c.OWNER = "
    "? "
    "AND c.TABLE_NAME = ? AND c.CONSTRAINT_TYPE = 'R' ORDER BY c.CONSTRAINT_NAME, a.POSITION";
const QString T_INDEXES =
    "SELECT i.INDEX_NAME, i.UNIQUENESS, c.COLUMN_NAME, c.COLUMN_POSITION FROM ALL_INDEXES i JOIN ALL_IND_COLUMNS c ON "
    "i.OWNER = c.INDEX_OWNER AND i.INDEX_NAME = c.INDEX_NAME WHERE i.OWNER = ? AND i.TABLE_NAME = ?   AND i.INDEX_TYPE "
    "IN ('NORMAL', 'BITMAP', 'NORMAL/REV')   AND NOT EXISTS (       SELECT 1 FROM ALL_CONSTRAINTS cons       WHERE "
    "cons.OWNER = i.OWNER AND cons.CONSTRAINT_TYPE = 'P' AND cons.CONSTRAINT_NAME = i.INDEX_NAME   ) ORDER BY "
    "i.INDEX_NAME, c.COLUMN_POSITION";

auto T = ScriptedConnection::text;
auto N = ScriptedConnection::number;
auto NUL = ScriptedConnection::null;

// Writes progress and table events into one list, so that the order between the two kinds can be
// checked as well.
struct Recorder : SchemaExtractor::SchemaExtractionListener {
    QStringList events;
    void onProgress(const QString &stage, int current, int total, const QString &name) override {
        // An empty name leaves a trailing blank, which is why the expected texts contain "0/2 ".
        events.append(QStringLiteral("progress %1 %2/%3 %4").arg(stage).arg(current).arg(total).arg(name));
    }
    void onTableDiscovered(const TableMetadata &table) override { events.append("discovered " + table.getTableName()); }
    void onTableUpdated(const TableMetadata &table) override { events.append("updated " + table.getTableName()); }
};

ConnectionConfig oracleConfig(const QString &schema) {
    ConnectionConfig config;
    config.setDatabaseType(DatabaseType::ORACLE);
    config.setSchemaName(schema);
    return config;
}

// HR: DEPT (PK DEPT_ID, unique NAME), EMP (NUMBER without precision, NUMBER(10,2), virtual column, FK to DEPT's
// primary key, FK to DEPT's unique key, FK to another owner's table), BIN$ and TMP_ tables that are excluded.
void scriptSchema(ScriptedConnection &connection) {
    // The answers for columns and keys also contain rows of the BIN$ table, so the extractor must
    // skip rows whose table was excluded earlier.
    connection.answer(TABLES, {"TABLE_NAME", "NUM_ROWS"},
                      {{T("BIN$abc=="), N(3)}, {T("DEPT"), N(12)}, {T("EMP"), NUL()}, {T("TMP_LOAD"), N(1)}});
    // The lower-case "y" and "yes" check that the flags are read without regard to case.
    connection.answer(COLUMNS,
                      {"TABLE_NAME", "COLUMN_NAME", "DATA_TYPE", "DATA_LENGTH", "DATA_PRECISION", "DATA_SCALE",
                       "NULLABLE", "VIRTUAL_COLUMN"},
                      {{T("BIN$abc=="), T("X"), T("NUMBER"), N(22), NUL(), NUL(), T("Y"), T("NO")},
                       {T("DEPT"), T("DEPT_ID"), T("NUMBER"), N(22), N(6), N(0), T("N"), T("NO")},
                       {T("DEPT"), T("NAME"), T("VARCHAR2"), N(40), NUL(), NUL(), T("y"), T("NO")},
                       {T("EMP"), T("EMP_ID"), T("NUMBER"), N(22), NUL(), NUL(), T("N"), T("NO")},
                       {T("EMP"), T("SALARY"), T("NUMBER"), N(22), N(10), N(2), T("Y"), T("NO")},
                       {T("EMP"), T("BONUS"), T("NUMBER"), N(22), NUL(), NUL(), T("Y"), T("yes")},
                       {T("EMP"), T("HIRED"), T("TIMESTAMP(6)"), N(11), NUL(), N(6), T("Y"), T("NO")},
                       {T("EMP"), T("DEPT_ID"), T("NUMBER"), N(22), N(6), N(0), T("Y"), T("NO")},
                       {T("EMP"), T("DEPT_NAME"), T("VARCHAR2"), N(40), NUL(), NUL(), T("Y"), T("NO")},
                       {T("EMP"), T("REGION_ID"), T("NUMBER"), N(22), NUL(), NUL(), T("Y"), T("NO")}});
    // The lower-case "p" for PK_EMP must still count as a primary key.
    connection.answer(KEYS, {"CONSTRAINT_NAME", "CONSTRAINT_TYPE", "TABLE_NAME", "COLUMN_NAME"},
                      {{T("BIN$PK"), T("P"), T("BIN$abc=="), T("X")},
                       {T("PK_DEPT"), T("P"), T("DEPT"), T("DEPT_ID")},
                       {T("UQ_DEPT_NAME"), T("U"), T("DEPT"), T("NAME")},
                       {T("PK_EMP"), T("p"), T("EMP"), T("EMP_ID")}});
    // The lower-case uq_dept_name has to find UQ_DEPT_NAME, so constraint names are looked up
    // without regard to case. PK_REGIONS is not among the keys above and cannot be resolved to a
    // table.
    connection.answer(FOREIGN_KEYS,
                      {"TABLE_NAME", "COLUMN_NAME", "R_CONSTRAINT_NAME", "CONSTRAINT_NAME", "R_COLUMN_NAME"},
                      {{T("EMP"), T("DEPT_ID"), T("PK_DEPT"), T("FK_EMP_DEPT"), T("DEPT_ID")},
                       {T("EMP"), T("DEPT_NAME"), T("uq_dept_name"), T("FK_EMP_DEPT_NAME"), T("NAME")},
                       {T("EMP"), T("REGION_ID"), T("PK_REGIONS"), T("FK_EMP_REGION"), NUL()}});
    // An index has one row per column; the two IX_EMP_DEPT rows must become a single index with
    // its columns in position order.
    connection.answer(INDEXES, {"TABLE_NAME", "INDEX_NAME", "UNIQUENESS", "COLUMN_NAME", "COLUMN_POSITION"},
                      {{T("DEPT"), T("UQ_DEPT_NAME"), T("UNIQUE"), T("NAME"), N(1)},
                       {T("EMP"), T("IX_EMP_DEPT"), T("NONUNIQUE"), T("DEPT_ID"), N(1)},
                       {T("EMP"), T("IX_EMP_DEPT"), T("NONUNIQUE"), T("HIRED"), N(2)}});
}

TEST(SchemaExtractorOracle, BulkPathReadsTheWholeSchema) {
    ScriptedConnection connection(DatabaseType::ORACLE);
    scriptSchema(connection);
    Recorder listener;
    // The schema " hr " is trimmed and put in upper case, since the calls below must be bound to
    // HR.
    const QList<TableMetadata> tables =
        SchemaExtractor::extractTables(connection, oracleConfig(" hr "), "TMP_*", &listener);

    // five queries, owner bound, fetch size 1000, a 60 s time-out after the first
    ASSERT_EQ(connection.calls().size(), 5);
    const QStringList expectedSql = {TABLES, COLUMNS, KEYS, FOREIGN_KEYS, INDEXES};
    for (int i = 0; i < 5; ++i) {
        const auto &call = connection.calls()[i];
        EXPECT_EQ(call.sql, expectedSql[i]);
        EXPECT_EQ(call.parameters, QStringList({"HR"}));
        EXPECT_EQ(call.fetchSize, 1000);
        EXPECT_EQ(call.queryTimeout, i == 0 ? 0 : 60);
    }

    // Of the four listed tables, BIN$abc== is dropped by a built-in rule and TMP_LOAD by the
    // pattern, which leaves DEPT and EMP.
    ASSERT_EQ(tables.size(), 2);
    const TableMetadata &dept = tables[0];
    const TableMetadata &emp = tables[1];
    EXPECT_EQ(dept.getSchema(), "HR");
    EXPECT_EQ(dept.getEstimatedRowCount(), 12);
    EXPECT_EQ(emp.getEstimatedRowCount(), 0); // NUM_ROWS NULL
    EXPECT_EQ(dept.getColumnNames(), QStringList({"DEPT_ID", "NAME"}));
    EXPECT_FALSE(dept.getColumns()[0].isNullable());
    EXPECT_TRUE(dept.getColumns()[1].isNullable());
    // The query returns no numeric type code, so it is derived from the DATA_TYPE text: VARCHAR2
    // gives 12, NUMBER gives 2 and TIMESTAMP(6) gives 93.
    EXPECT_EQ(dept.getColumns()[1].getDataType(), 12);

    const ColumnMetadata *id = emp.findColumn("EMP_ID");
    // The checks below dereference the pointer, so a missing column has to end the test here.
    ASSERT_TRUE(id);
    EXPECT_EQ(id->getColumnSize(), 22); // NUMBER without precision: DATA_LENGTH
    EXPECT_EQ(id->getDecimalDigits(), 0);
    EXPECT_EQ(id->getDataType(), 2);
    // A given precision takes priority over the length: 10 is used, not the DATA_LENGTH of 22.
    EXPECT_EQ(emp.findColumn("SALARY")->getColumnSize(), 10);
    EXPECT_EQ(emp.findColumn("SALARY")->getDecimalDigits(), 2);
    EXPECT_TRUE(emp.findColumn("BONUS")->isVirtualColumn());
    EXPECT_FALSE(emp.findColumn("SALARY")->isVirtualColumn());
    EXPECT_EQ(emp.findColumn("HIRED")->getDataType(), 93);
    // The bulk query does not select a default value, so it stays null.
    EXPECT_TRUE(emp.findColumn("HIRED")->getDefaultValue().isNull());

    EXPECT_EQ(dept.getPrimaryKeys(), QStringList({"DEPT_ID"}));
    EXPECT_EQ(emp.getPrimaryKeys(), QStringList({"EMP_ID"}));
    // parent through its primary key and through a unique key; the other owner's table is not recorded
    const TableMetadata::ForeignKeyReferences expectedReferences = {{"DEPT_ID", "DEPT"}, {"DEPT_NAME", "DEPT"}};
    EXPECT_EQ(emp.getForeignKeyReferences(), expectedReferences);
    // Whole keys, one referencing the unique key's column rather than the primary key.
    const QList<ForeignKeyConstraint> expectedKeys{{"FK_EMP_DEPT", {"DEPT_ID"}, "DEPT", {"DEPT_ID"}},
                                                   {"FK_EMP_DEPT_NAME", {"DEPT_NAME"}, "DEPT", {"NAME"}}};
    EXPECT_EQ(emp.getForeignKeys(), expectedKeys);

    ASSERT_EQ(emp.getIndexes().size(), 1);
    EXPECT_EQ(emp.getIndexes()[0].getColumns(), QStringList({"DEPT_ID", "HIRED"}));
    EXPECT_FALSE(emp.getIndexes()[0].isUnique());
    // The index UQ_DEPT_NAME is kept although a constraint has the same name, because that
    // constraint is a unique key and not the primary key.
    ASSERT_EQ(dept.getIndexes().size(), 1);
    EXPECT_TRUE(dept.getIndexes()[0].isUnique());

    // stage texts from the bundle keys; tables announced right after the first query
    const QString d = I18n::get("progress.stage.discovering");
    const QString c = I18n::get("progress.stage.columns");
    const QString k = I18n::get("progress.stage.constraints");
    const auto p = [](const QString &stage, const char *rest) { return "progress " + stage + " " + rest; };
    // The constraint stage runs in two rounds, each opened by a "0/2" event without a name. Only
    // EMP has foreign keys, so the second round counts it as 1/2 and leaves out DEPT, while the
    // total stays at the number of tables.
    EXPECT_EQ(listener.events, QStringList({p(d, "1/2 DEPT"), "discovered DEPT", p(d, "2/2 EMP"), "discovered EMP",
                                            p(c, "1/2 DEPT"), "updated DEPT", p(c, "2/2 EMP"), "updated EMP",
                                            p(k, "0/2 "), p(k, "1/2 DEPT"), "updated DEPT", p(k, "2/2 EMP"),
                                            "updated EMP", p(k, "0/2 "), p(k, "1/2 EMP"), "updated EMP"}));
}

TEST(SchemaExtractorOracle, FallsBackWhenBulkQueriesFail) {
    ScriptedConnection connection(DatabaseType::ORACLE);
    scriptSchema(connection);
    // Replaces the answer that scriptSchema has set for the same SQL.
    connection.fail(COLUMNS, "ORA-00904: \"VIRTUAL_COLUMN\": invalid identifier");
    // Without VIRTUAL_COLUMN in the answer, each column must be taken as not virtual.
    connection.answer(
        COLUMNS_FALLBACK,
        {"TABLE_NAME", "COLUMN_NAME", "DATA_TYPE", "DATA_LENGTH", "DATA_PRECISION", "DATA_SCALE", "NULLABLE"},
        {{T("EMP"), T("EMP_ID"), T("NUMBER"), N(22), NUL(), NUL(), T("N")}});
    // Keys and indexes are optional in the bulk path: when their queries fail, the extraction goes
    // on and the tables lack just that part.
    connection.fail(KEYS, "ORA-00942: table or view does not exist");
    connection.fail(INDEXES, "ORA-01013: user requested cancel of current operation");

    const QList<TableMetadata> tables = SchemaExtractor::extractTables(connection, oracleConfig("HR"), QString());
    // The failed column query is followed at once by its fallback, and the failed key query does
    // not stop the two after it.
    EXPECT_EQ(connection.sqlTexts(), QStringList({TABLES, COLUMNS, COLUMNS_FALLBACK, KEYS, FOREIGN_KEYS, INDEXES}));
    // The third call is the fallback, which gets the same time-out as the query it replaces.
    EXPECT_EQ(connection.calls()[2].queryTimeout, 60);
    ASSERT_EQ(tables.size(), 3); // without patterns only BIN$ is left out
    // The tables are DEPT, EMP and TMP_LOAD in that order, so index 1 is EMP.
    const TableMetadata &emp = tables[1];
    EXPECT_EQ(emp.getColumnNames(), QStringList({"EMP_ID"}));
    EXPECT_FALSE(emp.getColumns()[0].isVirtualColumn());
    EXPECT_TRUE(emp.getPrimaryKeys().isEmpty());
    // The foreign key rows did arrive, but their parents are resolved through the keys, whose
    // query failed.
    EXPECT_TRUE(emp.getForeignKeyReferences().isEmpty()); // no key map, no references
    EXPECT_TRUE(emp.getIndexes().isEmpty());
}

TEST(SchemaExtractorOracle, TableListOrBothColumnQueriesFailing) {
    ScriptedConnection noTables(DatabaseType::ORACLE);
    noTables.fail(TABLES, "ORA-01017: invalid username/password");
    // Nothing can be built without the table list, so this error reaches the caller.
    EXPECT_THROW(SchemaExtractor::extractTables(noTables, oracleConfig("HR")), db::DbError);

    ScriptedConnection noColumns(DatabaseType::ORACLE);
    scriptSchema(noColumns);
    noColumns.fail(COLUMNS, "first");
    noColumns.fail(COLUMNS_FALLBACK, "second");
    // A failing column query is tolerated only as long as the fallback succeeds.
    EXPECT_THROW(SchemaExtractor::extractTables(noColumns, oracleConfig("HR")), db::DbError);
}

TEST(SchemaExtractorOracle, RefreshReadsOneTableAndRecordsForeignOwners) {
    ScriptedConnection connection(DatabaseType::ORACLE);
    connection.fail(T_COLUMNS, "ORA-00904");
    connection.answer(T_COLUMNS_FALLBACK,
                      {"COLUMN_NAME", "DATA_TYPE", "DATA_LENGTH", "DATA_PRECISION", "DATA_SCALE", "NULLABLE"},
                      {{T("ID"), T("NUMBER"), N(22), NUL(), NUL(), T("N")},
                       {T("REGION_ID"), T("NUMBER"), N(22), N(4), N(0), T("Y")}});
    // UQ_T is a unique key, so its column REGION_ID must not end up among the primary keys.
    connection.answer(T_KEYS, {"CONSTRAINT_NAME", "CONSTRAINT_TYPE", "COLUMN_NAME"},
                      {{T("PK_T"), T("P"), T("ID")}, {T("UQ_T"), T("U"), T("REGION_ID")}});
    // The second row has no parent table, as happens when the left join finds no visible
    // constraint. It must add neither a reference nor a key.
    connection.answer(T_FOREIGN_KEYS, {"COLUMN_NAME", "PK_TABLE", "CONSTRAINT_NAME", "R_COLUMN_NAME"},
                      {{T("REGION_ID"), T("REGIONS"), T("FK_T_REGION"), T("ID")}, {T("X"), NUL(), T("FK_X"), NUL()}});
    connection.answer(T_INDEXES, {"INDEX_NAME", "UNIQUENESS", "COLUMN_NAME", "COLUMN_POSITION"},
                      {{T("UQ_T"), T("UNIQUE"), T("REGION_ID"), N(1)}});

    // The mixed-case name has to be bound unchanged: Oracle keeps the case of quoted names, and an
    // upper-case version would not find the table.
    TableMetadata table("HR", "MyTable");
    table.setEstimatedRowCount(77);
    // This old column must be gone afterwards, which shows that a refresh replaces the columns and
    // does not append to them.
    table.addColumn(ColumnMetadata("OLD", "DATE", 93, 7, 0, true, QString(), QString()));
    SchemaExtractor::refreshTableColumnsAndMetadata(connection, oracleConfig("hr"), table);

    EXPECT_EQ(connection.sqlTexts(), QStringList({T_COLUMNS, T_COLUMNS_FALLBACK, T_KEYS, T_FOREIGN_KEYS, T_INDEXES}));
    for (const auto &call : connection.calls()) {
        EXPECT_EQ(call.parameters, QStringList({"HR", "MyTable"}));
    }
    // A refresh does not query the row count, so the earlier value has to survive.
    EXPECT_EQ(table.getEstimatedRowCount(), 77);
    EXPECT_EQ(table.getColumnNames(), QStringList({"ID", "REGION_ID"}));
    EXPECT_EQ(table.getPrimaryKeys(), QStringList({"ID"}));
    // REGIONS is recorded because the row itself names the parent table; the bulk path would drop
    // a parent missing from its own keys.
    const TableMetadata::ForeignKeyReferences expected = {{"REGION_ID", "REGIONS"}};
    EXPECT_EQ(table.getForeignKeyReferences(), expected);
    // The whole key, with the referenced column, for rules that follow keys.
    const QList<ForeignKeyConstraint> keys{{"FK_T_REGION", {"REGION_ID"}, "REGIONS", {"ID"}}};
    EXPECT_EQ(table.getForeignKeys(), keys);
    ASSERT_EQ(table.getIndexes().size(), 1);
    EXPECT_TRUE(table.getIndexes()[0].isUnique());

    // Unlike in the bulk path, a failing index query makes the refresh throw. The queries before
    // it still have their scripted results, so this is the one that ends the call.
    connection.fail(T_INDEXES, "ORA-00942");
    EXPECT_THROW(SchemaExtractor::refreshTableColumnsAndMetadata(connection, oracleConfig("hr"), table), db::DbError);
}

TEST(SchemaExtractorOracle, BlankSchemaUsesTheGenericListings) {
    ScriptedConnection connection(DatabaseType::ORACLE, "ORCL");
    connection.answer("getTables", {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME"}, {{NUL(), T("APP"), T("T1")}});
    // The generic listing has no flag for virtual columns, so "as (b+1)" in COLUMN_DEF marks A as
    // one. The row of TX1 must be dropped by comparing its table name.
    connection.answer("getColumns",
                      {"TABLE_NAME", "COLUMN_NAME", "TYPE_NAME", "DATA_TYPE", "COLUMN_SIZE", "DECIMAL_DIGITS",
                       "NULLABLE", "COLUMN_DEF", "REMARKS"},
                      {{T("T1"), T("A"), T("NUMBER"), N(2), N(10), NUL(), N(0), T("as (b+1)"), NUL()},
                       {T("TX1"), T("WRONG"), T("NUMBER"), N(2), N(10), NUL(), N(1), NUL(), NUL()}});
    connection.answer("getPrimaryKeys", {"COLUMN_NAME"}, {{T("A")}});
    // The generic path tolerates this failure: the table is still returned with its columns and
    // primary key.
    connection.fail("getImportedKeys", "no privilege");
    // The index "a" matches the key column "A" without regard to case and is taken for the index
    // of the primary key.
    connection.answer("getIndexInfo", {"INDEX_NAME", "NON_UNIQUE", "COLUMN_NAME"},
                      {{T("a"), db::Value::fromBool(false), T("A")}, {NUL(), db::Value::fromBool(true), T("A")}});
    const QList<TableMetadata> tables = SchemaExtractor::extractTables(connection, oracleConfig("  "));
    ASSERT_EQ(tables.size(), 1);
    // The blank schema is passed as null, so the listing is not limited to one schema, and each
    // table takes its schema from its own row.
    EXPECT_EQ(connection.calls()[0].sql, "ORCL|<null>|%|TABLE");
    EXPECT_EQ(tables[0].getSchema(), "APP");
    EXPECT_EQ(tables[0].getColumnNames(), QStringList({"A"})); // "T1" as a pattern also matched "TX1"
    EXPECT_TRUE(tables[0].getColumns()[0].isVirtualColumn());
    EXPECT_EQ(tables[0].getColumns()[0].getDecimalDigits(), 0);
    EXPECT_FALSE(tables[0].getColumns()[0].isNullable());
    EXPECT_EQ(tables[0].getPrimaryKeys(), QStringList({"A"}));
    EXPECT_TRUE(tables[0].getIndexes().isEmpty()); // named like the only key column, or unnamed
}

// The name is a plain pointer so that a case can also stand for a null name.
struct ExclusionCase {
    const char *name;
    const char *patterns;
    bool excluded;
};

class Exclusion : public testing::TestWithParam<ExclusionCase> {};

TEST_P(Exclusion, Decides) {
    const ExclusionCase &c = GetParam();
    // The patterns pass through parsePatterns first, so the cases also cover both separators.
    const QStringList patterns = SchemaExtractor::parsePatterns(QString::fromLatin1(c.patterns));
    EXPECT_EQ(SchemaExtractor::isExcluded(c.name ? QString::fromLatin1(c.name) : QString(), patterns), c.excluded)
        << (c.name ? c.name : "(null)") << " / " << c.patterns;
}

// With an empty pattern list the built-in rules still apply: BIN$, SYS_ and SYS$ at the start of a
// name exclude it in either case, and so does a null name. SYSTEM_LOG and MYSYS$T stay, since the
// prefix needs its last character and must come first. A pattern has to match the whole name, so
// AUDIT? takes AUDIT1 but not AUDIT12. Dot and dollar are literal, hence A.B does not match AXB.
INSTANTIATE_TEST_SUITE_P(EdgeCases, Exclusion,
                         testing::Values(ExclusionCase{"TMP_A", "TMP_*;log_*,AUDIT?", true},
                                         ExclusionCase{"LOG_2024", "TMP_*;log_*,AUDIT?", true},
                                         ExclusionCase{"AUDIT1", "TMP_*;log_*,AUDIT?", true},
                                         ExclusionCase{"AUDIT12", "TMP_*;log_*,AUDIT?", false},
                                         ExclusionCase{"BIN$xyz==$0", "", true},
                                         ExclusionCase{"SYS_EXPORT_JOB_01", "", true}, ExclusionCase{"SYS$X", "", true},
                                         ExclusionCase{"sys_config", "", true}, ExclusionCase{"SYSTEM_LOG", "", false},
                                         ExclusionCase{"MYSYS$T", "", false}, ExclusionCase{"AXB", "A.B", false},
                                         ExclusionCase{"A.B", "A.B", true}, ExclusionCase{"DR$INDEX", "DR$*", true},
                                         ExclusionCase{nullptr, "", true}, ExclusionCase{"orders", "*", true},
                                         ExclusionCase{"orders", "ORD*RS", true}, ExclusionCase{"orders", "?", false}));

TEST(SchemaExtractor, ParsesPatterns) {
    // Semicolons and commas both separate, surrounding blanks and line breaks are trimmed, and the
    // empty entry between the two commas is dropped. The case of log_* is kept, so ignoring case
    // is left to the matching.
    EXPECT_EQ(SchemaExtractor::parsePatterns(" TMP_* ;\n log_* ,, AUDIT? "), QStringList({"TMP_*", "log_*", "AUDIT?"}));
    EXPECT_TRUE(SchemaExtractor::parsePatterns(QString()).isEmpty());
    EXPECT_TRUE(SchemaExtractor::parsePatterns(" ;, ").isEmpty());
}

} // namespace
