/*
 * Checks how the init command reads its input and words its refusals. Rule text is parsed into a
 * column, an operator, a value and a priority, and an unknown operator must produce a message that
 * lists the valid ones. The last test runs the whole command with incomplete options and looks
 * only at how the error begins.
 */
#include "cli/CliError.h"
#include "cli/commands/InitCommand.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace palvorenth::cli {
namespace {

using Op = RuleCondition::Operator;

// The value is whatever follows the operator, with trailing blanks kept: "name = abc  " gives "abc
// ". Blanks before the column and between the parts are dropped. An operator may be given as its
// SQL token or its name, in either case.
TEST(InitCommandRuleTest, RuleTextBecomesColumnOperatorAndValueAsTyped) {
    const struct {
        const char *text;
        QString column;
        Op op;
        QString value;
    } cases[] = {
        {"RECV_NO LIKE %/2026%", "RECV_NO", Op::LIKE, "%/2026%"},
        {"name = abc  ", "name", Op::EQUALS, "abc  "},
        {"  CODE   IN 007, 8", "CODE", Op::IN, "007, 8"},
        {"x != 3", "x", Op::NOT_EQUALS, "3"},
        {"x greater_or_equal 3", "x", Op::GREATER_OR_EQUAL, "3"},
        {"x is  not null", "x", Op::IS_NOT_NULL, QString()},
        {"qty RAW_EXPRESSION qty > 0 OR qty IS NULL", "qty", Op::RAW_EXPRESSION, "qty > 0 OR qty IS NULL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The 4 is the priority, which does not come from the text and must arrive in the rule
        // unchanged.
        const RuleCondition rule = InitCommand::parseRule(QString::fromUtf8(c.text), 4);
        EXPECT_EQ(rule.getColumnName(), c.column);
        EXPECT_EQ(rule.getOperator(), c.op);
        EXPECT_EQ(rule.getValue(), c.value);
        EXPECT_EQ(rule.getPriority(), 4);
    }
}

TEST(InitCommandRuleTest, UnknownOperatorListsTheValidOnes) {
    try {
        InitCommand::parseRule(QStringLiteral("CODE CONTAINS x"), 1);
        // Reached only if the parser accepts the text; without it, a missing exception would let
        // the test pass.
        FAIL() << "accepted";
    } catch (const CliError &error) {
        const QString message = error.message();
        EXPECT_TRUE(message.startsWith(QStringLiteral("Unknown rule operator CONTAINS in: CODE CONTAINS x")))
            << message.toStdString();
        for (const Op op : RuleCondition::operators()) {
            EXPECT_TRUE(message.contains(RuleCondition::operatorName(op))) << message.toStdString();
            // RAW_EXPRESSION is exempt from the token check; its name, checked just above, is
            // enough.
            EXPECT_TRUE(message.contains(RuleCondition::sqlToken(op)) || op == Op::RAW_EXPRESSION)
                << message.toStdString();
        }
        // Checked separately because the parser accepts it as a spelling of NOT_EQUALS.
        EXPECT_TRUE(message.contains(QStringLiteral("!="))) << message.toStdString();
    }
}

} // namespace
} // namespace palvorenth::cli

namespace palvorenth::cli {
namespace {

// Options that name no database say so, rather than that the target is the source.
TEST(InitCommandTest, NoDatabaseOrSchemaIsNamedAsSuch) {
    InitCommand init;
    // Returns the error's message, or a null string when the command raises no CliError, which
    // then fails the startsWith checks.
    const auto failure = [&](const QStringList &extra) {
        try {
            init.execute(QStringList{QStringLiteral("init"), QStringLiteral("/nonexistent/never.quorel"),
                                     QStringLiteral("--engine"), QStringLiteral("postgresql")} +
                         extra);
        } catch (const CliError &error) {
            return error.message();
        }
        return QString();
    };
    EXPECT_TRUE(failure({}).startsWith(QStringLiteral("No database or schema is given"))) << failure({}).toStdString();
    // Only a source database is given, so nothing sets the target apart from the source and the
    // other message is due.
    const QString same = failure({QStringLiteral("--source-database"), QStringLiteral("shop")});
    EXPECT_TRUE(same.startsWith(QStringLiteral("The target is the source itself"))) << same.toStdString();
}

} // namespace
} // namespace palvorenth::cli
