#include "UiTestHelpers.h"
#include "i18n/I18n.h"
#include "ui/MainWindow.h"
#include "ui/wizard/WizardContainer.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace palvorenth::ui {
namespace {

// No step may be wider than the window: a scrolled page that needs a sideways scroll bar has clipped
// or pushed something out (step 4's counters at the minimum size, step 2's options card in Thai). Checked
// at the minimum size, and at the first size with the help panel open as well.
TEST(WizardLayoutTest, NoStepNeedsASidewaysScrollAtTheMinimumOrTheFirstSizeWithTheHelpOpen) {
    const QLocale before = I18n::getLocale();
    for (const QLocale &locale : {I18n::LOCALE_EN, I18n::LOCALE_TH}) {
        I18n::setLocale(locale);
        for (const QSize size : {QSize(MainWindow::MIN_WIDTH, MainWindow::MIN_HEIGHT),
                                 QSize(MainWindow::FIRST_WIDTH, MainWindow::FIRST_HEIGHT)}) {
            for (bool help : {false, true}) {
                if (help && size.width() < MainWindow::FIRST_WIDTH)
                    continue;
                MainWindow window;
                window.resize(size);
                window.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
                window.setHelpPanelVisible(help);
                for (int step = 0; step < WizardContainer::STEP_COUNT; ++step) {
                    SCOPED_TRACE(QStringLiteral("%1 %2x%3 help %4 step %5")
                                     .arg(locale.name())
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(help)
                                     .arg(step + 1)
                                     .toStdString());
                    window.wizard()->goToStep(step);
                    for (int pass = 0; pass < 3; ++pass)
                        QApplication::processEvents();
                    EXPECT_EQ(window.size(), size) << "a step forced the window larger";
                    for (QScrollArea *scroll : window.findChildren<QScrollArea *>()) {
                        if (!scroll->isVisible() || !scroll->widget())
                            continue;
                        EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width())
                            << scroll->objectName().toStdString() << " in "
                            << scroll->widget()->objectName().toStdString();
                    }
                }
            }
        }
    }
    I18n::setLocale(before);
}

} // namespace
} // namespace palvorenth::ui
