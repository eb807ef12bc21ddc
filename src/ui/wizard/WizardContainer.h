#pragma once

#include "profile/FullProfileConfig.h"
#include "profile/ProfileXmlManager.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace palvorenth::ui {

class ConnectionView;
class EndingView;
class ExecutionDashboardView;
class GlobalConsoleView;
class GlyphButton;
class HelpSidePanel;
class RuleBuilderView;
class SchemaSelectionView;
class SideDrawer;
class WorkingSummaryView;

// The centre of the main window: the six steps of the wizard, the navigation footer, the console and the
// step guide. It decides which step is shown and what each move checks, and it owns the profile state of
// the running program: the current profile file and whether the task differs from what was last saved,
// loaded or reset. Copy runs are started by the dashboard, never here. UI thread only.
class WizardContainer : public QWidget {
    Q_OBJECT
public:
    static constexpr int STEP_COUNT = 6;

    explicit WizardContainer(QWidget *parent = nullptr);
    ~WizardContainer() override;

    // Navigation. Steps are counted from 0 here; texts count them from 1.
    void goToStep(int step);
    int getCurrentStep() const { return m_currentStep; }
    void goNext();
    void goBack();

    void toggleHelpPanel();
    void openHelpForStep(int step);
    void setHelpPanelVisible(bool visible);
    bool isHelpOpen() const { return m_helpOpen; }
    void toggleConsoleVisibility();
    bool isConsoleVisible() const { return m_consoleVisible; }

    // The progress window shared by the connection test and the schema fetches.
    void showProgress(const QString &title, const QString &message, const QString &confirmPrompt,
                      std::function<void()> onCancel);
    void updateProgressMessage(const QString &message);
    void updateProgress(qint64 current, qint64 total, const QString &message);
    void hideProgress();

    // Profile state.
    FullProfileConfig buildCurrentProfile() const;
    void snapshotCurrentState();
    bool hasUnsavedChanges() const;
    // Asks to save when the task has unsaved changes; runs onProceed unless the user cancels or a chosen
    // save fails. Returns whether the caller may go on.
    bool promptSaveIfModified(const std::function<void()> &onProceed);
    bool saveProfileDirect();
    bool saveProfileAs();
    bool openSaveProfileDialog();
    void applyProfile(const std::optional<FullProfileConfig> &profile);
    void applyProfile(const FullProfileConfig &profile, const QString &file);
    void resetToNewProfile();
    void openRerunProfile(const QString &file);
    QString getCurrentProfileFile() const { return m_currentProfileFile; }
    void setCurrentProfileFile(const QString &file);

    // The file a chosen save path really means: a doubled ".quorel" is dropped and a path without a known
    // ending gets ".quorel".
    static QString normaliseProfilePath(QString path);
    // The name the save chooser suggests for this file or profile name.
    static QString suggestedProfileName(const QString &currentFile, const QString &profileName);
    // The XML of a blank task, what an unsaved start is compared with.
    static QString blankProfileXml();

    ConnectionView *connectionView() const { return m_connection; }
    SchemaSelectionView *schemaView() const { return m_schema; }
    RuleBuilderView *ruleView() const { return m_rules; }
    WorkingSummaryView *summaryView() const { return m_summary; }
    ExecutionDashboardView *dashboardView() const { return m_dashboard; }
    EndingView *endingView() const { return m_ending; }
    GlobalConsoleView *consoleView() const { return m_console; }
    HelpSidePanel *helpPanel() const { return m_help; }
    // Whether the guide lies over the step (a narrow window) rather than beside it.
    bool isHelpADrawer() const;
    QPushButton *backButton() const { return m_back; }
    QPushButton *nextButton() const { return m_next; }
    QPushButton *consoleToggle() const { return m_consoleToggle; }
    QLabel *validationLabel() const { return m_validation; }
    QLabel *stepBadge() const { return m_badge; }
    QString stepBadgeText() const;

    // A profile written by someone else (the profile manager) from this task: it becomes the current file
    // and the task counts as saved.
    void noteSavedAs(const QString &file, const FullProfileConfig &profile);

signals:
    void currentStepChanged(int step);
    void currentProfileFileChanged(const QString &file);
    // The task may have changed against its saved state (an edit, a fetch, a save or a load); sent once
    // the event loop is free again, a burst of changes coalesced into one.
    void taskStateMayHaveChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void scheduleTaskStateCheck();

private:
    class Progress;

    QWidget *buildFooter();
    void wireViews();
    void showCurrentStep();
    void arrangeCentre();
    int firstConsoleHeight(int splitHeight) const;
    void fitConsoleToFold();
    void placeConsoleSplit();
    void fitConnectionScroll();
    void updateNavigationButtons();
    void updateConsoleToggle();
    bool validateSchemaStep();
    // The password field of the first side that has a login but no password, or none.
    QLineEdit *firstMissingPassword() const;
    // Shows the connection step with a line asking for the missing passwords; false when none is missing.
    bool askForMissingPasswords();
    // Puts passwords the credential store gave late into the password fields that are still empty.
    void fillStoredPasswords(const ProfileXmlManager::StoredPasswords &stored);
    void runAutomaticConnectionTest();
    void showValidation(const QString &key, bool danger);
    void clearValidation();
    bool saveTo(const QString &file, const FullProfileConfig &profile, const QString &consolePrefix,
                bool consoleErrorLine);
    static QString stepTitle(int step);

    ConnectionView *m_connection = nullptr;
    SchemaSelectionView *m_schema = nullptr;
    RuleBuilderView *m_rules = nullptr;
    WorkingSummaryView *m_summary = nullptr;
    ExecutionDashboardView *m_dashboard = nullptr;
    EndingView *m_ending = nullptr;
    GlobalConsoleView *m_console = nullptr;
    HelpSidePanel *m_help = nullptr;
    SideDrawer *m_helpDrawer = nullptr;
    std::unique_ptr<Progress> m_progress;

    QSplitter *m_body = nullptr;
    QStackedWidget *m_centre = nullptr;
    QWidget *m_firstStepPage = nullptr;
    QWidget *m_connectionViewport = nullptr;
    QVBoxLayout *m_firstStepColumn = nullptr;
    QScrollArea *m_connectionScroll = nullptr;
    // The console's height on steps 2 to 6 once the user has dragged it; 0 until then.
    int m_consoleHeight = 0;
    // The console starts folded to one line on the steps after the first: their lists need the height.
    bool m_consoleFolded = true;
    QSplitter *m_stepSplit = nullptr;
    QStackedWidget *m_stepPages = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_consoleToggle = nullptr;
    GlyphButton *m_helpToggle = nullptr;
    QLabel *m_badge = nullptr;
    QLabel *m_validation = nullptr;
    QString m_validationKey;

    int m_currentStep = 0;
    bool m_consoleVisible = true;
    bool m_helpOpen = false;
    QString m_currentProfileFile;
    QString m_lastSavedXml;
    QTimer *m_taskStateCheck = nullptr;
};

} // namespace palvorenth::ui
