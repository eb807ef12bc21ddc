/*
 * Exercises the shell's splash, dialogs, badge, bars and recent-profiles menu as a user would:
 * widgets are found by object name, clicked or sent keys, and their texts, style classes and
 * callbacks compared. The splash is played twice, first with a scheduler of the test's own and
 * then on real timers. The recent-menu tests run inside the ProfileHome fixture, so the list file
 * and the profiles they open lie in a temporary home. The theme is state shared through a
 * singleton, so the theme test sets it before building its toolbar.
 */
#include "ShellTestSupport.h"
#include "UiTestHelpers.h"
#include "UpdateStub.h"
#include "profile/RecentProfileManager.h"
#include "ui/shell/AboutDialog.h"
#include "ui/shell/AppFooter.h"
#include "ui/shell/HeaderToolbar.h"
#include "ui/shell/ProfileStatusBadge.h"
#include "ui/shell/RecentProfilesMenu.h"
#include "ui/shell/SplashScreen.h"
#include "ui/style/StyleClass.h"
#include "ui/style/ThemeManager.h"
#include "ui/widgets/GlyphButton.h"

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace palvorenth::ui {
namespace {

// Passing a scheduler as the third argument of showSplash replaces the timers. The steps must be
// handed over up front, because the list is checked for four entries before a single action has
// run.
TEST(SplashScreenTest, TimelineTextsProgressAndFinish) {
    // The timeline is played on a clock of the test's own: each action is taken from the schedule and run by
    // hand, in the order of its moment, so the figures do not depend on how fast the machine is.
    struct Scheduled {
        // Counted from the start of the timeline, not from the previous step: the expected moments
        // are 300, 650, 1000 and 1250.
        int atMs;
        std::function<void()> action;
    };
    SplashScreen splash;
    EXPECT_EQ(splash.size(), QSize(600, 480));
    EXPECT_EQ(splash.statusText(), QStringLiteral("Initializing application..."));
    EXPECT_EQ(splash.progress(), 0.0);
    QList<Scheduled> scheduled;
    int finished = 0;
    SplashScreen::showSplash(
        &splash, [&] { ++finished; },
        [&](int atMs, QObject *window, std::function<void()> action) {
            // The window handed to the scheduler must be the splash itself, not some other object.
            EXPECT_EQ(window, &splash);
            scheduled.append({atMs, std::move(action)});
        });
    EXPECT_TRUE(splash.isVisible());
    // With nothing played yet the window is already up, but the finish callback must not have run.
    EXPECT_EQ(finished, 0);

    struct Expected {
        int atMs;
        QString text;
        double progress;
    };
    const Expected expected[] = {{300, QStringLiteral("Loading Prompt & IBM Plex Sans Thai fonts..."), 0.35},
                                 {650, QStringLiteral("Registering database drivers..."), 0.75},
                                 {1000, QStringLiteral("Ready to replicate"), 1.0}};
    // An assertion that stops the test, because the loop and scheduled[3] below would index past
    // the end of a shorter list.
    ASSERT_EQ(scheduled.size(), 4);
    // Sorting frees the test from the order in which the steps were registered; steps with equal
    // moments would keep that order.
    std::stable_sort(scheduled.begin(), scheduled.end(),
                     [](const Scheduled &a, const Scheduled &b) { return a.atMs < b.atMs; });
    int shown = 0;
    QObject::connect(&splash, &SplashScreen::stepShown, [&] { ++shown; });
    // One action means one stepShown signal, with text and progress already in place when it
    // returns. After the second action, for instance, shown is 2 and progress 0.75, while the
    // window stays open and finished stays 0.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(scheduled[i].atMs, expected[i].atMs);
        scheduled[i].action();
        EXPECT_EQ(shown, i + 1);
        EXPECT_EQ(splash.statusText(), expected[i].text);
        EXPECT_DOUBLE_EQ(splash.progress(), expected[i].progress);
        EXPECT_TRUE(splash.isVisible());
        EXPECT_EQ(finished, 0);
    }
    // Last, after the ready text has been seen for a moment: closed, and then the program goes on.
    EXPECT_EQ(scheduled[3].atMs, 1250);
    // The fourth action shows no new step: it hides the splash and calls the finish callback once.
    scheduled[3].action();
    EXPECT_FALSE(splash.isVisible());
    EXPECT_EQ(finished, 1);
}

TEST(SplashScreenTest, RealTimersPlayTheWholeTimeline) {
    SplashScreen splash;
    QStringList texts;
    // Connected before showSplash so that the first step cannot be missed.
    QObject::connect(&splash, &SplashScreen::stepShown, [&] { texts.append(splash.statusText()); });
    bool hiddenWhenFinished = false;
    bool finished = false;
    SplashScreen::showSplash(&splash, [&] {
        finished = true;
        // Visibility is read inside the callback, since this is what proves the order: the splash
        // has to be hidden before the program goes on. Read after the wait, it could not tell
        // which came first.
        hiddenWhenFinished = !splash.isVisible();
    });
    // The limit is generous against a last step at 1250, and the checks below compare the order of
    // texts rather than their moments, so a slow machine does not fail the test.
    ASSERT_TRUE(test::waitFor([&] { return finished; }, 60000));
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("Loading Prompt & IBM Plex Sans Thai fonts..."),
                           QStringLiteral("Registering database drivers..."), QStringLiteral("Ready to replicate")}));
    EXPECT_TRUE(hiddenWhenFinished);
}

TEST(AboutDialogTest, TextsButtonsAndEscape) {
    QWidget owner;
    // A QPointer becomes null when its object is destroyed, which is how the test can see that a
    // closed dialog is really deleted and not merely hidden.
    QPointer<AboutDialog> about = AboutDialog::show(&owner);
    ASSERT_TRUE(about);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About Palvorenth"));
    EXPECT_EQ(about->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(about->findChild<QLabel *>(QStringLiteral("aboutVersion"))->text(), QStringLiteral("v2.0.0"));
    EXPECT_EQ(about->findChild<QPushButton *>(QStringLiteral("aboutUpdateButton"))->text(),
              QStringLiteral("🔄 Check for Updates"));
    EXPECT_EQ(about->findChild<QPushButton *>(QStringLiteral("aboutCloseButton"))->text(), QStringLiteral("Close"));

    // The support window is looked up as a child of the About dialog, so it has to be created with
    // that dialog as an ancestor.
    about->findChild<QPushButton *>(QStringLiteral("aboutSupportButton"))->click();
    auto *support = about->findChild<QDialog *>(QStringLiteral("supportDialog"));
    ASSERT_TRUE(support);
    EXPECT_TRUE(support->isVisible());
    support->close();

    // A manual check from About reports "up to date" too (against the loopback stub).
    test::UpdateStub stub;
    // The served version equals the v2.0.0 shown by the dialog, so the check has nothing newer to
    // offer and must end in the up-to-date dialog.
    stub.json("/version.json", R"({"latestVersion":"2.0.0"})");
    // The variable name matters: an unnamed temporary would be destroyed at the end of this
    // statement, before the click that needs the stub's addresses.
    const test::ScopedUpdateAddresses addresses(stub.url("/version.json"), stub.url("/version.json"));
    about->findChild<QPushButton *>(QStringLiteral("aboutUpdateButton"))->click();
    // The reply arrives through the event loop, so the dialog does not exist right after the
    // click. findChild gives null until then, which keeps the wait going.
    ASSERT_TRUE(test::waitFor([&] { return about->findChild<QDialog *>(QStringLiteral("updateUpToDateDialog")); }));

    QTest::keyClick(about, Qt::Key_Escape);
    // Deletion through deleteLater happens when its DeferredDelete event is delivered. Sending
    // these events by hand, for every receiver, makes it happen now; without this the pointer
    // would still be set at the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(about.isNull());

    // The dialog must also open without an owner, and its Close button must lead to the same
    // deletion as Escape.
    QPointer<AboutDialog> closing = AboutDialog::show(nullptr);
    closing->findChild<QPushButton *>(QStringLiteral("aboutCloseButton"))->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull());
}

TEST(ProfileStatusBadgeTest, TextsAndColoursByState) {
    struct Case {
        const char *file;
        bool unsaved;
        const char *text;
        const char *cls;
    };
    // An empty path means a profile that has no file yet, and it stays a warning even with nothing
    // unsaved. A path is cut to its file name, unsaved changes append a star, and success is left
    // to a named file without changes.
    const Case cases[] = {
        {"", false, "● New Profile (Unsaved)", "warning"},
        {"", true, "● New Profile (Unsaved) *", "warning"},
        {"/tmp/p/nightly.quorel", false, "● nightly.quorel", "success"},
        {"/tmp/p/nightly.quorel", true, "● nightly.quorel *", "warning"},
    };
    ProfileStatusBadge badge;
    EXPECT_EQ(badge.text(), QStringLiteral("● New Profile (Unsaved)")); // the start state counts as saved
    // The same badge passes through the rows in turn, so stale classes show up too: the third row
    // must swap warning for success, and the fourth must swap it back.
    for (const Case &c : cases) {
        badge.refresh(QString::fromUtf8(c.file), c.unsaved);
        EXPECT_EQ(badge.text(), QString::fromUtf8(c.text));
        const QString other = QString::fromLatin1(c.cls) == QLatin1String("success") ? QStringLiteral("warning")
                                                                                     : QStringLiteral("success");
        EXPECT_TRUE(StyleClass::has(&badge, QString::fromLatin1(c.cls))) << c.text;
        EXPECT_FALSE(StyleClass::has(&badge, other)) << c.text;
    }
}

TEST(ShellTest, FooterTextsAndToolbarTooltips) {
    AppFooter footer;
    EXPECT_EQ(footer.findChild<QLabel *>(QStringLiteral("footerReady"))->text(), QStringLiteral("● Ready"));
    EXPECT_TRUE(footer.findChild<QLabel *>(QStringLiteral("footerText"))
                    ->text()
                    .startsWith(QStringLiteral("Supported: Oracle")));

    HeaderToolbar header;
    const std::pair<const char *, const char *> tips[] = {
        {"newProfileButton", "Create New Profile (Reset wizard)"},
        {"openProfileButton", "Open Profile Configuration (.quorel / .xml)"},
        {"saveButton", "Save Profile (Directly overwrite active file)"},
        {"saveAsButton", "Save Profile As... (Export to a new file)"},
        {"themeButton", "Toggle Dark / Light Theme"},
        {"donateButton", "Support Palvorenth (Buy Me a Coffee)"},
        {"updateButton", "Check for Updates (palvorenth.app)"},
        {"aboutButton", "About Palvorenth"},
        {"exitButton", "Exit Palvorenth"}};
    // A missing button ends the test here, because the next line dereferences the pointer.
    for (const auto &[name, tip] : tips) {
        auto *button = header.findChild<QPushButton *>(QString::fromLatin1(name));
        ASSERT_TRUE(button) << name;
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(tip)) << name;
    }
    QStringList called;
    header.setOnNewProfile([&] { called << "new"; });
    header.setOnOpenProfileManager([&] { called << "open"; });
    header.setOnSave([&] { called << "save"; });
    header.setOnSaveAs([&] { called << "saveAs"; });
    header.setOnExit([&] { called << "exit"; });
    // The click order matches the expected list, so a callback wired to the wrong button, called
    // twice or not called at all changes the result.
    for (const char *name : {"newProfileButton", "openProfileButton", "saveButton", "saveAsButton", "exitButton"}) {
        header.findChild<QPushButton *>(QString::fromLatin1(name))->click();
    }
    EXPECT_EQ(called, (QStringList{"new", "open", "save", "saveAs", "exit"}));
    EXPECT_TRUE(
        StyleClass::has(header.findChild<QPushButton *>(QStringLiteral("exitButton")), QStringLiteral("danger")));
    EXPECT_TRUE(
        StyleClass::has(header.findChild<QPushButton *>(QStringLiteral("saveButton")), QStringLiteral("success")));
}

TEST(ShellTest, ThemeButtonTwiceReturnsToDarkAndTheSun) {
    // The theme manager outlives single tests, so the mode is fixed first, and the toolbar built
    // afterwards starts from dark.
    ThemeManager::instance()->applyTheme(true);
    HeaderToolbar header;
    // The glyph stands for the theme that a click leads to: the sun while dark, the moon while
    // light.
    EXPECT_EQ(header.themeButton()->glyphIcon(), Icon::Sun);
    header.themeButton()->click();
    EXPECT_FALSE(ThemeManager::instance()->isDarkMode());
    EXPECT_EQ(header.themeButton()->glyphIcon(), Icon::Moon);
    header.themeButton()->click();
    EXPECT_TRUE(ThemeManager::instance()->isDarkMode());
    EXPECT_EQ(header.themeButton()->glyphIcon(), Icon::Sun);
}

// Gives the menu tests a fixture name of their own; a fresh home for each test means that the
// recent list starts out empty.
class RecentMenuTest : public test::ProfileHome {};

TEST_F(RecentMenuTest, AtMostTenEntriesThenManageAll) {
    RecentProfilesMenu menu;
    menu.rebuild();
    ASSERT_EQ(menu.actions().size(), 3); // empty note, separator, manage all
    EXPECT_EQ(menu.actions().first()->text(), QStringLiteral("No recent profiles found"));
    EXPECT_FALSE(menu.actions().first()->isEnabled());

    // A list file that holds twelve entries (written by hand: the program itself keeps ten).
    QString xml = QStringLiteral("<?xml version=\"1.0\"?><RecentProfiles>");
    // The profiles are really saved, because the menu leaves out entries whose file does not
    // exist.
    for (int i = 0; i < 12; ++i) {
        const QString file = saveProfile(QStringLiteral("p%1.quorel").arg(i), QStringLiteral("P%1").arg(i));
        // The name is read back from the XML as "P & 0", and the menu doubles the ampersand
        // because Qt takes a single one in an action text as a shortcut mark. The remainder keeps
        // the day to one digit from 1 to 9: entry 8 gets 2026-01-09 and entry 9 starts again at
        // 2026-01-01.
        xml += QStringLiteral("<Profile name=\"P &amp; %1\" path=\"%2\" dbType=\"POSTGRESQL\" "
                              "lastUsed=\"2026-01-0%3T10:00:00\"/>")
                   .arg(i)
                   .arg(file)
                   .arg(i % 9 + 1);
    }
    xml += QStringLiteral("</RecentProfiles>");
    QFile list(RecentProfileManager::storageFilePath());
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(xml.toUtf8());
    // Closing flushes the buffered text to disk before the manager reads the file.
    list.close();
    // The manager hands out all twelve, so the cut to ten checked below is the menu's own work.
    ASSERT_EQ(RecentProfileManager::getRecentProfiles().size(), 12);
    menu.rebuild();
    QStringList labels;
    for (QAction *action : menu.actions()) {
        if (!action->isSeparator()) {
            labels.append(action->text());
        }
    }
    // Ten profile entries and the manage-all item; the separators were skipped above.
    ASSERT_EQ(labels.size(), 11);
    EXPECT_EQ(labels.first(), QStringLiteral("P && 0 (POSTGRESQL) — 2026-01-01 10:00"));
    EXPECT_TRUE(labels[9].startsWith(QStringLiteral("P && 9 ")));
    EXPECT_EQ(labels.last(), QStringLiteral("⚙ Manage All Profiles..."));

    // A missing file is left out, and the next entry moves up.
    QFile::remove(path(QStringLiteral("p0.quorel")));
    // With p0 gone, the entries run from P1 to P10, so index 9 now holds P10. Missing files are
    // therefore dropped before the limit of ten is applied, not after.
    menu.rebuild();
    EXPECT_TRUE(menu.actions().first()->text().startsWith(QStringLiteral("P && 1 ")));
    EXPECT_TRUE(menu.actions()[9]->text().startsWith(QStringLiteral("P && 10 ")));
}

TEST_F(RecentMenuTest, ChoosingAnEntryLoadsThroughTheGuardAndShowsFailures) {
    // MYSQL differs from the helper's default engine, so the check on the recent entry further
    // down cannot pass by accident.
    const QString good = saveProfile(QStringLiteral("good.quorel"), QStringLiteral("Good"), DatabaseType::MYSQL);
    QFile broken(path(QStringLiteral("broken.quorel")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not xml at all");
    broken.close();

    RecentProfilesMenu menu;
    QStringList loaded;
    bool proceed = false;
    int guarded = 0;
    // Stands for the unsaved-changes prompt: it counts the requests and runs the load only when
    // proceed is set, which the test flips between calls.
    menu.setGuard([&](std::function<void()> action) {
        ++guarded;
        if (proceed) {
            action();
        }
        return proceed;
    });
    menu.setOnProfileLoaded(
        [&](const FullProfileConfig &p, const QString &f) { loaded << p.getProfileName() + "|" + f; });

    // The file's existence is checked before the guard is asked, so the user is not prompted about
    // unsaved changes for a load that cannot happen.
    menu.openRecent(path(QStringLiteral("missing.quorel"))); // gone: nothing at all
    EXPECT_EQ(guarded, 0);
    menu.openRecent(good); // the user cancels the unsaved-changes prompt
    EXPECT_EQ(guarded, 1);
    EXPECT_TRUE(loaded.isEmpty());

    proceed = true;
    menu.openRecent(good);
    EXPECT_EQ(loaded, QStringList{"Good|" + good});
    ASSERT_FALSE(RecentProfileManager::getRecentProfiles().isEmpty());
    EXPECT_EQ(RecentProfileManager::getRecentProfiles().first().getDbType(), QStringLiteral("MYSQL"));

    QStringList shown;
    // Has to be in place before the next openRecent, which raises the error box; the answerer
    // notes its text and closes it.
    test::DialogAnswerer answerer([&](QDialog &d) {
        shown << static_cast<QMessageBox &>(d).text();
        d.accept();
    });
    // The guard still lets this load through, so the failure comes from reading the file. One box
    // is shown, and the loaded callback is not called: the count stays at 1 from the good profile.
    menu.openRecent(broken.fileName());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().startsWith(QStringLiteral("Error loading profile: ")));
    EXPECT_EQ(loaded.size(), 1);
}

} // namespace
} // namespace palvorenth::ui
