/*
 * Stores growable UTF-16 text in a single heap buffer that each string owns alone. Constructors,
 * copies and appends all funnel into the append that takes a length, which asks reserve for room
 * and then writes the characters and a closing NUL. A failed allocation sets a flag that blocks
 * further growth and passes on to copies, so the loss can still be seen at the end of a chain of
 * appends. Until something is appended there is no buffer, and the methods that touch it directly
 * rely on length checks to stay clear of the null pointer.
 */
#include "WideString.h"

#include "Memory.h"

namespace palvorenth::launcher {

namespace {

// Stands in for the missing buffer of a string that has none, so data() can be handed out without
// a null check.
const char16_t EMPTY[1] = {0};

// Maps a UTF-16 code unit so that plain comparison of the mapped values gives code point order:
// surrogates (D800-DFFF) move above the rest of the basic plane (E000-FFFF).
uint32_t codePointRank(char16_t unit) {
    // D800-DFFF maps to F800-FFFF and E000-FFFF maps to D800-F7FF, so the two ranges trade places
    // without overlapping.
    if (unit >= 0xD800 && unit <= 0xDFFF) {
        return static_cast<uint32_t>(unit) + 0x2000;
    }
    if (unit >= 0xE000) {
        return static_cast<uint32_t>(unit) - 0x800;
    }
    return unit;
}

} // namespace

char16_t asciiLower(char16_t character) noexcept {
    return (character >= u'A' && character <= u'Z') ? static_cast<char16_t>(character + 32) : character;
}

size_t WideString::lengthOf(const char16_t *text) noexcept {
    size_t length = 0;
    if (text != nullptr) {
        while (text[length] != 0) {
            ++length;
        }
    }
    return length;
}

WideString::WideString(const char16_t *text) {
    append(text);
}

WideString::WideString(const char16_t *text, size_t length) {
    append(text, length);
}

WideString::WideString(const WideString &other) {
    append(other.data(), other.m_length);
    // A source that lost text makes the copy invalid too, even though the copying itself
    // succeeded.
    m_failed = m_failed || other.m_failed;
}

WideString::WideString(WideString &&other) noexcept
    : m_data(other.m_data), m_length(other.m_length), m_capacity(other.m_capacity), m_failed(other.m_failed) {
    // The source must give up the pointer, or both destructors would release the same buffer. It
    // is left as a valid empty string.
    other.m_data = nullptr;
    other.m_length = 0;
    other.m_capacity = 0;
    other.m_failed = false;
}

WideString &WideString::operator=(const WideString &other) {
    if (this != &other) {
        // The existing buffer is kept for reuse. The failure flag has to be cleared before the
        // append, because reserve refuses to work while it is set.
        m_length = 0;
        m_failed = false;
        // Needed for an empty source: append returns at once for length 0 and would leave the old
        // characters visible through data().
        if (m_data != nullptr) {
            m_data[0] = 0;
        }
        append(other.data(), other.m_length);
        m_failed = m_failed || other.m_failed;
    }
    return *this;
}

WideString &WideString::operator=(WideString &&other) noexcept {
    if (this != &other) {
        releaseMemory(m_data);
        m_data = other.m_data;
        m_length = other.m_length;
        m_capacity = other.m_capacity;
        m_failed = other.m_failed;
        other.m_data = nullptr;
        other.m_length = 0;
        other.m_capacity = 0;
        other.m_failed = false;
    }
    return *this;
}

WideString::~WideString() {
    releaseMemory(m_data);
}

const char16_t *WideString::data() const noexcept {
    return m_data != nullptr ? m_data : EMPTY;
}

// Capacity counts characters without the closing NUL. Growth starts at 16 and doubles, or jumps to
// the requested size if that is larger: from 16, a request for 20 gives 32 and a request for 40
// gives 40.
bool WideString::reserve(size_t capacity) {
    // Refuses even when the text would fit, so nothing is added after a gap left by an earlier
    // failed append.
    if (m_failed) {
        return false;
    }
    if (capacity <= m_capacity) {
        return true;
    }
    size_t grown = m_capacity < 16 ? 16 : m_capacity * 2;
    if (grown < capacity) {
        grown = capacity;
    }
    // One more unit for the terminating NUL; refuse sizes whose byte count would overflow.
    if (grown > (static_cast<size_t>(-1) / sizeof(char16_t)) - 1) {
        m_failed = true;
        return false;
    }
    auto *fresh = static_cast<char16_t *>(allocateMemory((grown + 1) * sizeof(char16_t)));
    if (fresh == nullptr) {
        m_failed = true;
        return false;
    }
    if (m_data != nullptr) {
        // The extra unit copies the closing NUL along with the text.
        __builtin_memcpy(fresh, m_data, (m_length + 1) * sizeof(char16_t));
        releaseMemory(m_data);
    } else {
        fresh[0] = 0;
    }
    m_data = fresh;
    m_capacity = grown;
    return true;
}

WideString &WideString::append(char16_t character) {
    return append(&character, 1);
}

WideString &WideString::append(const char16_t *text) {
    return append(text, lengthOf(text));
}

WideString &WideString::append(const char16_t *text, size_t length) {
    if (length == 0) {
        return *this;
    }
    // The first test catches a sum that wraps around, which would otherwise look like a small
    // request. On failure the old text stays as it was.
    if (m_length + length < m_length || !reserve(m_length + length)) {
        m_failed = true;
        return *this;
    }
    __builtin_memmove(m_data + m_length, text, length * sizeof(char16_t));
    m_length += length;
    m_data[m_length] = 0;
    return *this;
}

WideString &WideString::append(const WideString &text) {
    // Appending a string to itself works from a copy, because growing releases the buffer that the
    // source pointer refers to.
    if (&text == this) {
        const WideString copy(text);
        return append(copy.data(), copy.m_length);
    }
    append(text.data(), text.m_length);
    m_failed = m_failed || text.m_failed;
    return *this;
}

WideString &WideString::appendDecimal(uint64_t value) {
    // The largest 64-bit value, 18446744073709551615, has 20 digits. They are produced last digit
    // first and appended in reverse; the do-while makes zero come out as "0".
    char16_t digits[20];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) {
        append(digits[--count]);
    }
    return *this;
}

void WideString::truncate(size_t length) noexcept {
    // Can shorten but not lengthen. The test also implies a non-empty string, so the buffer
    // exists.
    if (length < m_length) {
        m_length = length;
        m_data[m_length] = 0;
    }
}

WideString WideString::mid(size_t start, size_t count) const {
    if (start >= m_length) {
        return WideString();
    }
    // Compares against the remaining length instead of adding start and count, so a huge count
    // cannot overflow and simply means "to the end".
    if (count > m_length - start) {
        count = m_length - start;
    }
    return WideString(m_data + start, count);
}

bool WideString::contains(char16_t character) const noexcept {
    for (size_t i = 0; i < m_length; ++i) {
        if (m_data[i] == character) {
            return true;
        }
    }
    return false;
}

bool WideString::endsWith(const char16_t *suffix) const noexcept {
    const size_t suffixLength = lengthOf(suffix);
    if (suffixLength > m_length) {
        return false;
    }
    for (size_t i = 0; i < suffixLength; ++i) {
        if (m_data[m_length - suffixLength + i] != suffix[i]) {
            return false;
        }
    }
    return true;
}

bool WideString::operator==(const WideString &other) const noexcept {
    if (m_length != other.m_length) {
        return false;
    }
    for (size_t i = 0; i < m_length; ++i) {
        if (m_data[i] != other.m_data[i]) {
            return false;
        }
    }
    return true;
}

bool WideString::operator==(const char16_t *other) const noexcept {
    const size_t otherLength = lengthOf(other);
    // The C string ends at its first NUL, so a text that holds a NUL does not equal any C string.
    if (m_length != otherLength) {
        return false;
    }
    for (size_t i = 0; i < m_length; ++i) {
        if (m_data[i] != other[i]) {
            return false;
        }
    }
    return true;
}

// The first differing unit decides by its rank: U+FFFF ranks F7FF and sorts before the lead
// surrogate D800 at F800. If one text is a prefix of the other, the shorter comes first.
int WideString::compareCodePoints(const WideString &other) const noexcept {
    const size_t common = m_length < other.m_length ? m_length : other.m_length;
    for (size_t i = 0; i < common; ++i) {
        const uint32_t mine = codePointRank(m_data[i]);
        const uint32_t theirs = codePointRank(other.m_data[i]);
        if (mine != theirs) {
            return mine < theirs ? -1 : 1;
        }
    }
    if (m_length == other.m_length) {
        return 0;
    }
    return m_length < other.m_length ? -1 : 1;
}

// Lower-casing maps one unit to one unit, so different lengths can be ruled out first.
bool WideString::equalsIgnoringAsciiCase(const WideString &other) const noexcept {
    if (m_length != other.m_length) {
        return false;
    }
    for (size_t i = 0; i < m_length; ++i) {
        if (asciiLower(m_data[i]) != asciiLower(other.m_data[i])) {
            return false;
        }
    }
    return true;
}

} // namespace palvorenth::launcher
