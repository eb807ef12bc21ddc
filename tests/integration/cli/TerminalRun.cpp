/*
 * Starts a program in a child process on a pseudo-terminal, with standard output diverted to a
 * pipe, and collects both streams until it exits. The parent loops: wait up to 50 ms, drain both,
 * answer a prompt, check for the exit, call step.
 */
#include "integration/cli/TerminalRun.h"

#include <QJsonDocument>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace palvorenth::test {

QJsonObject TerminalRun::json() const {
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

TerminalRun TerminalRun::start(const QString &program, const QStringList &arguments,
                               const QProcessEnvironment &environment,
                               const std::function<void(pid_t, const QString &)> &step, int columns) {
    // argv and envp point into these byte arrays, which must live until execve().
    std::vector<QByteArray> argText{program.toLocal8Bit()};
    for (const QString &argument : arguments)
        argText.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : argText)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envText;
    for (const QString &entry : environment.toStringList())
        envText.push_back(entry.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &entry : envText)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    int outPipe[2];
    if (pipe(outPipe) != 0)
        return {};
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = 24;
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0)
        return {};
    if (child == 0) {
        // forkpty() has put all three standard streams on the terminal; this takes standard output
        // off it again.
        dup2(outPipe[1], STDOUT_FILENO);
        close(outPipe[0]);
        close(outPipe[1]);
        execve(argv[0], argv.data(), envp.data());
        // _exit() skips the exit handlers and buffers inherited from the parent.
        _exit(127);
    }
    close(outPipe[1]);
    // Without O_NONBLOCK the read loops in drain would hang once the data runs out.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(outPipe[0], F_SETFL, fcntl(outPipe[0], F_GETFL) | O_NONBLOCK);
    QByteArray terminal;
    QByteArray out;
    bool answered = false;
    const auto drain = [&] {
        char buffer[8192];
        ssize_t n = 0;
        while ((n = read(master, buffer, sizeof buffer)) > 0)
            terminal.append(buffer, n);
        while ((n = read(outPipe[0], buffer, sizeof buffer)) > 0)
            out.append(buffer, n);
    };
    int status = 0;
    for (;;) {
        pollfd fds[] = {{master, POLLIN, 0}, {outPipe[0], POLLIN, 0}};
        poll(fds, 2, 50);
        drain();
        const QString text = QString::fromUtf8(terminal);
        // The text is cumulative, so the prompt stays in it; the flag prevents a second answer.
        if (!answered && text.contains(QStringLiteral("[i]gnore"))) {
            answered = true;
            ADD_FAILURE() << "the run asked about an error:\n" << text.toStdString();
            (void)!write(master, "c\n", 2);
        }
        // Checked before step, so that step does not get the id of a child already reaped.
        if (waitpid(child, &status, WNOHANG) == child)
            break;
        step(child, text);
    }
    // Picks up what the child wrote between the last drain and its exit.
    drain();
    close(master);
    close(outPipe[0]);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, QString::fromUtf8(terminal), QString::fromUtf8(out)};
}

} // namespace palvorenth::test
