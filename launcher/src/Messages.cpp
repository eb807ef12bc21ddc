/*
 * Builds the texts, titles and flags of the launcher's message boxes without showing them.
 * Launcher::run() picks the message for the step that failed, and its report() passes both strings
 * through displayPointer() on the way to the platform. The failures that offer no choice share
 * error(), so their flags are set in one place.
 */
#include "Messages.h"

namespace palvorenth::launcher {

const char16_t Messages::DOWNLOAD_URL[] = u"https://adoptium.net/temurin/releases/?version=21";

namespace {

// The text is taken by value and handed on, so callers give up the string they have built, which
// may hold a whole log.
Message error(const char16_t *title, WideString text) {
    Message message;
    message.title = WideString(title);
    message.text = static_cast<WideString &&>(text);
    message.flags = Messages::FLAGS_ERROR;
    return message;
}

} // namespace

// The one message with question flags: run() compares its answer with ANSWER_YES before opening
// the download page.
Message Messages::runtimeMissing() {
    Message message;
    message.title = WideString(u"Palvorenth - Java Runtime Required");
    message.text = WideString(u"Palvorenth requires Java Runtime Environment 21 or newer to run.\n\n"
                              u"No suitable 64-bit Java installation was found on your system.\n\n"
                              u"Would you like to open the Eclipse Adoptium download page to install Java 21 LTS now?");
    message.flags = FLAGS_QUESTION;
    return message;
}

Message Messages::archiveMissing(const WideString &startDir) {
    WideString text(u"Could not find palvorenth.jar in:\n");
    text.append(startDir).append(u"\n\nPlease ensure palvorenth.jar is present in the application folder.");
    return error(u"Palvorenth - Error", static_cast<WideString &&>(text));
}

Message Messages::launchFailed(const WideString &systemError) {
    WideString text(u"Failed to start Java process:\n");
    text.append(systemError);
    return error(u"Palvorenth - Launch Error", static_cast<WideString &&>(text));
}

Message Messages::startupFailedWithLog(const WideString &outcome, const WideString &log, const WideString &logPath) {
    WideString text(u"Palvorenth stopped unexpectedly during startup (Exit code: ");
    text.append(outcome).append(u").\n\nLog Details:\n").append(log).append(u"\n\nLog saved to:\n").append(logPath);
    return error(u"Palvorenth - Startup Error", static_cast<WideString &&>(text));
}

// Used when there is no log text to show, so the two paths in use are given as clues instead.
Message Messages::startupFailedWithoutLog(const WideString &runtime, const WideString &archive) {
    WideString text(u"Palvorenth stopped unexpectedly during startup.\n\nJava executable: ");
    text.append(runtime)
        .append(u"\nJar: ")
        .append(archive)
        .append(u"\n\nPlease verify that Java 21 (64-bit) is installed.");
    return error(u"Palvorenth - Startup Error", static_cast<WideString &&>(text));
}

// Exit code 3 gives "exit status 3". The code is unsigned, so a child that ends with -1 is shown
// as 4294967295.
WideString Messages::outcomeText(bool exited, uint32_t exitCode, const WideString &errorText) {
    if (!exited) {
        return errorText;
    }
    WideString text(u"exit status ");
    text.appendDecimal(exitCode);
    return text;
}

// A string with a zero inside would be cut off there when read as zero-terminated text, so null is
// returned for it. Otherwise the pointer belongs to the given string, which must outlive its use.
const char16_t *Messages::displayPointer(const WideString &text) {
    return text.contains(0) ? nullptr : text.data();
}

} // namespace palvorenth::launcher
