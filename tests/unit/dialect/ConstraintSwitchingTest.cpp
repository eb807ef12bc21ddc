/*
 * Checks the SQL that the PostgreSQL, MySQL and SQL Server dialects send to switch constraints and
 * triggers off and on. Each case scripts the connection, makes it reject the first statement,
 * calls the dialect for two tables and compares the recorded SQL with the expected list. One
 * session setting is enough on PostgreSQL and MySQL, while SQL Server needs two statements per
 * table.
 */
#include "database/common/dialect/DatabaseDialectFactory.h"
#include "support/QtPrinters.h"
#include "support/ScriptedConnection.h"

#include <gtest/gtest.h>

using namespace palvorenth;
using test::ScriptedConnection;

namespace {

struct SwitchCase {
    DatabaseType::Value engine;
    bool enable;
    QStringList expected;
};

class DialectConstraintSwitching : public testing::TestWithParam<SwitchCase> {};

// Every statement runs, in order, even when the database rejects the first one.
TEST_P(DialectConstraintSwitching, RunsEveryStatementInOrderDespiteRejections) {
    const SwitchCase &c = GetParam();
    const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(DatabaseType(c.engine));
    ScriptedConnection conn(c.engine);
    for (const QString &sql : c.expected) {
        conn.answer(sql, {});
    }
    // With the four SQL Server statements, giving up at the first error would leave one recorded
    // text instead of four. The single-statement engines only show that the error does not reach
    // the caller.
    conn.fail(c.expected.first(), "must be superuser");
    TableMetadata orders;
    orders.setTableName("orders");
    TableMetadata lines;
    // The blank in the name makes missing brackets show up in the SQL Server statements.
    lines.setTableName("Order Lines");
    if (c.enable) {
        dialect.enableConstraintsAndTriggers(conn, "sales", {orders, lines});
    } else {
        EXPECT_NO_THROW(dialect.disableConstraintsAndTriggers(conn, "sales", {orders, lines}));
    }
    // Comparing whole lists catches a missing, extra or reordered statement.
    EXPECT_EQ(conn.sqlTexts(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Engines, DialectConstraintSwitching,
    testing::Values(SwitchCase{DatabaseType::POSTGRESQL, false, {"SET session_replication_role = 'replica';"}},
                    SwitchCase{DatabaseType::POSTGRESQL, true, {"SET session_replication_role = 'origin';"}},
                    SwitchCase{DatabaseType::MYSQL, false, {"SET FOREIGN_KEY_CHECKS = 0;"}},
                    SwitchCase{DatabaseType::MYSQL, true, {"SET FOREIGN_KEY_CHECKS = 1;"}},
                    SwitchCase{DatabaseType::SQL_SERVER,
                               false,
                               {"ALTER TABLE [sales].[orders] NOCHECK CONSTRAINT ALL;",
                                "ALTER TABLE [sales].[orders] DISABLE TRIGGER ALL;",
                                "ALTER TABLE [sales].[Order Lines] NOCHECK CONSTRAINT ALL;",
                                "ALTER TABLE [sales].[Order Lines] DISABLE TRIGGER ALL;"}},
                    SwitchCase{DatabaseType::SQL_SERVER,
                               true,
                               {"ALTER TABLE [sales].[orders] WITH CHECK CHECK CONSTRAINT ALL;",
                                "ALTER TABLE [sales].[orders] ENABLE TRIGGER ALL;",
                                "ALTER TABLE [sales].[Order Lines] WITH CHECK CHECK CONSTRAINT ALL;",
                                "ALTER TABLE [sales].[Order Lines] ENABLE TRIGGER ALL;"}}));

} // namespace
