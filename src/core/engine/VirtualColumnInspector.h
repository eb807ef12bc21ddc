#pragma once

#include <QString>

namespace palvorenth {

namespace db {
class Connection;
}
class DatabaseDialect;
class TableMetadata;

// Marks the generated (virtual, stored or computed) columns of a table by asking the target's catalogue,
// so that the insert leaves them out and the target computes them. The dialect supplies the query.
class VirtualColumnInspector {
public:
    // Does nothing when a column is already marked, when neither schema is known, or when the dialect has
    // no query. Errors are logged at debug level and leave the columns as they were.
    static void inspect(db::Connection &target, const DatabaseDialect &targetDialect, TableMetadata &table,
                        const QString &sourceSchema, const QString &targetSchema);
};

} // namespace palvorenth
