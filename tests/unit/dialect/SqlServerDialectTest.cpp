/*
 * Checks the SQL Server dialect's listings and its extraction of object definitions. One
 * parameterised test runs each listing twice, with a schema and with a blank one, and compares the
 * objects, the SQL sent and the bound parameters; the cases supply the query texts, the rows and
 * the method to call. Extraction relies on OBJECT_DEFINITION and gives a "not extracted" text if
 * that yields nothing. Server errors are passed to the caller in both areas.
 */
#include "database/sqlserver/dialect/SqlServerDialect.h"

#include "db/DbError.h"
#include "support/DialectPrinters.h"
#include "support/QtPrinters.h"
#include "support/ScriptedConnection.h"

#include <functional>
#include <gtest/gtest.h>

using namespace palvorenth;
using test::ScriptedConnection;
using Obj = DatabaseDialect::SchemaObject;

namespace {

const auto T = ScriptedConnection::text;

// A view counts as indexed if it has an index of type 1, the clustered one. This head has no WHERE
// of its own, so the schema filter is appended with WHERE.
const QString VIEWS_HEAD =
    "SELECT v.name, CASE WHEN EXISTS (SELECT 1 FROM sys.indexes i WHERE i.object_id = v.object_id AND i.type = 1) "
    "THEN 'INDEXED VIEW' ELSE 'VIEW' END AS view_type FROM sys.views v INNER JOIN sys.schemas s ON v.schema_id = "
    "s.schema_id ";
const QString SEQUENCES_HEAD =
    "SELECT seq.name FROM sys.sequences seq INNER JOIN sys.schemas s ON seq.schema_id = s.schema_id ";
// The join to sys.tables leaves out triggers on views and on the database. As the head already has
// a WHERE, the schema filter is added with AND.
const QString TRIGGERS_HEAD =
    "SELECT tr.name FROM sys.triggers tr INNER JOIN sys.tables t ON tr.parent_id = t.object_id INNER JOIN sys.schemas "
    "s ON t.schema_id = s.schema_id WHERE tr.is_ms_shipped = 0 ";
// Covers procedures and scalar, inline and multi-statement table functions; whatever is not type P
// is reported as FUNCTION. The schema filter follows with AND here too.
const QString ROUTINES_HEAD =
    "SELECT obj.name, CASE WHEN obj.type = 'P' THEN 'PROCEDURE' ELSE 'FUNCTION' END AS routine_type FROM sys.objects "
    "obj INNER JOIN sys.schemas s ON obj.schema_id = s.schema_id WHERE obj.type IN ('P', 'FN', 'IF', 'TF') AND "
    "obj.is_ms_shipped = 0 ";
// The optional schema condition is appended at the end, so the object name is bound first and the
// schema second.
const QString DEFINITION = "SELECT OBJECT_DEFINITION(obj.object_id) FROM sys.objects obj INNER JOIN sys.schemas s ON "
                           "obj.schema_id = s.schema_id WHERE obj.name = ?";

// One listing: its query with and without the schema filter, the rows the server gives, and what the
// dialect makes of them.
struct ListingCase {
    // Becomes the test's name once blanks are replaced, so it has to be unique among the cases.
    const char *label;
    QString withSchema;
    QString withoutSchema;
    QStringList columns;
    std::vector<ScriptedConnection::Row> rows;
    // Lets one test body drive different dialect methods. Methods that return bare names are
    // wrapped with kinds() to fit the common result type.
    std::function<QList<Obj>(const SqlServerDialect &, ScriptedConnection &, const QString &)> list;
    QList<Obj> expected;
};

// Gives bare names a kind chosen by the test, so they can be compared as objects. That kind says
// nothing about what the dialect found.
QList<Obj> kinds(const QStringList &names, const char *kind) {
    QList<Obj> objects;
    for (const QString &name : names) {
        objects.append(Obj(name, kind));
    }
    return objects;
}

class SqlServerDialectListing : public testing::TestWithParam<ListingCase> {};

TEST_P(SqlServerDialectListing, FiltersBySchemaOnlyWhenOneIsGiven) {
    const ListingCase &c = GetParam();
    const SqlServerDialect dialect;
    ScriptedConnection conn(DatabaseType::SQL_SERVER);
    // Both queries give the same rows, so the results alone cannot show which one ran; the checks
    // on calls() do.
    conn.answer(c.withSchema, c.columns, c.rows);
    conn.answer(c.withoutSchema, c.columns, c.rows);
    // The blanks around "dbo" must be cut before binding, and a schema made of blanks counts as
    // none given.
    EXPECT_EQ(c.list(dialect, conn, " dbo "), c.expected);
    EXPECT_EQ(c.list(dialect, conn, "  "), c.expected);
    // One query per listing. ASSERT ends the test on a mismatch, before the calls are indexed.
    ASSERT_EQ(conn.calls().size(), 2);
    EXPECT_EQ(conn.calls()[0].sql, c.withSchema);
    EXPECT_EQ(conn.calls()[0].parameters, QStringList{"dbo"});
    EXPECT_EQ(conn.calls()[1].sql, c.withoutSchema);
    // The query without a filter has no placeholder, so a parameter bound to it would not match
    // the statement.
    EXPECT_TRUE(conn.calls()[1].parameters.isEmpty());

    // An empty list would look like a schema without objects, so a refused query has to surface as
    // an exception.
    ScriptedConnection failing(DatabaseType::SQL_SERVER);
    failing.fail(c.withSchema, "VIEW SERVER STATE permission denied");
    EXPECT_THROW(c.list(dialect, failing, "dbo"), db::DbError);
}

// Some listings come in pairs over the same query, one keeping the kinds and one giving names
// alone. In "view names" the server says INDEXED VIEW, yet VIEW is expected, because the method
// drops the kind and kinds() sets it anew.
INSTANTIATE_TEST_SUITE_P(Queries, SqlServerDialectListing,
                         testing::Values(ListingCase{"views",
                                                     VIEWS_HEAD + "WHERE s.name = ? ORDER BY v.name",
                                                     VIEWS_HEAD + "ORDER BY v.name",
                                                     {"name", "view_type"},
                                                     {{T("v_sales"), T("INDEXED VIEW")}, {T("v_totals"), T("VIEW")}},
                                                     [](const SqlServerDialect &d, ScriptedConnection &c,
                                                        const QString &s) { return d.listDetailedViews(c, s); },
                                                     {{"v_sales", "INDEXED VIEW"}, {"v_totals", "VIEW"}}},
                                         ListingCase{"view names",
                                                     VIEWS_HEAD + "WHERE s.name = ? ORDER BY v.name",
                                                     VIEWS_HEAD + "ORDER BY v.name",
                                                     {"name", "view_type"},
                                                     {{T("v_sales"), T("INDEXED VIEW")}},
                                                     [](const SqlServerDialect &d, ScriptedConnection &c,
                                                        const QString &s) { return kinds(d.listViews(c, s), "VIEW"); },
                                                     {{"v_sales", "VIEW"}}},
                                         ListingCase{"sequences",
                                                     SEQUENCES_HEAD + "WHERE s.name = ? ORDER BY seq.name",
                                                     SEQUENCES_HEAD + "ORDER BY seq.name",
                                                     {"name"},
                                                     {{T("order_no")}},
                                                     [](const SqlServerDialect &d, ScriptedConnection &c,
                                                        const QString &s) { return d.listDetailedSequences(c, s); },
                                                     {{"order_no", "SEQUENCE"}}},
                                         ListingCase{"triggers",
                                                     TRIGGERS_HEAD + "AND s.name = ? ORDER BY tr.name",
                                                     TRIGGERS_HEAD + "ORDER BY tr.name",
                                                     {"name"},
                                                     {{T("trg_a")}, {T("trg_b")}},
                                                     [](const SqlServerDialect &d, ScriptedConnection &c,
                                                        const QString &s) { return d.listDetailedTriggers(c, s); },
                                                     {{"trg_a", "TRIGGER"}, {"trg_b", "TRIGGER"}}},
                                         ListingCase{"routines",
                                                     ROUTINES_HEAD + "AND s.name = ? ORDER BY obj.name",
                                                     ROUTINES_HEAD + "ORDER BY obj.name",
                                                     {"name", "routine_type"},
                                                     {{T("fn_tax"), T("FUNCTION")}, {T("usp_load"), T("PROCEDURE")}},
                                                     [](const SqlServerDialect &d, ScriptedConnection &c,
                                                        const QString &s) { return d.listDetailedRoutines(c, s); },
                                                     {{"fn_tax", "FUNCTION"}, {"usp_load", "PROCEDURE"}}},
                                         ListingCase{
                                             "routine names",
                                             ROUTINES_HEAD + "AND s.name = ? ORDER BY obj.name",
                                             ROUTINES_HEAD + "ORDER BY obj.name",
                                             {"name", "routine_type"},
                                             {{T("fn_tax"), T("FUNCTION")}},
                                             [](const SqlServerDialect &d, ScriptedConnection &c, const QString &s) {
                                                 // "X" is no kind the dialect knows; it makes plain
                                                 // that the value comes from the test and not from
                                                 // the FUNCTION in the row.
                                                 return kinds(d.listProceduresAndFunctions(c, s), "X");
                                             },
                                             {{"fn_tax", "X"}}}),
                         [](const testing::TestParamInfo<ListingCase> &info) {
                             // Googletest allows letters, digits and underscores in these names,
                             // so "routine names" becomes "routine_names".
                             return QString(info.param.label).replace(' ', '_').toStdString();
                         });

TEST(SqlServerDialectScripted, DefinitionIsTrimmedOrFallsBack) {
    const SqlServerDialect dialect;
    ScriptedConnection conn(DatabaseType::SQL_SERVER);
    // Line breaks on both sides of the stored text must go, while the statement itself stays
    // untouched.
    conn.answer(DEFINITION + " AND s.name = ?", {"def"}, {{T("\r\nCREATE VIEW dbo.v AS SELECT 1\r\n")}});
    EXPECT_EQ(dialect.extractObjectDdl(conn, " dbo ", "v", "VIEW"), "CREATE VIEW dbo.v AS SELECT 1");
    // Name before schema, following the placeholders, and the schema without its blanks.
    EXPECT_EQ(conn.calls().last().parameters, (QStringList{"v", "dbo"}));

    // Any schema: the first object of that name; a table has no definition, so the fallback text.
    conn.answer(DEFINITION, {"def"}, {{ScriptedConnection::null()}});
    EXPECT_EQ(dialect.extractObjectDdl(conn, "", "orders", "TABLE"), "-- DDL not extracted for TABLE orders");
    // Without a schema the extra condition is left out, and its parameter with it.
    EXPECT_EQ(conn.calls().last().parameters, QStringList{"orders"});

    // Together with the null above, this covers the three ways to have no definition: a null
    // value, text of blanks alone and no row at all. They all give the same kind of fallback text.
    ScriptedConnection blank(DatabaseType::SQL_SERVER);
    blank.answer(DEFINITION + " AND s.name = ?", {"def"}, {{T("   ")}});
    EXPECT_EQ(dialect.extractObjectDdl(blank, "dbo", "seq", "SEQUENCE"), "-- DDL not extracted for SEQUENCE seq");
    blank.answer(DEFINITION, {"def"});
    EXPECT_EQ(dialect.extractObjectDdl(blank, QString(), "gone", "ROUTINE"), "-- DDL not extracted for ROUTINE gone");

    // A failed query is not treated as a missing definition. Code that handles several dialects
    // must expect this exception, as the MySQL and Oracle tests expect the fallback text after a
    // failed lookup.
    ScriptedConnection failing(DatabaseType::SQL_SERVER);
    failing.fail(DEFINITION, "connection broken");
    EXPECT_THROW(dialect.extractObjectDdl(failing, "", "v", "VIEW"), db::DbError);
}

} // namespace
