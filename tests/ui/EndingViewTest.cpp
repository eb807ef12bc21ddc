/*
 * Feeds hand-made run summaries to the ending view and reads back what a user would see: texts,
 * colours, the failure card and what its buttons do. No database or run is involved; a test fills
 * an ExecutionSummaryData, calls setSummaryData and checks the widgets, often with a second
 * summary on the same view to show that nothing of the first remains. Opening an address and
 * choosing a file go through UiSeams, a setting shared by the process, so it is replaced before
 * the click and reset afterwards. Message boxes are answered by a DialogAnswerer that has to exist
 * before the click that raises them.
 */
#include "ui/wizard/EndingView.h"

#include "UiTestHelpers.h"
#include "ui/style/StyleClass.h"
#include "ui/wizard/VerificationPanel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace palvorenth::ui {
namespace {

using namespace std::chrono_literals;
using test::DialogAnswerer;

// The tests care about the number of entries, their names and at times their type, so the
// remaining fields get fixed fillers.
FailedObjectEntry failure(const QString &name, const QString &type = QStringLiteral("TABLE_DATA")) {
    return FailedObjectEntry(name, type, QStringLiteral("DATA"), QStringLiteral("refused"), {}, {}, 0);
}

// A file that cannot be opened gives a marker text rather than an empty one, so it cannot be
// mistaken for an empty file in a comparison.
QString readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<unreadable>");
}

// Records every address the view asks the desktop to open; answers with `opens`.
class UrlRecorder {
public:
    // The installed function keeps a pointer to this object, so the recorder has to stay where it
    // was built and live through the clicks it records. With `opens` false it plays a desktop that
    // refuses.
    explicit UrlRecorder(bool opens = true) {
        UiSeams::setOpenUrl([this, opens](const QUrl &url) {
            urls << url;
            return opens;
        });
    }
    // Removes the function that points to this object before the object is gone.
    ~UrlRecorder() { UiSeams::reset(); }
    QList<QUrl> urls;
};

class EndingViewTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }
    // Covers the tests that set a seam without a UrlRecorder, such as the file chooser whose
    // function refers to locals of the test.
    void TearDown() override { UiSeams::reset(); }
    // The view is never shown on a screen, so isVisible() would be false for all its children;
    // isVisibleTo asks whether the card would appear if the view did.
    bool cardShown() const { return m_view.failureCard()->isVisibleTo(&m_view); }

    QTemporaryDir m_folder;
    EndingView m_view;
};

TEST_F(EndingViewTest, ASuccessfulRunShowsItsFiguresAndNoFailureCard) {
    ExecutionSummaryData s;
    s.success = true;
    s.totalRows = 1234567;
    s.processedTables = 3;
    s.totalTables = 3;
    // 3725 s is 1 × 3600 + 2 × 60 + 5, hence 01:02:05 in both the subtitle and the duration
    // figure.
    s.duration = 3725s;
    s.message = QStringLiteral("Replication finished in 01:02:05");
    m_view.setSummaryData(s);
    EXPECT_EQ(m_view.statusSign(), QStringLiteral("✓"));
    EXPECT_EQ(m_view.titleText(), QStringLiteral("🎉 Database Replication Completed"));
    EXPECT_EQ(m_view.subtitleText(), QStringLiteral("Copied 1,234,567 rows from 3 of 3 tables in 01:02:05."));
    EXPECT_EQ(m_view.rowsText(), QStringLiteral("1,234,567 rows"));
    EXPECT_EQ(m_view.tablesText(), QStringLiteral("3 / 3 tables"));
    EXPECT_EQ(m_view.durationText(), QStringLiteral("01:02:05"));
    EXPECT_EQ(m_view.statusText(), QStringLiteral("SUCCESS"));
    EXPECT_FALSE(cardShown());
    EXPECT_FALSE(m_view.verificationPanel()->isVisibleTo(&m_view)) << "no task to verify";
    // The hours are written even when they are zero: 75 s is one minute and 15 seconds.
    EXPECT_EQ(EndingView::formatDuration(75s), QStringLiteral("00:01:15"));
}

// The subtitle says what happened in words and figures with separators, never the engine's "finished!" on a
// failure; the rows figure is green only on a success, amber when a failed or cancelled run copied some, red
// when a failed run copied none.
TEST_F(EndingViewTest, OutcomeTextsAndColoursMatchTheOutcome) {
    struct Case {
        const char *name;
        bool success;
        qint64 rows;
        int failures;
        bool cancelled;
        const char *subtitle;
        const char *rowsClass;
        const char *status;
    } cases[] = {
        {"success", true, 333000, 0, false, "Copied 333,000 rows from 3 of 3 tables in 00:00:07.", "success",
         "SUCCESS"},
        {"partial failure", false, 333000, 2, false,
         "Copied 333,000 rows from 1 of 3 tables before the run stopped: 2 objects failed. The error report names "
         "each one.",
         "warning", "FAILED / PARTIAL"},
        {"nothing copied", false, 0, 1, false,
         "Copied 0 rows from 1 of 3 tables before the run stopped: 1 objects failed. The error report names each "
         "one.",
         "danger", "FAILED / PARTIAL"},
        {"cancelled", false, 1500, 0, true,
         "Stopped by you after 1,500 rows from 1 of 3 tables; 2 objects were left incomplete.", "warning", "CANCELLED"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExecutionSummaryData s;
        s.success = c.success;
        s.totalRows = c.rows;
        // A success has all 3 tables done, any other case 1 of 3, which is where the figures in
        // the expected subtitles come from.
        s.processedTables = c.success ? 3 : 1;
        s.totalTables = 3;
        s.duration = 7s;
        // Each case carries the engine's cheerful message, failures and the cancel included, so a
        // subtitle that merely copied it would be caught.
        s.message = QStringLiteral("Database copy finished! Total rows copied: %1 (Elapsed: 7s)").arg(c.rows);
        for (int i = 0; i < c.failures; ++i)
            s.failedObjects.append(failure(QStringLiteral("t%1").arg(i)));
        // Only the cancelled case has an outcome. Its 2 tables not finished give the \"2 objects
        // were left incomplete\" of the subtitle, and its kind gives the status CANCELLED although
        // no object failed.
        if (c.cancelled) {
            CopyRunOutcome outcome;
            outcome.kind = CopyRunOutcome::Kind::CANCELLED;
            outcome.tablesTotal = 3;
            outcome.tablesDone = 1;
            outcome.tablesNotFinished = 2;
            s.outcome = outcome;
        }
        // The same view takes the cases in turn, so a colour left over from the case before shows
        // up in the check of the tones.
        m_view.setSummaryData(s);
        EXPECT_EQ(m_view.subtitleText(), QString::fromUtf8(c.subtitle));
        EXPECT_EQ(m_view.statusText(), QString::fromLatin1(c.status));
        const auto *rows = m_view.findChild<QLabel *>(QStringLiteral("rowsFigure"));
        const auto *subtitle = m_view.findChild<QLabel *>(QStringLiteral("endingSubtitle"));
        ASSERT_TRUE(rows && subtitle);
        for (const char *tone : {"success", "warning", "danger"}) {
            // Each tone must be present exactly when it is the expected one. For \"partial
            // failure\" that means warning is set and both success and danger are not.
            EXPECT_EQ(StyleClass::has(rows, QString::fromLatin1(tone)), qstrcmp(tone, c.rowsClass) == 0) << tone;
            EXPECT_FALSE(StyleClass::has(subtitle, QString::fromLatin1(tone))) << "the subtitle stays muted";
        }
    }
}

// Every table copied, but two foreign keys stand over child rows without a parent: not a green success.
TEST_F(EndingViewTest, OrphanRowsEndTheRunCompletedWithWarningsNamingTheKeys) {
    ExecutionSummaryData s;
    s.success = true;
    s.totalRows = 500;
    s.processedTables = 2;
    s.totalTables = 2;
    s.message = QStringLiteral("Database copy finished! Total rows copied: 500 (Elapsed: 1s)");
    // The card's title counts keys, not rows: these two keys stand over 1,176 + 3 = 1,179 orphan
    // rows and the title says 2.
    s.foreignKeyOrphans = {ForeignKeyOrphans{QStringLiteral("fk_emp_dept"), QStringLiteral("employees"), 1176},
                           ForeignKeyOrphans{QStringLiteral("fk_item_order"), QStringLiteral("items"), 3}};
    m_view.setSummaryData(s);
    EXPECT_EQ(m_view.statusSign(), QStringLiteral("⚠"));
    EXPECT_EQ(m_view.titleText(), QStringLiteral("⚠ Replication Completed with Warnings"));
    EXPECT_EQ(m_view.statusText(), QStringLiteral("COMPLETED WITH WARNINGS"));
    ASSERT_TRUE(cardShown());
    EXPECT_EQ(m_view.failureTitle(), QStringLiteral("Foreign keys over orphan rows (2)"));
    EXPECT_EQ(m_view.failurePathText(),
              QStringLiteral("fk_emp_dept on employees: 1,176 child rows without a parent row\n"
                             "fk_item_order on items: 3 child rows without a parent row"));
    // The card is the one used for failures, so the parts that belong to a failed run have to be
    // hidden here.
    EXPECT_FALSE(m_view.rerunButton()->isVisibleTo(&m_view)) << "nothing to rerun";

    // The next run, a clean one, is a success again.
    s.foreignKeyOrphans.clear();
    // With the orphans gone the rest of the summary is unchanged, so the warning state hangs on
    // that list alone.
    m_view.setSummaryData(s);
    EXPECT_EQ(m_view.statusText(), QStringLiteral("SUCCESS"));
    EXPECT_FALSE(cardShown());
}

TEST_F(EndingViewTest, FailuresWithARerunProfileOfferTheReportTheFolderAndTheRerun) {
    // The profile is only a name here and is never written, while the report is created as an
    // empty file just below.
    const QString rerun = m_folder.filePath(QStringLiteral("court_rerun.quorel"));
    const QString report = m_folder.filePath(QStringLiteral("court_error_report.html"));
    {
        QFile file(report);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ExecutionSummaryData s;
    s.totalRows = 40;
    s.processedTables = 1;
    s.totalTables = 3;
    s.message = QStringLiteral("Finished with 3 failures");
    s.failedObjects = {failure("a"), failure("b"), failure("c")};
    s.rerunProfileFile = rerun;
    s.errorReportFile = report;
    m_view.setSummaryData(s);

    EXPECT_EQ(m_view.statusSign(), QStringLiteral("✗"));
    EXPECT_EQ(m_view.titleText(), QStringLiteral("⚠ Replication Finished with Errors"));
    EXPECT_EQ(m_view.statusText(), QStringLiteral("FAILED / PARTIAL"));
    ASSERT_TRUE(cardShown());
    EXPECT_EQ(m_view.failureTitle(), QStringLiteral("View Error Report (3)"));
    EXPECT_EQ(m_view.reportButton()->text(), QStringLiteral("View Error Report (3)"));
    EXPECT_EQ(m_view.failurePathText(),
              QStringLiteral("Auto-generated Rerun Profile saved to:\n") + QFileInfo(rerun).absoluteFilePath());
    EXPECT_TRUE(m_view.folderButton()->isVisibleTo(&m_view));
    EXPECT_TRUE(m_view.rerunButton()->isVisibleTo(&m_view));

    // The recorder is installed before the first click, so no real browser or file manager is
    // started.
    UrlRecorder opened;
    m_view.reportButton()->click();
    m_view.folderButton()->click();
    ASSERT_EQ(opened.urls.size(), 2);
    EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(QFileInfo(report).absoluteFilePath())) << "the run's own report";
    // The folder button opens the directory that holds the rerun profile, not the profile itself.
    EXPECT_EQ(opened.urls[1], QUrl::fromLocalFile(QFileInfo(rerun).absolutePath()));

    QStringList rerunFiles;
    m_view.rerunButton()->click(); // no callback yet: nothing happens
    m_view.setOnRerunProfileAction([&](const QString &file) { rerunFiles << file; });
    m_view.rerunButton()->click();
    // One entry proves two things: the click without a callback was not kept for later, and the
    // path is handed over as the summary gave it.
    EXPECT_EQ(rerunFiles, QStringList{rerun});

    // The next summary replaces the card: a clean run hides it.
    s.failedObjects.clear();
    s.rerunProfileFile.clear();
    s.success = true;
    // errorReportFile is still set at this point, so a report alone does not keep the card up once
    // the failures are cleared.
    m_view.setSummaryData(s);
    EXPECT_FALSE(cardShown());
}

TEST_F(EndingViewTest, FailuresWithoutFilesWriteOneReportOnFirstUseAndReopenIt) {
    ExecutionSummaryData s;
    s.totalTables = 2;
    s.failedObjects = {failure(QStringLiteral("idx_case_no"), QStringLiteral("INDEX"))};
    FullProfileConfig origin;
    origin.setProfileName(QStringLiteral("court records"));
    // The summary names no report file, so the view writes one itself; the profile name set here
    // must turn up in its HTML.
    s.originProfile = origin;
    m_view.setSummaryData(s);
    ASSERT_TRUE(cardShown());
    EXPECT_EQ(m_view.failurePathText(), QStringLiteral("Errors encountered during execution."));
    EXPECT_FALSE(m_view.folderButton()->isVisibleTo(&m_view));
    EXPECT_FALSE(m_view.rerunButton()->isVisibleTo(&m_view));

    UrlRecorder opened;
    m_view.reportButton()->click();
    // The second click must reuse the file written by the first one; equal addresses show that no
    // second report was made.
    m_view.reportButton()->click();
    ASSERT_EQ(opened.urls.size(), 2);
    EXPECT_EQ(opened.urls[0], opened.urls[1]) << "one report, opened twice";
    const QFileInfo written(opened.urls[0].toLocalFile());
    // Only the two ends of the file name are fixed; the middle is left open.
    EXPECT_TRUE(written.fileName().startsWith(QStringLiteral("palvorenth_error_report_")));
    EXPECT_TRUE(written.fileName().endsWith(QStringLiteral(".html")));
    EXPECT_EQ(written.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    const QString html = readAll(written.absoluteFilePath());
    EXPECT_TRUE(html.contains(QStringLiteral("idx_case_no")));
    EXPECT_TRUE(html.contains(QStringLiteral("court records")));
    // The view put this file in the system's temporary folder, outside m_folder, so the test has
    // to remove it itself.
    QFile::remove(written.absoluteFilePath());
    // Removing the report leaves its folder in place, so there is still something to open.
    m_view.folderButton()->click(); // the folder of the written report: still opens something sensible
    EXPECT_EQ(opened.urls.size(), 3);
}

TEST_F(EndingViewTest, AReportOrFolderThatCannotBeOpenedIsShownToTheUser) {
    ExecutionSummaryData s;
    s.failedObjects = {failure("a")};
    s.rerunProfileFile = m_folder.filePath(QStringLiteral("r.quorel"));
    m_view.setSummaryData(s);
    // Each open is answered with false, which the view must turn into a message instead of
    // ignoring it.
    UrlRecorder refused(false);
    QStringList shown;
    // The boxes come up inside click(), so the answerer has to be there first; it notes the text
    // and closes the box so that the click can return.
    DialogAnswerer answerer([&](QDialog &dialog) {
        shown << qobject_cast<QMessageBox *>(&dialog)->text();
        dialog.reject();
    });
    m_view.reportButton()->click();
    m_view.folderButton()->click();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("error report could not be opened"))) << shown[0].toStdString();
    EXPECT_TRUE(shown[1].contains(QStringLiteral("folder could not be opened"))) << shown[1].toStdString();
    EXPECT_TRUE(shown[1].contains(m_folder.path()));
}

TEST_F(EndingViewTest, ExportWritesTheLogOrNoLogAvailableAndReportsWhatFails) {
    struct Case {
        const char *name;
        QString log;
        QString chosen; // empty: the chooser is cancelled
        QString expectedFile;
        int errorBoxes;
    };
    // A plain file takes the place of a folder, so opening not-a-folder/log.txt below it fails
    // whatever rights the test runs with.
    QFile blocker(m_folder.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const std::vector<Case> cases = {
        {"the run's log", QStringLiteral("[10:00:01] line one\n[10:00:02] line two\n"),
         m_folder.filePath(QStringLiteral("run.txt")), QStringLiteral("[10:00:01] line one\n[10:00:02] line two\n\n"),
         0},
        {"no log", QString(), m_folder.filePath(QStringLiteral("empty.txt")), QStringLiteral("No log available\n"), 0},
        {"cancelled chooser", QStringLiteral("x"), QString(), QString(), 0},
        {"write error", QStringLiteral("x"), m_folder.filePath(QStringLiteral("not-a-folder/log.txt")), QString(), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList captions;
        // The seam is set anew for each case, because the function returns the path of the current
        // one.
        UiSeams::setChooseSaveFile(
            [&](QWidget *, const QString &caption, const QString &start, const QString &filters) {
                captions << caption << start << filters;
                return c.chosen;
            });
        DialogAnswerer answerer([](QDialog &dialog) { dialog.reject(); });
        // The log is the last argument. The export adds one line end to it, so a log that already
        // ends in one is written with two, and an empty log becomes the line \"No log available\".
        m_view.setSummary(true, 0, 0, 0, 0s, QString(), c.log);
        m_view.exportLog();
        EXPECT_EQ(captions,
                  (QStringList{QStringLiteral("Save Execution Log (.txt)"),
                               QStringLiteral("palvorenth_execution_log.txt"), QStringLiteral("Text Files (*.txt)")}));
        // Only the write error may raise a box; a cancelled chooser is the user's choice and stays
        // silent.
        EXPECT_EQ(answerer.count(), c.errorBoxes);
        // A null expected text means that there is no file to read: the chooser was cancelled or
        // the write failed.
        if (!c.expectedFile.isNull()) {
            EXPECT_EQ(readAll(c.chosen), c.expectedFile);
        }
    }
    // The three files are the blocker, run.txt and empty.txt.
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files).size(), 3) << "the cancelled chooser wrote nothing";
}

TEST_F(EndingViewTest, ButtonsCallTheWizardsCallbacks) {
    QStringList called;
    for (const char *name :
         {"saveProfileButton", "restartButton", "newTaskButton", "endingHelpButton", "supportButton"})
        m_view.findChild<QPushButton *>(QString::fromLatin1(name))->click(); // no callbacks: nothing happens
    m_view.setOnSaveProfileAction([&] { called << "save"; });
    m_view.setOnRestartAction([&] { called << "restart"; });
    m_view.setOnNewTaskAction([&] { called << "new"; });
    m_view.setOnHelpRequested([&] { called << "help"; });
    m_view.setOnSupportRequested([&] { called << "support"; });
    for (const char *name :
         {"saveProfileButton", "restartButton", "newTaskButton", "endingHelpButton", "supportButton"})
        m_view.findChild<QPushButton *>(QString::fromLatin1(name))->click();
    // The order matches the order of the button names above, so a button wired to the wrong
    // callback would show.
    EXPECT_EQ(called, (QStringList{"save", "restart", "new", "help", "support"}));
}

} // namespace
} // namespace palvorenth::ui
