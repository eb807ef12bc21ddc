#pragma once

#include "model/FailedObjectEntry.h"
#include "ui/wizard/ExecutionSummaryData.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;

namespace palvorenth::ui {

class VerificationPanel;

// Step 6 of the wizard: how the run ended, its four figures, the failure card (report and rerun profile)
// when the run had failures, the support box, and the actions that lead on. Opening a report, a folder or
// an address and choosing a file go through UiSeams; when one of them fails the user is told.
class EndingView : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;
    using FileAction = std::function<void(const QString &)>;

    explicit EndingView(QWidget *parent = nullptr);

    void setSummaryData(const ExecutionSummaryData &summary);
    void setSummary(bool success, qint64 totalRows, int processedTables, int totalTables,
                    std::chrono::milliseconds duration, const QString &message, const QString &logText);
    // The figures only the engine's count has: failed and unfinished tables, refused rows, a cancel.
    void showOutcome(const std::optional<CopyRunOutcome> &outcome);

    void setOnRestartAction(Action action) { m_onRestart = std::move(action); }
    void setOnNewTaskAction(Action action) { m_onNewTask = std::move(action); }
    void setOnSaveProfileAction(Action action) { m_onSaveProfile = std::move(action); }
    void setOnHelpRequested(Action action) { m_onHelp = std::move(action); }
    void setOnRerunProfileAction(FileAction action) { m_onRerun = std::move(action); }
    // The support box's button; the wizard opens the support window here.
    void setOnSupportRequested(Action action) { m_onSupport = std::move(action); }

    // The buttons' actions, as a click runs them.
    void openErrorReport();
    void showRerunFolder();
    void rerunNow();
    void exportLog();

    // "%02d:%02d:%02d" of the whole seconds.
    static QString formatDuration(std::chrono::milliseconds duration);

    // Read by tests.
    QString statusSign() const;
    QString titleText() const;
    QString subtitleText() const;
    QString rowsText() const;
    QString tablesText() const;
    QString durationText() const;
    QString statusText() const;
    QFrame *failureCard() const { return m_failureCard; }
    QString failureTitle() const;
    QString failurePathText() const;
    QPushButton *reportButton() const { return m_reportButton; }
    QPushButton *folderButton() const { return m_folderButton; }
    QPushButton *rerunButton() const { return m_rerunButton; }
    const QString &errorReportFile() const { return m_lastErrorReportFile; }
    VerificationPanel *verificationPanel() const { return m_verification; }

private:
    QWidget *buildHeader();
    QWidget *buildFigures();
    QWidget *buildFailureCard();
    QWidget *buildSupportBox();
    QWidget *buildButtonRow();
    QString writeTemporaryReport();
    // The failure card in the warning tone or back in the danger one.
    void setCardTone(bool warning);
    // A run that completed with foreign keys over orphan rows: the warning state and the keys on the card.
    void showWarnings(const QList<ForeignKeyOrphans> &orphans);
    void showActionError(const QString &key, const QString &detail);

    QString m_logContent;
    // The rows, finished tables and all tables of the last summary, as the subtitle shows them.
    QStringList m_subtitleFigures;
    QList<FailedObjectEntry> m_lastFailedObjects;
    QString m_lastRerunProfileFile;
    QString m_lastErrorReportFile;
    std::optional<ExecutionSummaryData> m_lastSummary;
    Action m_onRestart;
    Action m_onNewTask;
    Action m_onSaveProfile;
    Action m_onHelp;
    Action m_onSupport;
    FileAction m_onRerun;

    QLabel *m_sign = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_rows = nullptr;
    QLabel *m_tables = nullptr;
    QLabel *m_failedTables = nullptr;
    QLabel *m_duration = nullptr;
    QLabel *m_status = nullptr;
    QFrame *m_failureCard = nullptr;
    QLabel *m_failureTitle = nullptr;
    QLabel *m_failurePath = nullptr;
    QPushButton *m_reportButton = nullptr;
    QPushButton *m_folderButton = nullptr;
    QPushButton *m_rerunButton = nullptr;
    VerificationPanel *m_verification = nullptr;
};

} // namespace palvorenth::ui
