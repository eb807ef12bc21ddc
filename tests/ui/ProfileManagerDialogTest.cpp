/*
 * Drives the profile manager dialog through its buttons and table and checks what it shows, what
 * reaches the disk and what ends up in the recent list. open() builds the dialog with two
 * callbacks: one supplies the current profile for saving, the other notes each loaded profile in
 * the loaded list. Stubs set through UiSeams stand in for the file choosers, and Boxes answers the
 * message boxes, so both must be in place before the click that opens them. Tests that need rows
 * from the start fill the recent list before they call open().
 */
#include "ui/dialogs/ProfileManagerDialog.h"

#include "ShellTestSupport.h"
#include "UiTestHelpers.h"
#include "profile/RecentProfileManager.h"
#include "ui/util/DialogHelper.h"

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace palvorenth::ui {
namespace {

using test::DialogAnswerer;

class ProfileManagerDialogTest : public test::ProfileHome {
protected:
    // The seams go first, because their stubs hold references to locals of the test body, which
    // has already returned. The dialog is deleted before the base class tears down the profile
    // home.
    void TearDown() override {
        UiSeams::reset();
        // Reads as null when the dialog has already deleted itself, as it does after a successful
        // load, so it is not deleted twice.
        if (dialog) {
            delete dialog.data();
        }
        ProfileHome::TearDown();
    }

    // The default name ends in .quorel. The save test relies on this: the suffix is dropped from
    // the proposed file name but kept in the list.
    void open(const QString &currentName = QStringLiteral("Nightly.quorel")) {
        // The name is captured by copy, so the callback stays valid when it runs after open() has
        // returned and the reference parameter is gone.
        dialog = ProfileManagerDialog::show(
            nullptr,
            [currentName] {
                FullProfileConfig profile;
                profile.setProfileName(currentName);
                profile.setDatabaseType(DatabaseType::MYSQL);
                return profile;
            },
            [this](const FullProfileConfig &profile, const QString &file) {
                // Name and file are joined into one string, such as "First|" plus the path, so a
                // single comparison checks both values and the number of loads.
                loaded.append(profile.getProfileName() + QLatin1Char('|') + file);
            });
    }
    // findChild() returns null for an unknown object name and the callers do not check it, so a
    // renamed button makes these tests crash rather than fail.
    QPushButton *button(const char *name) const { return dialog->findChild<QPushButton *>(QString::fromLatin1(name)); }
    void selectRow(int row) const { dialog->table()->selectRow(row); }

    QPointer<ProfileManagerDialog> dialog;
    QStringList loaded;
};

// Collects every box the manager shows (kind and text) and presses its default button.
struct Boxes {
    // Grows in step with kinds: the same index in both lists describes the same box.
    QStringList texts;
    QList<DialogHelper::Kind> kinds;
    // Declared last, so that the lists its callback writes to are built before it and destroyed
    // after it.
    DialogAnswerer answerer{[this](QDialog &d) {
        // The cast is unchecked, so a Boxes object may only be alive while the dialogs that open
        // are message boxes.
        auto &box = static_cast<QMessageBox &>(d);
        texts.append(box.text());
        kinds.append(DialogHelper::kindOf(&box));
        box.accept();
    }};
};

TEST(ProfileManagerNames, ProposedNamesAndSavedPaths) {
    // One trailing extension is dropped, and .XML counts as well as .xml would: "a.quorel.quorel"
    // becomes "a.quorel". An empty or blank name falls back to palvorenth_profile.
    const std::pair<const char *, const char *> proposals[] = {
        {"Nightly.quorel", "Nightly"}, {"plan.XML", "plan"},          {"a.quorel.quorel", "a.quorel"},
        {"", "palvorenth_profile"},    {"   ", "palvorenth_profile"}, {"src -> tgt", "src -> tgt"}};
    for (const auto &[name, expected] : proposals) {
        EXPECT_EQ(ProfileManagerDialog::proposedFileName(QString::fromUtf8(name)), QString::fromUtf8(expected)) << name;
    }
    // Repeated .quorel endings shrink to one, unlike in the proposed name. Only lower-case .xml is
    // kept as it is; "/p/a.XML" and "/p/plan.txt" get .quorel added after their own ending.
    const std::pair<const char *, const char *> paths[] = {{"/p/nightly", "/p/nightly.quorel"},
                                                           {"/p/a.quorel.quorel", "/p/a.quorel"},
                                                           {"/p/a.quorel.quorel.quorel", "/p/a.quorel"},
                                                           {"/p/a.xml", "/p/a.xml"},
                                                           {"/p/a.XML", "/p/a.XML.quorel"},
                                                           {"/p/plan.txt", "/p/plan.txt.quorel"}};
    for (const auto &[chosen, expected] : paths) {
        EXPECT_EQ(ProfileManagerDialog::normalizedSavePath(QString::fromUtf8(chosen)), QString::fromUtf8(expected))
            << chosen;
    }
}

TEST_F(ProfileManagerDialogTest, SaveProposesTheNameWritesTheFileAndListsIt) {
    open();
    QString proposed;
    QString filters;
    UiSeams::setChooseSaveFile([&](QWidget *, const QString &, const QString &start, const QString &f) {
        proposed = start;
        filters = f;
        // Returned without an extension, so the file found below as nightly.quorel shows that the
        // dialog completed the path itself.
        return path(QStringLiteral("nightly"));
    });
    Boxes boxes;
    // The list must start empty, otherwise the single row checked at the end would not prove that
    // saving added it.
    ASSERT_TRUE(dialog->table()->rowCount() == 0);
    dialog->findChild<QPushButton *>(QStringLiteral("saveCurrentButton"))->click();

    EXPECT_EQ(proposed, QStringLiteral("Nightly"));
    EXPECT_EQ(filters, QStringLiteral("Palvorenth Profile (*.quorel);;XML Files (*.xml);;All Files (*.*)"));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("nightly.quorel"))));
    ASSERT_EQ(boxes.texts, QStringList{"Profile saved successfully: nightly.quorel"});
    EXPECT_EQ(boxes.kinds.first(), DialogHelper::Kind::Success);
    ASSERT_EQ(dialog->table()->rowCount(), 1);
    // Column 0 counts from 1 while the table's rows count from 0. The name in column 1 is the
    // profile's own, not the name of the file.
    EXPECT_EQ(dialog->table()->item(0, 0)->text(), QStringLiteral("1"));
    EXPECT_EQ(dialog->table()->item(0, 1)->text(), QStringLiteral("Nightly.quorel"));
    EXPECT_EQ(dialog->table()->item(0, 2)->text(), QStringLiteral("MYSQL"));
    EXPECT_EQ(dialog->table()->item(0, 3)->text(), path(QStringLiteral("nightly.quorel")));
    // Saving keeps the dialog open and leaves the load callback alone, unlike loading a profile.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(loaded.isEmpty());
}

TEST_F(ProfileManagerDialogTest, SaveFailureAndCancelledChooserLeaveNothingBehind) {
    open(QString());
    // A plain file cannot contain a folder, so a save path below it fails whatever rights the test
    // runs with.
    QFile blocker(path(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QStringList proposed;
    QString answer = path(QStringLiteral("blocker/sub/x.quorel")); // its folder cannot be made
    // The stub reads answer by reference, so clearing that variable later turns the same stub into
    // a cancelled chooser.
    UiSeams::setChooseSaveFile([&](QWidget *, const QString &, const QString &start, const QString &) {
        proposed.append(start);
        return answer;
    });
    Boxes boxes;
    button("saveCurrentButton")->click();
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts.first().startsWith(QStringLiteral("Error: "))) << boxes.texts.first().toStdString();
    EXPECT_EQ(boxes.kinds.first(), DialogHelper::Kind::Error);
    EXPECT_EQ(proposed, QStringList{"palvorenth_profile"});
    // A failed save must not leave an entry that points to a file which was never written.
    EXPECT_TRUE(RecentProfileManager::getRecentProfiles().isEmpty());
    EXPECT_TRUE(dialog->isVisible());

    answer.clear(); // the user cancels the chooser
    button("saveCurrentButton")->click();
    // Still the one box from the failed save: an empty path ends the action without a message.
    EXPECT_EQ(boxes.texts.size(), 1);
}

TEST_F(ProfileManagerDialogTest, ButtonsNeedASelectionAndLoadingHandsTheProfileOver) {
    const QString first = saveProfile(QStringLiteral("first.quorel"), QStringLiteral("First"));
    const QString second = saveProfile(QStringLiteral("second.quorel"), QStringLiteral("Second"), std::nullopt);
    RecentProfileManager::addRecentProfile(QStringLiteral("First"), first, QStringLiteral("POSTGRESQL"));
    RecentProfileManager::addRecentProfile(QStringLiteral("Second"), second, QStringLiteral("MULTI"));
    open();
    ASSERT_EQ(dialog->table()->rowCount(), 2);
    // The entry added last comes first, so Second is in row 0 and First in row 1.
    EXPECT_EQ(dialog->table()->item(0, 1)->text(), QStringLiteral("Second"));
    EXPECT_FALSE(button("removeButton")->isEnabled());
    EXPECT_FALSE(button("loadSelectedButton")->isEnabled());
    selectRow(1);
    EXPECT_TRUE(button("removeButton")->isEnabled());
    EXPECT_TRUE(button("loadSelectedButton")->isEnabled());

    button("loadSelectedButton")->click();
    EXPECT_EQ(loaded, QStringList{"First|" + first});
    EXPECT_EQ(RecentProfileManager::getRecentProfiles().first().getFilePath(), first); // moved to the top
    // No event loop runs in the test body, so the pending deferred delete is delivered by hand.
    // Only then does the QPointer turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(ProfileManagerDialogTest, DeletedFileWarnsAndLeavesTheList) {
    const QString kept = saveProfile(QStringLiteral("kept.quorel"), QStringLiteral("Kept"));
    const QString gone = saveProfile(QStringLiteral("gone.quorel"), QStringLiteral("Gone"));
    RecentProfileManager::addRecentProfile(QStringLiteral("Kept"), kept, QStringLiteral("POSTGRESQL"));
    RecentProfileManager::addRecentProfile(QStringLiteral("Gone"), gone, QStringLiteral("POSTGRESQL"));
    open();
    ASSERT_EQ(dialog->table()->rowCount(), 2);
    ASSERT_TRUE(QFile::remove(gone)); // deleted while the manager is open
    // Gone was added after Kept, so it is in row 0.
    selectRow(0);
    Boxes boxes;
    button("loadSelectedButton")->click();
    EXPECT_EQ(boxes.texts, QStringList{"File not found: " + gone});
    EXPECT_EQ(boxes.kinds.first(), DialogHelper::Kind::Warning);
    EXPECT_TRUE(loaded.isEmpty());
    ASSERT_EQ(dialog->table()->rowCount(), 1);
    EXPECT_EQ(dialog->table()->item(0, 1)->text(), QStringLiteral("Kept"));
    EXPECT_TRUE(dialog->isVisible());
    // The selected row went away with the missing file, and the row that is left has to be
    // selected before it can be loaded.
    EXPECT_FALSE(button("loadSelectedButton")->isEnabled());
}

TEST_F(ProfileManagerDialogTest, RemoveForgetsTheEntryButKeepsTheFile) {
    const QString file = saveProfile(QStringLiteral("only.quorel"), QStringLiteral("Only"));
    RecentProfileManager::addRecentProfile(QStringLiteral("Only"), file, QStringLiteral("POSTGRESQL"));
    open();
    EXPECT_FALSE(dialog->findChild<QLabel *>(QStringLiteral("recentEmptyLabel"))->isVisible());
    selectRow(0);
    button("removeButton")->click();
    EXPECT_EQ(dialog->table()->rowCount(), 0);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(RecentProfileManager::getRecentProfiles().isEmpty());
    auto *empty = dialog->findChild<QLabel *>(QStringLiteral("recentEmptyLabel"));
    // isVisible() is true only when the parents are shown too, so this also depends on open()
    // having shown the dialog.
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), QStringLiteral("No recent profiles found"));
}

TEST_F(ProfileManagerDialogTest, RemoveAlsoRemovesTheProfilesStoredPasswords) {
    FullProfileConfig profile;
    profile.setProfileName(QStringLiteral("Secret"));
    profile.setDatabaseType(DatabaseType::POSTGRESQL);
    profile.sourceConfig().setPassword(QStringLiteral("pw-source"));
    profile.targetConfig().setPassword(QStringLiteral("pw-target"));
    const QString file = path(QStringLiteral("secret.quorel"));
    ProfileXmlManager::saveProfile(&profile, file);
    auto store = ProfileXmlManager::credentialStore();
    // Built after the save, because canonicalFilePath() gives an empty string for a file that does
    // not exist yet.
    const QString key =
        ProfileXmlManager::credentialKey(QFileInfo(file).canonicalFilePath(), ProfileXmlManager::Side::Source);
    // The password must be there before the removal, or NotFound below would prove nothing.
    ASSERT_EQ(store->read(key).status, CredentialStore::Status::Ok);
    RecentProfileManager::addRecentProfile(QStringLiteral("Secret"), file, QStringLiteral("POSTGRESQL"));
    open();
    selectRow(0);
    button("removeButton")->click();
    EXPECT_EQ(store->read(key).status, CredentialStore::Status::NotFound);
    // The target side is checked by loading the file again, which also shows that the file itself
    // is still there and readable.
    EXPECT_TRUE(ProfileXmlManager::loadProfile(file).getTargetConfig().getPassword().isEmpty());
}

TEST_F(ProfileManagerDialogTest, BrowseLoadsGoodFilesAndShowsErrorsForBadOnes) {
    QFile broken(path(QStringLiteral("broken.quorel")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<FullProfileConfig><unclosed>");
    broken.close();
    const QString good = saveProfile(QStringLiteral("good.xml"), QStringLiteral("Good"));
    open();
    QString answer = broken.fileName();
    // Returns whatever answer holds at the time of the click, so each part of the test only has to
    // change that variable.
    UiSeams::setChooseOpenFile([&](QWidget *, const QString &, const QString &, const QString &) { return answer; });
    Boxes boxes;
    button("browseButton")->click();
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts.first().startsWith(QStringLiteral("Error loading profile: ")));
    EXPECT_TRUE(loaded.isEmpty());
    EXPECT_TRUE(dialog->isVisible());
    // A file that fails to load must not enter the recent list.
    EXPECT_TRUE(RecentProfileManager::getRecentProfiles().isEmpty());

    answer = good;
    button("browseButton")->click();
    EXPECT_EQ(loaded, QStringList{"Good|" + good});
    EXPECT_EQ(RecentProfileManager::getRecentProfiles().first().getDbType(), QStringLiteral("POSTGRESQL"));
    EXPECT_EQ(boxes.texts.size(), 1);

    // Well-formed, but with a value that means nothing: refused with the element, the text and the choices,
    // rather than opened with a default that may drop tables.
    QFile unclear(path(QStringLiteral("unclear.quorel")));
    ASSERT_TRUE(unclear.open(QIODevice::WriteOnly));
    unclear.write("<PalvorenthProfile><SchemaSettings><CopyData>yes please</CopyData></SchemaSettings>"
                  "</PalvorenthProfile>");
    unclear.close();
    answer = unclear.fileName();
    // The dialog object outlives its successful load until the deferred delete is processed, so
    // its button can still be clicked here.
    button("browseButton")->click();
    ASSERT_EQ(boxes.texts.size(), 2);
    EXPECT_TRUE(boxes.texts.last().startsWith(QStringLiteral("Error loading profile: ")));
    EXPECT_TRUE(boxes.texts.last().contains(QStringLiteral("<CopyData> holds \"yes please\"; accepted: true, false")))
        << boxes.texts.last().toStdString();
    // Only the good file was handed over; the refused one did not reach the callback.
    EXPECT_EQ(loaded.size(), 1);
}

} // namespace
} // namespace palvorenth::ui
