/*
 * Binds the shared copy run of AbstractCopyEngine to SQL Server, adding only construction and a
 * name.
 */
#pragma once

#include "engine/AbstractCopyEngine.h"

namespace palvorenth {

// The copy run with SqlServer as target.
class SqlServerCopyEngine : public AbstractCopyEngine {
public:
    // Delegates to the constructor below with CopyRunServices::standard(), so both ways of
    // building the engine end in the same base initialisation; a caller with its own services uses
    // the other one.
    SqlServerCopyEngine(const CopyTaskConfig &config, ProgressCallback progressListener,
                        std::shared_ptr<ErrorResolutionHandler> errorResolutionHandler)
        : SqlServerCopyEngine(config, std::move(progressListener), std::move(errorResolutionHandler),
                              CopyRunServices::standard()) {}
    SqlServerCopyEngine(const CopyTaskConfig &config, ProgressCallback progressListener,
                        std::shared_ptr<ErrorResolutionHandler> errorResolutionHandler, CopyRunServices services);

    QString getEngineName() const override { return QStringLiteral("SqlServerCopyEngine"); }
};

} // namespace palvorenth
