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

    // Raises CliError (exit 2) for a missing, unreadable or malformed file.
    static FullProfileConfig load(const QString &path, bool needTarget = true);
    static void completePassword(ConnectionConfig &config, const char *variable, const QString &role);
    // Only from the environment, never asking.
    static void completePasswordFromEnvironment(ConnectionConfig &config, const char *variable);
};

} // namespace palvorenth::cli
