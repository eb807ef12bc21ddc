/*
 * Drives a running Qt program from a scenario of one command per line, and logs what happened with
 * monotonic times. The startup hook at the end calls install(), which creates the driver when the
 * environment names a scenario and a log. A timer then calls tick(), which hands the current line
 * to run() until it returns true, throws a QString or runs out of time; the first failure ends the
 * scenario. Clicks and closes are queued through later(), so a command can be logged as ok before
 * its effect is there. Separately, an event filter logs windows as they show and hide.
 */
#include "ProgramDriver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShowEvent>
#include <QTest>
#include <QTextEdit>
#include <QTextStream>
#include <QToolButton>

namespace palvorenth::test {

namespace {

constexpr int TICK_MS = 20;
// At one attempt per tick, a command waiting this long is tried up to about 1500 times (30000 /
// 20).
constexpr int DEFAULT_TIMEOUT_MS = 30000;

// The monotonic clock that QElapsedTimer reads, in milliseconds: the same for every process on the machine.
qint64 monotonicMs() {
    QElapsedTimer clock;
    // Started only to take a reading: what is returned is the distance from the clock's reference
    // point, not the time elapsed since this call.
    clock.start();
    return clock.msecsSinceReference();
}

// The "-" holds the place of a missing name, so that the class name stays in the same column of a
// show or hide line.
QString nameOf(const QObject *object) {
    return object->objectName().isEmpty() ? QStringLiteral("-") : object->objectName();
}

// Drops every ampersand, so "&Save" compares as "Save", and "Save && Close" becomes "Save  Close"
// with two spaces.
QString withoutMnemonic(QString text) {
    text.remove(QLatin1Char('&'));
    return text;
}

// Runs the action after the events now queued, so that an action which opens a modal dialog (and with it an
// event loop of its own) never blocks the command that started it.
template <typename Action> void later(QObject *context, Action action) {
    // The context object also guards the action: if it is destroyed before the timer fires, the
    // action is not run, so a lambda may hold a plain pointer to its own context.
    QTimer::singleShot(0, context, std::move(action));
}

} // namespace

ProgramDriver::ProgramDriver(const QString &scenarioPath, const QString &logPath) : m_log(logPath) {
    // Append keeps the lines already in the log when another process writes to the same path.
    m_log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    QFile scenario(scenarioPath);
    if (scenario.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_lines = QString::fromUtf8(scenario.readAll()).split(QLatin1Char('\n'));
    } else {
        // Commands are numbered from 1 in the log, so 0 stands for a failure that belongs to no
        // line. With m_finished set, the ticks do nothing and the program runs on undriven.
        log(QStringLiteral("fail 0 the scenario %1 could not be read").arg(scenarioPath));
        m_finished = true;
    }
    m_ticker.setInterval(TICK_MS);
    connect(&m_ticker, &QTimer::timeout, this, &ProgramDriver::tick);
    // Tied to the application and not to the ticker, so the quit is logged even after the scenario
    // has finished or failed.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { log(QStringLiteral("quit")); });
}

// Both variables are copied before they are unset. The driver is created only if both are
// non-empty and the application is a QApplication, since everything it works on is a widget.
void ProgramDriver::install() {
    const QString scenario = qEnvironmentVariable("PALVORENTH_DRIVE_SCENARIO");
    const QString logPath = qEnvironmentVariable("PALVORENTH_DRIVE_LOG");
    // Nothing the program starts is driven or preloaded in turn.
    qunsetenv("PALVORENTH_DRIVE_SCENARIO");
    qunsetenv("PALVORENTH_DRIVE_LOG");
    qunsetenv("LD_PRELOAD");
    if (scenario.isEmpty() || logPath.isEmpty() || !qobject_cast<QApplication *>(QCoreApplication::instance())) {
        return;
    }
    auto *driver = new ProgramDriver(scenario, logPath);
    // The application owns the driver from here on, so nothing else has to delete it.
    driver->setParent(QCoreApplication::instance());
    // A filter on the application object sees the events of the other objects too, which is how
    // windows are noticed without registering each one.
    QCoreApplication::instance()->installEventFilter(driver);
    // The application is still being set up here; the scenario starts with its event loop.
    QMetaObject::invokeMethod(
        driver, [driver] { driver->m_ticker.start(); }, Qt::QueuedConnection);
}

// Writes one entry as "time text". Line breaks inside the text become a literal \n, so one entry
// is always one line, and the flush lets another process follow the log while the program runs.
// Without an open log the entry is dropped.
void ProgramDriver::log(const QString &line) {
    if (!m_log.isOpen())
        return;
    QString text = line;
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    m_log.write(QStringLiteral("%1 %2\n").arg(monotonicMs()).arg(text).toUtf8());
    m_log.flush();
}

// Only observes: it returns false on every path, so that no event is withheld from the program.
// Child widgets are passed over, and only windows are logged.
bool ProgramDriver::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::Show && event->type() != QEvent::Hide)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || !widget->isWindow())
        return false;
    const bool shown = event->type() == QEvent::Show;
    log(QStringLiteral("%1 %2 %3")
            .arg(shown ? QStringLiteral("show") : QStringLiteral("hide"), nameOf(widget),
                 QString::fromLatin1(widget->metaObject()->className())));
    // The property marks a splash screen already connected. Without it, a second show would
    // connect again and log each step twice.
    if (shown && widget->objectName() == QStringLiteral("splashScreen") &&
        !widget->property("driverWatched").isValid()) {
        widget->setProperty("driverWatched", true);
        // The text present at the first show is logged here, because the connection below reports
        // only later steps.
        if (auto *status = widget->findChild<QLabel *>(QStringLiteral("splashStatus"))) {
            log(QStringLiteral("splash ") + status->text());
        }
        // Connected by signal name, so the splash screen's class need not be known here; the names
        // are resolved at run time.
        connect(widget, SIGNAL(stepShown()), this, SLOT(splashStepShown()));
    }
    return false;
}

void ProgramDriver::splashStepShown() {
    // sender() is set only while a signal is being delivered, so this slot must not be called
    // directly.
    if (auto *status = sender()->findChild<QLabel *>(QStringLiteral("splashStatus"))) {
        log(QStringLiteral("splash ") + status->text());
    }
}

// Leaves m_next on the next command or at the end of the list. Blank lines and # comments are
// stepped over, not removed, so m_next + 1 stays the line number in the scenario file.
void ProgramDriver::skipBlankLines() {
    while (m_next < m_lines.size()) {
        const QString line = m_lines.at(m_next).trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            return;
        ++m_next;
    }
}

// Makes at most one attempt at one command. The line is parsed afresh on each attempt, and the
// state carried between attempts sits in the members reset on success.
void ProgramDriver::tick() {
    if (m_finished)
        return;
    skipBlankLines();
    if (m_next >= m_lines.size()) {
        m_finished = true;
        log(QStringLiteral("done"));
        return;
    }
    const QString line = m_lines.at(m_next).trimmed();
    // Splits as a command line does, so double quotes keep words together: answer "Save as" gives
    // the two words answer and Save as.
    const QStringList words = QProcess::splitCommand(line);
    // Starts with the first attempt and is invalidated on success, so it measures the current
    // command alone.
    if (!m_commandClock.isValid())
        m_commandClock.start();
    bool done = false;
    try {
        // False means "not yet" and leads to another attempt; a thrown text means that waiting
        // would not help, and ends the scenario.
        done = run(words);
    } catch (const QString &why) {
        // The line and the reason go in through one arg() call, so a %3 within the line is not
        // taken for a placeholder.
        log(QStringLiteral("fail %1 %2: %3").arg(m_next + 1).arg(line, why));
        m_finished = true;
        return;
    }
    if (done) {
        log(QStringLiteral("ok %1 %2").arg(m_next + 1).arg(line));
        ++m_next;
        // The next command needs a fresh state: a sleep target left over would end the next sleep
        // at the wrong time, and a chooser left as Accepted would let the next savefile succeed
        // without typing anything.
        m_commandClock.invalidate();
        m_sleepUntil = -1;
        m_chooserAnswer = ChooserAnswer::None;
        // Said at once: the last command may well end the program before the next tick.
        skipBlankLines();
        if (m_next >= m_lines.size()) {
            m_finished = true;
            log(QStringLiteral("done"));
        }
        return;
    }
    // Only the commands that wait for something take a time limit of their own.
    const QString command = words.value(0);
    // The index of the word that holds the limit: "wait NAME STATE 5000" has it at 3, "click NAME
    // 5000" at 2. The other commands, sleep included, fall under the default.
    const int timeoutAt = command == QLatin1String("wait") ? 3
                          : command == QLatin1String("click") || command == QLatin1String("answer") ||
                                  command == QLatin1String("savefile") || command == QLatin1String("waitfile")
                              ? 2
                              : -1;
    bool given = false;
    // A missing word or one that is not a number leaves given false, and the default applies.
    const int timeout = timeoutAt < 0 ? 0 : words.value(timeoutAt).toInt(&given);
    // Checked after the attempt, so even a limit of 0 allows one try.
    if (m_commandClock.elapsed() > (given ? timeout : DEFAULT_TIMEOUT_MS)) {
        log(QStringLiteral("fail %1 %2: timed out").arg(m_next + 1).arg(line));
        m_finished = true;
    }
}

// Carries out one command, or makes one attempt at it. It returns true when done and false to be
// called again with the same words, so whatever precedes a false return must bear repeating.
bool ProgramDriver::run(const QStringList &words) {
    const QString command = words.value(0);
    const QString name = words.value(1);
    if (command == QLatin1String("mark")) {
        log(QStringLiteral("mark ") + words.mid(1).join(QLatin1Char(' ')));
        return true;
    }
    if (command == QLatin1String("sleep")) {
        // The target is set once, at the first attempt: "sleep 500" begun at 0 ms sets 500, and
        // later ticks only compare. A negative value means not yet set.
        if (m_sleepUntil < 0)
            m_sleepUntil = m_commandClock.elapsed() + name.toInt();
        return m_commandClock.elapsed() >= m_sleepUntil;
    }
    if (command == QLatin1String("wait")) {
        const QString state = words.value(2);
        // Uses find() and not require(), because a widget that does not exist yet is a normal
        // thing to wait for, and counts as hidden.
        QWidget *widget = find(name);
        if (state == QLatin1String("visible"))
            return widget && widget->isVisible();
        if (state == QLatin1String("hidden"))
            return !widget || !widget->isVisible();
        if (state == QLatin1String("enabled"))
            return widget && widget->isEnabled();
        if (state == QLatin1String("disabled"))
            return widget && !widget->isEnabled();
        if (state == QLatin1String("exists"))
            return widget != nullptr;
        if (state.startsWith(QLatin1String("text~"))) {
            // Both prefixes, "text~" and "rows=", are five characters long. The pattern may match
            // anywhere in the text unless it is anchored.
            const QRegularExpression pattern(state.mid(5));
            if (!pattern.isValid())
                throw QStringLiteral("bad pattern");
            return widget && pattern.match(textOf(widget)).hasMatch();
        }
        if (state.startsWith(QLatin1String("rows="))) {
            auto *view = qobject_cast<QAbstractItemView *>(widget);
            // Counts top-level rows only, so the children in a tree are left out.
            return view && view->model() && view->model()->rowCount() == state.mid(5).toInt();
        }
        throw QStringLiteral("unknown state");
    }
    if (command == QLatin1String("waitfile")) {
        // A state outside the program (a server session holding a lock, say), said by the script creating a file.
        return QFileInfo::exists(name);
    }
    if (command == QLatin1String("click")) {
        // A button that is missing, hidden or disabled is waited for, unlike in the commands that
        // use require().
        auto *button = qobject_cast<QAbstractButton *>(find(name));
        if (!button || !button->isVisible() || !button->isEnabled())
            return false;
        // The command is done before the click has run, so a scenario must wait for the effect
        // before relying on it.
        later(button, [button] { button->click(); });
        return true;
    }
    if (command == QLatin1String("clicks")) {
        // Several buttons in one go, with no event in between: a run started and paused before its first batch.
        QList<QPointer<QAbstractButton>> buttons;
        for (const QString &each : words.mid(1)) {
            auto *button = qobject_cast<QAbstractButton *>(require(each));
            if (!button)
                throw QStringLiteral("%1 is not a button").arg(each);
            buttons << button;
        }
        // Only the first button must be ready now. Later ones may become enabled through the
        // clicks before them; click() does nothing on a button still disabled.
        if (!buttons.first()->isVisible() || !buttons.first()->isEnabled())
            return false;
        // An earlier click may destroy a later button, so each is held by a QPointer and checked
        // just before its turn.
        later(this, [buttons] {
            for (const QPointer<QAbstractButton> &button : buttons) {
                if (button)
                    button->click();
            }
        });
        return true;
    }
    if (command == QLatin1String("type")) {
        auto *edit = qobject_cast<QLineEdit *>(require(name));
        if (!edit)
            throw QStringLiteral("not a line edit");
        if (!edit->isEnabled())
            return false;
        // "$NAME" types the value of that environment variable, so that no password is written in a scenario.
        QString text = words.value(2);
        // Only this copy is replaced: the ok and fail lines log the command as written, with the
        // variable's name and not its value.
        if (text.startsWith(QLatin1Char('$')))
            text = qEnvironmentVariable(qPrintable(text.mid(1)));
        edit->setFocus();
        edit->selectAll();
        // keyClicks() with an empty text would press nothing and leave the old content, so the
        // selected text is deleted with a key instead.
        if (text.isEmpty()) {
            QTest::keyClick(edit, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(edit, text);
        }
        // A validator, an input mask or a length limit can refuse some of the keys.
        if (edit->text() != text)
            throw QStringLiteral("the field reads something else than was typed");
        return true;
    }
    if (command == QLatin1String("choose")) {
        auto *box = qobject_cast<QComboBox *>(require(name));
        if (!box)
            throw QStringLiteral("not a combo box");
        // The item's text must match exactly, including case.
        const int index = box->findText(words.value(2));
        if (index < 0)
            throw QStringLiteral("no such item");
        box->setCurrentIndex(index);
        return true;
    }
    if (command == QLatin1String("check")) {
        auto *box = qobject_cast<QAbstractButton *>(require(name));
        if (!box || !box->isCheckable())
            throw QStringLiteral("not a check box");
        // Clicks only if the state differs, so the command can be repeated without toggling. Any
        // word other than "on" asks for unchecked.
        if (box->isChecked() != (words.value(2) == QLatin1String("on")))
            box->click();
        return true;
    }
    if (command == QLatin1String("answer")) {
        // No dialog is named: each visible one is tried until a button with this text is found.
        // Otherwise the command waits.
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog *>(top) && top->isVisible() && clickButtonWithText(top, name))
                return true;
        }
        return false;
    }
    if (command == QLatin1String("savefile"))
        return saveFile(name);
    if (command == QLatin1String("menu")) {
        QWidget *owner = require(name);
        QMenu *menu = nullptr;
        // Push buttons and tool buttons each have a menu() of their own, with no common base that
        // offers it.
        if (auto *push = qobject_cast<QPushButton *>(owner))
            menu = push->menu();
        if (auto *tool = qobject_cast<QToolButton *>(owner))
            menu = tool->menu();
        if (!menu)
            throw QStringLiteral("no menu");
        // The menu fills itself as it opens.
        QMetaObject::invokeMethod(menu, "aboutToShow");
        // The first enabled entry that begins with the given text is taken, so "Export" also finds
        // "Export all...". The menu itself is never shown.
        for (QAction *action : menu->actions()) {
            if (action->isEnabled() && withoutMnemonic(action->text()).startsWith(words.value(2))) {
                later(action, [action] { action->trigger(); });
                return true;
            }
        }
        // The entries are listed in the failure, disabled ones too, to show whether the text or
        // the state was wrong.
        throw QStringLiteral("no entry; the menu holds: ") + [menu] {
            QStringList texts;
            for (QAction *action : menu->actions())
                texts << withoutMnemonic(action->text());
            return texts.join(QStringLiteral(" | "));
        }();
    }
    if (command == QLatin1String("close")) {
        // Any widget inside a window can name it. The close is queued because it may open a
        // question that blocks.
        QWidget *window = require(name)->window();
        later(window, [window] { window->close(); });
        return true;
    }
    if (command == QLatin1String("read")) {
        // The third word is a label for finding the value in the log: "read statusLabel before"
        // logs "read before" and then the text.
        log(QStringLiteral("read %1 %2").arg(words.value(2), textOf(require(name))));
        return true;
    }
    if (command == QLatin1String("size")) {
        const QWidget *window = require(name)->window();
        // Logged under "read" like the read command: a label of "main" gives, say, "read main
        // 800x600 min 640x480".
        log(QStringLiteral("read %1 %2x%3 min %4x%5")
                .arg(words.value(2))
                .arg(window->width())
                .arg(window->height())
                .arg(window->minimumWidth())
                .arg(window->minimumHeight()));
        return true;
    }
    if (command == QLatin1String("resize")) {
        // "resize NAME WxH": the window that holds NAME, to that size (as a user drags its corner).
        const QStringList size = words.value(2).split(QLatin1Char('x'));
        bool wideOk = false;
        bool highOk = false;
        const int width = size.value(0).toInt(&wideOk);
        const int height = size.value(1).toInt(&highOk);
        // "800x600" passes, while "800", "800x" and "800x600x1" are refused.
        if (size.size() != 2 || !wideOk || !highOk)
            throw QStringLiteral("the size is not WIDTHxHEIGHT");
        require(name)->window()->resize(width, height);
        return true;
    }
    if (command == QLatin1String("shot")) {
        QPixmap picture;
        // "screen" is a reserved name that captures the whole primary screen; any other name
        // renders just that widget.
        if (name == QLatin1String("screen")) {
            picture = QGuiApplication::primaryScreen()->grabWindow(0);
        } else {
            picture = require(name)->grab();
        }
        if (picture.isNull() || !picture.save(words.value(2), "PNG"))
            throw QStringLiteral("the picture was not saved");
        return true;
    }
    throw QStringLiteral("unknown command");
}

// A file chooser is answered as a user answers it: the whole path typed into its name field, and accepted
// only once the chooser itself reads that path as its answer. Qt's chooser loads folders in the background
// and may still be taking the focus or settling its name field when the scenario gets to it, so each step
// is checked on the next tick rather than assumed; the command is done when the accepted chooser has closed.
bool ProgramDriver::saveFile(const QString &path) {
    // The acceptance is queued but has not run yet; typing or queuing again now would interfere
    // with it.
    if (m_chooserAnswer == ChooserAnswer::Queued)
        return false;
    if (m_chooserAnswer == ChooserAnswer::Accepted) {
        // A chooser that is gone or hidden has taken the answer, which completes the command.
        if (!m_chooser || !m_chooser->isVisible())
            return true;
        m_chooserAnswer = ChooserAnswer::None; // the chooser refused the answer and is still open: type it again
    }
    QFileDialog *chooser = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *candidate = qobject_cast<QFileDialog *>(top); candidate && candidate->isVisible())
            chooser = candidate;
    }
    if (!chooser)
        return false;
    auto *nameField = chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!nameField)
        throw QStringLiteral("the file chooser has no name field");
    // Typing ends this attempt, so the field and the chooser's own reading of it are checked on a
    // later tick.
    if (nameField->text() != path) {
        nameField->setFocus();
        nameField->setText(path);
        return false;
    }
    // The chooser reports absolute paths, so a relative path is made absolute for the comparison.
    if (chooser->selectedFiles().value(0) != QFileInfo(path).absoluteFilePath())
        return false;
    m_chooser = chooser;
    m_chooserAnswer = ChooserAnswer::Queued;
    const QPointer<QLineEdit> field(nameField);
    later(this, [this, field, path] {
        // Accepted only as checked: if the name field changed in between, the next tick types it again.
        if (m_chooser && field && field->text() == path) {
            m_chooserAnswer = ChooserAnswer::Accepted;
            // The call is virtual, so the chooser's own accept() still runs and may refuse the
            // path.
            static_cast<QDialog *>(m_chooser.data())->accept(); // accept() is public there
        } else {
            m_chooserAnswer = ChooserAnswer::None;
        }
    });
    return false;
}

// Resolves a path such as "exportDialog/okButton": the first name is looked up among all widgets,
// and each further name among the descendants of the matches so far.
QWidget *ProgramDriver::find(const QString &path) const {
    const QStringList parts = path.split(QLatin1Char('/'));
    QList<QWidget *> candidates;
    for (QWidget *widget : QApplication::allWidgets()) {
        if (widget->objectName() == parts.first())
            candidates << widget;
    }
    for (qsizetype i = 1; i < parts.size(); ++i) {
        QList<QWidget *> inner;
        // The search covers all depths, so a path may leave out the levels between two names.
        for (QWidget *outer : candidates)
            inner << outer->findChildren<QWidget *>(parts.at(i));
        candidates = inner;
    }
    // Names can repeat, for instance in a closed dialog and its open successor, so a visible match
    // is preferred. Failing that, the first match is returned, or null if there is none.
    for (QWidget *widget : candidates) {
        if (widget->isVisible())
            return widget;
    }
    return candidates.value(0);
}

// For commands that take a missing widget as an error: it throws at once, so a scenario should
// wait for a widget that appears late.
QWidget *ProgramDriver::require(const QString &path) const {
    QWidget *widget = find(path);
    if (!widget)
        throw QStringLiteral("no widget named %1").arg(path);
    return widget;
}

// Returns the text as the widget holds it, so a button's ampersand is kept, unlike in answer and
// menu. Widgets of other kinds give their window title, which lets read and wait work on whole
// windows.
QString ProgramDriver::textOf(QWidget *widget) {
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit->text();
    if (auto *box = qobject_cast<QComboBox *>(widget))
        return box->currentText();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
        return plain->toPlainText();
    if (auto *rich = qobject_cast<QTextEdit *>(widget))
        return rich->toPlainText();
    return widget->windowTitle();
}

// Needs the full button text, without its ampersand. Returns false if no button can be clicked
// now, and answer then tries again.
bool ProgramDriver::clickButtonWithText(QWidget *dialog, const QString &text) {
    for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
        if (button->isVisible() && button->isEnabled() && withoutMnemonic(button->text()) == text) {
            later(button, [button] { button->click(); });
            return true;
        }
    }
    return false;
}

} // namespace palvorenth::test

namespace {
void startProgramDriver() {
    palvorenth::test::ProgramDriver::install();
}
} // namespace
// Qt calls the function while the application object is being constructed, so the program needs no
// call to the driver in its own code.
Q_COREAPP_STARTUP_FUNCTION(startProgramDriver)
