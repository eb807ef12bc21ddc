#include "UiTestHelpers.h"
#include "i18n/I18n.h"
#include "model/DatabaseType.h"
#include "ui/MainWindow.h"
#include "ui/widgets/HelpSidePanel.h"
#include "ui/wizard/WizardContainer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace palvorenth::ui {
namespace {

// No step may be wider than the window: a scrolled page that needs a sideways scroll bar has clipped
// or pushed something out (step 4's counters at the minimum size, step 2's options card in Thai). Checked
// at the minimum and the first size, with the help panel open and closed.
TEST(WizardLayoutTest, NoStepNeedsASidewaysScrollAtTheMinimumOrTheFirstSizeWithTheHelpOpen) {
    const QLocale before = I18n::getLocale();
    for (const QLocale &locale : {I18n::LOCALE_EN, I18n::LOCALE_TH}) {
        I18n::setLocale(locale);
        for (const QSize size : {QSize(MainWindow::MIN_WIDTH, MainWindow::MIN_HEIGHT),
                                 QSize(MainWindow::FIRST_WIDTH, MainWindow::FIRST_HEIGHT)}) {
            for (bool help : {false, true}) {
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

// The rows of a list a user sees: its viewport as far as every scroll area around it shows it, in rows.
double visibleRows(const QTableView *list) {
    const QWidget *window = list->window();
    QRect seen(list->viewport()->mapTo(window, QPoint(0, 0)), list->viewport()->size());
    for (const QWidget *parent = list->parentWidget(); parent && parent != window; parent = parent->parentWidget()) {
        if (const auto *scroll = qobject_cast<const QScrollArea *>(parent))
            seen &= QRect(scroll->viewport()->mapTo(window, QPoint(0, 0)), scroll->viewport()->size());
    }
    return seen.isValid() ? double(seen.height()) / list->verticalHeader()->defaultSectionSize() : 0.0;
}

// Each step's main list keeps eight rows in sight at the first size and four at the minimum, in both
// languages (Thai lines are taller), with the help panel open or closed and the console folded to its line.
TEST(WizardLayoutTest, EachStepsMainListShowsItsRowsAtTheFirstAndTheMinimumSize) {
    const QLocale before = I18n::getLocale();
    const std::pair<int, const char *> lists[] = {
        {1, "tableList"}, {2, "previewTable"}, {3, "summaryTables"}, {4, "runTables"}};
    for (const QLocale &locale : {I18n::LOCALE_EN, I18n::LOCALE_TH}) {
        I18n::setLocale(locale);
        for (const auto &[size, rows] : {std::pair{QSize(MainWindow::FIRST_WIDTH, MainWindow::FIRST_HEIGHT), 8},
                                         std::pair{QSize(MainWindow::MIN_WIDTH, MainWindow::MIN_HEIGHT), 4}}) {
            for (bool help : {false, true}) {
                MainWindow window;
                window.resize(size);
                window.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
                window.setHelpPanelVisible(help);
                for (const auto &[step, name] : lists) {
                    SCOPED_TRACE(QStringLiteral("%1 %2x%3 help %4 step %5")
                                     .arg(locale.name())
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(help)
                                     .arg(step + 1)
                                     .toStdString());
                    window.wizard()->goToStep(step);
                    for (int pass = 0; pass < 4; ++pass)
                        QApplication::processEvents();
                    const auto *list = window.findChild<QTableView *>(QString::fromLatin1(name));
                    ASSERT_NE(list, nullptr);
                    ASSERT_TRUE(list->isVisible());
                    EXPECT_GE(visibleRows(list), rows);
                }
            }
        }
    }
    I18n::setLocale(before);
}

// The widest text a drop-down can show whole in its box.
int textRoom(const QComboBox *box) {
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    option.frame = box->hasFrame();
    return box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box).width();
}

// Every choice of the schema step's drop-downs shows whole in its box and in its list, in both languages
// (the Thai texts are the longest), wherever the options card is open: beside the scope boxes at the first
// size and the large one, and opened by hand at the minimum size.
TEST(WizardLayoutTest, TheSchemaOptionsDropDownsShowEachChoiceWhole) {
    const QLocale before = I18n::getLocale();
    for (const QLocale &locale : {I18n::LOCALE_EN, I18n::LOCALE_TH}) {
        I18n::setLocale(locale);
        for (const QSize size : {QSize(MainWindow::MIN_WIDTH, MainWindow::MIN_HEIGHT),
                                 QSize(MainWindow::FIRST_WIDTH, MainWindow::FIRST_HEIGHT), QSize(1920, 1080)}) {
            for (bool help : {false, true}) {
                MainWindow window;
                window.resize(size);
                window.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
                window.setHelpPanelVisible(help);
                // Oracle, for the card's third drop-down (its VARCHAR semantics).
                auto *engine = window.findChild<QComboBox *>(QStringLiteral("engineChoice"));
                ASSERT_NE(engine, nullptr);
                engine->setCurrentIndex(engine->findData(static_cast<int>(DatabaseType::ORACLE)));
                window.wizard()->goToStep(1);
                for (int pass = 0; pass < 3; ++pass)
                    QApplication::processEvents();
                auto *details = window.findChild<QWidget *>(QStringLiteral("optionsDetails"));
                ASSERT_NE(details, nullptr);
                if (!details->isVisible()) {
                    window.findChild<QPushButton *>(QStringLiteral("optionsFoldToggle"))->click();
                    for (int pass = 0; pass < 3; ++pass)
                        QApplication::processEvents();
                }
                ASSERT_TRUE(details->isVisible());
                for (const char *name : {"conflictChoice", "rowErrorChoice", "varcharChoice"}) {
                    auto *box = window.findChild<QComboBox *>(QString::fromLatin1(name));
                    ASSERT_NE(box, nullptr);
                    ASSERT_TRUE(box->isVisible());
                    box->showPopup();
                    const int listRoom = box->view()->viewport()->width();
                    box->hidePopup();
                    for (int item = 0; item < box->count(); ++item) {
                        SCOPED_TRACE(QStringLiteral("%1 %2x%3 help %4 %5")
                                         .arg(locale.name())
                                         .arg(size.width())
                                         .arg(size.height())
                                         .arg(help)
                                         .arg(box->itemText(item))
                                         .toStdString());
                        const int text = box->fontMetrics().horizontalAdvance(box->itemText(item));
                        EXPECT_GE(textRoom(box), text) << name << " cuts the choice off in its box";
                        EXPECT_GE(listRoom, text) << name << " cuts it off in its list";
                    }
                }
            }
        }
    }
    I18n::setLocale(before);
}

// Too narrow for a step and the guide side by side, the guide lies over the step's right edge and leaves
// the step its whole width; Esc and the toggle close it. Widened to the first size it goes back beside the
// step, and there Esc leaves it open.
TEST(WizardLayoutTest, TheGuideIsADrawerOverTheStepOnANarrowWindowAndBesideItOnAWideOne) {
    MainWindow window;
    window.resize(MainWindow::MIN_WIDTH, MainWindow::MIN_HEIGHT);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    WizardContainer *wizard = window.wizard();
    auto *body = wizard->findChild<QSplitter *>(QStringLiteral("wizardBody"));
    ASSERT_NE(body, nullptr);
    wizard->goToStep(1);
    const auto *tables = window.findChild<QTableView *>(QStringLiteral("tableList"));
    ASSERT_NE(tables, nullptr);
    const int listWidth = tables->width();

    window.setHelpPanelVisible(true);
    QApplication::processEvents();
    HelpSidePanel *help = window.helpPanel();
    EXPECT_TRUE(wizard->isHelpADrawer());
    ASSERT_TRUE(help->isVisible());
    EXPECT_EQ(tables->width(), listWidth) << "the open guide took the step's width";
    const QRect drawer(help->mapTo(wizard, QPoint(0, 0)), help->size());
    EXPECT_EQ(drawer.right(), body->geometry().right()) << "the drawer hangs off the step's right edge";
    EXPECT_EQ(drawer.height(), body->height());
    EXPECT_GE(drawer.width(), help->minimumWidth());
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
    EXPECT_FALSE(wizard->isHelpOpen());
    EXPECT_FALSE(help->isVisible());
    auto *toggle = window.findChild<QPushButton *>(QStringLiteral("helpToggle"));
    ASSERT_NE(toggle, nullptr);
    toggle->click();
    EXPECT_TRUE(help->isVisible());
    toggle->click();
    EXPECT_FALSE(help->isVisible());

    window.resize(MainWindow::FIRST_WIDTH, MainWindow::FIRST_HEIGHT);
    window.setHelpPanelVisible(true);
    QApplication::processEvents();
    EXPECT_FALSE(wizard->isHelpADrawer());
    ASSERT_TRUE(help->isVisible());
    EXPECT_EQ(body->indexOf(help), 1);
    EXPECT_LE(tables->mapTo(wizard, QPoint(tables->width(), 0)).x(), help->mapTo(wizard, QPoint(0, 0)).x())
        << "beside the step, the guide and the list do not overlap";
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
    EXPECT_TRUE(help->isVisible());
}

} // namespace
} // namespace palvorenth::ui
