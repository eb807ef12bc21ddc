/*
 * Picks the concrete CopyEngine from the database type in the task's target settings and passes it
 * the listener, handler and services. The overload without services supplies
 * CopyRunServices::standard() and delegates, so the choice is made in one place. The caller owns
 * the returned engine.
 */
#include "engine/CopyEngineFactory.h"

#include "database/mysql/engine/MySqlCopyEngine.h"
#include "database/oracle/engine/OracleCopyEngine.h"
#include "database/postgres/engine/PostgreSqlCopyEngine.h"
#include "database/sqlserver/engine/SqlServerCopyEngine.h"
#include "engine/CopyTaskConfig.h"

#include <stdexcept>

namespace palvorenth {

std::unique_ptr<CopyEngine> CopyEngineFactory::createEngine(const CopyTaskConfig *config,
                                                            CopyRunReporter::ProgressCallback progressListener,
                                                            std::shared_ptr<ErrorResolutionHandler> handler) {
    // Tested here too, so that a null task raises before the standard services are requested.
    if (!config)
        throw std::invalid_argument("CopyTaskConfig and TargetConfig must not be null");
    return createEngine(config, std::move(progressListener), std::move(handler), CopyRunServices::standard());
}

std::unique_ptr<CopyEngine> CopyEngineFactory::createEngine(const CopyTaskConfig *config,
                                                            CopyRunReporter::ProgressCallback progressListener,
                                                            std::shared_ptr<ErrorResolutionHandler> handler,
                                                            CopyRunServices services) {
    // The task always carries target settings; only the task itself can be missing.
    if (!config)
        throw std::invalid_argument("CopyTaskConfig and TargetConfig must not be null");
    // An empty optional compares unequal to every enumerator, so a target without a type passes
    // all three tests below and needs no check of its own.
    const std::optional<DatabaseType> type = config->getTargetConfig().getDatabaseType();
    if (type == DatabaseType::POSTGRESQL)
        return std::make_unique<PostgreSqlCopyEngine>(*config, std::move(progressListener), std::move(handler),
                                                      std::move(services));
    if (type == DatabaseType::MYSQL)
        return std::make_unique<MySqlCopyEngine>(*config, std::move(progressListener), std::move(handler),
                                                 std::move(services));
    if (type == DatabaseType::SQL_SERVER)
        return std::make_unique<SqlServerCopyEngine>(*config, std::move(progressListener), std::move(handler),
                                                     std::move(services));
    // The fallback raises no error: a database type added without its own branch above would
    // silently get the Oracle engine.
    return std::make_unique<OracleCopyEngine>(*config, std::move(progressListener), std::move(handler),
                                              std::move(services));
}

} // namespace palvorenth
