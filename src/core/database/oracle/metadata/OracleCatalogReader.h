#pragma once

#include "metadata/CatalogReader.h"

namespace palvorenth {

// Oracle's tables read from the data dictionary: a whole owner in five bulk queries (one per dictionary
// view, not one per table), one table in four. A schema is an owner, stored in upper case.
class OracleCatalogReader : public CatalogReader {
public:
    QString catalogueSchema(const QString &schema) const override { return schema.toUpper(); }
    std::optional<QList<TableMetadata>>
    extractTables(db::Connection &connection, const QString &schema, const QStringList &patterns,
                  SchemaExtractor::SchemaExtractionListener *listener) const override;
    bool refreshTable(db::Connection &connection, const QString &schema, TableMetadata &table) const override;

    // Generic SQL type code of an Oracle type name.
    static int typeCode(const QString &typeName);
};

} // namespace palvorenth
