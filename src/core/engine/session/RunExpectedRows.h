#pragma once

#include "engine/CopyTaskConfig.h"
#include "metadata/TableMetadata.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace palvorenth {

class FilterRuleProfile;

// What each table of a run is expected to deliver, as far as known before it is read: nothing for a table
// whose data is skipped, its estimate for a table copied whole, a count made earlier under the same filter,
// and RunTableStatus::UNKNOWN for a filtered table nobody counted. The front ends show a run's waiting tables
// and its time left from it.
class RunExpectedRows {
public:
    struct Inputs {
        std::shared_ptr<FilterRuleProfile> rules;
        std::optional<DatabaseType> sourceType;
        QString sourceSchema;
        bool copyData = true;
        QHash<QString, CopyTaskConfig::KnownRowCount> knownCounts;
    };

    static QHash<QString, qint64> of(const Inputs &inputs, const QList<TableMetadata> &tables);
    static QHash<QString, qint64> of(const CopyTaskConfig &task, const QList<TableMetadata> &tables);
};

} // namespace palvorenth
