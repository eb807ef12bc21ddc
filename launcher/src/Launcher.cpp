/*
 * Runs the launcher from its own command line to its exit code, with all system access going
 * through Platform. The start folder is worked out first, because the searches for the runtime and
 * the archive both begin there and the child is started with it. Both paths then form the child's
 * command line, and the log path is settled before the start. Only a child that ends within the
 * watch time has its log read back.
 */
#include "Launcher.h"

#include "ArchiveLocator.h"
#include "CommandLine.h"
#include "RuntimeLocator.h"
#include "TextCodec.h"
#include "WindowsPath.h"

namespace palvorenth::launcher {

const char16_t Launcher::LOG_NAME[] = u"launcher.log";

// Returns the answer to the message box, which run() needs only for the download question.
int Launcher::report(Platform &platform, const Message &message) {
    return platform.showMessage(Messages::displayPointer(message.title), Messages::displayPointer(message.text),
                                message.flags);
}

WideString Launcher::startDirectory(Platform &platform, const Array<WideString> &arguments) {
    WideString executable;
    if (!platform.executablePath(executable) && !arguments.isEmpty()) {
        executable = arguments[0];
    }
    return WindowsPath::directory(executable);
}

int Launcher::run(Platform &platform) {
    // parse() copies the text into its own strings, so the command line's buffer is not needed
    // after this statement.
    const Array<WideString> arguments = CommandLine::parse(platform.commandLine().data());
    const WideString startDir = startDirectory(platform, arguments);

    const WideString runtime = RuntimeLocator::findJavaw(platform, startDir);
    if (runtime.isEmpty()) {
        if (report(platform, Messages::runtimeMissing()) == Messages::ANSWER_YES) {
            platform.openUrl(WideString(Messages::DOWNLOAD_URL));
        }
        return 1;
    }

    const WideString archive = ArchiveLocator::findJar(platform, startDir);
    if (archive.isEmpty()) {
        report(platform, Messages::archiveMissing(startDir));
        return 1;
    }

    // The application gets the launcher's arguments unchanged; no runtime options are added.
    Array<WideString> childArguments;
    childArguments.push(runtime);
    childArguments.push(WideString(u"-jar"));
    childArguments.push(archive);
    // Index 0 is the launcher's own name, which the runtime path replaces.
    for (size_t i = 1; i < arguments.size(); ++i) {
        childArguments.push(arguments[i]);
    }
    const WideString childCommandLine = CommandLine::build(childArguments);

    const WideString folder = ArchiveLocator::perUserFolder(platform);
    // The log file goes into this folder, so it has to exist before the child starts.
    platform.createDirectories(folder);
    const WideString logPath = WindowsPath::join(folder, LOG_NAME);

    WideString systemError;
    if (!platform.startProcess(runtime, childCommandLine, startDir, logPath, systemError)) {
        report(platform, Messages::launchFailed(systemError));
        return 1;
    }

    ChildOutcome outcome;
    if (platform.watchChild(WATCH_MILLISECONDS, outcome) == WatchResult::StillRunning) {
        return 0;
    }
    platform.closeLog();
    // The exit code counts only when exited is set; otherwise errorText describes the outcome.
    if (outcome.exited && outcome.exitCode == 0) {
        return 0;
    }

    Array<uint8_t> bytes;
    WideString log;
    // The size test also protects &bytes[0], since an empty Array may have no storage. An
    // unreadable, empty or blank log leads to the message without log details.
    if (platform.readFile(logPath, bytes) && bytes.size() > 0) {
        log = TextCodec::trimmed(TextCodec::fromUtf8(&bytes[0], bytes.size()));
    }
    const WideString outcomeText = Messages::outcomeText(outcome.exited, outcome.exitCode, outcome.errorText);
    if (!log.isEmpty()) {
        report(platform, Messages::startupFailedWithLog(outcomeText, log, logPath));
    } else {
        report(platform, Messages::startupFailedWithoutLog(runtime, archive));
    }
    return 1;
}

} // namespace palvorenth::launcher
