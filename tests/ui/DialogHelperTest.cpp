/*
 * Checks the boxes DialogHelper builds: the answer they return, the text they show and the style
 * classes of their buttons. In most tests a DialogAnswerer is handed the dialog, reads what it
 * needs and answers it, and the values it took are compared after the call has returned. The error
 * prompt is also called from a worker thread, which stays blocked until the UI thread has served
 * the dialog, so those tests keep processing events instead of simply waiting for the result.
 */
#include "ui/util/DialogHelper.h"

#include "UiTestHelpers.h"
#include "ui/style/StyleClass.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <future>
#include <gtest/gtest.h>

namespace palvorenth::ui {
namespace {

using test::DialogAnswerer;

// The name and the message carry tags, so a label that read them as rich text would show something
// other than the literal text. The SQL is left to the caller because it decides whether the box
// gets a details area.
FailedObjectEntry failedEntry(const QString &sql) {
    return FailedObjectEntry(QStringLiteral("<b>ORDERS</b>"), QStringLiteral("TABLE"), QStringLiteral("DATA"),
                             QStringLiteral("ORA-00942: <i>table</i> or view does not exist"), QStringLiteral("942"),
                             sql, 0);
}

// Calls the prompt from a worker thread, as the copy run does, and serves the UI thread until it returns.
ErrorResolution askFromWorker(const FailedObjectEntry &entry) {
    // launch::async is required: a deferred task would never report ready, and the loop below
    // would not end. Capturing the entry by reference is sound because get() returns before this
    // function does.
    auto worker = std::async(std::launch::async, [&] { return DialogHelper::showErrorResolutionDialog(entry); });
    // The short wait keeps the loop from spinning while events are still served every few
    // milliseconds. Calling get() at once would block the UI thread that the prompt needs, and
    // neither side could go on.
    while (worker.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
        QCoreApplication::processEvents();
    }
    return worker.get();
}

// Each button gives its own answer, and both ways of leaving without a button count as CANCEL, so
// a dismissed prompt never lets the run go on.
TEST(DialogHelperTest, ErrorPromptFromAWorkerBlocksItAndReturnsTheAnswer) {
    struct Case {
        const char *name;
        std::function<void(QDialog &)> answer;
        ErrorResolution expected;
    };
    const std::vector<Case> cases = {
        {"ignore", [](QDialog &d) { test::buttonNamed(d, QStringLiteral("ignoreButton"))->click(); },
         ErrorResolution::IGNORE},
        {"ignore all", [](QDialog &d) { test::buttonNamed(d, QStringLiteral("ignoreAllButton"))->click(); },
         ErrorResolution::IGNORE_ALL},
        {"cancel", [](QDialog &d) { test::buttonNamed(d, QStringLiteral("cancelButton"))->click(); },
         ErrorResolution::CANCEL},
        {"window closed",
         [](QDialog &d) {
             // The dialog must be visible first, since QDialog turns a close request into a
             // rejection only while it is shown. A message box without an escape button ignores
             // the request, so the true result also shows that this one can be closed.
             d.show();
             EXPECT_TRUE(d.close());
         },
         ErrorResolution::CANCEL},
        {"rejected without a button", [](QDialog &d) { d.reject(); }, ErrorResolution::CANCEL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> answeredOnWorkerWhileBlocked{false};
        // Declared before the answerer, whose callback refers to it, and started only after the
        // answerer exists, so that the prompt finds it in place.
        std::future<ErrorResolution> worker;
        DialogAnswerer answerer([&](QDialog &dialog) {
            // The worker is still waiting for this answer.
            answeredOnWorkerWhileBlocked =
                worker.valid() && worker.wait_for(std::chrono::milliseconds(0)) == std::future_status::timeout;
            // The worker's state is sampled before this call, because the answer is what releases
            // it.
            c.answer(dialog);
        });
        worker = std::async(std::launch::async,
                            [] { return DialogHelper::showErrorResolutionDialog(failedEntry(QString())); });
        while (worker.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(worker.get(), c.expected);
        // The answerer is new for each case, so the count of one means that this single call asked
        // exactly once.
        EXPECT_EQ(answerer.count(), 1);
        EXPECT_TRUE(answeredOnWorkerWhileBlocked);
    }
}

TEST(DialogHelperTest, ErrorPromptRunsTheRealModalLoopFromAWorker) {
    // No seam: the box is really shown with exec() and a timer presses Ignore All inside its loop.
    QTimer presser;
    // The timer repeats because the box does not exist yet when it starts. Early ticks find
    // nothing, and a later one fires inside the box's own event loop.
    presser.setInterval(20);
    QObject::connect(&presser, &QTimer::timeout, [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            // A box that is built but not yet shown, or already answered and hidden, is passed
            // over.
            if (box && box->isVisible()) {
                test::buttonNamed(*box, QStringLiteral("ignoreAllButton"))->click();
            }
        }
    });
    presser.start();
    EXPECT_EQ(askFromWorker(failedEntry(QStringLiteral("INSERT INTO t VALUES (1)"))), ErrorResolution::IGNORE_ALL);
}

TEST(DialogHelperTest, ErrorPromptShowsOutsideTextPlainAndTheFailedSqlCollapsed) {
    QString header;
    QString content;
    bool detailsHidden = false;
    QString sql;
    QStringList classes[3];
    DialogAnswerer answerer([&](QDialog &dialog) {
        auto &box = static_cast<QMessageBox &>(dialog);
        EXPECT_EQ(box.textFormat(), Qt::PlainText);
        for (QLabel *label : box.findChildren<QLabel *>()) {
            // The format of the box and that of its inner labels are separate properties. A label
            // left on automatic detection would show <i>table</i> in italics, so each one is
            // checked too.
            if (label->objectName().startsWith(QLatin1String("qt_msgbox_"))) {
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
            }
        }
        header = box.text();
        content = box.informativeText();
        auto *text = box.findChild<QPlainTextEdit *>(QStringLiteral("failedSqlText"));
        // If the text area is missing this stays false and the SQL empty, so the checks after the
        // call fail without a null pointer being used.
        detailsHidden = text && !text->isVisibleTo(&box);
        sql = text ? text->toPlainText() : QString();
        classes[0] = StyleClass::of(test::buttonNamed(box, QStringLiteral("ignoreButton")));
        classes[1] = StyleClass::of(test::buttonNamed(box, QStringLiteral("ignoreAllButton")));
        classes[2] = StyleClass::of(test::buttonNamed(box, QStringLiteral("cancelButton")));
        box.reject();
    });
    EXPECT_EQ(DialogHelper::showErrorResolutionDialog(failedEntry(QStringLiteral("DROP TABLE <b>x</b>"))),
              ErrorResolution::CANCEL);
    EXPECT_EQ(header, QStringLiteral("Error processing <b>ORDERS</b> (TABLE)"));
    EXPECT_EQ(content,
              QStringLiteral(
                  "An error occurred during DATA phase:\n\nORA-00942: <i>table</i> or view does "
                  "not exist\n\nIgnore goes on with the next object; for a table, the rest of its rows are not copied "
                  "(the batches already committed stay). To copy past refused rows, choose \"Skip the Row, "
                  "Copy the Rest\" in the options of the schema step. Ignore All does the same for every later "
                  "failure without asking; Cancel stops the run.\n\nChoose an action to proceed:"));
    EXPECT_TRUE(detailsHidden);
    EXPECT_EQ(sql, QStringLiteral("DROP TABLE <b>x</b>"));
    // The class checks use contains, so further classes on a button do not fail them.
    EXPECT_TRUE(classes[0].contains(QStringLiteral("accent")) && classes[0].contains(QStringLiteral("warning")) &&
                classes[0].contains(QStringLiteral("button-outlined")));
    EXPECT_TRUE(classes[1].contains(QStringLiteral("accent")) &&
                classes[1].contains(QStringLiteral("button-outlined")));
    EXPECT_TRUE(classes[2].contains(QStringLiteral("danger")) &&
                classes[2].contains(QStringLiteral("button-outlined")));
}

TEST(DialogHelperTest, BlankFailedSqlGivesNoDetailsArea) {
    // Starts as true so that the test fails if the callback never runs.
    bool hasDetails = true;
    DialogAnswerer answerer([&](QDialog &dialog) {
        hasDetails = dialog.findChild<QWidget *>(QStringLiteral("failedSqlDetails")) != nullptr;
        dialog.reject();
    });
    // Spaces and a line break count as no SQL at all. The prompt is called on the test's own
    // thread here, so no event loop has to be served beside it.
    DialogHelper::showErrorResolutionDialog(failedEntry(QStringLiteral("   \n ")));
    EXPECT_FALSE(hasDetails);
}

TEST(DialogHelperTest, StyledBoxesGetButtonClassesByRoleAndTheirKindsBadge) {
    // The caller owns the box that createAlert returns. Without a header the content becomes the
    // main text, which is why text() is expected to be "c".
    std::unique_ptr<QMessageBox> box(DialogHelper::createAlert(DialogHelper::Kind::Confirmation, QStringLiteral("t"),
                                                               std::nullopt, QStringLiteral("c")));
    QAbstractButton *ok = box->button(QMessageBox::Ok);
    QAbstractButton *cancel = box->button(QMessageBox::Cancel);
    ASSERT_TRUE(ok && cancel);
    EXPECT_EQ(StyleClass::of(ok), QStringList{QStringLiteral("accent")});
    EXPECT_EQ(StyleClass::of(cancel), QStringList{QStringLiteral("button-outlined")});
    // The box was styled when it was created, so a second pass must leave the class lists as they
    // are.
    DialogHelper::styleAlert(box.get());
    EXPECT_EQ(StyleClass::of(ok), QStringList{QStringLiteral("accent")}) << "never twice";
    EXPECT_EQ(box->text(), QStringLiteral("c"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("t"));
    EXPECT_FALSE(box->iconPixmap().isNull());

    std::unique_ptr<QMessageBox> success(DialogHelper::createSuccessAlert(QStringLiteral("done")));
    EXPECT_EQ(DialogHelper::kindOf(success.get()), DialogHelper::Kind::Success);
    // Pixmaps have no comparison of their own, so both are turned into images and compared by
    // their pixels.
    EXPECT_EQ(success->iconPixmap().toImage(), DialogHelper::createSuccessGraphic().toImage());
    DialogHelper::styleAlert(nullptr); // nothing happens for an absent box
}

TEST(DialogHelperTest, ShowErrorHasNoHeaderOfItsOwn) {
    QString text;
    QString informative;
    QString title;
    DialogAnswerer answerer([&](QDialog &dialog) {
        auto &box = static_cast<QMessageBox &>(dialog);
        text = box.text();
        informative = box.informativeText();
        title = box.windowTitle();
        box.accept();
    });
    // The second argument ends up as the window title and the third as the main text, leaving the
    // informative text empty.
    DialogHelper::showError(nullptr, QStringLiteral("Error Loading Rerun Profile"), QStringLiteral("bad file"));
    EXPECT_EQ(answerer.count(), 1);
    EXPECT_EQ(title, QStringLiteral("Error Loading Rerun Profile"));
    EXPECT_EQ(text, QStringLiteral("bad file"));
    EXPECT_TRUE(informative.isEmpty());
}

} // namespace
} // namespace palvorenth::ui
