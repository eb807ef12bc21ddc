/*
 * Turns a profile path into a configuration with its passwords filled in as far as possible. load
 * checks the path, reads the file, refuses or reports the substituted values, and only then
 * completes the passwords, so nobody types one for a profile that is about to be refused. What
 * goes wrong up to there leaves as CliError, while warnings and notes go to Terminal::err and let
 * the load continue.
 */
#include "cli/ProfileLoader.h"

#include "cli/CliError.h"
#include "cli/PasswordPrompt.h"
#include "cli/Terminal.h"
#include "profile/ProfileXmlManager.h"

#include <QFileInfo>
#include <exception>

namespace palvorenth::cli {

FullProfileConfig ProfileLoader::load(const QString &path, bool needTarget, bool strict) {
    const QFileInfo info(path);
    if (!info.exists()) {
        throw CliError(QStringLiteral("Profile not found: %1").arg(path));
    }
    if (info.isDir()) {
        throw CliError(QStringLiteral("Profile is a folder, not a file: %1").arg(path));
    }
    FullProfileConfig profile;
    QList<ProfileXmlManager::Substitution> substitutions;
    try {
        profile = ProfileXmlManager::loadProfile(info.absoluteFilePath(), substitutions);
    } catch (const std::exception &e) {
        throw CliError(QStringLiteral("Cannot read profile %1: %2").arg(path, QString::fromUtf8(e.what())));
    }
    // The refused values are gathered into one error, a line for each, so that they can be
    // corrected in one go.
    if (strict && !substitutions.isEmpty()) {
        QStringList lines{QStringLiteral("Profile %1 holds values this program does not understand; correct them "
                                         "before running it:")
                              .arg(path)};
        for (const QString &line : ProfileXmlManager::describeRefused(substitutions)) {
            lines.append(QStringLiteral("  ") + line);
        }
        throw CliError(lines.join(QLatin1Char('\n')));
    }
    // Has entries only when strict is false, since a strict load has thrown above.
    for (const ProfileXmlManager::Substitution &s : std::as_const(substitutions)) {
        Terminal &term = Terminal::instance();
        term.err(term.paint(QStringLiteral("warning: ") + s.describe(), Terminal::Colour::YELLOW));
    }
    // SQL text from a file runs on the source as it was written: say so before anything runs it.
    const QStringList sqlText = profile.getRuleProfile()->sqlTextRules();
    if (!sqlText.isEmpty()) {
        Terminal &term = Terminal::instance();
        term.err(term.paint(
            QStringLiteral("note: profile %1 carries SQL text that runs on the source as written:").arg(path),
            Terminal::Colour::YELLOW));
        for (const QString &line : sqlText)
            term.err(QStringLiteral("  ") + line);
    }
    completePassword(profile.sourceConfig(), SOURCE_PASSWORD_VARIABLE, QStringLiteral("source"));
    if (needTarget) {
        completePassword(profile.targetConfig(), TARGET_PASSWORD_VARIABLE, QStringLiteral("target"));
    }
    return profile;
}

void ProfileLoader::completePasswordFromEnvironment(ConnectionConfig &config, const char *variable) {
    // A password already in the configuration wins over the variable.
    if (config.getPassword().isEmpty() && qEnvironmentVariableIsSet(variable)) {
        config.setPassword(qEnvironmentVariable(variable));
    }
}

void ProfileLoader::completePassword(ConnectionConfig &config, const char *variable, const QString &role) {
    completePasswordFromEnvironment(config, variable);
    // A variable that is set but empty counts as an answer too: the password stays empty and no
    // prompt appears, which keeps an unattended run from waiting for input.
    if (!config.getPassword().isEmpty() || qEnvironmentVariableIsSet(variable)) {
        return;
    }
    const auto typed = PasswordPrompt::ask(
        QStringLiteral("Password for %1 %2@%3: ").arg(role, config.getUsername(), config.getHost()));
    // Without an answer the password stays empty and the load still goes through.
    if (typed) {
        config.setPassword(*typed);
    }
}

} // namespace palvorenth::cli
