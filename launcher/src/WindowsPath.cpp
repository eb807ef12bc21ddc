/*
 * Takes Windows paths apart and rebuilds them purely as text, without asking the file system. The
 * length of the volume prefix (a drive, a network share or a device path) is worked out first, and
 * cleaning, taking the parent folder and the absolute test build on it. Joining hands its result
 * to the cleaner, so joined paths come out with backslashes and with "." and resolvable ".."
 * elements removed. Splitting a PATH-style list stands apart from the rest and shares nothing with
 * it but the string type.
 */
#include "WindowsPath.h"

namespace palvorenth::launcher {

namespace {

bool isAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Index just past the element starting at 'from' (the next separator or the end).
size_t elementEnd(const WideString &path, size_t from) {
    while (from < path.length() && !WindowsPath::isSeparator(path[from])) {
        ++from;
    }
    return from;
}

} // namespace

size_t WindowsPath::volumeLength(const WideString &path) {
    const size_t length = path.length();
    if (length >= 2 && path[1] == u':' && isAsciiLetter(path[0])) {
        return 2;
    }
    // Two leading separators followed by a third do not start a volume.
    if (length < 3 || !isSeparator(path[0]) || !isSeparator(path[1]) || isSeparator(path[2])) {
        return 0;
    }
    // "\\.\X" and "\\?\X": a device path whose first element belongs to the volume, except "UNC",
    // which is followed by server and share like an ordinary UNC path.
    if ((path[2] == u'.' || path[2] == u'?') && (length == 3 || isSeparator(path[3]))) {
        if (length <= 4) {
            return length;
        }
        // In "\\?\C:\x" the first element is "C:", so the volume is 6 long. In
        // "\\?\UNC\srv\share\x" the server ends at 11 and the share at 17, which is the result.
        const size_t firstEnd = elementEnd(path, 4);
        const WideString first = path.mid(4, firstEnd - 4);
        if (!first.equalsIgnoringAsciiCase(u"UNC")) {
            return firstEnd;
        }
        if (firstEnd >= length) {
            return length;
        }
        const size_t serverEnd = elementEnd(path, firstEnd + 1);
        return serverEnd >= length ? length : elementEnd(path, serverEnd + 1);
    }
    // "\\server\share"
    const size_t serverEnd = elementEnd(path, 2);
    if (serverEnd >= length) {
        return length;
    }
    return elementEnd(path, serverEnd + 1);
}

WideString WindowsPath::clean(const WideString &path) {
    const size_t volume = volumeLength(path);
    WideString out;
    for (size_t i = 0; i < volume; ++i) {
        out.append(isSeparator(path[i]) ? u'\\' : path[i]);
    }
    // An empty path lands here too, with a volume of 0, and becomes "."; "C:" becomes "C:.".
    if (volume == path.length()) {
        // A UNC volume alone is complete; a bare drive means the drive's current folder.
        if (volume > 1 && isSeparator(path[0]) && isSeparator(path[1])) {
            return out;
        }
        return out.append(u'.');
    }

    const size_t start = volume;
    const size_t length = path.length();
    const bool rooted = isSeparator(path[start]);
    size_t read = start;
    // Position in 'out' below which ".." may not remove anything.
    size_t floor = volume;
    if (rooted) {
        out.append(u'\\');
        ++read;
        floor = volume + 1;
    }
    while (read < length) {
        if (isSeparator(path[read])) {
            ++read;
        } else if (path[read] == u'.' && (read + 1 == length || isSeparator(path[read + 1]))) {
            ++read;
        } else if (path[read] == u'.' && path[read + 1] == u'.' &&
                   (read + 2 == length || isSeparator(path[read + 2]))) {
            // Drops the last element together with the separator before it: with "C:\a\b" in out,
            // the cut falls at 4 and leaves "C:\a". Directly below a root the cut stops at the
            // floor and keeps "C:\".
            read += 2;
            if (out.length() > floor) {
                size_t cut = out.length() - 1;
                while (cut > floor && out[cut] != u'\\') {
                    --cut;
                }
                // A relative path with nothing left to remove has to keep its "..". Raising the
                // floor protects it, so "..\..\a" stays as it is. In a rooted path the ".." is
                // dropped, and "C:\..\a" becomes "C:\a".
                out.truncate(cut);
            } else if (!rooted) {
                if (out.length() > volume) {
                    out.append(u'\\');
                }
                out.append(u"..");
                floor = out.length();
            }
        } else {
            if (out.length() > (rooted ? volume + 1 : volume)) {
                out.append(u'\\');
            }
            while (read < length && !isSeparator(path[read])) {
                out.append(path[read]);
                ++read;
            }
        }
    }
    // Everything cancelled out, as in "a\..", which becomes "."; "C:a\.." becomes "C:.".
    if (out.length() == volume) {
        out.append(u'.');
    }
    return out;
}

WideString WindowsPath::join(const WideString &first, const WideString &second) {
    // Two empty parts give an empty string, not the "." that clean would return.
    if (first.isEmpty()) {
        return second.isEmpty() ? WideString() : clean(second);
    }
    WideString joined(first);
    const char16_t last = first[first.length() - 1];
    if (isSeparator(last)) {
        // Never let two parts form a "\\" that would read as a UNC prefix.
        size_t skip = 0;
        while (skip < second.length() && isSeparator(second[skip])) {
            ++skip;
        }
        // The separator that ends the first part serves as the only one between the two.
        joined.append(second.data() + skip, second.length() - skip);
    } else if (last == u':') {
        joined.append(second);
    } else if (!second.isEmpty()) {
        joined.append(u'\\').append(second);
    }
    return clean(joined);
}

WideString WindowsPath::directory(const WideString &path) {
    const size_t volume = volumeLength(path);
    size_t end = path.length();
    // Cuts off the last element but keeps the separator before it, so "C:\a\b" leaves "\a\" to be
    // cleaned to "\a". A root such as "C:\" comes back unchanged, and Platform::createDirectories
    // relies on that to stop climbing.
    while (end > volume && !isSeparator(path[end - 1])) {
        --end;
    }
    const WideString folder = clean(path.mid(volume, end - volume));
    const WideString volumePart = path.mid(0, volume);
    // A bare share or device volume is its own parent; adding "." would give a different path. A
    // drive has length 2 and does get it: "C:" gives "C:.".
    if (folder == u"." && volume > 2) {
        return volumePart;
    }
    WideString result;
    for (size_t i = 0; i < volumePart.length(); ++i) {
        result.append(isSeparator(volumePart[i]) ? u'\\' : volumePart[i]);
    }
    return result.append(folder);
}

bool WindowsPath::isAbsolute(const WideString &path) {
    const size_t volume = volumeLength(path);
    if (volume == 0) {
        return false;
    }
    // A network or device volume is absolute by itself, while a drive needs a separator after it:
    // "C:\x" is absolute, "C:x" is not. A non-zero volume is at least 2 long, so both reads are in
    // range.
    if (isSeparator(path[0]) && isSeparator(path[1])) {
        return true;
    }
    return volume < path.length() && isSeparator(path[volume]);
}

Array<WideString> WindowsPath::splitList(const WideString &list) {
    Array<WideString> parts;
    if (list.isEmpty()) {
        return parts;
    }
    WideString current;
    bool quoted = false;
    for (size_t i = 0; i < list.length(); ++i) {
        const char16_t c = list[i];
        // Quotes are dropped and shield the semicolons between them: "a;b" in quotes followed by
        // ;c gives the parts a;b and c.
        if (c == u'"') {
            quoted = !quoted;
        } else if (c == u';' && !quoted) {
            parts.push(static_cast<WideString &&>(current));
            current = WideString();
        } else {
            current.append(c);
        }
    }
    // The last part has no semicolon after it. It is added even when empty, so ";" yields two
    // empty parts and callers have to skip those themselves.
    parts.push(static_cast<WideString &&>(current));
    return parts;
}

} // namespace palvorenth::launcher
