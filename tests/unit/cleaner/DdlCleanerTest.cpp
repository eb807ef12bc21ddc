/*
 * Runs DDL text through the cleaners of four database engines and compares what comes out. Nearly
 * all checks are rows of data: a CleanerCase names an engine, an operation and its arguments,
 * run() passes them to the matching cleaner method, and the single parameterised test compares the
 * result with the expected text. Four suites feed that test: execution, cleaning, schemas, and
 * replace together with VARCHAR semantics. Two plain tests follow, one for the static short forms
 * of DdlCleaner and one that sends random and very large text through the operations. The cleaners
 * are fetched by reference and called as const, so the cases share no state of their own.
 */
#include "database/common/cleaner/DdlCleaner.h"

#include "support/QtPrinters.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace palvorenth;

namespace {

// Each value selects one branch of the switch in run(). A new value needs a branch there as well,
// or its cases fall through to the null result at the end.
enum class Op { Clean, Execute, Adapt, Replace, Varchar, StripStorage, StripQuotes };

// In an input field this becomes a null QString through text(); as the expected value it demands
// that the result be null, not merely empty.
constexpr const char *ABSENT = nullptr;

// One row of a suite, filled by position, so the order of the fields is part of every row below.
// The pointers refer to string literals, which live for the whole program, so copies of a row stay
// valid.
struct CleanerCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique within its suite.
    const char *label;
    DatabaseType::Value engine;
    Op op;
    const char *ddl;
    const char *arg1; // object type, source schema, or semantics name
    const char *arg2; // target schema
    const char *expected;
};

// Keeps null and empty apart: a null pointer gives a null QString, while "" gives an empty one
// that is not null. The cases for absent DDL depend on that difference.
QString text(const char *value) {
    return value ? QString::fromUtf8(value) : QString();
}

// Picks the cleaner by engine and the method by operation. Arguments an operation does not use are
// ignored, so a row may leave them ABSENT; those it does use are passed on even when null, which
// is how a missing object type or target schema is tested.
QString run(const CleanerCase &c) {
    const DatabaseDdlCleaner &cleaner = DdlCleaner::getCleaner(c.engine);
    switch (c.op) {
    case Op::Clean:
        return cleaner.cleanDdl(text(c.ddl));
    case Op::Execute:
        return cleaner.cleanForExecution(text(c.ddl), text(c.arg1));
    case Op::Adapt:
        return cleaner.adaptSchema(text(c.ddl), text(c.arg1), text(c.arg2));
    case Op::Replace:
        return cleaner.ensureReplaceOrAlter(text(c.ddl), text(c.arg1));
    case Op::Varchar:
        // The row holds the semantics by name, such as "CHAR" or "AS_IS", so this branch also
        // exercises the lookup from name to value.
        return cleaner.applyVarcharSemantics(text(c.ddl), VarcharSemantics::fromName(text(c.arg1)));
    case Op::StripStorage:
        return cleaner.stripStorageClauses(text(c.ddl));
    case Op::StripQuotes:
        return cleaner.stripDoubleQuotes(text(c.ddl));
    }
    // Reached only by an operation without a branch. The result is a null QString, which would
    // satisfy a row that expects ABSENT.
    return {};
}

// Holds no state. The suites below all instantiate this one fixture, and their prefixes
// (Execution, Cleaning, Schemas, Replace) keep their test names apart.
class Cleaners : public testing::TestWithParam<CleanerCase> {};

TEST_P(Cleaners, TransformText) {
    const CleanerCase &c = GetParam();
    const QString result = run(c);
    // Null needs its own check because QString's equality treats a null and an empty string as
    // equal. For the same reason a row that expects "" accepts either.
    if (c.expected == ABSENT) {
        EXPECT_TRUE(result.isNull()) << result.toStdString();
    } else {
        EXPECT_EQ(result, QString::fromUtf8(c.expected));
    }
}

constexpr auto O = DatabaseType::ORACLE;
constexpr auto P = DatabaseType::POSTGRESQL;
constexpr auto M = DatabaseType::MYSQL;
constexpr auto S = DatabaseType::SQL_SERVER;

INSTANTIATE_TEST_SUITE_P(
    Execution, Cleaners,
    testing::Values(
        CleanerCase{"view_semicolon_and_slash", O, Op::Execute, "CREATE VIEW V AS SELECT 1 FROM DUAL;\n/", "VIEW",
                    ABSENT, "CREATE VIEW V AS SELECT 1 FROM DUAL"},
        CleanerCase{"trigger_keeps_one_semicolon", O, Op::Execute,
                    "CREATE TRIGGER T BEFORE INSERT ON X BEGIN NULL; END;\n/\n", "TRIGGER", ABSENT,
                    "CREATE TRIGGER T BEFORE INSERT ON X BEGIN NULL; END;"},
        CleanerCase{"procedure_gets_semicolon", P, Op::Execute, "CREATE PROCEDURE P AS BEGIN NULL; END", "ROUTINE",
                    ABSENT, "CREATE PROCEDURE P AS BEGIN NULL; END;"},
        CleanerCase{"comment_end_kept_plain", M, Op::Execute, "CREATE VIEW v AS SELECT 1 /* note */", "VIEW", ABSENT,
                    "CREATE VIEW v AS SELECT 1 /* note */"},
        CleanerCase{"comment_end_kept_procedural", S, Op::Execute, "CREATE PROCEDURE p AS SELECT 1 /* x */",
                    "PROCEDURE", ABSENT, "CREATE PROCEDURE p AS SELECT 1 /* x */;"},
        CleanerCase{"alter_trigger_after_slash", O, Op::Execute,
                    "CREATE OR REPLACE TRIGGER T BEFORE INSERT ON X BEGIN NULL; END;\n/\nALTER TRIGGER T ENABLE;\n/",
                    "TRIGGER", ABSENT, "CREATE OR REPLACE TRIGGER T BEFORE INSERT ON X BEGIN NULL; END;"},
        CleanerCase{"alter_trigger_without_slash", O, Op::Execute,
                    "CREATE TRIGGER T BEFORE INSERT ON X BEGIN NULL; END;\nalter trigger T enable", "TRIGGER", ABSENT,
                    "CREATE TRIGGER T BEFORE INSERT ON X BEGIN NULL; END;"},
        CleanerCase{"procedural_by_text", O, Op::Execute, "DECLARE x NUMBER; BEGIN NULL; END;;", ABSENT, ABSENT,
                    "DECLARE x NUMBER; BEGIN NULL; END;;"},
        CleanerCase{"many_terminators", P, Op::Execute, "  CREATE TABLE t (a int) ; ;\n/ \n/  ", "TABLE", ABSENT,
                    "CREATE TABLE t (a int)"},
        CleanerCase{"absent_gives_empty", O, Op::Execute, ABSENT, "VIEW", ABSENT, ""},
        CleanerCase{"only_terminator_stays_empty", O, Op::Execute, " /\n", "TRIGGER", ABSENT, ""},
        CleanerCase{"sequence_partition_removed", O, Op::Execute, "CREATE SEQUENCE S START WITH 1 NOPARTITION;",
                    "SEQUENCE", ABSENT, "CREATE SEQUENCE S START WITH 1"}),
    [](const auto &info) { return std::string(info.param.label); });

// For SQL Server, blanks at line ends go and four line breaks shrink to two; PostgreSQL and MySQL
// bodies keep their inner whitespace, since it may lie within a string literal. Oracle also drops
// storage clauses and unquotes names that mean the same without quotes: "ID" becomes ID, while
// "Name", "ORDER" and "1X" stay quoted. StripQuotes on its own goes further and unquotes "Name"
// too. COMPRESS takes exactly one following word with it, so COMPRESS FOR OLTP leaves OLTP.
// PARTITION is removed only from sequences, and Java source gets whitespace changes alone.
INSTANTIATE_TEST_SUITE_P(
    Cleaning, Cleaners,
    testing::Values(
        CleanerCase{"base_whitespace", S, Op::Clean, "CREATE VIEW v AS  \t\n\n\n\nSELECT 1\t\n", ABSENT, ABSENT,
                    "CREATE VIEW v AS\n\nSELECT 1"},
        CleanerCase{"postgres_body_kept", P, Op::Clean, "\nCREATE FUNCTION f() AS $$ SELECT 'a  \t\n\n\n b' $$\n",
                    ABSENT, ABSENT, "CREATE FUNCTION f() AS $$ SELECT 'a  \t\n\n\n b' $$"},
        CleanerCase{"mysql_body_kept", M, Op::Clean,
                    "CREATE PROCEDURE p() BEGIN\n  SELECT 1;  \n\n\n  SELECT 2;\nEND\n", ABSENT, ABSENT,
                    "CREATE PROCEDURE p() BEGIN\n  SELECT 1;  \n\n\n  SELECT 2;\nEND"},
        CleanerCase{"blank_unchanged", P, Op::Clean, "  \n ", ABSENT, ABSENT, "  \n "},
        CleanerCase{"absent_unchanged", O, Op::Clean, ABSENT, ABSENT, ABSENT, ABSENT},
        CleanerCase{"mysql_definer", M, Op::Clean,
                    "CREATE ALGORITHM=UNDEFINED DEFINER=`root`@`%` SQL SECURITY DEFINER VIEW `v` AS select 1", ABSENT,
                    ABSENT, "CREATE ALGORITHM=UNDEFINED  SQL SECURITY DEFINER VIEW `v` AS select 1"},
        CleanerCase{"mysql_bare_definer", M, Op::Clean, "CREATE DEFINER=app@localhost PROCEDURE p() BEGIN END", ABSENT,
                    ABSENT, "CREATE  PROCEDURE p() BEGIN END"},
        CleanerCase{
            "oracle_storage_and_quotes", O, Op::Clean,
            "CREATE TABLE \"HR\".\"EMP\" (\"ID\" NUMBER, \"Name\" VARCHAR2(10), \"ORDER\" NUMBER, \"1X\" NUMBER,"
            " \"A_$#\" NUMBER)\n  PCTFREE 10 INITRANS 1 NOCOMPRESS LOGGING\n  STORAGE(INITIAL 65536 NEXT 1048576"
            " BUFFER_POOL DEFAULT (X (Y)))\n  TABLESPACE \"USERS\"",
            ABSENT, ABSENT,
            "CREATE TABLE HR.EMP (ID NUMBER, \"Name\" VARCHAR2(10), \"ORDER\" NUMBER, \"1X\" NUMBER, A_$#"
            " NUMBER)"},
        CleanerCase{"oracle_digits_and_underscores_keep_quotes", O, Op::Clean, "SELECT \"123\", \"_A\" FROM T", ABSENT,
                    ABSENT, "SELECT \"123\", \"_A\" FROM T"},
        CleanerCase{"oracle_compress_takes_next_word", O, Op::Clean, "CREATE TABLE T (A NUMBER) COMPRESS FOR OLTP",
                    ABSENT, ABSENT, "CREATE TABLE T (A NUMBER)  OLTP"},
        CleanerCase{"oracle_sequence_partition", O, Op::Clean, "CREATE SEQUENCE \"S\" MINVALUE 1 CACHE 20 NOPARTITION",
                    ABSENT, ABSENT, "CREATE SEQUENCE S MINVALUE 1 CACHE 20"},
        CleanerCase{"oracle_partition_kept_without_sequence", O, Op::Clean,
                    "CREATE TABLE T (A NUMBER) PARTITION BY HASH (A)", ABSENT, ABSENT,
                    "CREATE TABLE T (A NUMBER) PARTITION BY HASH (A)"},
        CleanerCase{"oracle_java_source_whitespace_only", O, Op::Clean,
                    "CREATE JAVA SOURCE NAMED \"Hello\" AS public class Hello { } \n\n\n\n// STORAGE (x)  ", ABSENT,
                    ABSENT, "CREATE JAVA SOURCE NAMED \"Hello\" AS public class Hello { }\n\n// STORAGE (x)"},
        CleanerCase{"oracle_storage_only", O, Op::StripStorage,
                    "CREATE TABLE \"T\" (A NUMBER) STORAGE (INITIAL 1) TABLESPACE USERS LOGGING", ABSENT, ABSENT,
                    "CREATE TABLE \"T\" (A NUMBER)   "},
        CleanerCase{"oracle_strip_quotes_folds_case_keeps_reserved", O, Op::StripQuotes,
                    "SELECT \"Name\", \"ID\", \"level\", \"1X\" FROM \"Emp\"", ABSENT, ABSENT,
                    "SELECT Name, ID, \"level\", \"1X\" FROM Emp"}),
    [](const auto &info) { return std::string(info.param.label); });

// The schema is replaced in its quoted and its bare form, and the bare form is also matched in the
// engine's folded case. With source Hr and target App, Oracle turns HR.A into APP.A, "Hr".B into
// "App".B and Hr.C into App.C; PostgreSQL folds to lower case instead, so sales.b becomes shop.b.
// An absent or empty target removes the prefix together with its dot. The source is trimmed first,
// and a blank one changes nothing. A quote inside the target is doubled within quotes.
INSTANTIATE_TEST_SUITE_P(
    Schemas, Cleaners,
    testing::Values(CleanerCase{"oracle_upper", O, Op::Adapt, "CREATE VIEW \"HR\".\"V\" AS SELECT * FROM HR.EMP", "HR",
                                "APP", "CREATE VIEW \"APP\".\"V\" AS SELECT * FROM APP.EMP"},
                    CleanerCase{"oracle_mixed_source", O, Op::Adapt, "SELECT * FROM HR.A, \"Hr\".B, Hr.C", "Hr", "App",
                                "SELECT * FROM APP.A, \"App\".B, App.C"},
                    CleanerCase{"oracle_remove_prefix", O, Op::Adapt, "SELECT * FROM \"HR\".\"EMP\", HR.DEPT", " HR ",
                                ABSENT, "SELECT * FROM \"EMP\", DEPT"},
                    CleanerCase{"oracle_blank_source", O, Op::Adapt, "SELECT * FROM HR.EMP", " ", "APP",
                                "SELECT * FROM HR.EMP"},
                    CleanerCase{"oracle_absent_ddl", O, Op::Adapt, ABSENT, "HR", "APP", ABSENT},
                    CleanerCase{"postgres_both_cases", P, Op::Adapt, "SELECT * FROM \"Sales\".a JOIN sales.b ON true",
                                "Sales", "Shop", "SELECT * FROM \"Shop\".a JOIN shop.b ON true"},
                    CleanerCase{"postgres_quote_in_target_doubled", P, Op::Adapt, "SELECT * FROM \"src\".t", "src",
                                "a\"b", "SELECT * FROM \"a\"\"b\".t"},
                    CleanerCase{"mysql_backticks", M, Op::Adapt, "SELECT * FROM `shop`.`t`, shop.u", "shop",
                                "shop_copy", "SELECT * FROM `shop_copy`.`t`, shop_copy.u"},
                    CleanerCase{"sqlserver_brackets", S, Op::Adapt, "SELECT * FROM [dbo].[t], dbo.u", "dbo", "",
                                "SELECT * FROM [t], u"}),
    [](const auto &info) { return std::string(info.param.label); });

// Only the leading CREATE is rewritten, in capitals; the rest keeps its case and spacing.
// Statements that already have the clause come back unchanged, as do materialized views,
// EDITIONABLE triggers and PostgreSQL triggers. MySQL acts only when the type says view, so the
// same kind of statement without a type stays as it is. The VARCHAR rows set the length unit:
// CHAR(1) becomes CHAR(1 CHAR) and "( 10 char )" becomes "(10 BYTE)", while NVARCHAR2 and NCHAR
// are left alone. AS_IS and PostgreSQL change nothing.
INSTANTIATE_TEST_SUITE_P(
    Replace, Cleaners,
    testing::Values(
        CleanerCase{"oracle_procedure", O, Op::Replace, "create procedure p as begin null; end;", ABSENT, ABSENT,
                    "CREATE OR REPLACE procedure p as begin null; end;"},
        CleanerCase{"oracle_package_body", O, Op::Replace, "CREATE PACKAGE  BODY pk AS END;", ABSENT, ABSENT,
                    "CREATE OR REPLACE PACKAGE  BODY pk AS END;"},
        CleanerCase{"oracle_already", O, Op::Replace, "CREATE OR REPLACE VIEW v AS SELECT 1", ABSENT, ABSENT,
                    "CREATE OR REPLACE VIEW v AS SELECT 1"},
        CleanerCase{"oracle_editionable_unchanged", O, Op::Replace, "CREATE EDITIONABLE TRIGGER t", ABSENT, ABSENT,
                    "CREATE EDITIONABLE TRIGGER t"},
        CleanerCase{"oracle_mview_unchanged", O, Op::Replace, "CREATE MATERIALIZED VIEW mv AS SELECT 1", ABSENT, ABSENT,
                    "CREATE MATERIALIZED VIEW mv AS SELECT 1"},
        CleanerCase{"postgres_function", P, Op::Replace, "CREATE FUNCTION f() RETURNS int", ABSENT, ABSENT,
                    "CREATE OR REPLACE FUNCTION f() RETURNS int"},
        CleanerCase{"postgres_trigger_unchanged", P, Op::Replace, "CREATE TRIGGER t AFTER INSERT", ABSENT, ABSENT,
                    "CREATE TRIGGER t AFTER INSERT"},
        CleanerCase{"mysql_view_type", M, Op::Replace, "CREATE ALGORITHM=UNDEFINED VIEW v AS select 1", "view", ABSENT,
                    "CREATE OR REPLACE ALGORITHM=UNDEFINED VIEW v AS select 1"},
        CleanerCase{"mysql_view_already", M, Op::Replace, "create or replace view v as select 1", "VIEW", ABSENT,
                    "create or replace view v as select 1"},
        CleanerCase{"mysql_no_type_unchanged", M, Op::Replace, "CREATE VIEW v AS select 1", ABSENT, ABSENT,
                    "CREATE VIEW v AS select 1"},
        CleanerCase{"sqlserver_proc", S, Op::Replace, "create proc dbo.p as select 1", ABSENT, ABSENT,
                    "CREATE OR ALTER proc dbo.p as select 1"},
        CleanerCase{"sqlserver_already", S, Op::Replace, "CREATE OR ALTER PROCEDURE p AS SELECT 1", ABSENT, ABSENT,
                    "CREATE OR ALTER PROCEDURE p AS SELECT 1"},
        CleanerCase{"varchar_char", O, Op::Varchar, "A VARCHAR2(100 BYTE), B CHAR(1), C NVARCHAR2(5), D NCHAR(2)",
                    "CHAR", ABSENT, "A VARCHAR2(100 CHAR), B CHAR(1 CHAR), C NVARCHAR2(5), D NCHAR(2)"},
        CleanerCase{"varchar_byte", O, Op::Varchar, "A varchar2( 10 char )", "BYTE", ABSENT, "A varchar2(10 BYTE)"},
        CleanerCase{"varchar_as_is", O, Op::Varchar, "A VARCHAR2(100 BYTE)", "AS_IS", ABSENT, "A VARCHAR2(100 BYTE)"},
        CleanerCase{"varchar_other_engine_unchanged", P, Op::Varchar, "a varchar(10)", "CHAR", ABSENT,
                    "a varchar(10)"}),
    [](const auto &info) { return std::string(info.param.label); });

// The static forms fall back to Oracle when no engine is given, which shows in the result: the
// quotes round "V" go by default and stay for PostgreSQL.
TEST(DdlCleanerFacade, ShortFormsUseTheOracleCleaner) {
    const QString ddl = "CREATE VIEW \"V\" AS SELECT 1 FROM DUAL";
    EXPECT_EQ(DdlCleaner::cleanDdl(ddl), "CREATE VIEW V AS SELECT 1 FROM DUAL");
    EXPECT_EQ(DdlCleaner::cleanDdl(ddl, DatabaseType::POSTGRESQL), ddl);
    EXPECT_EQ(DdlCleaner::ensureCreateOrReplace("CREATE VIEW v AS SELECT 1"), "CREATE OR REPLACE VIEW v AS SELECT 1");
    // This form passes no object type, and without one MySQL leaves a CREATE VIEW unchanged.
    EXPECT_EQ(DdlCleaner::ensureCreateOrReplace("CREATE VIEW v AS SELECT 1", DatabaseType::MYSQL),
              "CREATE VIEW v AS SELECT 1");
    // Addresses are compared, so both calls must return the very same cleaner object, not just one
    // of the same kind.
    EXPECT_EQ(&DdlCleaner::getCleaner(std::nullopt), &DdlCleaner::getCleaner(DatabaseType::ORACLE));
    // Either the text or the object type is enough on its own, with the other one null.
    EXPECT_TRUE(DdlCleaner::isJavaSource("create java  source named x as", QString()));
    EXPECT_TRUE(DdlCleaner::isJavaSource(QString(), " java source"));
    // The words must stand apart: JAVA_SOURCES, joined by an underscore, does not count.
    EXPECT_FALSE(DdlCleaner::isJavaSource("CREATE VIEW JAVA_SOURCES AS SELECT 1", "VIEW"));
    EXPECT_TRUE(DdlCleaner::isMaterializedView("create  materialized\nview m as select 1"));
    EXPECT_FALSE(DdlCleaner::isMaterializedView(QString()));
    // The type decides here although the text is a plain SELECT; it is matched without regard to
    // case or surrounding blanks.
    EXPECT_TRUE(DdlCleaner::isPlSql("SELECT 1", " routine "));
    // BEGIN inside the column name BEGIN_DATE must not make a table procedural.
    EXPECT_FALSE(DdlCleaner::isPlSql("CREATE TABLE T (BEGIN_DATE DATE)", "TABLE"));
}

// No input may crash a cleaner: random text, unbalanced parentheses and a large text of nested and unclosed
// STORAGE clauses all pass through every operation. How long such inputs take is ddl_cleaner_bench's to say.
TEST(DdlCleanerRobustness, HostileInputPassesThroughEveryOperation) {
    QStringList inputs;
    // The fixed seed repeats the same inputs on each run, so a crash can be reproduced.
    QRandomGenerator random(4711);
    const QString alphabet = QStringLiteral("()\"'`[];/* \t\nABCDEFGHIJKLMNOPQRSTUVWXYZabc0123456789_$#.=@");
    for (int i = 0; i < 200; ++i) {
        QString s;
        // The bound is exclusive: lengths run from 0 to 399, so empty text can occur too.
        const int length = random.bounded(400);
        for (int j = 0; j < length; ++j) {
            s += alphabet[random.bounded(alphabet.size())];
        }
        inputs.append(s);
    }
    const QString words[] = {"STORAGE", "ALTER TRIGGER", "CREATE", "PARTITION", "SEQUENCE", "\"", "(", ")", "/"};
    for (int i = 0; i < 200; ++i) {
        QString s;
        for (int j = 0; j < 30; ++j) {
            // The 9 must match the number of entries in words. The optional blank yields both
            // "STORAGE (" and "STORAGE(", and also glues keywords together.
            s += words[random.bounded(9)] + (random.bounded(2) ? " " : "");
        }
        inputs.append(s);
    }
    // Each round adds 53 characters: an opener with five parentheses that are never closed, then
    // one balanced clause. Passing a million characters takes 18,868 rounds, which leaves 94,340
    // parentheses open by the end.
    QString nested;
    while (nested.size() < 1'000'000) {
        nested += QStringLiteral("STORAGE (INITIAL (1 (2 (3 (4 ");
        nested += QStringLiteral("STORAGE (A (B (C) D) E) ");
    }
    inputs.append(nested);
    // A long run of blanks followed by something other than an expected keyword makes a
    // backtracking pattern try again from many positions. The next input does the same with a near
    // miss of ALTER.
    inputs.append(QStringLiteral("CREATE SEQUENCE S") + QString(1'000'000, ' ') + QStringLiteral("x"));
    inputs.append(QStringLiteral("SELECT 1") + QString(1'000'000, ' ') + QStringLiteral("ALTERx /"));
    // Only the ten innermost parentheses are closed, so a scan for the outer partners runs to the
    // end of the text.
    inputs.append(QString(500'000, '(') + QString(10, ')'));

    for (const QString &input : inputs) {
        for (const DatabaseType type : DatabaseType::values()) {
            const DatabaseDdlCleaner &cleaner = DdlCleaner::getCleaner(type);
            // The results are dropped on purpose: for these inputs, getting through the calls is
            // the whole check.
            cleaner.cleanDdl(input);
            cleaner.cleanForExecution(input, "SEQUENCE");
            cleaner.cleanForExecution(input, "TRIGGER");
            cleaner.adaptSchema(input, "A", "B");
            cleaner.ensureReplaceOrAlter(input, "VIEW");
            cleaner.applyVarcharSemantics(input, VarcharSemantics::CHAR);
            cleaner.stripStorageClauses(input);
            cleaner.stripDoubleQuotes(input);
        }
    }
    // the nested text keeps its unclosed openers but loses every balanced clause
    const QString cleaned = DdlCleaner::stripStorageClauses(nested);
    // The searched text occurs only in the balanced clauses, since the unclosed openers start with
    // STORAGE (INITIAL.
    EXPECT_FALSE(cleaned.contains("STORAGE (A (B"));
}

} // namespace
