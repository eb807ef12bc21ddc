#pragma once

#include "cli/ExitCode.h"

#include <QString>
#include <stdexcept>

namespace palvorenth::cli {

// A failure the runner reports to the user as one clear line and turns into an exit status.
class CliError : public std::runtime_error {
public:
    explicit CliError(const QString &message, int exitCode = EXIT_USAGE)
        : std::runtime_error(message.toStdString()), m_message(message), m_exitCode(exitCode) {}
    const QString &message() const { return m_message; }
    int exitCode() const { return m_exitCode; }

private:
    QString m_message;
    int m_exitCode;
};

} // namespace palvorenth::cli
