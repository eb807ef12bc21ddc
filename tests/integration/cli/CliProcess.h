#pragma once

#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <string>

namespace palvorenth::test {

// How a program started by a test ended: its status and both of its streams.
struct CliResult {
    bool finished = false; // false when it did not end within the bound and was killed
    int exitCode = -1;     // -1 when it did not exit normally (a crash, a kill)
    QString out;
    QString err;
    QJsonObject json() const;
    // Both streams, for a failing assertion's message.
    std::string all() const;
};

// Starts the runner (or another program) the way a user's shell does and waits for its end.
class CliProcess {
public:
    // The runner's environment: the passwords of both sides, HOME, and no session bus, so that the credential
    // store is unavailable at once instead of waiting for one.
    static QProcessEnvironment environment(const QString &password, const QString &home);
    // `input` is written to the program's standard input, which is then closed. A program still running after
    // the bound is killed and counts as not finished.
    static CliResult run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                         const QString &input = QString());
    // palvorenth-cli itself.
    static CliResult runCli(const QStringList &arguments, const QProcessEnvironment &environment);
};

} // namespace palvorenth::test
