#include "cli/ProfileLoader.h"

#include "cli/CliError.h"
#include "cli/PasswordPrompt.h"
#include "profile/ProfileXmlManager.h"

#include <QFileInfo>
#include <exception>

namespace palvorenth::cli {

FullProfileConfig ProfileLoader::load(const QString &path, bool needTarget) {
    const QFileInfo info(path);
    if (!info.exists()) {
        throw CliError(QStringLiteral("Profile not found: %1").arg(path));
    }
    if (info.isDir()) {
        throw CliError(QStringLiteral("Profile is a folder, not a file: %1").arg(path));
    }
    FullProfileConfig profile;
    try {
        profile = ProfileXmlManager::loadProfile(info.absoluteFilePath());
    } catch (const std::exception &e) {
        throw CliError(QStringLiteral("Cannot read profile %1: %2").arg(path, QString::fromUtf8(e.what())));
    }
    completePassword(profile.sourceConfig(), SOURCE_PASSWORD_VARIABLE, QStringLiteral("source"));
    if (needTarget) {
        completePassword(profile.targetConfig(), TARGET_PASSWORD_VARIABLE, QStringLiteral("target"));
    }
    return profile;
}

void ProfileLoader::completePasswordFromEnvironment(ConnectionConfig &config, const char *variable) {
    if (config.getPassword().isEmpty() && qEnvironmentVariableIsSet(variable)) {
        config.setPassword(qEnvironmentVariable(variable));
    }
}

void ProfileLoader::completePassword(ConnectionConfig &config, const char *variable, const QString &role) {
    completePasswordFromEnvironment(config, variable);
    if (!config.getPassword().isEmpty() || qEnvironmentVariableIsSet(variable)) {
        return;
    }
    const auto typed = PasswordPrompt::ask(
        QStringLiteral("Password for %1 %2@%3: ").arg(role, config.getUsername(), config.getHost()));
    if (typed) {
        config.setPassword(*typed);
    }
}

} // namespace palvorenth::cli
