#pragma once

#include "db/Connection.h"
#include "db/DbError.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace palvorenth::db {

// What a connection offers besides the per-table metadata listings where its driver can read a whole
// schema at once: the rows of one per-table listing (getColumns with every column, getPrimaryKeys,
// getImportedKeys, getIndexInfo neither unique-only nor approximate) for every table of `schema` in one
// round trip, or for the tables named in `tables` (exact names) when it is not empty. A null schema does
// not narrow the search, as in the per-table listings. The rows of one table come in the order its
// per-table listing gives them; rows are told apart by TABLE_NAME (FKTABLE_NAME for imported keys).
// Relations lists TABLE_NAME of every relation of the schema that a query can name (tables of every
// kind, views, sequences), for answering "does it exist" for many tables at once; it needs a schema.
//
// A connection that cannot (a pooled connection whose driver has no such listing) raises DbError with
// SQLSTATE 0A000, so that callers go table by table instead.
class SchemaListings {
public:
    enum class Kind { Columns, PrimaryKeys, ImportedKeys, IndexInfo, Relations };

    virtual ~SchemaListings() = default;
    virtual std::unique_ptr<ResultSet> getSchemaListing(Kind kind, const QString &catalog, const QString &schema,
                                                        const QStringList &tables) = 0;

    // The connection's schema-wide listings, or nullptr when it has none.
    static SchemaListings *of(Connection &connection) { return dynamic_cast<SchemaListings *>(&connection); }

    static DbError unsupported(const QString &driverName) {
        return DbError(QStringLiteral("The %1 driver lists metadata table by table only").arg(driverName),
                       QStringLiteral("0A000"));
    }
};

} // namespace palvorenth::db
