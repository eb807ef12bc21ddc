/*
 * Pins how each dialect writes names into SQL: a single quoted identifier, a schema-qualified
 * name, and the truncate, drop and create-schema statements built around them. Two conventions run
 * through the cases. A schema argument is trimmed and, on Oracle, raised to upper case, while
 * table and index names keep their blanks and case. The dialects come from the factory, whose own
 * test shows that it gives one shared object per engine.
 */
#include "database/common/dialect/DatabaseDialectFactory.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace palvorenth;

namespace {

// The name separates nullptr from an empty string: an absent name gives empty text, while an empty
// one on PostgreSQL gives a pair of quotes.
struct QuotingCase {
    DatabaseType::Value engine;
    const char *name; // nullptr: absent
    const char *expected;
};

class IdentifierQuoting : public testing::TestWithParam<QuotingCase> {};

TEST_P(IdentifierQuoting, QuotesOnlyWhereTheEngineWouldChangeOrRejectTheName) {
    const QuotingCase &c = GetParam();
    const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(c.engine);
    const QString name = c.name ? QString::fromUtf8(c.name) : QString();
    EXPECT_EQ(dialect.quoteIdentifier(name), QString::fromUtf8(c.expected)) << (c.name ? c.name : "(null)");
}

// The engines disagree on what may stay bare. level, date and comment are bare on PostgreSQL, but
// their upper-case forms are quoted on Oracle. PostgreSQL accepts a leading underscore and not #,
// Oracle the reverse. The character that would close the quoting is doubled inside a name, so x";
// DROP TABLE t; -- stays one identifier. On SQL Server only ] needs this: a]b[c becomes [a]]b[c].
INSTANTIATE_TEST_SUITE_P(
    AllEngines, IdentifierQuoting,
    testing::Values(
        // PostgreSQL: bare only for lower case that is not reserved
        QuotingCase{DatabaseType::POSTGRESQL, nullptr, ""}, QuotingCase{DatabaseType::POSTGRESQL, "orders", "orders"},
        QuotingCase{DatabaseType::POSTGRESQL, "order_lines_2$", "order_lines_2$"},
        // Blanks around a name are part of it: quoted, never trimmed
        QuotingCase{DatabaseType::POSTGRESQL, "  order_lines_2$  ", "\"  order_lines_2$  \""},
        QuotingCase{DatabaseType::POSTGRESQL, " lead", "\" lead\""},
        QuotingCase{DatabaseType::POSTGRESQL, "lead ", "\"lead \""},
        QuotingCase{DatabaseType::POSTGRESQL, " ", "\" \""}, QuotingCase{DatabaseType::POSTGRESQL, "_tmp", "_tmp"},
        QuotingCase{DatabaseType::POSTGRESQL, "Orders", "\"Orders\""},
        QuotingCase{DatabaseType::POSTGRESQL, "ORDERS", "\"ORDERS\""},
        QuotingCase{DatabaseType::POSTGRESQL, "order details", "\"order details\""},
        QuotingCase{DatabaseType::POSTGRESQL, "a\"b", "\"a\"\"b\""},
        QuotingCase{DatabaseType::POSTGRESQL, "x\"; DROP TABLE t; --", "\"x\"\"; DROP TABLE t; --\""},
        QuotingCase{DatabaseType::POSTGRESQL, "order", "\"order\""},
        QuotingCase{DatabaseType::POSTGRESQL, "user", "\"user\""},
        QuotingCase{DatabaseType::POSTGRESQL, "left", "\"left\""},
        QuotingCase{DatabaseType::POSTGRESQL, "level", "level"}, QuotingCase{DatabaseType::POSTGRESQL, "date", "date"},
        QuotingCase{DatabaseType::POSTGRESQL, "comment", "comment"},
        QuotingCase{DatabaseType::POSTGRESQL, "1abc", "\"1abc\""},
        QuotingCase{DatabaseType::POSTGRESQL, "a#b", "\"a#b\""}, QuotingCase{DatabaseType::POSTGRESQL, "", "\"\""},
        // Oracle: bare only for upper case, starting with a letter, not reserved
        QuotingCase{DatabaseType::ORACLE, nullptr, ""}, QuotingCase{DatabaseType::ORACLE, "EMP_2024", "EMP_2024"},
        QuotingCase{DatabaseType::ORACLE, "SYS$X", "SYS$X"},
        QuotingCase{DatabaseType::ORACLE, " SYS$X ", "\" SYS$X \""},
        QuotingCase{DatabaseType::ORACLE, " LEAD", "\" LEAD\""},
        QuotingCase{DatabaseType::ORACLE, "LEAD ", "\"LEAD \""}, QuotingCase{DatabaseType::ORACLE, "A#B", "A#B"},
        QuotingCase{DatabaseType::ORACLE, "MyTable", "\"MyTable\""},
        QuotingCase{DatabaseType::ORACLE, "ORDER DETAILS", "\"ORDER DETAILS\""},
        QuotingCase{DatabaseType::ORACLE, "A-B", "\"A-B\""}, QuotingCase{DatabaseType::ORACLE, "A\"B", "\"A\"\"B\""},
        QuotingCase{DatabaseType::ORACLE, "ORDER", "\"ORDER\""}, QuotingCase{DatabaseType::ORACLE, "USER", "\"USER\""},
        QuotingCase{DatabaseType::ORACLE, "DATE", "\"DATE\""}, QuotingCase{DatabaseType::ORACLE, "LEVEL", "\"LEVEL\""},
        QuotingCase{DatabaseType::ORACLE, "COMMENT", "\"COMMENT\""}, QuotingCase{DatabaseType::ORACLE, "_X", "\"_X\""},
        QuotingCase{DatabaseType::ORACLE, "1X", "\"1X\""},
        // MySQL: always backticks, the backtick doubled
        QuotingCase{DatabaseType::MYSQL, nullptr, ""}, QuotingCase{DatabaseType::MYSQL, "  orders ", "`  orders `"},
        QuotingCase{DatabaseType::MYSQL, " lead", "` lead`"}, QuotingCase{DatabaseType::MYSQL, "lead ", "`lead `"},
        QuotingCase{DatabaseType::MYSQL, "Order Lines", "`Order Lines`"},
        QuotingCase{DatabaseType::MYSQL, "order", "`order`"}, QuotingCase{DatabaseType::MYSQL, "a`b", "`a``b`"},
        // SQL Server: always brackets, the closing bracket doubled
        QuotingCase{DatabaseType::SQL_SERVER, nullptr, ""}, QuotingCase{DatabaseType::SQL_SERVER, " dbo ", "[ dbo ]"},
        QuotingCase{DatabaseType::SQL_SERVER, " lead", "[ lead]"},
        QuotingCase{DatabaseType::SQL_SERVER, "lead ", "[lead ]"},
        QuotingCase{DatabaseType::SQL_SERVER, "Order Lines", "[Order Lines]"},
        QuotingCase{DatabaseType::SQL_SERVER, "user", "[user]"},
        QuotingCase{DatabaseType::SQL_SERVER, "a]b[c", "[a]]b[c]"}));

// An absent schema and a blank one are different inputs with the same result: the name alone,
// without a dot.
struct QualifyCase {
    DatabaseType::Value engine;
    const char *schema; // nullptr: absent
    const char *name;
    const char *expected;
};

class Qualify : public testing::TestWithParam<QualifyCase> {};

TEST_P(Qualify, JoinsTheTrimmedSchemaAndTheNameAsItIs) {
    const QualifyCase &c = GetParam();
    const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(c.engine);
    const QString schema = c.schema ? QString::fromUtf8(c.schema) : QString();
    EXPECT_EQ(dialect.qualify(schema, QString::fromUtf8(c.name)), QString::fromUtf8(c.expected));
}

// A schema is judged empty after trimming, so one made of blanks adds no prefix. Case is treated
// per engine: App stays App on PostgreSQL and needs quotes, whereas hr on Oracle becomes HR and
// needs none. The name itself is not adjusted, so MyTable stays in mixed case and is quoted on
// Oracle.
INSTANTIATE_TEST_SUITE_P(AllEngines, Qualify,
                         testing::Values(QualifyCase{DatabaseType::POSTGRESQL, " app ", "orders", "app.orders"},
                                         // The schema is typed, the name read from the catalogue
                                         QualifyCase{DatabaseType::POSTGRESQL, " app ", " orders ", "app.\" orders \""},
                                         QualifyCase{DatabaseType::POSTGRESQL, nullptr, " lead", "\" lead\""},
                                         QualifyCase{DatabaseType::POSTGRESQL, nullptr, "Orders", "\"Orders\""},
                                         QualifyCase{DatabaseType::POSTGRESQL, "   ", "orders", "orders"},
                                         QualifyCase{DatabaseType::POSTGRESQL, "App", "order", "\"App\".\"order\""},
                                         // Oracle: the typed schema is upper-cased, as the dictionary queries bind it
                                         QualifyCase{DatabaseType::ORACLE, " hr ", "EMP", "HR.EMP"},
                                         QualifyCase{DatabaseType::ORACLE, "hr", "LEAD ", "HR.\"LEAD \""},
                                         QualifyCase{DatabaseType::ORACLE, "hr", "MyTable", "HR.\"MyTable\""},
                                         QualifyCase{DatabaseType::ORACLE, "", "EMP", "EMP"},
                                         QualifyCase{DatabaseType::MYSQL, " shop ", " order ", "`shop`.` order `"},
                                         QualifyCase{DatabaseType::MYSQL, nullptr, "t", "`t`"},
                                         QualifyCase{DatabaseType::SQL_SERVER, "dbo", "Order Lines",
                                                     "[dbo].[Order Lines]"},
                                         QualifyCase{DatabaseType::SQL_SERVER, " ", "t", "[t]"},
                                         QualifyCase{DatabaseType::SQL_SERVER, "dbo", "lead ", "[dbo].[lead ]"}));

TEST(DatabaseDialectFactory, GivesOneSharedDialectPerEngineAndRejectsNone) {
    // Walks the list the type itself provides, so an engine added to it without a dialect of its
    // own fails here.
    for (const DatabaseType type : DatabaseType::values()) {
        const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(type);
        EXPECT_EQ(dialect.getDatabaseType(), type);
        // Equal addresses prove that repeated calls return the same object, so any state kept in a
        // dialect would be shared by all its callers.
        EXPECT_EQ(&dialect, &DatabaseDialectFactory::getDialect(type));
    }
    // A try block is used in place of EXPECT_THROW because the message is checked too. FAIL leaves
    // the test when nothing is thrown, and an exception of another type is reported by the
    // framework.
    try {
        DatabaseDialectFactory::getDialect(std::nullopt);
        FAIL() << "no engine must be rejected";
    } catch (const std::invalid_argument &error) {
        EXPECT_STREQ(error.what(), "Unsupported database type: null");
    }
}

TEST(DatabaseDialect, TableStatementsPerEngine) {
    const auto &pg = DatabaseDialectFactory::getDialect(DatabaseType::POSTGRESQL);
    const auto &ora = DatabaseDialectFactory::getDialect(DatabaseType::ORACLE);
    const auto &my = DatabaseDialectFactory::getDialect(DatabaseType::MYSQL);
    const auto &ms = DatabaseDialectFactory::getDialect(DatabaseType::SQL_SERVER);
    // Never CASCADE on its own: what rests on a table is refused by the server, not dropped or emptied with it.
    EXPECT_EQ(pg.getTruncateTableSql("app", "Orders"), "TRUNCATE TABLE app.\"Orders\"");
    EXPECT_EQ(pg.getDropTableSql("", "orders"), "DROP TABLE IF EXISTS orders");
    // A PostgreSQL index lives in a schema, so its own name is qualified and the table name does
    // not appear.
    EXPECT_EQ(pg.getDropIndexSql("app", "ix_a", "orders"), "DROP INDEX IF EXISTS app.ix_a");
    // Several tables in one statement, so they may reference each other; CASCADE only when asked for.
    EXPECT_EQ(pg.getTruncateTablesSql("app", {"store", "staff"}, false),
              QStringList{"TRUNCATE TABLE app.store, app.staff"});
    // CASCADE follows the last table and applies to the whole list.
    EXPECT_EQ(pg.getDropTablesSql("app", {"store", "staff"}, true),
              QStringList{"DROP TABLE IF EXISTS app.store, app.staff CASCADE"});
    EXPECT_EQ(ora.getTruncateTableSql("hr", "EMP"), "TRUNCATE TABLE HR.EMP");
    // CASCADE CONSTRAINTS removes the foreign keys that point at the table, not the tables that
    // hold them. PURGE drops the table without placing it in the recycle bin.
    EXPECT_EQ(ora.getDropTableSql("hr", "EMP"), "DROP TABLE HR.EMP CASCADE CONSTRAINTS PURGE");
    EXPECT_EQ(ora.getDropIndexSql("hr", "IX_EMP", "EMP"), "DROP INDEX HR.IX_EMP");
    // MySQL index names are scoped to their table, so the schema goes on the table after ON and
    // the index name stands alone. SQL Server below follows the same form with IF EXISTS added.
    EXPECT_EQ(my.getDropIndexSql("shop", "ix", "t"), "DROP INDEX `ix` ON `shop`.`t`");
    // A blank schema must not leave an empty quoted prefix before the table.
    EXPECT_EQ(my.getDropIndexSql(" ", "ix", "t"), "DROP INDEX `ix` ON `t`");
    EXPECT_EQ(my.getTruncateTableSql("shop", "t"), "TRUNCATE TABLE `shop`.`t`");
    EXPECT_EQ(my.getDropTableSql("shop", "t"), "DROP TABLE IF EXISTS `shop`.`t`");
    // TRUNCATE takes one table at a time; DROP TABLE takes them all.
    EXPECT_EQ(my.getTruncateTablesSql("shop", {"a", "b"}, false),
              (QStringList{"TRUNCATE TABLE `shop`.`a`", "TRUNCATE TABLE `shop`.`b`"}));
    // This one-element list needs no extra parentheses. The two-element list above does, because
    // the preprocessor splits macro arguments at commas inside braces.
    EXPECT_EQ(my.getDropTablesSql("shop", {"a", "b"}, false),
              QStringList{"DROP TABLE IF EXISTS `shop`.`a`, `shop`.`b`"});
    EXPECT_EQ(ms.getDropIndexSql("dbo", "ix", "t"), "DROP INDEX IF EXISTS [ix] ON [dbo].[t]");
    EXPECT_EQ(ms.getTruncateTableSql("dbo", "t"), "TRUNCATE TABLE [dbo].[t]");
    EXPECT_EQ(ms.getDropTableSql("dbo", "t"), "DROP TABLE IF EXISTS [dbo].[t]");
    // A table named with a blank around it is the one dropped or emptied, never its twin without.
    EXPECT_EQ(pg.getDropTablesSql("app", {" lead", "lead"}, false),
              QStringList{"DROP TABLE IF EXISTS app.\" lead\", app.lead"});
    EXPECT_EQ(my.getTruncateTableSql("shop", "lead "), "TRUNCATE TABLE `shop`.`lead `");
    // Only the index name shows up, quoted for its leading blank. The table name is passed as well
    // but has no place in Oracle's statement.
    EXPECT_EQ(ora.getDropIndexSql("hr", " IX", "LEAD "), "DROP INDEX HR.\" IX\"");
    EXPECT_EQ(ms.getDropIndexSql("dbo", "ix", " lead"), "DROP INDEX IF EXISTS [ix] ON [dbo].[ lead]");
}

} // namespace

namespace {

// The statement that makes a missing target schema: the typed name quoted as every other identifier, so a
// name cannot turn into more SQL; none on Oracle, where a schema is a user.
TEST(CreateSchemaStatement, QuotesTheNameAndIsRefusedWhereASchemaIsAUser) {
    // The schema is trimmed but keeps its case: " Erp " becomes "Erp" in quotes on PostgreSQL. A
    // quote inside is doubled, so the text after it stays part of the name. nullptr in the Oracle
    // row stands for an empty optional, not for an empty statement.
    const struct {
        DatabaseType::Value engine;
        const char *schema;
        const char *expected; // nullptr: no statement
    } cases[] = {
        {DatabaseType::POSTGRESQL, "erp", "CREATE SCHEMA erp"},
        {DatabaseType::POSTGRESQL, " Erp ", "CREATE SCHEMA \"Erp\""},
        {DatabaseType::POSTGRESQL, "x\"; DROP TABLE t; --", "CREATE SCHEMA \"x\"\"; DROP TABLE t; --\""},
        {DatabaseType::MYSQL, "erp", "CREATE SCHEMA `erp`"},
        {DatabaseType::SQL_SERVER, "erp", "CREATE SCHEMA [erp]"},
        {DatabaseType::ORACLE, "ERP", nullptr},
    };
    for (const auto &c : cases) {
        const std::optional<QString> sql =
            DatabaseDialectFactory::getDialect(c.engine).getCreateSchemaSql(QString::fromUtf8(c.schema));
        if (c.expected) {
            // Wrapping the expected text in an optional lets one comparison cover both that a
            // statement exists and what it says.
            EXPECT_EQ(sql, std::optional<QString>(QString::fromUtf8(c.expected))) << c.schema;
        } else {
            EXPECT_FALSE(sql.has_value()) << c.schema;
        }
    }
}

} // namespace
