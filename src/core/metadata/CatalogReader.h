#pragma once

#include "metadata/SchemaExtractor.h"
#include "metadata/TableMetadata.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace palvorenth::db {
class Connection;
}

namespace palvorenth {

// What reading a schema's tables takes that differs by engine: how the catalogue stores a schema's name,
// which relation kinds are tables, the engine's own dictionary where it has one, and the queries for row
// estimates and inheritance. One shared, stateless instance per engine (CatalogReaderFactory); the rest of
// the reading goes through the access layer's metadata listings.
class CatalogReader {
public:
    virtual ~CatalogReader() = default;

    // The (trimmed, non-blank) schema name as the catalogue stores it. Default: unchanged.
    virtual QString catalogueSchema(const QString &schema) const { return schema; }
    // The table kinds a schema listing asks for. Default: "TABLE".
    virtual QStringList tableTypes() const { return {QStringLiteral("TABLE")}; }
    // The schema's tables read from the engine's own dictionary, or nothing where the listings are used
    // (a null schema among them). Default: nothing.
    virtual std::optional<QList<TableMetadata>>
    extractTables(db::Connection &connection, const QString &schema, const QStringList &patterns,
                  SchemaExtractor::SchemaExtractionListener *listener) const;
    // Refills one table's columns, keys and indexes from the engine's own dictionary; false where the
    // listings are used. Default: false.
    virtual bool refreshTable(db::Connection &connection, const QString &schema, TableMetadata &table) const;

    // A query of (table name, estimated rows) with one text parameter.
    struct RowEstimateQuery {
        QString sql;
        QString parameter;
    };
    // The estimate query for the schema (null where blank) of a connection configured so, or nothing.
    // Default: nothing.
    virtual std::optional<RowEstimateQuery> rowEstimates(const ConnectionConfig &config, const QString &schema) const;
    // A query of (table, parent) rows, parameter the schema: each partition or inheriting child with its
    // parents in the schema, in inheritance order. Null where tables do not inherit. Default: null.
    virtual QString parentTablesSql() const { return {}; }
};

} // namespace palvorenth
