#pragma once

#include "WideString.h"

#include <stdint.h>

namespace palvorenth::launcher {

struct Message {
    WideString title;
    WideString text;
    uint32_t flags = 0;
};

// The five message boxes that end a failed launch, with their exact texts and flags.
class Messages {
public:
    static constexpr uint32_t FLAGS_QUESTION = 0x34; // MB_YESNO | MB_ICONWARNING
    static constexpr uint32_t FLAGS_ERROR = 0x10;    // MB_ICONERROR, OK button only
    static constexpr int ANSWER_YES = 6;             // IDYES

    // Where M1's Yes leads: the runtime vendor's download page for Java 21.
    static const char16_t DOWNLOAD_URL[];

    static Message runtimeMissing();
    static Message archiveMissing(const WideString &startDir);
    static Message launchFailed(const WideString &systemError);
    static Message startupFailedWithLog(const WideString &outcome, const WideString &log, const WideString &logPath);
    static Message startupFailedWithoutLog(const WideString &runtime, const WideString &archive);

    // The wait outcome's own text: "exit status <code>" for an exit, the system's reason otherwise.
    static WideString outcomeText(bool exited, uint32_t exitCode, const WideString &errorText);

    // The pointer handed to the message box: text that holds a NUL cannot travel as a C string, so
    // it becomes null and the system shows its default in its place.
    static const char16_t *displayPointer(const WideString &text);
};

} // namespace palvorenth::launcher
