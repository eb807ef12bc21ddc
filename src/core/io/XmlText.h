#pragma once

#include <QString>

namespace palvorenth {

// XML 1.0 cannot carry most control characters, U+FFFE/U+FFFF or unpaired surrogates at all, not even as
// character references; a writer that met them would leave a file that no reader accepts.
class XmlText {
public:
    static bool isValid(const QString &text);
    // The text without the characters XML cannot carry.
    static QString stripInvalid(const QString &text);
};

} // namespace palvorenth
