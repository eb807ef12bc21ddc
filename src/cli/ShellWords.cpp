/*
 * Prepares words and the program's own name for commands the user can paste into a shell.
 */
#include "cli/ShellWords.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

namespace palvorenth::cli {

QString ShellWords::quote(const QString &word) {
    // The + needs at least one character, so an empty word comes out as '' and keeps its place as
    // an argument.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_./:=@%+,-]+$"));
    if (safe.match(word).hasMatch()) {
        return word;
    }
    QString quoted = word;
    // Nothing can be escaped inside single quotes, so each inner quote closes, escapes and
    // reopens: O'Brien becomes 'O'\''Brien'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString ShellWords::self() {
    const QStringList arguments = QCoreApplication::arguments();
    const QString typed = arguments.isEmpty() ? QString() : arguments.first();
    if (!typed.isEmpty() && !typed.contains(QLatin1Char('/'))) {
        return quote(typed);
    }
    return quote(QCoreApplication::applicationFilePath());
}

} // namespace palvorenth::cli
