#pragma once

#include <QString>

namespace palvorenth::cli {

// Commands printed for the user to run next must work when pasted into a POSIX shell as shown.
class ShellWords {
public:
    // The word as the shell must be given it: unchanged when it holds only safe characters, else in single
    // quotes (a single quote inside becomes '\'').
    static QString quote(const QString &word);
    // This program as the user can call it again: the name typed when it was found through PATH, else its
    // absolute path.
    static QString self();
};

} // namespace palvorenth::cli
