#pragma once

#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <sys/types.h>

namespace palvorenth::test {

// How a program run on a pseudo-terminal ended, and what it wrote.
struct TerminalRun {
    int exitCode = -1; // -1 when the program did not exit normally
    QString terminal;  // what it wrote on the terminal (standard error)
    QString out;       // standard output
    QJsonObject json() const;

    // Runs the program with standard input and error on a pseudo-terminal of the given width (so that errors
    // would be asked about and the status line is drawn) and standard output on a pipe. Between reads, step
    // gets the child and the terminal text so far; an error prompt is answered with cancel and recorded as a
    // test failure, so that a run that asks never waits forever.
    static TerminalRun start(const QString &program, const QStringList &arguments,
                             const QProcessEnvironment &environment,
                             const std::function<void(pid_t, const QString &)> &step, int columns = 120);
};

} // namespace palvorenth::test
