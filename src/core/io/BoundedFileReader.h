#pragma once

#include <QByteArray>
#include <QString>

namespace palvorenth {

// Reads a whole settings file that must stay small (a profile, a rule file), refusing anything larger than
// the limit before it is read into memory. Failures raise ProfileError with a message that names the file.
class BoundedFileReader {
public:
    // `what` names the kind of file in messages ("a profile", "a rule profile"); `missingPrefix` leads the
    // message for a file that does not exist.
    static QByteArray read(const QString &filePath, qint64 maxSize, const QString &what, const QString &missingPrefix);
};

} // namespace palvorenth
