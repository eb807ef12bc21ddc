// The few runtime functions that the compiler may call on its own. The Windows build links no C or
// C++ runtime (its import table names kernel32.dll alone), so they are defined here. Compiled with
// -fno-tree-loop-distribute-patterns so these loops are not turned back into calls to themselves.
#include "Memory.h"

#include <stddef.h>

extern "C" {

void *memcpy(void *destination, const void *source, size_t size) {
    auto *to = static_cast<unsigned char *>(destination);
    const auto *from = static_cast<const unsigned char *>(source);
    while (size-- > 0) {
        *to++ = *from++;
    }
    return destination;
}

void *memmove(void *destination, const void *source, size_t size) {
    auto *to = static_cast<unsigned char *>(destination);
    const auto *from = static_cast<const unsigned char *>(source);
    if (to < from) {
        while (size-- > 0) {
            *to++ = *from++;
        }
    } else {
        while (size-- > 0) {
            to[size] = from[size];
        }
    }
    return destination;
}

void *memset(void *destination, int value, size_t size) {
    auto *to = static_cast<unsigned char *>(destination);
    while (size-- > 0) {
        *to++ = static_cast<unsigned char>(value);
    }
    return destination;
}

int memcmp(const void *first, const void *second, size_t size) {
    const auto *a = static_cast<const unsigned char *>(first);
    const auto *b = static_cast<const unsigned char *>(second);
    for (size_t i = 0; i < size; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

// Only reachable through a broken object; stop rather than jump into nowhere.
void __cxa_pure_virtual() {
    __builtin_trap();
}

} // extern "C"

// Referenced by virtual destructors even though the launcher never deletes through them.
void operator delete(void *memory) noexcept {
    palvorenth::launcher::releaseMemory(memory);
}

void operator delete(void *memory, size_t) noexcept {
    palvorenth::launcher::releaseMemory(memory);
}
