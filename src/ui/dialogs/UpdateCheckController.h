#pragma once

#include "update/UpdateService.h"

#include <QPointer>
#include <chrono>
#include <functional>

class QTimer;
class QWidget;

namespace palvorenth::ui {

// Runs an update check in the background and shows its outcome on the UI thread: the update window for a
// newer release (always), the up-to-date or check-failed window only for a check the user asked for.
class UpdateCheckController {
public:
    static constexpr std::chrono::milliseconds BACKGROUND_DELAY{3000};

    // Returns at once; the future finishes once the outcome has been shown. The outcome is dropped when the
    // owner is gone by then. The service defaults to the configured addresses.
    static QFuture<void> checkNow(QWidget *owner, bool silentIfUpToDate);
    static QFuture<void> checkNow(QWidget *owner, bool silentIfUpToDate, const UpdateService &service);

    // After the delay, a silent check. The timer belongs to the owner: closing the owner first cancels it. It
    // deletes itself once the check's outcome has been shown.
    static QTimer *scheduleBackgroundCheck(QWidget *owner, std::chrono::milliseconds delay = BACKGROUND_DELAY);

    // Shows what a finished check found (exposed for tests and for callers that ran the check themselves).
    static void showOutcome(QWidget *owner, bool silentIfUpToDate, const UpdateCheckResult &result);
};

} // namespace palvorenth::ui
