#pragma once

#include "Platform.h"
#include "WideString.h"

namespace palvorenth::launcher {

// Finds a Java runtime executable by probing fixed places in a fixed order; the first hit wins.
// No version or bitness is checked.
class RuntimeLocator {
public:
    // Full path of javaw.exe or java.exe, or the empty string.
    static WideString findJavaw(Platform &platform, const WideString &startDir);

    // Resolves a bare command name the way Windows does (the current folder first unless
    // NoDefaultCurrentDirectoryInExePath is set, then the PATH entries in order, PATHEXT honoured).
    // A hit from the current folder or from a relative PATH entry is refused, since such a folder
    // is whatever the launcher happened to be started in; the name then counts as not found,
    // unless the next hit from an absolute entry is the very same file.
    static WideString lookPath(Platform &platform, const WideString &name);

    // True when the path's metadata can be read and it is not a folder.
    static bool fileExists(Platform &platform, const WideString &path);

    // Where vendors' installers put their runtimes, in the order they are searched.
    static const char16_t *const VENDOR_FOLDERS[];
    static const size_t VENDOR_FOLDER_COUNT;
};

} // namespace palvorenth::launcher
