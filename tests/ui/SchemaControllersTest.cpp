/*
 * Runs the schema fetch and DDL controllers against a live database, on two engines. A test starts
 * asynchronous work, waits with a deadline for a signal or for the running-task count to reach
 * zero, and compares what the controller holds with a fixture schema of three tables. Where a
 * stale result must be dropped, the event loop is also pumped after the count reaches zero,
 * because a finished task may still have a delivery queued. The DDL controller is built on the
 * fetch controller, so the lists are declared first and outlive it.
 */
#include "SchemaSelectionTestSupport.h"
#include "UiTestHelpers.h"
#include "db/ConnectionManager.h"
#include "logging/ConsoleLogger.h"
#include "support/QtPrinters.h"
#include "support/db/CaseSchemaFixture.h"
#include "ui/wizard/ObjectListModel.h"
#include "ui/wizard/SchemaDdlController.h"
#include "ui/wizard/SchemaFetchController.h"
#include "ui/wizard/SchemaSelectionView.h"
#include "ui/wizard/TableListModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

// The schema step's controllers on their own: no widget is made, the results are read from their models,
// caches and signals.
namespace palvorenth::ui {
namespace {

using palvorenth::test::CaseSchemaFixture;
using test::RecordingProgress;

// Works on its own copy, so the caller's list keeps its order. Comparing through it makes the
// order in which the server lists names irrelevant.
QStringList sorted(QStringList names) {
    names.sort();
    return names;
}

// Reads the listed rows, selected or not. Duplicates are kept, so a table listed twice makes a
// comparison with the expected names fail.
QStringList tableNames(const SchemaFetchController &lists) {
    QStringList names;
    for (const TableMetadata &table : lists.tables()->tables()) {
        names.append(table.getTableName());
    }
    return sorted(names);
}

// Sorted here to match what tableNames() returns: case_receipt, court_case, receipt_item.
const QStringList FIXTURE_TABLES =
    sorted({QStringLiteral("court_case"), QStringLiteral("case_receipt"), QStringLiteral("receipt_item")});

// The parameter is the database engine; the fixture creates its source and target schemas there.
class SchemaControllersTest : public ::testing::TestWithParam<DatabaseType::Value> {
protected:
    void SetUp() override {
        QString why;
        m_fixture = CaseSchemaFixture::create(GetParam(), &why);
        // A skip in SetUp() keeps the test body from running, but TearDown() still runs, so
        // TearDown() must not touch m_fixture, which is null here.
        if (!m_fixture) {
            GTEST_SKIP() << why.toStdString();
        }
        // The console history is static and outlives a test. Without this, a line from an earlier
        // test could satisfy or spoil a check on it.
        ConsoleLogger::clear();
    }

    void TearDown() override {
        // Tasks of destroyed controllers run on to their end; none may hold the schema the fixture drops.
        test::waitFor([] { return SchemaSelectionView::runningFetchTasks() == 0; }, 30000);
        // m_fixture is destroyed with the test object, after TearDown() returns, so the pools are
        // closed before the schema is dropped.
        ConnectionManager::closeAllPools();
    }

    std::unique_ptr<CaseSchemaFixture> m_fixture;
};

TEST_P(SchemaControllersTest, FetchAllFillsEveryListAndAppliesTheProfileAndTheCopiedKinds) {
    SchemaFetchController lists;
    RecordingProgress progress;
    lists.setProgressController(&progress);
    // Connected before the fetch starts, so the end signal cannot be missed.
    QSignalSpy ended(&lists, &SchemaFetchController::fetchAllEnded);
    // The profile names one table (other letters) and one the schema lacks; sequences are not copied.
    lists.rememberProfile({QStringList{QStringLiteral("COURT_CASE"), QStringLiteral("no_such_table")}, {}, {}, {}, {}});
    lists.setKindCopied(SchemaKind::Sequences, false);
    lists.fetchAll(m_fixture->sourceConfig(), QString(), true);
    ASSERT_TRUE(test::waitFor([&] { return ended.count() == 1; }, 30000));

    EXPECT_EQ(tableNames(lists), FIXTURE_TABLES);
    EXPECT_TRUE(lists.isFetched(SchemaKind::Tables));
    QStringList selected;
    for (const TableMetadata &table : lists.tables()->selectedTables()) {
        selected.append(table.getTableName());
    }
    // The profile's COURT_CASE matches regardless of letter case, and the result carries the
    // server's spelling. The next check shows that saving drops no_such_table once the tables have
    // been fetched.
    EXPECT_EQ(selected, QStringList{QStringLiteral("court_case")});
    EXPECT_EQ(lists.namesToSave(SchemaKind::Tables), QStringList{QStringLiteral("court_case")});
    // The profile gives no names for views, which leaves the fixture's one view selected rather
    // than none.
    EXPECT_EQ(lists.objects(SchemaKind::Views)->selectedNames(), QStringList{QStringLiteral("open_cases")});
    // Listed, but a kind that is not copied has nothing selected.
    EXPECT_EQ(lists.objects(SchemaKind::Sequences)->rowCount(), 1);
    // An empty list means fetched with nothing selected; a kind that was not fetched gives nullopt
    // instead.
    EXPECT_EQ(lists.selectedNames(SchemaKind::Sequences), std::optional<QStringList>(QStringList{}));
    EXPECT_EQ(ended.at(0).at(0).value<QList<SchemaKind>>().size(), 5);
    EXPECT_TRUE(ConsoleLogger::getHistory().contains(
        QStringLiteral("Table 'no_such_table' specified in loaded profile was not found in current schema")));
    EXPECT_FALSE(progress.shown);
}

TEST_P(SchemaControllersTest, ANewerFetchTakesTheListOverAndAnotherSourceEmptiesIt) {
    SchemaFetchController lists;
    QSignalSpy fetched(&lists, &SchemaFetchController::tablesFetched);
    QSignalSpy forgotten(&lists, &SchemaFetchController::listsForgotten);
    // Three overlapping fetches: only the last one's rows may be listed, each table once.
    lists.fetchTables(m_fixture->sourceConfig(), QString());
    lists.fetchAll(m_fixture->sourceConfig(), QString(), false);
    // The second argument names a table to leave out. That marks this fetch's result: 3 fixture
    // tables less receipt_item gives 2 names, while rows from an older fetch would give 3 or
    // repeat some.
    lists.fetchTables(m_fixture->sourceConfig(), QStringLiteral("receipt_item"));
    ASSERT_TRUE(test::waitFor([] { return SchemaFetchController::runningTasks() == 0; }, 30000));
    // No running task does not yet mean a delivered result. This waits for the first signal, and
    // the event pump after it lets any surplus one arrive, so that the count of exactly 1 means
    // something.
    ASSERT_TRUE(test::waitFor([&] { return fetched.count() >= 1; }, 30000));
    QCoreApplication::processEvents();
    EXPECT_EQ(fetched.count(), 1);
    EXPECT_EQ(tableNames(lists), sorted({QStringLiteral("court_case"), QStringLiteral("case_receipt")}));

    // The same source keeps the lists; another schema empties them and drops no rows of its own.
    EXPECT_FALSE(lists.followSource(m_fixture->sourceConfig()));
    // True reports that the source differed and the lists were dropped; the call before it
    // returned false and kept them.
    EXPECT_TRUE(lists.followSource(m_fixture->targetConfig()));
    EXPECT_EQ(forgotten.count(), 1);
    EXPECT_EQ(lists.tables()->rowCount(), 0);
    EXPECT_FALSE(lists.isFetched(SchemaKind::Tables));
    EXPECT_EQ(lists.selectedNames(SchemaKind::Views), std::nullopt);
}

TEST_P(SchemaControllersTest, AFailedFetchSaysWhyAndListsNothing) {
    SchemaFetchController lists;
    RecordingProgress progress;
    lists.setProgressController(&progress);
    QSignalSpy failed(&lists, &SchemaFetchController::fetchFailed);
    lists.fetchTables(m_fixture->configFor(m_fixture->sourceSchema(), QStringLiteral("wrong-password")), QString());
    // Must be an ASSERT, since the checks below index the first recorded signal.
    ASSERT_TRUE(test::waitFor([&] { return failed.count() == 1; }, 30000));
    EXPECT_EQ(failed.at(0).at(0).value<SchemaKind>(), SchemaKind::Tables);
    EXPECT_FALSE(failed.at(0).at(1).toString().isEmpty());
    // Argument 1 is the bare reason and argument 2 a longer message that has to include it. The
    // wording depends on the engine, so only this relation is checked.
    EXPECT_TRUE(failed.at(0).at(2).toString().contains(failed.at(0).at(1).toString()));
    EXPECT_EQ(lists.tables()->rowCount(), 0);
    EXPECT_FALSE(lists.isFetched(SchemaKind::Tables));
    EXPECT_FALSE(progress.shown);
}

TEST_P(SchemaControllersTest, AControllerDestroyedWhileFetchingGetsNothingAndLeavesNoTask) {
    // Declared outside the inner block so that it outlives the controller that points to it.
    RecordingProgress progress;
    {
        SchemaFetchController lists;
        lists.setProgressController(&progress);
        lists.fetchAll(m_fixture->sourceConfig(), QString(), false);
        // Fetching all kinds counts as one task, not one per kind. It also shows that the
        // controller is destroyed while its task is still counted.
        EXPECT_EQ(SchemaFetchController::runningTasks(), 1);
    }
    ASSERT_TRUE(test::waitFor([] { return SchemaFetchController::runningTasks() == 0; }, 30000));
    // Gives a delivery still queued for the destroyed controller its chance to run before the
    // checks.
    QCoreApplication::processEvents();
    // The task's end was not applied to the gone controller: its progress was never hidden.
    EXPECT_EQ(progress.hides, 0);
    EXPECT_FALSE(ConsoleLogger::getHistory().contains(QStringLiteral("Discovered all objects")));
}

TEST_P(SchemaControllersTest, DdlIsShownOnlyForTheLatestChoiceAndCachedUnlessTheListsWereForgotten) {
    SchemaFetchController lists;
    SchemaDdlController ddl(lists);
    QSignalSpy fetched(&lists, &SchemaFetchController::tablesFetched);
    lists.fetchTables(m_fixture->sourceConfig(), QString());
    ASSERT_TRUE(test::waitFor([&] { return fetched.count() == 1; }, 30000));
    const TableListModel *tables = lists.tables();
    // A copy of the row, which stays usable whatever happens to the list later.
    const TableMetadata receipt = tables->table(tables->rowOf(QStringLiteral("case_receipt")));
    const TableMetadata item = tables->table(tables->rowOf(QStringLiteral("receipt_item")));

    QSignalSpy ready(&ddl, &SchemaDdlController::ready);
    ddl.load(SchemaKind::Tables, receipt.getTableName(), QStringLiteral("TABLE"), receipt, m_fixture->sourceConfig());
    // Follows at once, before the first load can deliver, so receipt_item is the latest choice and
    // the only one that may signal ready.
    ddl.load(SchemaKind::Tables, item.getTableName(), QStringLiteral("TABLE"), item, m_fixture->sourceConfig());
    ASSERT_TRUE(test::waitFor([] { return SchemaDdlController::runningTasks() == 0; }, 30000));
    ASSERT_TRUE(test::waitFor([&] { return ready.count() >= 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(ready.count(), 1);
    ASSERT_TRUE(ddl.shown(SchemaKind::Tables).has_value());
    EXPECT_EQ(ddl.shown(SchemaKind::Tables)->name, QStringLiteral("receipt_item"));
    EXPECT_TRUE(ddl.shown(SchemaKind::Tables)->text.contains(QStringLiteral("CREATE TABLE"), Qt::CaseInsensitive));
    // Finished work is kept, shown or not; a cached text is shown at once.
    const std::optional<QString> cachedReceipt = ddl.cache().get(QStringLiteral("TABLE:case_receipt"));
    ASSERT_TRUE(cachedReceipt.has_value());
    EXPECT_TRUE(cachedReceipt->contains(QStringLiteral("recv_no"), Qt::CaseInsensitive));
    ddl.load(SchemaKind::Tables, receipt.getTableName(), QStringLiteral("TABLE"), receipt, m_fixture->sourceConfig());
    // No wait is needed: the cached text is shown within load() itself, taking the count from 1 to
    // 2.
    EXPECT_EQ(ready.count(), 2);
    EXPECT_EQ(ddl.shown(SchemaKind::Tables)->name, QStringLiteral("case_receipt"));

    // A view's DDL read while the lists are forgotten is neither shown nor cached: the name may now stand
    // for another source's object.
    ddl.load(SchemaKind::Views, QStringLiteral("open_cases"), QStringLiteral("VIEW"), std::nullopt,
             m_fixture->sourceConfig());
    // Called while the view's load is still under way, so its result arrives for a cache that has
    // since been emptied.
    ddl.forget();
    ASSERT_TRUE(test::waitFor([] { return SchemaDdlController::runningTasks() == 0; }, 30000));
    QCoreApplication::processEvents();
    EXPECT_EQ(ddl.cache().get(QStringLiteral("VIEW:open_cases")), std::nullopt);
    EXPECT_FALSE(ddl.shown(SchemaKind::Views).has_value());
    // Zero also covers the table texts cached earlier in this test.
    EXPECT_EQ(ddl.cache().size(), 0);
}

TEST_P(SchemaControllersTest, ARefreshReplacesTheTablesRowOnlyInTheListItWasReadFor) {
    SchemaFetchController lists;
    SchemaDdlController ddl(lists);
    QSignalSpy fetched(&lists, &SchemaFetchController::tablesFetched);
    lists.fetchTables(m_fixture->sourceConfig(), QString());
    ASSERT_TRUE(test::waitFor([&] { return fetched.count() == 1; }, 30000));
    const QString qualified = m_fixture->sourceSchema() + QStringLiteral(".court_case");
    m_fixture->exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN judge_name VARCHAR(40)").arg(qualified));
    // Still the old count although the column already exists on the server: the list changes only
    // through a fetch or a refresh.
    const auto columnsBefore =
        lists.tables()->table(lists.tables()->rowOf(QStringLiteral("court_case"))).getColumns().size();

    QSignalSpy refreshed(&ddl, &SchemaDdlController::tableRefreshed);
    ddl.refreshTable(QStringLiteral("court_case"), m_fixture->sourceConfig());
    ASSERT_TRUE(test::waitFor([&] { return refreshed.count() == 1; }, 30000));
    const TableMetadata after = lists.tables()->table(lists.tables()->rowOf(QStringLiteral("court_case")));
    EXPECT_EQ(after.getColumns().size(), columnsBefore + 1);
    // The refresh renews the cached DDL as well as the row, so the new column is found in both.
    EXPECT_TRUE(ddl.cache()
                    .get(QStringLiteral("TABLE:court_case"))
                    ->contains(QStringLiteral("judge_name"), Qt::CaseInsensitive));

    // A refresh that ends after a new listing began leaves that listing alone.
    ddl.refreshTable(QStringLiteral("court_case"), m_fixture->sourceConfig());
    // Leaves court_case out, so the expected row index is -1. A late refresh that wrote into this
    // list would bring the table back or raise the signal count to 2.
    lists.fetchTables(m_fixture->sourceConfig(), QStringLiteral("court_case"));
    // This count is used to wait for the fetch and the refresh together.
    ASSERT_TRUE(test::waitFor([] { return SchemaSelectionView::runningFetchTasks() == 0; }, 30000));
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshed.count(), 1);
    EXPECT_EQ(lists.tables()->rowOf(QStringLiteral("court_case")), -1);
}

// The generated suffix shows the engine in the test name. MYSQL takes the second branch and
// appears as MariaDB.
INSTANTIATE_TEST_SUITE_P(Engines, SchemaControllersTest,
                         ::testing::Values(DatabaseType::POSTGRESQL, DatabaseType::MYSQL),
                         [](const ::testing::TestParamInfo<DatabaseType::Value> &info) {
                             return info.param == DatabaseType::POSTGRESQL ? std::string("PostgreSQL")
                                                                           : std::string("MariaDB");
                         });

} // namespace
} // namespace palvorenth::ui
