#pragma once

#include "Platform.h"
#include "WideString.h"

namespace palvorenth::launcher {

// Finds the application archive beside the launcher, or writes out the copy the launcher carries.
class ArchiveLocator {
public:
    static const char16_t PLAIN_NAME[];
    static const char16_t VERSIONED_NAME[];

    // Full path of the archive, or the empty string. May create the per-user folder and write the
    // carried archive into it.
    static WideString findJar(Platform &platform, const WideString &startDir);

    // "Palvorenth" under LOCALAPPDATA, or under the temporary folder when that is unset or empty.
    static WideString perUserFolder(Platform &platform);

    // Makes sure the per-user folder holds the carried archive and returns its path, or the empty
    // string when it cannot be written. A file of the carried length is taken as it is.
    static WideString extractCarried(Platform &platform);
};

} // namespace palvorenth::launcher
