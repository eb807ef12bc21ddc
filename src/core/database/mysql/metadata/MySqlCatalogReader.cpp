/*
 * Supplies the query for estimated row counts per table, bound to the configured database name and
 * not to the schema argument.
 */
#include "database/mysql/metadata/MySqlCatalogReader.h"

namespace palvorenth {

namespace {

const QString MYSQL_ROW_ESTIMATES =
    QStringLiteral("SELECT table_name, table_rows FROM information_schema.tables WHERE table_schema = ?");

} // namespace

std::optional<CatalogReader::RowEstimateQuery> MySqlCatalogReader::rowEstimates(const ConnectionConfig &config,
                                                                                const QString &) const {
    // Only a null name yields no query; an empty, non-null one is still bound.
    if (config.getDatabaseName().isNull())
        return std::nullopt;
    return RowEstimateQuery{MYSQL_ROW_ESTIMATES, config.getDatabaseName()};
}

} // namespace palvorenth
