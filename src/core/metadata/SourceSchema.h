#pragma once

#include "metadata/SchemaExtractor.h"
#include "metadata/TableMetadata.h"
#include "model/ConnectionConfig.h"

#include <QList>
#include <QStringList>

namespace palvorenth {

// The source tables of a profile, read from the source database as the schema step reads them.
class SourceSchema {
public:
    // Every table of the source schema not excluded by the patterns (the profile's exclusion text). The
    // listener, when given, hears where the read is.
    static QList<TableMetadata> fetchTables(const ConnectionConfig &source, const QString &excludePatterns,
                                            SchemaExtractor::SchemaExtractionListener *listener = nullptr);

    // A selected name that matched a table only without regard to case.
    struct CaseMatch {
        QString selected;
        QString table;
    };
    // A selected name that matches no table exactly and several without regard to case.
    struct Ambiguity {
        QString selected;
        QStringList tables;
    };
    struct Selection {
        QList<TableMetadata> tables; // the selected tables, in the order the schema lists them
        QStringList missing;         // selected names the source does not have
        QList<CaseMatch> caseMatches;
        QList<Ambiguity> ambiguous; // refused: the caller must not guess
    };
    // The profile's selected tables among the fetched ones. A name matches the table spelled exactly so;
    // when no table is, the one table that matches without regard to case (reported in caseMatches); when
    // several do, none (reported in ambiguous). Names selected twice select the table once.
    static Selection selectTables(const QList<TableMetadata> &fetched, const QStringList &selectedNames);

    // One line per case match and per ambiguity, for a user who has to know what was taken or refused.
    static QStringList caseMatchNotes(const Selection &selection);
    static QString ambiguityProblem(const Selection &selection);
};

} // namespace palvorenth
