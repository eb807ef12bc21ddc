#include "ui/dialogs/SafeConfirmation.h"

#include "UiTestHelpers.h"
#include "ui/style/StyleClass.h"
#include "ui/util/DialogHelper.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace palvorenth::ui {
namespace {

// The box as the dashboard builds its "Confirm Cancellation": Yes added first, so Qt's own focus order
// would give it the focus (and with it the Enter key).
struct CancelBox {
    std::unique_ptr<QMessageBox> box;
    QPushButton *yes = nullptr;
    QPushButton *no = nullptr;
    explicit CancelBox(bool guarded) {
        box.reset(DialogHelper::createAlert(DialogHelper::Kind::Confirmation, QStringLiteral("Confirm Cancellation"),
                                            std::nullopt, QStringLiteral("Stop the copy run?"), nullptr));
        box->setStandardButtons(QMessageBox::NoButton);
        yes = box->addButton(QStringLiteral("Yes, Cancel"), QMessageBox::YesRole);
        no = box->addButton(QStringLiteral("No"), QMessageBox::NoRole);
        DialogHelper::styleAlert(box.get());
        if (guarded)
            SafeConfirmation::apply(box.get(), no, yes);
    }
    // Shows the box, waits until it has the keyboard, presses the key, and says what was clicked.
    QAbstractButton *answerWith(Qt::Key key) {
        box->show();
        box->activateWindow();
        if (!QTest::qWaitForWindowActive(box.get()))
            return nullptr;
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : box.get();
        QTest::keyClick(target, key);
        return box->clickedButton();
    }
};

TEST(SafeConfirmationTest, EnterSpaceAndEscapeKeepTheRunGoing) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        CancelBox guarded(true);
        EXPECT_EQ(guarded.answerWith(key), guarded.no);
        EXPECT_EQ(guarded.box->defaultButton(), guarded.no);
    }
}

TEST(SafeConfirmationTest, TheDestructiveAnswerIsDrawnAsADangerAndNeverDefault) {
    CancelBox guarded(true);
    guarded.box->show();
    guarded.yes->setFocus();
    EXPECT_FALSE(guarded.yes->autoDefault()) << "a focused Yes would take Enter";
    EXPECT_TRUE(StyleClass::has(guarded.yes, QStringLiteral("danger")));
    EXPECT_TRUE(StyleClass::has(guarded.yes, QStringLiteral("button-outlined")));
    // Clicking it still answers yes.
    guarded.yes->click();
    EXPECT_EQ(guarded.box->clickedButton(), guarded.yes);
}

} // namespace
} // namespace palvorenth::ui
