#pragma once

#include <QByteArray>
#include <QString>

namespace palvorenth {

// Writes a whole file in one step: the folder is made when missing, and the content replaces an existing
// file only once it is completely written, so a failed save never leaves a half-written file behind.
// Failures raise ProfileError with a message that names the file.
class AtomicFileWriter {
public:
    enum class Access { Default, OwnerOnly };
    // OwnerOnly: the file is readable and writable by its owner only, from its first byte on (files that hold
    // the user's rows or settings).
    static void write(const QString &filePath, const QByteArray &content, Access access = Access::Default);
};

} // namespace palvorenth
