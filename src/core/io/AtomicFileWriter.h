#pragma once

#include <QByteArray>
#include <QString>

namespace palvorenth {

// Writes a whole file in one step: the folder is made when missing, and the content replaces an existing
// file only once it is completely written, so a failed save never leaves a half-written file behind.
// Failures raise ProfileError with a message that names the file.
class AtomicFileWriter {
public:
    static void write(const QString &filePath, const QByteArray &content);
};

} // namespace palvorenth
