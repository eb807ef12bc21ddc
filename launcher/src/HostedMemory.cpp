/*
 * Serves the launcher's containers from malloc and free.
 */
#include "Memory.h"

#include <stdlib.h>

namespace palvorenth::launcher {

void *allocateMemory(size_t size) {
    // malloc(0) may return null, which would look like a failed allocation.
    return malloc(size == 0 ? 1 : size);
}

void releaseMemory(void *memory) {
    free(memory);
}

} // namespace palvorenth::launcher
