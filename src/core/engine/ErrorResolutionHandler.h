#pragma once

#include "engine/ErrorResolution.h"
#include "model/FailedObjectEntry.h"

namespace palvorenth {

// Decides what a copy run does about one failed object. Called on the engine thread, which waits for the
// answer (the dashboard's handler blocks it until the user has chosen).
class ErrorResolutionHandler {
public:
    virtual ~ErrorResolutionHandler() = default;
    virtual ErrorResolution resolveError(const FailedObjectEntry &entry) = 0;
};

} // namespace palvorenth
