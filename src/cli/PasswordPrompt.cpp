/*
 * Switches the terminal's echo off, reads one line from standard input and restores the saved
 * settings. An empty optional means nobody could be asked; an empty string means Enter was pressed
 * or the input ended.
 */
#include "cli/PasswordPrompt.h"

#include "cli/Terminal.h"

#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace palvorenth::cli {

std::optional<QString> PasswordPrompt::ask(const QString &prompt) {
    if (!Terminal::instance().stdinIsTerminal()) {
        return std::nullopt;
    }
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) {
        return std::nullopt;
    }
    termios silent = saved;
    silent.c_lflag &= static_cast<tcflag_t>(~ECHO);
    // Still echoes the newline, so later output starts on a fresh line.
    silent.c_lflag |= ECHONL;
    std::fputs(prompt.toUtf8().constData(), stderr);
    std::fflush(stderr);
    // TCSAFLUSH also discards input typed before the prompt appeared.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    std::string line;
    int c = 0;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n') {
        line.push_back(static_cast<char>(c));
    }
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    const QString password = QString::fromStdString(line);
    // Wipe our copy of the typed secret.
    std::fill(line.begin(), line.end(), '\0');
    return password;
}

} // namespace palvorenth::cli
