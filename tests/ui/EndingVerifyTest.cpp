/*
 * Copies a three-table schema with the real dashboard, then drives the verification panel of the
 * ending step against the two databases. SetUp does the whole copy and hands its summary to the
 * ending view, so each test starts from a finished copy and changes at most the target before it
 * clicks Verify. The panel works in the background: the tests click, wait until it is at rest,
 * then read the result model, the status line and the detail text. Each test runs once per server
 * kind and is skipped when the fixture for that server cannot be made.
 */
#include "StepSourceStubs.h"
#include "UiTestHelpers.h"
#include "i18n/I18n.h"
#include "metadata/SourceSchema.h"
#include "support/db/CaseSchemaFixture.h"
#include "ui/wizard/EndingView.h"
#include "ui/wizard/ExecutionDashboardView.h"
#include "ui/wizard/VerificationPanel.h"
#include "ui/wizard/VerificationResultModel.h"

#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

namespace palvorenth::ui {
namespace {

using palvorenth::test::CaseSchemaFixture;
using test::waitFor;
using Outcome = TableVerification::Outcome;

// The ending step's Verify after a real copy of the court-records schema, one server at a time.
class EndingVerifyTest : public ::testing::TestWithParam<DatabaseType::Value> {
protected:
    void SetUp() override {
        QString why;
        m_db = CaseSchemaFixture::create(GetParam(), &why);
        // GTEST_SKIP returns from SetUp, but TearDown still runs, so TearDown has to cope with a
        // null m_dashboard.
        if (!m_db) {
            GTEST_SKIP() << why.toStdString();
        }
        m_sources.connection.source = m_db->sourceConfig();
        m_sources.connection.target = m_db->targetConfig();
        m_sources.schema.selectAll(SourceSchema::fetchTables(m_db->sourceConfig(), QString()));
        // The texts expected below count three tables, so a fixture with another number stops here
        // instead of failing later in a misleading place.
        ASSERT_EQ(m_sources.schema.selected.size(), 3);
        m_dashboard = std::make_unique<ExecutionDashboardView>(m_sources.connection, m_sources.schema, m_sources.rules);
        std::optional<ExecutionSummaryData> summary;
        m_dashboard->setOnExecutionFinished([&summary](const ExecutionSummaryData &s) { summary = s; });
        m_dashboard->start();
        ASSERT_TRUE(waitFor([&] { return summary.has_value(); }, 90000));
        // A summary that has arrived does not show that the run is over, so the end of the run is
        // waited for on its own.
        ASSERT_TRUE(waitFor([this] { return !m_dashboard->isRunning(); }, 30000));
        ASSERT_TRUE(summary->success) << summary->fullLog.toStdString();
        ASSERT_TRUE(summary->task) << "the summary carries the task the run carried out";
        m_ending.setSummaryData(*summary);
    }

    // The run is stopped first, then a verification that a failed test left under way is cancelled
    // and waited for, so neither is still using the databases when m_db is destroyed.
    void TearDown() override {
        if (m_dashboard) {
            EXPECT_TRUE(m_dashboard->cancelAndWait(30000));
        }
        if (panel()->isVerifying()) {
            panel()->cancelVerification();
            EXPECT_TRUE(waitFor([this] { return !panel()->isVerifying(); }, 60000));
        }
    }

    VerificationPanel *panel() const { return m_ending.verificationPanel(); }
    VerificationResultModel *results() const { return panel()->resultModel(); }

    // Clicks Verify and waits until the verification has ended.
    bool verify() {
        panel()->verifyButton()->click();
        // True means that the panel came to rest within a minute, not that the tables are equal;
        // the caller reads the outcome from the model.
        return waitFor([this] { return !panel()->isVerifying(); }, 60000);
    }

    // The row is looked up by name because the tests do not rely on the order in which the model
    // lists the tables; -1 when the name is not listed.
    int rowOf(const QString &table) const {
        for (int row = 0; row < results()->rowCount(); ++row) {
            if (results()->index(row, VerificationResultModel::TABLE).data().toString() == table) {
                return row;
            }
        }
        return -1;
    }
    QString resultShown(const QString &table) const {
        return results()->index(rowOf(table), VerificationResultModel::RESULT).data().toString();
    }

    // Members are destroyed from last to first, so the ending view and the dashboard go before the
    // sources and the databases.
    std::unique_ptr<CaseSchemaFixture> m_db;
    struct {
        test::StubConnectionSource connection;
        test::StubSchemaSource schema = test::StubSchemaSource::tablesOnly();
        test::StubRuleSource rules;
    } m_sources;
    std::unique_ptr<ExecutionDashboardView> m_dashboard;
    EndingView m_ending;
};

TEST_P(EndingVerifyTest, AfterTheCopyEveryTableIsEqual) {
    ASSERT_TRUE(panel()->isVisibleTo(&m_ending));
    ASSERT_TRUE(panel()->verifyButton()->isEnabled());
    ASSERT_TRUE(verify());
    ASSERT_EQ(results()->rowCount(), 3);
    EXPECT_EQ(resultShown(QStringLiteral("court_case")), QStringLiteral("Equal (8 rows)"));
    EXPECT_EQ(resultShown(QStringLiteral("case_receipt")), QStringLiteral("Equal (12 rows)"));
    EXPECT_EQ(resultShown(QStringLiteral("receipt_item")), QStringLiteral("Equal (20 rows)"));
    EXPECT_EQ(panel()->statusText(), QStringLiteral("Every table is equal (3 tables)."));
    // The bar counts tables, not rows: 3 for the three tables, although 8 + 12 + 20 = 40 rows were
    // compared.
    EXPECT_EQ(panel()->progressBar()->value(), 3);
    EXPECT_TRUE(panel()->verifyButton()->isEnabled()) << "a verification can be run again";
    EXPECT_FALSE(panel()->cancelButton()->isVisibleTo(&m_ending));

    // The list and the status follow a change of language.
    I18n::setLocale(I18n::LOCALE_TH);
    // The locale is shared by the whole process, so both texts are only captured here and English
    // is set again before anything is checked.
    const QString thaiRow = resultShown(QStringLiteral("court_case"));
    const QString thaiStatus = panel()->statusText();
    I18n::setLocale(I18n::LOCALE_EN);
    EXPECT_EQ(thaiRow, QStringLiteral("ตรงกัน (8 แถว)"));
    EXPECT_EQ(thaiStatus, QStringLiteral("ทุกตารางตรงกัน (3 ตาราง)"));
    EXPECT_EQ(resultShown(QStringLiteral("court_case")), QStringLiteral("Equal (8 rows)"));
}

TEST_P(EndingVerifyTest, ARowDeletedOnTheTargetIsOneMissingKey) {
    // The source keeps its 20 items and the target is left with 19, so the comparison finds key 5
    // on one side alone.
    m_db->exec(QStringLiteral("DELETE FROM %1.receipt_item WHERE id = 5").arg(m_db->targetSchema()));
    ASSERT_TRUE(verify());
    EXPECT_EQ(resultShown(QStringLiteral("receipt_item")), QStringLiteral("Differs: 1 missing, 0 extra, 0 different"));
    EXPECT_EQ(resultShown(QStringLiteral("court_case")), QStringLiteral("Equal (8 rows)"));
    EXPECT_EQ(panel()->statusText(), QStringLiteral("1 of 3 tables differ or could not be compared."));

    // The table that differs is selected, and its keys are shown.
    const int row = rowOf(QStringLiteral("receipt_item"));
    EXPECT_EQ(panel()->resultView()->currentIndex().row(), row);
    EXPECT_EQ(panel()->detailText(), QStringLiteral("receipt_item\n\nMissing on the target (1):\n  id = 5"));
    // Selecting an equal table says so; going back shows the keys again.
    panel()->resultView()->selectRow(rowOf(QStringLiteral("court_case")));
    EXPECT_EQ(panel()->detailText(), QStringLiteral("court_case\nThis table is equal on both sides."));
    // Selecting the row by hand must bring back the same detail that the end of the verification
    // showed by itself.
    panel()->resultView()->selectRow(row);
    EXPECT_TRUE(panel()->detailText().endsWith(QStringLiteral("id = 5")));
}

TEST_P(EndingVerifyTest, CancelStopsAVerificationUnderWay) {
    // A table that differs, held by a lock on the target: its comparison cannot end before the cancel.
    const QString items = m_db->targetSchema() + QStringLiteral(".receipt_item");
    // The row is deleted before the lock is taken: inside the open PostgreSQL transaction the
    // deletion would stay invisible to other connections until COMMIT.
    m_db->exec(QStringLiteral("DELETE FROM %1 WHERE id = 3").arg(items));
    if (m_db->isPostgres()) {
        // PostgreSQL accepts LOCK TABLE only inside a transaction block and holds the lock until
        // that block ends.
        m_db->exec(QStringLiteral("BEGIN"));
        m_db->exec(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(items));
    } else {
        // A WRITE lock also keeps other sessions from reading the table, which is what holds the
        // comparison up.
        m_db->exec(QStringLiteral("LOCK TABLES %1 WRITE").arg(items));
    }
    panel()->verifyButton()->click();
    ASSERT_TRUE(panel()->isVerifying());
    EXPECT_FALSE(panel()->verifyButton()->isEnabled());
    ASSERT_TRUE(panel()->cancelButton()->isVisibleTo(&m_ending));
    const int row = rowOf(QStringLiteral("receipt_item"));
    // Cancelling earlier could hit a table that is still queued; the test is about a comparison
    // that has begun.
    ASSERT_TRUE(waitFor([&] { return results()->state(row) == VerificationResultModel::State::RUNNING; }, 30000));
    panel()->cancelButton()->click();
    EXPECT_FALSE(panel()->cancelButton()->isEnabled());
    // The lock is released only after the cancel click. In the other order the comparison could
    // finish first and report the missing row instead of the cancel.
    m_db->exec(m_db->isPostgres() ? QStringLiteral("COMMIT") : QStringLiteral("UNLOCK TABLES"));

    ASSERT_TRUE(waitFor([this] { return !panel()->isVerifying(); }, 60000));
    // The table does differ by one row, yet a cancelled comparison must not pass off a partial
    // finding as a result.
    EXPECT_EQ(results()->result(row).outcome, Outcome::CANCELLED);
    EXPECT_EQ(resultShown(QStringLiteral("receipt_item")), QStringLiteral("Not compared (cancelled)"));
    EXPECT_TRUE(panel()->statusText().startsWith(QStringLiteral("Verification cancelled after ")))
        << panel()->statusText().toStdString();
    EXPECT_TRUE(panel()->verifyButton()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Servers, EndingVerifyTest, ::testing::Values(DatabaseType::POSTGRESQL, DatabaseType::MYSQL),
                         [](const auto &info) {
                             // googletest builds the test name from this text, so it must be
                             // unique within the suite and hold only letters, digits and
                             // underscores.
                             return info.param == DatabaseType::POSTGRESQL ? std::string("postgres")
                                                                           : std::string("mariadb");
                         });

} // namespace
} // namespace palvorenth::ui
