#pragma once

#include "database/common/engine/AbstractCopyEngine.h"

namespace palvorenth {

// The copy run with Oracle as target.
class OracleCopyEngine : public AbstractCopyEngine {
public:
    OracleCopyEngine(const CopyTaskConfig &config, ProgressCallback progressListener,
                   std::shared_ptr<ErrorResolutionHandler> errorResolutionHandler)
        : OracleCopyEngine(config, std::move(progressListener), std::move(errorResolutionHandler),
                         CopyRunServices::standard()) {}
    OracleCopyEngine(const CopyTaskConfig &config, ProgressCallback progressListener,
                   std::shared_ptr<ErrorResolutionHandler> errorResolutionHandler, CopyRunServices services);

    QString getEngineName() const override { return QStringLiteral("OracleCopyEngine"); }

};

} // namespace palvorenth
