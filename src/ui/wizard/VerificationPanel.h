#pragma once

#include "engine/CopyTaskConfig.h"
#include "ui/util/CancelToken.h"

#include <QFrame>
#include <QPointer>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace palvorenth {
struct TableVerification;
}

namespace palvorenth::ui {

class BackgroundTasks;

class VerificationResultModel;

// The ending step's Verify card: compares the target with the rows the run's task selects on the source,
// table by table (core's CopyVerifier), on a worker thread of its own. Progress and each table's result
// come back to the UI thread; Cancel stops the comparisons under way. Selecting a table shows its keys
// that differ (or why it has none) as plain text.
class VerificationPanel : public QFrame {
    Q_OBJECT
public:
    explicit VerificationPanel(QWidget *parent = nullptr);
    // A verification still running belongs to a panel that is gone: it is cancelled and its results dropped.
    ~VerificationPanel() override;

    // The task the next verification compares; a new task clears the results and supersedes a verification
    // under way. Without one (the run could not start) the card is hidden.
    void setTask(std::shared_ptr<const CopyTaskConfig> task);

    // The buttons' actions, as a click runs them.
    void startVerification();
    void cancelVerification();

    bool isVerifying() const { return m_operation != nullptr; }

    // Read by tests.
    QPushButton *verifyButton() const { return m_verify; }
    QPushButton *cancelButton() const { return m_cancel; }
    QTableView *resultView() const { return m_resultView; }
    VerificationResultModel *resultModel() const { return m_results; }
    QString statusText() const;
    QString detailText() const;
    QProgressBar *progressBar() const { return m_progress; }

private:
    void onStarted(int row);
    void onFinished(int done, int total, int row, const TableVerification &result);
    void onAllDone(bool cancelled, const QString &failure);
    void showSelectedDetails();
    void setStatus(const QString &key, const QVariantList &arguments, const QString &tone);
    void supersede();
    void setIdleButtons();
    void fitResultHeight();

    std::shared_ptr<const CopyTaskConfig> m_task;
    CancelTokenPtr m_operation;
    BackgroundTasks *m_tasks = nullptr;
    int m_done = 0;
    int m_total = 0;
    // The status line's bundle key and arguments, so it follows a change of language.
    QString m_statusKey;
    QVariantList m_statusArguments;
    QString m_statusTone;

    QPushButton *m_verify = nullptr;
    QPushButton *m_cancel = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_status = nullptr;
    QTableView *m_resultView = nullptr;
    VerificationResultModel *m_results = nullptr;
    QPlainTextEdit *m_details = nullptr;
};

} // namespace palvorenth::ui
