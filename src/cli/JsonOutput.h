#pragma once

#include <QJsonObject>
#include <QString>

namespace palvorenth::cli {

// The one JSON document a command prints with --json, on standard output, whatever its ending: every
// document has the fields below, then the command's own. A command that ends before its work (bad arguments,
// an unreadable profile, a server that cannot be reached, nothing selected) prints its own document with
// outcome "error", the reason as message and its other fields empty or zero.
class JsonOutput {
public:
    // The fields every document has, for --help.
    static QString commonFieldsHelp();
    // Adds command and exitCode to the document and prints it.
    static void print(QJsonObject document, const QString &command, int exitCode);
    // outcome "error" and the message.
    static QJsonObject errorDocument(const QString &message);
};

} // namespace palvorenth::cli
