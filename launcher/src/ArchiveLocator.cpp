#include "ArchiveLocator.h"

#include "WindowsPath.h"

namespace palvorenth::launcher {

const char16_t ArchiveLocator::PLAIN_NAME[] = u"palvorenth.jar";
const char16_t ArchiveLocator::VERSIONED_NAME[] = u"palvorenth-2.0.0.jar";

namespace {

const char16_t NAME_PREFIX[] = u"palvorenth";
const char16_t NAME_SUFFIX[] = u".jar";

bool fileExists(Platform &platform, const WideString &path) {
    FileInfo info;
    return platform.fileInfo(path, info) && !info.isDirectory;
}

bool sizeIs(Platform &platform, const WideString &path, size_t size) {
    FileInfo info;
    return platform.fileInfo(path, info) && info.size == size;
}

// Case-insensitive for ASCII letters; the fixed prefix and suffix are plain ASCII, and no other
// character lower-cases to one of their letters.
bool looksLikeArchive(const WideString &name) {
    WideString lower;
    for (size_t i = 0; i < name.length(); ++i) {
        lower.append(asciiLower(name[i]));
    }
    const size_t prefixLength = WideString::lengthOf(NAME_PREFIX);
    return lower.length() >= prefixLength && lower.mid(0, prefixLength) == NAME_PREFIX && lower.endsWith(NAME_SUFFIX);
}

} // namespace

WideString ArchiveLocator::perUserFolder(Platform &platform) {
    WideString base;
    if (!platform.environmentVariable(u"LOCALAPPDATA", base) || base.isEmpty()) {
        base = platform.temporaryDirectory();
    }
    return WindowsPath::join(base, u"Palvorenth");
}

WideString ArchiveLocator::extractCarried(Platform &platform) {
    size_t size = 0;
    const uint8_t *bytes = platform.carriedArchive(size);
    if (size == 0) {
        return WideString();
    }
    const WideString folder = perUserFolder(platform);
    platform.createDirectories(folder);
    const WideString target = WindowsPath::join(folder, VERSIONED_NAME);
    // Only the length is compared: reading 36 MB at every start to compare content costs too much.
    if (sizeIs(platform, target, size)) {
        return target;
    }

    // Written under a name of its own and then moved into place, so that a second launcher
    // starting at the same moment never truncates an archive that the first one's runtime is
    // already reading, and an interrupted write never leaves a partial archive under the final name.
    WideString temporary(target);
    temporary.append(u'.').appendDecimal(platform.processId()).append(u".tmp");
    if (platform.writeFile(temporary, bytes, size)) {
        if (platform.replaceFile(temporary, target)) {
            return target;
        }
        platform.removeFile(temporary);
        // The move fails when another launcher's runtime holds the archive open; that one is fine
        // to use when it is complete.
        if (sizeIs(platform, target, size)) {
            return target;
        }
    } else {
        platform.removeFile(temporary);
    }
    // The move can also fail where the old archive is open for writing by a runtime that is still
    // running; writing in place under the final name is what is left then.
    if (platform.writeFile(target, bytes, size)) {
        return target;
    }
    return WideString();
}

WideString ArchiveLocator::findJar(Platform &platform, const WideString &startDir) {
    const WideString candidates[] = {
        WindowsPath::join(startDir, PLAIN_NAME),
        WindowsPath::join(startDir, VERSIONED_NAME),
        WindowsPath::join(WindowsPath::join(startDir, u"app"), PLAIN_NAME),
    };
    for (const WideString &candidate : candidates) {
        if (fileExists(platform, candidate)) {
            return candidate;
        }
    }

    Array<DirectoryEntry> entries;
    if (platform.listDirectory(startDir, entries)) {
        entries.sort(
            [](const DirectoryEntry &a, const DirectoryEntry &b) { return a.name.compareCodePoints(b.name) < 0; });
        // The entry's kind is not tested: a folder with a fitting name is returned as well.
        for (size_t i = 0; i < entries.size(); ++i) {
            if (looksLikeArchive(entries[i].name)) {
                return WindowsPath::join(startDir, entries[i].name);
            }
        }
    }

    return extractCarried(platform);
}

} // namespace palvorenth::launcher
