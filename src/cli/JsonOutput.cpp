/*
 * Completes a command's result object with the shared fields and writes it as indented JSON
 * through Terminal. A document from errorDocument carries no command or exitCode until print adds
 * them.
 */
#include "cli/JsonOutput.h"

#include "cli/Terminal.h"

#include <QJsonDocument>

namespace palvorenth::cli {

QString JsonOutput::commonFieldsHelp() {
    return QStringLiteral(
        "  command          the command that printed it (\"run\", \"dry-run\", \"verify\")\n"
        "  outcome          how it ended; \"error\" when it ended before its work: bad arguments, a profile\n"
        "                   not understood, a server that cannot be reached, nothing selected\n"
        "  message          the last message, the reason of an error\n"
        "  exitCode         the program's exit status");
}

void JsonOutput::print(QJsonObject document, const QString &command, int exitCode) {
    // insert replaces a value already stored under the key, so the arguments win over a command or
    // exitCode set by the caller.
    document.insert(QStringLiteral("command"), command);
    document.insert(QStringLiteral("exitCode"), exitCode);
    if (!document.contains(QStringLiteral("message")))
        document.insert(QStringLiteral("message"), QString());
    // Indented JSON ends with a newline, which trimmed takes off.
    Terminal::instance().out(QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented)).trimmed());
}

QJsonObject JsonOutput::errorDocument(const QString &message) {
    return QJsonObject{{QStringLiteral("outcome"), QStringLiteral("error")}, {QStringLiteral("message"), message}};
}

} // namespace palvorenth::cli
