/*
 * Runs the execution dashboard against real source and target databases and checks its buttons,
 * prompts, log and summary against the rows that are really on the target. SetUp wires stub
 * sources to the fixture's databases, and the tests change those stubs before they click Start.
 * The run works in the background and delivers its result through the finished callback into
 * m_summary, which finished() waits for; a test that starts a second run must clear m_summary
 * first. Dialogs are answered by a DialogAnswerer set up before the click. Some tests pass the
 * summary on to the ending view to show that both agree.
 */
#include "StepSourceStubs.h"
#include "UiTestHelpers.h"
#include "metadata/SourceSchema.h"
#include "profile/ProfileXmlManager.h"
#include "support/db/CaseSchemaFixture.h"
#include "ui/wizard/EndingView.h"
#include "ui/wizard/ExecutionDashboardView.h"
#include "ui/wizard/RunTableModel.h"
#include "ui/wizard/WorkingSummaryView.h"

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <array>
#include <gtest/gtest.h>

namespace palvorenth::ui {
namespace {

using palvorenth::test::CaseSchemaFixture;
using test::DialogAnswerer;
using test::waitFor;

// Real runs from the dashboard on the court-records schema, one server at a time.
class ExecutionDashboardRunTest : public ::testing::TestWithParam<DatabaseType::Value> {
protected:
    void SetUp() override {
        QString why;
        m_db = CaseSchemaFixture::create(GetParam(), &why);
        if (!m_db) {
            GTEST_SKIP() << why.toStdString();
        }
        ASSERT_TRUE(m_folder.isValid());
        m_sources.connection.source = m_db->sourceConfig();
        m_sources.connection.target = m_db->targetConfig();
        m_sources.schema.selectAll(SourceSchema::fetchTables(m_db->sourceConfig(), QString()));
        ASSERT_EQ(m_sources.schema.selected.size(), 3);
        m_view = std::make_unique<ExecutionDashboardView>(m_sources.connection, m_sources.schema, m_sources.rules);
        // The calls are counted apart from the stored summary, because a second call would merely
        // overwrite the first and go unnoticed.
        m_view->setOnExecutionFinished([this](const ExecutionSummaryData &s) {
            ++m_finishedCalls;
            m_summary = s;
        });
        // The run writes its rerun profile next to the profile it came from: keep it in the test's folder.
        m_view->setProfileSuppliers(
            [] {
                FullProfileConfig profile;
                profile.setProfileName(QStringLiteral("court records"));
                return std::optional<FullProfileConfig>(profile);
            },
            [this] { return m_folder.filePath(QStringLiteral("court.quorel")); });
    }

    // Also runs after a skipped SetUp, when m_view is null. Otherwise the run is ended first and
    // the view is then destroyed while its sources and databases still exist.
    void TearDown() override {
        if (m_view) {
            EXPECT_TRUE(m_view->cancelAndWait(30000));
        }
        m_view.reset();
    }

    // case_no and recv_no of 2026, joined with AND: each table is filtered by the columns it has.
    void use2026Rule() {
        // case_receipt has both columns and must meet both conditions, while court_case is held to
        // case_no and receipt_item to recv_no. The quotes are part of the value, which goes into
        // the condition as SQL text.
        FilterRuleProfile &rules = m_sources.rules.profile;
        rules.setCombineOperator(FilterRuleProfile::LogicalOperator::AND);
        rules.addCondition(
            RuleCondition(QStringLiteral("case_no"), RuleCondition::Operator::LIKE, QStringLiteral("'%/2026%'"), 1));
        rules.addCondition(
            RuleCondition(QStringLiteral("recv_no"), RuleCondition::Operator::LIKE, QStringLiteral("'%/2026%'"), 2));
    }

    // Pre-makes the target tables, two of them with a check that refuses one source row each.
    void makeRefusingTargets() {
        const QString t = m_db->targetSchema();
        // The check refuses only id 5, but the table is small enough to be copied in one batch, so
        // this single row costs the whole table.
        m_db->exec(QStringLiteral("CREATE TABLE %1.court_case (id INTEGER PRIMARY KEY, case_no VARCHAR(20) NOT NULL "
                                  "UNIQUE, title VARCHAR(100), opened DATE, CONSTRAINT no_case_5 CHECK (id <> 5))")
                       .arg(t));
        m_db->exec(QStringLiteral("CREATE TABLE %1.case_receipt (id INTEGER PRIMARY KEY, recv_no VARCHAR(20) NOT NULL "
                                  "UNIQUE, case_no VARCHAR(20) NOT NULL, amount DECIMAL(12,2), "
                                  "CONSTRAINT no_receipt_7 CHECK (id <> 7))")
                       .arg(t));
        // No check on this table: it is the good one that shows whether the run went on after the
        // two refusals.
        m_db->exec(QStringLiteral("CREATE TABLE %1.receipt_item (id INTEGER PRIMARY KEY, recv_no VARCHAR(20) NOT NULL, "
                                  "description VARCHAR(100), qty INTEGER)")
                       .arg(t));
        // The tables must be emptied, not rebuilt. Dropping and recreating them would take the
        // checks away and nothing would be refused.
        m_sources.schema.conflict = ConflictMode::TRUNCATE_ONLY;
    }

    qint64 targetRows(const QString &table, const QString &where = QString()) {
        // All three texts go into one arg() call, so a percent sign inside the condition is not
        // taken for a place marker.
        return m_db->count(QStringLiteral("SELECT COUNT(*) FROM %1.%2%3")
                               .arg(m_db->targetSchema(), table, where.isEmpty() ? QString() : " WHERE " + where));
    }
    qint64 sourceRows(const QString &table, const QString &where = QString()) {
        return m_db->count(QStringLiteral("SELECT COUNT(*) FROM %1.%2%3")
                               .arg(m_db->sourceSchema(), table, where.isEmpty() ? QString() : " WHERE " + where));
    }

    // -1 while the table does not exist on the target yet.
    qint64 tableRows(const QString &table) {
        // Any exception from the count reads as \"not there yet\", so a wait can poll with this
        // from before the run has created the table.
        try {
            return targetRows(table);
        } catch (const std::exception &) {
            return -1;
        }
    }

    // Two waits, each with its own limit: first the summary, then the end of the worker, since the
    // idle buttons and a new Start need both. With a summary left over from an earlier run the
    // first wait is over at once.
    bool finished(int timeoutMs = 90000) {
        return waitFor([this] { return m_summary.has_value(); }, timeoutMs) &&
               waitFor([this] { return !m_view->isRunning(); }, 30000);
    }

    // Start, Pause, Resume, Cancel enabled, in that order.
    std::array<bool, 4> buttons() const {
        return {m_view->startButton()->isEnabled(), m_view->pauseButton()->isEnabled(),
                m_view->resumeButton()->isEnabled(), m_view->cancelButton()->isEnabled()};
    }

    // The error prompt is told from the cancel confirmation by its \"ignore all\" button.
    static bool isErrorPrompt(QDialog &dialog) { return test::buttonNamed(dialog, QStringLiteral("ignoreAllButton")); }

    std::unique_ptr<CaseSchemaFixture> m_db;
    QTemporaryDir m_folder;
    struct {
        test::StubConnectionSource connection;
        test::StubSchemaSource schema = test::StubSchemaSource::tablesOnly();
        test::StubRuleSource rules;
    } m_sources;
    // Declared after the sources and the databases, so it would be destroyed before them even
    // without the reset in TearDown.
    std::unique_ptr<ExecutionDashboardView> m_view;
    std::optional<ExecutionSummaryData> m_summary;
    int m_finishedCalls = 0;
};

// The three looks of the button row, in the order buttons() returns them: Start, Pause, Resume,
// Cancel. In none of them can a run be both startable and cancellable.
constexpr std::array<bool, 4> IDLE = {true, false, false, false};
constexpr std::array<bool, 4> RUNNING = {false, true, false, true};
constexpr std::array<bool, 4> PAUSED = {false, false, true, true};

TEST_P(ExecutionDashboardRunTest, CopiesExactlyTheRuleRowsAndEveryObjectKindNeverFetched) {
    use2026Rule();
    // The object kinds are on but were never fetched: no lists, so the run copies all of each.
    m_sources.schema.views = m_sources.schema.sequences = m_sources.schema.routines = true;
    // The rule and the kinds were changed after SetUp had built the view, so the view is told to
    // read its sources again.
    m_view->refreshConfigurationSummary();
    EXPECT_EQ(buttons(), IDLE);

    m_view->startButton()->click();
    // Checked right after the click with no wait between, so the new look has to be set by the
    // click itself and not by a later event from the worker.
    EXPECT_EQ(buttons(), RUNNING);
    EXPECT_TRUE(m_view->logText().contains(QStringLiteral("Starting Database Replication")));
    EXPECT_TRUE(m_view->logText().contains(QStringLiteral("Selected tables: 3 tables")));
    EXPECT_TRUE(m_view->logText().contains(QStringLiteral("Target conflict mode: ") +
                                           ConflictMode(ConflictMode::DROP_AND_RECREATE).getDescription()));
    ASSERT_TRUE(finished());
    EXPECT_EQ(buttons(), IDLE);
    EXPECT_EQ(m_finishedCalls, 1);

    // The view is there although never fetched: its kind was left at its default, everything.
    const qint64 expectedTotal = m_db->expectTargetHoldsRuleRows();
    // Ties the fixture's constant to a real count on the source, so that the comparison with the
    // target does not rest on a wrong number.
    EXPECT_EQ(sourceRows(QStringLiteral("court_case"), QStringLiteral("case_no LIKE '%/2026%'")),
              CaseSchemaFixture::caseRows2026);

    ASSERT_TRUE(m_summary);
    const ExecutionSummaryData &s = *m_summary;
    EXPECT_TRUE(s.success) << s.message.toStdString() << "\n" << s.fullLog.toStdString();
    EXPECT_EQ(s.totalRows, expectedTotal);
    EXPECT_EQ(s.totalTables, 3);
    EXPECT_EQ(s.processedTables, 3);
    EXPECT_FALSE(s.message.isEmpty());
    EXPECT_TRUE(s.failedObjects.isEmpty());
    // Orphan rows are a warning and not a failure, so there is nothing to run again and no rerun
    // profile, though a report is still written.
    EXPECT_TRUE(s.rerunProfileFile.isEmpty());
    // The rule keeps items whose receipts it leaves out: their key stands over orphan rows, a warning that
    // reaches the ending step with a report of its own.
    ASSERT_EQ(s.foreignKeyOrphans.size(), 1) << s.fullLog.toStdString();
    EXPECT_EQ(s.foreignKeyOrphans.front().childTable, QStringLiteral("receipt_item"));
    EXPECT_GT(s.foreignKeyOrphans.front().count, 0);
    EXPECT_FALSE(s.errorReportFile.isEmpty());
    EXPECT_GT(s.duration.count(), 0);
    ASSERT_TRUE(s.originProfile);
    EXPECT_EQ(s.originProfile->getProfileName(), QStringLiteral("court records"));
    EXPECT_TRUE(s.fullLog.contains(QStringLiteral("Starting Database Replication")));
    EXPECT_TRUE(s.fullLog.contains(s.message));
    // The counter shows its figure with English thousands separators, whatever the locale of the
    // machine.
    EXPECT_EQ(m_view->counterLabel()->text(), QLocale(QLocale::English).toString(expectedTotal));

    // A second Start keeps the earlier lines above the new ones and starts the counter again.
    m_summary.reset();
    m_view->startButton()->click();
    // Read straight after the click, before the second run can report any rows.
    EXPECT_EQ(m_view->counterLabel()->text(), QStringLiteral("0"));
    ASSERT_TRUE(finished());
    // The log of the second run holds the start line of both runs, which shows that the earlier
    // lines were kept.
    EXPECT_EQ(m_summary->fullLog.count(QStringLiteral("Starting Database Replication")), 2);
    EXPECT_TRUE(m_summary->success);
}

TEST_P(ExecutionDashboardRunTest, RefusedRowsAskThroughThePrompt) {
    struct Case {
        const char *name;
        const char *button;
        int prompts;
        qint64 itemRows; // the good third table
    };
    // Two tables refuse a row each. \"Ignore\" is asked once per table, so 2 prompts; \"ignore
    // all\" settles the second one in advance; \"cancel\" ends the run at the first, so the third
    // table gets 0 rows.
    const Case cases[] = {
        {"ignore", "ignoreButton", 2, CaseSchemaFixture::itemRows},
        {"ignore all", "ignoreAllButton", 1, CaseSchemaFixture::itemRows},
        {"cancel", "cancelButton", 1, 0},
    };
    // Called once for all cases: the run empties these tables but keeps them, so the checks are
    // still there for the next case.
    makeRefusingTargets();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_summary.reset();
        // A run that stops before the third table leaves it as it was: start each case from empty.
        m_db->exec(QStringLiteral("DELETE FROM %1.receipt_item").arg(m_db->targetSchema()));
        QStringList asked;
        // The prompts come up while finished() waits, so the answerer has to outlive that wait. An
        // ASSERT in here leaves only this function, not the test.
        DialogAnswerer answerer([&](QDialog &dialog) {
            ASSERT_TRUE(isErrorPrompt(dialog));
            auto *box = qobject_cast<QMessageBox *>(&dialog);
            asked << box->text();
            // While the prompt waits the run stands still.
            EXPECT_TRUE(m_view->isRunning());
            test::buttonNamed(dialog, QString::fromLatin1(c.button))->click();
        });
        m_view->startButton()->click();
        ASSERT_TRUE(finished());
        // The texts are joined into the message, so a wrong number of prompts shows what was
        // asked.
        EXPECT_EQ(asked.size(), c.prompts) << asked.join(QLatin1Char('|')).toStdString();
        // value(0) gives an empty text when nothing was asked, so a missing prompt is reported as
        // a failed check and does not crash the test.
        EXPECT_TRUE(asked.value(0).contains(QStringLiteral("court_case"))) << asked.value(0).toStdString();
        // Only id 5 breaks the check, yet none of the table's rows may remain, because the batch
        // is taken back as a whole.
        EXPECT_EQ(targetRows(QStringLiteral("court_case")), 0) << "nothing of a refused batch stays";
        EXPECT_EQ(targetRows(QStringLiteral("case_receipt")), 0);
        EXPECT_EQ(targetRows(QStringLiteral("receipt_item")), c.itemRows);
        EXPECT_FALSE(m_summary->success);
        QStringList failed;
        for (const FailedObjectEntry &f : m_summary->failedObjects)
            failed << f.getObjectName();
        EXPECT_TRUE(failed.contains(QStringLiteral("court_case"))) << failed.join(',').toStdString();
        // The untouched third table is listed as failed only in the cancelled case, so the rerun
        // profile can bring it back; after \"ignore\" it was copied and must not be listed.
        EXPECT_EQ(failed.contains(QStringLiteral("receipt_item")), c.itemRows == 0) << failed.join(',').toStdString();
        EXPECT_FALSE(m_summary->rerunProfileFile.isEmpty());
        // The rerun profile goes beside the profile path given in SetUp, which lies in the test's
        // own folder.
        EXPECT_TRUE(m_summary->rerunProfileFile.startsWith(m_folder.path()));
        EXPECT_EQ(buttons(), IDLE);
    }
}

TEST_P(ExecutionDashboardRunTest, AFilteredTablesProgressIsMeasuredByItsDryRunCountOrShownWithoutATotal) {
    use2026Rule();
    // Estimates as good as statistics get: each table's whole row count.
    for (TableMetadata &table : m_sources.schema.selected) {
        // These estimates ignore the rule. Progress measured against them would stop short of 100%
        // on a filtered table, which is the mistake this test looks for.
        table.setEstimatedRowCount(sourceRows(table.getTableName()));
    }
    m_sources.schema.loaded = m_sources.schema.selected;
    // Built on the same sources as the dashboard, so its dry run counts the rows under the same
    // rule.
    WorkingSummaryView summary(m_sources.connection, m_sources.schema, m_sources.rules);
    m_view->setDryRunCountSupplier([&] { return summary.dryRunCounts(); });
    // receipt_item, copied last (children after parents), is filtered by recv_no: its rows of 2026.
    const qint64 matched = sourceRows(QStringLiteral("receipt_item"), QStringLiteral("recv_no LIKE '%/2026%'"));
    ASSERT_GT(matched, 0);
    // The rule must keep some rows but not all; if it kept all, the estimate and the filtered
    // count would be equal and the label could not tell them apart.
    ASSERT_LT(matched, CaseSchemaFixture::itemRows);

    struct Case {
        const char *name;
        bool dryRun;
        QString label;
    };
    // The case without a dry run has to come first, while there are no counts to supply. With N
    // matching rows it expects \"N rows\", and afterwards \"N / N rows (100.0%)\"; one arg() call
    // fills both places.
    const Case cases[] = {
        {"without a dry run", false, QStringLiteral("%1 rows").arg(matched)},
        {"after a dry run", true, QStringLiteral("%1 / %1 rows (100.0%)").arg(matched)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        summary.refreshSummary();
        if (c.dryRun) {
            summary.runDryRun();
            // The dry run works in the background, and Start before its end would find the counts
            // incomplete.
            ASSERT_TRUE(waitFor([&] { return !summary.isDryRunning(); }, 60000));
        }
        m_summary.reset();
        m_view->startButton()->click();
        ASSERT_TRUE(finished());
        ASSERT_TRUE(m_summary->success) << m_summary->fullLog.toStdString();
        ASSERT_TRUE(
            m_summary->fullLog.contains(QStringLiteral("Completed [receipt_item] (%1 rows copied)").arg(matched)))
            << m_summary->fullLog.toStdString();
        // The label shows the table copied last, so after the run it still holds the figures of
        // receipt_item.
        EXPECT_EQ(m_view->itemLabel()->text(), c.label);
    }
}

TEST_P(ExecutionDashboardRunTest, TablesRefusedBeforeAnyDataCountAlikeInTheEndingTheReportAndTheLog) {
    makeRefusingTargets();
    // One \"ignore all\" is enough to carry the run past both refused tables to the good one.
    DialogAnswerer answerer([&](QDialog &dialog) {
        ASSERT_TRUE(isErrorPrompt(dialog));
        test::buttonNamed(dialog, QStringLiteral("ignoreAllButton"))->click();
    });
    m_view->startButton()->click();
    ASSERT_TRUE(finished());
    // Two tables each refused a row of their only batch; the third got all its rows.
    ASSERT_EQ(targetRows(QStringLiteral("court_case")) + targetRows(QStringLiteral("case_receipt")), 0);
    // Both counts are settled with ASSERT first, since every figure checked below is derived from
    // them: 1 table done, 2 refused, and only the items copied.
    ASSERT_EQ(targetRows(QStringLiteral("receipt_item")), CaseSchemaFixture::itemRows);

    const ExecutionSummaryData &s = *m_summary;
    EXPECT_EQ(s.processedTables, 1);
    EXPECT_EQ(s.totalTables, 3);
    EXPECT_EQ(s.totalRows, CaseSchemaFixture::itemRows);
    ASSERT_TRUE(s.outcome);
    // Both numbers are 2 because each refused table lost its only batch, so neither had put a row
    // on the target before it failed.
    EXPECT_EQ(s.outcome->tablesFailed, 2);
    EXPECT_EQ(s.outcome->tablesRefusedBeforeData, 2);
    EXPECT_EQ(s.outcome->tablesNotFinished, 0);
    // The percentage and the count say different things: the run has dealt with all its tables,
    // hence 100.0%, but only one of the three was copied.
    EXPECT_EQ(m_view->overallLabel()->text(), QStringLiteral("100.0% (1 / 3 tables done)"));
    EXPECT_TRUE(s.fullLog.contains(QStringLiteral("Tables: 1 of 3 done, 2 failed (2 before any data). Rows: %1 copied, "
                                                  "0 refused.")
                                       .arg(CaseSchemaFixture::itemRows)))
        << s.fullLog.toStdString();

    EndingView ending;
    ending.setSummaryData(s);
    // The failed figure reads as failed tables, then in brackets those refused before any data,
    // then after the slash those not finished: 2, 2 and 0.
    const std::pair<const char *, QString> figures[] = {
        {"tablesFigure", QStringLiteral("1 / 3 tables")},
        {"failedTablesFigure", QStringLiteral("2 (2 before any data) / 0")},
        {"rowsFigure", QStringLiteral("%1 rows").arg(CaseSchemaFixture::itemRows)},
        {"statusFigure", QStringLiteral("FAILED / PARTIAL")}};
    for (const auto &[name, text] : figures) {
        EXPECT_EQ(ending.findChild<QLabel *>(QLatin1String(name))->text(), text) << name;
    }

    QFile report(s.errorReportFile);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly)) << s.errorReportFile.toStdString();
    const QString html = QString::fromUtf8(report.readAll());
    // Each fragment runs on to the \"<\" after the value, so an expected 3 cannot be satisfied by
    // a 30.
    for (const QString &card :
         {QStringLiteral("id=\"figTablesDone\">1 / 3<"), QStringLiteral("id=\"figTablesFailed\">2 (2)<"),
          QStringLiteral("id=\"figTablesNotFinished\">0<"),
          QStringLiteral("<div class=\"label\">Total Tables</div><div class=\"value\">3<"),
          QStringLiteral("<div class=\"label\">Copied Rows</div><div class=\"value success\">%1<")
              .arg(CaseSchemaFixture::itemRows)}) {
        EXPECT_TRUE(html.contains(card)) << card.toStdString();
    }
}

TEST_P(ExecutionDashboardRunTest, PauseThenResumeFinishesTheRun) {
    m_view->startButton()->click();
    m_view->pauseButton()->click(); // before the worker reaches its first table
    EXPECT_EQ(buttons(), PAUSED);
    EXPECT_TRUE(m_view->logText().contains(QStringLiteral("Replication process paused.")));
    // Long enough for these few rows to be copied if the pause did not hold.
    QTest::qWait(1500);
    EXPECT_FALSE(m_summary.has_value()) << "a paused run does not end by itself";
    EXPECT_TRUE(m_view->isRunning());
    // Either answer is fine here: -1 when the table has not been created yet, 0 when it exists but
    // is empty.
    EXPECT_LE(tableRows(QStringLiteral("court_case")), 0) << "no rows loaded while paused";

    m_view->resumeButton()->click();
    EXPECT_EQ(buttons(), RUNNING);
    EXPECT_TRUE(m_view->logText().contains(QStringLiteral("Replication process resumed.")));
    // The summary must come from the resumed run, as the check before the resume showed that there
    // was none yet.
    ASSERT_TRUE(finished());
    EXPECT_TRUE(m_summary->success) << m_summary->fullLog.toStdString();
    EXPECT_EQ(targetRows(QStringLiteral("receipt_item")), CaseSchemaFixture::itemRows);
}

// Paused and cancelling are said on the dashboard itself, and the run's tables are listed from the start.
TEST_P(ExecutionDashboardRunTest, PausedAndCancellingAreShownUntilTheRunEnds) {
    // The one dialog expected here is the cancel confirmation, and it is answered with yes.
    DialogAnswerer answerer([](QDialog &dialog) { test::buttonNamed(dialog, QStringLiteral("yesButton"))->click(); });
    m_view->startButton()->click();
    // The model is filled by Start itself, before the worker has reported anything.
    EXPECT_EQ(m_view->runTableModel()->rowCount(), 3);
    EXPECT_FALSE(m_view->runStateLabel()->isVisibleTo(m_view.get()));
    m_view->pauseButton()->click();
    EXPECT_TRUE(m_view->runStateLabel()->isVisibleTo(m_view.get()));
    EXPECT_EQ(m_view->runStateLabel()->text(), QStringLiteral("PAUSED: the run waits before its next batch"));
    m_view->resumeButton()->click();
    EXPECT_FALSE(m_view->runStateLabel()->isVisibleTo(m_view.get()));
    // The run is paused again so that the cancel finds it waiting, which shows that the cancelling
    // text replaces the paused one.
    m_view->pauseButton()->click();
    m_view->cancelButton()->click();
    EXPECT_EQ(m_view->runStateLabel()->text(), QStringLiteral("Cancelling… waiting for the current batch"));
    EXPECT_TRUE(m_view->runStateLabel()->isVisibleTo(m_view.get()));
    ASSERT_TRUE(finished());
    EXPECT_FALSE(m_view->runStateLabel()->isVisibleTo(m_view.get()));
    // Column 1 is the state of the table. How far the run got before the cancel is a matter of
    // timing, so both end states are accepted, but none may still read as running or paused.
    for (int row = 0; row < m_view->runTableModel()->rowCount(); ++row) {
        const QStringList texts = m_view->runTableModel()->rowTexts(row);
        EXPECT_TRUE(texts.value(1) == QStringLiteral("Not finished") || texts.value(1) == QStringLiteral("Done"))
            << texts.join(QStringLiteral(" | ")).toStdString();
    }
}

TEST_P(ExecutionDashboardRunTest, CancelWhilePausedEndsWithOnlyWholeTablesOnTheTarget) {
    int confirmations = 0;
    bool answerYes = false;
    DialogAnswerer answerer([&](QDialog &dialog) {
        // The name is checked so that an error prompt cannot be answered by mistake as if it were
        // the confirmation.
        ASSERT_EQ(dialog.objectName(), QStringLiteral("cancelRunConfirmation"));
        ++confirmations;
        test::buttonNamed(dialog, answerYes ? QStringLiteral("yesButton") : QStringLiteral("noButton"))->click();
    });
    m_view->startButton()->click();
    m_view->pauseButton()->click();
    QTest::qWait(500);

    m_view->cancelButton()->click(); // No: the run goes on (paused)
    // The confirmation is raised and answered inside click(), so the count is already right here
    // without a wait.
    EXPECT_EQ(confirmations, 1);
    EXPECT_FALSE(m_view->logText().contains(QStringLiteral("Cancelling replication process...")));
    EXPECT_EQ(buttons(), PAUSED);

    // The answerer refers to this variable, so the next confirmation is answered with yes.
    answerYes = true;
    m_view->cancelButton()->click();
    EXPECT_TRUE(m_view->logText().contains(QStringLiteral("Cancelling replication process...")));
    EXPECT_EQ(buttons(), PAUSED) << "the look stays until the final event";
    ASSERT_TRUE(finished());
    EXPECT_EQ(buttons(), IDLE);
    EXPECT_FALSE(m_summary->success);
    const std::pair<const char *, qint64> tables[] = {{"court_case", CaseSchemaFixture::caseRows},
                                                      {"case_receipt", CaseSchemaFixture::receiptRows},
                                                      {"receipt_item", CaseSchemaFixture::itemRows}};
    // The cancel may come before, between or after tables, so each is judged by itself: these
    // small tables go over in one batch, which leaves all rows or none.
    for (const auto &[table, full] : tables) {
        // A table holds all its rows (whole batches) or none.
        const qint64 rows = tableRows(QString::fromLatin1(table));
        // Both -1 for a table never created and 0 for an empty one count as \"none\" and pass.
        if (rows > 0) {
            EXPECT_EQ(rows, full) << table;
        }
    }
}

TEST_P(ExecutionDashboardRunTest, CancelInTheMiddleOfATableAsksNothingAndSaysWhatWasDone) {
    // A table big enough to be caught in the middle of its copy; the others are small.
    const QString s = m_db->sourceSchema();
    const qint64 bulkRows = 2000000;
    m_db->exec(QStringLiteral("CREATE TABLE %1.bulk_rows (id INT PRIMARY KEY, note VARCHAR(20) NOT NULL)").arg(s));
    // Each server generates the rows itself: PostgreSQL with generate_series, MariaDB from its
    // sequence table seq_1_to_2000000, whose name is completed by the second arg().
    m_db->exec(m_db->isPostgres()
                   ? QStringLiteral("INSERT INTO %1.bulk_rows SELECT g, 'n' || g FROM generate_series(1, %2) g")
                         .arg(s)
                         .arg(bulkRows)
                   : QStringLiteral("INSERT INTO %1.bulk_rows SELECT seq, CONCAT('n', seq) FROM seq_1_to_%2")
                         .arg(s)
                         .arg(bulkRows));
    // The tables were fetched in SetUp, before bulk_rows existed, so the selection is made again
    // and now holds four.
    m_sources.schema.selectAll(SourceSchema::fetchTables(m_db->sourceConfig(), QString()));
    ASSERT_EQ(m_sources.schema.selected.size(), 4);

    QStringList dialogs;
    DialogAnswerer answerer([&](QDialog &dialog) {
        dialogs << dialog.objectName();
        if (isErrorPrompt(dialog)) {
            ADD_FAILURE() << "a cancel was asked about: " << qobject_cast<QMessageBox *>(&dialog)->text().toStdString();
            // The failure is already recorded; the prompt is still answered so that the run can
            // end and the test does not hang.
            test::buttonNamed(dialog, QStringLiteral("cancelButton"))->click();
            return;
        }
        test::buttonNamed(dialog, QStringLiteral("yesButton"))->click();
    });
    m_view->startButton()->click();
    // Cancel once the big table's first batches are on the target.
    ASSERT_TRUE(waitFor([&] { return tableRows(QStringLiteral("bulk_rows")) > 0; }, 90000));
    m_view->cancelButton()->click();
    ASSERT_TRUE(finished());
    // Exactly one dialog: the user is asked to confirm, and the batches cut off by the cancel
    // raise no error prompt.
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("cancelRunConfirmation")});

    const std::pair<QString, qint64> tables[] = {{QStringLiteral("court_case"), CaseSchemaFixture::caseRows},
                                                 {QStringLiteral("case_receipt"), CaseSchemaFixture::receiptRows},
                                                 {QStringLiteral("receipt_item"), CaseSchemaFixture::itemRows},
                                                 {QStringLiteral("bulk_rows"), bulkRows}};
    qint64 onTarget = 0;
    int whole = 0;
    QStringList unfinished;
    for (const auto &[table, full] : tables) {
        // A table the run never reached gives -1 and must count as 0 rows, or the sum would come
        // out too low.
        const qint64 rows = std::max<qint64>(0, tableRows(table));
        onTarget += rows;
        if (rows == full) {
            ++whole;
        } else {
            unfinished << table;
        }
    }
    const qint64 bulkOnTarget = tableRows(QStringLiteral("bulk_rows"));
    ASSERT_GT(bulkOnTarget, 0);
    // If all rows were already over, the figures below would prove nothing about an interrupted
    // table, so the test stops here.
    ASSERT_LT(bulkOnTarget, bulkRows) << "the cancel did not land in the middle of the table";

    ASSERT_TRUE(m_summary);
    const ExecutionSummaryData &summary = *m_summary;
    EXPECT_FALSE(summary.success);
    // The total is held against rows counted on the target, so a batch that was read but not
    // committed must not be in it.
    EXPECT_EQ(summary.totalRows, onTarget) << summary.fullLog.toStdString();
    EXPECT_EQ(summary.totalTables, 4);
    EXPECT_EQ(summary.processedTables, whole);
    EXPECT_EQ(m_view->counterLabel()->text(), QLocale(QLocale::English).toString(onTarget));
    // Failed objects may be listed, but none of them with the cancel itself as its error.
    for (const FailedObjectEntry &f : summary.failedObjects) {
        EXPECT_FALSE(f.getErrorMessage().contains(QStringLiteral("Task cancelled by user")))
            << "the cancel is no failure of " << f.getObjectName().toStdString();
    }

    // The ending step shows the same figures.
    EndingView ending;
    ending.setSummaryData(summary);
    EXPECT_EQ(ending.findChild<QLabel *>(QStringLiteral("tablesFigure"))->text(),
              QStringLiteral("%1 / 4 tables").arg(whole));
    EXPECT_EQ(ending.findChild<QLabel *>(QStringLiteral("rowsFigure"))->text(),
              QLocale(QLocale::English).toString(onTarget) + QStringLiteral(" rows"));
    EXPECT_EQ(ending.findChild<QLabel *>(QStringLiteral("statusFigure"))->text(), QStringLiteral("CANCELLED"));
    // Nothing failed, so the tables that are not whole all stand after the slash: with bulk_rows
    // alone cut off, whole is 3 and the figure ends in 1.
    EXPECT_EQ(ending.findChild<QLabel *>(QStringLiteral("failedTablesFigure"))->text(),
              QStringLiteral("0 (0 before any data) / %1").arg(4 - whole));

    // The rerun profile covers the cancelled table and every one not finished; the report is written.
    ASSERT_FALSE(summary.rerunProfileFile.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(summary.errorReportFile));
    const QStringList rerun = ProfileXmlManager::loadProfile(summary.rerunProfileFile).getSelectedTableNames();
    // Which tables are unfinished depends on the moment of the cancel, so the profile is checked
    // against the list gathered from the target above.
    for (const QString &table : unfinished) {
        EXPECT_TRUE(rerun.contains(table)) << table.toStdString() << " not in " << rerun.join(',').toStdString();
    }
}

TEST_P(ExecutionDashboardRunTest, LeavingDuringAPromptAnswersCancelAndWaitsForTheWorker) {
    makeRefusingTargets();
    bool ended = false;
    // cancelAndWait is called from inside the open prompt, while the worker is waiting for its
    // answer. It has to give the worker a cancel, since the box itself is only closed afterwards.
    DialogAnswerer answerer([&](QDialog &dialog) {
        ASSERT_TRUE(isErrorPrompt(dialog));
        // The program is closed while the prompt is up: the worker must end although nobody answers.
        ended = m_view->cancelAndWait(30000);
        dialog.reject();
    });
    m_view->startButton()->click();
    // The prompt comes up while this wait runs, so the whole handler, the nested wait included,
    // happens in here.
    ASSERT_TRUE(waitFor([&] { return answerer.count() > 0; }, 90000));
    EXPECT_TRUE(ended);
    EXPECT_FALSE(m_view->isRunning());
    // Leaves time for events still on their way, so that a summary sent late would be counted by
    // the next check.
    QTest::qWait(300);
    EXPECT_EQ(m_finishedCalls, 0) << "a run ended by leaving sends no summary";
    EXPECT_EQ(answerer.count(), 1);
    // The prompt came from an earlier table, so a cancelled worker must not have gone on to the
    // third.
    EXPECT_EQ(targetRows(QStringLiteral("receipt_item")), 0);
    EXPECT_EQ(buttons(), IDLE);
}

INSTANTIATE_TEST_SUITE_P(Servers, ExecutionDashboardRunTest,
                         ::testing::Values(DatabaseType::POSTGRESQL, DatabaseType::MYSQL), [](const auto &info) {
                             // The value is MYSQL but the tests are named after the server,
                             // MariaDB, so both names can be used in a test filter.
                             return info.param == DatabaseType::POSTGRESQL ? std::string("postgres")
                                                                           : std::string("mariadb");
                         });

} // namespace
} // namespace palvorenth::ui
