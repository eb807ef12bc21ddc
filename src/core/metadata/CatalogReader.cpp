/*
 * Gives the answers of an engine without a dictionary of its own: an empty optional or false,
 * which sends SchemaExtractor to the generic listings and lets it skip the row estimates.
 */
#include "metadata/CatalogReader.h"

namespace palvorenth {

std::optional<QList<TableMetadata>> CatalogReader::extractTables(db::Connection &, const QString &, const QStringList &,
                                                                 SchemaExtractor::SchemaExtractionListener *) const {
    return std::nullopt;
}

bool CatalogReader::refreshTable(db::Connection &, const QString &, TableMetadata &) const {
    return false;
}

std::optional<CatalogReader::RowEstimateQuery> CatalogReader::rowEstimates(const ConnectionConfig &,
                                                                           const QString &) const {
    return std::nullopt;
}

} // namespace palvorenth
