/*
 * Checks on a live PostgreSQL server that PostgresDialect lists a schema's objects, extracts their
 * definitions in a fixed form, and that these definitions work in another schema. For each test
 * SetUp builds a filled source schema and an empty target over one connection, and TearDown drops
 * both. The first two tests compare listings and texts with literal values. The third replays the
 * definitions in order of dependency and compares how both sides behave.
 */
#include "database/common/cleaner/DdlCleaner.h"
#include "database/postgres/dialect/PostgresDialect.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/DriverManager.h"
#include "support/DialectPrinters.h"
#include "support/QtPrinters.h"
#include "support/TestServerEnv.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace palvorenth;
using Obj = DatabaseDialect::SchemaObject;

namespace {

// A fixture schema on the PostgreSQL test server, and an empty schema beside it into which the extracted
// definitions are replayed the way the copy engine replays them.
class PostgresDialectServer : public testing::Test {
protected:
    void SetUp() override {
        const auto server = test::TestServerEnv::postgres();
        // After this skip m_conn is still null, and TearDown returns at once because of it.
        if (!server) {
            GTEST_SKIP() << test::TestServerEnv::skipReason("PALVORENTH_PG").toStdString();
        }
        db::ConnectRequest request;
        request.url =
            DatabaseType(DatabaseType::POSTGRESQL).buildConnectionUrl(server->host, server->port, server->database);
        request.user = server->user;
        request.password = server->password;
        m_conn = db::DriverManager::getConnection(request);
        // Lowers the chatter of this session: the server's notices, such as those for DROP ...
        // CASCADE, are no longer sent.
        run("SET client_min_messages = warning");
        // Together with the process id, the counter gives each test its own pair of schemas, such
        // as dia_src_4711_1 and dia_dst_4711_1 for the first test of process 4711.
        static int counter = 0;
        const QString suffix = QStringLiteral("%1_%2").arg(getpid()).arg(++counter);
        m_src = "dia_src_" + suffix;
        m_dst = "dia_dst_" + suffix;
        const QString s = m_src;
        // Each statement relies on those before it. The materialized view is created while items
        // is still empty, so it needs the REFRESH at the end to hold the three rows. The trigger
        // exists before the INSERT, so the source notes read "fired INSERT".
        for (const QString &sql : QStringList{
                 "CREATE SCHEMA " + s, "CREATE SCHEMA " + m_dst,
                 "CREATE DOMAIN " + s + ".positive_int AS integer CHECK (VALUE > 0)",
                 "CREATE TABLE " + s + ".items (id int PRIMARY KEY, qty int, price numeric(10,2), note text)",
                 "CREATE VIEW " + s + ".v_totals AS SELECT id, qty * price AS total FROM " + s + ".items",
                 "CREATE VIEW " + s + ".v_big AS SELECT id, total FROM " + s + ".v_totals WHERE total > 10",
                 "CREATE MATERIALIZED VIEW " + s + ".mv_totals AS SELECT id, qty, qty * price AS total FROM " + s +
                     ".items",
                 "CREATE UNIQUE INDEX mv_totals_id ON " + s + ".mv_totals (id)",
                 "CREATE INDEX mv_totals_qty ON " + s + ".mv_totals (qty, total)",
                 "CREATE SEQUENCE " + s + ".used_seq START WITH 100 INCREMENT BY 5",
                 "CREATE SEQUENCE " + s + ".unused_seq START WITH 7 CACHE 3 CYCLE MAXVALUE 1000",
                 "SELECT nextval('" + s + ".used_seq'), nextval('" + s + ".used_seq'), nextval('" + s + ".used_seq')",
                 "CREATE FUNCTION " + s +
                     ".mark_note() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN NEW.note := "
                     "'fired ' || TG_OP; RETURN NEW; END $$",
                 "CREATE TRIGGER trg_items_note BEFORE INSERT OR UPDATE ON " + s +
                     ".items FOR EACH ROW EXECUTE "
                     "FUNCTION " +
                     s + ".mark_note()",
                 "CREATE FUNCTION " + s + ".calc_total(a integer) RETURNS integer LANGUAGE sql AS $$ SELECT a * 2 $$",
                 "CREATE FUNCTION " + s +
                     ".calc_total(a integer, b integer) RETURNS integer LANGUAGE sql AS $$ "
                     "SELECT a * b $$",
                 "CREATE PROCEDURE " + s + ".bump_items(delta integer) LANGUAGE sql AS $$ UPDATE " + s +
                     ".items SET qty = qty + delta $$",
                 "INSERT INTO " + s + ".items (id, qty, price) VALUES (1, 2, 3.50), (2, 10, 4.00), (3, 1, 1.00)",
                 "REFRESH MATERIALIZED VIEW " + s + ".mv_totals"}) {
            run(sql);
        }
    }

    void TearDown() override {
        if (!m_conn) {
            return;
        }
        for (const QString &schema : {m_src, m_dst}) {
            try {
                // CASCADE removes whatever the schema holds, so no order of single drops is
                // needed, even when a replay stopped halfway.
                run("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
            } catch (const db::DbError &) {
            }
        }
    }

    void run(const QString &sql) { m_conn->createStatement()->execute(sql); }

    // Despite its name it returns every column: a row becomes one string joined by '|', such as
    // "1|3|fired UPDATE".
    QStringList column(const QString &sql) {
        QStringList values;
        auto rows = m_conn->createStatement()->executeQuery(sql);
        while (rows->next()) {
            QStringList row;
            for (int i = 1; i <= rows->getColumnCount(); ++i) {
                row << rows->getString(i);
            }
            values << row.join('|');
        }
        return values;
    }

    // What the copy engine does with a fetched definition: schema adapted and tidied, made to replace an
    // existing object where the kind allows, cleaned into one executable text.
    void replay(const QString &ddl, const QString &executionKind, bool replace = true) {
        // A failed ASSERT leaves replay only; the test is marked as failed, but its body goes on
        // with the next object.
        ASSERT_FALSE(DatabaseDialect::isMissingDdl(ddl)) << ddl.toStdString();
        const std::optional<DatabaseType> pg = DatabaseType(DatabaseType::POSTGRESQL);
        QString text = DdlCleaner::cleanDdl(DdlCleaner::adaptSchema(ddl, m_src, m_dst, pg), pg);
        // Callers pass false for sequences and materialized views. PostgreSQL has no CREATE OR
        // REPLACE for these, and their extracted texts say IF NOT EXISTS instead.
        if (replace) {
            text = DdlCleaner::ensureCreateOrReplace(text, pg);
        }
        // The kind given here is the one for execution and can differ from the one used to
        // extract: a materialized view is read as "MATERIALIZED VIEW" but run as
        // "MATERIALIZED_VIEW".
        text = DdlCleaner::cleanForExecution(text, executionKind, pg);
        ASSERT_NO_THROW(run(text)) << text.toStdString();
    }

    PostgresDialect m_dialect;
    std::unique_ptr<db::Connection> m_conn;
    QString m_src;
    QString m_dst;
};

TEST_F(PostgresDialectServer, ListingsGiveTheCatalogueObjectsInTheirOrder) {
    // Compared without sorting: plain views must come first in name order, with the materialized
    // view after them although its name sorts earlier.
    EXPECT_EQ(m_dialect.listDetailedViews(*m_conn, m_src),
              (QList<Obj>{{"v_big", "VIEW"}, {"v_totals", "VIEW"}, {"mv_totals", "MATERIALIZED VIEW"}}));
    // The blanks around the schema name must be trimmed before the lookup.
    EXPECT_EQ(m_dialect.listViews(*m_conn, " " + m_src + " "), (QStringList{"v_big", "v_totals", "mv_totals"}));

    QStringList sequences = m_dialect.listSequences(*m_conn, m_src);
    sequences.sort();
    EXPECT_EQ(sequences, (QStringList{"unused_seq", "used_seq"}));

    // One trigger with two events is listed once, named by its table.
    EXPECT_EQ(m_dialect.listTriggers(*m_conn, m_src), (QStringList{"items.trg_items_note"}));
    EXPECT_EQ(m_dialect.listDetailedTriggers(*m_conn, m_src).at(0), Obj("items.trg_items_note", "TRIGGER"));

    QList<Obj> routines = m_dialect.listDetailedRoutines(*m_conn, m_src);
    // The names include the argument lists, so overloads differ and the order is definite: ")"
    // sorts before ",", which puts calc_total(a integer) ahead of the version with two arguments.
    std::sort(routines.begin(), routines.end(), [](const Obj &a, const Obj &b) { return a.getName() < b.getName(); });
    EXPECT_EQ(routines, (QList<Obj>{{"bump_items(IN delta integer)", "PROCEDURE"},
                                    {"calc_total(a integer)", "FUNCTION"},
                                    {"calc_total(a integer, b integer)", "FUNCTION"},
                                    {"mark_note()", "FUNCTION"}}));
    // Ordered by name on the server; overloads of one name side by side.
    const QStringList names = m_dialect.listProceduresAndFunctions(*m_conn, m_src);
    // An ASSERT, because first() and last() below must not be called on an empty list.
    ASSERT_EQ(names.size(), 4);
    EXPECT_EQ(names.first(), "bump_items(IN delta integer)");
    EXPECT_EQ(names.last(), "mark_note()");

    // The CHECK of the fixture's domain is absent from the expected text. The DO block swallows
    // duplicate_object, so the statement can run again where the domain already exists.
    EXPECT_EQ(m_dialect.extractDomains(*m_conn, m_src), QStringList{"DO $$ BEGIN CREATE DOMAIN " + m_src +
                                                                    ".positive_int AS integer; EXCEPTION WHEN "
                                                                    "duplicate_object THEN NULL; END $$;"});
    // A blank schema reads "public", where none of these live.
    EXPECT_FALSE(m_dialect.listViews(*m_conn, "  ").contains("v_big"));
}

TEST_F(PostgresDialectServer, ExtractedTextsHaveTheirDocumentedShape) {
    const QString mv = m_dialect.extractObjectDdl(*m_conn, m_src, "mv_totals", "MATERIALIZED VIEW");
    const QStringList lines = mv.split('\n');
    EXPECT_TRUE(mv.startsWith("CREATE MATERIALIZED VIEW IF NOT EXISTS " + m_src + ".mv_totals AS\n"))
        << mv.toStdString();
    // The pattern is anchored and applied to each line, so both indexes must stand on a line of
    // their own and end with a semicolon.
    EXPECT_EQ(lines.filter(QRegularExpression("^CREATE (UNIQUE )?INDEX .*;$")).size(), 2) << mv.toStdString();
    // One semicolon ends the view's query and one ends each of the two indexes; a fourth would
    // mean that the query kept its own.
    EXPECT_EQ(mv.count(';'), 3) << mv.toStdString();

    // Three nextval calls in the fixture gave 100, 105 and 110. The text restores 110 with true,
    // meaning already used, so the next value is 115.
    EXPECT_EQ(m_dialect.extractObjectDdl(*m_conn, m_src, "used_seq", "SEQUENCE"),
              "CREATE SEQUENCE IF NOT EXISTS " + m_src +
                  ".used_seq AS bigint INCREMENT BY 5 MINVALUE 1 MAXVALUE "
                  "9223372036854775807 START WITH 100 CACHE 1 NO CYCLE;\nSELECT setval('" +
                  m_src + ".used_seq', 110, true);");
    // This sequence was never read, so its start value 7 is restored with false and the next call
    // returns 7 itself. The kind is given in lower case here and must still be understood.
    EXPECT_EQ(m_dialect.extractObjectDdl(*m_conn, m_src, "unused_seq", "sequence"),
              "CREATE SEQUENCE IF NOT EXISTS " + m_src +
                  ".unused_seq AS bigint INCREMENT BY 1 MINVALUE 1 MAXVALUE "
                  "1000 START WITH 7 CACHE 3 CYCLE;\nSELECT setval('" +
                  m_src + ".unused_seq', 7, false);");

    // The bare name fits two overloads, yet exactly one definition may come back, since two in one
    // text could not be replayed as one statement.
    EXPECT_EQ(m_dialect.extractObjectDdl(*m_conn, m_src, "calc_total", "ROUTINE").count("CREATE OR REPLACE FUNCTION"),
              1);
    // With the argument list in the name the right overload is chosen: only the body with two
    // arguments contains "a * b".
    EXPECT_TRUE(
        m_dialect.extractObjectDdl(*m_conn, m_src, "calc_total(a integer, b integer)", "FUNCTION").contains("a * b"));
    EXPECT_TRUE(m_dialect.extractObjectDdl(*m_conn, m_src, "trg_items_note", "TRIGGER").endsWith("mark_note();"));
    EXPECT_TRUE(m_dialect.extractObjectDdl(*m_conn, m_src, "items.trg_items_note", "TRIGGER").endsWith("mark_note();"));
    // The table in front of the dot is part of the match: the trigger exists, but not on a table
    // called other, so the answer is the comment text.
    EXPECT_TRUE(m_dialect.extractObjectDdl(*m_conn, m_src, "other.trg_items_note", "TRIGGER").startsWith("--"));
    EXPECT_TRUE(m_dialect.extractTriggerFunctionDdl(*m_conn, m_src, "trg_items_note").contains("'fired '"));
    // A trigger that does not exist gives a null string here, unlike extractObjectDdl, which
    // answers with a comment.
    EXPECT_TRUE(m_dialect.extractTriggerFunctionDdl(*m_conn, m_src, "no_such_trigger").isNull());

    // A table's definition is rebuilt from the catalogue, its constraints under their own names.
    const QString items = m_dialect.extractObjectDdl(*m_conn, m_src, "items", "TABLE");
    // The fixture never wrote NOT NULL for id; it follows from the primary key. The constraint
    // name checked next is likewise the one the server chose for the unnamed key.
    EXPECT_TRUE(items.startsWith("CREATE TABLE " + m_src + ".items (\n    id integer NOT NULL,"))
        << items.toStdString();
    EXPECT_TRUE(items.contains("CONSTRAINT items_pkey PRIMARY KEY (id)")) << items.toStdString();

    // Names are matched exactly; missing objects and unknown kinds get the "not extracted" text.
    for (const auto &[name, kind] : std::vector<std::pair<QString, QString>>{{"V_BIG", "VIEW"},
                                                                             {"ITEMS", "TABLE"},
                                                                             {"no_seq", "SEQUENCE"},
                                                                             {"v_big", "INDEX"},
                                                                             {"nothing", "FUNCTION"}}) {
        EXPECT_EQ(m_dialect.extractObjectDdl(*m_conn, m_src, name, kind),
                  "-- DDL not extracted for " + kind + " " + name);
    }
}

TEST_F(PostgresDialectServer, ReplayedDefinitionsRecreateObjectsThatBehaveTheSame) {
    const QString s = m_src;
    const QString d = m_dst;
    // The domains come first because the target's table, created next, uses positive_int for its
    // id column.
    for (const QString &statement : m_dialect.extractDomains(*m_conn, s)) {
        run(DdlCleaner::adaptSchema(statement, s, d, DatabaseType(DatabaseType::POSTGRESQL)));
    }
    run("CREATE TABLE " + d + ".items (id " + d +
        ".positive_int PRIMARY KEY, qty int, price numeric(10,2), note text)");
    // The trigger is not in the target yet, so the notes arrive as they are in the source.
    run("INSERT INTO " + d + ".items SELECT * FROM " + s + ".items");

    for (const QString &name : m_dialect.listSequences(*m_conn, s)) {
        replay(m_dialect.extractObjectDdl(*m_conn, s, name, "SEQUENCE"), "SEQUENCE", false);
    }
    // The listed name carries its arguments, so each overload is fetched and replayed by itself.
    // The trigger function mark_note is in this list too.
    for (const Obj &routine : m_dialect.listDetailedRoutines(*m_conn, s)) {
        replay(m_dialect.extractObjectDdl(*m_conn, s, routine.getName(), "ROUTINE"), "ROUTINE");
    }
    // v_big reads v_totals, so v_totals must exist first.
    for (const QString view : {"v_totals", "v_big"}) {
        replay(m_dialect.extractObjectDdl(*m_conn, s, view, "VIEW"), "VIEW");
    }
    // This must come after the rows are copied: a materialized view keeps the result its query had
    // at creation, and nothing refreshes it afterwards.
    replay(m_dialect.extractObjectDdl(*m_conn, s, "mv_totals", "MATERIALIZED VIEW"), "MATERIALIZED_VIEW", false);
    // The loop over the routines has already created mark_note, so this second replay works only
    // if the text replaces an existing function. The trigger on the next line needs that function
    // to be there.
    replay(m_dialect.extractTriggerFunctionDdl(*m_conn, s, "trg_items_note"), "ROUTINE");
    replay(m_dialect.extractObjectDdl(*m_conn, s, "trg_items_note", "TRIGGER"), "TRIGGER");

    // The expected rows come from the source itself: v_big holds only id 2 with 10 * 4.00 = 40,
    // and the two calls give 6 and 12.
    for (const QString query :
         {"SELECT * FROM %1.v_big ORDER BY id", "SELECT * FROM %1.v_totals ORDER BY id",
          "SELECT * FROM %1.mv_totals ORDER BY id", "SELECT %1.calc_total(3), %1.calc_total(3, 4)"}) {
        // Both sides must be compared before bump_items runs, because it changes the target's rows
        // only.
        EXPECT_EQ(column(QString(query).arg(d)), column(QString(query).arg(s))) << query.toStdString();
    }
    // An index lives in the schema of its table, so the source's names can be used again in the
    // target without a clash.
    EXPECT_EQ(column("SELECT indexname FROM pg_indexes WHERE schemaname = '" + d +
                     "' AND tablename = 'mv_totals' "
                     "ORDER BY 1"),
              (QStringList{"mv_totals_id", "mv_totals_qty"}));
    // The position came over with the sequence: the source stopped at 110 and the step is 5. A
    // copy that began anew would return 100.
    EXPECT_EQ(column("SELECT nextval('" + d + ".used_seq')"), QStringList{"115"});
    EXPECT_EQ(column("SELECT nextval('" + d + ".unused_seq')"), QStringList{"7"});

    // The trigger fires on updates as well, so this call raises each quantity by one and also
    // rewrites the notes of the three copied rows.
    run("CALL " + d + ".bump_items(1)");
    run("INSERT INTO " + d + ".items (id, qty, price) VALUES (4, 1, 1)");
    // Rows 1 to 3 went from 2, 10 and 1 to 3, 11 and 2. Row 4 came after the call, so it keeps
    // quantity 1 and the note "fired INSERT".
    EXPECT_EQ(column("SELECT id, qty, note FROM " + d + ".items ORDER BY id"),
              (QStringList{"1|3|fired UPDATE", "2|11|fired UPDATE", "3|2|fired UPDATE", "4|1|fired INSERT"}));
    // Only the domain's base type is carried over.
    EXPECT_EQ(column("SELECT format_type(typbasetype, typtypmod) FROM pg_type t JOIN pg_namespace n ON n.oid = "
                     "t.typnamespace WHERE n.nspname = '" +
                     d + "' AND typname = 'positive_int'"),
              QStringList{"integer"});
}

} // namespace
