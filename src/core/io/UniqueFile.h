#pragma once

#include <QFile>
#include <QString>

namespace palvorenth {

// Creates a file that no one else has: the wanted path, or where that exists the same name with "_2",
// "_3", ... before its extension. Creation is exclusive, so two runs of the same second (or two processes
// at once) never get the same file. The file is readable and writable by its owner only.
class UniqueFile {
public:
    // Opens file on the name it gets, for writing, and returns that path. Raises std::runtime_error when no
    // file can be created (a folder that cannot be made or written).
    static QString create(QFile &file, const QString &wantedPath);
    // The same, closing the empty file again: a name reserved for a writer that replaces it whole.
    static QString reserve(const QString &wantedPath);
};

} // namespace palvorenth
