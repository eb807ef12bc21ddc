/*
 * Exercises the MySQL dialect without a server: a scripted connection answers or refuses given SQL
 * texts and records the calls made. The tests cover the removal of DEFINER clauses, the listing of
 * routines and views, and the reading of an object's DDL through SHOW CREATE. Reading a routine of
 * unknown kind takes two steps, a lookup of its type and then the matching SHOW CREATE, and the
 * result passes through the definer removal.
 */
#include "database/mysql/dialect/MySqlDialect.h"

#include "db/DbError.h"
#include "support/DialectPrinters.h"
#include "support/QtPrinters.h"
#include "support/ScriptedConnection.h"

#include <gtest/gtest.h>

using namespace palvorenth;
using test::ScriptedConnection;
using Obj = DatabaseDialect::SchemaObject;

namespace {

const auto T = ScriptedConnection::text;
// The placeholders are bound in the order schema, name. The text is scripted once with an answer
// and once with a failure, so it has to match the dialect's query exactly.
const QString ROUTINE_KIND =
    "SELECT routine_type FROM information_schema.routines WHERE routine_schema = ? AND routine_name = ?";

struct DefinerCase {
    const char *ddl;
    const char *expected;
};

class MySqlDialectDefinerRemoval : public testing::TestWithParam<DefinerCase> {};

TEST_P(MySqlDialectDefinerRemoval, RemovesOnlyTheDefinerClause) {
    EXPECT_EQ(MySqlDialect::removeDefiners(GetParam().ddl), GetParam().expected);
}

// The clause goes but the blanks on both sides stay, hence the double space in the results. Spaces
// around the equals sign, lower case, quoted names with blanks and a missing host are all
// accepted. SQL SECURITY DEFINER survives because no equals sign follows, and undefiner because
// the word does not start there.
INSTANTIATE_TEST_SUITE_P(
    Forms, MySqlDialectDefinerRemoval,
    testing::Values(
        DefinerCase{"CREATE ALGORITHM=UNDEFINED DEFINER=`root`@`%` SQL SECURITY DEFINER VIEW `v` AS select 1",
                    "CREATE ALGORITHM=UNDEFINED  SQL SECURITY DEFINER VIEW `v` AS select 1"},
        DefinerCase{"CREATE DEFINER = app@localhost PROCEDURE p() BEGIN END", "CREATE  PROCEDURE p() BEGIN END"},
        DefinerCase{"CREATE definer=`a b`@10.0.0.1 TRIGGER t", "CREATE  TRIGGER t"},
        DefinerCase{"CREATE DEFINER=`x` FUNCTION f() RETURNS int RETURN 1", "CREATE  FUNCTION f() RETURNS int RETURN 1"},
        DefinerCase{"SELECT undefiner=1", "SELECT undefiner=1"}));

TEST(MySqlDialectScripted, ListingsBindTheSchemaOrTheCurrentDatabase) {
    const MySqlDialect dialect;
    ScriptedConnection conn(DatabaseType::MYSQL, "shop");
    conn.answer("SELECT routine_name, routine_type FROM information_schema.routines WHERE routine_schema = ?",
                {"routine_name", "routine_type"}, {{T("calc"), T("FUNCTION")}, {T("load"), T("PROCEDURE")}});
    conn.answer("SELECT table_name FROM information_schema.views WHERE table_schema = ?", {"table_name"}, {{T("v")}});
    EXPECT_EQ(dialect.listDetailedRoutines(conn, " sales "),
              (QList<Obj>{{"calc", "FUNCTION"}, {"load", "PROCEDURE"}}));
    // The plain name list comes from the same scripted query as the detailed one. An empty schema,
    // like the null one below, makes the dialect bind the connection's database, shop.
    EXPECT_EQ(dialect.listProceduresAndFunctions(conn, ""), (QStringList{"calc", "load"}));
    EXPECT_EQ(dialect.listDetailedViews(conn, QString()), QList<Obj>{Obj("v", "VIEW")});
    ASSERT_EQ(conn.calls().size(), 3);
    EXPECT_EQ(conn.calls()[0].parameters, QStringList{"sales"});
    EXPECT_EQ(conn.calls()[1].parameters, QStringList{"shop"});
    EXPECT_EQ(conn.calls()[2].parameters, QStringList{"shop"});
}

TEST(MySqlDialectScripted, RoutineKindDecidesTheShowCreateForm) {
    const MySqlDialect dialect;
    ScriptedConnection conn(DatabaseType::MYSQL, "shop");
    conn.answer(ROUTINE_KIND, {"routine_type"}, {{T("function")}});
    conn.answer("SHOW CREATE FUNCTION `calc`", {"Function", "sql_mode", "Create Function"},
                {{T("calc"), T(""), T("CREATE DEFINER=`u`@`h` FUNCTION `calc`() RETURNS int RETURN 1")}});
    // The kind matches in mixed case, and so does the lower-case type from the lookup. The empty
    // schema is replaced by shop in the lookup, but SHOW CREATE gets the bare name.
    EXPECT_EQ(dialect.extractObjectDdl(conn, "", "calc", "Routine"), "CREATE  FUNCTION `calc`() RETURNS int RETURN 1");
    EXPECT_EQ(conn.calls()[0].parameters, (QStringList{"shop", "calc"}));

    // A failing lookup and a missing procedure: tried as a procedure, then the "not extracted" text.
    ScriptedConnection failing(DatabaseType::MYSQL, "shop");
    failing.fail(ROUTINE_KIND, "lookup refused");
    failing.fail("SHOW CREATE PROCEDURE `s`.`gone`", "PROCEDURE gone does not exist");
    EXPECT_EQ(dialect.extractObjectDdl(failing, "s", "gone", "ROUTINE"), "-- DDL not extracted for ROUTINE gone");

    // A body hidden for lack of privilege comes back absent, not as the fallback text.
    ScriptedConnection hidden(DatabaseType::MYSQL, "shop");
    hidden.answer("SHOW CREATE PROCEDURE `s`.`p`", {"Procedure", "sql_mode", "Create Procedure"},
                  {{T("p"), T(""), ScriptedConnection::null()}});
    // The row exists but its DDL is null, so null is returned; the view below has no row at all
    // and yields the fallback text.
    EXPECT_TRUE(dialect.extractObjectDdl(hidden, "s", "p", "PROCEDURE").isNull());
    hidden.answer("SHOW CREATE VIEW `s`.`none`", {"View", "Create View"});
    EXPECT_EQ(dialect.extractObjectDdl(hidden, "s", "none", "VIEW"), "-- DDL not extracted for VIEW none");

    // Kinds without a SHOW CREATE form never reach the server.
    ScriptedConnection untouched(DatabaseType::MYSQL, "shop");
    EXPECT_EQ(dialect.extractObjectDdl(untouched, "s", "idx", "INDEX"), "-- DDL not extracted for INDEX idx");
    // This check has to come before the sequence request below, which may reach the connection.
    EXPECT_TRUE(untouched.calls().isEmpty());
    // A sequence (MariaDB) that the server does not show falls back too.
    EXPECT_EQ(dialect.extractObjectDdl(untouched, "s", "seq", "SEQUENCE"), "-- DDL not extracted for SEQUENCE seq");
}

} // namespace
