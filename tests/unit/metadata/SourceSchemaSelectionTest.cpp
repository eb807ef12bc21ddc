/*
 * Runs SourceSchema::selectTables on a small fixed schema and checks how each requested name is
 * settled: by exact spelling, without its padding, by a single match in another case, or not at
 * all. A table of cases holds the request and the four outcomes, and one loop flattens the
 * returned selection into string lists to compare with them. A second test passes a refused
 * selection to ambiguityProblem and looks for the candidates in its text.
 */
#include "metadata/SourceSchema.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace palvorenth;

namespace {

QList<TableMetadata> schemaOf(const QStringList &names) {
    QList<TableMetadata> tables;
    for (const QString &name : names) {
        tables.append(TableMetadata(QStringLiteral("shop"), name));
    }
    return tables;
}

QStringList namesOf(const QList<TableMetadata> &tables) {
    QStringList names;
    for (const TableMetadata &table : tables) {
        names.append(table.getTableName());
    }
    return names;
}

} // namespace

TEST(SourceSchemaSelection, ExactNamesFirstThenOneCaseInsensitiveMatchElseRefused) {
    // The twins dup/Dup, Mixed/MIXED and " lead"/"lead" make exact spelling matter, while "Orders"
    // has no twin and can be reached through another case. The order counts too: results follow
    // the schema, so asking for {"Dup", "dup"} gives {"dup", "Dup"}.
    const QList<TableMetadata> schema =
        schemaOf({"dup", "Dup", "Orders", "order lines", "a,b", "Mixed", "MIXED", " lead", "lead"});
    struct Case {
        const char *what;
        QStringList selected;
        QStringList tables;
        QStringList missing;
        QStringList caseTaken; // "selected>table"
        QStringList ambiguous; // selected names refused
    } cases[] = {
        {"exact name never takes its case twin", {"dup"}, {"dup"}, {}, {}, {}},
        {"both twins when both are named", {"Dup", "dup"}, {"dup", "Dup"}, {}, {}, {}},
        {"one case-insensitive match is taken and noted", {"orders"}, {"Orders"}, {}, {"orders>Orders"}, {}},
        {"spaces and commas are part of a name", {"order lines", "a,b"}, {"order lines", "a,b"}, {}, {}, {}},
        {"several case-insensitive matches are refused", {"mixed"}, {}, {}, {}, {"mixed"}},
        {"exact match wins over several twins", {"MIXED"}, {"MIXED"}, {}, {}, {}},
        {"unknown names are missing", {"nowhere", "Orders"}, {"Orders"}, {"nowhere"}, {}, {}},
        {"a repeated name selects once", {"Orders", "Orders"}, {"Orders"}, {}, {}, {}},
        {"blanks around a name are part of it", {" lead"}, {" lead"}, {}, {}, {}},
        {"the name without its blanks", {"lead"}, {"lead"}, {}, {}, {}},
        {"padding no table has stands for the bare name", {" Orders  "}, {"Orders"}, {}, {}, {}},
        {"padding and another case", {" orders"}, {"Orders"}, {}, {" orders>Orders"}, {}},
        {"nothing selected", {}, {}, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const SourceSchema::Selection selection = SourceSchema::selectTables(schema, c.selected);
        EXPECT_EQ(namesOf(selection.tables), c.tables);
        EXPECT_EQ(selection.missing, c.missing);
        // Each match is joined into one string such as "orders>Orders", so a single list
        // comparison covers both names and their order.
        QStringList taken;
        for (const auto &match : selection.caseMatches) {
            taken.append(match.selected + QLatin1Char('>') + match.table);
        }
        EXPECT_EQ(taken, c.caseTaken);
        QStringList refused;
        for (const auto &ambiguity : selection.ambiguous) {
            refused.append(ambiguity.selected);
        }
        EXPECT_EQ(refused, c.ambiguous);
    }
}

TEST(SourceSchemaSelection, AmbiguityMessageListsEveryCandidate) {
    // "mixed" equals none of the three spellings exactly, so no exact match can settle the request
    // and all three stay candidates.
    const auto selection = SourceSchema::selectTables(schemaOf({"Mixed", "MIXED", "mixeD"}), {"mixed"});
    const QString problem = SourceSchema::ambiguityProblem(selection);
    for (const char *name : {"Mixed", "MIXED", "mixeD"}) {
        EXPECT_TRUE(problem.contains(QLatin1String(name))) << problem.toStdString();
    }
    // A selection without refused names gives an empty text.
    EXPECT_TRUE(SourceSchema::ambiguityProblem(SourceSchema::selectTables(schemaOf({"a"}), {"a"})).isEmpty());
}
