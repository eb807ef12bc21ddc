#pragma once

#include <QString>

namespace palvorenth {

namespace db {
class Connection;
}
class TableMetadata;

// Marks the generated (virtual, stored or computed) columns of a table by asking the target's catalogue,
// so that the insert leaves them out and the target computes them. Each engine supplies its own query.
class VirtualColumnInspector {
public:
    enum class NameCase { Unchanged, Upper, Lower };

    struct CatalogQuery {
        QString sql;             // two text parameters: schema, table
        NameCase nameCase;       // how both parameters are transformed first
        QString resultColumn;    // the column holding a generated column's name
        QString detectedLine;    // information line; %1 table, %2 column
        QString failureLine;     // debug line on an error; %1 table, %2 message (either may be left out)
    };

    // Does nothing when a column is already marked, or when neither schema is known. Errors are logged at
    // debug level and leave the columns as they were.
    static void inspect(db::Connection &target, TableMetadata &table, const QString &sourceSchema,
                        const QString &targetSchema, const CatalogQuery &query);
};

} // namespace palvorenth
