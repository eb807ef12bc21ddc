#pragma once

#include "engine/CopyProgressEvent.h"
#include "engine/CopyTaskConfig.h"
#include "profile/FullProfileConfig.h"
#include "ui/wizard/ExecutionSummaryData.h"
#include "ui/wizard/StepSources.h"

#include <QElapsedTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLayout;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

namespace palvorenth {
class RunSession;
}

namespace palvorenth::ui {

class FlowLayout;
class RunTableModel;

// Step 5 of the wizard and the only place where a copy run starts. Start assembles the task from the
// connection, schema and rule steps and hands it to a run session; the run's events come back to the UI
// thread in order and become the counter, the two bars, the rate and time left, the table of the run's
// tables and the timestamped log (one line per step). The run's questions about failures go to the
// error-resolution prompt while the run waits. At the final event the run's summary is handed to the
// execution-finished hook.
class ExecutionDashboardView : public QWidget {
    Q_OBJECT
public:
    using ProfileSupplier = std::function<std::optional<FullProfileConfig>()>;
    using FileSupplier = std::function<QString()>;
    using FinishedHook = std::function<void(const ExecutionSummaryData &)>;
    using DryRunCountSupplier = std::function<QHash<QString, CopyTaskConfig::KnownRowCount>()>;

    ExecutionDashboardView(const ConnectionSource &connection, const SchemaSelectionSource &schema,
                           const RuleSource &rules, QWidget *parent = nullptr);
    // A live run is cancelled, a waiting prompt answered with CANCEL, and the worker given a short while
    // to end; one that does not end in time is left to finish on its own, detached from this view.
    ~ExecutionDashboardView() override;

    void refreshConfigurationSummary();
    void resetDashboard();
    void setProfileSuppliers(ProfileSupplier profileSupplier, FileSupplier fileSupplier);
    void setOnExecutionFinished(FinishedHook hook) { m_onFinished = std::move(hook); }
    void setOnHelpRequested(std::function<void()> action) { m_onHelp = std::move(action); }
    // Where the dry-run counts come from (the summary step), read at each Start: a filtered table's progress
    // is measured against its count, and shown without a total where there is none.
    void setDryRunCountSupplier(DryRunCountSupplier supplier) { m_dryRunCounts = std::move(supplier); }

    // The buttons' actions, as a click runs them.
    void start();
    void pause();
    void resume();
    // Asks for confirmation first; only Yes cancels.
    void requestCancel();
    void clearLog();
    // The run's log card: hidden while the window's own console is shown below the step, so that one console
    // shows at a time (both carry the run's lines). The log keeps its lines either way.
    void setLogShown(bool shown);

    // A run has started and its worker thread has not ended yet.
    bool isRunning() const;
    // For leaving the program while a run is live: cancels it, answers a waiting or pending error prompt
    // with CANCEL (closing it when open) and waits up to timeoutMs for the worker thread, serving the UI
    // thread's events meanwhile. The run is detached from the display first: its remaining events are
    // dropped and the finished hook is not called. True when no worker is left running.
    bool cancelAndWait(int timeoutMs);

    // The UI-thread half of the progress callback: one event turned into the display.
    void handleEvent(const CopyProgressEvent &event);

    // Read by tests and by the wizard.
    QPushButton *startButton() const { return m_start; }
    QPushButton *pauseButton() const { return m_pause; }
    QPushButton *resumeButton() const { return m_resume; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *currentItemLabel() const { return m_currentItem; }
    QLabel *counterLabel() const { return m_counter; }
    QLabel *overallLabel() const { return m_overallLabel; }
    QProgressBar *overallBar() const { return m_overallBar; }
    QLabel *itemTitleLabel() const { return m_itemTitle; }
    QLabel *itemLabel() const { return m_itemLabel; }
    QProgressBar *itemBar() const { return m_itemBar; }
    // The run's tables, their state and figures; the overall rate and time left; paused or cancelling.
    RunTableModel *runTableModel() const { return m_tableModel; }
    QTableView *runTableView() const { return m_tableView; }
    QLabel *rateLabel() const { return m_rateLabel; }
    QLabel *runStateLabel() const { return m_runStateLabel; }
    QString logText() const;
    // The texts of the strategy and scope badges, in order.
    QStringList badgeTexts() const;

private:
    enum class RunState { IDLE, RUNNING, PAUSED, CANCELLING };

    QWidget *buildStatsRow();
    QWidget *buildProgressCard();
    QLayout *buildTotalRows(QWidget *card);
    QWidget *buildTablesCard();
    void updateRateLine();
    void setRunState(RunState state);
    QWidget *buildControlRow();
    QWidget *buildLogCard();
    QLabel *addBadge(const QString &text, const QString &styleClass);
    void appendLog(const QString &text);
    void updateItemProgress(const CopyProgressEvent &event);
    static bool isDataEvent(CopyProgressEvent::EventType type);
    void showTablesInProgress();
    void finishRun(const CopyProgressEvent &event);
    void setRunningButtons(bool running);

    const ConnectionSource &m_connection;
    const SchemaSelectionSource &m_schema;
    const RuleSource &m_rules;
    ProfileSupplier m_profileSupplier;
    FileSupplier m_fileSupplier;
    FinishedHook m_onFinished;
    DryRunCountSupplier m_dryRunCounts;
    std::function<void()> m_onHelp;

    QWidget *m_badges = nullptr;
    FlowLayout *m_badgeFlow = nullptr;
    QLabel *m_currentItem = nullptr;
    QLabel *m_counter = nullptr;
    QLabel *m_overallLabel = nullptr;
    QProgressBar *m_overallBar = nullptr;
    QLabel *m_itemTitle = nullptr;
    QLabel *m_itemLabel = nullptr;
    QProgressBar *m_itemBar = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_pause = nullptr;
    QPushButton *m_resume = nullptr;
    QPushButton *m_cancel = nullptr;
    QPlainTextEdit *m_log = nullptr;
    QWidget *m_logCard = nullptr;
    QLabel *m_rateLabel = nullptr;
    QLabel *m_runStateLabel = nullptr;
    RunTableModel *m_tableModel = nullptr;
    QTableView *m_tableView = nullptr;
    QTimer *m_ticker = nullptr;
    RunState m_runState = RunState::IDLE;

    std::unique_ptr<RunSession> m_session;
    QElapsedTimer m_runClock;
    // From Start to the final event (or to leaving with cancelAndWait).
    bool m_runLive = false;
};

} // namespace palvorenth::ui
