#pragma once

#include "engine/ErrorResolutionHandler.h"

#include <functional>
#include <optional>

namespace palvorenth::cli {

// Answers the copy run's question about a failed object: a fixed answer (--on-error ignore, ignore-all,
// cancel), or a question on the terminal (--on-error ask). Runs on the engine thread, which waits.
class CliResolutionHandler : public ErrorResolutionHandler {
public:
    // No fixed answer: ask on the terminal.
    // announce: shows each failure as it happens, before any question.
    CliResolutionHandler(std::optional<ErrorResolution> fixedAnswer,
                         std::function<void(const FailedObjectEntry &)> announce = {});
    ErrorResolution resolveError(const FailedObjectEntry &entry) override;

    // "ask", "ignore", "ignore-all" or "cancel"; false for other words. "ask" leaves the answer empty.
    static bool parseMode(const QString &mode, std::optional<ErrorResolution> &answer);

private:
    std::optional<ErrorResolution> m_fixedAnswer;
    std::function<void(const FailedObjectEntry &)> m_announce;
};

} // namespace palvorenth::cli
