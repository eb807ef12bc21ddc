#pragma once

#include "database/common/engine/AbstractCopyEngine.h"

namespace palvorenth {

// The copy run with MySql as target.
class MySqlCopyEngine : public AbstractCopyEngine {
public:
    MySqlCopyEngine(const CopyTaskConfig &config, ProgressCallback progressListener,
                   std::shared_ptr<ErrorResolutionHandler> errorResolutionHandler)
        : MySqlCopyEngine(config, std::move(progressListener), std::move(errorResolutionHandler),
                         CopyRunServices::standard()) {}
    MySqlCopyEngine(const CopyTaskConfig &config, ProgressCallback progressListener,
                   std::shared_ptr<ErrorResolutionHandler> errorResolutionHandler, CopyRunServices services);

    QString getEngineName() const override { return QStringLiteral("MySqlCopyEngine"); }

protected:
    QString generateIndexTargetClause(const DatabaseDialect &targetDialect, const QString &targetSchema,
                                      const QString &indexName) const override;
};

} // namespace palvorenth
