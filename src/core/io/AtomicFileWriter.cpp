/*
 * Makes the target's folder, then sends the bytes through a QSaveFile, whose temporary file takes
 * the target's name only at commit.
 */
#include "io/AtomicFileWriter.h"

#include "model/ProfileError.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace palvorenth {

void AtomicFileWriter::write(const QString &filePath, const QByteArray &content) {
    const QFileInfo info(filePath);
    if (!QDir().mkpath(info.absolutePath())) {
        throw ProfileError(QStringLiteral("Cannot create the folder %1").arg(info.absolutePath()));
    }
    QSaveFile file(info.absoluteFilePath());
    // The order matters: a short write stops before commit, so the temporary file is discarded and
    // the old content stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        throw ProfileError(QStringLiteral("Cannot write %1: %2").arg(info.absoluteFilePath(), file.errorString()));
    }
}

} // namespace palvorenth
