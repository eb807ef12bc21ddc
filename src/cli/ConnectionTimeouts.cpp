/*
 * Takes the two time-out options out of the argument list and makes them hold for the whole
 * process. takeFrom() checks and removes them, so the commands' parsers never meet them; install()
 * stores the result for current() and passes the login limit on to the database layer. Until
 * install() has run, current() gives the defaults.
 */
#include "cli/ConnectionTimeouts.h"

#include "cli/CliError.h"
#include "db/ConnectionManager.h"
#include "db/DriverManager.h"

namespace palvorenth::cli {

namespace {

// No lock guards this, so install() has to run before another thread reads it.
ConnectionTimeouts g_current;

constexpr int MAX_SECONDS = 86400;

// Outer blanks are accepted, so " 30 " gives 30; "0", "1.5" and "86401" are refused.
int secondsOf(const QString &option, const QString &text) {
    bool ok = false;
    const int seconds = text.trimmed().toInt(&ok);
    if (!ok || seconds < 1 || seconds > MAX_SECONDS)
        throw CliError(QStringLiteral("--%1 takes a whole number of seconds from 1 to %2, not '%3'")
                           .arg(option)
                           .arg(MAX_SECONDS)
                           .arg(text));
    return seconds;
}

// Removes every "--name VALUE" and "--name=VALUE"; the last one given counts.
void take(QStringList &arguments, const QString &name, int &value) {
    const QString flag = QStringLiteral("--") + name;
    const QString prefix = flag + QLatin1Char('=');
    // The index moves only when nothing was removed, because a removal brings the next word to
    // position i. From "run --login-timeout 5 --login-timeout=30" only "run" is left and the value
    // is 30.
    for (qsizetype i = 0; i < arguments.size();) {
        if (arguments[i] == flag) {
            if (i + 1 >= arguments.size())
                throw CliError(QStringLiteral("%1 needs a number of seconds").arg(flag));
            value = secondsOf(name, arguments[i + 1]);
            arguments.remove(i, 2);
        } else if (arguments[i].startsWith(prefix)) {
            value = secondsOf(name, arguments[i].mid(prefix.size()));
            arguments.remove(i);
        } else {
            ++i;
        }
    }
}

} // namespace

ConnectionTimeouts ConnectionTimeouts::takeFrom(QStringList &arguments) {
    ConnectionTimeouts timeouts;
    const int before = arguments.size();
    take(arguments, QStringLiteral("login-timeout"), timeouts.loginSeconds);
    // Judged by the shorter list and not by the value, so an explicit 15 counts as given although
    // it equals the default.
    timeouts.loginGiven = arguments.size() != before;
    take(arguments, QStringLiteral("silence-timeout"), timeouts.silenceSeconds);
    return timeouts;
}

const ConnectionTimeouts &ConnectionTimeouts::current() {
    return g_current;
}

void ConnectionTimeouts::install(const ConnectionTimeouts &timeouts) {
    g_current = timeouts;
    // Every login of this process, pooled or direct, native or ODBC, is bounded by it.
    db::DriverManager::setLoginTimeout(timeouts.loginSeconds);
    ConnectionManager::setTestLoginTimeout(timeouts.loginGiven ? timeouts.loginSeconds : 0);
}

} // namespace palvorenth::cli
