/*
 * Lists the recently used profiles as menu actions and takes a chosen one through loading to the
 * owner's callbacks. Opening the menu triggers rebuild(), whose entries hold a file path and pass
 * it to openRecent(). There the load is packed into a closure, so the guard can decide whether it
 * runs. A loaded profile is handed over first and recorded in the recent list afterwards, where
 * the next rebuild picks it up.
 */
#include "ui/shell/RecentProfilesMenu.h"

#include "i18n/I18n.h"
#include "logging/Log.h"
#include "model/ProfileError.h"
#include "profile/ProfileXmlManager.h"
#include "profile/RecentProfileManager.h"
#include "ui/util/DialogHelper.h"
#include "ui/util/UiSeams.h"

#include <QFileInfo>
#include <QMessageBox>
#include <memory>

namespace palvorenth::ui {

RecentProfilesMenu::RecentProfilesMenu(QWidget *parent) : QMenu(parent) {
    setObjectName(QStringLiteral("recentProfilesMenu"));
    connect(this, &QMenu::aboutToShow, this, [this] { rebuild(); });
}

void RecentProfilesMenu::rebuild() {
    clear();
    const QList<RecentProfileManager::RecentEntry> entries = RecentProfileManager::getRecentProfiles();
    if (entries.isEmpty()) {
        QAction *empty = addAction(I18n::get(QStringLiteral("profile.recent.empty")));
        empty->setEnabled(false);
    }
    for (qsizetype i = 0; i < entries.size() && i < MAX_SHOWN; ++i) {
        const RecentProfileManager::RecentEntry &entry = entries.at(i);
        // A menu text treats "&" as a shortcut mark; names are shown as written.
        QString label =
            QStringLiteral("%1 (%2) — %3").arg(entry.getName(), entry.getDbType(), entry.getFormattedDate());
        // Escaping the finished label covers name, type and date alike: "R&D" becomes "R&&D" and
        // is drawn as "R&D".
        label.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction *action = addAction(label);
        action->setToolTip(entry.getFilePath());
        // Copied for the lambda, because entry refers into a list that is gone by the time the
        // action is triggered.
        const QString path = entry.getFilePath();
        connect(action, &QAction::triggered, this, [this, path] { openRecent(path); });
    }
    addSeparator();
    QAction *manage = addAction(I18n::get(QStringLiteral("profile.recent.manage_all")));
    manage->setObjectName(QStringLiteral("manageAllAction"));
    connect(manage, &QAction::triggered, this, [this] {
        if (m_onManageAll) {
            m_onManageAll();
        }
    });
}

void RecentProfilesMenu::openRecent(const QString &filePath) {
    // Tested before the guard, so the user is not asked about unsaved changes for a file that
    // cannot be opened.
    if (!QFileInfo::exists(filePath)) {
        return;
    }
    const auto load =
        [this, filePath] {
            FullProfileConfig profile;
            try {
                profile = ProfileXmlManager::loadProfileStrict(filePath, ProfileXmlManager::StoreAccess::InBackground);
            } catch (const ProfileError &error) {
                qCWarning(logApp).noquote()
                    << QStringLiteral("Failed to load profile %1: %2").arg(filePath, error.message());
                std::unique_ptr<QMessageBox> box(DialogHelper::createAlert(
                    DialogHelper::Kind::Error, QStringLiteral("Error loading profile: ") + error.message(),
                    parentWidget()));
                UiSeams::execDialog(*box);
                // Leaves before the handover and the recording, so a failed load does not touch
                // the recent list.
                return;
            }
            if (m_onLoaded) {
                m_onLoaded(profile, filePath);
            }
            // A profile without a database type of its own is recorded under "MULTI".
            const std::optional<DatabaseType> type = profile.getDatabaseType();
            RecentProfileManager::addRecentProfile(profile.getProfileName(), QFileInfo(filePath).absoluteFilePath(),
                                                   type ? type->name() : QStringLiteral("MULTI"));
        };
    if (m_guard) {
        m_guard(load);
    } else {
        load();
    }
}

} // namespace palvorenth::ui
