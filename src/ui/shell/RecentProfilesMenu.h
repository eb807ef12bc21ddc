#pragma once

#include "profile/FullProfileConfig.h"

#include <QMenu>
#include <functional>

namespace palvorenth::ui {

// The recent-profiles menu of the header's Open button, rebuilt each time it opens: at most ten entries,
// then "Manage All Profiles...". Choosing an entry whose file is gone does nothing; otherwise the guard
// (the unsaved-changes prompt) decides whether to go on, the file is loaded, handed over and recorded again.
// A file that fails to load is shown to the user and nothing is handed over.
class RecentProfilesMenu : public QMenu {
    Q_OBJECT
public:
    static constexpr int MAX_SHOWN = 10;

    // Runs the action when it may go on; returns whether it did. Without a guard the action runs at once.
    using Guard = std::function<bool(std::function<void()>)>;
    using OnLoaded = std::function<void(const FullProfileConfig &, const QString &filePath)>;

    explicit RecentProfilesMenu(QWidget *parent = nullptr);

    void setGuard(Guard guard) { m_guard = std::move(guard); }
    void setOnProfileLoaded(OnLoaded onLoaded) { m_onLoaded = std::move(onLoaded); }
    void setOnManageAll(std::function<void()> onManageAll) { m_onManageAll = std::move(onManageAll); }

    // Fills the menu from the recent list (done on every opening).
    void rebuild();
    // What choosing the entry for this file does.
    void openRecent(const QString &filePath);

private:
    Guard m_guard;
    OnLoaded m_onLoaded;
    std::function<void()> m_onManageAll;
};

} // namespace palvorenth::ui
