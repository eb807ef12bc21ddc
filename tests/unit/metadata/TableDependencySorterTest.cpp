/*
 * Checks that TableDependencySorter::sortForInsert places referenced tables ahead of the tables
 * that refer to them. Short text specs are turned into TableMetadata, sorted while a temporary Qt
 * message handler counts circular dependency warnings in a global, and compared by qualified name.
 * A separate test takes the order from parent tables, as partitions and inheriting tables have
 * them, instead of foreign keys.
 */
#include "metadata/TableDependencySorter.h"

#include "support/QtPrinters.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>

using namespace palvorenth;

namespace {

// "NAME" or "SCHEMA.NAME", then the referenced tables: {"ORDER_LINES", {"ORDERS"}}
struct TableSpec {
    const char *name;
    std::vector<const char *> references;
};

struct SortCase {
    const char *label;
    std::vector<TableSpec> input;
    std::vector<const char *> expected; // full qualified names
    bool warns;
};

QList<TableMetadata> build(const std::vector<TableSpec> &specs) {
    QList<TableMetadata> tables;
    for (const TableSpec &spec : specs) {
        const QString full = QString::fromLatin1(spec.name);
        // The first dot parts schema from table: "S1.T" becomes "S1" and "T", while "ORDERS" gets
        // a null schema.
        const qsizetype dot = full.indexOf('.');
        TableMetadata table(dot < 0 ? QString() : full.left(dot), dot < 0 ? full : full.mid(dot + 1));
        // Every reference gets a column name of its own, FK1, FK2 and so on. A table keeps one
        // target per column, so a shared name would fold the three references of CHILD into one
        // and the case would test nothing.
        int column = 0;
        for (const char *reference : spec.references) {
            table.putForeignKeyReference(QStringLiteral("FK%1").arg(++column), QString::fromLatin1(reference));
        }
        tables.append(table);
    }
    return tables;
}

int g_warnings = 0;
// Qt takes a plain function pointer as handler, which can't capture anything, so the count has to
// live in a global. Messages other than this warning are swallowed while the handler is installed.
void countWarnings(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (type == QtWarningMsg && message.contains("Circular foreign key dependency detected")) {
        ++g_warnings;
    }
}

class SortForInsert : public testing::TestWithParam<SortCase> {};

TEST_P(SortForInsert, ParentsComeFirst) {
    const SortCase &c = GetParam();
    const QList<TableMetadata> input = build(c.input);
    // Kept to show that sorting leaves the caller's list alone. Tables compare by schema and name,
    // so the check covers which tables are there and their order.
    const QList<TableMetadata> before = input;
    // The counter is shared by all parameter cases and must start from zero in each.
    g_warnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler(countWarnings);
    const QList<TableMetadata> sorted = TableDependencySorter::sortForInsert(input);
    // The old handler goes back before the first expectation, so later Qt messages take their
    // normal way again.
    qInstallMessageHandler(previous);

    QStringList names;
    for (const TableMetadata &table : sorted) {
        names.append(table.getFullQualifiedName());
    }
    QStringList expected;
    for (const char *name : c.expected) {
        expected.append(QString::fromLatin1(name));
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(g_warnings, c.warns ? 1 : 0);
    EXPECT_EQ(input, before);
}

// Tables that can't be ordered follow the sorted ones in input order: with A and B referring to
// each other, C comes first, then A, B. D only depends on that cycle but waits with it, giving C,
// D, A, B. A reference to the table itself or to one outside the input holds nothing back, and
// "ORDERS" finds "Orders".
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, SortForInsert,
    testing::Values(
        SortCase{"empty", {}, {}, false}, SortCase{"single", {{"A", {"B"}}}, {"A"}, false},
        SortCase{"chain",
                 {{"ORDER_LINES", {"ORDERS"}}, {"ORDERS", {"CUSTOMERS"}}, {"CUSTOMERS", {}}},
                 {"CUSTOMERS", "ORDERS", "ORDER_LINES"},
                 false},
        SortCase{"self reference", {{"EMP", {"EMP"}}, {"DEPT", {}}}, {"EMP", "DEPT"}, false},
        SortCase{"cycle of two after the rest", {{"A", {"B"}}, {"B", {"A"}}, {"C", {}}}, {"C", "A", "B"}, true},
        SortCase{"dependant of a cycle appended in input order",
                 {{"D", {"A"}}, {"A", {"B"}}, {"B", {"A"}}, {"C", {}}},
                 {"C", "D", "A", "B"},
                 true},
        SortCase{"three columns to one parent",
                 {{"CHILD", {"PARENT", "PARENT", "PARENT"}}, {"PARENT", {}}},
                 {"PARENT", "CHILD"},
                 false},
        SortCase{"parent outside the selection", {{"CHILD", {"ELSEWHERE"}}, {"OTHER", {}}}, {"CHILD", "OTHER"}, false},
        SortCase{"case", {{"lines", {"ORDERS"}}, {"Orders", {}}}, {"Orders", "lines"}, false},
        SortCase{"blanks around a name are part of it",
                 {{" LEAD", {"LEAD"}}, {"LEAD ", {" LEAD"}}, {"LEAD", {}}},
                 {"LEAD", " LEAD", "LEAD "},
                 false},
        SortCase{"same name in two schemas", {{"S1.T", {}}, {"S2.T", {"P"}}, {"P", {}}}, {"P", "S2.T", "S1.T"}, true}),
    [](const testing::TestParamInfo<SortCase> &info) {
        // GoogleTest doesn't allow spaces in parameter names, so "self reference" becomes
        // "self_reference". The cast is needed because isalnum is undefined for negative char
        // values.
        std::string name = info.param.label;
        for (char &ch : name) {
            if (!isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return name;
    });

} // namespace

// The input starts with the deepest table, so returning it unsorted fails. The child with two
// parents has to wait for both payment_old and audit.
TEST(SortForInsertParents, APartitionOrInheritingChildComesAfterItsParents) {
    TableMetadata sub(QString(), QStringLiteral("payment_2024_02_a"));
    sub.setParentTables({QStringLiteral("payment_2024_02")});
    TableMetadata partition(QString(), QStringLiteral("payment_2024_02"));
    partition.setParentTables({QStringLiteral("payment")});
    TableMetadata child(QString(), QStringLiteral("payment_old_2019"));
    child.setParentTables({QStringLiteral("payment_old"), QStringLiteral("audit")});
    const QList<TableMetadata> sorted = TableDependencySorter::sortForInsert(
        {sub, child, partition, TableMetadata(QString(), QStringLiteral("payment")),
         TableMetadata(QString(), QStringLiteral("payment_old")), TableMetadata(QString(), QStringLiteral("audit"))});
    QStringList names;
    for (const TableMetadata &table : sorted)
        names << table.getTableName();
    // The three roots keep their input order. payment_2024_02 comes before payment_old_2019,
    // although the input has them the other way round, because its one parent is placed earlier
    // than audit, the last parent of the other.
    EXPECT_EQ(names, (QStringList{"payment", "payment_old", "audit", "payment_2024_02", "payment_old_2019",
                                  "payment_2024_02_a"}));
}
