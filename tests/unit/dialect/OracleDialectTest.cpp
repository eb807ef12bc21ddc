/*
 * Checks how the Oracle dialect lists objects, disables foreign keys and triggers, and extracts
 * DDL. Extraction may first detect the object's kind, then asks DBMS_METADATA, and for stored code
 * falls back to ALL_SOURCE; the tests script each step as an answer or a failure and compare the
 * recorded calls. The database character set is also read for extraction and kept in the dialect
 * object, so a dialect shared between calls or connections carries state. Owners are bound in
 * upper case, whereas object names are tried as given first.
 */
#include "database/oracle/dialect/OracleDialect.h"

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

const QString CHARSET = "SELECT VALUE FROM NLS_DATABASE_PARAMETERS WHERE PARAMETER = 'NLS_CHARACTERSET'";
// Binds the name as given, its upper-case form, the owner, and the name once more for the ranking.
// An exact-case match sorts before an upper-cased one, and the kind breaks ties, so the first row
// is the one to use.
const QString DETECT = "SELECT OBJECT_TYPE FROM ALL_OBJECTS WHERE (OBJECT_NAME = ? OR OBJECT_NAME = ?) AND OWNER = ? "
                       "ORDER BY CASE WHEN OBJECT_NAME = ? THEN 1 ELSE 2 END, CASE OBJECT_TYPE WHEN 'MATERIALIZED "
                       "VIEW' THEN 1 WHEN 'JAVA SOURCE' THEN 2 WHEN 'PACKAGE' THEN 3 WHEN 'TYPE' THEN 4 ELSE 5 END";
// Switches off storage, tablespace and segment clauses and the closing terminator in what GET_DDL
// returns. It needs no scripted answer, and lookups() leaves it out of the comparisons.
const QString TRANSFORMS =
    "BEGIN DBMS_METADATA.SET_TRANSFORM_PARAM(DBMS_METADATA.SESSION_TRANSFORM, 'STORAGE', false); "
    "DBMS_METADATA.SET_TRANSFORM_PARAM(DBMS_METADATA.SESSION_TRANSFORM, 'TABLESPACE', false); "
    "DBMS_METADATA.SET_TRANSFORM_PARAM(DBMS_METADATA.SESSION_TRANSFORM, 'SEGMENT_ATTRIBUTES', false); "
    "DBMS_METADATA.SET_TRANSFORM_PARAM(DBMS_METADATA.SESSION_TRANSFORM, 'SQLTERMINATOR', false); END;";
// Binds kind, name and owner in that order. Kinds of two words take an underscore here, as in
// MATERIALIZED_VIEW or PACKAGE_BODY, unlike the blank used in ALL_OBJECTS.
const QString GET_DDL = "SELECT DBMS_METADATA.GET_DDL(?, ?, ?) FROM DUAL";
// Head of the query: the tests append a type filter and then SOURCE_ORDER, and the result must
// match the dialect's text to the last blank.
const QString SOURCE = "SELECT TYPE, TEXT FROM ALL_SOURCE WHERE (NAME = ? OR NAME = ?) AND OWNER = ?";
// Puts the declaration before its body and the lines of each in order; without the rank, the lines
// of a type and its body would interleave by number.
const QString SOURCE_ORDER = " ORDER BY CASE TYPE WHEN 'PACKAGE' THEN 1 WHEN 'TYPE' THEN 1 ELSE 2 END, LINE";
// Compares UPPER(NAME) with the upper-cased name because Java sources often keep mixed-case names,
// so "Hello" can be found however the caller spells it.
const QString JAVA_SOURCE = "SELECT TEXT FROM ALL_SOURCE WHERE (NAME = ? OR UPPER(NAME) = ?) AND OWNER = ? AND TYPE = "
                            "'JAVA SOURCE' ORDER BY LINE";

// Googletest builds a new fixture for each test, so a character set remembered by the dialect in
// one test does not reach the next.
class OracleDialectScripted : public testing::Test {
protected:
    // Extraction reads the character set, so the answer is prepared for each test. The members are
    // constructed before this body runs, which lets it use conn.
    OracleDialectScripted() { conn.answer(CHARSET, {"VALUE"}, {{T("AL32UTF8")}}); }

    // The calls other than the character-set read and the session transforms.
    QStringList lookups() const {
        // Each call becomes one string, the SQL followed by its parameters, so a single list
        // comparison checks wording, binding and order together.
        QStringList texts;
        for (const auto &call : conn.calls()) {
            if (call.sql != CHARSET && call.sql != TRANSFORMS) {
                texts << call.sql + " <- " + call.parameters.join(", ");
            }
        }
        return texts;
    }

    OracleDialect dialect;
    ScriptedConnection conn{DatabaseType::ORACLE};
};

TEST_F(OracleDialectScripted, ListingsFilterByTheUpperCasedOwnerOnlyWhenGiven) {
    // SALES_MV is in both results. The second query changes its kind to MATERIALIZED VIEW but
    // leaves it in its place, while TOTALS_MV, known just to the second query, is appended; hence
    // Z_VIEW comes before TOTALS_MV.
    conn.answer("SELECT VIEW_NAME FROM ALL_VIEWS WHERE OWNER = ? ORDER BY VIEW_NAME", {"VIEW_NAME"},
                {{T("A_VIEW")}, {T("SALES_MV")}, {T("Z_VIEW")}});
    conn.answer("SELECT MVIEW_NAME FROM ALL_MVIEWS WHERE OWNER = ? ORDER BY MVIEW_NAME", {"MVIEW_NAME"},
                {{T("SALES_MV")}, {T("TOTALS_MV")}});
    EXPECT_EQ(dialect.listDetailedViews(conn, " hr "), (QList<Obj>{{"A_VIEW", "VIEW"},
                                                                   {"SALES_MV", "MATERIALIZED VIEW"},
                                                                   {"Z_VIEW", "VIEW"},
                                                                   {"TOTALS_MV", "MATERIALIZED VIEW"}}));
    // The first recorded call is already the listing, so listing does not read the character set.
    EXPECT_EQ(conn.calls()[0].parameters, QStringList{"HR"});

    ScriptedConnection any(DatabaseType::ORACLE);
    // A failing view query must not lose the materialised views: listViews below still returns
    // TOTALS_MV.
    any.fail("SELECT VIEW_NAME FROM ALL_VIEWS ORDER BY VIEW_NAME", "ORA-00942: table or view does not exist");
    any.answer("SELECT MVIEW_NAME FROM ALL_MVIEWS ORDER BY MVIEW_NAME", {"MVIEW_NAME"}, {{T("TOTALS_MV")}});
    any.answer("SELECT SEQUENCE_NAME FROM ALL_SEQUENCES", {"SEQUENCE_NAME"}, {{T("S1")}});
    any.answer("SELECT TRIGGER_NAME FROM ALL_TRIGGERS WHERE OWNER = ?", {"TRIGGER_NAME"}, {{T("TRG")}});
    // PKG comes twice as PACKAGE and once as TYPE. Duplicates are judged by name and kind
    // together, so one PACKAGE row is dropped and the TYPE row stays.
    any.answer(
        "SELECT OBJECT_NAME, OBJECT_TYPE FROM ALL_OBJECTS WHERE OBJECT_TYPE IN ('PROCEDURE', 'FUNCTION', "
        "'PACKAGE', 'JAVA SOURCE', 'TYPE') AND OWNER = ? ORDER BY OBJECT_NAME, CASE OBJECT_TYPE WHEN 'PACKAGE' "
        "THEN 1 WHEN 'JAVA SOURCE' THEN 2 ELSE 3 END",
        {"OBJECT_NAME", "OBJECT_TYPE"},
        {{T("Hello"), T("JAVA SOURCE")}, {T("PKG"), T("PACKAGE")}, {T("PKG"), T("PACKAGE")}, {T("PKG"), T("TYPE")}});
    // Registering answers is not a call; nothing has been sent so far.
    EXPECT_EQ(any.calls().size(), 0);
    EXPECT_EQ(dialect.listViews(any, ""), QStringList{"TOTALS_MV"});
    EXPECT_EQ(dialect.listDetailedSequences(any, QString()), QList<Obj>{Obj("S1", "SEQUENCE")});
    EXPECT_EQ(dialect.listTriggers(any, "hr"), QStringList{"TRG"});
    EXPECT_EQ(dialect.listDetailedRoutines(any, "hr"),
              (QList<Obj>{{"Hello", "JAVA SOURCE"}, {"PKG", "PACKAGE"}, {"PKG", "TYPE"}}));
    // Without kinds the two PKG entries look alike, yet both are kept.
    EXPECT_EQ(dialect.listProceduresAndFunctions(any, "hr"), (QStringList{"Hello", "PKG", "PKG"}));

    // In contrast to the view listing, sequences and routines have no second source to rely on, so
    // the error reaches the caller.
    ScriptedConnection failing(DatabaseType::ORACLE);
    failing.fail("SELECT SEQUENCE_NAME FROM ALL_SEQUENCES WHERE SEQUENCE_OWNER = ?", "ORA-01031");
    EXPECT_THROW(dialect.listSequences(failing, "hr"), db::DbError);
    EXPECT_THROW(dialect.listDetailedRoutines(failing, "hr"), db::DbError);
}

TEST_F(OracleDialectScripted, SwitchingDisablesEachForeignKeyThenTheTriggers) {
    // The text is the same for both tables, so the scripts below are told apart by their
    // parameters: table name, then owner.
    const QString fks =
        "SELECT CONSTRAINT_NAME FROM ALL_CONSTRAINTS WHERE CONSTRAINT_TYPE = 'R' AND TABLE_NAME = ? AND "
        "OWNER = ?";
    conn.answer(fks, {"ORDERS", "HR"}, {"CONSTRAINT_NAME"}, {{T("FK_CUST")}, {T("fk_Region")}});
    // A failed lookup costs this table its foreign key statements but not its trigger statement,
    // and it does not stop the other table.
    conn.fail(fks, {"LINES", "HR"}, "ORA-00942");
    TableMetadata orders;
    orders.setTableName("orders");
    TableMetadata lines;
    lines.setTableName("LINES");
    dialect.disableConstraintsAndTriggers(conn, "hr", {orders, lines});
    // Skips the two constraint lookups, which must therefore both run before the first ALTER. All
    // foreign keys come before any trigger statement. Names with lower-case letters are quoted,
    // since Oracle would otherwise fold them to upper case.
    EXPECT_EQ(conn.sqlTexts().mid(2), (QStringList{"ALTER TABLE HR.\"orders\" DISABLE CONSTRAINT FK_CUST",
                                                   "ALTER TABLE HR.\"orders\" DISABLE CONSTRAINT \"fk_Region\"",
                                                   "ALTER TABLE HR.\"orders\" DISABLE ALL TRIGGERS",
                                                   "ALTER TABLE HR.LINES DISABLE ALL TRIGGERS"}));
}

TEST_F(OracleDialectScripted, KindDetectionPrefersTheMaterialisedView) {
    // Oracle stores a materialised view's rows in a table of the same name, hence two rows. The
    // first decides, although the caller asked for a "view".
    conn.answer(DETECT, {"OBJECT_TYPE"}, {{T("MATERIALIZED VIEW")}, {T("TABLE")}});
    // The DDL arrives as a CLOB with leading blanks, which the startsWith check expects to be
    // removed.
    conn.answer(GET_DDL, {"MATERIALIZED_VIEW", "SALES_MV", "HR"}, {"DDL"},
                {{db::Value::clob("  CREATE MATERIALIZED VIEW \"HR\".\"SALES_MV\" AS SELECT 1 FROM DUAL")}});
    const QString ddl = dialect.extractObjectDdl(conn, "hr", " SALES_MV ", "view");
    EXPECT_TRUE(ddl.startsWith("CREATE MATERIALIZED VIEW")) << ddl.toStdString();
    // The blanks around the name are cut before binding. The name stands three times in the first
    // call: as given, upper-cased and for the ranking.
    EXPECT_EQ(lookups(), (QStringList{DETECT + " <- SALES_MV, SALES_MV, HR, SALES_MV",
                                      GET_DDL + " <- MATERIALIZED_VIEW, SALES_MV, HR"}));
}

TEST_F(OracleDialectScripted, PackageGetsItsBodyAfterASlashLine) {
    // Needed for the kind "ROUTINE" below, which does not say what to fetch; the second extraction
    // names PACKAGE itself.
    conn.answer(DETECT, {"OBJECT_TYPE"}, {{T("PACKAGE")}});
    conn.answer(GET_DDL, {"PACKAGE", "PKG", "HR"}, {"DDL"}, {{T("CREATE OR REPLACE PACKAGE PKG AS END;")}});
    conn.answer(GET_DDL, {"PACKAGE_BODY", "PKG", "HR"}, {"DDL"}, {{T("CREATE OR REPLACE PACKAGE BODY PKG AS END;")}});
    EXPECT_EQ(dialect.extractObjectDdl(conn, "HR", "PKG", "ROUTINE"),
              "CREATE OR REPLACE PACKAGE PKG AS END;\n/\nCREATE OR REPLACE PACKAGE BODY PKG AS END;");

    // A body that cannot be fetched leaves the package declaration alone.
    conn.fail(GET_DDL, {"PACKAGE_BODY", "PKG", "HR"}, "ORA-31603: object not found");
    EXPECT_EQ(dialect.extractObjectDdl(conn, "HR", "PKG", "PACKAGE"), "CREATE OR REPLACE PACKAGE PKG AS END;");
}

TEST_F(OracleDialectScripted, StoredCodeFallsBackToAllSourceWithoutMetadataRights) {
    // Scripted without parameters, so it covers both spellings of the name that are tried.
    conn.fail(GET_DDL, "ORA-31603: object \"CALC\" of type PROCEDURE not found in schema \"HR\"");
    // The middle row has null text and must add nothing, not even a line break.
    conn.answer(SOURCE + " AND TYPE = 'PROCEDURE'" + SOURCE_ORDER, {"TYPE", "TEXT"},
                {{T("PROCEDURE"), T("PROCEDURE calc AS\n")},
                 {T("PROCEDURE"), ScriptedConnection::null()},
                 {T("PROCEDURE"), T("BEGIN NULL; END calc;\n")}});
    // ALL_SOURCE text starts at PROCEDURE, so CREATE OR REPLACE has to be put in front. The last
    // line break is trimmed and no "/" is added for a single part.
    EXPECT_EQ(dialect.extractObjectDdl(conn, "hr", "calc", "PROCEDURE"),
              "CREATE OR REPLACE PROCEDURE calc AS\nBEGIN NULL; END calc;");
    // The mixed-case name is tried as given and upper-cased before ALL_SOURCE.
    EXPECT_EQ(lookups(), (QStringList{GET_DDL + " <- PROCEDURE, calc, HR", GET_DDL + " <- PROCEDURE, CALC, HR",
                                      SOURCE + " AND TYPE = 'PROCEDURE'" + SOURCE_ORDER + " <- calc, CALC, HR"}));

    // A type and its body come as two CREATE OR REPLACE parts split by a "/" line, then "/".
    conn.answer(SOURCE + " AND TYPE IN ('TYPE', 'TYPE BODY')" + SOURCE_ORDER, {"TYPE", "TEXT"},
                {{T("TYPE"), T("TYPE point AS OBJECT (x NUMBER)\n")},
                 {T("TYPE BODY"), T("TYPE BODY point AS\n")},
                 {T("TYPE BODY"), T("END\n")}});
    // GET_DDL still fails from above, so this reads ALL_SOURCE too. The declaration keeps its own
    // line break before the separator, which explains the empty line ahead of the first "/".
    EXPECT_EQ(dialect.extractObjectDdl(conn, "hr", "POINT", "TYPE"),
              "CREATE OR REPLACE TYPE point AS OBJECT (x NUMBER)\n\n/\nCREATE OR REPLACE TYPE BODY point AS\nEND\n/");
}

TEST_F(OracleDialectScripted, JavaSourceIsWrappedInACreateStatement) {
    conn.answer(DETECT, {"OBJECT_TYPE"}, {{T("JAVA SOURCE")}});
    conn.fail(GET_DDL, "ORA-31603");
    conn.answer(JAVA_SOURCE, {"TEXT"}, {{T("public class Hello {\n")}, {T("}\n")}});
    // The name is quoted to keep its mixed case, and the source rows are joined as they are, since
    // each brings its own line break.
    EXPECT_EQ(dialect.extractObjectDdl(conn, "hr", "Hello", "ROUTINE"),
              "CREATE OR REPLACE AND RESOLVE JAVA SOURCE NAMED \"Hello\" AS\npublic class Hello {\n}\n/");
    // Leaves out the kind detection at index 0 and checks the three calls after it: both spellings
    // through GET_DDL, then the source query.
    EXPECT_EQ(lookups().mid(1, 3),
              (QStringList{GET_DDL + " <- JAVA_SOURCE, Hello, HR", GET_DDL + " <- JAVA_SOURCE, HELLO, HR",
                           JAVA_SOURCE + " <- Hello, HELLO, HR"}));
}

TEST_F(OracleDialectScripted, MissingObjectGivesTheNotExtractedText) {
    // NO_SEQ is already in upper case, so a retry with the upper-cased name would repeat the same
    // call; a single GET_DDL is expected.
    conn.fail(GET_DDL, "ORA-31603: object not found");
    EXPECT_EQ(dialect.extractObjectDdl(conn, "HR", "NO_SEQ", "SEQUENCE"), "-- DDL not extracted for SEQUENCE NO_SEQ");
    // No ALL_SOURCE for a sequence.
    EXPECT_EQ(lookups(), QStringList{GET_DDL + " <- SEQUENCE, NO_SEQ, HR"});
}

TEST_F(OracleDialectScripted, CharacterSetIsReadOnceAndRepairsTheText) {
    // สวัสดี in TIS-620, as it arrives when decoded as ISO-8859-1.
    const QString misdecoded = QString::fromLatin1("\xCA\xC7\xD1\xCA\xB4\xD5");
    // ISO-8859-1 gives each byte the code point of the same number, so the original bytes can be
    // recovered from the text and decoded again by the character set read here.
    ScriptedConnection thai(DatabaseType::ORACLE);
    thai.answer(CHARSET, {"VALUE"}, {{T("TH8TISASCII")}});
    thai.answer(GET_DDL, {"DDL"}, {{db::Value::text("CREATE VIEW V AS SELECT '" + misdecoded + "' X FROM DUAL")}});
    EXPECT_EQ(dialect.extractObjectDdl(thai, "", "V", "TABLE"),
              QString::fromUtf8("CREATE VIEW V AS SELECT 'สวัสดี' X FROM DUAL"));
    EXPECT_EQ(dialect.databaseCharset(thai), "TH8TISASCII");
    // Extraction and databaseCharset both needed the value, yet it was queried once.
    EXPECT_EQ(thai.sqlTexts().count(CHARSET), 1);
    // The value belongs to the dialect: another connection is not asked again.
    EXPECT_EQ(dialect.databaseCharset(conn), "TH8TISASCII");
    // The fixture's connection would have answered AL32UTF8, so a new query would show in the
    // value as well as in the calls.
    EXPECT_TRUE(conn.calls().isEmpty());

    // Unreadable: extraction goes on without it, and the next call asks again.
    OracleDialect fresh;
    // Used with a new dialect, because the fixture's dialect already holds a character set and
    // would not ask.
    ScriptedConnection unreadable(DatabaseType::ORACLE);
    unreadable.fail(CHARSET, "ORA-00942");
    unreadable.fail(GET_DDL, "ORA-31603");
    EXPECT_EQ(fresh.extractObjectDdl(unreadable, "", "T", "TABLE"), "-- DDL not extracted for TABLE T");
    EXPECT_TRUE(fresh.databaseCharset(unreadable).isNull());
    // One read comes from the extraction and one from databaseCharset: a failure is not
    // remembered, so a later call can still succeed.
    EXPECT_EQ(unreadable.sqlTexts().count(CHARSET), 2);
}

} // namespace
