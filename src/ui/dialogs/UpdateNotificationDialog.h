#pragma once

#include "update/UpdateInfo.h"

#include <QDialog>

namespace palvorenth::ui {

// Announces a newer release found by the update check: the two versions, the release's title and text
// (plain text, as the server wrote them), and Download / Release Notes / Remind Me Later.
class UpdateNotificationDialog : public QDialog {
    Q_OBJECT
public:
    // Opens the window without waiting; modal for the application and centred when an owner is given.
    static UpdateNotificationDialog *show(QWidget *owner, const UpdateInfo &updateInfo, const QString &currentVersion);

    UpdateNotificationDialog(QWidget *owner, const UpdateInfo &updateInfo, const QString &currentVersion);

    // "v" and the version without one leading "v" or "V".
    static QString versionBadgeText(const QString &version);

private:
    UpdateInfo m_info;
};

} // namespace palvorenth::ui
