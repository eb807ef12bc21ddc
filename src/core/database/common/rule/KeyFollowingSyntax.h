#pragma once

#include <QString>

namespace palvorenth {

// The words an engine needs for the queries that follow foreign keys: a recursive common table expression
// computes the rows of a key cycle (or a self-reference) to a fixed point. Engines differ only in text.
struct KeyFollowingSyntax {
    // Opens a recursive WITH ("WITH RECURSIVE " or "WITH ").
    const char *recursiveWith;
    // An expression as text, %1 the expression: rows of several tables share one key column of this type.
    const char *castToText;
    // Joins the anchor and the recursive member; "UNION" drops repeated rows, which ends the recursion.
    const char *recursiveUnion;
    // After a recursive member that cannot drop repeats: stops a path at a row it already holds; %1 the
    // key columns. Empty where the union ends the recursion itself.
    const char *cycleClause;
    // A WITH may open a subquery (so the clause stays one WHERE expression).
    bool withInSubquery;
    // (a, b) IN (SELECT x, y ...) is understood.
    bool rowValueIn;

    QString castText(const QString &expression) const { return QString::fromLatin1(castToText).arg(expression); }
};

} // namespace palvorenth
