/*
 * Checks the step that sums up a copy task before it runs: endpoints, scope tags, table rows with
 * their rule status and query preview, object lists, counters and the dry run. A view is built on
 * three stub sources, and a test changes a stub and calls refreshSummary() to make the view read
 * it again. A dry run works in the background, so tests start it, wait until the view is idle, and
 * then read row texts, counter and status line. Locale, login time-out, console history and
 * connection pools are shared by the whole process, so tests that alter them reset or close them.
 */
#include "ui/wizard/WorkingSummaryView.h"

#include "StepSourceStubs.h"
#include "UiTestHelpers.h"
#include "db/ConnectionManager.h"
#include "db/DriverManager.h"
#include "i18n/I18n.h"
#include "logging/ConsoleLogger.h"
#include "metadata/SourceSchema.h"
#include "support/QtPrinters.h"
#include "support/db/CaseSchemaFixture.h"
#include "ui/util/BackgroundTasks.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace palvorenth::ui {
namespace {

using test::tableWith;
using Item = WorkingSummaryView::TableSummaryItem;
using Model = SummaryTableModel;

// Declare it before the view in a test: the view goes on reading these stubs at later refreshes,
// and locals are destroyed in reverse order, so the stubs then outlive it.
struct Stubs {
    test::StubConnectionSource connection;
    test::StubSchemaSource schema;
    test::StubRuleSource rules;
};

// Gives the dry-run column in row order, through the model's own formatting, so a test compares
// what is displayed: "-" before a run, "Running..." during a count, "ERROR" after a failed one,
// otherwise the number.
QStringList dryRunTexts(const WorkingSummaryView &view) {
    QStringList texts;
    for (const Item &item : view.tableItems()) {
        texts.append(Model::dryRunText(item.dryRunCount));
    }
    return texts;
}

// Returns false when the time runs out with the dry run still going, so callers wrap it in
// ASSERT_TRUE; reading results after a failed wait would test half-finished rows.
bool waitForIdle(const WorkingSummaryView &view, int timeoutMs = 60000) {
    return test::waitFor([&] { return !view.isDryRunning(); }, timeoutMs);
}

// Covers the text the step derives from its sources without any server. The same view is refreshed
// again and again, so it also shows that a refresh replaces the earlier badge, tags and notice.
TEST(WorkingSummaryViewTest, EndpointsConflictAndScope) {
    Stubs s;
    s.connection.source.setHost(QStringLiteral("db1.court.local"));
    s.connection.source.setPort(1521);
    s.connection.source.setDatabaseName(QStringLiteral("CASES"));
    s.connection.source.setUsername(QStringLiteral("reader"));
    // An empty host shows as a dash while the port stays, which gives "-:1521" below. The source's
    // schema name is left unset for the same reason and reads "-".
    s.connection.target.setHost(QString());
    s.connection.target.setPort(1521);
    s.schema.conflict = ConflictMode::TRUNCATE_ONLY;
    s.schema.triggers = false;
    WorkingSummaryView view(s.connection, s.schema, s.rules);
    view.refreshSummary();
    EXPECT_EQ(view.engineBadgeText(true), QStringLiteral("ORACLE"));
    EXPECT_EQ(view.engineBadgeText(false), QStringLiteral("ORACLE"));
    EXPECT_EQ(view.endpointValue(true, WorkingSummaryView::HOST), QStringLiteral("db1.court.local:1521"));
    EXPECT_EQ(view.endpointValue(true, WorkingSummaryView::DATABASE), QStringLiteral("CASES"));
    EXPECT_EQ(view.endpointValue(true, WorkingSummaryView::SCHEMA), QStringLiteral("-"));
    EXPECT_EQ(view.endpointValue(true, WorkingSummaryView::USER), QStringLiteral("reader"));
    EXPECT_EQ(view.endpointValue(false, WorkingSummaryView::HOST), QStringLiteral("-:1521"));
    EXPECT_EQ(view.conflictText(), ConflictMode(ConflictMode::TRUNCATE_ONLY).getDescription());

    // One row of the scope check: an engine, one value for six copy switches, and the tags
    // expected in display order.
    struct Case {
        const char *name;
        DatabaseType engine;
        bool allOn;
        QStringList tags;
    };
    // The VARCHAR tag depends on the engine and not on the switches: Oracle keeps it with
    // everything off, while PostgreSQL lacks it with everything on. MySQL with everything off
    // therefore has an empty list.
    const Case cases[] = {
        {"oracle, all on",
         DatabaseType::ORACLE,
         true,
         {"Structure", "Data", "Views", "Sequences", "Triggers", "Routines", "Varchar: BYTE"}},
        {"oracle, all off", DatabaseType::ORACLE, false, {"Varchar: BYTE"}},
        {"postgres, all on",
         DatabaseType::POSTGRESQL,
         true,
         {"Structure", "Data", "Views", "Sequences", "Triggers", "Routines"}},
        {"mysql, all off", DatabaseType::MYSQL, false, {}},
    };
    // Set once for the whole table of cases, so the PostgreSQL and MySQL rows show that the value
    // is ignored there and not merely absent.
    s.schema.semantics = VarcharSemantics::BYTE;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        s.connection.type = c.engine;
        s.schema.structure = s.schema.data = s.schema.views = s.schema.sequences = s.schema.triggers =
            s.schema.routines = c.allOn;
        view.refreshSummary();
        EXPECT_EQ(view.scopeTags(), c.tags);
        EXPECT_EQ(view.engineBadgeText(true), DatabaseType(c.engine).name());
    }
    // Where the server does not enforce a read-only session, the summary asks for a read-only login.
    for (const DatabaseType engine : DatabaseType::values()) {
        SCOPED_TRACE(engine.name().toStdString());
        s.connection.type = engine;
        view.refreshSummary();
        const auto *notice = view.findChild<QLabel *>(QStringLiteral("summaryReadOnlyNotice"));
        // The engines expected to show the notice are spelled out here, and the loop runs over
        // DatabaseType::values(), so a newly added engine is expected to have no notice until it
        // is named in this line.
        const bool expected = engine == DatabaseType::SQL_SERVER || engine == DatabaseType::ORACLE;
        ASSERT_NE(notice, nullptr);
        // The view is never shown in this test, so isVisible() would be false for any child;
        // isHidden() tells whether the label itself was hidden.
        EXPECT_EQ(!notice->isHidden(), expected);
        if (expected) {
            EXPECT_TRUE(notice->text().contains(QStringLiteral("use a read-only login")));
        }
    }
}

// Follows three tables through the rules, one per outcome: case_receipt matches the built-in
// column rules, ledger has a custom clause, and audit_log matches neither.
TEST(WorkingSummaryViewTest, TableRowsStatusesCountersAndObjects) {
    Stubs s;
    s.connection.type = DatabaseType::POSTGRESQL;
    s.connection.source.setSchemaName(QStringLiteral("court"));
    s.rules.profile = FilterRuleProfile::createDefaultTemplate();
    // Without the fallback, a table that no rule fits has its data skipped; the second half of the
    // test turns it on and the same table becomes "Copy All".
    s.rules.profile.setFallbackCopyAll(false);
    // The key is upper case while the table below is "ledger", so the clause is found only if
    // names are matched without regard to case. The leading WHERE must not be doubled in the
    // preview.
    s.rules.profile.putTableCustomWhere(QStringLiteral("LEDGER"), QStringLiteral("WHERE posted = 1"));
    // The row estimates add up to 1,234,000 + 567 + 10 = 1,234,577, the total expected below. The
    // skipped audit_log is part of that sum, so the counter describes the selected tables and not
    // the rows the rules let through.
    s.schema.selected = {
        tableWith(QStringLiteral("case_receipt"), {QStringLiteral("recv_no"), QStringLiteral("case_no")}, 1234000),
        tableWith(QStringLiteral("ledger"), {QStringLiteral("posted")}, 567),
        tableWith(QStringLiteral("audit_log"), {QStringLiteral("id")}, 10)};
    s.schema.viewNames = QStringList{QStringLiteral("open_cases")};
    s.schema.sequenceNames = QStringList{};
    WorkingSummaryView view(s.connection, s.schema, s.rules);
    view.refreshSummary();

    const QList<Item> &items = view.tableItems();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].ruleStatus, QStringLiteral("Filtered (2)"));
    EXPECT_TRUE(items[0].isFiltered);
    // Both column rules must hold, so they are joined with AND, each in its own brackets. On
    // PostgreSQL, ONLY keeps rows of inheriting child tables out of the parent's query.
    EXPECT_EQ(items[0].queryPreview,
              QStringLiteral("SELECT recv_no, case_no FROM ONLY court.case_receipt WHERE (recv_no LIKE '%/2026%') AND "
                             "(case_no LIKE '%/2026%')"));
    EXPECT_EQ(items[1].ruleStatus, QStringLiteral("Filtered (1)")); // a custom clause counts as one filter
    EXPECT_EQ(items[1].queryPreview, QStringLiteral("SELECT posted FROM ONLY court.ledger WHERE posted = 1"));
    EXPECT_EQ(items[2].ruleStatus, QStringLiteral("Skip Data"));
    EXPECT_TRUE(items[2].isSkipData);
    EXPECT_FALSE(items[2].isFiltered);
    EXPECT_EQ(dryRunTexts(view), (QStringList{"-", "-", "-"}));
    EXPECT_EQ(view.counterText(WorkingSummaryView::SELECTED_TABLES), QStringLiteral("3"));
    EXPECT_EQ(view.counterText(WorkingSummaryView::TOTAL_ROWS), QStringLiteral("1,234,577"));
    // Counts case_receipt and ledger; a skipped table is not a filtered one.
    EXPECT_EQ(view.counterText(WorkingSummaryView::FILTERED_TABLES), QStringLiteral("2"));
    // The dash means no dry run has taken place, which differs from a run that verified 0 records.
    EXPECT_EQ(view.counterText(WorkingSummaryView::VERIFIED), QStringLiteral("-"));

    // With the fallback the table lacking the columns is copied whole.
    s.rules.profile.setFallbackCopyAll(true);
    view.refreshSummary();
    EXPECT_EQ(view.tableItems()[2].ruleStatus, QStringLiteral("Copy All"));
    EXPECT_FALSE(view.tableItems()[2].isFiltered || view.tableItems()[2].isSkipData);

    EXPECT_EQ(view.objectItems(QStringLiteral("VIEW")).size(), 1);
    EXPECT_EQ(view.objectItems(QStringLiteral("VIEW"))[0].name, QStringLiteral("open_cases"));
    EXPECT_TRUE(view.objectItems(QStringLiteral("SEQUENCE")).isEmpty());
    EXPECT_TRUE(view.objectItems(QStringLiteral("ROUTINE")).isEmpty()); // never fetched: none listed
}

// An absent list and an empty list must stay distinct: std::nullopt means the kind was never
// fetched and is copied whole, an empty list means nothing of it was chosen. The kind's own switch
// overrides both.
TEST(WorkingSummaryViewTest, AnObjectKindNeverFetchedReadsAsAllOfItNotAsNone) {
    Stubs s;
    s.schema.viewNames = std::nullopt;      // never fetched: the run copies every view
    s.schema.sequenceNames = QStringList{}; // fetched, all unselected: the run copies none
    s.schema.triggers = false;              // not copied at all
    s.schema.routineNames = QStringList{QStringLiteral("calc_fee")};
    WorkingSummaryView view(s.connection, s.schema, s.rules);
    view.refreshSummary();
    EXPECT_EQ(view.objectHintText(QStringLiteral("VIEW")),
              QStringLiteral("All views (not fetched): the run copies every view of the source schema."));
    EXPECT_EQ(view.objectHintText(QStringLiteral("SEQUENCE")), QStringLiteral("No Sequence selected."));
    EXPECT_EQ(view.objectHintText(QStringLiteral("TRIGGER")), QStringLiteral("No Trigger selected."));
    EXPECT_EQ(view.objectItems(QStringLiteral("ROUTINE")).size(), 1);

    // Turning views off afterwards makes the same absent list mean none.
    s.schema.views = false;
    // viewNames is still std::nullopt here, so the changed hint comes from the switch alone.
    view.refreshSummary();
    EXPECT_EQ(view.objectHintText(QStringLiteral("VIEW")), QStringLiteral("No View selected."));
}

TEST(WorkingSummaryViewTest, SearchMatchesTableNamesOnly) {
    Stubs s;
    s.schema.selected = {tableWith(QStringLiteral("ORDERS"), {}), tableWith(QStringLiteral("ITEMS"), {}),
                         tableWith(QStringLiteral("CUST_ORDERS"), {})};
    WorkingSummaryView view(s.connection, s.schema, s.rules);
    view.refreshSummary();
    struct Case {
        QString search;
        int rows;
    };
    // The search text is trimmed and compared without case: "  ord " finds ORDERS and CUST_ORDERS,
    // and blanks alone leave the three rows in place. SELECT, a word that query previews start
    // with, must find nothing, because the preview is not searched.
    for (const Case &c : {Case{QStringLiteral("  ord "), 2}, Case{QStringLiteral("ITEMS"), 1},
                          Case{QStringLiteral("   "), 3}, Case{QStringLiteral("SELECT"), 0}}) {
        view.setTableSearch(c.search);
        EXPECT_EQ(view.visibleTableRowCount(), c.rows) << c.search.toStdString();
    }
}

TEST(WorkingSummaryViewTest, NumbersKeepCommaGroupingUnderThaiAndOtherRegions) {
    Stubs s;
    s.schema.selected = {tableWith(QStringLiteral("BIG"), {}, 1234567)};
    // A default-constructed QLocale is a copy of the current default, so this must come before
    // setDefault() for the old value to be put back at the end.
    const QLocale before;
    // German groups digits with dots, so a number formatted by the default locale would read
    // 1.234.567 and fail the checks below.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    I18n::setLocale(I18n::LOCALE_TH);
    WorkingSummaryView view(s.connection, s.schema, s.rules);
    view.refreshSummary();
    EXPECT_EQ(view.counterText(WorkingSummaryView::TOTAL_ROWS), QStringLiteral("1,234,567"));
    EXPECT_EQ(Model::dryRunText(98765432), QStringLiteral("98,765,432"));
    I18n::setLocale(I18n::LOCALE_EN);
    QLocale::setDefault(before);
}

// Under the built-in rule without fallback, neither table has a column the rule can use: A has
// just X and B has none. Both are settled as 0 and still count as finished tables in the status
// line.
TEST(WorkingSummaryViewTest, SkippedTablesCountAsZeroWithoutAQuery) {
    Stubs s;
    s.rules.profile = FilterRuleProfile::createDefaultTemplate();
    s.rules.profile.setFallbackCopyAll(false);
    // Nothing listens at this address: a query would fail, so a 0 proves none was run.
    s.connection.type = DatabaseType::POSTGRESQL;
    s.connection.source.setDatabaseType(DatabaseType::POSTGRESQL);
    s.connection.source.setHost(QStringLiteral("127.0.0.1"));
    s.connection.source.setPort(1);
    s.schema.selected = {tableWith(QStringLiteral("A"), {QStringLiteral("X")}), tableWith(QStringLiteral("B"), {})};
    WorkingSummaryView view(s.connection, s.schema, s.rules);
    view.refreshSummary();
    view.runDryRun();
    // Read straight after runDryRun() with no event processing between, so the buttons must change
    // inside that call; a second click cannot then start another run.
    EXPECT_FALSE(view.dryRunButton()->isEnabled());
    EXPECT_FALSE(view.cancelButton()->isHidden());
    ASSERT_TRUE(waitForIdle(view));
    EXPECT_EQ(dryRunTexts(view), (QStringList{"0", "0"}));
    EXPECT_EQ(view.counterText(WorkingSummaryView::VERIFIED), QStringLiteral("0"));
    EXPECT_EQ(view.dryRunStatusText(), QStringLiteral("Dry-Run finished for 2 tables. Verified 0 records."));
    EXPECT_TRUE(view.dryRunButton()->isEnabled());
    EXPECT_TRUE(view.cancelButton()->isHidden());
    EXPECT_TRUE(view.progressBar()->isHidden());

    // A refresh (another schema, selection or profile) rebuilds the rows; the old line no longer holds.
    s.schema.selected = {tableWith(QStringLiteral("C"), {QStringLiteral("X")})};
    // Rows, status line and verified counter go back together. Keeping the old 0 would claim a
    // result for table C, which was never counted.
    view.refreshSummary();
    EXPECT_EQ(view.dryRunStatusText(), QString());
    EXPECT_EQ(view.counterText(WorkingSummaryView::VERIFIED), QStringLiteral("-"));
}

// Runs the same view twice against an address that refuses connections: first cancelled, then to
// the end. The second run also shows that a cancelled one leaves the view ready to start again.
TEST(WorkingSummaryViewTest, FailedCountsShowErrorAndAFailureAwareLine) {
    Stubs s;
    s.connection.source.setDatabaseType(DatabaseType::POSTGRESQL);
    s.connection.type = DatabaseType::POSTGRESQL;
    s.connection.source.setHost(QStringLiteral("127.0.0.1"));
    s.connection.source.setPort(1);
    // The stub's rules are left as they come, and the forty errors expected below show that these
    // tables are queried, unlike the skipped ones in the test before.
    for (int i = 0; i < 40; ++i) {
        s.schema.selected.append(tableWith(QStringLiteral("T%1").arg(i), {}));
    }
    WorkingSummaryView view(s.connection, s.schema, s.rules);
    view.refreshSummary();

    // Cancelled at once: whatever had started ends, nothing stays "Running...", the verified counter keeps
    // "Counting..." and the button is back.
    view.runDryRun();
    // How many counts have started by now depends on timing, so the checks after the wait exclude
    // "Running..." and do not demand a fixed text for each row.
    view.cancelDryRun();
    ASSERT_TRUE(waitForIdle(view));
    EXPECT_EQ(view.dryRunStatusText(), QStringLiteral("Dry-Run cancelled by user."));
    EXPECT_EQ(view.counterText(WorkingSummaryView::VERIFIED), QStringLiteral("Counting..."));
    EXPECT_TRUE(view.dryRunButton()->isEnabled());
    EXPECT_FALSE(dryRunTexts(view).contains(QStringLiteral("Running...")));

    // The history is shared by the process and would still hold lines from the cancelled run and
    // from earlier tests; the checks at the end must see this run alone.
    ConsoleLogger::clear();
    view.runDryRun();
    ASSERT_TRUE(waitForIdle(view));
    EXPECT_EQ(dryRunTexts(view), QStringList(40, QStringLiteral("ERROR")));
    EXPECT_EQ(view.dryRunStatusText(),
              QStringLiteral("Dry-Run finished for 40 tables: 40 failed (ERROR). Verified 0 records in the others."));
    EXPECT_TRUE(view.isDryRunStatusFailure());
    // Log lines are queued before they reach the history, so they are delivered first. Otherwise
    // the check for a missing SUCCESS could pass simply because nothing had arrived yet.
    ConsoleLogger::deliverPending();
    EXPECT_FALSE(ConsoleLogger::getHistory().contains(QStringLiteral("SUCCESS")));
    EXPECT_TRUE(ConsoleLogger::getHistory().contains(QStringLiteral("40 failed")));
    ConnectionManager::closeAllPools();
}

// Guards against late results: counts begun for tables A and B finish after the view has moved on
// to C, D and E, and must be dropped instead of being written into rows at the same positions.
TEST(WorkingSummaryViewTest, RefreshDuringADryRunDropsTheOldRowsResults) {
    // A server that accepts and never answers: counts hang until the login time-out.
    QTcpServer silent;
    // Port 0 lets the system pick a free port, read back through serverPort() below, so parallel
    // test processes do not collide.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const int timeoutBefore = db::DriverManager::getLoginTimeout();
    // The time-out is global to the driver manager. It is kept short so the hanging counts end
    // within the test, and the old value is restored at the end.
    db::DriverManager::setLoginTimeout(2);
    Stubs s;
    s.connection.type = DatabaseType::POSTGRESQL;
    s.connection.source.setDatabaseType(DatabaseType::POSTGRESQL);
    s.connection.source.setHost(QStringLiteral("127.0.0.1"));
    s.connection.source.setPort(silent.serverPort());
    s.connection.source.setDatabaseName(QStringLiteral("x"));
    s.schema.selected = {tableWith(QStringLiteral("A"), {}), tableWith(QStringLiteral("B"), {})};
    WorkingSummaryView view(s.connection, s.schema, s.rules);
    view.refreshSummary();
    view.runDryRun();
    // The refresh must hit a run that is truly under way; without this wait it could come before
    // any count had started and prove nothing.
    ASSERT_TRUE(test::waitFor([&] { return dryRunTexts(view).contains(QStringLiteral("Running...")); }));

    s.schema.selected = {tableWith(QStringLiteral("C"), {}), tableWith(QStringLiteral("D"), {}),
                         tableWith(QStringLiteral("E"), {})};
    view.refreshSummary();
    // The refresh itself ends the run as far as the view is concerned, although the old counts are
    // still hanging in the background.
    EXPECT_FALSE(view.isDryRunning());
    EXPECT_TRUE(view.dryRunButton()->isEnabled());
    // Let the old counts fail on their time-out; their results must not reach the new rows.
    QTest::qWait(4500);
    // Three dashes: neither an old error nor an old "Running..." has reached the new rows.
    EXPECT_EQ(dryRunTexts(view), (QStringList{"-", "-", "-"}));
    EXPECT_EQ(view.counterText(WorkingSummaryView::VERIFIED), QStringLiteral("-"));
    EXPECT_TRUE(view.dryRunStatusText().isEmpty());
    db::DriverManager::setLoginTimeout(timeoutBefore);
    ConnectionManager::closeAllPools();
}

// Carries just the engine as its parameter; each test builds its own fixture, so a dropped table
// or schema in one does not disturb the next.
class WorkingSummaryServerTest : public ::testing::TestWithParam<DatabaseType::Value> {};

// Compares the dry run with counts made by separate SQL on a real server, then breaks one table to
// see a partial failure. Without a usable server the fixture is null and the test is skipped with
// the reason.
TEST_P(WorkingSummaryServerTest, DryRunCountsWhatTheRulesSelectAndReportsADroppedTable) {
    QString why;
    auto fixture = palvorenth::test::CaseSchemaFixture::create(GetParam(), &why);
    if (!fixture) {
        GTEST_SKIP() << why.toStdString();
    }
    Stubs s;
    s.connection.type = GetParam();
    s.connection.source = fixture->sourceConfig();
    s.connection.target = fixture->targetConfig();
    s.schema.selected = SourceSchema::fetchTables(fixture->sourceConfig(), QString());
    ASSERT_EQ(s.schema.selected.size(), 3);
    s.rules.profile = FilterRuleProfile::createDefaultTemplate();
    WorkingSummaryView view(s.connection, s.schema, s.rules);
    view.refreshSummary();
    view.runDryRun();
    ASSERT_TRUE(waitForIdle(view));

    const QString schema = fixture->sourceSchema();
    // Written by hand and not taken from the view's preview, so an error in the generated
    // condition cannot appear on both sides of the comparison. A receipt needs both of its numbers
    // to match.
    const QString receiptRule = QStringLiteral("SELECT COUNT(*) FROM %1.case_receipt WHERE recv_no LIKE '%/2026%' "
                                               "AND case_no LIKE '%/2026%'")
                                    .arg(schema);
    const QString caseRule =
        QStringLiteral("SELECT COUNT(*) FROM %1.court_case WHERE case_no LIKE '%/2026%'").arg(schema);
    const QString itemRule =
        QStringLiteral("SELECT COUNT(*) FROM %1.receipt_item WHERE recv_no LIKE '%/2026%'").arg(schema);
    // The counts are taken now, while receipt_item still exists. Keys are lower case, and lookups
    // lower the table name to match, whatever case the server reports.
    QHash<QString, qint64> expected = {{QStringLiteral("case_receipt"), fixture->count(receiptRule)},
                                       {QStringLiteral("court_case"), fixture->count(caseRule)},
                                       {QStringLiteral("receipt_item"), fixture->count(itemRule)}};
    // Ties one count to the fixture's known number of rows; otherwise a condition that matched
    // nothing would let 0 equal 0.
    EXPECT_EQ(expected.value(QStringLiteral("court_case")), palvorenth::test::CaseSchemaFixture::caseRows2026);
    qint64 total = 0;
    for (const Item &item : view.tableItems()) {
        SCOPED_TRACE(item.tableName.toStdString());
        EXPECT_TRUE(item.isFiltered);
        // A table missing from the map gives -100, which no completed count can equal, so an
        // unexpected name fails here instead of passing as 0.
        EXPECT_EQ(item.dryRunCount, expected.value(item.tableName.toLower(), -100));
        total += item.dryRunCount;
    }
    EXPECT_EQ(view.dryRunStatusText(),
              QStringLiteral("Dry-Run finished for 3 tables. Verified %1 records.").arg(total));
    EXPECT_FALSE(view.isDryRunStatusFailure());

    // A table dropped after the refresh: its count fails, the others still count.
    fixture->exec(QStringLiteral("DROP TABLE %1.receipt_item").arg(schema));
    view.runDryRun();
    ASSERT_TRUE(waitForIdle(view));
    qint64 remaining = 0;
    for (const Item &item : view.tableItems()) {
        // The failed row is left out of the sum, since its dryRunCount marks an error and is not a
        // number of records.
        if (item.tableName.toLower() == QLatin1String("receipt_item")) {
            EXPECT_EQ(Model::dryRunText(item.dryRunCount), QStringLiteral("ERROR"));
        } else {
            remaining += item.dryRunCount;
        }
    }
    EXPECT_EQ(view.dryRunStatusText(),
              QStringLiteral("Dry-Run finished for 3 tables: 1 failed (ERROR). Verified %1 records in the others.")
                  .arg(remaining));
    EXPECT_TRUE(view.isDryRunStatusFailure());
    // QString::number() writes no group commas, so this comparison relies on the fixture being
    // small enough for the total to need none.
    EXPECT_EQ(view.counterText(WorkingSummaryView::VERIFIED), QString::number(remaining));
    ConnectionManager::closeAllPools();
}

// A target server without the target schema: the summary says so before Proceed and creates the schema
// only when the user confirms.
TEST_P(WorkingSummaryServerTest, AMissingTargetSchemaIsNamedWithAnOfferToCreateIt) {
    QString why;
    auto fixture = palvorenth::test::CaseSchemaFixture::create(GetParam(), &why);
    if (!fixture) {
        GTEST_SKIP() << why.toStdString();
    }
    // The process id keeps test processes running side by side on one machine from using the same
    // schema name.
    const QString missing = QStringLiteral("pv_summary_missing_%1").arg(QCoreApplication::applicationPid());
    Stubs s;
    s.connection.type = GetParam();
    s.connection.source = fixture->sourceConfig();
    // The login's database exists (on MariaDB a missing one fails the connection itself); its schema not.
    s.connection.target = fixture->targetConfig();
    s.connection.target.setSchemaName(missing);
    WorkingSummaryView view(s.connection, s.schema, s.rules);
    view.refreshSummary();
    // The notice is not there as soon as refreshSummary() returns; the target is checked in the
    // background, so the test has to wait for the text.
    ASSERT_TRUE(test::waitFor([&] { return !view.schemaNoticeText().isEmpty(); }, 30000));
    EXPECT_TRUE(view.schemaNoticeText().contains(QStringLiteral("\"%1\" does not exist").arg(missing)))
        << view.schemaNoticeText().toStdString();
    EXPECT_FALSE(view.createSchemaButton()->isHidden());

    {
        // The block ends this answerer's life before the accepting one is made, so the two never
        // compete for a dialog.
        test::DialogAnswerer no([](QDialog &dialog) { dialog.reject(); });
        view.offerSchemaCreation();
        // The count is read right after the call, so the question must be asked and answered
        // inside offerSchemaCreation().
        EXPECT_EQ(no.count(), 1);
    }
    EXPECT_FALSE(view.schemaNoticeText().isEmpty()) << "declined: nothing is created";

    test::DialogAnswerer yes([](QDialog &dialog) {
        // The button is found by its translated text, which keeps the test independent of the
        // current language. Clicking it takes the user's path; accepting the dialog in code would
        // not show that the button works.
        for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
            if (button->text() == I18n::get(QStringLiteral("conn.schema.create.btn")))
                button->click();
        }
    });
    view.offerSchemaCreation();
    // The notice disappearing is the sign that creation finished, so the schema is dropped only
    // after this wait.
    ASSERT_TRUE(test::waitFor([&] { return view.schemaNoticeText().isEmpty(); }, 30000));
    fixture->exec(QStringLiteral("DROP SCHEMA ") + missing);

    // The fixture's own target schema exists: no notice.
    s.connection.target = fixture->targetConfig();
    view.refreshSummary();
    // An empty notice could also mean the check has not finished. Waiting for the background tasks
    // and then processing events lets a late result arrive before the notice is read.
    test::waitFor([] { return BackgroundTasks::runningInProcess() == 0; }, 30000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.schemaNoticeText().isEmpty());
}

// The last argument names each instance after its engine, so a failure shows the server instead of
// an index. GoogleTest accepts letters, digits and underscores in such names, so an engine added
// here needs a name() of that form.
INSTANTIATE_TEST_SUITE_P(Servers, WorkingSummaryServerTest,
                         ::testing::Values(DatabaseType::POSTGRESQL, DatabaseType::MYSQL),
                         [](const auto &info) { return DatabaseType(info.param).name().toStdString(); });

} // namespace
} // namespace palvorenth::ui
