/*
 * Sorts a line of the copy run into error, warning or information by the way it begins.
 */
#include "engine/RunMessageLevel.h"

#include <QStringList>

namespace palvorenth {

ConsoleLogger::Level RunMessageLevel::of(const QString &line) {
    // Spaces before a mark do not hide it, but case counts and so does position: "  Error x" is an
    // error, while "error x" and "Copied, Warning" are information.
    const QString text = line.trimmed();
    static const QStringList errorStarts = {QStringLiteral("❌"),      QStringLiteral("✗"),
                                            QStringLiteral("ERROR"),  QStringLiteral("Error"),
                                            QStringLiteral("Failed"), QStringLiteral("FAILED")};
    static const QStringList warningStarts = {QStringLiteral("Warning"), QStringLiteral("WARNING"),
                                              QStringLiteral("⚠")};
    for (const QString &start : errorStarts) {
        if (text.startsWith(start)) {
            return ConsoleLogger::Level::ERROR;
        }
    }
    for (const QString &start : warningStarts) {
        if (text.startsWith(start)) {
            return ConsoleLogger::Level::WARN;
        }
    }
    return ConsoleLogger::Level::INFO;
}

} // namespace palvorenth
