#include "engine/TablePreparer.h"

#include <gtest/gtest.h>

using namespace palvorenth;

namespace {

// Each part as its statements' names, "*" marking a plain index build.
QStringList names(const QList<TablePreparer::IndexStatements> &parts) {
    QStringList result;
    for (const TablePreparer::IndexStatements &part : parts) {
        QStringList statements;
        for (const auto &statement : part.indexes)
            statements << statement.name + (statement.buildsBesideOthers ? QStringLiteral("*") : QString());
        result << statements.join(QLatin1Char(' '));
    }
    return result;
}

// A table's statements are shared out over sessions so that only plain index builds run beside each other:
// everything else stays on one session in its order, and nothing is lost or sent twice.
TEST(IndexStatementsSplitTest, OnlyPlainIndexBuildsGoBesideTheRest) {
    struct Case {
        const char *what;
        QList<std::pair<QString, bool>> statements;
        int sessions;
        QStringList parts;
    };
    const QList<Case> cases{
        {"nothing", {}, 2, {}},
        {"one session takes all", {{"key", false}, {"a", true}}, 1, {"key a*"}},
        {"key beside an index", {{"key", false}, {"a", true}}, 2, {"key", "a*"}},
        {"key and checks in order, indexes beside",
         {{"key", false}, {"a", true}, {"chk", false}, {"b", true}},
         2,
         {"key chk", "a* b*"}},
        {"indexes over three sessions",
         {{"key", false}, {"a", true}, {"b", true}, {"c", true}},
         3,
         {"key", "a* c*", "b*"}},
        {"plain indexes alone", {{"a", true}, {"b", true}}, 2, {"a*", "b*"}},
        {"nothing to send beside", {{"key", false}, {"rule", false}}, 2, {"key rule"}},
        {"a single index", {{"a", true}}, 3, {"a*"}},
    };
    for (const Case &c : cases) {
        TablePreparer::IndexStatements statements{QStringLiteral("t"), {}};
        for (const auto &[name, beside] : c.statements)
            statements.indexes.append({name, QStringLiteral("SQL ") + name, beside});
        EXPECT_EQ(names(statements.split(c.sessions)), c.parts) << c.what;
        for (const TablePreparer::IndexStatements &part : statements.split(c.sessions)) {
            EXPECT_EQ(part.table, QStringLiteral("t")) << c.what;
            for (const auto &statement : part.indexes)
                EXPECT_EQ(statement.sql, QStringLiteral("SQL ") + statement.name) << c.what;
        }
    }
}

} // namespace
