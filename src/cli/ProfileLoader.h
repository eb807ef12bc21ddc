#pragma once

#include "profile/FullProfileConfig.h"

#include <QString>

namespace palvorenth::cli {

// Loads a profile as the desktop program does and completes the passwords the file and the credential store
// did not supply: from PALVORENTH_SOURCE_PASSWORD / PALVORENTH_TARGET_PASSWORD, else by asking on the
// terminal without echo. Passwords are never taken from the command line.
class ProfileLoader {
public:
    static constexpr const char *SOURCE_PASSWORD_VARIABLE = "PALVORENTH_SOURCE_PASSWORD";
    static constexpr const char *TARGET_PASSWORD_VARIABLE = "PALVORENTH_TARGET_PASSWORD";

    // Raises CliError (exit 2) for a missing, unreadable or malformed file, and, when strict, for a file with
    // values the reader did not understand: the defaults it would use instead can be destructive (drop and
    // recreate for a misspelt truncate mode), and nobody watches the console log of a headless run.
    static FullProfileConfig load(const QString &path, bool needTarget = true, bool strict = true);
    static void completePassword(ConnectionConfig &config, const char *variable, const QString &role);
    // Only from the environment, never asking.
    static void completePasswordFromEnvironment(ConnectionConfig &config, const char *variable);
};

} // namespace palvorenth::cli
