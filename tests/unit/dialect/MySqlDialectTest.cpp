/*
 * Checks how the MySQL dialect lists schema objects, rebuilds their DDL and turns the key lines of
 * a table definition into index statements. The scripted tests first register an answer or a
 * failure under an SQL text, then call the dialect and compare both its result and the recorded
 * calls, so the wording of the SQL and the order of its parameters are pinned too. The definer and
 * index tests call static functions on plain strings and need no connection. An object that cannot
 * be extracted is expected to give a "not extracted" text instead of an exception.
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
// Binds the schema first and the routine name second. Its answer picks between SHOW CREATE
// FUNCTION and SHOW CREATE PROCEDURE when the caller says no more than "routine".
const QString ROUTINE_KIND =
    "SELECT routine_type FROM information_schema.routines WHERE routine_schema = ? AND routine_name = ?";

struct DefinerCase {
    const char *ddl;
    const char *expected;
};

class MySqlDialectDefinerRemoval : public testing::TestWithParam<DefinerCase> {};

// The whole text is compared, blanks included. Just the clause goes and the blanks on both sides
// of it stay, so "CREATE DEFINER = app@localhost PROCEDURE" ends up with two blanks after CREATE.
TEST_P(MySqlDialectDefinerRemoval, RemovesOnlyTheDefinerClause) {
    EXPECT_EQ(MySqlDialect::removeDefiners(GetParam().ddl), GetParam().expected);
}

// The forms cover quoted and bare accounts, blanks around the equals sign, lower case, a blank
// inside a quoted user and a user without a host. SQL SECURITY DEFINER in the first case must
// survive, as no account is assigned there, and "undefiner=1" must not match from the middle of a
// word.
INSTANTIATE_TEST_SUITE_P(
    Forms, MySqlDialectDefinerRemoval,
    testing::Values(
        DefinerCase{"CREATE ALGORITHM=UNDEFINED DEFINER=`root`@`%` SQL SECURITY DEFINER VIEW `v` AS select 1",
                    "CREATE ALGORITHM=UNDEFINED  SQL SECURITY DEFINER VIEW `v` AS select 1"},
        DefinerCase{"CREATE DEFINER = app@localhost PROCEDURE p() BEGIN END", "CREATE  PROCEDURE p() BEGIN END"},
        DefinerCase{"CREATE definer=`a b`@10.0.0.1 TRIGGER t", "CREATE  TRIGGER t"},
        DefinerCase{"CREATE DEFINER=`x` FUNCTION f() RETURNS int RETURN 1",
                    "CREATE  FUNCTION f() RETURNS int RETURN 1"},
        DefinerCase{"SELECT undefiner=1", "SELECT undefiner=1"}));

TEST(MySqlDialectScripted, ListingsBindTheSchemaOrTheCurrentDatabase) {
    const MySqlDialect dialect;
    ScriptedConnection conn(DatabaseType::MYSQL, "shop");
    // One answer serves two calls: the detailed and the plain routine listing send the same query,
    // and the plain one drops the type.
    conn.answer("SELECT routine_name, routine_type FROM information_schema.routines WHERE routine_schema = ?",
                {"routine_name", "routine_type"}, {{T("calc"), T("FUNCTION")}, {T("load"), T("PROCEDURE")}});
    conn.answer("SELECT table_name FROM information_schema.views WHERE table_schema = ?", {"table_name"}, {{T("v")}});
    // The blanks around the schema must be gone before it is bound, since the server would compare
    // them as part of the name.
    EXPECT_EQ(dialect.listDetailedRoutines(conn, " sales "), (QList<Obj>{{"calc", "FUNCTION"}, {"load", "PROCEDURE"}}));
    EXPECT_EQ(dialect.listProceduresAndFunctions(conn, ""), (QStringList{"calc", "load"}));
    EXPECT_EQ(dialect.listDetailedViews(conn, QString()), QList<Obj>{Obj("v", "VIEW")});
    // Three listings make exactly three calls, so the current database comes from the connection
    // and not from a further query. ASSERT stops here on a mismatch, before the list is indexed.
    ASSERT_EQ(conn.calls().size(), 3);
    EXPECT_EQ(conn.calls()[0].parameters, QStringList{"sales"});
    EXPECT_EQ(conn.calls()[1].parameters, QStringList{"shop"});
    EXPECT_EQ(conn.calls()[2].parameters, QStringList{"shop"});
}

TEST(MySqlDialectScripted, RoutineKindDecidesTheShowCreateForm) {
    const MySqlDialect dialect;
    ScriptedConnection conn(DatabaseType::MYSQL, "shop");
    // The kind is answered in lower case on purpose: it must still lead to the FUNCTION form.
    conn.answer(ROUTINE_KIND, {"routine_type"}, {{T("function")}});
    conn.answer("SHOW CREATE FUNCTION `calc`", {"Function", "sql_mode", "Create Function"},
                {{T("calc"), T(""), T("CREATE DEFINER=`u`@`h` FUNCTION `calc`() RETURNS int RETURN 1")}});
    // With an empty schema the lookup binds the current database, while the name in SHOW CREATE
    // stays unqualified. The double blank shows that extracted DDL goes through definer removal as
    // well.
    EXPECT_EQ(dialect.extractObjectDdl(conn, "", "calc", "Routine"), "CREATE  FUNCTION `calc`() RETURNS int RETURN 1");
    EXPECT_EQ(conn.calls()[0].parameters, (QStringList{"shop", "calc"}));

    // A failing lookup and a missing procedure: tried as a procedure, then the "not extracted" text.
    ScriptedConnection failing(DatabaseType::MYSQL, "shop");
    failing.fail(ROUTINE_KIND, "lookup refused");
    failing.fail("SHOW CREATE PROCEDURE `s`.`gone`", "PROCEDURE gone does not exist");
    EXPECT_EQ(dialect.extractObjectDdl(failing, "s", "gone", "ROUTINE"), "-- DDL not extracted for ROUTINE gone");

    // A body hidden for lack of privilege comes back absent, not as the fallback text.
    ScriptedConnection hidden(DatabaseType::MYSQL, "shop");
    // PROCEDURE already names the kind, so no answer for the routine_type lookup is scripted.
    hidden.answer("SHOW CREATE PROCEDURE `s`.`p`", {"Procedure", "sql_mode", "Create Procedure"},
                  {{T("p"), T(""), ScriptedConnection::null()}});
    EXPECT_TRUE(dialect.extractObjectDdl(hidden, "s", "p", "PROCEDURE").isNull());
    // Columns without a row mean that nothing was found, which gives the fallback text; a row
    // holding null, as above, gives a null string. Callers can tell the two apart.
    hidden.answer("SHOW CREATE VIEW `s`.`none`", {"View", "Create View"});
    EXPECT_EQ(dialect.extractObjectDdl(hidden, "s", "none", "VIEW"), "-- DDL not extracted for VIEW none");

    // Kinds without a SHOW CREATE form never reach the server.
    ScriptedConnection untouched(DatabaseType::MYSQL, "shop");
    EXPECT_EQ(dialect.extractObjectDdl(untouched, "s", "idx", "INDEX"), "-- DDL not extracted for INDEX idx");
    // Has to come before the sequence extraction, which shares this connection.
    EXPECT_TRUE(untouched.calls().isEmpty());
    // A sequence (MariaDB) that the server does not show falls back too.
    EXPECT_EQ(dialect.extractObjectDdl(untouched, "s", "seq", "SEQUENCE"), "-- DDL not extracted for SEQUENCE seq");
}

} // namespace

// The secondary keys of SHOW CREATE TABLE become CREATE INDEX statements that keep everything the server
// wrote about them; the primary key and the foreign keys are not indexes to rebuild.
TEST(MySqlDialectIndexes, KeyLinesBecomeFaithfulCreateIndexStatements) {
    // The key lines hold what a simple split would trip over: prefix lengths and nested
    // parentheses, commas between columns, a doubled backquote in a name, and a comment containing
    // a parenthesis, a comma and backquotes.
    const QString createTable =
        QStringLiteral("CREATE TABLE `film_text` (\n"
                       "  `film_id` int(11) NOT NULL,\n"
                       "  `title` varchar(255) NOT NULL,\n"
                       "  `location` point NOT NULL,\n"
                       "  PRIMARY KEY (`film_id`),\n"
                       "  UNIQUE KEY `title_code` (`title`(10),`film_id` DESC) USING HASH,\n"
                       "  KEY `odd``name` (`title`(3)) COMMENT 'a (note), with `marks`' IGNORED,\n"
                       "  FULLTEXT KEY `idx_title` (`title`) WITH PARSER `ngram`,\n"
                       "  SPATIAL KEY `idx_location` (`location`),\n"
                       "  KEY `by_expression` ((lower(`title`))),\n"
                       "  CONSTRAINT `fk_film` FOREIGN KEY (`film_id`) REFERENCES `film` (`film_id`)\n"
                       ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
    // The target is passed already quoted and appears unchanged after ON.
    const QList<DatabaseDialect::IndexDefinition> indexes =
        MySqlDialect::indexesOfCreateTable(createTable, QStringLiteral("`s`.`film_text`"));
    QStringList names, statements;
    for (const auto &index : indexes) {
        names << index.name;
        statements << index.ddl;
    }
    // Names come back unquoted, so `odd``name` is reported as odd`name, while its statement below
    // keeps the doubled backquote. The order is that of the table definition.
    EXPECT_EQ(names, (QStringList{"title_code", "odd`name", "idx_title", "idx_location", "by_expression"}));
    // KEY turns into INDEX, the target is inserted before the column list and the comma ending the
    // line is dropped. Whatever follows the columns, such as USING HASH, IGNORED or the parser, is
    // carried over.
    EXPECT_EQ(
        statements,
        (QStringList{"CREATE UNIQUE INDEX `title_code` ON `s`.`film_text` (`title`(10),`film_id` DESC) USING HASH",
                     "CREATE INDEX `odd``name` ON `s`.`film_text` (`title`(3)) COMMENT 'a (note), with `marks`' "
                     "IGNORED",
                     "CREATE FULLTEXT INDEX `idx_title` ON `s`.`film_text` (`title`) WITH PARSER `ngram`",
                     "CREATE SPATIAL INDEX `idx_location` ON `s`.`film_text` (`location`)",
                     "CREATE INDEX `by_expression` ON `s`.`film_text` ((lower(`title`)))"}));
}
