#include "ui/dialogs/UpdateCheckController.h"

#include "ui/dialogs/UpdateNotificationDialog.h"
#include "ui/dialogs/UpdateStatusDialog.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

namespace palvorenth::ui {

QFuture<void> UpdateCheckController::checkNow(QWidget *owner, bool silentIfUpToDate) {
    return checkNow(owner, silentIfUpToDate, UpdateService());
}

QFuture<void> UpdateCheckController::checkNow(QWidget *owner, bool silentIfUpToDate, const UpdateService &service) {
    // Without an owner, the application object gives the continuation a thread to run on.
    QObject *context = owner ? static_cast<QObject *>(owner) : QCoreApplication::instance();
    const QPointer<QWidget> ownerRef(owner);
    // The continuation runs on the context's (the UI) thread, and not at all once the context is gone.
    return service.checkForUpdatesAsync().then(context, [ownerRef, silentIfUpToDate](const UpdateCheckResult &result) {
        showOutcome(ownerRef, silentIfUpToDate, result);
    });
}

QTimer *UpdateCheckController::scheduleBackgroundCheck(QWidget *owner, std::chrono::milliseconds delay) {
    auto *timer = new QTimer(owner);
    timer->setObjectName(QStringLiteral("backgroundUpdateCheckTimer"));
    timer->setSingleShot(true);
    timer->setInterval(delay);
    // The timer stays until the outcome has been shown, so that its end marks the end of the whole check.
    QObject::connect(timer, &QTimer::timeout, timer,
                     [owner, timer] { checkNow(owner, true).then(timer, [timer] { timer->deleteLater(); }); });
    timer->start();
    return timer;
}

void UpdateCheckController::showOutcome(QWidget *owner, bool silentIfUpToDate, const UpdateCheckResult &result) {
    switch (result.getStatus()) {
    case UpdateCheckResult::Status::UPDATE_AVAILABLE:
        UpdateNotificationDialog::show(owner, *result.getUpdateInfo(), UpdateService::CURRENT_VERSION);
        return;
    case UpdateCheckResult::Status::ALREADY_LATEST:
        if (!silentIfUpToDate) {
            UpdateStatusDialog::show(owner, UpdateStatusDialog::Kind::UpToDate);
        }
        return;
    case UpdateCheckResult::Status::FAILED:
        if (!silentIfUpToDate) {
            UpdateStatusDialog::show(owner, UpdateStatusDialog::Kind::Failed);
        }
        return;
    }
}

} // namespace palvorenth::ui
