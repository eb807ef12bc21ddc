#pragma once

#include <stddef.h>

namespace palvorenth::launcher {

// Heap access for the launcher's own containers. The Windows build links no C runtime, so these
// come from the process heap there and from malloc in the hosted test build.
// allocateMemory returns null when the request cannot be met; callers decide what that means.
void *allocateMemory(size_t size);
void releaseMemory(void *memory);

} // namespace palvorenth::launcher
