#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace palvorenth::ui {

class BusySpinner;

// The one progress window of the wizard: title, spinner, bar, message, elapsed-time badge and Cancel.
// Every operation may be called from any thread; it runs on the UI thread. The window's close button acts
// like Cancel and never closes it by itself.
class TaskProgressDialog : public QDialog {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // milliseconds since an arbitrary start

    // The shared instance, created on first use.
    static TaskProgressDialog *instance();
    explicit TaskProgressDialog(QWidget *parent = nullptr);

    void show(QWidget *owner, const QString &title, const QString &message, const QString &confirmPrompt,
              std::function<void()> onCancel);
    void updateMessage(const QString &message);
    void updateProgress(double fraction);
    void updateProgress(qint64 current, qint64 total, const QString &message = {});
    void hide();

    // Runs the Cancel button's action (with the confirmation when a prompt is set).
    void requestCancel();

    // "⏱ mm:sss" for whole seconds; minutes are not capped.
    static QString formatElapsed(qint64 seconds);
    QString elapsedText() const;
    QString messageText() const;
    QString titleText() const;
    // -1 while indeterminate, otherwise the shown fraction 0..1.
    double shownFraction() const { return m_fraction; }
    bool isShowing() const { return isVisible(); }

    // For tests: a clock other than the monotonic one, and the timer step run at once.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void tick();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void build();
    void showOnUi(QWidget *owner, const QString &title, const QString &message, const QString &confirmPrompt,
                  std::function<void()> onCancel);
    void setFraction(double fraction);
    qint64 now() const;

    bool m_built = false;
    bool m_ownerTaken = false;
    QLabel *m_title = nullptr;
    BusySpinner *m_spinner = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_message = nullptr;
    QLabel *m_elapsed = nullptr;
    QPushButton *m_cancel = nullptr;
    QTimer m_timer;
    QElapsedTimer m_monotonic;
    Clock m_clock;
    qint64 m_startMs = 0;
    double m_fraction = -1;
    QString m_confirmPrompt;
    std::function<void()> m_onCancel;
};

} // namespace palvorenth::ui
