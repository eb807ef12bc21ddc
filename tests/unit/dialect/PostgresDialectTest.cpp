/*
 * Checks how the PostgreSQL dialect lists views and routines and builds DDL for views,
 * materialised views and sequences from catalogue queries. Several operations have a second query
 * to turn to, and the tests script failures and empty results to show which source is used and
 * what is kept when one fails. A blank schema is queried as "public" but left out of the generated
 * names. Sequence DDL consists of two statements, because the current position has to be restored
 * after the sequence is created.
 */
#include "database/postgres/dialect/PostgresDialect.h"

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
const auto N = ScriptedConnection::number;

const QString VIEWS = "SELECT table_name FROM information_schema.views WHERE table_schema = ? ORDER BY table_name";
const QString MATVIEWS = "SELECT matviewname FROM pg_matviews WHERE schemaname = ? ORDER BY matviewname";
// The argument list is part of the name, as overloaded functions share their proname and could not
// be told apart without it.
const QString DETAILED_ROUTINES =
    "SELECT p.proname || '(' || pg_get_function_identity_arguments(p.oid) || ')' AS routine_sig, CASE WHEN "
    "p.prokind = 'p' THEN 'PROCEDURE' ELSE 'FUNCTION' END AS routine_type FROM pg_proc p JOIN pg_namespace n ON "
    "n.oid = p.pronamespace WHERE n.nspname = ? ORDER BY p.proname";
// The same listing without prokind, for servers whose pg_proc lacks that column.
const QString ROUTINES = "SELECT p.proname || '(' || pg_get_function_identity_arguments(p.oid) || ')' AS routine_sig "
                         "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = ? ORDER BY "
                         "p.proname";
// One query serves both kinds of view: relkind "m" marks a materialised one, and relispopulated
// tells whether it holds data.
const QString VIEW_DEF = "SELECT pg_get_viewdef(c.oid, true), c.relkind, c.relispopulated FROM pg_class c JOIN "
                         "pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = ? AND c.relname = ? AND c.relkind "
                         "IN ('v', 'm')";
const QString INFO_VIEW_DEF =
    "SELECT view_definition FROM information_schema.views WHERE table_schema = ? AND table_name = ?";
const QString INDEXES = "SELECT indexdef FROM pg_indexes WHERE schemaname = ? AND tablename = ?";
// last_value is null as long as the sequence has not been used, which decides how setval is
// written.
const QString SEQUENCE = "SELECT sequencename, data_type, start_value, min_value, max_value, increment_by, cycle, "
                         "cache_size, last_value FROM pg_sequences WHERE schemaname = ? AND sequencename = ?";

class PostgresDialectScripted : public testing::Test {
protected:
    PostgresDialect dialect;
    ScriptedConnection conn{DatabaseType::POSTGRESQL};
};

TEST_F(PostgresDialectScripted, ViewListingKeepsWhatEachQueryGaveWhenTheOtherFails) {
    // b_both is in both results and must appear once, with the kind from pg_matviews.
    conn.answer(VIEWS, {"table_name"}, {{T("a_view")}, {T("b_both")}});
    conn.answer(MATVIEWS, {"matviewname"}, {{T("b_both")}, {T("c_mat")}});
    EXPECT_EQ(dialect.listDetailedViews(conn, " sales "),
              (QList<Obj>{{"a_view", "VIEW"}, {"b_both", "MATERIALIZED VIEW"}, {"c_mat", "MATERIALIZED VIEW"}}));
    EXPECT_EQ(conn.calls().at(0).parameters, QStringList{"sales"});

    ScriptedConnection failingViews(DatabaseType::POSTGRESQL);
    failingViews.fail(VIEWS, "permission denied");
    failingViews.answer(MATVIEWS, {"matviewname"}, {{T("c_mat")}});
    EXPECT_EQ(dialect.listViews(failingViews, ""), QStringList{"c_mat"});
    // The second call is made although the first failed, and the empty schema is bound as
    // "public".
    EXPECT_EQ(failingViews.calls().at(1).parameters, QStringList{"public"});

    ScriptedConnection failingMatviews(DatabaseType::POSTGRESQL);
    failingMatviews.answer(VIEWS, {"table_name"}, {{T("a_view")}});
    failingMatviews.fail(MATVIEWS, "no pg_matviews");
    EXPECT_EQ(dialect.listDetailedViews(failingMatviews, "s"), QList<Obj>{Obj("a_view", "VIEW")});
}

TEST_F(PostgresDialectScripted, RoutineListingFallsBackToPlainSignaturesWithoutProkind) {
    conn.fail(DETAILED_ROUTINES, "column p.prokind does not exist");
    conn.answer(ROUTINES, {"routine_sig"}, {{T("calc(integer)")}, {T("refresh_all()")}});
    // The plain query cannot tell a procedure from a function, so both entries are reported as
    // FUNCTION.
    EXPECT_EQ(dialect.listDetailedRoutines(conn, "s"),
              (QList<Obj>{{"calc(integer)", "FUNCTION"}, {"refresh_all()", "FUNCTION"}}));

    ScriptedConnection broken(DatabaseType::POSTGRESQL);
    broken.fail(DETAILED_ROUTINES, "gone");
    broken.fail(ROUTINES, "gone");
    // With both queries refused no partial result is left, so the error is passed on rather than
    // an empty list.
    EXPECT_THROW(dialect.listDetailedRoutines(broken, "s"), db::DbError);
    EXPECT_THROW(dialect.listSequences(broken, "s"), db::DbError);
}

TEST_F(PostgresDialectScripted, BlankSchemaQueriesPublicAndLeavesNamesUnqualified) {
    conn.answer(VIEW_DEF, {"def", "relkind", "relispopulated"},
                {{T(" SELECT 1 AS x;"), T("m"), db::Value::fromBool(true)}});
    conn.fail(INDEXES, "index lookup refused");
    // An unused sequence: last_value is null and the cache size is 0, which is written as CACHE 1.
    conn.answer(SEQUENCE,
                {"sequencename", "data_type", "start_value", "min_value", "max_value", "increment_by", "cycle",
                 "cache_size", "last_value"},
                {{T("seq"), T("integer"), N(5), N(1), N(99), N(2), db::Value::fromBool(false), N(0),
                  ScriptedConnection::null()}});
    // A failed index lookup leaves the materialised view without its indexes.
    EXPECT_EQ(dialect.extractObjectDdl(conn, "  ", "mv", "mview"),
              "CREATE MATERIALIZED VIEW IF NOT EXISTS mv AS\nSELECT 1 AS x;");
    // The start value 5 is passed to setval with false, so the next value handed out is 5 itself;
    // true would make it 5 + 2 = 7.
    EXPECT_EQ(dialect.extractObjectDdl(conn, QString(), "seq", "SEQUENCE"),
              "CREATE SEQUENCE IF NOT EXISTS seq AS integer INCREMENT BY 2 MINVALUE 1 MAXVALUE 99 START WITH 5 CACHE 1 "
              "NO CYCLE;\nSELECT setval('seq', 5, false);");
    // Covers the calls of both extractions. value(0) yields an empty string when a call has no
    // parameters, so such a call fails the comparison instead of reading past the list.
    for (const auto &call : conn.calls()) {
        EXPECT_EQ(call.parameters.value(0), "public") << call.sql.toStdString();
    }
}

TEST_F(PostgresDialectScripted, ViewFallsBackToInformationSchemaDefinition) {
    // Columns without a row: pg_class knows no such view, so the definition is taken from
    // information_schema.
    conn.answer(VIEW_DEF, {"def", "relkind", "relispopulated"});
    conn.answer(INFO_VIEW_DEF, {"view_definition"}, {{T(" SELECT 2;")}});
    // Both names contain capitals and need quotes, or PostgreSQL would fold them to lower case.
    // The definition keeps its leading blank here, while a materialised view's text is trimmed.
    EXPECT_EQ(dialect.extractObjectDdl(conn, "Sales", "Totals", "VIEW"),
              "CREATE OR REPLACE VIEW \"Sales\".\"Totals\" AS\n SELECT 2;");
    EXPECT_EQ(conn.calls().at(1).parameters, (QStringList{"Sales", "Totals"}));
}

TEST_F(PostgresDialectScripted, UsedSequenceKeepsItsStartAndContinuesAfterItsLastValueWithAQuoteSafeName) {
    // A descending sequence whose limit and last value exceed 2147483647, so a conversion through
    // a 32-bit integer would show.
    conn.answer(
        SEQUENCE,
        {"sequencename", "data_type", "start_value", "min_value", "max_value", "increment_by", "cycle", "cache_size",
         "last_value"},
        {{T("it's"), T("bigint"), N(1), N(-5), N(9000000000), N(-1), db::Value::fromBool(true), N(20), N(4000000000)}});
    // Two layers of quoting: the apostrophe makes the identifier need double quotes, and inside
    // setval's string literal it is doubled as well. With true, the sequence continues at
    // 4000000000 - 1 = 3999999999, while START WITH stays 1.
    EXPECT_EQ(dialect.extractObjectDdl(conn, "app", "it's", "SEQUENCE"),
              "CREATE SEQUENCE IF NOT EXISTS app.\"it's\" AS bigint INCREMENT BY -1 MINVALUE -5 MAXVALUE 9000000000 "
              "START WITH 1 CACHE 20 CYCLE;\nSELECT setval('app.\"it''s\"', 4000000000, true);");
    EXPECT_EQ(conn.calls().at(0).parameters, (QStringList{"app", "it's"}));
}

TEST_F(PostgresDialectScripted, UnpopulatedMaterialisedViewIsCreatedWithNoData) {
    conn.answer(VIEW_DEF, {"def", "relkind", "relispopulated"},
                {{T(" SELECT 1 AS x;"), T("m"), db::Value::fromBool(false)}});
    conn.answer(INDEXES, {"indexdef"});
    // The semicolon of the stored definition has to be removed first, because WITH NO DATA belongs
    // before the end of the statement.
    EXPECT_EQ(dialect.extractObjectDdl(conn, "s", "mv", "MATERIALIZED VIEW"),
              "CREATE MATERIALIZED VIEW IF NOT EXISTS s.mv AS\nSELECT 1 AS x\nWITH NO DATA;");
}

} // namespace
