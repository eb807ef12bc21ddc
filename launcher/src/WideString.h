#pragma once

#include <stddef.h>
#include <stdint.h>

namespace palvorenth::launcher {

// UTF-16 text of any length, the form every Windows wide-character call takes.
// std::wstring is not an option: the Windows build links no C++ runtime, and wchar_t is 32 bits
// wide on the Linux build that runs the tests. The text may hold NUL characters; data() is always
// NUL-terminated after the last one.
//
// An allocation failure does not abort: the string keeps what it had, further appends are
// dropped and isValid() turns false, so a caller that must have the full text can tell.
class WideString {
public:
    WideString() noexcept = default;
    WideString(const char16_t *text); // NOLINT(google-explicit-constructor): literals read naturally
    WideString(const char16_t *text, size_t length);
    WideString(const WideString &other);
    WideString(WideString &&other) noexcept;
    WideString &operator=(const WideString &other);
    WideString &operator=(WideString &&other) noexcept;
    ~WideString();

    const char16_t *data() const noexcept;
    size_t length() const noexcept { return m_length; }
    bool isEmpty() const noexcept { return m_length == 0; }
    bool isValid() const noexcept { return !m_failed; }
    char16_t operator[](size_t index) const noexcept { return m_data[index]; }

    WideString &append(char16_t character);
    WideString &append(const char16_t *text);
    WideString &append(const char16_t *text, size_t length);
    WideString &append(const WideString &text);
    WideString &appendDecimal(uint64_t value);

    void truncate(size_t length) noexcept;
    WideString mid(size_t start, size_t count) const;
    bool contains(char16_t character) const noexcept;
    bool endsWith(const char16_t *suffix) const noexcept;

    bool operator==(const WideString &other) const noexcept;
    bool operator==(const char16_t *other) const noexcept;
    bool operator!=(const WideString &other) const noexcept { return !(*this == other); }

    // Orders by Unicode code point, which is the order of the UTF-8 byte strings: a surrogate pair
    // (U+10000 and above) sorts after U+FFFF although its code units are smaller.
    int compareCodePoints(const WideString &other) const noexcept;

    // Case-insensitive equality for ASCII letters only, which is all that file names and
    // environment variable names in the launcher need.
    bool equalsIgnoringAsciiCase(const WideString &other) const noexcept;

    static size_t lengthOf(const char16_t *text) noexcept;

private:
    bool reserve(size_t capacity);

    char16_t *m_data = nullptr;
    size_t m_length = 0;
    size_t m_capacity = 0;
    bool m_failed = false;
};

char16_t asciiLower(char16_t character) noexcept;

} // namespace palvorenth::launcher
