#pragma once

namespace palvorenth {

// The answer to a failed object: go on, go on without asking again, or stop the run.
enum class ErrorResolution { IGNORE, IGNORE_ALL, CANCEL };

} // namespace palvorenth
