#pragma once

#include <QByteArray>
#include <QStringView>

namespace palvorenth::db {

// UTF-16 to UTF-8 straight into a buffer that drivers reuse between rows, so that sending a text does
// not allocate a temporary per value.
class Utf8 {
public:
    static void append(QByteArray &out, QStringView text) {
        const qsizetype start = out.size();
        out.resize(start + maxBytes(text));
        out.resize(write(out.data() + start, text) - out.data());
    }

    // The most bytes `text` can take in UTF-8.
    static qsizetype maxBytes(QStringView text) { return text.size() * 3; }

    // Writes `text` at `p`, which has room for maxBytes(text); returns the end of what was written.
    static char *write(char *p, QStringView text) {
        const char16_t *s = text.utf16();
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n; ++i) {
            char32_t c = s[i];
            if (c < 0x80) {
                *p++ = static_cast<char>(c);
                continue;
            }
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
                ++i;
            } else if (c >= 0xD800 && c <= 0xDFFF) {
                c = 0xFFFD; // a lone surrogate cannot be encoded
            }
            if (c < 0x800) {
                *p++ = static_cast<char>(0xC0 | (c >> 6));
                *p++ = static_cast<char>(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                *p++ = static_cast<char>(0xE0 | (c >> 12));
                *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                *p++ = static_cast<char>(0x80 | (c & 0x3F));
            } else {
                *p++ = static_cast<char>(0xF0 | (c >> 18));
                *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                *p++ = static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return p;
    }
};

} // namespace palvorenth::db
