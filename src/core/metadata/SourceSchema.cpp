/*
 * Reads the source tables over a connection from ConnectionManager and narrows such a list to the
 * names a profile selects. Selection works only on the list passed in and needs no database. Each
 * distinct name is tried from the strictest match to the loosest and ends as a chosen table, a
 * missing name or an ambiguity. The two text functions then turn case matches and ambiguities into
 * messages, while missing names stay a plain list in the Selection.
 */
#include "metadata/SourceSchema.h"

#include "db/ConnectionManager.h"
#include "metadata/SchemaExtractor.h"

#include <QHash>
#include <QSet>

namespace palvorenth {

QList<TableMetadata> SourceSchema::fetchTables(const ConnectionConfig &source, const QString &excludePatterns,
                                               SchemaExtractor::SchemaExtractionListener *listener) {
    auto connection = ConnectionManager::getConnection(source, QStringLiteral("FetchPool"), true);
    return SchemaExtractor::extractTables(*connection, source, excludePatterns, listener);
}

SourceSchema::Selection SourceSchema::selectTables(const QList<TableMetadata> &fetched,
                                                   const QStringList &selectedNames) {
    // Both maps hold positions in fetched, so two spellings that lead to the same table collapse
    // into one entry of chosen. folded keeps every table that shares a case-folded name, which is
    // what reveals an ambiguity.
    QHash<QString, qsizetype> exact;
    QHash<QString, QList<qsizetype>> folded;
    for (qsizetype i = 0; i < fetched.size(); ++i) {
        exact.insert(fetched[i].getTableName(), i);
        folded[fetched[i].getTableName().toCaseFolded()].append(i);
    }
    Selection selection;
    QSet<qsizetype> chosen;
    QSet<QString> seen;
    for (const QString &name : selectedNames) {
        if (seen.contains(name)) {
            continue;
        }
        seen.insert(name);
        if (const auto hit = exact.constFind(name); hit != exact.constEnd()) {
            chosen.insert(*hit);
            continue;
        }
        // A name with blanks around it that no table has as such stands for the name without them.
        const QString trimmed = name.trimmed();
        if (const auto hit = exact.constFind(trimmed); hit != exact.constEnd()) {
            chosen.insert(*hit);
            continue;
        }
        // With tables Orders and ORDERS, the name orders finds two candidates here and is refused,
        // while ORDERS was already taken by the exact lookup.
        const QList<qsizetype> candidates = folded.value(trimmed.toCaseFolded());
        if (candidates.isEmpty()) {
            selection.missing.append(name);
        } else if (candidates.size() == 1) {
            chosen.insert(candidates.first());
            selection.caseMatches.append({name, fetched[candidates.first()].getTableName()});
        } else {
            Ambiguity ambiguity{name, {}};
            for (const qsizetype i : candidates) {
                ambiguity.tables.append(fetched[i].getTableName());
            }
            selection.ambiguous.append(ambiguity);
        }
    }
    // Walking fetched instead of chosen gives schema order, since a QSet has none.
    for (qsizetype i = 0; i < fetched.size(); ++i) {
        if (chosen.contains(i)) {
            selection.tables.append(fetched[i]);
        }
    }
    return selection;
}

QStringList SourceSchema::caseMatchNotes(const Selection &selection) {
    QStringList notes;
    for (const CaseMatch &match : selection.caseMatches) {
        // One arg call fills both places at once, so a table name that itself contains %2 is not
        // substituted again.
        notes.append(QStringLiteral("Selected table %1 is spelled %2 in the source schema; taking %2")
                         .arg(match.selected, match.table));
    }
    return notes;
}

QString SourceSchema::ambiguityProblem(const Selection &selection) {
    QStringList lines;
    for (const Ambiguity &ambiguity : selection.ambiguous) {
        lines.append(QStringLiteral("Selected table %1 matches no table exactly and several without regard to "
                                    "case: %2; select the one meant by its exact name")
                         .arg(ambiguity.selected, ambiguity.tables.join(QStringLiteral(", "))));
    }
    // Empty when nothing is ambiguous.
    return lines.join(QLatin1Char('\n'));
}

} // namespace palvorenth
