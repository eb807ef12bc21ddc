#pragma once

#include "profile/FullProfileConfig.h"
#include "profile/RecentProfileManager.h"

#include <QDialog>
#include <QList>
#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTableWidget;

namespace palvorenth::ui {

// The window in which the user saves the current task as a profile file, opens one from disk, and reopens or
// forgets a recent one. The caller supplies the task on demand and receives the profile the user loads.
class ProfileManagerDialog : public QDialog {
    Q_OBJECT
public:
    using ConfigSupplier = std::function<FullProfileConfig()>;
    using LoadedWithFile = std::function<void(const FullProfileConfig &, const QString &filePath)>;
    using LoadedProfile = std::function<void(const FullProfileConfig &)>;

    static const QString FILE_FILTERS;

    // Opens the manager without waiting; modal for the application. It deletes itself when closed.
    static ProfileManagerDialog *show(QWidget *owner, ConfigSupplier currentConfigSupplier, LoadedWithFile onLoaded);
    static ProfileManagerDialog *show(QWidget *owner, ConfigSupplier currentConfigSupplier, LoadedProfile onLoaded);

    ProfileManagerDialog(QWidget *owner, ConfigSupplier currentConfigSupplier, LoadedWithFile onLoaded);

    // The file name proposed for a profile name: its ".quorel" / ".xml" ending removed, or
    // "palvorenth_profile" for a blank name.
    static QString proposedFileName(const QString &profileName);
    // The path a chosen file is saved to: ".quorel.quorel" folded, ".quorel" added unless it ends with
    // ".quorel" or ".xml" (letter case counts).
    static QString normalizedSavePath(const QString &chosenPath);

    // Told of each profile the dialog saves from the current task, with its file.
    void setOnSaved(std::function<void(const QString &file, const FullProfileConfig &profile)> action) {
        m_onSaved = std::move(action);
    }

    // The actions behind the buttons, for the buttons and for tests.
    void saveCurrent();
    void browse();
    void loadSelected();
    void removeSelected();
    void reloadTable();

    QTableWidget *table() const { return m_table; }
    int entryCount() const { return static_cast<int>(m_entries.size()); }

private:
    std::optional<RecentProfileManager::RecentEntry> selectedEntry() const;
    void updateButtons();
    // Loads the file; on failure shows the error and gives nothing.
    std::optional<FullProfileConfig> loadFile(const QString &path, const char *failureLog);
    void handOver(const FullProfileConfig &profile, const QString &path);

    ConfigSupplier m_supplier;
    LoadedWithFile m_onLoaded;
    std::function<void(const QString &, const FullProfileConfig &)> m_onSaved;
    QList<RecentProfileManager::RecentEntry> m_entries;
    QTableWidget *m_table = nullptr;
    QStackedWidget *m_tableStack = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_load = nullptr;
};

} // namespace palvorenth::ui
