// Builds the desktop program's main window and dialogs, drives them into the states a user meets (both
// themes, Thai, failed tests, the error prompt, the progress window, a busy console, the source view) and
// writes one PNG per state into the folder given as the first argument.
#include "i18n/I18n.h"
#include "logging/ConsoleLogger.h"
#include "logging/DiagnosticLog.h"
#include "model/FailedObjectEntry.h"
#include "ui/MainWindow.h"
#include "ui/dialogs/TaskProgressDialog.h"
#include "ui/style/FontRegistry.h"
#include "ui/style/ThemeManager.h"
#include "ui/util/DialogHelper.h"
#include "ui/util/PlSqlSyntaxHighlighter.h"
#include "ui/widgets/GlobalConsoleView.h"
#include "ui/widgets/HelpSidePanel.h"
#include "ui/wizard/ConnectionView.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <future>

using namespace palvorenth;
using namespace palvorenth::ui;

// Scenes kept in files of their own.
void shootSchemaScenes(const QString &outDir);
void shootShellScenes(const QString &outDir);
void shootRuleSummaryScenes(const QString &outDir);
void shootDashboardScenes(const QString &outDir);
void shootWizardScenes(const QString &outDir);

namespace {

// Set once in main before the first shot. The two shot helpers here read it, while the scenes in
// other files receive it as an argument.
QString g_outDir;

// Runs a nested event loop for the given time. Worker results queued to the UI thread are
// delivered here too, which is what waitUntil relies on. If a handler opens a modal box, the call
// does not return until that box is closed.
void settle(int ms = 350) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Renders the widget itself, so other windows on the screen do not matter, but a separate box
// above it is missing from the picture. Use shootScreen for those.
void shootWidget(QWidget *widget, const QString &name) {
    settle();
    const QString path = QDir(g_outDir).filePath(name + QStringLiteral(".png"));
    widget->grab().save(path);
    QTextStream(stdout) << "wrote " << path << '\n';
}

// The whole screen, for modal boxes that sit above the main window.
void shootScreen(const QString &name) {
    settle();
    const QString path = QDir(g_outDir).filePath(name + QStringLiteral(".png"));
    QGuiApplication::primaryScreen()->grabWindow(0).save(path);
    QTextStream(stdout) << "wrote " << path << '\n';
}

// Tests first and then every 50 ms, with the event loop running in between, so conditions that
// depend on UI updates can become true. The last test after the loop catches a change during the
// final wait. The limit counts the waits asked for, 300 for the default 15,000 ms, so a handler
// that blocks makes it last longer.
template <typename Pred> bool waitUntil(Pred pred, int timeoutMs = 15000) {
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (pred()) {
            return true;
        }
        settle(50);
    }
    return pred();
}

// Finds an open message box that this code holds no pointer to, such as the one shown by the error
// prompt. The first visible one wins, and null means none is open. The caller does not own the
// result.
QMessageBox *visibleBox() {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

// Fills both sides of the form but tests just the source, leaving the target for succeedTests. The
// test finishes in its own time, so the wait keeps the event loop going until the status turns to
// Failed. If that does not happen in 15 seconds, the scene goes on regardless.
void failTests(MainWindow &window) {
    ConnectionView *view = window.connectionView();
    view->setSelectedDatabaseType(DatabaseType::POSTGRESQL);
    for (auto side : {ConnectionView::Side::Source, ConnectionView::Side::Target}) {
        view->field(side, QStringLiteral("host"))->setText(QStringLiteral("127.0.0.1"));
        view->field(side, QStringLiteral("port"))->setText(QStringLiteral("1"));
        view->field(side, QStringLiteral("username"))->setText(QStringLiteral("replicator"));
        view->field(side, QStringLiteral("password"))->setText(QStringLiteral("secret"));
    }
    view->field(ConnectionView::Side::Source, QStringLiteral("database"))->setText(QStringLiteral("sales"));
    view->field(ConnectionView::Side::Target, QStringLiteral("database"))->setText(QStringLiteral("sales_copy"));
    view->testSide(ConnectionView::Side::Source);
    waitUntil([&] { return view->status(ConnectionView::Side::Source) == ConnectionView::Status::Failed; });
}

// Runs after failTests and overwrites the target's fields, so one picture can show a failed source
// beside a tested target. Without the host variable the target stays as failTests left it.
void succeedTests(MainWindow &window) {
    // With the test servers' addresses in the environment, show a real success on the target side.
    const QString host = qEnvironmentVariable("PALVORENTH_PG_HOST");
    if (host.isEmpty()) {
        return;
    }
    ConnectionView *view = window.connectionView();
    const auto side = ConnectionView::Side::Target;
    view->field(side, QStringLiteral("host"))->setText(host);
    view->field(side, QStringLiteral("port"))->setText(qEnvironmentVariable("PALVORENTH_PG_PORT"));
    view->field(side, QStringLiteral("database"))->setText(qEnvironmentVariable("PALVORENTH_PG_DATABASE"));
    view->field(side, QStringLiteral("username"))->setText(qEnvironmentVariable("PALVORENTH_PG_USER"));
    view->field(side, QStringLiteral("password"))->setText(qEnvironmentVariable("PALVORENTH_PG_PASSWORD"));
    view->testSide(side);
    // Waits for Tested alone, so a failing test here uses up the whole 15 seconds before the next
    // shot.
    waitUntil([&] { return view->status(side) == ConnectionView::Status::Tested; });
}

} // namespace

// Walks one window through its states in order. Theme, language, size and help panel carry over
// from shot to shot, so a step moved elsewhere changes the pictures after it. There is no call to
// the application's own event loop: events are handled inside the waits.
int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    DiagnosticLog::install();
    g_outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/palvorenth-shots");
    // Creates the missing parent folders as well, and an existing folder is fine. It has to come
    // before the first shot, because saving an image does not create one.
    QDir().mkpath(g_outDir);

    // Fonts and theme are in place before the window is built, so its first layout already uses
    // them.
    FontRegistry::registerFonts();
    ThemeManager::instance()->applyTheme(true);
    MainWindow window;
    window.resize(1180, 780);
    window.move(50, 10);
    window.show();
    settle(600);
    shootWidget(&window, QStringLiteral("01-connection-dark"));

    // The order is needed: the second call replaces the target values which the first has typed
    // in.
    failTests(window);
    succeedTests(window);
    shootWidget(&window, QStringLiteral("02-connection-tested-dark"));

    window.setHelpPanelVisible(true);
    shootWidget(&window, QStringLiteral("03-help-panel-dark"));

    ThemeManager::instance()->applyTheme(false);
    shootWidget(&window, QStringLiteral("04-connection-help-light"));

    I18n::setLocale(I18n::LOCALE_TH);
    shootWidget(&window, QStringLiteral("05-connection-thai-light"));
    ThemeManager::instance()->applyTheme(true);
    window.setHelpPanelVisible(false);
    shootWidget(&window, QStringLiteral("06-connection-thai-dark"));
    // Back to English before the later scenes, whose translated texts are fetched when they are
    // built.
    I18n::setLocale(I18n::LOCALE_EN);

    window.resize(960, 640);
    window.setHelpPanelVisible(true);
    shootWidget(&window, QStringLiteral("07-minimum-size-dark"));
    window.resize(1180, 780);
    window.setHelpPanelVisible(false);

    // The error prompt, asked from a worker thread as the copy run does.
    FailedObjectEntry entry(
        QStringLiteral("SALES.ORDER_LINES"), QStringLiteral("TABLE"), QStringLiteral("DATA"),
        QStringLiteral("ORA-01400: cannot insert NULL into (\"SALES\".\"ORDER_LINES\".\"QTY\")"),
        QStringLiteral("1400"),
        QStringLiteral("INSERT INTO SALES.ORDER_LINES (ID, ORDER_ID, QTY, PRICE)\nVALUES (?, ?, ?, ?)"), 1200);
    // The prompt's modal loop runs inside the UI thread's wait, so the shots are taken by timers that fire there.
    QTimer::singleShot(800, [] {
        shootScreen(QStringLiteral("08-error-prompt"));
        // Looked up after the first shot, whose wait has given the prompt time to appear. With no
        // box there is nothing to unfold or close, so the second shot is left out.
        QMessageBox *box = visibleBox();
        if (!box) {
            return;
        }
        // The button is found by its object name, so renaming it in the prompt would silently
        // leave the SQL folded in the second shot.
        if (auto *toggle = box->findChild<QToolButton *>(QStringLiteral("failedSqlToggle"))) {
            toggle->click();
        }
        shootScreen(QStringLiteral("09-error-prompt-sql"));
        // Closing the box ends its modal loop. The worker's call can then return, which makes the
        // future ready and lets the wait below finish.
        box->close();
    });
    // The async policy forces a separate thread; a deferred call would run on the UI thread when
    // asked for its result. The entry is captured by reference, which holds because it is declared
    // before the future and so outlives it.
    auto answer = std::async(std::launch::async, [&entry] { return DialogHelper::showErrorResolutionDialog(entry); });
    // Polls with a zero wait instead of blocking on the future. The prompt needs the UI thread's
    // event loop, so a blocking wait here would leave both threads waiting for each other.
    waitUntil([&answer] { return answer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 30000);

    // A plain error box and a success box.
    {
        // The box also has the window as its parent, but the pointer destroys it first, at the end
        // of the block, and a Qt object takes itself off its parent's list then. Opened with show,
        // it does not block the shot.
        std::unique_ptr<QMessageBox> box(
            DialogHelper::createAlert(DialogHelper::Kind::Error, QStringLiteral("Error Loading Rerun Profile"),
                                      std::nullopt, QStringLiteral("The file is not a profile."), &window));
        box->show();
        shootScreen(QStringLiteral("10-error-box"));
        box->close();
    }

    // The progress window with a confirmation on cancel.
    TaskProgressDialog *progress = TaskProgressDialog::instance();
    progress->show(&window, I18n::get(QStringLiteral("conn.autotest.title")),
                   I18n::get(QStringLiteral("conn.test.source.progress")), QString(), [] {});
    settle(2200);
    shootScreen(QStringLiteral("11-progress"));
    // Matches the message below: 620,000 of 1,000,000 rows is 0.62. Until this call the window has
    // been given no progress value, so the earlier shot shows it without one.
    progress->updateProgress(0.62);
    progress->updateMessage(QStringLiteral("Copying SALES.ORDER_LINES (620,000 of 1,000,000 rows)"));
    shootScreen(QStringLiteral("12-progress-determinate"));
    progress->hide();

    // A busy console.
    for (int i = 0; i < 6; ++i) {
        // Six rounds of five levels put 30 lines in the console, so each level's style shows up
        // several times in the shots.
        ConsoleLogger::info(QStringLiteral("Reading table metadata for SALES.T_%1").arg(i));
        ConsoleLogger::action(QStringLiteral("User started copy of SALES.T_%1").arg(i));
        ConsoleLogger::success(QStringLiteral("SALES.T_%1 copied: 12,400 rows in 812ms").arg(i));
        ConsoleLogger::warn(QStringLiteral("SALES.T_%1: 3 rows had values truncated").arg(i));
        ConsoleLogger::error(QStringLiteral("SALES.T_%1: ORA-00001: unique constraint violated").arg(i));
    }
    shootWidget(window.consoleView(), QStringLiteral("13-console"));
    ThemeManager::instance()->applyTheme(false);
    shootWidget(window.consoleView(), QStringLiteral("14-console-light"));

    // The source view, in both themes.
    const QString source =
        QStringLiteral("CREATE OR REPLACE PROCEDURE raise_salary (p_id IN NUMBER, p_pct IN NUMBER) IS\n"
                       "  v_name emp.ename%TYPE;\n"
                       "  v_sal  NUMBER(10,2) := 0;\n"
                       "BEGIN\n"
                       "  -- find the employee first\n"
                       "  SELECT ename, sal INTO v_name, v_sal FROM emp WHERE empno = p_id;\n"
                       "  UPDATE emp SET sal = v_sal * (1 + p_pct / 100) WHERE empno = p_id;\n"
                       "  DBMS_OUTPUT.PUT_LINE('Raised ' || v_name || '''s salary');\n"
                       "EXCEPTION\n"
                       "  WHEN NO_DATA_FOUND THEN NULL; /* nothing to do */\n"
                       "END;\n");
    // The view is owned here and, declared after the window, is destroyed before it. One view
    // serves both themes, which shows that its colours follow a switch while it is open.
    std::unique_ptr<QWidget> view(PlSqlSyntaxHighlighter::createSourceView(QStringLiteral("RAISE_SALARY"),
                                                                           QStringLiteral("PROCEDURE"), source, [] {}));
    view->resize(760, 340);
    view->show();
    shootWidget(view.get(), QStringLiteral("15-source-view-light"));
    ThemeManager::instance()->applyTheme(true);
    shootWidget(view.get(), QStringLiteral("16-source-view-dark"));
    // By this point English and the dark theme are set again, which is the state the scene
    // functions start from. They run one after the other and share both settings, so each has to
    // put them back for the next.
    shootSchemaScenes(g_outDir);
    shootShellScenes(g_outDir);
    shootRuleSummaryScenes(g_outDir);
    shootDashboardScenes(g_outDir);
    shootWizardScenes(g_outDir);
    return 0;
}
