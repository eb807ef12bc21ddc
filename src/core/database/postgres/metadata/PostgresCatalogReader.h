#pragma once

#include "metadata/CatalogReader.h"

namespace palvorenth {

// PostgreSQL: partitioned tables listed beside the ordinary ones, row estimates from pg_class, parents
// from pg_inherits.
class PostgresCatalogReader : public CatalogReader {
public:
    QStringList tableTypes() const override;
    std::optional<RowEstimateQuery> rowEstimates(const ConnectionConfig &config, const QString &schema) const override;
    QString parentTablesSql() const override;
};

} // namespace palvorenth
