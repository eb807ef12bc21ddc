#pragma once

#include "metadata/TableMetadata.h"
#include "model/ConnectionConfig.h"

#include <QList>
#include <QStringList>

namespace palvorenth {

// The source tables of a profile, read from the source database as the schema step reads them.
class SourceSchema {
public:
    // Every table of the source schema not excluded by the patterns (the profile's exclusion text).
    static QList<TableMetadata> fetchTables(const ConnectionConfig &source, const QString &excludePatterns);

    struct Selection {
        QList<TableMetadata> tables; // the selected tables, in the order the schema lists them
        QStringList missing;         // selected names the source does not have
    };
    // The profile's selected tables among the fetched ones (names compared without regard to case, as the
    // selection step matches them).
    static Selection selectTables(const QList<TableMetadata> &fetched, const QStringList &selectedNames);
};

} // namespace palvorenth
