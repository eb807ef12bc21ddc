/*
 * Searches for a Java executable by building candidate paths and asking the platform whether each
 * one names a file. The search goes from the folders beside the launcher to JAVA_HOME, then to a
 * command lookup over PATH, and last to the vendors' install folders; the first hit ends it. The
 * command lookup gets its extensions from PATHEXT and passes over hits whose path is not absolute.
 * No state is kept between calls: what the result depends on comes through the Platform argument
 * and the start folder, and an empty string means nothing was found.
 */
#include "RuntimeLocator.h"

#include "WindowsPath.h"

namespace palvorenth::launcher {

const char16_t *const RuntimeLocator::VENDOR_FOLDERS[] = {
    u"C:\\Program Files\\Eclipse Adoptium",
    u"C:\\Program Files\\Java",
    u"C:\\Program Files\\Microsoft",
    u"C:\\Program Files\\Amazon Corretto",
    u"C:\\Program Files\\BellSoft\\LibericaJDK",
    u"C:\\Program Files\\Zulu",
};
// Computed from the table, so a folder added above is searched without any other change.
const size_t RuntimeLocator::VENDOR_FOLDER_COUNT = sizeof(VENDOR_FOLDERS) / sizeof(VENDOR_FOLDERS[0]);

namespace {

const char16_t JAVAW[] = u"javaw.exe";
const char16_t JAVA[] = u"java.exe";
// javaw.exe first: it needs no console, although the launcher hides any console anyway.
const char16_t *const EXECUTABLES[] = {JAVAW, JAVA};

// Each step goes through WindowsPath::join, so the result is already cleaned. Leaving out c joins
// two parts instead of three.
WideString joinAll(const WideString &base, const char16_t *a, const char16_t *b, const char16_t *c = nullptr) {
    WideString path = WindowsPath::join(WindowsPath::join(base, a), b);
    return c != nullptr ? WindowsPath::join(path, c) : path;
}

// The extensions PATHEXT asks for, lower-cased and each with its leading dot.
Array<WideString> executableExtensions(Platform &platform) {
    WideString value;
    // The return value is not needed: an unset or empty PATHEXT leaves no parts to split, which
    // leads to the defaults below.
    platform.environmentVariable(u"PATHEXT", value);
    Array<WideString> extensions;
    const Array<WideString> parts = WindowsPath::splitList(value);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].isEmpty()) {
            continue;
        }
        WideString extension;
        // An entry such as "EXE" becomes ".exe", so that it can be appended directly to a path.
        if (parts[i][0] != u'.') {
            extension.append(u'.');
        }
        for (size_t k = 0; k < parts[i].length(); ++k) {
            extension.append(asciiLower(parts[i][k]));
        }
        extensions.push(static_cast<WideString &&>(extension));
    }
    // Also reached when PATHEXT holds nothing but separators, since empty parts were skipped
    // above.
    if (extensions.isEmpty()) {
        const char16_t *const defaults[] = {u".com", u".exe", u".bat", u".cmd"};
        for (const char16_t *extension : defaults) {
            extensions.push(WideString(extension));
        }
    }
    return extensions;
}

// Scans backwards and stops at the first separator or colon, so a dot in a folder name does not
// count: "C:\jdk.21\java" has no extension, "C:\jdk\java.exe" has one.
bool hasExtension(const WideString &path) {
    for (size_t i = path.length(); i > 0; --i) {
        const char16_t c = path[i - 1];
        if (c == u'.') {
            return true;
        }
        if (WindowsPath::isSeparator(c) || c == u':') {
            return false;
        }
    }
    return false;
}

// The executable a path names: the path itself when it has an extension and is a file,
// otherwise the path with each extension added in turn.
bool findExecutable(Platform &platform, const WideString &path, const Array<WideString> &extensions,
                    WideString &found) {
    // A name with an extension that is not found as it stands still goes through the loop, so
    // "java.exe" is also tried as "java.exe.com".
    if (hasExtension(path) && RuntimeLocator::fileExists(platform, path)) {
        found = path;
        return true;
    }
    for (size_t i = 0; i < extensions.size(); ++i) {
        WideString candidate(path);
        candidate.append(extensions[i]);
        if (RuntimeLocator::fileExists(platform, candidate)) {
            found = candidate;
            return true;
        }
    }
    return false;
}

// Compares volume and file index rather than path text, so different spellings of one file match.
// If either path's metadata cannot be read, the answer is false.
bool sameFile(Platform &platform, const WideString &a, const WideString &b) {
    FileInfo first;
    FileInfo second;
    return platform.fileInfo(a, first) && platform.fileInfo(b, second) && first.volume == second.volume &&
           first.fileIndex == second.fileIndex;
}

} // namespace

bool RuntimeLocator::fileExists(Platform &platform, const WideString &path) {
    FileInfo info;
    return platform.fileInfo(path, info) && !info.isDirectory;
}

WideString RuntimeLocator::lookPath(Platform &platform, const WideString &name) {
    const Array<WideString> extensions = executableExtensions(platform);

    // A refused hit stays pending: only the same file reached through an absolute entry redeems it.
    WideString refused;
    bool hasRefused = false;
    WideString ignored;
    // Being set is what counts, even with an empty value, so the value itself is ignored.
    if (!platform.environmentVariable(u"NoDefaultCurrentDirectoryInExePath", ignored)) {
        hasRefused = findExecutable(platform, WindowsPath::join(u".", name), extensions, refused);
    }

    WideString pathList;
    platform.environmentVariable(u"PATH", pathList);
    const Array<WideString> entries = WindowsPath::splitList(pathList);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].isEmpty()) {
            continue;
        }
        WideString found;
        if (!findExecutable(platform, WindowsPath::join(entries[i], name), extensions, found)) {
            continue;
        }
        // Relative entries such as "tools", and ones like "\tools" that lack a drive, give a path
        // that is not absolute.
        const bool absolute = WindowsPath::isAbsolute(found);
        // With a refusal pending, this next hit settles the lookup either way; later PATH entries
        // are not consulted.
        if (hasRefused) {
            return absolute && sameFile(platform, refused, found) ? found : WideString();
        }
        if (!absolute) {
            refused = found;
            hasRefused = true;
            continue;
        }
        return found;
    }
    return WideString();
}

WideString RuntimeLocator::findJavaw(Platform &platform, const WideString &startDir) {
    // Private runtimes beside the launcher. There is deliberately no runtime\bin\java.exe.
    const WideString privateCandidates[] = {
        joinAll(startDir, u"jre", u"bin", JAVAW),
        joinAll(startDir, u"runtime", u"bin", JAVAW),
        joinAll(startDir, u"jre", u"bin", JAVA),
    };
    for (const WideString &candidate : privateCandidates) {
        if (fileExists(platform, candidate)) {
            return candidate;
        }
    }

    WideString javaHome;
    // An empty JAVA_HOME is treated like an unset one. Otherwise the candidate would be
    // "bin\javaw.exe", which depends on the current folder.
    if (platform.environmentVariable(u"JAVA_HOME", javaHome) && !javaHome.isEmpty()) {
        for (const char16_t *executable : EXECUTABLES) {
            const WideString candidate = joinAll(javaHome, u"bin", executable);
            if (fileExists(platform, candidate)) {
                return candidate;
            }
        }
    }

    // The whole PATH is searched for javaw.exe before java.exe is looked up, so a javaw.exe in a
    // late entry beats a java.exe in an early one.
    for (const char16_t *executable : EXECUTABLES) {
        const WideString found = lookPath(platform, WideString(executable));
        if (!found.isEmpty()) {
            return found;
        }
    }

    for (size_t v = 0; v < VENDOR_FOLDER_COUNT; ++v) {
        const WideString root(VENDOR_FOLDERS[v]);
        Array<DirectoryEntry> entries;
        if (!platform.listDirectory(root, entries)) {
            continue;
        }
        // Sorting makes the choice independent of the order in which the system lists folders.
        // Names are compared as text, not as versions: "jdk-17" is tried before "jdk-21", and
        // "jdk-21" before "jdk-8".
        entries.sort(
            [](const DirectoryEntry &a, const DirectoryEntry &b) { return a.name.compareCodePoints(b.name) < 0; });
        for (size_t i = 0; i < entries.size(); ++i) {
            if (!entries[i].isDirectory) {
                continue;
            }
            // Each runtime folder is tried completely before the next one.
            for (const char16_t *executable : EXECUTABLES) {
                const WideString candidate = joinAll(root, entries[i].name.data(), u"bin", executable);
                if (fileExists(platform, candidate)) {
                    return candidate;
                }
            }
        }
    }
    return WideString();
}

} // namespace palvorenth::launcher
