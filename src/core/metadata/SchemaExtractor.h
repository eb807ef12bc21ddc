#pragma once

#include "metadata/TableMetadata.h"
#include "model/ConnectionConfig.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace palvorenth::db {
class Connection;
}

namespace palvorenth {

// Reads the tables of a source schema with their columns, keys, indexes and row estimates. Oracle with a
// schema is read in five bulk dictionary queries; every other case uses the access layer's metadata
// listings, schema-wide where the driver offers them and table by table otherwise. Stateless; each call works on the
// connection it is given.
class SchemaExtractor {
public:
    // Progress of one extraction. Every call comes on the extracting thread.
    class SchemaExtractionListener {
    public:
        virtual ~SchemaExtractionListener() = default;
        // stage: localised text; current/total: counts of tables; currentName: may be empty.
        virtual void onProgress(const QString &stage, int current, int total, const QString &currentName) = 0;
        virtual void onTableDiscovered(const TableMetadata &table) = 0;
        // A known table received more metadata.
        virtual void onTableUpdated(const TableMetadata &table) { Q_UNUSED(table); }
    };

    SchemaExtractor() = delete;

    static constexpr int FETCH_SIZE = 1000;
    static constexpr int DICTIONARY_QUERY_TIMEOUT_SECONDS = 60;

    // Every table of the configured schema not excluded by the patterns, or only those named in
    // onlyTables (exact names) when it is not empty. Raises db::DbError when the table list cannot be read
    // (or, on Oracle, neither column query works); other failures are logged and leave that part of a
    // table empty. Where the driver lists a whole schema at once (PostgreSQL, MySQL/MariaDB) columns, keys,
    // foreign keys and indexes take one catalogue query each; otherwise they are read table by table.
    static QList<TableMetadata> extractTables(db::Connection &connection, const ConnectionConfig &config,
                                              const QString &exclusionText = QString(),
                                              SchemaExtractionListener *listener = nullptr,
                                              const QStringList &onlyTables = {});

    // Re-reads columns, primary key, foreign-key references and indexes of one table in place; the row
    // estimate stays. On Oracle with a schema a failing query raises db::DbError (the table is then
    // partly refilled); the generic path logs and never raises.
    static void refreshTableColumnsAndMetadata(db::Connection &connection, const ConnectionConfig &config,
                                               TableMetadata &table);

    // The patterns of an exclusion text: pieces between runs of commas, semicolons and white space.
    static QStringList parsePatterns(const QString &text);
    // Whether a table is left out: recycle-bin and system names always, else the first matching pattern
    // ("*" any run, "?" one character, everything else itself; case-insensitive, whole name).
    static bool isExcluded(const QString &tableName, const QStringList &patterns);

    // Generic SQL type code of an Oracle type name.
    static int oracleTypeCode(const QString &typeName);
};

} // namespace palvorenth
