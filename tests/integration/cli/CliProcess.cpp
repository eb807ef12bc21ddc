/*
 * Runs a program to its end as a child process and hands back its exit code and both output
 * streams as text. The caller builds the environment first and passes it in; running the CLI is
 * the same path with the program fixed at build time.
 */
#include "integration/cli/CliProcess.h"

#include <QJsonDocument>
#include <QProcess>

namespace palvorenth::test {

namespace {
constexpr int FINISH_BOUND_MS = 300000;
}

// Output that is not a JSON object gives an empty object, not an error.
QJsonObject CliResult::json() const {
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

std::string CliResult::all() const {
    return (out + QLatin1Char('\n') + err).toStdString();
}

QProcessEnvironment CliProcess::environment(const QString &password, const QString &home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PALVORENTH_SOURCE_PASSWORD"), password);
    env.insert(QStringLiteral("PALVORENTH_TARGET_PASSWORD"), password);
    env.insert(QStringLiteral("HOME"), home);
    // No socket exists at this address, so the child cannot reach the user's session bus.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    return env;
}

CliResult CliProcess::run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                          const QString &input) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!input.isEmpty())
        process.write(input.toUtf8());
    // Ends the child's input once pending data is written; a child reading to the end would
    // otherwise wait.
    process.closeWriteChannel();
    CliResult result;
    // Also false when the program could not be started.
    result.finished = process.waitForFinished(FINISH_BOUND_MS);
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    // -1 stands for a time-out, a crash or a failed start.
    result.exitCode = result.finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

CliResult CliProcess::runCli(const QStringList &arguments, const QProcessEnvironment &environment) {
    return run(QStringLiteral(PALVORENTH_CLI_PATH), arguments, environment);
}

} // namespace palvorenth::test
