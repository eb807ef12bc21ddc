#pragma once

#include "database/common/engine/AbstractCopyEngine.h"

namespace palvorenth {

// The copy run with PostgreSql as target.
class PostgreSqlCopyEngine : public AbstractCopyEngine {
public:
    PostgreSqlCopyEngine(const CopyTaskConfig &config, ProgressCallback progressListener,
                   std::shared_ptr<ErrorResolutionHandler> errorResolutionHandler)
        : PostgreSqlCopyEngine(config, std::move(progressListener), std::move(errorResolutionHandler),
                         CopyRunServices::standard()) {}
    PostgreSqlCopyEngine(const CopyTaskConfig &config, ProgressCallback progressListener,
                   std::shared_ptr<ErrorResolutionHandler> errorResolutionHandler, CopyRunServices services);

    QString getEngineName() const override { return QStringLiteral("PostgreSqlCopyEngine"); }

protected:
    // Re-creating an index that the table definition already brought along is no error here.
    QString generateIndexTargetClause(const DatabaseDialect &targetDialect, const QString &targetSchema,
                                      const QString &indexName) const override;
};

} // namespace palvorenth
