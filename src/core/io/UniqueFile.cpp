/*
 * Creates a new file under the wanted name or, when that is taken, under a numbered variant,
 * without overwriting an existing one. The attempt to create the file is itself the test for a
 * free name, so two processes cannot both win the same one.
 */
#include "io/UniqueFile.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

namespace palvorenth {

namespace {

constexpr int MAX_ATTEMPTS = 1000;

QString numbered(const QString &path, int number) {
    if (number == 1)
        return path;
    const QFileInfo info(path);
    // The number goes before the complete suffix: data.tar.gz becomes data_2.tar.gz.
    const QString suffix = info.completeSuffix();
    const QString stem = suffix.isEmpty() ? info.fileName() : info.fileName().chopped(suffix.size() + 1);
    return info.dir().filePath(stem + QStringLiteral("_%1").arg(number) +
                               (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
}

} // namespace

QString UniqueFile::create(QFile &file, const QString &wantedPath) {
    const QString absolute = QFileInfo(wantedPath).absoluteFilePath();
    // A folder that cannot be made shows up as a failed open below.
    QDir().mkpath(QFileInfo(absolute).absolutePath());
    QString lastError;
    for (int number = 1; number <= MAX_ATTEMPTS; ++number) {
        const QString candidate = numbered(absolute, number);
        file.setFileName(candidate);
        // NewOnly fails if the name exists, and the owner-only permissions apply from creation. On
        // success the file stays open for the caller.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return candidate;
        lastError = file.errorString();
        // Only a name that is taken is worth another try; any other failure would repeat.
        if (!QFileInfo::exists(candidate))
            break;
    }
    throw std::runtime_error(QStringLiteral("Cannot create the file %1: %2").arg(absolute, lastError).toStdString());
}

QString UniqueFile::reserve(const QString &wantedPath) {
    QFile file;
    const QString path = create(file, wantedPath);
    // The empty file stays on disk and keeps the name taken.
    file.close();
    return path;
}

} // namespace palvorenth
