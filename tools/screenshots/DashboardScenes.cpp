// Scenes of the execution dashboard (running, paused) and the ending step (success, failure), in both themes
// and in Thai. The dashboard is fed the events a run sends; no database is needed.
#include "engine/CopyProgressEvent.h"
#include "i18n/I18n.h"
#include "ui/MainWindow.h"
#include "ui/style/StyleClass.h"
#include "ui/style/ThemeManager.h"
#include "ui/wizard/EndingView.h"
#include "ui/wizard/ExecutionDashboardView.h"
#include "ui/wizard/RunTableModel.h"
#include "ui/wizard/StepSources.h"
#include "ui/wizard/WizardContainer.h"

#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

using namespace palvorenth;
using namespace palvorenth::ui;

namespace {

// Answers the dashboard with two fixed Oracle endpoints that differ in their schema name alone, so
// the view can be built with no connection form behind it.
class SceneConnection : public ConnectionSource {
public:
    ConnectionConfig getSourceConfig() const override { return config(QStringLiteral("COURT")); }
    ConnectionConfig getTargetConfig() const override { return config(QStringLiteral("COURT_COPY")); }
    DatabaseType getSelectedDatabaseType() const override { return DatabaseType::ORACLE; }

private:
    // Source and target both come from here, so a change to the host, port or user shows on both
    // sides at once. The schema is the one part the two getters choose for themselves.
    static ConnectionConfig config(const QString &schema) {
        return ConnectionConfig(DatabaseType::ORACLE, QStringLiteral("db.internal"), 1521, QStringLiteral("ORCL"),
                                schema, QStringLiteral("replicator"), QString());
    }
};

// A fixed selection for a view that asks what is to be copied. Its numbers have to agree with the
// events fed by hand further down, because no engine here derives one from the other.
class SceneSchema : public SchemaSelectionSource {
public:
    ConflictMode getConflictMode() const override { return ConflictMode::DROP_AND_RECREATE; }
    VarcharSemantics getVarcharSemantics() const override { return VarcharSemantics::CHAR; }
    bool isCopyStructure() const override { return true; }
    bool isCopyData() const override { return true; }
    bool isCopyViews() const override { return true; }
    bool isCopySequences() const override { return true; }
    bool isCopyTriggers() const override { return true; }
    bool isCopyRoutines() const override { return true; }
    QString getExcludeTablePatterns() const override { return {}; }
    // Fourteen default-constructed tables: the list supplies a count, not names. It matches the 14
    // that tableEvent puts in each event and the "Selected tables: 14 tables" log line, so change
    // them together.
    QList<TableMetadata> getSelectedTables() const override { return QList<TableMetadata>(14); }
    QList<TableMetadata> getAllLoadedTables() const override { return getSelectedTables(); }
    bool hasSelectedTables() const override { return true; }
    std::optional<QStringList> getSelectedViews() const override { return QStringList{"OPEN_CASES", "CASE_TOTALS"}; }
    std::optional<QStringList> getSelectedSequences() const override { return QStringList{"RECEIPT_SEQ"}; }
    std::optional<QStringList> getSelectedTriggers() const override { return QStringList{}; }
    // No value is a different answer from the empty list given for triggers above: there is no
    // selection at all, rather than a selection of nothing.
    std::optional<QStringList> getSelectedRoutines() const override { return std::nullopt; }
};

// Hands over a default-constructed profile, so the dashboard scenes run with no filter conditions
// set by this code.
class SceneRules : public RuleSource {
public:
    FilterRuleProfile buildProfileFromUI() const override { return {}; }
};

// Waits by running a nested event loop, not by sleeping. Paints, timers and queued calls are
// delivered meanwhile, so layout and style changes take effect before a picture is taken; a
// blocking sleep would leave them pending.
void settle(int ms = 350) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits first, so that changes made just before the call are in the picture. The widget is
// rendered by itself, so windows lying over it do not appear. The folder must already exist, since
// saving an image does not create directories; the .png suffix selects the format.
void shoot(QWidget *widget, const QString &outDir, const QString &name) {
    settle();
    const QString path = QDir(outDir).filePath(name + QStringLiteral(".png"));
    widget->grab().save(path);
    QTextStream(stdout) << "wrote " << path << '\n';
}

using Type = CopyProgressEvent::EventType;

// Builds an event of the 14-table run. The copied and total figures belong to the one table, while
// overall is the running sum over the whole run, which the caller has to keep. The index counts
// from 1.
CopyProgressEvent tableEvent(Type type, const QString &table, int index, qint64 copied, qint64 total, qint64 overall,
                             const QString &message = {}) {
    return CopyProgressEvent(type, table, index, 14, copied, total, overall, message, nullptr);
}

// What a user sees some minutes into a run: the structure done, the ninth table loading.
void feedRunningRun(ExecutionDashboardView &view) {
    // The log lines go first, as they would at the start of a run, so that the view's log reads in
    // order above the table messages that follow.
    for (const QString &line :
         {QStringLiteral("=================== Starting Database Replication ==================="),
          QStringLiteral("Selected tables: 14 tables"), QStringLiteral("Target conflict mode: Drop & Recreate"),
          QStringLiteral("Oracle Varchar Semantics: Char Semantics")}) {
        view.handleEvent(CopyProgressEvent::log(line));
    }
    view.handleEvent(CopyProgressEvent(Type::SCHEMA_STEP, QStringLiteral("COURT_CASE"), 14, 14, 0, 0, 0,
                                       QStringLiteral("✅ Created 14 tables on the target"), nullptr));
    // Carries the sum of rows over the finished tables, because each event reports the whole run's
    // total and not an increment.
    qint64 overall = 0;
    const QStringList done = {"COURT_CASE", "CASE_RECEIPT", "RECEIPT_ITEM", "JUDGE",
                              "HEARING",    "PARTY",        "LAWYER",       "DOCUMENT"};
    for (int i = 0; i < done.size(); ++i) {
        // Gives each table a different size: 12,000 rows for the first, 19,300 for the second,
        // 63,100 for the eighth. The eight together make 300,400.
        const qint64 rows = 12000 + i * 7300;
        overall += rows;
        view.handleEvent(tableEvent(Type::TABLE_COMPLETED, done[i], i + 1, rows, rows, overall,
                                    QStringLiteral("✅ %1: %2 rows copied").arg(done[i]).arg(rows)));
    }
    // The ninth table stands at 412,000 of 1,250,000 rows, about a third. Its rows are added to
    // the finished ones, so the overall figure is 300,400 + 412,000 = 712,400.
    view.handleEvent(tableEvent(Type::TABLE_PROGRESS, QStringLiteral("HEARING_NOTE_ATTACHMENT"), 9, 412000, 1250000,
                                overall + 412000));
}

// Sets the buttons by hand, since no live run is there to do it. Pause and resume are kept
// opposite to each other, start is off and cancel is on in both states. It touches nothing but the
// buttons, so the caller must set any state text or table state itself.
void runningLook(ExecutionDashboardView &view, bool paused) {
    view.startButton()->setEnabled(false);
    view.pauseButton()->setEnabled(!paused);
    view.resumeButton()->setEnabled(paused);
    view.cancelButton()->setEnabled(true);
}

// The counterpart of tableEvent for the nine-table run. It also passes a fixed 0.45, a status line
// such as "Copying Data (4/9): HEARING_NOTE_ATTACHMENT" and the failures to report. As 0.45 is the
// same in each event, it does not follow from the row counts.
CopyProgressEvent parallelEvent(Type type, const QString &table, int index, qint64 copied, qint64 total, qint64 overall,
                                const QString &message = {}, const QList<FailedObjectEntry> &failures = {}) {
    return CopyProgressEvent(type, table, index, 9, copied, total, overall, message, nullptr, 0.45,
                             QStringLiteral("Copying Data (%1/9): %2").arg(index).arg(table), failures);
}

// Some minutes into a run of three workers: three tables done (one with refused rows), three loading at
// once, three waiting.
void feedParallelRun(ExecutionDashboardView &view, qint64 &now) {
    // The order matters: the loops below pair these names with the sizes by position, and an
    // event's index is the position plus one.
    const QStringList tables = {
        "COURT_CASE", "CASE_RECEIPT", "RECEIPT_ITEM", "HEARING_NOTE_ATTACHMENT", "PARTY_ADDRESS_HISTORY", "JUDGE",
        "DOCUMENT",   "LAWYER",       "HEARING"};
    // Replaces the model's clock with the caller's variable, so times in the picture come from the
    // assignments to now below and not from how long the program took. The lambda holds a
    // reference, so that variable must still exist whenever the model asks for the time.
    view.runTableModel()->setClock([&now] { return now; });
    // The model has to know the nine tables and the three workers before the first table event
    // arrives.
    view.runTableModel()->begin(tables, 3);
    for (const QString &line :
         {QStringLiteral("=================== Starting Database Replication ==================="),
          QStringLiteral("Selected tables: 9 tables"), QStringLiteral("Target conflict mode: Drop & Recreate")}) {
        view.handleEvent(CopyProgressEvent::log(line));
    }
    view.handleEvent(CopyProgressEvent(Type::SCHEMA_STEP, QString(), 9, 9, 0, 0, 0,
                                       QStringLiteral("Created 9 tables on the target"), nullptr));
    // One entry stands for the rows refused in RECEIPT_ITEM, the third table. The completion loop
    // below takes three rows off that table's count to agree with it.
    const QList<FailedObjectEntry> refused = {
        FailedObjectEntry(QStringLiteral("RECEIPT_ITEM"), QStringLiteral("TABLE_ROWS"), QStringLiteral("DATA"),
                          QStringLiteral("ORA-02290: check constraint violated"), {}, {}, 0)};
    // Row totals in the order of the table names. The last three belong to tables that stay
    // waiting, so no event below carries them.
    const qint64 sizes[] = {184'220, 96'310, 412'870, 1'250'000, 3'480'000, 2'400, 640'000, 5'200, 81'000};
    qint64 overall = 0;
    for (int i = 0; i < 3; ++i) {
        // The first three tables start at 0, 4,000 and 8,000 on the fake clock, so their durations
        // differ once they complete.
        now = i * 4'000;
        view.handleEvent(
            parallelEvent(Type::TABLE_STARTED, tables[i], i + 1, 0, sizes[i], overall,
                          QStringLiteral("Table %1/9 [%2]: no rule, copied whole").arg(i + 1).arg(tables[i])));
    }
    // Jumps ahead so the first three tables have been loading for a while. The clock has to be set
    // before the events are sent, as the model can read it while handling them.
    now = 30'000;
    for (int i = 0; i < 3; ++i) {
        // The third table ends three rows short: 412,870 - 3 = 412,867. After the three
        // completions overall is 184,220 + 96,310 + 412,867 = 693,397.
        const qint64 rows = i == 2 ? sizes[i] - 3 : sizes[i];
        overall += rows;
        // The text arguments go in with a single call, which fills the places in one pass, so a
        // percent sign in an inserted text is not taken for another place. The English locale is
        // named outright to keep the thousands separators the same on each machine and in the Thai
        // scenes.
        view.handleEvent(parallelEvent(Type::TABLE_COMPLETED, tables[i], i + 1, rows, sizes[i], overall,
                                       QStringLiteral("Completed [%1] (%2 rows copied%3)")
                                           .arg(tables[i], QLocale(QLocale::English).toString(rows),
                                                i == 2 ? QStringLiteral(", 3 rows refused") : QString()),
                                       i == 2 ? refused : QList<FailedObjectEntry>{}));
        // Each completion is followed by the start of the table three places on, as if the freed
        // worker took the next one. Tables four, five and six therefore start at 32,000, 34,000
        // and 36,000, and three are loading at any time.
        now += 2'000;
        view.handleEvent(parallelEvent(
            Type::TABLE_STARTED, tables[i + 3], i + 4, 0, sizes[i + 3], overall,
            QStringLiteral("Table %1/9 [%2]: no rule, copied whole").arg(i + 4).arg(tables[i + 3]), refused));
    }
    now = 95'000;
    // Rows loaded so far in tables four to six. The sixth has its full 2,400 but gets no
    // completion event, so it is still a loading table. Overall ends at 693,397 + 512,000 +
    // 1,240,000 + 2,400 = 2,447,797.
    const qint64 loaded[] = {512'000, 1'240'000, 2'400};
    for (int i = 0; i < 3; ++i) {
        overall += loaded[i];
        view.handleEvent(parallelEvent(Type::TABLE_PROGRESS, tables[i + 3], i + 4, loaded[i], sizes[i + 3], overall,
                                       QStringLiteral("Copied %1 rows...").arg(loaded[i]), refused));
    }
}

// The whole window on the run's step at the three sizes, both themes, in Thai, running, paused and cancelling.
void shootDashboardInWindow(const QString &outDir) {
    struct Size {
        int width;
        int height;
        const char *name;
    };
    // The name goes into the file name, so it must be changed by hand whenever the size beside it
    // changes.
    const Size sizes[] = {{MainWindow::MIN_WIDTH, MainWindow::MIN_HEIGHT, "960x640"},
                          {MainWindow::FIRST_WIDTH, MainWindow::FIRST_HEIGHT, "1180x780"},
                          {1920, 1080, "1920x1080"}};
    for (const bool dark : {true, false}) {
        // Theme and language are set before the window is built, so its texts and styles are made
        // under them from the start.
        ThemeManager::instance()->applyTheme(dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const bool thai : {false, true}) {
            I18n::setLocale(thai ? I18n::LOCALE_TH : I18n::LOCALE_EN);
            for (const Size &size : sizes) {
                // A new window for each size keeps the passes apart: the run fed in, the paused
                // table and the style classes on the state label all go with the old one.
                MainWindow window;
                window.resize(size.width, size.height);
                window.show();
                window.wizard()->goToStep(4);
                // The search goes through the window's whole object tree, so the dashboard must
                // already be part of it. The pointer belongs to the window and ends with it at the
                // end of this pass.
                auto *view = window.findChild<ExecutionDashboardView *>();
                qint64 now = 0;
                feedParallelRun(*view, now);
                runningLook(*view, false);
                // The language part is empty for English, which gives names like
                // dashwin-960x640-dark-running and dashwin-960x640-dark-thai-running. The size,
                // theme and language together keep the passes from overwriting each other's
                // pictures.
                const QString base =
                    QStringLiteral("dashwin-%1-%2%3")
                        .arg(QString::fromLatin1(size.name), theme, thai ? QStringLiteral("-thai") : QString());
                shoot(&window, outDir, base + QStringLiteral("-running"));
                // What pause and a confirmed cancel show, without a live run behind them.
                view->runTableModel()->setPaused(true);
                view->runStateLabel()->setText(I18n::get(QStringLiteral("dash.state.paused")));
                StyleClass::add(view->runStateLabel(), QStringLiteral("warning"));
                view->runStateLabel()->show();
                runningLook(*view, true);
                shoot(&window, outDir, base + QStringLiteral("-paused"));
                if (size.width == MainWindow::FIRST_WIDTH) {
                    // The window's console hidden: the run's own log shows in its place.
                    window.wizard()->toggleConsoleVisibility();
                    shoot(&window, outDir, base + QStringLiteral("-paused-console-hidden"));
                    // The toggle has no target state, so the second call is needed to bring the
                    // console back to where it was.
                    window.wizard()->toggleConsoleVisibility();
                }
                if (size.width == MainWindow::MIN_WIDTH) {
                    view->runTableModel()->setPaused(false);
                    view->runStateLabel()->setText(I18n::get(QStringLiteral("dash.state.cancelling")));
                    // The warning class from the paused scene has to come off before danger goes
                    // on, or the label would carry both.
                    StyleClass::remove(view->runStateLabel(), QStringLiteral("warning"));
                    StyleClass::add(view->runStateLabel(), QStringLiteral("danger"));
                    shoot(&window, outDir, base + QStringLiteral("-cancelling"));
                }
                window.hide();
            }
        }
    }
    // Theme and language are shared by the whole program, so they are put back for the scenes that
    // follow.
    I18n::setLocale(I18n::LOCALE_EN);
    ThemeManager::instance()->applyTheme(true);
}

// The result of a full run: 14 of 14 tables and 3,725 seconds, which is 1 h 2 min 5 s. The counts
// in the message are plain text and must be kept equal to the fields by hand. The warnings scene
// starts from this same data.
ExecutionSummaryData successSummary() {
    ExecutionSummaryData s;
    s.success = true;
    s.totalRows = 1234567;
    s.processedTables = 14;
    s.totalTables = 14;
    s.duration = std::chrono::seconds(3725);
    s.message = QStringLiteral("Replication completed: 14 tables, 1,234,567 rows.");
    return s;
}

// A run with failures: 11 of 14 tables, with the three failed objects making up the difference, in
// 412 seconds, or 6 min 52 s. The success field is not set here and keeps its default.
ExecutionSummaryData failureSummary() {
    ExecutionSummaryData s;
    s.totalRows = 318220;
    s.processedTables = 11;
    s.totalTables = 14;
    s.duration = std::chrono::seconds(412);
    s.message = QStringLiteral("Replication finished with 3 failed objects.");
    for (const char *name : {"HEARING_NOTE_ATTACHMENT", "PARTY_ADDRESS", "V_OPEN_CASES"}) {
        s.failedObjects.append(FailedObjectEntry(QString::fromLatin1(name), QStringLiteral("TABLE_DATA"),
                                                 QStringLiteral("DATA"), QStringLiteral("ORA-02290: check constraint"),
                                                 {}, {}, 0));
    }
    // The path is only put together for display; nothing is written there. It starts from the home
    // folder, so the text and its length vary with the machine.
    s.rerunProfileFile =
        QDir::home().filePath(QStringLiteral("Documents/Palvorenth/COURT_to_COURT_COPY_rerun_20260115_101502.quorel"));
    return s;
}

} // namespace

// Takes the window scenes first, then the dashboard and the ending view on their own. Each view is
// reused from shot to shot, so a shot shows what the earlier steps left plus the last change, and
// reordering them changes the pictures.
void shootDashboardScenes(const QString &outDir) {
    shootDashboardInWindow(outDir);
    // The three sources are declared before the dashboard. Locals are destroyed in reverse order,
    // so they outlive the view that is built on them.
    SceneConnection connection;
    SceneSchema schema;
    SceneRules rules;
    ExecutionDashboardView dashboard(connection, schema, rules);
    dashboard.resize(1100, 560);
    dashboard.show();
    feedRunningRun(dashboard);
    runningLook(dashboard, false);
    ThemeManager::instance()->applyTheme(true);
    shoot(&dashboard, outDir, QStringLiteral("dash-01-running-dark"));
    ThemeManager::instance()->applyTheme(false);
    shoot(&dashboard, outDir, QStringLiteral("dash-02-running-light"));
    dashboard.handleEvent(CopyProgressEvent::log(QStringLiteral("Replication process paused.")));
    runningLook(dashboard, true);
    shoot(&dashboard, outDir, QStringLiteral("dash-03-paused-light"));
    ThemeManager::instance()->applyTheme(true);
    shoot(&dashboard, outDir, QStringLiteral("dash-04-paused-dark"));
    dashboard.resize(900, 430);
    shoot(&dashboard, outDir, QStringLiteral("dash-05-small-dark"));
    I18n::setLocale(I18n::LOCALE_TH);
    // The language changes before the reset, so any text the reset writes comes out in Thai. The
    // reset also ends the use of the run fed in above; the shots that need it must come earlier.
    dashboard.resetDashboard();
    shoot(&dashboard, outDir, QStringLiteral("dash-06-idle-thai-dark"));
    I18n::setLocale(I18n::LOCALE_EN);
    dashboard.hide();

    EndingView ending;
    ending.resize(1100, 620);
    ending.show();
    ending.setSummaryData(successSummary());
    shoot(&ending, outDir, QStringLiteral("dash-07-ending-success-dark"));
    ThemeManager::instance()->applyTheme(false);
    shoot(&ending, outDir, QStringLiteral("dash-08-ending-success-light"));
    ending.setSummaryData(failureSummary());
    shoot(&ending, outDir, QStringLiteral("dash-09-ending-failure-light"));
    ThemeManager::instance()->applyTheme(true);
    shoot(&ending, outDir, QStringLiteral("dash-10-ending-failure-dark"));
    I18n::setLocale(I18n::LOCALE_TH);
    shoot(&ending, outDir, QStringLiteral("dash-11-ending-failure-thai-dark"));
    I18n::setLocale(I18n::LOCALE_EN);
    ending.resize(900, 430);
    shoot(&ending, outDir, QStringLiteral("dash-12-ending-small-dark"));

    // Every table copied, two keys over orphan rows: completed with warnings.
    ExecutionSummaryData warned = successSummary();
    // Success stays true and the 14 tables stay copied; the two entries, with 176 and 3 orphan
    // rows, are the one difference from the plain success scene.
    warned.foreignKeyOrphans = {
        ForeignKeyOrphans{QStringLiteral("fk_employees_department"), QStringLiteral("employees"), 176},
        ForeignKeyOrphans{QStringLiteral("fk_order_lines_order"), QStringLiteral("order_lines"), 3}};
    ending.resize(1100, 620);
    ending.setSummaryData(warned);
    shoot(&ending, outDir, QStringLiteral("dash-13-ending-warnings-dark"));
    ThemeManager::instance()->applyTheme(false);
    shoot(&ending, outDir, QStringLiteral("dash-14-ending-warnings-light"));
    I18n::setLocale(I18n::LOCALE_TH);
    // The same data is set again after the language switch, so any text composed by that call is
    // composed in Thai.
    ending.setSummaryData(warned);
    shoot(&ending, outDir, QStringLiteral("dash-15-ending-warnings-thai-light"));
    I18n::setLocale(I18n::LOCALE_EN);
    ThemeManager::instance()->applyTheme(true);
}
