#include "Platform.h"

#include "WindowsPath.h"

namespace palvorenth::launcher {

bool Platform::createDirectories(const WideString &path) {
    FileInfo info;
    if (fileInfo(path, info)) {
        return info.isDirectory;
    }
    const WideString parent = WindowsPath::directory(path);
    // A path that is its own parent is a root or a bare volume: there is nothing above to create.
    if (parent != path && !(parent == u".")) {
        createDirectories(parent);
    }
    if (createDirectory(path)) {
        return true;
    }
    // Someone else may have created it in the meantime.
    return fileInfo(path, info) && info.isDirectory;
}

} // namespace palvorenth::launcher
