/*
 * Passes the configuration, listener, error handler and services on to AbstractCopyEngine; the
 * last three are moved, so the parameters are spent once the base is built.
 */
#include "database/sqlserver/engine/SqlServerCopyEngine.h"

#include "database/common/dialect/DatabaseDialect.h"

namespace palvorenth {

SqlServerCopyEngine::SqlServerCopyEngine(const CopyTaskConfig &config, ProgressCallback progressListener,
                                         std::shared_ptr<ErrorResolutionHandler> errorResolutionHandler,
                                         CopyRunServices services)
    : AbstractCopyEngine(config, std::move(progressListener), std::move(errorResolutionHandler), std::move(services)) {}

} // namespace palvorenth
