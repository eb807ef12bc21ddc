/*
 * Tests the progress dialog through its public calls: show starts a run, tick and updateProgress
 * change what is displayed, and requestCancel or a close event ends it. Time comes from a
 * replaceable clock, so the elapsed badge is checked without waiting. Prompts are answered by a
 * DialogAnswerer that must exist before the cancel request. One test calls the dialog from another
 * thread and relies on the event loop to carry the calls over.
 */
#include "ui/dialogs/TaskProgressDialog.h"

#include "UiTestHelpers.h"

#include <QCloseEvent>
#include <gtest/gtest.h>
#include <thread>

namespace palvorenth::ui {
namespace {

TEST(TaskProgressDialogTest, ElapsedBadgeCountsWholeMinutesAndSeconds) {
    TaskProgressDialog dialog;
    // Starting away from zero shows that the badge displays the difference from the moment of
    // show, not the clock's own reading.
    qint64 nowMs = 1'000'000;
    dialog.setClock([&nowMs] { return nowMs; });
    dialog.show(nullptr, QStringLiteral("Working"), QStringLiteral("step"), {}, {});
    // Parts of a second are cut off, and minutes run on past 59 instead of turning into hours:
    // 7'200'000 ms is 120:00.
    const QList<std::pair<qint64, QString>> cases = {
        {0, "⏱ 00:00s"},
        {999, "⏱ 00:00s"},
        {65'000, "⏱ 01:05s"},
        {7'200'000, "⏱ 120:00s"},
    };
    for (const auto &[elapsed, text] : cases) {
        nowMs = 1'000'000 + elapsed;
        dialog.tick();
        EXPECT_EQ(dialog.elapsedText(), text) << elapsed;
    }
    // A new show starts the count again.
    dialog.show(nullptr, {}, {}, {}, {});
    // The clock still stands two hours after the first show, so zero here means the start was
    // taken anew.
    EXPECT_EQ(dialog.elapsedText(), QStringLiteral("⏱ 00:00s"));
    EXPECT_EQ(dialog.titleText(), QStringLiteral("Processing..."));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Processing..."));
    dialog.hide();
}

TEST(TaskProgressDialogTest, ProgressIsClampedAndNegativeOrNoTotalIsIndeterminate) {
    TaskProgressDialog dialog;
    dialog.show(nullptr, QStringLiteral("t"), QStringLiteral("m"), {}, {});
    // -1 is the value for an indeterminate bar, which is how a run begins.
    EXPECT_EQ(dialog.shownFraction(), -1);
    // Values above 1 are cut to 1, negative ones switch to indeterminate, and 0.0 remains a real,
    // empty progress.
    const QList<std::pair<double, double>> fractions = {{0.25, 0.25}, {1.7, 1.0}, {-0.5, -1}, {0.0, 0.0}};
    for (const auto &[given, shown] : fractions) {
        dialog.updateProgress(given);
        EXPECT_DOUBLE_EQ(dialog.shownFraction(), shown) << given;
    }
    dialog.updateProgress(3, 4, QStringLiteral("three of four"));
    EXPECT_DOUBLE_EQ(dialog.shownFraction(), 0.75);
    EXPECT_EQ(dialog.messageText(), QStringLiteral("three of four"));
    // A total of zero has no fraction to compute, so the bar turns indeterminate.
    dialog.updateProgress(3, 0);
    EXPECT_EQ(dialog.shownFraction(), -1);
    EXPECT_EQ(dialog.messageText(), QStringLiteral("three of four")) << "no message keeps the old one";
    dialog.hide();
}

TEST(TaskProgressDialogTest, CallsFromAWorkerThreadLandOnTheUiThread) {
    TaskProgressDialog dialog;
    std::thread worker([&dialog] {
        dialog.show(nullptr, QStringLiteral("From worker"), QStringLiteral("first"), {}, {});
        dialog.updateMessage(QStringLiteral("second"));
        dialog.updateProgress(0.5);
    });
    // The UI thread is blocked here, so the worker's calls must return without waiting for it, or
    // the join would never end.
    worker.join();
    // The worker's last call is the one waited for; by then the earlier ones must have taken
    // effect, in order.
    ASSERT_TRUE(test::waitFor([&] { return dialog.shownFraction() == 0.5; }));
    EXPECT_EQ(dialog.titleText(), QStringLiteral("From worker"));
    EXPECT_EQ(dialog.messageText(), QStringLiteral("second"));
    EXPECT_TRUE(dialog.isShowing());
    dialog.hide();
    EXPECT_FALSE(dialog.isShowing());
}

TEST(TaskProgressDialogTest, CancelWithoutPromptRunsTheActionOnceAndHides) {
    TaskProgressDialog dialog;
    int cancelled = 0;
    dialog.show(nullptr, QStringLiteral("t"), {}, QStringLiteral("   "), [&cancelled] { ++cancelled; });
    test::DialogAnswerer answerer([](QDialog &d) { d.reject(); });
    dialog.requestCancel();
    EXPECT_EQ(answerer.count(), 0) << "a blank prompt asks nothing";
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(dialog.isShowing());
    dialog.requestCancel(); // the action was forgotten with hide
    EXPECT_EQ(cancelled, 1);
}

TEST(TaskProgressDialogTest, CancelWithPromptGoesOnOnlyOnYesAndTheCloseButtonActsAsCancel) {
    TaskProgressDialog dialog;
    int cancelled = 0;
    dialog.show(nullptr, QStringLiteral("t"), {}, QStringLiteral("Really stop?"), [&cancelled] { ++cancelled; });
    QString asked;
    QString answer = QStringLiteral("confirmNo");
    // The answer is captured by reference, so changing the string later changes which button is
    // pressed.
    test::DialogAnswerer answerer([&](QDialog &d) {
        asked = static_cast<QMessageBox &>(d).text();
        test::buttonNamed(d, answer)->click();
    });
    QCloseEvent close;
    // A close event starts out accepted, so finding it not accepted proves that the dialog refused
    // it.
    QCoreApplication::sendEvent(&dialog, &close);
    EXPECT_FALSE(close.isAccepted()) << "the close button never closes the window by itself";
    EXPECT_EQ(asked, QStringLiteral("Really stop?"));
    EXPECT_EQ(cancelled, 0);
    EXPECT_TRUE(dialog.isShowing());

    answer = QStringLiteral("confirmYes");
    dialog.requestCancel();
    // One prompt came from the close event and one from this request.
    EXPECT_EQ(answerer.count(), 2);
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(dialog.isShowing());
}

} // namespace
} // namespace palvorenth::ui
