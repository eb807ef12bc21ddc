#pragma once

namespace palvorenth::cli {

// Conventional exit statuses, so that cron jobs and pipelines can tell outcomes apart.
enum ExitCode : int {
    EXIT_OK = 0,
    EXIT_RUN_FAILURES = 1, // the run finished but recorded failures
    EXIT_USAGE = 2,        // bad arguments, unreadable profile, connection refused
    EXIT_INTERRUPTED = 130 // Ctrl-C
};

} // namespace palvorenth::cli
