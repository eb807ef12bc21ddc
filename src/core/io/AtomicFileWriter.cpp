#include "io/AtomicFileWriter.h"

#include "model/ProfileError.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace palvorenth {

void AtomicFileWriter::write(const QString &filePath, const QByteArray &content, Access access) {
    const QFileInfo info(filePath);
    if (!QDir().mkpath(info.absolutePath())) {
        throw ProfileError(QStringLiteral("Cannot create the folder %1").arg(info.absolutePath()));
    }
    QSaveFile file(info.absoluteFilePath());
    const bool opened = file.open(QIODevice::WriteOnly);
    // Set on the temporary file before anything is written, so the content is never readable by others.
    const bool restricted =
        !opened || access == Access::Default || file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!opened || !restricted || file.write(content) != content.size() || !file.commit()) {
        throw ProfileError(QStringLiteral("Cannot write %1: %2").arg(info.absoluteFilePath(), file.errorString()));
    }
}

} // namespace palvorenth
