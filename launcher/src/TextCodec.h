#pragma once

#include "WideString.h"

#include <stddef.h>
#include <stdint.h>

namespace palvorenth::launcher {

class TextCodec {
public:
    // Decodes UTF-8; every byte that does not start a valid sequence becomes one U+FFFD, so output
    // in another encoding still shows up instead of being dropped.
    static WideString fromUtf8(const uint8_t *bytes, size_t size);

    // Unicode white space (the ASCII set, NEL, NBSP and the Unicode space separators).
    static bool isWhiteSpace(char16_t character) noexcept;

    // The text without white space at either end.
    static WideString trimmed(const WideString &text);
};

} // namespace palvorenth::launcher
