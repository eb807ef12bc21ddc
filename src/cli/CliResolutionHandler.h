#pragma once

#include "engine/ErrorResolution.h"
#include "model/FailedObjectEntry.h"

#include <optional>

namespace palvorenth::cli {

// The command line's side of the run's question about a failed object: the --on-error words, and the
// question itself on the terminal (--on-error ask). The run session's relay calls it on the run's thread,
// which waits for the answer.
class CliResolutionHandler {
public:
    CliResolutionHandler() = delete;

    // Shows the failure on standard error and reads the answer from standard input; CANCEL when nobody is
    // left to answer (end of input).
    static ErrorResolution askOnTerminal(const FailedObjectEntry &entry);

    // "ask", "ignore", "ignore-all" or "cancel"; false for other words. "ask" leaves the answer empty.
    static bool parseMode(const QString &mode, std::optional<ErrorResolution> &answer);
};

} // namespace palvorenth::cli
