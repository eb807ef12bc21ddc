/*
 * Feeds hand-made progress events to the run dashboard and checks what its labels, bars, log,
 * table rows, buttons and final summary then show. No copy actually runs: stub sources supply the
 * configuration, and an event goes in through handleEvent, or straight into the table model in the
 * one test that needs no view. Later tests replace the model's clock with a local variable, so
 * rates and times left are exact numbers. There the order matters: the clock is set first, then
 * begin names the tables, then events arrive. Each test builds its own sources before the view
 * that uses them.
 */
#include "ui/wizard/ExecutionDashboardView.h"

#include "StepSourceStubs.h"
#include "UiTestHelpers.h"
#include "logging/ConsoleLogger.h"
#include "ui/wizard/RunTableModel.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <gtest/gtest.h>

namespace palvorenth::ui {
namespace {

using Type = CopyProgressEvent::EventType;
using test::StubConnectionSource;
using test::StubRuleSource;
using test::StubSchemaSource;

// Shortens event building for the tests. The order is table, its 1-based number, number of tables,
// rows copied of this table, its expected rows (0 when unknown), then rows copied by the whole
// run. Leaving out the fraction passes NO_PROGRESS, so the dashboard has to work out the overall
// share itself.
CopyProgressEvent event(Type type, const QString &table, int index, int total, qint64 copied, qint64 tableTotal,
                        qint64 overall, const QString &message = {}, double fraction = CopyProgressEvent::NO_PROGRESS,
                        const QString &action = {}, const QList<FailedObjectEntry> &failed = {}) {
    return CopyProgressEvent(type, table, index, total, copied, tableTotal, overall, message, nullptr, fraction, action,
                             failed);
}

// -1 for a bar that runs without an end (busy), else its fill in thousandths.
int barState(const QProgressBar *bar) {
    // Qt draws a bar as busy when its range is 0 to 0, so a maximum of 0 has to be caught before
    // the division. Scaling to thousandths hides the bar's own range; the integer division cuts
    // off, so one third reads as 333.
    return bar->maximum() == 0 ? -1 : bar->value() * 1000 / bar->maximum();
}

// Bundles what a view is built from. Declare it before the view: locals are destroyed in reverse
// order, so the sources then outlive the view, which reads them again on a later refresh.
struct Sources {
    StubConnectionSource connection;
    // Starts with structure and data switched on and no table selected; the tests below switch
    // scopes off or add tables from there.
    StubSchemaSource schema = StubSchemaSource::tablesOnly();
    StubRuleSource rules;
};

// Runs each case on a new dashboard and compares only the fields that the case fills in. The texts
// are exact, including the thousands separators and the single decimal of the percentages.
TEST(ExecutionDashboardViewTest, EventsBecomeCountersBarsAndLabels) {
    struct Expect {
        QString item;     // current item line; null: not checked
        QString overall;  // overall label
        // The marker for "not checked" is -2 because -1 already stands for a busy bar, which is a
        // state some cases expect.
        int overallBar;   // thousandths, -2: not checked
        QString title;    // item title
        QString itemText; // item label
        int itemBar;      // thousandths, -1 busy, -2: not checked
        QString counter;
    };
    // The events are applied in order and the expectations hold for the state after the last one,
    // so a case can show what a later event leaves untouched.
    struct Case {
        const char *name;
        QList<CopyProgressEvent> events;
        Expect expect;
    };
    const QString table = QStringLiteral("court_case");
    // Two shares are computed independently. In the first case table 2 of 5 gives 40.0% and 400
    // for the overall bar, while 1,500 of 3,000 rows gives 50.0% and 500 for the item bar; the
    // counter shows the run's 4,500 rows, not the table's 1,500. With 1,200 rows against an
    // estimate of 1,000 the label says 120.0% but the bar stops at 1000. An unknown total makes
    // the item bar busy once there is something to count, and leaves it at 0 while there are no
    // rows.
    const std::vector<Case> cases = {
        {"table rows with a known total",
         {event(Type::TABLE_PROGRESS, table, 2, 5, 1500, 3000, 4500)},
         {QStringLiteral("court_case (2/5)"), QStringLiteral("40.0% (2 / 5 tables)"), 400,
          QStringLiteral("Table Data Progress:"), QStringLiteral("1,500 / 3,000 rows (50.0%)"), 500,
          QStringLiteral("4,500")}},
        {"more rows than the estimate: full bar, percentage over 100",
         {event(Type::TABLE_PROGRESS, table, 1, 3, 1200, 1000, 1200)},
         {{},
          QStringLiteral("33.3% (1 / 3 tables)"),
          333,
          QStringLiteral("Table Data Progress:"),
          QStringLiteral("1,200 / 1,000 rows (120.0%)"),
          1000,
          QStringLiteral("1,200")}},
        {"rows without an estimate",
         {event(Type::TABLE_STARTED, table, 1, 3, 1234567, 0, 1234567)},
         {{},
          {},
          -2,
          QStringLiteral("Table Data Progress:"),
          QStringLiteral("1,234,567 rows"),
          -1,
          QStringLiteral("1,234,567")}},
        {"no rows yet",
         {event(Type::TABLE_STARTED, table, 1, 3, 0, 0, 0)},
         {{}, {}, -2, QStringLiteral("Table Data Progress:"), QStringLiteral("0 rows"), 0, QStringLiteral("0")}},
        {"the run's own fraction wins over the table index; the bar is capped, the label is not",
         {event(Type::TABLE_COMPLETED, table, 1, 4, 10, 10, 10, {}, 1.3)},
         {{}, QStringLiteral("130.0%"), 1000, {}, {}, -2, {}}},
        {"a fraction with one decimal",
         {event(Type::DATA_STEP, {}, 0, 0, 0, 0, 0, {}, 0.256)},
         {{}, QStringLiteral("25.6%"), 256, QStringLiteral("Current Item Progress:"), QStringLiteral("0"), 0, {}}},
        {"table structure with a total",
         {event(Type::SCHEMA_STEP, table, 3, 4, 0, 0, 0)},
         {{},
          {},
          -2,
          QStringLiteral("Table Structure (DDL) Progress:"),
          QStringLiteral("3 / 4 tables (75.0%)"),
          750,
          {}}},
        {"table structure without a total",
         {event(Type::SCHEMA_STEP, {}, 3, 0, 0, 0, 0)},
         {{}, {}, -2, QStringLiteral("Table Structure (DDL) Progress:"), QStringLiteral("3 tables"), -1, {}}},
        {"views, named by the action text",
         {event(Type::OBJECTS_STEP, {}, 1, 4, 0, 0, 0, {}, 0.5, QStringLiteral("Creating VIEW open_cases"))},
         {QStringLiteral("Creating VIEW open_cases"),
          QStringLiteral("50.0%"),
          500,
          QStringLiteral("Views Creation Progress:"),
          QStringLiteral("1 / 4 (25.0%)"),
          250,
          {}}},
        {"sequences",
         {event(Type::OBJECTS_STEP, {}, 2, 2, 0, 0, 0, {}, -1, QStringLiteral("Sequence receipt_seq"))},
         {{}, {}, -2, QStringLiteral("Sequences Creation Progress:"), QStringLiteral("2 / 2 (100.0%)"), 1000, {}}},
        {"triggers",
         {event(Type::OBJECTS_STEP, {}, 1, 2, 0, 0, 0, {}, -1, QStringLiteral("trigger case_receipt_stamp"))},
         {{}, {}, -2, QStringLiteral("Triggers Creation Progress:"), QStringLiteral("1 / 2 (50.0%)"), 500, {}}},
        {"functions count as routines",
         {event(Type::OBJECTS_STEP, {}, 1, 1, 0, 0, 0, {}, -1, QStringLiteral("Function receipt_total"))},
         {{}, {}, -2, QStringLiteral("Routines Creation Progress:"), QStringLiteral("1 / 1 (100.0%)"), 1000, {}}},
        {"another object without a total",
         {event(Type::OBJECTS_STEP, {}, 7, 0, 0, 0, 0, {}, -1, QStringLiteral("Type t_money"))},
         {QStringLiteral("Type t_money"), {}, -2, QStringLiteral("Object Progress:"), QStringLiteral("7"), -1, {}}},
        {"a log message between two progress events leaves the counter and the item alone",
         {event(Type::TABLE_PROGRESS, table, 1, 2, 1000, 2000, 9000), CopyProgressEvent::log(QStringLiteral("note"))},
         {QStringLiteral("court_case (1/2)"), QStringLiteral("50.0% (1 / 2 tables)"), 500,
          QStringLiteral("Table Data Progress:"), QStringLiteral("1,000 / 2,000 rows (50.0%)"), 500,
          QStringLiteral("9,000")}},
    };
    for (const Case &c : cases) {
        // Adds the case name to a failure message; without it the shared checks below would not
        // tell which case failed.
        SCOPED_TRACE(c.name);
        // New sources and a new view per case, so that no counter, title or bar carries over from
        // the case before.
        Sources sources;
        ExecutionDashboardView view(sources.connection, sources.schema, sources.rules);
        for (const CopyProgressEvent &e : c.events)
            view.handleEvent(e);
        const Expect &x = c.expect;
        // Tests for null, not for empty: a {} in the table gives a null string and skips the
        // check, whereas an expected "0" is still compared.
        if (!x.item.isNull()) {
            EXPECT_EQ(view.currentItemLabel()->text(), x.item);
        }
        if (!x.overall.isNull()) {
            EXPECT_EQ(view.overallLabel()->text(), x.overall);
        }
        // Checked apart from the overall label, since a case may give a text and leave the bar
        // out, or the reverse.
        if (x.overallBar != -2) {
            EXPECT_EQ(barState(view.overallBar()), x.overallBar);
        }
        if (!x.title.isNull()) {
            EXPECT_EQ(view.itemTitleLabel()->text(), x.title);
        }
        if (!x.itemText.isNull()) {
            EXPECT_EQ(view.itemLabel()->text(), x.itemText);
        }
        if (x.itemBar != -2) {
            EXPECT_EQ(barState(view.itemBar()), x.itemBar);
        }
        if (!x.counter.isNull()) {
            EXPECT_EQ(view.counterLabel()->text(), x.counter);
        }
    }
}

// Follows one view through three final events. The log part checks that clearLog really drops
// earlier lines and that the summary carries the rest; the summary part checks how success, totals
// and failures are taken from the final event.
TEST(ExecutionDashboardViewTest, MessagesBecomeTimestampedLogLinesAndTheFinalEventHandsOnTheSummary) {
    Sources sources;
    ExecutionDashboardView view(sources.connection, sources.schema, sources.rules);
    std::vector<ExecutionSummaryData> summaries;
    // Keeps a copy of each summary, so the number of calls can be checked as well as their
    // content. The list is captured by reference and must live as long as the view can call back.
    view.setOnExecutionFinished([&](const ExecutionSummaryData &s) { summaries.push_back(s); });

    // Logged only to be cleared: if it survived clearLog, the log in the summary would have three
    // lines instead of the two expected below.
    view.handleEvent(CopyProgressEvent::log(QStringLiteral("before the clear")));
    view.clearLog();
    view.handleEvent(event(Type::TABLE_COMPLETED, QStringLiteral("a"), 1, 2, 5, 5, 5, QStringLiteral("a done")));
    // The end of a table is not the end of the run, so nothing has been handed on yet.
    EXPECT_TRUE(summaries.empty());
    const QList<FailedObjectEntry> failed = {FailedObjectEntry(QStringLiteral("b"), QStringLiteral("TABLE_DATA"),
                                                               QStringLiteral("DATA"), QStringLiteral("refused"), {},
                                                               {}, 5)};
    // The event type says completed and the fraction is 1.0, yet it carries a failed object. That
    // combination is the point of the success check below.
    view.handleEvent(
        event(Type::COMPLETED, {}, 2, 2, 0, 0, 5, QStringLiteral("Finished with errors"), 1.0, {}, failed));

    // An ASSERT, because front() on an empty vector is undefined; the test has to stop here if no
    // summary came.
    ASSERT_EQ(summaries.size(), 1u);
    const ExecutionSummaryData &s = summaries.front();
    EXPECT_FALSE(s.success) << "a completed run that carries failures is no success";
    // The 5 is the run-wide row count of the final event, whose own table counts are 0; the two
    // table figures come from its index and total.
    EXPECT_EQ(s.totalRows, 5);
    EXPECT_EQ(s.processedTables, 2);
    EXPECT_EQ(s.totalTables, 2);
    EXPECT_EQ(s.message, QStringLiteral("Finished with errors"));
    EXPECT_EQ(s.duration.count(), 0) << "no Start, no start time";
    ASSERT_EQ(s.failedObjects.size(), 1);
    EXPECT_EQ(s.failedObjects.front().getObjectName(), QStringLiteral("b"));
    const QStringList lines = s.fullLog.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << s.fullLog.toStdString();
    // Requires the [hh:mm:ss] prefix and captures the text after it. Without a match captured(1)
    // is empty, so comparing the capture also fails when the time stamp is missing.
    const QRegularExpression stamped(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] (.*)$"));
    EXPECT_EQ(stamped.match(lines[0]).captured(1), QStringLiteral("a done"));
    EXPECT_EQ(stamped.match(lines[1]).captured(1), QStringLiteral("Finished with errors"));
    EXPECT_TRUE(s.fullLog.endsWith(QLatin1Char('\n')));
    // After a final event the buttons are back in their idle state: Start can be used, the three
    // that act on a running copy cannot.
    EXPECT_TRUE(view.startButton()->isEnabled());
    EXPECT_FALSE(view.pauseButton()->isEnabled() || view.resumeButton()->isEnabled() ||
                 view.cancelButton()->isEnabled());

    // Same type as before but without failures, on the same view: the outcome is success, so the
    // earlier run's failed object must not linger.
    view.handleEvent(event(Type::COMPLETED, {}, 2, 2, 0, 0, 7, QStringLiteral("ok")));
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_TRUE(summaries.back().success);
    // A failed run hands on a summary too, so the callback fires for both kinds of ending.
    view.handleEvent(event(Type::FAILED, {}, 0, 2, 0, 0, 0, QStringLiteral("Target unreachable")));
    ASSERT_EQ(summaries.size(), 3u);
    EXPECT_FALSE(summaries.back().success);
}

// The run's errors and warnings reach the console at their own level, not as information.
TEST(ExecutionDashboardViewTest, RunLinesReachTheConsoleAtTheirLevel) {
    Sources sources;
    ExecutionDashboardView view(sources.connection, sources.schema, sources.rules);
    // Reads the level of the newest record only, since the logger is static and may hold records
    // from before this test. The fallback for an empty list is ACTION, a level none of the checks
    // expects, so a line that was never logged cannot pass.
    const auto levelOfLast = [] {
        const QList<ConsoleLogger::LogRecord> records = ConsoleLogger::getRecords();
        return records.isEmpty() ? ConsoleLogger::Level::ACTION : records.back().level;
    };
    // The three events are built the same way and differ only in their text, so the expected level
    // has to follow from the wording of the line.
    view.handleEvent(CopyProgressEvent::log(QStringLiteral("❌ ERROR [DATA] departments: duplicate key")));
    EXPECT_EQ(levelOfLast(), ConsoleLogger::Level::ERROR);
    view.handleEvent(CopyProgressEvent::log(QStringLiteral("Warning: Foreign key fk on emp has 176 orphan row(s)")));
    EXPECT_EQ(levelOfLast(), ConsoleLogger::Level::WARN);
    view.handleEvent(CopyProgressEvent::log(QStringLiteral("Created table DDL on target: emp")));
    EXPECT_EQ(levelOfLast(), ConsoleLogger::Level::INFO);
}

// Checks that a start with an unusable selection ends in an alert and leaves the dashboard idle,
// with no run, no log line and the buttons unchanged.
TEST(ExecutionDashboardViewTest, StartWithNothingToCopyWarnsAndStartsNothing) {
    struct Case {
        const char *name;
        std::function<void(StubSchemaSource &)> setUp;
        QString alert;
    };
    // In the first case data stays on with no table selected, so switching off structure leaves
    // nothing to copy. The second case switches off data as well, which must give the other
    // message, about scopes instead of tables.
    const std::vector<Case> cases = {
        {"data without tables", [](StubSchemaSource &s) { s.structure = false; },
         QStringLiteral("Please select tables to copy in the Schema tab first.")},
        {"no scope at all",
         [](StubSchemaSource &s) {
             s.structure = false;
             s.data = false;
         },
         QStringLiteral("⚠ Please select at least 1 copy scope (Structure, Data, Views, Sequences, Triggers, or "
                        "Routines)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sources sources;
        // The selection is changed before the view is built, so the view never sees the stub's
        // defaults.
        c.setUp(sources.schema);
        ExecutionDashboardView view(sources.connection, sources.schema, sources.rules);
        // Has to return while the alert is still open. A box that blocked until answered would
        // hang the test here, as nobody clicks it.
        view.start();
        QMessageBox *alert = nullptr;
        // The view offers no access to its alert, so it is looked up by object name among the
        // application's windows. The visibility check passes over a box that an earlier case
        // closed but that may not be deleted yet.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QStringLiteral("scopeAlert") && w->isVisible())
                alert = qobject_cast<QMessageBox *>(w);
        }
        // Stops the whole test, the remaining case included, because the next lines use the
        // pointer.
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), c.alert);
        alert->close();
        EXPECT_FALSE(view.isRunning());
        EXPECT_TRUE(view.startButton()->isEnabled());
        EXPECT_FALSE(view.cancelButton()->isEnabled());
        EXPECT_TRUE(view.logText().isEmpty());
        // Handles events still queued after the close while the view is alive, before the next
        // case opens its own alert.
        QCoreApplication::processEvents();
    }
}

// First checks the configuration badges for two targets, then that a reset wipes what an event
// left behind, and last that the run controls are harmless without a run.
TEST(ExecutionDashboardViewTest, ConfigurationSummaryAndReset) {
    Sources sources;
    sources.connection.target = ConnectionConfig(DatabaseType::ORACLE, QStringLiteral("h"), 1521, QStringLiteral("db"),
                                                 QStringLiteral("S"), QStringLiteral("u"), QString());
    sources.schema.conflict = ConflictMode::TRUNCATE_ONLY;
    // The content of the tables does not matter; two entries are enough for the badge to read Data
    // (2).
    sources.schema.selectAll({TableMetadata(), TableMetadata()});
    sources.schema.views = true;
    sources.schema.viewNames = QStringList{QStringLiteral("v1"), QStringLiteral("v2"), QStringLiteral("v3")};
    sources.schema.routines = true; // never fetched: no list
    ExecutionDashboardView view(sources.connection, sources.schema, sources.rules);
    // The order is checked too: conflict mode, varchar semantics, then the chosen scopes. Tables
    // and views show a count, while routines without a fetched list say so instead of claiming a
    // number.
    EXPECT_EQ(view.badgeTexts(),
              (QStringList{ConflictMode(ConflictMode::TRUNCATE_ONLY).getDescription(),
                           VarcharSemantics(VarcharSemantics::CHAR).getLabel(), QStringLiteral("Structure"),
                           QStringLiteral("Data (2)"), QStringLiteral("Views (3)"),
                           QStringLiteral("Routines (all, not fetched)")}));
    // Changed in the stub after the view was built; the refresh must read the source again for the
    // new values to show. Of six badges, varchar semantics and Structure go, which leaves four.
    sources.connection.target.setDatabaseType(DatabaseType::POSTGRESQL);
    sources.schema.structure = false;
    view.refreshConfigurationSummary();
    EXPECT_EQ(view.badgeTexts().size(), 4) << "no varchar semantics off Oracle, no structure";

    // Puts something in the counter, both labels, both bars and the log, so that the checks after
    // the reset would notice a value left standing.
    view.handleEvent(event(Type::TABLE_PROGRESS, QStringLiteral("t"), 1, 2, 10, 20, 10, QStringLiteral("line")));
    view.resetDashboard();
    EXPECT_EQ(view.counterLabel()->text(), QStringLiteral("0"));
    EXPECT_EQ(view.overallLabel()->text(), QStringLiteral("0% (0 / 0)"));
    // Zero and not -1: after a reset the bar is empty, not busy.
    EXPECT_EQ(barState(view.overallBar()), 0);
    EXPECT_EQ(view.itemLabel()->text(), QStringLiteral("0"));
    EXPECT_EQ(view.itemTitleLabel()->text(), QStringLiteral("Current Item Progress:"));
    EXPECT_EQ(view.currentItemLabel()->text(), QStringLiteral("Ready to start"));
    EXPECT_TRUE(view.logText().isEmpty());
    EXPECT_TRUE(view.startButton()->isEnabled());
    EXPECT_FALSE(view.pauseButton()->isEnabled());
    // Pause, Resume and Cancel do nothing before a first run.
    view.pause();
    view.requestCancel();
    EXPECT_TRUE(view.logText().isEmpty());
    EXPECT_FALSE(view.isRunning());
    // With no run to wait for, the call reports success at once, even with a waiting time of 0.
    EXPECT_TRUE(view.cancelAndWait(0));
}

// The texts the dashboard's table view shows in a row, read through the view's own model.
QStringList shownRow(const ExecutionDashboardView &view, const QString &table) {
    const QAbstractItemModel *model = view.runTableView()->model();
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, RunTableModel::TABLE).data().toString() != table)
            continue;
        for (int column = 0; column < model->columnCount(); ++column)
            texts.append(model->index(row, column).data().toString());
    }
    return texts;
}

// A run of three workers: three tables copy at once, each row with its own rows of those expected, rate,
// time and failures; the overall rate and time left come from all of them.
TEST(ExecutionDashboardViewTest, TheTablesOfAParallelRunShowSideBySide) {
    Sources sources;
    ExecutionDashboardView view(sources.connection, sources.schema, sources.rules);
    // Milliseconds of a simulated clock. The lambda captures the variable by reference, so each
    // assignment to now moves the model's time and no real waiting is needed.
    qint64 now = 0;
    RunTableModel *model = view.runTableModel();
    model->setClock([&now] { return now; });
    // The second argument is the number of workers. All four tables have a row from the start,
    // though only three can copy at once, so audit_log stays waiting throughout.
    model->begin({QStringLiteral("orders"), QStringLiteral("order_lines"), QStringLiteral("customers"),
                  QStringLiteral("audit_log")},
                 3);
    EXPECT_EQ(view.runTableView()->model()->rowCount(), 4);
    EXPECT_EQ(shownRow(view, QStringLiteral("audit_log")),
              (QStringList{QStringLiteral("audit_log"), QStringLiteral("Waiting"), {}, {}, {}, {}}));

    // The three starts differ in their expected rows: customers passes 0, meaning no count is
    // known, which decides how its row and the run's time left are shown.
    view.handleEvent(event(Type::TABLE_STARTED, QStringLiteral("orders"), 1, 4, 0, 10'000, 0));
    view.handleEvent(event(Type::TABLE_STARTED, QStringLiteral("order_lines"), 2, 4, 0, 1'200'000, 0));
    view.handleEvent(event(Type::TABLE_STARTED, QStringLiteral("customers"), 3, 4, 0, 0, 0));
    now = 2'000;
    view.handleEvent(event(Type::TABLE_PROGRESS, QStringLiteral("orders"), 1, 4, 4'000, 10'000, 4'000));
    view.handleEvent(event(Type::TABLE_PROGRESS, QStringLiteral("order_lines"), 2, 4, 250'000, 1'200'000, 254'000));
    view.handleEvent(event(Type::TABLE_PROGRESS, QStringLiteral("customers"), 3, 4, 6'000, 0, 260'000));
    const QList<FailedObjectEntry> refused = {FailedObjectEntry(QStringLiteral("orders"), QStringLiteral("TABLE_ROWS"),
                                                                QStringLiteral("DATA"), QStringLiteral("refused"), {},
                                                                {}, 0)};
    // Time moves on to 4 s while order_lines and customers last reported at 2 s. Their rates below
    // are divided by 4 s, so they follow the clock and not the last event.
    now = 4'000;
    view.handleEvent(event(Type::TABLE_COMPLETED, QStringLiteral("orders"), 1, 4, 9'999, 10'000, 265'999,
                           QStringLiteral("Completed [orders] (9,999 rows copied, 1 rows refused)"), -1, {}, refused));

    // 9,999 rows in 4 s are 2,499.75, shown rounded as 2,500 rows/s. The event type is a completed
    // table, but the one refused entry makes the row Failed with a failure count of 1.
    EXPECT_EQ(shownRow(view, QStringLiteral("orders")),
              (QStringList{QStringLiteral("orders"), QStringLiteral("Failed"), QStringLiteral("9,999 / 10,000"),
                           QStringLiteral("2,500 rows/s"), QStringLiteral("00:00:04"), QStringLiteral("1")}));
    // 250,000 rows over 4 s give 62,500 rows/s, not the 125,000 that the 2 s of its last report
    // would give.
    EXPECT_EQ(shownRow(view, QStringLiteral("order_lines")), (QStringList{QStringLiteral("order_lines"),
                                                                          QStringLiteral("Copying"),
                                                                          QStringLiteral("250,000 / 1,200,000"),
                                                                          QStringLiteral("62,500 rows/s"),
                                                                          QStringLiteral("00:00:04"),
                                                                          {}}));
    EXPECT_EQ(shownRow(view, QStringLiteral("customers")), (QStringList{QStringLiteral("customers"),
                                                                        QStringLiteral("Copying"),
                                                                        QStringLiteral("6,000"),
                                                                        QStringLiteral("1,500 rows/s"),
                                                                        QStringLiteral("00:00:04"),
                                                                        {}}))
        << "a table without a count shows its rows alone";
    // Orders has ended and audit_log never started, which leaves order_lines and customers. The
    // run's rate still counts all three: 9,999 + 250,000 + 6,000 = 265,999 rows in 4 s, rounded to
    // 66,500 rows/s.
    EXPECT_EQ(model->ledger().tablesInProgress(), 2);
    // customers has no count: the run's time left is unknown; the rate is the run's.
    EXPECT_TRUE(view.rateLabel()->text().startsWith(QStringLiteral("66,500 rows/s")))
        << view.rateLabel()->text().toStdString();
    EXPECT_FALSE(view.rateLabel()->text().contains(QStringLiteral("left"))) << view.rateLabel()->text().toStdString();

    // The progress of a batch shows in the table, the completion of a table in the log.
    EXPECT_FALSE(view.logText().contains(QStringLiteral("Copied"))) << view.logText().toStdString();
    EXPECT_TRUE(view.logText().contains(QStringLiteral("Completed [orders]"))) << view.logText().toStdString();

    // A cancelled run arrives as a failed final event that names no table. It has to close the
    // rows still copying as well as those that never started, or they would look active after the
    // end.
    view.handleEvent(
        event(Type::FAILED, {}, 0, 4, 0, 0, 265'999, QStringLiteral("Process cancelled by user."), -1, {}, refused));
    EXPECT_EQ(shownRow(view, QStringLiteral("order_lines")).value(1), QStringLiteral("Not finished"));
    EXPECT_EQ(shownRow(view, QStringLiteral("audit_log")).value(1), QStringLiteral("Not finished"));
    EXPECT_EQ(shownRow(view, QStringLiteral("order_lines")).value(4), QStringLiteral("00:00:04"))
        << "an ended table's time stops";
}

// One worker, counts known: the run's time left follows the measured rate; batch lines never reach the log.
TEST(ExecutionDashboardViewTest, TheRateAndTimeLeftOfARunWithKnownCounts) {
    Sources sources;
    ExecutionDashboardView view(sources.connection, sources.schema, sources.rules);
    qint64 now = 0;
    view.runTableModel()->setClock([&now] { return now; });
    // No worker count is passed here, unlike in the tests with several tables at once.
    view.runTableModel()->begin({QStringLiteral("a"), QStringLiteral("b")});
    view.handleEvent(event(Type::TABLE_STARTED, QStringLiteral("a"), 1, 2, 0, 4'000, 0));
    // Four batches of 1,000 rows, one every 500 ms, bring table a to its 4,000 rows at 2 s, a
    // steady 2,000 rows/s.
    for (int batch = 1; batch <= 4; ++batch) {
        now = batch * 500;
        view.handleEvent(event(Type::TABLE_PROGRESS, QStringLiteral("a"), 1, 2, batch * 1'000, 4'000, batch * 1'000,
                               QStringLiteral("Copied %1 rows...").arg(batch * 1'000)));
    }
    view.handleEvent(
        event(Type::TABLE_COMPLETED, QStringLiteral("a"), 1, 2, 4'000, 4'000, 4'000, QStringLiteral("a done")));
    // Table b adds its 16,000 expected rows with none copied. Only now is there work left to
    // estimate: 16,000 / 2,000 rows/s = 8 s.
    view.handleEvent(event(Type::TABLE_STARTED, QStringLiteral("b"), 2, 2, 0, 16'000, 4'000));
    // 4,000 rows in 2 s; 16,000 rows to go.
    EXPECT_TRUE(view.rateLabel()->text().contains(QStringLiteral("2,000 rows/s")))
        << view.rateLabel()->text().toStdString();
    EXPECT_EQ(view.runTableModel()->estimate().remainingSeconds, 8);
    EXPECT_EQ(view.runTableModel()->rowTexts(0).value(1), QStringLiteral("Done"));
    const QStringList lines = view.logText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The one line is "a done". The four batch messages had texts too, so this shows that they are
    // filtered out and not merely empty.
    EXPECT_EQ(lines.size(), 1) << view.logText().toStdString();
}

// Several workers: the line above the bars says how many tables are in progress and done, whichever worker
// reported last, and the waiting tables show their expected rows, so the run's time left is known at once.
TEST(ExecutionDashboardViewTest, SeveralTablesAtOnceShowOneSteadyLineAndTheirCounts) {
    Sources sources;
    ExecutionDashboardView view(sources.connection, sources.schema, sources.rules);
    qint64 now = 0;
    RunTableModel *model = view.runTableModel();
    model->setClock([&now] { return now; });
    // Gives the expected rows of the tables up front. Their sum of 100,000 is then known before
    // customers starts, and so is the time left.
    model->begin({QStringLiteral("orders"), QStringLiteral("order_lines"), QStringLiteral("customers")}, 2,
                 {{QStringLiteral("orders"), 10'000},
                  {QStringLiteral("order_lines"), 40'000},
                  {QStringLiteral("customers"), 50'000}});
    // A waiting table with a known count shows a dash for the rows copied; without a count this
    // cell would be empty.
    EXPECT_EQ(shownRow(view, QStringLiteral("customers")).value(2), QStringLiteral("– / 50,000"));

    view.handleEvent(event(Type::TABLE_STARTED, QStringLiteral("orders"), 1, 3, 0, 10'000, 0));
    view.handleEvent(event(Type::TABLE_STARTED, QStringLiteral("order_lines"), 2, 3, 0, 40'000, 0));
    struct Step {
        const char *table;
        int index;
        qint64 copied;
        qint64 overall;
    };
    now = 1'000;
    // Copied rows are running totals per table and overall is their sum: 10,000, then 10,000 +
    // 5,000, then 20,000 + 5,000 = 25,000. The reports alternate between the tables so that a line
    // following the last reporter would change on each step.
    for (const Step &step : {Step{"order_lines", 2, 10'000, 10'000}, Step{"orders", 1, 5'000, 15'000},
                             Step{"order_lines", 2, 20'000, 25'000}}) {
        const QString table = QString::fromLatin1(step.table);
        view.handleEvent(event(Type::TABLE_PROGRESS, table, step.index, 3, step.copied,
                               table == QLatin1String("orders") ? 10'000 : 40'000, step.overall, {},
                               // The engine's share of steps, from the number of the table that started last.
                               0.5));
        SCOPED_TRACE(step.table);
        // The same text is expected after each step, whichever table the event names.
        EXPECT_EQ(view.currentItemLabel()->text(), QStringLiteral("2 tables in progress · 0 / 3 done"));
        // With several workers the overall share counts finished tables: 0 of 3 is 0.0%, although
        // the event itself carries a fraction of 0.5.
        EXPECT_EQ(view.overallLabel()->text(), QStringLiteral("0.0%"));
        EXPECT_EQ(barState(view.overallBar()), 0);
    }
    // The item bar covers the rows of the whole run here, not of one table: 25,000 of 100,000 is
    // 25.0%, or 250 thousandths.
    EXPECT_EQ(view.itemLabel()->text(), QStringLiteral("25,000 / 100,000 rows (25.0%)"));
    EXPECT_EQ(barState(view.itemBar()), 250);
    // 25,000 rows in 1 s, 75,000 to go.
    EXPECT_EQ(model->estimate().remainingSeconds, 3);

    view.handleEvent(event(Type::TABLE_COMPLETED, QStringLiteral("orders"), 1, 3, 10'000, 10'000, 30'000,
                           QStringLiteral("Completed [orders] (10,000 rows copied)")));
    // Customers takes the place of orders, so two tables are still in progress, while one of three
    // done lifts the overall share to 33.3%.
    view.handleEvent(event(Type::TABLE_STARTED, QStringLiteral("customers"), 3, 3, 0, 50'000, 30'000));
    EXPECT_EQ(view.currentItemLabel()->text(), QStringLiteral("2 tables in progress · 1 / 3 done"));
    EXPECT_EQ(view.overallLabel()->text(), QStringLiteral("33.3%"));
}

// Once the run is asked to stop, the tables in progress say so; those that have not started stay waiting.
TEST(ExecutionDashboardViewTest, TheTablesInProgressSayTheyStopWhileTheRunCancels) {
    // Works on the model alone, as the state texts need no view; offer takes the same events that
    // the view is given elsewhere.
    RunTableModel model;
    model.begin({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 2);
    model.offer(event(Type::TABLE_STARTED, QStringLiteral("a"), 1, 3, 0, 0, 0));
    model.offer(event(Type::TABLE_STARTED, QStringLiteral("b"), 2, 3, 0, 0, 0));
    // Both flags are on at once to settle which one shows: Stopping wins over Paused, and only for
    // tables that have started.
    model.setPaused(true);
    model.setCancelling(true);
    EXPECT_EQ(model.rowTexts(0).value(1), QStringLiteral("Stopping"));
    EXPECT_EQ(model.rowTexts(1).value(1), QStringLiteral("Stopping"));
    EXPECT_EQ(model.rowTexts(2).value(1), QStringLiteral("Waiting"));
    // Taking back the cancel brings Paused out again, so the pause was covered by it and not lost.
    model.setCancelling(false);
    EXPECT_EQ(model.rowTexts(0).value(1), QStringLiteral("Paused"));
}

// A short table view: as workers end and start tables, the first table in progress is at the top, so that
// the others in progress follow it rather than moving out of sight.
TEST(ExecutionDashboardViewTest, TheTablesInProgressStayInSight) {
    Sources sources;
    ExecutionDashboardView view(sources.connection, sources.schema, sources.rules);
    QStringList tables;
    // Pads the number to two digits, giving table_01 to table_12. Row i holds the table numbered i
    // + 1, which matters when reading the row checks below.
    for (int i = 1; i <= 12; ++i)
        tables << QStringLiteral("table_%1").arg(i, 2, 10, QLatin1Char('0'));
    view.runTableModel()->begin(tables, 4);
    view.resize(960, 640);
    view.show();
    QTableView *grid = view.runTableView();
    // Keeps the grid as low as it allows, so that the position of the rows depends on scrolling.
    // The window must be shown and its events handled before rowAt can give a meaningful row.
    grid->setFixedHeight(grid->minimumHeight());
    QCoreApplication::processEvents();
    for (int i = 0; i < 4; ++i)
        view.handleEvent(event(Type::TABLE_STARTED, tables[i], i + 1, 12, 0, 0, 0));
    // rowAt(0) is the row at the top edge of the visible area, so it tells how far the grid has
    // scrolled.
    EXPECT_EQ(grid->rowAt(0), 0);
    // A later table ends first and the next starts: the first table, still in progress, stays at the top.
    view.handleEvent(event(Type::TABLE_COMPLETED, tables[2], 3, 12, 10, 10, 10));
    view.handleEvent(event(Type::TABLE_STARTED, tables[4], 5, 12, 0, 0, 10));
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->rowAt(0), 0);
    // More tables end and start (7, 9, 10 and 11 in progress): the view follows the first of them.
    for (const int i : {0, 1, 3, 4, 5}) {
        // Each pass ends row i and starts row i + 5. Together with the earlier steps that ends
        // rows 0 to 5 and leaves 6, 8, 9 and 10 in progress; row 7 is never started and stays
        // waiting between them.
        view.handleEvent(event(Type::TABLE_COMPLETED, tables[i], i + 1, 12, 10, 10, 10));
        if (i + 5 < 12)
            view.handleEvent(event(Type::TABLE_STARTED, tables[i + 5], i + 6, 12, 0, 0, 10));
    }
    QCoreApplication::processEvents();
    // Confirms the model's answer first, so that a failure of the next line points to the
    // scrolling and not to the row states.
    ASSERT_EQ(view.runTableModel()->firstRowInProgress(), 6);
    EXPECT_EQ(grid->rowAt(0), 6);
}

} // namespace
} // namespace palvorenth::ui
