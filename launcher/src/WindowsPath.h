#pragma once

#include "Array.h"
#include "WideString.h"

#include <stddef.h>

namespace palvorenth::launcher {

// Windows path arithmetic done by hand, since the launcher must decide paths identically on the
// Linux test host. Both '\' and '/' count as separators; results use '\'.
class WindowsPath {
public:
    static bool isSeparator(char16_t character) noexcept { return character == u'\\' || character == u'/'; }

    // Length of the leading volume: "C:" (2), "\\server\share", or a device prefix such as "\\?\C:".
    static size_t volumeLength(const WideString &path);

    // Folds doubled separators and "." / ".." elements lexically, keeping the volume.
    // The empty path cleans to ".".
    static WideString clean(const WideString &path);

    // Joins with one backslash and cleans; an empty part is left out. After a bare drive ("C:")
    // no separator is added, which keeps a drive-relative path drive-relative.
    static WideString join(const WideString &first, const WideString &second);

    // The folder part: everything before the last separator, cleaned ("." when there is none).
    static WideString directory(const WideString &path);

    // True for "C:\..." and for UNC or device paths; "C:x", "\x" and "x" are relative.
    static bool isAbsolute(const WideString &path);

    // Splits a PATH-style list at ';' outside double quotes, then removes the quotes.
    static Array<WideString> splitList(const WideString &list);
};

} // namespace palvorenth::launcher
