/*
 * Reads a file whole while holding memory to a given limit. The checks run from the cheapest to
 * the read itself, and each failure has its own message: missing path, folder, failed open,
 * reported size too large, and content too large.
 */
#include "io/BoundedFileReader.h"

#include "model/ProfileError.h"

#include <QFile>
#include <QFileInfo>

namespace palvorenth {

QByteArray BoundedFileReader::read(const QString &filePath, qint64 maxSize, const QString &what,
                                   const QString &missingPrefix) {
    const QFileInfo info(filePath);
    if (filePath.isEmpty() || !info.exists()) {
        throw ProfileError(missingPrefix + filePath);
    }
    if (info.isDir()) {
        throw ProfileError(QStringLiteral("Cannot read %1: it is a folder, not a file").arg(filePath));
    }
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        throw ProfileError(QStringLiteral("Cannot read %1: %2").arg(filePath, file.errorString()));
    }
    // Refuses an ordinary large file by its reported size, before any content is read.
    if (file.size() > maxSize) {
        throw ProfileError(
            QStringLiteral("Cannot read %1: the file is %2 bytes, more than %3 can be (at most %4 bytes)")
                .arg(filePath, QString::number(file.size()), what, QString::number(maxSize)));
    }
    // Read at most one byte past the limit: a device or pipe reports no size of its own.
    const QByteArray content = file.read(maxSize + 1);
    if (content.size() > maxSize) {
        throw ProfileError(QStringLiteral("Cannot read %1: the file is larger than %2 can be (at most %3 bytes)")
                               .arg(filePath, what, QString::number(maxSize)));
    }
    return content;
}

} // namespace palvorenth
