#pragma once

#include <QStringList>

namespace palvorenth::cli {

// How long the runner waits for a server: to log in, and for a run to hear anything from a side before it
// asks whether that side still answers. Global options, given anywhere on the command line.
struct ConnectionTimeouts {
    static constexpr int DEFAULT_LOGIN_SECONDS = 15;
    static constexpr int DEFAULT_SILENCE_SECONDS = 120;

    int loginSeconds = DEFAULT_LOGIN_SECONDS;
    int silenceSeconds = DEFAULT_SILENCE_SECONDS;
    // The user gave --login-timeout: it then bounds the connection tests too (their own default is 5 s).
    bool loginGiven = false;

    // Takes --login-timeout SECONDS and --silence-timeout SECONDS (also written --NAME=SECONDS) out of the
    // arguments. Raises CliError for a value that is not a whole number of seconds from 1 to 86400.
    static ConnectionTimeouts takeFrom(QStringList &arguments);

    // The values the program runs with (set once by the application, before any command).
    static const ConnectionTimeouts &current();
    static void install(const ConnectionTimeouts &timeouts);
};

} // namespace palvorenth::cli
