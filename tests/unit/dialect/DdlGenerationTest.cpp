/*
 * Pins the DDL text that the dialects build from table metadata. The helpers fetch a dialect as
 * BaseDialect and make columns; the tests then map reported column types, generate CREATE TABLE
 * and CREATE INDEX statements, and compare the strings exactly, blanks and line breaks included.
 * Mapped types appear again in the column lines of CREATE TABLE, so a change to the mapping can
 * show up in both groups. The last test covers the placeholder for DDL that was not extracted.
 */
#include "database/common/dialect/BaseDialect.h"
#include "database/common/dialect/DatabaseDialectFactory.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace palvorenth;

namespace {

// The generation methods are called through BaseDialect, while the factory returns
// DatabaseDialect. A reference cast throws std::bad_cast for a dialect that does not derive from
// BaseDialect, so the test fails there instead of going on with a null pointer.
const BaseDialect &base(DatabaseType::Value engine) {
    return dynamic_cast<const BaseDialect &>(DatabaseDialectFactory::getDialect(engine));
}

// Leaving out the default passes a null string, which the expected DDL shows as no DEFAULT clause.
// ColumnLine passes the expression of a computed column through the same argument.
ColumnMetadata column(const QString &name, const QString &type, int size, int digits, bool nullable,
                      const QString &defaultValue = QString(), bool isVirtual = false) {
    ColumnMetadata c(name, type, 0, size, digits, nullable, defaultValue, QString());
    c.setVirtualColumn(isVirtual);
    return c;
}

struct TypeCase {
    DatabaseType::Value engine;
    const char *type; // nullptr: absent
    int size;
    int digits;
    const char *expected;
};

class TypeMapping : public testing::TestWithParam<TypeCase> {};

TEST_P(TypeMapping, MapsReportedTypeToDdlType) {
    const TypeCase &c = GetParam();
    // nullptr becomes a null QString, which stands for a column without a reported type. The
    // mapping must still give a type: VARCHAR(255) on PostgreSQL, NVARCHAR(255) on SQL Server.
    const QString type = c.type ? QString::fromLatin1(c.type) : QString();
    EXPECT_EQ(base(c.engine).mapColumnType(column("C", type, c.size, c.digits, true)), QString::fromLatin1(c.expected))
        << (c.type ? c.type : "(null)") << " " << c.size << " " << c.digits;
}

// Rewritten types come out in upper case, the others exactly as reported. The length is written
// afresh without the reported suffix: VARCHAR2(20 BYTE) with size 20 becomes VARCHAR2(20). A
// varchar of size 0 gets 255, a NUMBER of size 0 stays bare, and a digit count of -1 leaves
// numeric untouched. int4 and datetime carry no trace of their size.
INSTANTIATE_TEST_SUITE_P(Shared, TypeMapping,
                         testing::Values(TypeCase{DatabaseType::POSTGRESQL, nullptr, 0, 0, "VARCHAR(255)"},
                                         TypeCase{DatabaseType::POSTGRESQL, "varchar", 0, 0, "VARCHAR(255)"},
                                         TypeCase{DatabaseType::POSTGRESQL, "varchar", 40, 0, "VARCHAR(40)"},
                                         TypeCase{DatabaseType::ORACLE, "VARCHAR2(20 BYTE)", 20, 0, "VARCHAR2(20)"},
                                         TypeCase{DatabaseType::ORACLE, "NVARCHAR2", 10, 0, "NVARCHAR2(10)"},
                                         TypeCase{DatabaseType::POSTGRESQL, "bpchar", 3, 0, "BPCHAR(3)"},
                                         TypeCase{DatabaseType::ORACLE, "NUMBER", 22, 0, "NUMBER(22, 0)"},
                                         TypeCase{DatabaseType::ORACLE, "NUMBER", 0, 0, "NUMBER"},
                                         TypeCase{DatabaseType::POSTGRESQL, "numeric", 10, 2, "NUMERIC(10, 2)"},
                                         TypeCase{DatabaseType::POSTGRESQL, "numeric", 10, -1, "numeric"},
                                         TypeCase{DatabaseType::POSTGRESQL, "int4", 10, 0, "int4"},
                                         TypeCase{DatabaseType::MYSQL, "datetime", 19, 0, "datetime"}));

// nvarchar takes a length up to 4000 and varchar up to 8000, so 4001 and 8001 fall just past the
// limits and become MAX, as does an nvarchar of size 0. Scale is limited by the capped precision,
// not by the reported one: 50, 60 becomes 38, 38, and 5, 9 becomes 5, 5. A decimal with size 0 and
// digits -1 gets 18, 0.
INSTANTIATE_TEST_SUITE_P(SqlServer, TypeMapping,
                         testing::Values(TypeCase{DatabaseType::SQL_SERVER, nullptr, 0, 0, "NVARCHAR(255)"},
                                         TypeCase{DatabaseType::SQL_SERVER, "nvarchar", 50, 0, "NVARCHAR(50)"},
                                         TypeCase{DatabaseType::SQL_SERVER, "nvarchar", 4001, 0, "NVARCHAR(MAX)"},
                                         TypeCase{DatabaseType::SQL_SERVER, "nvarchar", 0, 0, "NVARCHAR(MAX)"},
                                         TypeCase{DatabaseType::SQL_SERVER, "ntext", 1073741823, 0, "NVARCHAR(MAX)"},
                                         TypeCase{DatabaseType::SQL_SERVER, "nvarchar(100)", 100, 0, "NVARCHAR(100)"},
                                         TypeCase{DatabaseType::SQL_SERVER, "varchar", 8000, 0, "VARCHAR(8000)"},
                                         TypeCase{DatabaseType::SQL_SERVER, "varchar", 8001, 0, "VARCHAR(MAX)"},
                                         TypeCase{DatabaseType::SQL_SERVER, "text", 2147483647, 0, "VARCHAR(MAX)"},
                                         TypeCase{DatabaseType::SQL_SERVER, "image", 2147483647, 0, "VARBINARY(MAX)"},
                                         TypeCase{DatabaseType::SQL_SERVER, "decimal", 0, -1, "DECIMAL(18, 0)"},
                                         TypeCase{DatabaseType::SQL_SERVER, "numeric", 50, 60, "NUMERIC(38, 38)"},
                                         TypeCase{DatabaseType::SQL_SERVER, "decimal", 5, 9, "DECIMAL(5, 5)"},
                                         TypeCase{DatabaseType::SQL_SERVER, "nchar", 4, 0, "NCHAR(4)"},
                                         TypeCase{DatabaseType::SQL_SERVER, "uniqueidentifier", 36, 0,
                                                  "uniqueidentifier"}));

TEST(CreateTableDdl, PostgresTableWithPrimaryKeyAndDefault) {
    TableMetadata table(QString(), "ORDERS");
    table.addColumn(column("ID", "int4", 10, 0, false));
    table.addColumn(column("NOTE", "varchar", 200, 0, true, "'none'::character varying"));
    table.addPrimaryKey("ID");
    // The table carries no schema; the argument supplies it. Upper-case names are quoted because
    // PostgreSQL folds bare names to lower case, and the key name is PK_ plus the table name,
    // quoted as a whole.
    EXPECT_EQ(base(DatabaseType::POSTGRESQL).generateCreateTableDdl(table, "app"),
              "CREATE TABLE app.\"ORDERS\" (\n"
              "    \"ID\" int4 NOT NULL,\n"
              "    \"NOTE\" VARCHAR(200) DEFAULT 'none'::character varying,\n"
              "    CONSTRAINT \"PK_ORDERS\" PRIMARY KEY (\"ID\")\n"
              ")");
}

TEST(CreateTableDdl, WithoutPrimaryKeyTheLastColumnEndsTheList) {
    TableMetadata table("HR", "EMP");
    table.addColumn(column("ID", "NUMBER", 10, 0, false));
    table.addColumn(column("NAME", "VARCHAR2", 30, 0, true));
    // With no constraint line after it, NAME must end without a comma, or the statement would not
    // parse. The schema passed as hr becomes HR.
    EXPECT_EQ(base(DatabaseType::ORACLE).generateCreateTableDdl(table, "hr"),
              "CREATE TABLE HR.EMP (\n    ID NUMBER(10, 0) NOT NULL,\n    NAME VARCHAR2(30)\n)");
}

// The column is numeric(12, 2) for each engine; the cases differ only in the default text and the
// computed flag.
struct ColumnCase {
    DatabaseType::Value engine;
    const char *defaultValue;
    bool isVirtual;
    const char *expectedLine;
};

class ColumnLine : public testing::TestWithParam<ColumnCase> {};

TEST_P(ColumnLine, WritesDefaultsAndComputedColumnsTheEngineWay) {
    const ColumnCase &c = GetParam();
    TableMetadata table(QString(), "t");
    table.addColumn(column("total", "numeric", 12, 2, true, QString::fromLatin1(c.defaultValue), c.isVirtual));
    const QString ddl = base(c.engine).generateCreateTableDdl(table, QString());
    const QStringList lines = ddl.split('\n');
    // Header, column and closing parenthesis make three lines; the MySQL table options share the
    // last. ASSERT stops the test before lines[1] is read from a shorter list.
    ASSERT_EQ(lines.size(), 3) << ddl.toStdString();
    EXPECT_EQ(lines[1], QString::fromLatin1(c.expectedLine));
}

// Outer parentheses are not doubled: price*qty and (price*qty) give the same PostgreSQL clause. On
// SQL Server a computed column is written without its type, and an expression that already starts
// with "as" is taken over unchanged. An identity clause starting with "Generated" follows the type
// as it stands, without DEFAULT in front, and a blank default writes nothing.
INSTANTIATE_TEST_SUITE_P(
    AllEngines, ColumnLine,
    testing::Values(ColumnCase{DatabaseType::POSTGRESQL, "price*qty", true,
                               "    total NUMERIC(12, 2) GENERATED ALWAYS AS (price*qty) STORED"},
                    ColumnCase{DatabaseType::POSTGRESQL, "(price*qty)", true,
                               "    total NUMERIC(12, 2) GENERATED ALWAYS AS (price*qty) STORED"},
                    ColumnCase{DatabaseType::MYSQL, "price*qty", true, "    `total` NUMERIC(12, 2) AS (price*qty)"},
                    ColumnCase{DatabaseType::ORACLE, "price*qty", true, "    \"total\" NUMERIC(12, 2) AS (price*qty)"},
                    ColumnCase{DatabaseType::SQL_SERVER, "as price*qty", true, "    [total] as price*qty"},
                    ColumnCase{DatabaseType::SQL_SERVER, "price*qty", true, "    [total] AS (price*qty)"},
                    ColumnCase{DatabaseType::SQL_SERVER, "", true, "    [total]"},
                    // a generation expression in the default marks the column computed without the flag
                    ColumnCase{DatabaseType::POSTGRESQL, " GENERATED ALWAYS AS (a+b) STORED", false,
                               "    total NUMERIC(12, 2) GENERATED ALWAYS AS (a+b) STORED"},
                    ColumnCase{DatabaseType::MYSQL, "as (a+b)", false, "    `total` NUMERIC(12, 2) AS (a+b)"},
                    ColumnCase{DatabaseType::POSTGRESQL, "AS(a+b)", false,
                               "    total NUMERIC(12, 2) GENERATED ALWAYS AS (a+b) STORED"},
                    ColumnCase{DatabaseType::POSTGRESQL, "Generated by default as identity", false,
                               "    total NUMERIC(12, 2) Generated by default as identity"},
                    ColumnCase{DatabaseType::POSTGRESQL, "0", false, "    total NUMERIC(12, 2) DEFAULT 0"},
                    ColumnCase{DatabaseType::POSTGRESQL, "  ", false, "    total NUMERIC(12, 2)"}));

TEST(CreateTableDdl, MySqlAddsEngineAndCharset) {
    TableMetadata table(QString(), "t");
    table.addColumn(column("id", "INT", 10, 0, false));
    EXPECT_EQ(base(DatabaseType::MYSQL).generateCreateTableDdl(table, "shop"),
              "CREATE TABLE `shop`.`t` (\n    `id` INT NOT NULL\n) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
}

TEST(CreateIndexDdl, OneStatementPerIndexWithColumns) {
    TableMetadata table(QString(), "Orders");
    IndexMetadata unique("ux_no", "Orders", true);
    // A reserved word and a name with blanks both need quotes on PostgreSQL; customer_id below
    // stays bare.
    unique.addColumn("order");
    unique.addColumn(" line ");
    // An index without columns yields no statement, since an empty column list is not valid SQL.
    // Three indexes therefore give two statements.
    IndexMetadata empty("ix_empty", "Orders", false);
    IndexMetadata plain("IX_Cust", "Orders", false);
    plain.addColumn("customer_id");
    table.setIndexes({unique, empty, plain});
    EXPECT_EQ(base(DatabaseType::POSTGRESQL).generateCreateIndexDdl(table, "app"),
              QStringList({"CREATE UNIQUE INDEX ux_no ON app.\"Orders\" (\"order\", \" line \")",
                           "CREATE INDEX \"IX_Cust\" ON app.\"Orders\" (customer_id)"}));
    EXPECT_TRUE(base(DatabaseType::POSTGRESQL).generateCreateIndexDdl(TableMetadata(), "app").isEmpty());
    // Oracle alone takes a schema before the index name
    TableMetadata emp("HR", "EMP");
    IndexMetadata byName("IX_EMP_NAME", "EMP", false);
    byName.addColumn("NAME");
    emp.addIndex(byName);
    EXPECT_EQ(base(DatabaseType::ORACLE).generateCreateIndexDdl(emp, "hr"),
              QStringList({"CREATE INDEX HR.IX_EMP_NAME ON HR.EMP (NAME)"}));
    // The table still carries the schema HR, yet the statement uses shop: the argument decides,
    // not the metadata.
    EXPECT_EQ(base(DatabaseType::MYSQL).generateCreateIndexDdl(emp, "shop"),
              QStringList({"CREATE INDEX `IX_EMP_NAME` ON `shop`.`EMP` (`NAME`)"}));
    EXPECT_EQ(base(DatabaseType::SQL_SERVER).generateCreateIndexDdl(emp, "dbo"),
              QStringList({"CREATE INDEX [IX_EMP_NAME] ON [dbo].[EMP] ([NAME])"}));
}

// A table, key and index whose names start or end with a blank are written with those blanks on every
// engine, so the statements reach " lead" and never its twin "lead".
TEST(CreateTableDdl, NamesWithBlanksAroundAreWrittenAsTheyAre) {
    const struct {
        DatabaseType::Value engine;
        const char *table;
        const char *schema;
        const char *createTable;
        const char *createIndex;
    } cases[] = {
        {DatabaseType::POSTGRESQL, " lead", "app",
         "CREATE TABLE app.\" lead\" (\n    id int4 NOT NULL,\n    \"code \" VARCHAR(5),\n"
         "    CONSTRAINT \"PK_ lead\" PRIMARY KEY (id)\n)",
         "CREATE INDEX \"ix lead \" ON app.\" lead\" (\"code \")"},
        {DatabaseType::ORACLE, "LEAD ", "hr",
         "CREATE TABLE HR.\"LEAD \" (\n    ID NUMBER(10, 0) NOT NULL,\n    \"CODE \" VARCHAR2(5),\n"
         "    CONSTRAINT \"PK_LEAD \" PRIMARY KEY (ID)\n)",
         "CREATE INDEX HR.\"IX LEAD \" ON HR.\"LEAD \" (\"CODE \")"},
        {DatabaseType::MYSQL, " lead", "shop",
         "CREATE TABLE `shop`.` lead` (\n    `id` INT NOT NULL,\n    `code ` VARCHAR(5),\n"
         "    CONSTRAINT `PK_ lead` PRIMARY KEY (`id`)\n) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
         "CREATE INDEX `ix lead ` ON `shop`.` lead` (`code `)"},
        {DatabaseType::SQL_SERVER, "lead ", "dbo",
         "CREATE TABLE [dbo].[lead ] (\n    [id] INT NOT NULL,\n    [code ] VARCHAR(5),\n"
         "    CONSTRAINT [PK_lead ] PRIMARY KEY ([id])\n)",
         "CREATE INDEX [ix lead ] ON [dbo].[lead ] ([code ])"},
    };
    for (const auto &c : cases) {
        // Oracle leaves only upper-case names bare. Raising the names here means that a quoted
        // name in the Oracle row is quoted for its blank and not for its case: "id" becomes a bare
        // ID, while "code " becomes "CODE " and keeps its quotes.
        const bool upper = c.engine == DatabaseType::ORACLE;
        const auto named = [upper](const char *name) {
            return upper ? QString::fromUtf8(name).toUpper() : QString::fromUtf8(name);
        };
        // The mapping leaves int4 and INT as they are and turns NUMBER with 10, 0 into NUMBER(10,
        // 0), which is what the expected texts contain.
        const char *intType = c.engine == DatabaseType::POSTGRESQL ? "int4"
                              : c.engine == DatabaseType::ORACLE   ? "NUMBER"
                                                                   : "INT";
        const char *textType = upper ? "VARCHAR2" : "VARCHAR";
        TableMetadata table(QString(), QString::fromUtf8(c.table));
        table.addColumn(column(named("id"), intType, 10, 0, false));
        table.addColumn(column(named("code "), textType, 5, 0, true));
        table.addPrimaryKey(named("id"));
        // The index takes its table name from the metadata, so both agree on the blank.
        IndexMetadata index(named("ix lead "), table.getTableName(), false);
        index.addColumn(named("code "));
        table.addIndex(index);
        const BaseDialect &dialect = base(c.engine);
        EXPECT_EQ(dialect.generateCreateTableDdl(table, c.schema), QString::fromUtf8(c.createTable)) << c.table;
        EXPECT_EQ(dialect.generateCreateIndexDdl(table, c.schema), QStringList{QString::fromUtf8(c.createIndex)})
            << c.table;
    }
}

TEST(ExtractObjectDdl, BaseTextCountsAsMissing) {
    // The placeholder and isMissingDdl must agree: if the wording changed in one alone, a caller
    // could take the placeholder for real DDL. Null and whitespace-only text count as missing as
    // well.
    const QString text = BaseDialect::notExtractedDdl("SEQUENCE", "seq_a");
    EXPECT_EQ(text, "-- DDL not extracted for SEQUENCE seq_a");
    EXPECT_TRUE(DatabaseDialect::isMissingDdl(text));
    EXPECT_TRUE(DatabaseDialect::isMissingDdl(QString()));
    EXPECT_TRUE(DatabaseDialect::isMissingDdl("  \n"));
    EXPECT_FALSE(DatabaseDialect::isMissingDdl("CREATE VIEW v AS SELECT 1"));
}

} // namespace
