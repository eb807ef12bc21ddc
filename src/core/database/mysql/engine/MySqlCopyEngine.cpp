#include "database/mysql/engine/MySqlCopyEngine.h"

#include "database/common/dialect/DatabaseDialect.h"

namespace palvorenth {

MySqlCopyEngine::MySqlCopyEngine(const CopyTaskConfig &config, ProgressCallback progressListener,
                               std::shared_ptr<ErrorResolutionHandler> errorResolutionHandler,
                               CopyRunServices services)
    : AbstractCopyEngine(config, std::move(progressListener), std::move(errorResolutionHandler), std::move(services)) {}

QString MySqlCopyEngine::generateIndexTargetClause(const DatabaseDialect &targetDialect, const QString &,
                                                   const QString &indexName) const {
    return QStringLiteral("INDEX ") + targetDialect.quoteIdentifier(indexName);
}

} // namespace palvorenth
