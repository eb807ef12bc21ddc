#include "ui/MainWindow.h"

#include "UiTestHelpers.h"
#include "i18n/I18n.h"
#include "profile/InMemoryCredentialStore.h"
#include "profile/ProfileXmlManager.h"
#include "support/db/CaseSchemaFixture.h"
#include "ui/dialogs/ProfileManagerDialog.h"
#include "ui/shell/HeaderToolbar.h"
#include "ui/shell/ProfileStatusBadge.h"
#include "ui/style/ThemeManager.h"
#include "ui/util/UiSeams.h"
#include "ui/widgets/GlyphButton.h"
#include "ui/widgets/HelpSidePanel.h"
#include "ui/wizard/ConnectionView.h"
#include "ui/wizard/ExecutionDashboardView.h"
#include "ui/wizard/SchemaSelectionView.h"
#include "ui/wizard/WizardContainer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace palvorenth::ui {
namespace {

TEST(MainWindowTest, TitleNamesTheProgram) {
    MainWindow window;
    EXPECT_EQ(window.windowTitle(), I18n::get(QStringLiteral("app.title")));
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("Palvorenth")));
}

TEST(MainWindowTest, ThemeButtonTwiceReturnsToDarkAndTheSun) {
    ThemeManager::instance()->applyTheme(true);
    MainWindow window;
    auto *theme = window.findChild<GlyphButton *>(QStringLiteral("themeButton"));
    ASSERT_TRUE(theme);
    const QString darkSheet = qApp->styleSheet();
    EXPECT_TRUE(ThemeManager::appStyleInstalled());
    theme->click();
    EXPECT_FALSE(ThemeManager::instance()->isDarkMode());
    EXPECT_EQ(theme->glyphIcon(), Icon::Moon);
    EXPECT_NE(qApp->styleSheet(), darkSheet);
    theme->click();
    EXPECT_TRUE(ThemeManager::instance()->isDarkMode());
    EXPECT_EQ(theme->glyphIcon(), Icon::Sun);
    EXPECT_EQ(qApp->styleSheet(), darkSheet);
}

TEST(MainWindowTest, HelpButtonOfTheStepOpensAndClosesTheGuide) {
    MainWindow window;
    window.show();
    EXPECT_FALSE(window.isHelpPanelVisible());
    auto *help = window.connectionView()->findChild<QPushButton *>(QStringLiteral("connectionHelpButton"));
    help->click();
    EXPECT_TRUE(window.isHelpPanelVisible());
    EXPECT_EQ(window.helpPanel()->getCurrentStepIndex(), 0);
    help->click();
    EXPECT_FALSE(window.isHelpPanelVisible());
}

} // namespace
} // namespace palvorenth::ui

namespace palvorenth::ui {
namespace {

// Edits the task so that leaving asks about saving.
void editTask(MainWindow &window) {
    window.wizard()->schemaView()->applySettings(ConflictMode::SKIP_EXISTING, false, false, true, false, false, false,
                                                 QStringList(), QStringList(), QStringList(), QStringList(),
                                                 QStringList(), QString());
}

// Presses the button with this text in whichever box opens.
std::function<void(QDialog &)> press(const QString &text) {
    return [text](QDialog &dialog) {
        for (QAbstractButton *button : static_cast<QMessageBox &>(dialog).buttons()) {
            if (button->text() == text) {
                button->click();
                return;
            }
        }
        dialog.reject();
    };
}

TEST(MainWindowTest, OpensAtItsSizesOnTheFirstStep) {
    MainWindow window;
    EXPECT_EQ(window.size(), QSize(MainWindow::FIRST_WIDTH, MainWindow::FIRST_HEIGHT));
    EXPECT_EQ(window.minimumSize(), QSize(MainWindow::MIN_WIDTH, MainWindow::MIN_HEIGHT));
    EXPECT_EQ(window.wizard()->getCurrentStep(), 0);
    EXPECT_EQ(window.header()->statusBadge()->text(),
              ProfileStatusBadge::textFor(QString(), false)); // no asterisk: the start state counts as saved
}

// Closing the window: Cancel keeps it open, Don't Save ends the program, a clean task ends without asking.
TEST(MainWindowTest, ClosingAsksAboutUnsavedChanges) {
    const struct {
        const char *answerKey;
        bool edited;
        bool closes;
        int boxes;
    } cases[] = {
        {"dialog.unsaved.cancel", true, false, 1},
        {"dialog.unsaved.dont_save", true, true, 1},
        {nullptr, false, true, 0},
    };
    for (const auto &c : cases) {
        MainWindow window;
        window.show();
        if (c.edited)
            editTask(window);
        int exits = 0;
        QObject::connect(&window, &MainWindow::exitConfirmed, [&] { ++exits; });
        test::DialogAnswerer answer(press(c.answerKey ? I18n::get(QString::fromLatin1(c.answerKey)) : QString()));
        QCloseEvent event;
        QApplication::sendEvent(&window, &event);
        EXPECT_EQ(event.isAccepted(), c.closes) << (c.answerKey ? c.answerKey : "clean");
        EXPECT_EQ(exits, c.closes ? 1 : 0);
        EXPECT_EQ(answer.count(), c.boxes);
    }
}

// Leaving during a copy run asks first; "Keep Running" leaves the run alone, "Stop and Exit" stops it and
// waits for the worker before the program ends.
TEST(MainWindowTest, LeavingDuringARunAsksThenStopsTheRunFirst) {
    QString why;
    auto fixture = palvorenth::test::CaseSchemaFixture::create(DatabaseType::POSTGRESQL, &why);
    if (!fixture)
        GTEST_SKIP() << why.toStdString();
    // The stopped run writes its report and rerun profile under the home folder: a private one here.
    QTemporaryDir home;
    const QByteArray realHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    ProfileXmlManager::setCredentialStore(std::make_shared<InMemoryCredentialStore>());
    MainWindow window;
    window.show();
    WizardContainer &wizard = *window.wizard();
    wizard.connectionView()->applyConfig(fixture->sourceConfig(), fixture->targetConfig(), DatabaseType::POSTGRESQL);
    wizard.schemaView()->fetchTables();
    ASSERT_TRUE(test::waitFor([&] { return wizard.schemaView()->getAllLoadedTables().size() == 3; }, 30000));
    wizard.goToStep(4);
    wizard.dashboardView()->startButton()->click();
    wizard.dashboardView()->pauseButton()->click();
    ASSERT_TRUE(wizard.dashboardView()->isRunning());

    int exits = 0;
    QObject::connect(&window, &MainWindow::exitConfirmed, [&] { ++exits; });
    {
        test::DialogAnswerer keep(press(QStringLiteral("Keep Running")));
        EXPECT_FALSE(window.handleAppExit());
        EXPECT_EQ(keep.count(), 1);
    }
    EXPECT_TRUE(wizard.dashboardView()->isRunning());
    EXPECT_EQ(exits, 0);

    // "Stop and Exit" stops the run before the unsaved-changes question: cancelling that question keeps
    // the program, and no run goes on behind it.
    {
        QStringList asked;
        test::DialogAnswerer stop([&](QDialog &dialog) {
            asked << dialog.windowTitle();
            if (asked.size() == 1) {
                EXPECT_TRUE(wizard.dashboardView()->isRunning()) << "asked before stopping";
                press(QStringLiteral("Stop and Exit"))(dialog);
            } else {
                EXPECT_FALSE(wizard.dashboardView()->isRunning()) << "the run is stopped before the next question";
                press(I18n::get(QStringLiteral("dialog.unsaved.cancel")))(dialog);
            }
        });
        EXPECT_FALSE(window.handleAppExit());
        EXPECT_EQ(asked.size(), 2);
    }
    EXPECT_FALSE(wizard.dashboardView()->isRunning());
    EXPECT_EQ(exits, 0);

    test::DialogAnswerer leave(press(I18n::get(QStringLiteral("dialog.unsaved.dont_save"))));
    EXPECT_TRUE(window.handleAppExit());
    EXPECT_EQ(leave.count(), 1) << "no run left to ask about";
    EXPECT_EQ(exits, 1);
    ProfileXmlManager::setCredentialStore(nullptr);
    test::waitFor([] { return SchemaSelectionView::runningFetchTasks() == 0; }, 30000);
    qputenv("HOME", realHome);
}

} // namespace
} // namespace palvorenth::ui

namespace palvorenth::ui {
namespace {

// New Profile after edits leaves a clean task: the badge drops its asterisk although the file (none) stays.
// The header badge says whether the task matches its file at every moment, not only after a header action.
TEST(MainWindowTest, StatusBadgeFollowsEditsLoadsAndSavesFromTheProfileManager) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    ProfileXmlManager::setCredentialStore(std::make_shared<InMemoryCredentialStore>());
    const QString file = QDir(home.path()).filePath(QStringLiteral("pg-bulk.quorel"));
    MainWindow window;
    window.show();
    ProfileStatusBadge *badge = window.header()->statusBadge();

    // Saved from the profile manager: the badge names the file, clean.
    UiSeams::setChooseSaveFile([&](QWidget *, const QString &, const QString &, const QString &) { return file; });
    window.header()->findChild<QPushButton *>(QStringLiteral("openProfileButton"))->click();
    ProfileManagerDialog *manager = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<ProfileManagerDialog *>(widget); dialog && dialog->isVisible()) {
                manager = dialog;
            }
        }
        return manager != nullptr;
    }));
    {
        test::DialogAnswerer answer([](QDialog &dialog) { dialog.accept(); });
        manager->saveCurrent();
    }
    manager->close();
    UiSeams::reset();
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(badge->text(), ProfileStatusBadge::textFor(file, false));

    // A key typed into a field makes the task differ from its file: the badge says so on its own.
    QLineEdit *host = window.connectionView()->field(ConnectionView::Side::Source, QStringLiteral("host"));
    host->setFocus();
    QTest::keyClicks(host, QStringLiteral("db9"));
    ASSERT_TRUE(test::waitFor([&] { return badge->text() == ProfileStatusBadge::textFor(file, true); }))
        << badge->text().toStdString();

    // A rerun profile just loaded is clean.
    window.wizard()->openRerunProfile(file);
    ASSERT_TRUE(test::waitFor([&] { return badge->text() == ProfileStatusBadge::textFor(file, false); }))
        << badge->text().toStdString();
    ProfileXmlManager::setCredentialStore(nullptr);
}

TEST(MainWindowTest, NewProfileCleansTheStatusBadge) {
    MainWindow window;
    editTask(window);
    // A cancelled Save As redraws the badge: now it shows the unsaved edits.
    UiSeams::setChooseSaveFile([](QWidget *, const QString &, const QString &, const QString &) { return QString(); });
    window.header()->findChild<QPushButton *>(QStringLiteral("saveAsButton"))->click();
    UiSeams::reset();
    ASSERT_EQ(window.header()->statusBadge()->text(), ProfileStatusBadge::textFor(QString(), true));
    test::DialogAnswerer answer(press(I18n::get(QStringLiteral("dialog.unsaved.dont_save"))));
    window.header()->findChild<QPushButton *>(QStringLiteral("newProfileButton"))->click();
    EXPECT_EQ(answer.count(), 1);
    EXPECT_FALSE(window.wizard()->hasUnsavedChanges());
    EXPECT_EQ(window.header()->statusBadge()->text(), ProfileStatusBadge::textFor(QString(), false));
}

} // namespace
} // namespace palvorenth::ui
