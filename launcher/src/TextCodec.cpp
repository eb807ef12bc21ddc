/*
 * Turns raw UTF-8 bytes into UTF-16 text and strips white space from the ends of such text.
 * Decoding does not stop at malformed input: it marks the byte and resumes at the next one. The
 * functions share no state and can be called in any order.
 */
#include "TextCodec.h"

namespace palvorenth::launcher {

namespace {

constexpr char16_t REPLACEMENT = 0xFFFD;

bool isContinuation(uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

} // namespace

WideString TextCodec::fromUtf8(const uint8_t *bytes, size_t size) {
    WideString text;
    size_t i = 0;
    while (i < size) {
        const uint8_t lead = bytes[i];
        if (lead < 0x80) {
            text.append(static_cast<char16_t>(lead));
            ++i;
            continue;
        }
        // A count still at zero after the range checks marks a byte that cannot start a sequence:
        // a stray continuation byte, C0, C1 or anything above F4.
        size_t count = 0;
        uint32_t codePoint = 0;
        uint32_t minimum = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            count = 1;
            codePoint = lead & 0x1F;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            count = 2;
            codePoint = lead & 0x0F;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            count = 3;
            codePoint = lead & 0x07;
            minimum = 0x10000;
        }
        // The last continuation byte must lie inside the buffer, so a sequence cut off at the end
        // is invalid and the loop never reads past size.
        bool valid = count > 0 && i + count < size;
        for (size_t k = 1; valid && k <= count; ++k) {
            if (!isContinuation(bytes[i + k])) {
                valid = false;
            } else {
                codePoint = (codePoint << 6) | (bytes[i + k] & 0x3F);
            }
        }
        // Overlong forms, encoded surrogates and values past U+10FFFF are not UTF-8.
        if (valid && (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))) {
            valid = false;
        }
        // Just one byte is consumed, so valid text right after a broken sequence survives: E2 82
        // 41 gives U+FFFD, U+FFFD, "A".
        if (!valid) {
            text.append(REPLACEMENT);
            ++i;
            continue;
        }
        // Beyond the basic plane a surrogate pair is needed. For U+1F600 the remainder is 0xF600,
        // which gives D83D and DE00.
        if (codePoint >= 0x10000) {
            codePoint -= 0x10000;
            text.append(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
            text.append(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
        } else {
            text.append(static_cast<char16_t>(codePoint));
        }
        i += count + 1;
    }
    return text;
}

bool TextCodec::isWhiteSpace(char16_t c) noexcept {
    switch (c) {
    case u'\t':
    case u'\n':
    case 0x000B:
    case 0x000C:
    case u'\r':
    case u' ':
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

WideString TextCodec::trimmed(const WideString &text) {
    // For text that is all white space, start reaches end, the second loop does not run and the
    // result is empty.
    size_t start = 0;
    size_t end = text.length();
    while (start < end && isWhiteSpace(text[start])) {
        ++start;
    }
    while (end > start && isWhiteSpace(text[end - 1])) {
        --end;
    }
    return text.mid(start, end - start);
}

} // namespace palvorenth::launcher
