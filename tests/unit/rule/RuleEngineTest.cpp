/*
 * Checks how filter rules become SQL text and when that text is refused. A RuleCondition yields
 * one predicate; a FilterRuleProfile gathers conditions, excluded tables and custom WHERE texts;
 * RuleEngine applies a profile to a table's metadata and returns an EvaluationResult, from which
 * the SELECT is built. SqlExpressionCheck is tested on its own and then through the engine, where
 * its verdict shows up as a refusal. Most tests are tables of labelled rows run by one loop,
 * comparing exact strings, so a change in spacing, quoting or wording fails here.
 */
#include "rule/RuleEngine.h"

#include "database/common/dialect/DatabaseDialectFactory.h"
#include "metadata/TableMetadata.h"

#include <gtest/gtest.h>
#include <optional>

using namespace palvorenth;
using Op = RuleCondition::Operator;

namespace {

// An absent type gives a null dialect, which is a supported case: names then go into the SQL
// without quoting.
const DatabaseDialect *dialect(std::optional<DatabaseType> type) {
    return type ? &DatabaseDialectFactory::getDialect(*type) : nullptr;
}

// Numeric columns unless named in textColumns.
TableMetadata table(const QString &name, const QStringList &columns, const QStringList &textColumns = {}) {
    TableMetadata t(QStringLiteral("APP"), name);
    for (const QString &column : columns) {
        // The column type matters to the engine: a number typed for a text column becomes a string
        // literal, while for a numeric column it stays bare.
        if (textColumns.contains(column)) {
            t.addColumn(ColumnMetadata(column, QStringLiteral("VARCHAR2"), 12, 20, 0, true, QString(), QString()));
        } else {
            t.addColumn(ColumnMetadata(column, QStringLiteral("NUMBER"), 2, 10, 0, true, QString(), QString()));
        }
    }
    return t;
}

// The operator is optional so that rows can cover a condition that has none. Priority 1 and
// enabled are the defaults, which keeps rows short where neither matters.
RuleCondition condition(const QString &column, std::optional<Op> op, const QString &value, int priority = 1,
                        bool enabled = true) {
    RuleCondition c(column, op, value, priority);
    c.setEnabled(enabled);
    return c;
}

} // namespace

// One predicate per row: operators, value forms and quoting, without and with a dialect.
TEST(RuleConditionTest, PredicateOfOneCondition) {
    // Without table metadata the value alone decides its form. A value that starts or ends with a
    // quote is used as typed, a number goes bare, and other text is quoted with inner quotes
    // doubled: O'Brien gives 'O''Brien'. Leading blanks are dropped but trailing ones stay in
    // text, so "  abc  " gives 'abc  '. An IN value is split at commas outside quotes and its
    // items are treated one by one, so 1,2) gives (1,'2)').
    const struct {
        const char *label;
        std::optional<DatabaseType> engine;
        QString column;
        // An absent operator contributes an empty token, which leaves two blanks between column
        // and value.
        std::optional<Op> op;
        QString value;
        QString expected;
    } cases[] = {
        {"quote doubled in a literal", {}, "NAME", Op::EQUALS, "O'Brien", "NAME = 'O''Brien'"},
        {"pre-quoted value as typed", {}, "NAME", Op::EQUALS, "'abc'", "NAME = 'abc'"},
        {"leading quote only stays", {}, "NAME", Op::EQUALS, "'abc", "NAME = 'abc"},
        {"trailing quote only stays", {}, "NAME", Op::NOT_EQUALS, "abc'", "NAME <> abc'"},
        {"integer bare", {}, "N", Op::GREATER_THAN, "42", "N > 42"},
        {"negative fraction bare", {}, "N", Op::LESS_THAN, "-3.5", "N < -3.5"},
        {"exponent bare", {}, "N", Op::GREATER_OR_EQUAL, "1e3", "N >= 1e3"},
        {"NaN bare", {}, "N", Op::LESS_OR_EQUAL, "NaN", "N <= NaN"},
        {"number trimmed", {}, "N", Op::EQUALS, "  7  ", "N = 7"},
        {"text keeps its trailing blanks", {}, "N", Op::EQUALS, "  abc  ", "N = 'abc  '"},
        {"pre-quoted text trimmed outside its quotes", {}, "N", Op::EQUALS, " 'abc ' ", "N = 'abc '"},
        {"not a number is quoted", {}, "N", Op::EQUALS, "42abc", "N = '42abc'"},
        {"empty value is an empty literal", {}, "N", Op::EQUALS, "", "N = ''"},
        {"absent value is an empty literal", {}, "N", Op::EQUALS, QString(), "N = ''"},
        {"like pattern", {}, "RECV_NO", Op::LIKE, "%/2026%", "RECV_NO LIKE '%/2026%'"},
        {"IN wrapped", {}, "C", Op::IN, "1,2,3", "C IN (1,2,3)"},
        {"IN already wrapped", {}, "C", Op::IN, "(1,2,3)", "C IN (1,2,3)"},
        {"IN quoted items wrapped", {}, "C", Op::IN, "'A','B'", "C IN ('A','B')"},
        {"IN closing paren only is a text item", {}, "C", Op::IN, "1,2)", "C IN (1,'2)')"},
        {"IN items quoted one by one", {}, "C", Op::IN, "A, b ,O'Brien", "C IN ('A','b','O''Brien')"},
        {"IN comma inside a quoted item", {}, "C", Op::IN, "'a,b', c", "C IN ('a,b','c')"},
        {"IN cannot splice SQL", {}, "C", Op::IN, "1) OR (1=1", "C IN ('1) OR (1=1')"},
        {"IN absent value", {}, "C", Op::IN, QString(), "C IN ('')"},
        {"IS NULL ignores the value", {}, "C", Op::IS_NULL, "whatever", "C IS NULL"},
        {"IS NOT NULL", {}, "C", Op::IS_NOT_NULL, QString(), "C IS NOT NULL"},
        {"raw expression untrimmed, column unused",
         {},
         "C",
         Op::RAW_EXPRESSION,
         " A = 1 OR B = 2 ",
         " A = 1 OR B = 2 "},
        {"absent operator has an empty token", {}, "C", std::nullopt, "x", "C  'x'"},
        {"no dialect keeps the stored name", {}, " recv_no ", Op::EQUALS, "1", " recv_no  = 1"},
        {"Oracle upper-case bare", DatabaseType::ORACLE, "RECV_NO", Op::LIKE, "%", "RECV_NO LIKE '%'"},
        {"Oracle trims the name", DatabaseType::ORACLE, " CASE_NO ", Op::IS_NULL, "", "CASE_NO IS NULL"},
        {"Oracle odd name quoted", DatabaseType::ORACLE, "Recv No", Op::EQUALS, "1", "\"Recv No\" = 1"},
        {"PostgreSQL lower-case bare", DatabaseType::POSTGRESQL, "recv_no", Op::EQUALS, "1", "recv_no = 1"},
        {"MySQL backticks", DatabaseType::MYSQL, "RECV_NO", Op::EQUALS, "1", "`RECV_NO` = 1"},
        {"SQL Server brackets", DatabaseType::SQL_SERVER, "RECV_NO", Op::IN, "1", "[RECV_NO] IN (1)"},
    };
    // One loop serves both kinds of row: those without an engine pass a null dialect, the others
    // check that engine's quoting of names.
    for (const auto &c : cases) {
        const RuleCondition rule(c.column, c.op, c.value, 1);
        EXPECT_EQ(rule.buildSqlExpression(dialect(c.engine)), c.expected) << c.label;
    }
}

// This decides whether a value goes into the SQL bare or quoted. Blanks around the number are
// allowed, and so is one f or d suffix in either case, but not two. A hexadecimal form needs a p
// exponent: 0x1p3 counts, 0x1 does not. NaN and Infinity must be spelled exactly so and take no
// suffix.
TEST(RuleConditionTest, NumericFormsOfTheDoubleParser) {
    const struct {
        const char *text;
        bool numeric;
    } cases[] = {
        {"42", true},     {"+42", true},  {"-3.5", true},       {"1.", true},    {".5", true},
        {"1e3", true},    {"1E-3", true}, {"2.5e+10", true},    {"0x1p3", true}, {"0X1.8P-1", true},
        {"0x.8p1", true}, {"NaN", true},  {"-Infinity", true},  {"1f", true},    {"1.5D", true},
        {"0x1p3f", true}, {" 42 ", true}, {"\t7\n", true},      {"", false},     {" ", false},
        {".", false},     {"e3", false},  {"1e", false},        {"1ff", false},  {"0x1", false},
        {"0x1.8", false}, {"nan", false}, {"Infinityf", false}, {"NaNd", false}, {"42abc", false},
        {"1,5", false},   {"--1", false}, {"1 2", false},       {"0x", false},   {"Inf", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(RuleCondition::isNumeric(QString::fromLatin1(c.text)), c.numeric) << '"' << c.text << '"';
    }
}

TEST(RuleConditionTest, TextFormsAndOperatorNames) {
    EXPECT_EQ(RuleCondition::operatorDisplayText(Op::EQUALS), QStringLiteral("EQUALS (=)"));
    EXPECT_EQ(RuleCondition::operatorDisplayText(Op::RAW_EXPRESSION), QStringLiteral("RAW_EXPRESSION (RAW SQL)"));
    // A new operator must raise this count; the loop below then checks that its name can be read
    // back.
    EXPECT_EQ(RuleCondition::operators().size(), 11);
    for (const Op op : RuleCondition::operators()) {
        EXPECT_EQ(RuleCondition::operatorFromName(RuleCondition::operatorName(op)), op);
    }
    // Names are matched with their case, so a lower-case "like" gives no operator rather than
    // LIKE.
    EXPECT_FALSE(RuleCondition::operatorFromName(QStringLiteral("like")).has_value());

    // A default-constructed condition is not blank: it is enabled, has priority 1 and carries a
    // sample column, operator and value.
    const RuleCondition empty;
    EXPECT_EQ(empty.toString(), QStringLiteral("RECV_NO LIKE %/2026%"));
    EXPECT_TRUE(empty.isEnabled());
    EXPECT_EQ(empty.getPriority(), 1);
    EXPECT_EQ(RuleCondition(QStringLiteral("A"), std::nullopt, QStringLiteral("v"), 3).toString(),
              QStringLiteral("A  v"));

    FilterRuleProfile profile = FilterRuleProfile::createDefaultTemplate();
    EXPECT_EQ(profile.toString(), QStringLiteral("Case & Receive Filter (2026) (2 conditions)"));
    // Placeholders in a profile name must come out untouched. Building the text with chained arg()
    // calls would put the condition count into the %1 or %2 of the name itself.
    profile.setProfileName(QStringLiteral("50%1 %2"));
    EXPECT_EQ(profile.toString(), QStringLiteral("50%1 %2 (2 conditions)"));
    EXPECT_EQ(FilterRuleProfile::logicalOperatorDisplayText(FilterRuleProfile::LogicalOperator::OR),
              QStringLiteral("OR (Match Any)"));
}

// One evaluation per row: overrides, matching, ordering, fallbacks and quoting per engine.
TEST(RuleEngineTest, EvaluationOfOneTable) {
    using LogicalOp = FilterRuleProfile::LogicalOperator;
    // The template has two conditions, on RECV_NO and CASE_NO, joined by AND, and copies a table
    // in full when neither column is found. Rows that use it rely on those settings.
    const FilterRuleProfile base = FilterRuleProfile::createDefaultTemplate();
    // Copies the template before changing it, so one row's exclusions or custom texts do not reach
    // another row.
    const auto with = [&base](auto change) {
        auto profile = std::make_shared<FilterRuleProfile>(base);
        change(*profile);
        return profile;
    };
    // Replaces the template's conditions altogether. The defaults, AND with the copy-all fallback,
    // are the template's own behaviour, so a row names only what it changes.
    const auto conditions = [&with](QList<RuleCondition> list, std::optional<LogicalOp> combine = LogicalOp::AND,
                                    bool fallback = true) {
        return with([=](FilterRuleProfile &p) {
            p.setConditions(list);
            p.setCombineOperator(combine);
            p.setFallbackCopyAll(fallback);
        });
    };
    // ID matches no template rule; it is there to show that extra columns do not affect the
    // result.
    const QStringList both{QStringLiteral("ID"), QStringLiteral("RECV_NO"), QStringLiteral("CASE_NO")};
    const QString fallbackCopy = QStringLiteral("Fallback: Copy All Data (No matched condition columns in table)");
    const QString fallbackSkip = QStringLiteral("Fallback: Skip Data (No matched condition columns in table)");

    // The rows follow the order of decisions: an exclusion comes first, then a custom WHERE, then
    // enabled conditions whose column the table has, and last the fallback. A skipped table
    // carries the clause 1=0, and a table copied whole carries an empty one. Matching conditions
    // are sorted by ascending priority, ties keep list order, and an absent combine operator means
    // AND.
    const struct {
        const char *label;
        std::shared_ptr<FilterRuleProfile> profile;
        std::optional<DatabaseType> engine;
        TableMetadata table;
        bool skip;
        QString clause;
        QString reason;
        QStringList matchedColumns;
    } cases[] = {
        {"template, both columns, Oracle",
         std::make_shared<FilterRuleProfile>(base),
         DatabaseType::ORACLE,
         table("ORDERS", both),
         false,
         "(RECV_NO LIKE '%/2026%') AND (CASE_NO LIKE '%/2026%')",
         "Matched 2 column rule(s): RECV_NO, CASE_NO",
         {"RECV_NO", "CASE_NO"}},
        {"template, MySQL backticks",
         std::make_shared<FilterRuleProfile>(base),
         DatabaseType::MYSQL,
         table("orders", both),
         false,
         "(`RECV_NO` LIKE '%/2026%') AND (`CASE_NO` LIKE '%/2026%')",
         "Matched 2 column rule(s): RECV_NO, CASE_NO",
         {"RECV_NO", "CASE_NO"}},
        {"template, SQL Server brackets",
         std::make_shared<FilterRuleProfile>(base),
         DatabaseType::SQL_SERVER,
         table("orders", {"CASE_NO"}),
         false,
         "([CASE_NO] LIKE '%/2026%')",
         "Matched 1 column rule(s): CASE_NO",
         {"CASE_NO"}},
        {"only CASE_NO",
         std::make_shared<FilterRuleProfile>(base),
         DatabaseType::ORACLE,
         table("CASES", {"CASE_NO"}),
         false,
         "(CASE_NO LIKE '%/2026%')",
         "Matched 1 column rule(s): CASE_NO",
         {"CASE_NO"}},
        {"neither column copies all",
         std::make_shared<FilterRuleProfile>(base),
         DatabaseType::ORACLE,
         table("OTHER", {"ID"}),
         false,
         "",
         fallbackCopy,
         {}},
        {"neither column, fallback off",
         with([](FilterRuleProfile &p) { p.setFallbackCopyAll(false); }),
         DatabaseType::ORACLE,
         table("OTHER", {"ID"}),
         true,
         "1=0",
         fallbackSkip,
         {}},
        {"null profile copies everything",
         nullptr,
         DatabaseType::ORACLE,
         table("ORDERS", both),
         false,
         "",
         fallbackCopy,
         {}},
        {"priorities sort the clause",
         conditions({condition("A", Op::EQUALS, "1", 5), condition("B", Op::EQUALS, "2", 1)}),
         {},
         table("T", {"A", "B"}),
         false,
         "(B = 2) AND (A = 1)",
         "Matched 2 column rule(s): B, A",
         {"B", "A"}},
        {"equal priorities keep list order",
         conditions({condition("B", Op::EQUALS, "2", 3), condition("A", Op::EQUALS, "1", 3),
                     condition("C", Op::EQUALS, "0", 1)}),
         {},
         table("T", {"A", "B", "C"}),
         false,
         "(C = 0) AND (B = 2) AND (A = 1)",
         "Matched 3 column rule(s): C, B, A",
         {"C", "B", "A"}},
        {"OR joins three",
         conditions({condition("A", Op::IS_NULL, ""), condition("B", Op::IS_NULL, ""), condition("C", Op::IS_NULL, "")},
                    LogicalOp::OR),
         {},
         table("T", {"A", "B", "C"}),
         false,
         "(A IS NULL) OR (B IS NULL) OR (C IS NULL)",
         "Matched 3 column rule(s): A, B, C",
         {"A", "B", "C"}},
        {"absent combine operator joins with AND",
         conditions({condition("A", Op::EQUALS, "1"), condition("B", Op::EQUALS, "2")}, std::nullopt),
         {},
         table("T", {"A", "B"}),
         false,
         "(A = 1) AND (B = 2)",
         "Matched 2 column rule(s): A, B",
         {"A", "B"}},
        {"disabled only candidate falls back",
         conditions({condition("A", Op::EQUALS, "1", 1, false)}, LogicalOp::AND, false),
         {},
         table("T", {"A"}),
         true,
         "1=0",
         fallbackSkip,
         {}},
        {"blank column name never matches",
         conditions({condition("  ", Op::EQUALS, "1")}),
         {},
         table("T", {"A"}),
         false,
         "",
         fallbackCopy,
         {}},
        {"typed lower case with a blank matches; table spelling used, stored name reported",
         conditions({condition("recv_no ", Op::LIKE, "%/2026%")}),
         DatabaseType::ORACLE,
         table("T", {"RECV_NO"}),
         false,
         "(RECV_NO LIKE '%/2026%')",
         "Matched 1 column rule(s): recv_no ",
         {"recv_no "}},
        {"PostgreSQL: typed upper case names the lower-case column",
         conditions({condition("RECV_NO", Op::EQUALS, "1")}),
         DatabaseType::POSTGRESQL,
         table("t", {"recv_no"}),
         false,
         "(recv_no = 1)",
         "Matched 1 column rule(s): RECV_NO",
         {"RECV_NO"}},
        {"PostgreSQL: mixed-case column keeps its quotes",
         conditions({condition("recvno", Op::EQUALS, "1")}),
         DatabaseType::POSTGRESQL,
         table("t", {"RecvNo"}),
         false,
         "(\"RecvNo\" = 1)",
         "Matched 1 column rule(s): recvno",
         {"recvno"}},
        {"excluded table is skipped",
         with([](FilterRuleProfile &p) { p.addExcludedTable(QStringLiteral("ORDERS")); }),
         DatabaseType::ORACLE,
         table("orders", both),
         true,
         "1=0",
         "Table excluded from data copy by profile configuration",
         {}},
        {"an entry without blanks leaves the table with them",
         with([](FilterRuleProfile &p) {
             // The lookup turns the table name into upper case but keeps its blanks. " orders" is
             // looked up as " ORDERS", so neither of these entries applies and the template's
             // conditions decide.
             p.addExcludedTable(QStringLiteral("ORDERS"));
             p.putTableCustomWhere(QStringLiteral("ORDERS"), QStringLiteral("ID > 5"));
         }),
         DatabaseType::ORACLE,
         table(" orders", both),
         false,
         "(RECV_NO LIKE '%/2026%') AND (CASE_NO LIKE '%/2026%')",
         "Matched 2 column rule(s): RECV_NO, CASE_NO",
         {"RECV_NO", "CASE_NO"}},
        {"an entry with the blanks reaches that table",
         with([](FilterRuleProfile &p) { p.addExcludedTable(QStringLiteral(" ORDERS")); }),
         DatabaseType::ORACLE,
         table(" orders", both),
         true,
         "1=0",
         "Table excluded from data copy by profile configuration",
         {}},
        {"exclusion wins over a custom text",
         with([](FilterRuleProfile &p) {
             // Both entries name the same table: the exclusion is decided first, so the custom
             // text does not appear in the result.
             p.addExcludedTable(QStringLiteral("ORDERS"));
             p.putTableCustomWhere(QStringLiteral("ORDERS"), QStringLiteral("ID > 5"));
         }),
         {},
         table("ORDERS", both),
         true,
         "1=0",
         "Table excluded from data copy by profile configuration",
         {}},
        {"lower-case exclusion entry never matches",
         with([](FilterRuleProfile &p) { p.addExcludedTable(QStringLiteral("orders")); }),
         {},
         table("ORDERS", {"ID"}),
         false,
         "",
         fallbackCopy,
         {}},
        {"custom text replaces conditions",
         with([](FilterRuleProfile &p) {
             // The entry is keyed in upper case and found for a table named "Orders"; the text is
             // trimmed, and no condition is reported as matched although both columns exist.
             p.putTableCustomWhere(QStringLiteral("ORDERS"), QStringLiteral("  ID > 5  "));
         }),
         {},
         table("Orders", both),
         false,
         "ID > 5",
         "Custom table WHERE override",
         {}},
        {"custom text loses a leading where and blank",
         with([](FilterRuleProfile &p) {
             // The text is placed after a WHERE that the query adds itself, so a typed keyword and
             // the blanks behind it are removed, whatever its case.
             p.putTableCustomWhere(QStringLiteral("ORDERS"), QStringLiteral("where   ID > 5"));
         }),
         {},
         table("ORDERS", both),
         false,
         "ID > 5",
         "Custom table WHERE override",
         {}},
        {"custom text keeps where( with no blank",
         with([](FilterRuleProfile &p) {
             p.putTableCustomWhere(QStringLiteral("ORDERS"), QStringLiteral("WHERE(ID > 5)"));
         }),
         {},
         table("ORDERS", both),
         false,
         "WHERE(ID > 5)",
         "Custom table WHERE override",
         {}},
        {"blank custom text counts as no entry",
         with([](FilterRuleProfile &p) { p.putTableCustomWhere(QStringLiteral("ORDERS"), QStringLiteral("   ")); }),
         {},
         table("ORDERS", {"CASE_NO"}),
         false,
         "(CASE_NO LIKE '%/2026%')",
         "Matched 1 column rule(s): CASE_NO",
         {"CASE_NO"}},
    };
    // A new engine per row keeps rows independent. Labels are printed on failure because the rows
    // have no test names of their own.
    for (const auto &c : cases) {
        const RuleEngine engine(c.profile, dialect(c.engine));
        const RuleEngine::EvaluationResult result = engine.evaluateTable(c.table);
        EXPECT_EQ(result.isSkipData(), c.skip) << c.label;
        EXPECT_EQ(result.getWhereClause(), c.clause) << c.label;
        EXPECT_EQ(result.getMatchedReason(), c.reason) << c.label;
        QStringList matched;
        // Matched conditions keep the column name as stored in the rule, such as "recv_no " with
        // its blank, while the clause uses the table's spelling, RECV_NO.
        for (const RuleCondition &m : result.getMatchedConditions()) {
            matched.append(m.getColumnName());
        }
        EXPECT_EQ(matched, c.matchedColumns) << c.label;
    }
}

// A number typed for a text column means that text: 007 must not match '7' or '07' through the server's
// conversion. Numeric columns keep the bare number; a MySQL literal also escapes backslashes.
TEST(RuleEngineTest, ValuesOnTextColumnsAreStringLiterals) {
    // Every value is applied to a text column and to a numeric one in the same table, so each
    // expected clause shows both forms side by side: 007 becomes '007' on the first and stays 007
    // on the second.
    const struct {
        const char *label;
        DatabaseType engine;
        QString value;
        QString clause;
    } cases[] = {
        {"number on text, MySQL", DatabaseType::MYSQL, "007", "(`CODE` = '007') AND (`ID` = 007)"},
        {"number on text, PostgreSQL", DatabaseType::POSTGRESQL, "1e3", "(code = '1e3') AND (id = 1e3)"},
        {"trailing backslash, MySQL", DatabaseType::MYSQL, "x\\", "(`CODE` = 'x\\\\') AND (`ID` = 'x\\\\')"},
        {"trailing backslash, PostgreSQL", DatabaseType::POSTGRESQL, "x\\", "(code = 'x\\') AND (id = 'x\\')"},
        {"quote inside, MySQL", DatabaseType::MYSQL, "O'Brien", "(`CODE` = 'O''Brien') AND (`ID` = 'O''Brien')"},
    };
    // The same rule for IN lists, item by item. Parentheses around the list are taken off and
    // blanks around items dropped, so (007, 8) gives ('007','8') on the text column and (007,8) on
    // the numeric one.
    const struct {
        const char *label;
        DatabaseType engine;
        QString value;
        QString clause;
    } lists[] = {
        {"IN numbers on text, MySQL", DatabaseType::MYSQL, "007,8", "(`CODE` IN ('007','8')) AND (`ID` IN (007,8))"},
        {"IN numbers on text, PostgreSQL", DatabaseType::POSTGRESQL, "(007, 8)",
         "(code IN ('007','8')) AND (id IN (007,8))"},
        {"IN backslash item, MySQL", DatabaseType::MYSQL, "x\\,y",
         "(`CODE` IN ('x\\\\','y')) AND (`ID` IN ('x\\\\','y'))"},
    };
    for (const auto &c : lists) {
        // Lower-case names go out bare for PostgreSQL, which keeps the expected text free of
        // quotes; MySQL puts backticks around names in either case.
        const bool pg = c.engine == DatabaseType::POSTGRESQL;
        const QString code = pg ? QStringLiteral("code") : QStringLiteral("CODE");
        const QString id = pg ? QStringLiteral("id") : QStringLiteral("ID");
        auto profile = std::make_shared<FilterRuleProfile>();
        // Priorities 2 and 3 fix the order of the two predicates, text column first, as the
        // expected clauses have it.
        profile->addCondition(RuleCondition(code, Op::IN, c.value, 2));
        profile->addCondition(RuleCondition(id, Op::IN, c.value, 3));
        const RuleEngine engine(profile, dialect(c.engine));
        // The third argument makes the first column a text column; the other stays numeric.
        EXPECT_EQ(engine.evaluateTable(table(QStringLiteral("t"), {code, id}, {code})).getWhereClause(), c.clause)
            << c.label;
    }
    for (const auto &c : cases) {
        const bool pg = c.engine == DatabaseType::POSTGRESQL;
        const QString code = pg ? QStringLiteral("code") : QStringLiteral("CODE");
        const QString id = pg ? QStringLiteral("id") : QStringLiteral("ID");
        auto profile = std::make_shared<FilterRuleProfile>();
        // One value goes to both columns, so a difference between the two predicates can come only
        // from the column type.
        profile->addCondition(RuleCondition(code, Op::EQUALS, c.value, 2));
        profile->addCondition(RuleCondition(id, Op::EQUALS, c.value, 3));
        const RuleEngine engine(profile, dialect(c.engine));
        EXPECT_EQ(engine.evaluateTable(table(QStringLiteral("t"), {code, id}, {code})).getWhereClause(), c.clause)
            << c.label;
    }
}

TEST(RuleEngineTest, NoTableAndProfileHeldByReference) {
    auto profile = std::make_shared<FilterRuleProfile>();
    const RuleEngine engine(profile, nullptr);
    // No metadata is not an error: the result copies everything, with an empty clause and a reason
    // that says why.
    const auto none = engine.evaluateTable(nullptr);
    EXPECT_FALSE(none.isSkipData());
    EXPECT_EQ(none.getWhereClause(), QString());
    EXPECT_EQ(none.getMatchedReason(), QStringLiteral("No table metadata provided"));

    // A change made through the caller's pointer is seen by the engine: the profile is shared, not copied.
    profile->addCondition(RuleCondition(QStringLiteral("ID"), Op::EQUALS, QStringLiteral("1"), 1));
    // Compares the pointers, not the contents: an engine that copied its profile would fail here.
    // As a consequence, changing a profile while an engine holds it changes that engine's later
    // results.
    EXPECT_EQ(engine.getProfile().get(), profile.get());
    EXPECT_EQ(engine.evaluateTable(table(QStringLiteral("T"), {QStringLiteral("ID")})).getWhereClause(),
              QStringLiteral("(ID = 1)"));
    // Given a null profile, the engine supplies one of its own, so getProfile() still returns an
    // object.
    EXPECT_NE(RuleEngine(nullptr, nullptr).getProfile(), nullptr);
}

TEST(RuleEngineTest, SelectQuery) {
    // The result is built directly, without an engine. The blanks around the clause are trimmed by
    // the result itself, as the checks below show.
    const RuleEngine::EvaluationResult filtered(false, QStringLiteral("  (A = 1)  "), QString(), {});
    // A null clause stands for no filter, and the query then has no WHERE at all rather than an
    // empty one.
    const RuleEngine::EvaluationResult whole(false, QString(), QString(), {});
    const RuleEngine::EvaluationResult skipped(true, QStringLiteral("1=0"), QString(), {});
    const auto *oracle = &DatabaseDialectFactory::getDialect(DatabaseType::ORACLE);
    const auto *mysql = &DatabaseDialectFactory::getDialect(DatabaseType::MYSQL);

    EXPECT_EQ(filtered.getWhereClause(), QStringLiteral("(A = 1)"));
    EXPECT_EQ(whole.getWhereClause(), QStringLiteral(""));
    // Without a dialect the schema is left out and the table name goes in as given.
    EXPECT_EQ(filtered.getSelectQuery(nullptr, QStringLiteral("APP"), QStringLiteral("T")),
              QStringLiteral("SELECT * FROM T WHERE (A = 1)"));
    EXPECT_EQ(whole.getSelectQuery(nullptr, QStringLiteral("APP"), QStringLiteral("T")),
              QStringLiteral("SELECT * FROM T"));
    // A skipped table still yields a query that can be run: 1=0 lets no row through, but the
    // columns can still be read from it.
    EXPECT_EQ(skipped.getSelectQuery(oracle, QStringLiteral("APP"), QStringLiteral("ORDERS")),
              QStringLiteral("SELECT * FROM APP.ORDERS WHERE 1=0"));
    EXPECT_EQ(whole.getSelectQuery(mysql, QStringLiteral("shop"), QStringLiteral("orders")),
              QStringLiteral("SELECT * FROM `shop`.`orders`"));
    // With an empty schema there is no prefix and no stray dot before the table name.
    EXPECT_EQ(whole.getSelectQuery(mysql, QString(), QStringLiteral("orders")),
              QStringLiteral("SELECT * FROM `orders`"));
}

// A typo in a rule's column leaves every table to the fallback: the check names it, and only it.
TEST(RuleEngineTest, NamesRuleColumnsThatNoSelectedTableHas) {
    // The rules cover the cases that matter: a misspelled column used twice, one that differs from
    // the table's only in case, a disabled one and a blank one.
    auto profile = std::make_shared<FilterRuleProfile>();
    profile->addCondition(condition("RECV_NOO", Op::LIKE, "%/2026%"));
    profile->addCondition(condition("recv_no", Op::LIKE, "%/2026%"));
    profile->addCondition(condition("CASE_NO", Op::EQUALS, "1", 1, /*enabled=*/false));
    profile->addCondition(condition("RECV_NOO", Op::IS_NOT_NULL, QString()));
    profile->addCondition(condition("  ", Op::IS_NULL, QString()));
    const RuleEngine engine(profile, nullptr);
    const QList<TableMetadata> tables{table("ORDERS", {"ORDER_ID", "RECV_NO"}), table("LINES", {"ORDER_ID"})};
    // RECV_NOO is named once although two rules use it. recv_no is found in ORDERS, and one table
    // having the column is enough.
    EXPECT_EQ(engine.unmatchedColumns(tables), QStringList{"RECV_NOO"});
    // With no tables nothing can match, so the enabled, non-blank columns come back in rule order
    // and in the rule's own spelling. CASE_NO is still absent because its rule is disabled.
    EXPECT_EQ(engine.unmatchedColumns({}), (QStringList{"RECV_NOO", "recv_no"}));
}

#include "db/DbError.h"
#include "rule/SqlExpressionCheck.h"

namespace {

TEST(SqlExpressionCheckTest, OneExpressionOrWhatIsWrong) {
    using F = SqlExpressionCheck::Flavour;
    // Quotes, comments and backslashes are read by the rules of the flavour, so the same character
    // can pass on one engine and fail on another: # starts a comment in MySQL and is an operator
    // in PostgreSQL. MySQL text has to hold under both of its backslash settings; failing under
    // one is enough to be reported.
    const struct {
        const char *sql;
        F flavour;
        const char *problem; // a piece of the answer; "" for one expression
    } cases[] = {
        {"qty > 0 OR qty IS NULL", F::STANDARD, ""},
        {"name = 'a;b -- c /* d'", F::STANDARD, ""},
        {"name = 'O''Brien'", F::MYSQL, ""},
        {"\"odd;name\" = 1 AND [x--y] = 2 AND `z#` = 3", F::MYSQL, ""},
        {"code = 'x\\'", F::POSTGRESQL, ""}, // a standard string: the backslash is a character
        {"code = 'x\\\\'", F::MYSQL, ""},    // MySQL's escaped backslash
        {"V$SESSION.ID = 1 AND a = $1", F::STANDARD, ""},
        {"id IN (1,2,(3))", F::STANDARD, ""},
        {"1=1; DROP TABLE t", F::STANDARD, "statement separator"},
        {"x = 'a'); DROP TABLE t; --", F::POSTGRESQL, "closing parenthesis"},
        {"x = 1 -- rest", F::STANDARD, "comment start (--)"},
        {"x = 1 /* rest */", F::STANDARD, "comment start (/*)"},
        {"x = 1 # rest", F::MYSQL, "comment start (#)"},
        {"x = 1 # 2", F::POSTGRESQL, ""}, // XOR there
        {"x = 'open", F::STANDARD, "not closed"},
        {"(x = 1", F::STANDARD, "opening parenthesis"},
        {"x = $$'$$; DROP TABLE t; --'", F::POSTGRESQL, "dollar quote"},
        {"x = E'\\''; DROP TABLE t; --'", F::POSTGRESQL, "statement separator"},
        // MySQL reads 'a\'' as an escaped quote and then an ending one; the rest would be outside.
        {"x = 'a\\'' ; DROP TABLE t; -- '", F::MYSQL, "statement separator"},
        // ...and with NO_BACKSLASH_ESCAPES, 'a\' ends at once.
        {"x = 'a\\' ; DROP TABLE t; -- '", F::MYSQL, "statement separator"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        // The answer is empty for a single complete expression and otherwise describes the
        // problem.
        const QString problem = SqlExpressionCheck::problemIn(QString::fromUtf8(c.sql), c.flavour);
        // The empty case needs its own branch: contains() is true for an empty string, so without
        // it a row expecting no problem would pass on any answer.
        if (QByteArray(c.problem).isEmpty())
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        else
            EXPECT_TRUE(problem.contains(QLatin1String(c.problem))) << problem.toStdString();
    }
}

// On every engine's path a rule that would end the statement is refused before anything can run it: the
// preview, the count and the copy all read the refusal.
TEST(RuleEngineTest, RuleTextThatIsNotOneExpressionIsRefusedNamingTheRule) {
    // The refusal must not depend on the dialect, so the full set of values runs on each engine
    // type.
    for (const DatabaseType engine : DatabaseType::values()) {
        SCOPED_TRACE(engine.name().toStdString());
        // The values reach the clause by different routes: a quoted start is used as typed, a raw
        // expression goes in whole, and an IN value is a list. Put between the parentheses of IN,
        // '1') OR ('1'='1 would balance, giving CODE IN ('1') OR ('1'='1'), so counting
        // parentheses over the finished predicate would not catch it; it must be refused all the
        // same.
        for (const auto &[op, value] :
             {std::pair{Op::EQUALS, QStringLiteral("'x'; DROP TABLE victim")},
              std::pair{Op::RAW_EXPRESSION, QStringLiteral("1=1; DROP TABLE victim")},
              std::pair{Op::IN, QStringLiteral("'1') OR ('1'='1")}, std::pair{Op::LIKE, QStringLiteral("'%' -- rest")},
              std::pair{Op::RAW_EXPRESSION, QStringLiteral("qty > 0 -- and the rest")}}) {
            auto profile = std::make_shared<FilterRuleProfile>();
            profile->addCondition(condition(QStringLiteral("CODE"), op, value));
            const RuleEngine rules(profile, dialect(engine));
            // A numeric column: there a value that starts with a quote is used as typed.
            const RuleEngine::EvaluationResult result =
                rules.evaluateTable(table(QStringLiteral("T"), {QStringLiteral("CODE")}));
            // An ASSERT ends the test at the first value that is let through; the checks after it
            // read the refusal text and would add nothing then.
            ASSERT_TRUE(result.isRefused()) << value.toStdString();
            EXPECT_TRUE(result.getRefusal().startsWith(QStringLiteral("The rule CODE ")))
                << result.getRefusal().toStdString();
            EXPECT_TRUE(result.getRefusal().contains(QStringLiteral("is not one SQL expression")));
            // A refused result also carries 1=0, so a caller that takes the clause without asking
            // isRefused() selects no rows.
            EXPECT_EQ(result.getWhereClause(), QStringLiteral("1=0"));
            // Asking a refused result for its query throws, which keeps the text from reaching a
            // connection even if the refusal was not looked at.
            EXPECT_THROW(result.getSelectQuery(dialect(engine), QStringLiteral("APP"), QStringLiteral("T")),
                         db::DbError);
        }
        auto custom = std::make_shared<FilterRuleProfile>();
        // A custom text belongs to a table rather than a column, so the message names the table.
        // The leading WHERE is allowed; it is the second statement that causes the refusal.
        custom->putTableCustomWhere(QStringLiteral("T"), QStringLiteral("WHERE 1=1; DELETE FROM t"));
        const RuleEngine::EvaluationResult result =
            RuleEngine(custom, dialect(engine)).evaluateTable(table(QStringLiteral("T"), {QStringLiteral("ID")}));
        EXPECT_TRUE(result.getRefusal().startsWith(QStringLiteral("The custom WHERE of table T")))
            << result.getRefusal().toStdString();
        // An ordinary value with a quote and a semicolon inside its literal stays allowed.
        auto fine = std::make_shared<FilterRuleProfile>();
        // CODE is a text column here and the value does not start with a quote, so it becomes
        // 'O''Brien; -- ok'. The semicolon and the dashes lie inside the literal and are plain
        // characters there.
        fine->addCondition(condition(QStringLiteral("CODE"), Op::EQUALS, QStringLiteral("O'Brien; -- ok")));
        EXPECT_FALSE(RuleEngine(fine, dialect(engine))
                         .evaluateTable(table(QStringLiteral("T"), {QStringLiteral("CODE")}, {QStringLiteral("CODE")}))
                         .isRefused());
    }
}

} // namespace
