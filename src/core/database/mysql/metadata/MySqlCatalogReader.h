#pragma once

#include "metadata/CatalogReader.h"

namespace palvorenth {

// MySQL and MariaDB: row estimates from information_schema.tables of the configured database.
class MySqlCatalogReader : public CatalogReader {
public:
    std::optional<RowEstimateQuery> rowEstimates(const ConnectionConfig &config, const QString &schema) const override;
};

} // namespace palvorenth
