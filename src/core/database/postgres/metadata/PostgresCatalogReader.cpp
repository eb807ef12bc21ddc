#include "database/postgres/metadata/PostgresCatalogReader.h"

namespace palvorenth {

namespace {

const QString POSTGRES_ROW_ESTIMATES = QStringLiteral(
    "SELECT c.relname, c.reltuples::bigint FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE "
    "n.nspname = ? AND c.relkind = 'r'");
// Each partition or inheriting child of the schema with its parents in the schema, in inheritance order.
const QString POSTGRES_PARENT_TABLES = QStringLiteral(
    "SELECT c.relname, p.relname FROM pg_inherits i JOIN pg_class c ON c.oid = i.inhrelid JOIN pg_class p ON p.oid = "
    "i.inhparent JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = ? AND p.relnamespace = n.oid AND "
    "c.relkind IN ('r', 'p') ORDER BY c.relname, i.inhseqno");

} // namespace

QStringList PostgresCatalogReader::tableTypes() const {
    // PostgreSQL lists a partitioned table apart from the ordinary ones.
    return {QStringLiteral("TABLE"), QStringLiteral("PARTITIONED TABLE")};
}

std::optional<CatalogReader::RowEstimateQuery> PostgresCatalogReader::rowEstimates(const ConnectionConfig &,
                                                                                   const QString &schema) const {
    if (schema.isNull())
        return std::nullopt;
    return RowEstimateQuery{POSTGRES_ROW_ESTIMATES, schema};
}

QString PostgresCatalogReader::parentTablesSql() const {
    return POSTGRES_PARENT_TABLES;
}

} // namespace palvorenth
