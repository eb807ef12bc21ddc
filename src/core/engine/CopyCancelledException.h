#pragma once

#include <stdexcept>

namespace palvorenth {

// Raised at a cancel point once the run's cancel flag is set; leaves the phases like any other error.
class CopyCancelledException : public std::runtime_error {
public:
    CopyCancelledException() : std::runtime_error("Task cancelled by user") {}
};

} // namespace palvorenth
