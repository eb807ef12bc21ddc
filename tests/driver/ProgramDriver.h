#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class QWidget;

namespace palvorenth::test {

// Drives the desktop program from inside its own process, through Qt's public API only: it is loaded with
// LD_PRELOAD by the tests and the screenshot script, never linked into the program.
//
// It records what a person would see (windows shown and hidden, the splash's status texts) and plays a
// scenario, one command a line, read from the file named by PALVORENTH_DRIVE_SCENARIO; both go as lines to
// the file named by PALVORENTH_DRIVE_LOG. Every line starts with the monotonic clock in milliseconds (the
// clock QElapsedTimer reads, shared by every process on the machine), so a test can set the program's
// moments against its own.
//
// Commands (widgets are named by objectName, "outer/inner" finds inner inside outer; visible ones first):
//   wait NAME STATE [TIMEOUT_MS]   STATE: visible, hidden, enabled, disabled, exists, text~REGEX, rows=N
//   waitfile PATH [TIMEOUT_MS]     wait until the file PATH exists (a script says a state outside the program)
//   click NAME [TIMEOUT_MS]        click a button once it can be (after the current events, so that a
//                                  dialog it opens runs its own loop outside the scenario's step)
//   clicks NAME NAME...            click those buttons one after the other with no event in between
//   type NAME TEXT                 replace a line edit's text by typing TEXT ($VAR: that variable's value)
//   choose NAME TEXT               pick the combo box item with that text
//   check NAME on|off              set a check box
//   answer TEXT [TIMEOUT_MS]       wait for a dialog with a button of that text and press it
//   savefile PATH [TIMEOUT_MS]     wait for a file chooser, type PATH into its name field, accept it once the
//                                  chooser reads PATH as its answer, and wait for it to close
//   menu NAME TEXT                 open the menu of button NAME and trigger the entry starting with TEXT
//   close NAME                     ask window NAME to close, as its title bar's close button does
//   read NAME LABEL                log the widget's text (label, button, line edit, combo box) as LABEL
//   size NAME LABEL                log the size and minimum size of NAME's window as LABEL ("WxH min WxH")
//   resize NAME WxH                resize NAME's window to W by H pixels
//   shot NAME PATH                 save a picture of the widget (a window: its whole frame's content)
//   sleep MS                       let the program run (for pictures only: waits belong on states)
//   mark TEXT                      log a checkpoint
// Log lines: "<ms> show NAME CLASS", "<ms> hide NAME CLASS", "<ms> splash TEXT", "<ms> mark TEXT",
// "<ms> read LABEL TEXT", "<ms> ok N COMMAND", "<ms> fail N COMMAND: WHY", "<ms> done".
class ProgramDriver : public QObject {
    Q_OBJECT
public:
    ProgramDriver(const QString &scenarioPath, const QString &logPath);

    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void splashStepShown();

private:
    void log(const QString &line);
    void tick();
    void skipBlankLines();
    // One command: true when it is done, false to try again on the next tick; throws a QString on failure.
    bool run(const QStringList &words);
    QWidget *find(const QString &path) const;
    QWidget *require(const QString &path) const;
    bool saveFile(const QString &path);
    static QString textOf(QWidget *widget);
    static bool clickButtonWithText(QWidget *dialog, const QString &text);

    QFile m_log;
    QStringList m_lines;
    int m_next = 0;
    QTimer m_ticker;
    QElapsedTimer m_commandClock;
    qint64 m_sleepUntil = -1;
    // Where the current savefile command stands with its chooser.
    enum class ChooserAnswer { None, Queued, Accepted };
    ChooserAnswer m_chooserAnswer = ChooserAnswer::None;
    QPointer<QWidget> m_chooser;
    bool m_finished = false;
};

} // namespace palvorenth::test
