#include "database/postgres/engine/PostgreSqlCopyEngine.h"

#include "database/common/dialect/DatabaseDialect.h"

namespace palvorenth {

PostgreSqlCopyEngine::PostgreSqlCopyEngine(const CopyTaskConfig &config, ProgressCallback progressListener,
                               std::shared_ptr<ErrorResolutionHandler> errorResolutionHandler,
                               CopyRunServices services)
    : AbstractCopyEngine(config, std::move(progressListener), std::move(errorResolutionHandler), std::move(services)) {}

QString PostgreSqlCopyEngine::generateIndexTargetClause(const DatabaseDialect &targetDialect, const QString &,
                                                        const QString &indexName) const {
    return QStringLiteral("INDEX IF NOT EXISTS ") + targetDialect.quoteIdentifier(indexName);
}

} // namespace palvorenth
