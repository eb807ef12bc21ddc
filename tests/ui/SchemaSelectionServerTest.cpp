#include "SchemaSelectionTestSupport.h"
#include "UiTestHelpers.h"
#include "db/ConnectionManager.h"
#include "logging/ConsoleLogger.h"
#include "support/QtPrinters.h"
#include "support/db/CaseSchemaFixture.h"
#include "ui/style/StyleClass.h"
#include "ui/util/BackgroundTasks.h"
#include "ui/wizard/ObjectListModel.h"
#include "ui/wizard/SchemaDdlPane.h"
#include "ui/wizard/SchemaListPanel.h"
#include "ui/wizard/SchemaSelectionView.h"
#include "ui/wizard/TableListModel.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTableView>
#include <gtest/gtest.h>

namespace palvorenth::ui {
namespace {

using palvorenth::test::CaseSchemaFixture;
using test::RecordingProgress;
using test::StandInConnection;

// Not sorted: tests sort a copy of this along with the loaded names before comparing them.
const QStringList FIXTURE_TABLES = {QStringLiteral("court_case"), QStringLiteral("case_receipt"),
                                    QStringLiteral("receipt_item")};

// Keeps the view's order and any duplicates, so a table listed twice shows up as an extra name.
QStringList loadedNames(const SchemaSelectionView &view) {
    QStringList names;
    for (const TableMetadata &table : view.getAllLoadedTables()) {
        names.append(table.getTableName());
    }
    return names;
}

// The view opens the alert itself and hands out no pointer, so it is looked up among the top-level
// windows by object name. Hidden boxes are passed over, and null means that no such alert is
// showing. The caller does not own the result.
QMessageBox *fetchErrorBox() {
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget);
            box && box->isVisible() && box->objectName() == QLatin1String("schemaFetchError")) {
            return box;
        }
    }
    return nullptr;
}

// Views are built on m_connection and follow it: a test can change its source after the view
// exists, and the next fetch or applied profile uses the new one.
class SchemaSelectionServerTest : public ::testing::TestWithParam<DatabaseType::Value> {
protected:
    void SetUp() override {
        QString why;
        m_fixture = CaseSchemaFixture::create(GetParam(), &why);
        if (!m_fixture) {
            // The test body is then not run, but TearDown() is, so nothing there may use the null
            // fixture.
            GTEST_SKIP() << why.toStdString();
        }
        // Done before a test builds its view; a test that needs another source or a target sets it
        // on the same object.
        m_connection.setSource(m_fixture->sourceConfig());
        ConsoleLogger::clear();
    }

    void TearDown() override {
        // The views of a test are gone by now; wait for their background work before the schema is dropped.
        test::waitFor([] { return SchemaSelectionView::runningFetchTasks() == 0; }, 30000);
        test::waitFor([] { return BackgroundTasks::runningInProcess() == 0; }, 20000);
        // qWait() keeps processing events, so results that finished tasks have already posted are
        // handled before the pools close.
        QTest::qWait(100);
        // No pooled connection may keep a lock on the schema the fixture drops.
        ConnectionManager::closeAllPools();
    }

    // Fetches the tables and waits for the fetch to end (the progress is hidden again).
    void fetchTables(SchemaSelectionView &view, RecordingProgress &progress) {
        // Counted from the current value because a test may fetch more than once. After one
        // finished fetch hides is already 1, so waiting for hides > 0 would return at once; this
        // waits for 2.
        const int hides = progress.hides;
        view.fetchTables();
        ASSERT_TRUE(test::waitFor([&] { return progress.hides > hides; }, 30000));
    }

    // Matches part of the history: "Discovered 3 tables" is found inside the longer line that also
    // names the schema.
    static bool hasLine(const QString &text) { return ConsoleLogger::getHistory().contains(text); }

    // Destroyed after TearDown() has returned, which is what puts the waits there ahead of the
    // schema's removal.
    std::unique_ptr<CaseSchemaFixture> m_fixture;
    StandInConnection m_connection;
};

TEST_P(SchemaSelectionServerTest, FetchTablesListsTheSchemaWithBadgesProgressAndConsole) {
    SchemaSelectionView view(m_connection);
    RecordingProgress progress;
    view.setProgressController(&progress);
    fetchTables(view, progress);
    const QString schema = m_fixture->sourceSchema();
    QStringList names = loadedNames(view);
    names.sort();
    QStringList expected = FIXTURE_TABLES;
    expected.sort();
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(view.isFetched(SchemaKind::Tables));
    // value(0) yields an empty string when nothing was recorded, so a missing title fails the
    // check instead of reading out of range.
    EXPECT_EQ(progress.titles.value(0), QStringLiteral("Fetching Schema Tables"));
    EXPECT_EQ(progress.messages.value(0), QStringLiteral("Scanning schema [%1] and reading dictionary...").arg(schema));
    EXPECT_FALSE(progress.shown);
    SchemaListPanel *panel = view.panel(SchemaKind::Tables);
    EXPECT_EQ(panel->countBadge()->text(), QStringLiteral("3 tables found"));
    // With no profile applied, a fetched table starts out selected, hence 3 of 3.
    EXPECT_EQ(panel->selectionBadge()->text(), QStringLiteral("Selected: 3 / 3"));
    // Only tables have been fetched, so the total across kinds equals the table count.
    EXPECT_EQ(view.globalBadge()->text(), QStringLiteral("Total Objects: 3 (Selected: 3)"));
    EXPECT_TRUE(hasLine(QStringLiteral("Discovered 3 tables from Source schema [%1]").arg(schema)));

    // The row cells read the metadata: the receipt table's key and the table it references.
    const auto *rows = static_cast<const TableListModel *>(panel->rows());
    const int receipt = rows->rowOf(QStringLiteral("case_receipt"));
    // rowOf() gives -1 for a name that is not listed, and the cell reads below need a real row.
    ASSERT_GE(receipt, 0);
    EXPECT_EQ(rows->index(receipt, TableListModel::PrimaryKey).data().toString(), QStringLiteral("id"));
    // The cell shows the referenced table, not the referencing column.
    EXPECT_EQ(rows->index(receipt, TableListModel::ForeignKeys).data().toString(), QStringLiteral("court_case"));
    EXPECT_EQ(rows->index(receipt, TableListModel::Columns).data().toString(),
              QString::number(rows->table(receipt).getColumns().size()));

    // The first row is chosen and its real definition shown.
    EXPECT_GE(panel->chosenRow(), 0);
    // No row was chosen by the test: the fetch chooses one itself and its definition is then read
    // in the background, so the pane has to be waited for.
    ASSERT_TRUE(test::waitFor([&] { return panel->ddlPane()->state() == SchemaDdlPane::State::Source; }));
    EXPECT_TRUE(panel->ddlPane()->shownText().contains(QStringLiteral("CREATE TABLE"), Qt::CaseInsensitive))
        << panel->ddlPane()->shownText().toStdString();
}

TEST_P(SchemaSelectionServerTest, FetchAllReadsEveryKindAndAppliesTheProfile) {
    SchemaSelectionView view(m_connection);
    RecordingProgress progress;
    view.setProgressController(&progress);
    // A profile that names one table in other letters and a table the schema lacks, and no objects.
    view.applySettings(ConflictMode::DROP_AND_RECREATE, true, true, true, true, true, true,
                       {QStringLiteral("COURT_CASE"), QStringLiteral("no_such_table")}, {}, {}, {}, {}, QString());
    // Comes after applySettings(), so the profile is already known when the lists arrive and can
    // be applied to them.
    view.fetchAll();
    ASSERT_TRUE(test::waitFor([&] { return progress.hides > 0; }, 30000));
    const QString schema = m_fixture->sourceSchema();
    EXPECT_EQ(progress.messages.value(0), QStringLiteral("Fetching all schema objects from %1...").arg(schema));
    EXPECT_TRUE(progress.messages.contains(QStringLiteral("Reading routines...")));
    EXPECT_EQ(loadedNames(view).size(), 3);
    QStringList selected;
    for (const TableMetadata &table : view.getSelectedTables()) {
        selected.append(table.getTableName());
    }
    // One of the three loaded tables stays selected: COURT_CASE matched court_case whatever the
    // letter case, and no_such_table matched nothing.
    EXPECT_EQ(selected, QStringList{QStringLiteral("court_case")});
    // The profile lists only tables: every object of the other kinds is selected.
    EXPECT_EQ(view.getSelectedViews(), QStringList{QStringLiteral("open_cases")});
    EXPECT_EQ(view.getSelectedSequences(), QStringList{QStringLiteral("receipt_seq")});
    // A trigger is named by its table.
    EXPECT_EQ(view.getSelectedTriggers(), QStringList{QStringLiteral("case_receipt.case_receipt_stamp")});
    ASSERT_TRUE(view.getSelectedRoutines().has_value());
    // PostgreSQL names a routine with its signature.
    EXPECT_EQ(view.getSelectedRoutines()->filter(QRegularExpression(QStringLiteral("^receipt_total\\b"))).size(), 1)
        << view.getSelectedRoutines()->join(QLatin1Char(',')).toStdString();
    // 3 tables and one each of view, sequence and trigger, plus the routines, whose number is read
    // from the result. Only two tables are unselected, so the selected figure is the total less 2:
    // with one routine, 7 and 5.
    const int total = 3 + 1 + 1 + 1 + static_cast<int>(view.getSelectedRoutines()->size());
    EXPECT_EQ(view.globalBadge()->text(), QStringLiteral("Total Objects: %1 (Selected: %2)").arg(total).arg(total - 2));
    EXPECT_TRUE(hasLine(QStringLiteral("Fetching ALL schema objects from: %1...").arg(schema)));
    EXPECT_TRUE(hasLine(QStringLiteral("Discovered all objects in schema [%1]").arg(schema)));
    EXPECT_FALSE(hasLine(QStringLiteral("no_such_table"))) << "Fetch All does not report missing profile tables";

    // Fetch Tables does.
    fetchTables(view, progress);
    EXPECT_TRUE(
        hasLine(QStringLiteral("Table 'no_such_table' specified in loaded profile was not found in current schema")));
    // The name was matched to court_case in spite of its letters, so it must not be reported as
    // missing.
    EXPECT_FALSE(hasLine(QStringLiteral("Table 'COURT_CASE' specified")));

    // The view's own definition, with its type, in its tab's pane.
    SchemaListPanel *views = view.panel(SchemaKind::Views);
    views->chooseRow(0);
    // Choosing the row only starts the read; the pane reaches the Source state once the definition
    // has arrived.
    ASSERT_TRUE(test::waitFor([&] { return views->ddlPane()->state() == SchemaDdlPane::State::Source; }));
    EXPECT_EQ(views->ddlPane()->shownTitle(), QStringLiteral("VIEW: open_cases"));
    EXPECT_TRUE(views->ddlPane()->shownText().contains(QStringLiteral("court_case"), Qt::CaseInsensitive))
        << views->ddlPane()->shownText().toStdString();
    // Cache keys are the object type, a colon and the name.
    EXPECT_TRUE(view.ddlCache().get(QStringLiteral("VIEW:open_cases")).has_value());
}

TEST_P(SchemaSelectionServerTest, ListsOfAnotherSchemaDoNotStayWhenTheSourceChanges) {
    SchemaSelectionView view(m_connection);
    RecordingProgress progress;
    view.setProgressController(&progress);
    view.fetchAll();
    ASSERT_TRUE(test::waitFor([&] { return progress.hides > 0; }, 30000));
    // Makes sure that there is something to lose; otherwise the checks after the change of source
    // would pass on lists that were never filled.
    ASSERT_EQ(view.getSelectedViews(), QStringList{QStringLiteral("open_cases")});

    // The empty target schema as the source: its table fetch lists nothing, and nothing of the first
    // schema may stay listed, counted or selected.
    m_connection.setSource(m_fixture->targetConfig());
    fetchTables(view, progress);
    EXPECT_TRUE(view.getAllLoadedTables().isEmpty());
    // No value, unlike an empty list, means not fetched for the current source.
    EXPECT_FALSE(view.getSelectedViews().has_value()) << "views of the new schema were never fetched";
    EXPECT_FALSE(view.getSelectedRoutines().has_value());
    EXPECT_EQ(view.globalBadge()->text(), QStringLiteral("Total Objects: 0 (Selected: 0)"));
    // The same name could stand for a different object in the new schema, so cached definitions
    // have to go with the lists.
    EXPECT_TRUE(view.ddlCache().get(QStringLiteral("VIEW:open_cases")) == std::nullopt);

    // A profile of another source empties the lists at once, before any fetch.
    m_connection.setSource(m_fixture->sourceConfig());
    fetchTables(view, progress);
    // The lists must be full again before the second half, or finding them empty would prove
    // nothing.
    ASSERT_EQ(view.getAllLoadedTables().size(), 3);
    m_connection.setSource(m_fixture->targetConfig());
    view.applySettings(ConflictMode::DROP_AND_RECREATE, true, true, true, true, true, true,
                       {QStringLiteral("court_case")}, {}, {}, {}, {}, QString());
    // Checked straight after applySettings() with no wait, so it is the call itself that empties
    // the list.
    EXPECT_TRUE(view.getAllLoadedTables().isEmpty());
}

TEST_P(SchemaSelectionServerTest, AProfilesSelectionsAreFetchedWhenTheStepIsEntered) {
    SchemaSelectionView view(m_connection);
    RecordingProgress progress;
    view.setProgressController(&progress);
    view.applySettings(ConflictMode::DROP_AND_RECREATE, true, true, true, true, true, true,
                       {QStringLiteral("case_receipt")}, {}, {}, {}, {}, QString());
    // Nothing is listed yet, so the names come from the remembered profile. Without that, saving
    // before a fetch would lose the user's selection.
    EXPECT_EQ(view.namesToSave(SchemaKind::Tables), QStringList{QStringLiteral("case_receipt")})
        << "saving before any fetch keeps the profile's tables";
    view.onStepEntered();
    EXPECT_EQ(progress.shows, 0) << "no fetch without a request";
    // The request serves one entry: the next onStepEntered() uses it up, and the later one finds
    // none.
    view.requestFetchOnEntry();
    view.onStepEntered();
    ASSERT_TRUE(test::waitFor([&] { return progress.hides > 0; }, 30000));
    EXPECT_TRUE(view.hasSelectedTables());
    // The profile's case_receipt alone out of the three fixture tables.
    EXPECT_EQ(view.getSelectedTables().size(), 1);
    EXPECT_EQ(view.getSelectedViews(), QStringList{QStringLiteral("open_cases")});
    // Entering again fetches nothing more.
    view.onStepEntered();
    // Still 1, the fetch made on the requested entry.
    EXPECT_EQ(progress.shows, 1);
}

TEST_P(SchemaSelectionServerTest, SingleKindFetchFillsOnlyItsTab) {
    SchemaSelectionView view(m_connection);
    RecordingProgress progress;
    view.setProgressController(&progress);
    view.fetchViews();
    ASSERT_TRUE(test::waitFor([&] { return progress.hides > 0; }, 30000));
    EXPECT_EQ(progress.titles.value(0), QStringLiteral("Fetch Views"));
    EXPECT_EQ(view.getSelectedViews(), QStringList{QStringLiteral("open_cases")});
    // No value rather than an empty list: fetching one kind must not mark the others as fetched.
    EXPECT_FALSE(view.getSelectedTriggers().has_value());
    EXPECT_TRUE(view.getAllLoadedTables().isEmpty());
    EXPECT_TRUE(hasLine(QStringLiteral("Discovered 1 Views from schema [%1]").arg(m_fixture->sourceSchema())));
    // For views this badge gives the selection, where the tables tab has "3 tables found" in the
    // same place.
    EXPECT_EQ(view.panel(SchemaKind::Views)->countBadge()->text(), QStringLiteral("Selected: 1 / 1"));
}

TEST_P(SchemaSelectionServerTest, BadPasswordGivesTheAlertAndTheErrorBadge) {
    // The schema is right and only the password is wrong, so the failure comes from connecting. It
    // is set before the view is built.
    m_connection.setSource(m_fixture->configFor(m_fixture->sourceSchema(), QStringLiteral("wrong-password")));
    SchemaSelectionView view(m_connection);
    RecordingProgress progress;
    view.setProgressController(&progress);
    // The helper serves for a failure too, because the progress is hidden however the fetch ends.
    fetchTables(view, progress);
    QLabel *badge = view.panel(SchemaKind::Tables)->countBadge();
    EXPECT_TRUE(badge->text().startsWith(QStringLiteral("Error: "))) << badge->text().toStdString();
    // Some reason has to follow the prefix. Its wording differs between engines, so only its
    // presence is checked.
    EXPECT_GT(badge->text().size(), QStringLiteral("Error: ").size());
    EXPECT_TRUE(StyleClass::has(badge, QStringLiteral("danger")));
    QMessageBox *box = fetchErrorBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().startsWith(QStringLiteral("Failed to fetch tables: "))) << box->text().toStdString();
    // The alert is shown on screen, so the password used for the attempt must not appear in it.
    EXPECT_FALSE(box->text().contains(QStringLiteral("wrong-password")));
    // Closed so that a later fetchErrorBox() call cannot find this one still visible.
    box->close();
    EXPECT_TRUE(view.getAllLoadedTables().isEmpty());
    EXPECT_FALSE(hasLine(QStringLiteral("Discovered")));
}

TEST_P(SchemaSelectionServerTest, CancelThenRefetchListsEachTableOnce) {
    SchemaSelectionView view(m_connection);
    RecordingProgress progress;
    view.setProgressController(&progress);
    // Two operations overlap: the first is cancelled and replaced while its task still runs, then a whole
    // Fetch All is replaced by Fetch Tables. Whatever the old tasks still deliver must be dropped.
    view.fetchTables();
    view.cancelActiveFetch();
    // Started without waiting for the cancelled task, so old and new work overlap on the same
    // list.
    view.fetchTables();
    view.fetchAll();
    view.fetchTables();
    // Waits for the line that a finished table fetch writes. With several fetches begun in a row,
    // a hide of the progress would not tell which of them had ended.
    ASSERT_TRUE(test::waitFor([&] { return hasLine(QStringLiteral("Discovered 3 tables")); }, 30000));
    // Let every older task end and post what it has.
    ASSERT_TRUE(test::waitFor([] { return SchemaSelectionView::runningFetchTasks() == 0; }, 30000));
    // Keeps the event loop running for a while after the last task, so that late deliveries reach
    // the view before the list is read.
    QTest::qWait(1500);
    QStringList names = loadedNames(view);
    names.sort();
    QStringList expected = FIXTURE_TABLES;
    expected.sort();
    // Compares whole lists: rows added by an old task would give more than three names, such as
    // court_case twice.
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(hasLine(QStringLiteral("Schema extraction cancelled by user")));
    EXPECT_EQ(view.panel(SchemaKind::Tables)->countBadge()->text(), QStringLiteral("3 tables found"));
}

TEST_P(SchemaSelectionServerTest, DdlPaneShowsOnlyTheChosenRowsDefinitionAndRefreshes) {
    SchemaSelectionView view(m_connection);
    RecordingProgress progress;
    view.setProgressController(&progress);
    fetchTables(view, progress);
    SchemaListPanel *panel = view.panel(SchemaKind::Tables);
    const auto *rows = static_cast<const TableListModel *>(panel->rows());
    // The row chosen by the fetch must finish first. Its definition is then in place, which leaves
    // exactly the two other rows unread.
    ASSERT_TRUE(test::waitFor([&] { return panel->ddlPane()->state() == SchemaDdlPane::State::Source; }));
    // Choose the two rows not chosen yet, one after the other, neither cached: only the second may end in
    // the pane, whichever extraction ends last.
    QList<int> others;
    for (int row = 0; row < rows->rowCount(); ++row) {
        if (row != panel->chosenRow()) {
            others.append(row);
        }
    }
    // Three rows less the chosen one; with row 0 chosen these are 1 and 2. Both are indexed below.
    ASSERT_EQ(others.size(), 2);
    const QString first = rows->rowName(others[0]);
    const QString second = rows->rowName(others[1]);
    panel->chooseRow(others[0]);
    panel->chooseRow(others[1]);
    test::waitFor([] { return SchemaSelectionView::runningFetchTasks() == 0; }, 20000);
    QTest::qWait(300);
    // Asserts the end state directly, so a wait above that ran out shows up here as a failure.
    ASSERT_EQ(panel->ddlPane()->state(), SchemaDdlPane::State::Source);
    EXPECT_EQ(panel->ddlPane()->shownTitle(), QStringLiteral("TABLE: ") + second);
    // The first row's result is kept from the pane but still cached, so choosing that row again
    // needs no new read.
    EXPECT_TRUE(view.ddlCache().get(QStringLiteral("TABLE:") + first).has_value()) << "finished work is kept";
    const int receipt = rows->rowOf(QStringLiteral("case_receipt"));
    panel->chooseRow(receipt);
    // The state alone is not enough: the pane may still be in Source with the previous row's text,
    // so the title has to match as well.
    ASSERT_TRUE(test::waitFor([&] {
        return panel->ddlPane()->state() == SchemaDdlPane::State::Source &&
               panel->ddlPane()->shownTitle() == QLatin1String("TABLE: case_receipt");
    }));
    EXPECT_TRUE(panel->ddlPane()->shownText().contains(QStringLiteral("recv_no"), Qt::CaseInsensitive));

    // A column added on the server shows after the table's Refresh, in the list and in the pane.
    const QString qualified = m_fixture->sourceSchema() + QStringLiteral(".case_receipt");
    // Read before the refresh, from the metadata fetched earlier.
    const int columnsBefore = static_cast<int>(rows->table(receipt).getColumns().size());
    m_fixture->exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN late_note VARCHAR(40)").arg(qualified));
    auto *refresh = panel->ddlPane()->content()->findChild<QPushButton *>(QStringLiteral("refreshButton"));
    ASSERT_NE(refresh, nullptr);
    refresh->click();
    // Waits for the new column in the text, because the pane was already in the Source state
    // before the click.
    ASSERT_TRUE(test::waitFor([&] {
        return panel->ddlPane()->state() == SchemaDdlPane::State::Source &&
               panel->ddlPane()->shownText().contains(QStringLiteral("late_note"), Qt::CaseInsensitive);
    })) << panel->ddlPane()->shownText().toStdString();
    // The same row index is used as before: the refresh replaces the row in place and does not
    // move it.
    EXPECT_EQ(rows->table(receipt).getColumns().size(), columnsBefore + 1);
    EXPECT_EQ(view.getSelectedTables().size(), 3) << "the selection survives the refresh";
}

// The pane shows the table as the run writes it into the target schema: its name, without the index
// that its primary key already makes.
TEST_P(SchemaSelectionServerTest, DdlPaneNamesTheTargetSchema) {
    // A copy of the source settings with just the schema name changed, so source and target share
    // server and engine and differ only in the name looked for below.
    ConnectionConfig target = m_fixture->sourceConfig();
    target.setSchemaName(QStringLiteral("refresh_target"));
    m_connection.setTarget(target);
    SchemaSelectionView view(m_connection);
    RecordingProgress progress;
    view.setProgressController(&progress);
    fetchTables(view, progress);
    SchemaListPanel *panel = view.panel(SchemaKind::Tables);
    const auto *rows = static_cast<const TableListModel *>(panel->rows());
    panel->chooseRow(rows->rowOf(QStringLiteral("case_receipt")));
    ASSERT_TRUE(test::waitFor([&] {
        return panel->ddlPane()->state() == SchemaDdlPane::State::Source &&
               panel->ddlPane()->shownTitle() == QLatin1String("TABLE: case_receipt");
    }));
    const QString text = panel->ddlPane()->shownText();
    EXPECT_TRUE(text.contains(QStringLiteral("refresh_target"))) << text.toStdString();
    // The trailing dot limits the check to the schema used as a qualifier, as in
    // schema.case_receipt.
    EXPECT_FALSE(text.contains(m_fixture->sourceSchema() + QLatin1Char('.'))) << text.toStdString();
    // PRIMARY in backticks is how MySQL and MariaDB name the primary key's index, and
    // case_receipt_pkey is PostgreSQL's default name for it. Both checks run on both engines, each
    // telling on its own one.
    EXPECT_FALSE(text.contains(QStringLiteral("`PRIMARY`"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("INDEX case_receipt_pkey"))) << text.toStdString();
}

// Runs the whole suite once per engine. The suffix goes into the test name, so it must be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Engines, SchemaSelectionServerTest,
                         ::testing::Values(DatabaseType::POSTGRESQL, DatabaseType::MYSQL),
                         [](const ::testing::TestParamInfo<DatabaseType::Value> &info) {
                             return info.param == DatabaseType::POSTGRESQL ? std::string("PostgreSQL")
                                                                           : std::string("MariaDB");
                         });

} // namespace
} // namespace palvorenth::ui
