#pragma once

#include "engine/CopyEngine.h"
#include "engine/CopyRunReporter.h"
#include "engine/CopyRunServices.h"

#include <memory>

namespace palvorenth {

class CopyTaskConfig;

// Makes the copy engine for a task, chosen by the target's engine (Oracle when it names none).
class CopyEngineFactory {
public:
    CopyEngineFactory() = delete;
    // A null task raises std::invalid_argument.
    static std::unique_ptr<CopyEngine> createEngine(const CopyTaskConfig *config,
                                                    CopyRunReporter::ProgressCallback progressListener,
                                                    std::shared_ptr<ErrorResolutionHandler> handler = nullptr);
    static std::unique_ptr<CopyEngine> createEngine(const CopyTaskConfig *config,
                                                    CopyRunReporter::ProgressCallback progressListener,
                                                    std::shared_ptr<ErrorResolutionHandler> handler,
                                                    CopyRunServices services);
};

} // namespace palvorenth
