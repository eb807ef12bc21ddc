/*
 * Drives a real WizardContainer through its public calls and checks where it lands: the current
 * step, button and label states, the unsaved-changes flag and the profile it builds. The fixture
 * first redirects process-wide state (the settings folder, the credential store and the locale),
 * so a wizard has to be constructed inside a test body, after SetUp. File choosers are replaced
 * through UiSeams hooks and modal boxes are answered by DialogAnswerer, so those calls return
 * without a person. Saved profiles travel through files in the temporary folder and passwords
 * through the credential store, which lets a test swap one and keep the other. Tests that need a
 * PostgreSQL server skip themselves when the schema fixture cannot be created.
 */
#include "ui/wizard/WizardContainer.h"

#include "UiTestHelpers.h"
#include "db/ConnectionManager.h"
#include "i18n/I18n.h"
#include "profile/FullProfileConfig.h"
#include "profile/InMemoryCredentialStore.h"
#include "profile/ProfileXmlManager.h"
#include "rule/FilterRuleProfile.h"
#include "support/db/CaseSchemaFixture.h"
#include "ui/widgets/GlobalConsoleView.h"
#include "ui/widgets/HelpSidePanel.h"
#include "ui/wizard/ConnectionView.h"
#include "ui/wizard/ExecutionDashboardView.h"
#include "ui/wizard/RuleBuilderView.h"
#include "ui/wizard/SchemaSelectionView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utility>

namespace palvorenth::ui {
namespace {

using test::DialogAnswerer;

// Every test gets a private settings and credential store, so that the recent list and the passwords
// of the person running the tests are never touched.
class WizardContainerTest : public ::testing::Test {
protected:
    // The order matters: the temporary folder is checked before its path is exported, because a
    // failed QTemporaryDir has no usable path and the settings would then fall back to the real
    // home. A fatal assertion here keeps the test body from running. English is forced because
    // several tests compare literal texts such as the step badges.
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        qputenv("XDG_CONFIG_HOME", m_home.path().toUtf8());
        ProfileXmlManager::setCredentialStore(std::make_shared<InMemoryCredentialStore>());
        I18n::setLocale(I18n::LOCALE_EN);
    }
    // The store and the hooks are static and outlive the fixture. The hooks hold lambdas that
    // capture test locals and the fixture by reference, so leaving one installed would let a later
    // test call into destroyed objects.
    void TearDown() override {
        ProfileXmlManager::setCredentialStore(nullptr);
        UiSeams::reset();
    }

    // The schema step with structure and data off and only views to copy needs no table.
    static void onlyViews(WizardContainer &wizard) {
        // Of the six flags after the conflict mode, the first three are structure, data and views.
        // The result also differs from a new wizard's settings, so many tests call this simply to
        // make the wizard count as edited.
        wizard.schemaView()->applySettings(ConflictMode::DROP_AND_RECREATE, false, false, true, false, false, false,
                                           QStringList(), QStringList(), QStringList(), QStringList(), QStringList(),
                                           QString());
    }

    // Builds a path and creates nothing, so it serves equally for files to be saved, files that
    // are mere labels and files that must be missing.
    QString file(const QString &name) const { return QDir(m_home.path()).filePath(name); }

    // Removes the folder and every profile saved in it when the fixture is destroyed, which
    // happens after TearDown.
    QTemporaryDir m_home;
};

// Repeated .quorel endings collapse to one, whatever their number, and any other ending gets
// .quorel appended. The exception is .xml, matched in lower case: plan.xml stays as it is, while
// plan.XML becomes plan.XML.quorel.
TEST_F(WizardContainerTest, ChosenSavePathsAreNormalised) {
    const struct {
        const char *chosen;
        const char *saved;
    } cases[] = {
        {"/p/plan.quorel", "/p/plan.quorel"},
        {"/p/plan.quorel.quorel", "/p/plan.quorel"},
        {"/p/plan.quorel.quorel.quorel", "/p/plan.quorel"},
        {"/p/plan.txt", "/p/plan.txt.quorel"},
        {"/p/plan.XML", "/p/plan.XML.quorel"},
        {"/p/plan.xml", "/p/plan.xml"},
        {"/p/plan", "/p/plan.quorel"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(WizardContainer::normaliseProfilePath(QString::fromUtf8(c.chosen)), QString::fromUtf8(c.saved))
            << c.chosen;
    }
}

// The file path wins over the second argument: nightly.QUOREL gives nightly and "a -> b" is
// ignored. Without a path the second argument is used, also stripped of its ending, and a blank
// one gives way to a fixed name. Unlike the save path rule, the ending is matched here in capitals
// too.
TEST_F(WizardContainerTest, SuggestedNamesDropTheProfileEnding) {
    EXPECT_EQ(WizardContainer::suggestedProfileName(QStringLiteral("/p/nightly.QUOREL"), QStringLiteral("a -> b")),
              QStringLiteral("nightly"));
    EXPECT_EQ(WizardContainer::suggestedProfileName(QStringLiteral("/p/nightly.xml"), QString()),
              QStringLiteral("nightly"));
    EXPECT_EQ(WizardContainer::suggestedProfileName(QString(), QStringLiteral("sales -> stage.quorel")),
              QStringLiteral("sales -> stage"));
    EXPECT_EQ(WizardContainer::suggestedProfileName(QString(), QStringLiteral("   ")),
              QStringLiteral("palvorenth_profile"));
}

TEST_F(WizardContainerTest, FirstStepShowsItsBadgeAndButtons) {
    WizardContainer wizard;
    // QWidget::isVisible is true only when the ancestors are shown as well, so tests that check
    // visibility have to show the wizard first. Without this, the checks for hidden widgets would
    // pass for the wrong reason.
    wizard.show();
    EXPECT_EQ(wizard.getCurrentStep(), 0);
    EXPECT_EQ(wizard.stepBadge()->text(), QStringLiteral("STEP 01/06 // 1. Connections"));
    EXPECT_FALSE(wizard.backButton()->isEnabled());
    EXPECT_TRUE(wizard.nextButton()->isVisible());
    EXPECT_EQ(wizard.nextButton()->text(), I18n::get(QStringLiteral("wizard.btn.next")));
    EXPECT_FALSE(wizard.consoleToggle()->isVisible());
}

TEST_F(WizardContainerTest, StepsShowTheirButtonsAndLabels) {
    WizardContainer wizard;
    wizard.show();
    // Steps count from 0 and badges from 1, so step 3 reads "STEP 04/06 // 4. ...". A null nextKey
    // marks the steps whose next button is hidden, where its text is not checked.
    const struct {
        int step;
        bool backVisible;
        bool nextVisible;
        const char *nextKey;
        const char *badge;
    } cases[] = {
        {1, true, true, "wizard.btn.next", "STEP 02/06 // 2. Schema & Tables"},
        {2, true, true, "wizard.btn.next", "STEP 03/06 // 3. Filter Rules"},
        {3, true, true, "wizard.btn.proceed", "STEP 04/06 // 4. Pre-Flight Summary"},
        {4, true, false, nullptr, "STEP 05/06 // 5. Replication"},
        {5, false, false, nullptr, "STEP 06/06 // 6. Summary"},
    };
    for (const auto &c : cases) {
        wizard.goToStep(c.step);
        EXPECT_EQ(wizard.getCurrentStep(), c.step);
        EXPECT_EQ(wizard.backButton()->isVisible(), c.backVisible) << c.step;
        // Enabled and visible are separate states: on the last step the back button is hidden and
        // still enabled. Step 0 is the reverse case, where it is disabled.
        EXPECT_TRUE(wizard.backButton()->isEnabled()) << c.step;
        EXPECT_EQ(wizard.nextButton()->isVisible(), c.nextVisible) << c.step;
        if (c.nextKey) {
            EXPECT_EQ(wizard.nextButton()->text(), I18n::get(QString::fromLatin1(c.nextKey))) << c.step;
        }
        EXPECT_EQ(wizard.stepBadge()->text(), QString::fromUtf8(c.badge));
        EXPECT_TRUE(wizard.consoleToggle()->isVisible()) << c.step;
    }
    // Steps outside 0 to 5 are ignored, not clamped. The call with -1 proves it: clamping would
    // have moved the wizard to 0, yet it stays on 5, where the loop left it.
    wizard.goToStep(6);
    wizard.goToStep(-1);
    EXPECT_EQ(wizard.getCurrentStep(), 5);
}

TEST_F(WizardContainerTest, SchemaStepChecksItsScope) {
    WizardContainer wizard;
    wizard.show();
    // goToStep moves without validating, which is how the tests reach a step directly. Validation
    // belongs to goNext: a refused move leaves the step unchanged and puts the reason in the
    // validation label.
    wizard.goToStep(1);
    // Nothing to copy at all.
    wizard.schemaView()->applySettings(ConflictMode::DROP_AND_RECREATE, false, false, false, false, false, false,
                                       QStringList(), QStringList(), QStringList(), QStringList(), QStringList(),
                                       QString());
    wizard.goNext();
    EXPECT_EQ(wizard.getCurrentStep(), 1);
    EXPECT_EQ(wizard.validationLabel()->text(), I18n::get(QStringLiteral("wizard.val.no_scope_selected")));
    // Structure without a table.
    wizard.schemaView()->applySettings(ConflictMode::DROP_AND_RECREATE, true, false, false, false, false, false,
                                       QStringList(), QStringList(), QStringList(), QStringList(), QStringList(),
                                       QString());
    wizard.goNext();
    EXPECT_EQ(wizard.getCurrentStep(), 1);
    EXPECT_EQ(wizard.validationLabel()->text(), I18n::get(QStringLiteral("wizard.val.table_required")));
    // Only views: no table needed, and with data off the rule step is skipped both ways.
    onlyViews(wizard);
    // With data off, step 2 has nothing to filter, so goNext goes from 1 to 3 and goBack from 3 to
    // 1. The successful move must also clear the message left by the refused attempt before it.
    wizard.goNext();
    EXPECT_EQ(wizard.getCurrentStep(), 3);
    EXPECT_TRUE(wizard.validationLabel()->text().isEmpty());
    wizard.goBack();
    EXPECT_EQ(wizard.getCurrentStep(), 1);
}

TEST_F(WizardContainerTest, ConsoleToggleHidesAndShowsTheConsole) {
    WizardContainer wizard;
    wizard.show();
    // Any step but the first would do: on step 0 the toggle is hidden and the console is shown
    // regardless of the choice.
    wizard.goToStep(2);
    EXPECT_EQ(wizard.consoleToggle()->text(), I18n::get(QStringLiteral("console.toggle.hide")));
    wizard.consoleToggle()->click();
    EXPECT_FALSE(wizard.isConsoleVisible());
    EXPECT_FALSE(wizard.consoleView()->isVisible());
    EXPECT_EQ(wizard.consoleToggle()->text(), I18n::get(QStringLiteral("console.toggle.show")));
    // The first step always shows it.
    wizard.goToStep(0);
    EXPECT_TRUE(wizard.consoleView()->isVisible());
    // Coming back hides the console again, so step 0 overrides the user's choice without
    // overwriting it.
    wizard.goToStep(2);
    EXPECT_FALSE(wizard.consoleView()->isVisible());
    wizard.toggleConsoleVisibility();
    EXPECT_TRUE(wizard.consoleView()->isVisible());
}

// After the first step the console starts folded to its header line, so that the step's list has the height;
// unfolded it takes its share again, and the first step shows its lines whatever the fold.
TEST_F(WizardContainerTest, TheConsoleStartsFoldedAfterTheFirstStep) {
    WizardContainer wizard;
    wizard.resize(1180, 700);
    wizard.show();
    GlobalConsoleView *console = wizard.consoleView();
    EXPECT_FALSE(console->isFolded());
    wizard.goToStep(1);
    EXPECT_TRUE(console->isFolded());
    // The folded state flips at once, but the height follows when the layout has been processed,
    // so it is awaited and not read directly. The folded height is then kept as the base for the
    // next comparison.
    EXPECT_TRUE(test::waitFor([console] { return console->height() == console->minimumSizeHint().height(); }))
        << console->height();
    const int folded = console->height();
    console->findChild<QPushButton *>(QStringLiteral("consoleFoldButton"))->click();
    EXPECT_FALSE(console->isFolded());
    // The margin of 40 pixels asks for real growth and not a small layout shift: a folded height
    // of 30 would need more than 70 to pass.
    EXPECT_TRUE(test::waitFor([console, folded] { return console->height() > folded + 40; })) << console->height();
    // Folded again before going to step 0, so that the unfolded state found there is the step's
    // own doing and not a leftover. Step 3 then shows that the fold was remembered.
    console->findChild<QPushButton *>(QStringLiteral("consoleFoldButton"))->click();
    wizard.goToStep(0);
    EXPECT_FALSE(console->isFolded());
    wizard.goToStep(3);
    EXPECT_TRUE(console->isFolded());
}

// The run's step shows one console at a time: the window's own, or, while it is hidden, the run's log.
TEST_F(WizardContainerTest, TheRunStepShowsOneConsoleAtATime) {
    WizardContainer wizard;
    wizard.show();
    wizard.goToStep(4);
    // Looks the widget up by object name inside the dashboard, where findChild yields null if the
    // name changes. The fatal check below stops the test before such a null is dereferenced.
    const auto runLog = [&wizard] { return wizard.dashboardView()->findChild<QWidget *>(QStringLiteral("logCard")); };
    ASSERT_NE(runLog(), nullptr);
    EXPECT_TRUE(wizard.consoleView()->isVisible());
    EXPECT_FALSE(runLog()->isVisible());
    wizard.toggleConsoleVisibility();
    EXPECT_FALSE(wizard.consoleView()->isVisible());
    EXPECT_TRUE(runLog()->isVisible());
    wizard.toggleConsoleVisibility();
    EXPECT_TRUE(wizard.consoleView()->isVisible());
    EXPECT_FALSE(runLog()->isVisible());
}

TEST_F(WizardContainerTest, HelpFollowsTheStepAndClosesOnASecondAsk) {
    WizardContainer wizard;
    wizard.show();
    wizard.toggleHelpPanel();
    EXPECT_TRUE(wizard.isHelpOpen());
    // An open panel follows the wizard's step. Asking for the step it already shows closes it,
    // which is why openHelpForStep(2) works as a toggle here.
    wizard.goToStep(2);
    EXPECT_EQ(wizard.helpPanel()->getCurrentStepIndex(), 2);
    wizard.openHelpForStep(2);
    EXPECT_FALSE(wizard.isHelpOpen());
    // Help can show another step than the wizard's own: the panel opens at 4 while the wizard is
    // still on 2.
    wizard.openHelpForStep(4);
    EXPECT_TRUE(wizard.isHelpOpen());
    EXPECT_EQ(wizard.helpPanel()->getCurrentStepIndex(), 4);
}

TEST_F(WizardContainerTest, StartAndLoadedProfilesAreCleanUntilEdited) {
    WizardContainer wizard;
    EXPECT_FALSE(wizard.hasUnsavedChanges());
    onlyViews(wizard);
    EXPECT_TRUE(wizard.hasUnsavedChanges());

    // The snapshot has triggers off, since onlyViews cleared them. Switching them on in the copy
    // makes it visible that applyProfile really pushes the profile into the schema view, and does
    // not just reset the unsaved state.
    FullProfileConfig profile = wizard.buildCurrentProfile();
    profile.setCopyTriggers(true);
    // The path is recorded as the current file but not opened, as no such file exists in this
    // test. Applying a profile also sets the new clean state, which later edits are measured
    // against.
    wizard.applyProfile(profile, file(QStringLiteral("loaded.quorel")));
    EXPECT_FALSE(wizard.hasUnsavedChanges());
    EXPECT_EQ(wizard.getCurrentProfileFile(), file(QStringLiteral("loaded.quorel")));
    EXPECT_TRUE(wizard.schemaView()->isCopyTriggers());
    // The conflict mode now differs from that of the loaded profile, which is enough to count as
    // an edit.
    wizard.schemaView()->applySettings(ConflictMode::SKIP_EXISTING, false, false, true, false, true, false,
                                       QStringList(), QStringList(), QStringList(), QStringList(), QStringList(),
                                       QString());
    EXPECT_TRUE(wizard.hasUnsavedChanges());
}

// The workers' setting of the options card goes into the profile and comes back from it; a new profile has one.
TEST_F(WizardContainerTest, WorkersSettingRoundTripsThroughTheProfile) {
    WizardContainer wizard;
    EXPECT_EQ(wizard.schemaView()->getJobs(), 1);
    FullProfileConfig profile = wizard.buildCurrentProfile();
    // The value 4 travels from the profile into the view and leaves the wizard clean, whereas
    // setJobs on the view is an edit by the user. The 2 is then read back from the view by
    // buildCurrentProfile, and a reset returns to 1.
    profile.setJobs(4);
    wizard.applyProfile(profile, file(QStringLiteral("workers.quorel")));
    EXPECT_EQ(wizard.schemaView()->getJobs(), 4);
    EXPECT_FALSE(wizard.hasUnsavedChanges());
    wizard.schemaView()->setJobs(2);
    EXPECT_TRUE(wizard.hasUnsavedChanges());
    EXPECT_EQ(wizard.buildCurrentProfile().getJobs(), 2);
    wizard.resetToNewProfile();
    EXPECT_EQ(wizard.schemaView()->getJobs(), 1);
}

TEST_F(WizardContainerTest, NewProfileRestoresTheDefaults) {
    WizardContainer wizard;
    // At start all six flags are on; after New Profile triggers are off.
    EXPECT_TRUE(wizard.schemaView()->isCopyTriggers());
    // Step, settings and file are all moved away from their defaults first, so that each check
    // below can fail if the reset forgets one of them.
    wizard.goToStep(3);
    onlyViews(wizard);
    wizard.setCurrentProfileFile(file(QStringLiteral("old.quorel")));
    wizard.resetToNewProfile();
    EXPECT_EQ(wizard.getCurrentStep(), 0);
    EXPECT_TRUE(wizard.getCurrentProfileFile().isEmpty());
    EXPECT_TRUE(wizard.schemaView()->isCopyStructure());
    EXPECT_TRUE(wizard.schemaView()->isCopyData());
    EXPECT_FALSE(wizard.schemaView()->isCopyTriggers());
    EXPECT_TRUE(wizard.schemaView()->isCopyRoutines());
    // The defaults restored here differ from those at start, where triggers are on, so the clean
    // state must be taken anew after the reset and not carried over from construction.
    EXPECT_FALSE(wizard.hasUnsavedChanges());
}

TEST_F(WizardContainerTest, SaveAsWritesTheNormalisedFileAndCleansTheTask) {
    WizardContainer wizard;
    onlyViews(wizard);
    QString suggested;
    // The third argument is the name offered to the user, captured to compare with the profile's
    // own name. The answer carries a doubled ending on purpose: the wizard has to normalise it
    // before writing, so the file on disk and the recorded path are both plan.quorel.
    UiSeams::setChooseSaveFile([&](QWidget *, const QString &, const QString &start, const QString &) {
        suggested = start;
        return file(QStringLiteral("plan.quorel.quorel"));
    });
    ASSERT_TRUE(wizard.saveProfileAs());
    EXPECT_EQ(wizard.getCurrentProfileFile(), file(QStringLiteral("plan.quorel")));
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("plan.quorel"))));
    EXPECT_FALSE(wizard.hasUnsavedChanges());
    EXPECT_EQ(suggested, wizard.buildCurrentProfile().getProfileName());

    // Reopened, the file gives the same task back.
    const FullProfileConfig reloaded = ProfileXmlManager::loadProfile(file(QStringLiteral("plan.quorel")));
    EXPECT_TRUE(reloaded.isCopyViews());
    EXPECT_FALSE(reloaded.isCopyData());

    // A cancelled chooser saves nothing.
    UiSeams::setChooseSaveFile([](QWidget *, const QString &, const QString &, const QString &) { return QString(); });
    // Forgetting the file leaves a direct save without a target, so it has to ask the chooser. An
    // empty path is the chooser's way of saying cancelled, and the save then reports false.
    wizard.setCurrentProfileFile(QString());
    EXPECT_FALSE(wizard.saveProfileDirect());
}

// The unsaved-changes prompt: which button runs the pending action and what the call answers.
TEST_F(WizardContainerTest, UnsavedChangesPromptAnswers) {
    const struct {
        const char *button; // the bundle key of the button pressed; null closes the box
        bool chooserGivesAFile;
        bool proceeds;
        bool returns;
    } cases[] = {
        {"dialog.unsaved.dont_save", false, true, true},
        {"dialog.unsaved.cancel", false, false, false},
        {nullptr, false, false, false},
        {"dialog.unsaved.save", true, true, true},
        {"dialog.unsaved.save", false, false, false}, // save chosen, then the chooser cancelled
    };
    for (const auto &c : cases) {
        // A new wizard for each case, because a save or an answer in one case would change the
        // unsaved state of the next.
        WizardContainer wizard;
        onlyViews(wizard);
        UiSeams::setChooseSaveFile([&](QWidget *, const QString &, const QString &, const QString &) {
            return c.chooserGivesAFile ? file(QStringLiteral("prompt.quorel")) : QString();
        });
        // The answerer must exist before the prompt is called: promptSaveIfModified returns its
        // answer only after the box is closed, so nothing after the call could press a button.
        DialogAnswerer answer([&](QDialog &dialog) {
            auto &box = static_cast<QMessageBox &>(dialog);
            EXPECT_EQ(box.windowTitle(), I18n::get(QStringLiteral("dialog.unsaved.title")));
            if (!c.button) {
                dialog.reject();
                return;
            }
            // Buttons are found by their translated text, so the keys in the table must name the
            // texts the prompt really uses. If none matched, nothing would be clicked.
            for (QAbstractButton *button : box.buttons()) {
                if (button->text() == I18n::get(QString::fromLatin1(c.button)))
                    button->click();
            }
        });
        bool proceeded = false;
        EXPECT_EQ(wizard.promptSaveIfModified([&] { proceeded = true; }), c.returns) << (c.button ? c.button : "close");
        EXPECT_EQ(proceeded, c.proceeds) << (c.button ? c.button : "close");
        // Exactly one box per case, so cancelling the chooser after Save gives up quietly and does
        // not ask a second time. In that case the pending action must not run, as the changes are
        // still unsaved.
        EXPECT_EQ(answer.count(), 1);
    }
    // Without changes nothing is asked.
    WizardContainer clean;
    DialogAnswerer never([](QDialog &) { ADD_FAILURE() << "asked without changes"; });
    bool proceeded = false;
    EXPECT_TRUE(clean.promptSaveIfModified([&] { proceeded = true; }));
    EXPECT_TRUE(proceeded);
}

TEST_F(WizardContainerTest, RerunProfileOpensAtTheSummary) {
    WizardContainer wizard;
    onlyViews(wizard);
    UiSeams::setChooseSaveFile([&](QWidget *, const QString &, const QString &, const QString &) {
        return file(QStringLiteral("rerun.quorel"));
    });
    ASSERT_TRUE(wizard.saveProfileAs());
    // The reset clears the step, the file and the settings, so everything checked after the
    // reopening has come from the file. The data flag shows it: the reset turns it on and the
    // profile turns it off.
    wizard.resetToNewProfile();
    wizard.openRerunProfile(file(QStringLiteral("rerun.quorel")));
    EXPECT_EQ(wizard.getCurrentStep(), 3);
    EXPECT_EQ(wizard.getCurrentProfileFile(), file(QStringLiteral("rerun.quorel")));
    EXPECT_FALSE(wizard.schemaView()->isCopyData());

    // A file that cannot be read says so in a box and leaves the wizard where it was.
    QString shown;
    // The title is recorded before the box is closed, and closing it lets openRerunProfile return.
    // The step expected afterwards is 3, left by the successful reopening above.
    DialogAnswerer answer([&](QDialog &dialog) {
        shown = dialog.windowTitle();
        dialog.reject();
    });
    wizard.openRerunProfile(file(QStringLiteral("missing.quorel")));
    EXPECT_EQ(shown, QStringLiteral("Error Loading Rerun Profile"));
    EXPECT_EQ(wizard.getCurrentStep(), 3);
}

// Load & Rerun on a machine whose credential store does not hold the profile's passwords: the wizard says
// so on the connection step instead of jumping to the summary with empty passwords.
TEST_F(WizardContainerTest, RerunProfileWithoutItsPasswordsAsksForThemFirst) {
    WizardContainer wizard;
    onlyViews(wizard);
    const ConnectionConfig source(DatabaseType::POSTGRESQL, QStringLiteral("db1"), 5432, QStringLiteral("erp"),
                                  QStringLiteral("erp"), QStringLiteral("reader"), QStringLiteral("s3cret"));
    // Source and target share a password and differ in host, so either side can be checked against
    // the same literal.
    ConnectionConfig target = source;
    target.setHost(QStringLiteral("db2"));
    wizard.connectionView()->applyConfig(source, target, DatabaseType::POSTGRESQL);
    const QString rerun = file(QStringLiteral("rerun.quorel"));
    UiSeams::setChooseSaveFile([&](QWidget *, const QString &, const QString &, const QString &) { return rerun; });
    ASSERT_TRUE(wizard.saveProfileAs());

    // The store kept them: the rerun opens at the summary.
    wizard.openRerunProfile(rerun);
    EXPECT_EQ(wizard.getCurrentStep(), 3);
    EXPECT_EQ(wizard.connectionView()->getTargetConfig().getPassword(), QStringLiteral("s3cret"));

    // A store without them: the first step asks.
    ProfileXmlManager::setCredentialStore(std::make_shared<InMemoryCredentialStore>());
    wizard.openRerunProfile(rerun);
    EXPECT_EQ(wizard.getCurrentStep(), 0);
    EXPECT_EQ(wizard.validationLabel()->text(), I18n::get(QStringLiteral("wizard.val.password_missing")));
    // Empty means the old password was cleared from the field by the reopening. Keeping it would
    // pair this profile with a password its store does not know.
    EXPECT_TRUE(wizard.connectionView()->getSourceConfig().getPassword().isEmpty());
}

// A credential store that answers only when told, as the system store answers some time after it is asked.
class SlowCredentialStore : public InMemoryCredentialStore {
public:
    // Queues the request and returns, so done runs later, inside answerAll. The window between the
    // two is what the test examines.
    void readAsync(const QString &key, Done done) override { m_pending.append({key, std::move(done)}); }
    int pending() const { return static_cast<int>(m_pending.size()); }
    void answerAll() {
        // The queue is taken out before any callback runs, so a callback that asks for another
        // password appends to the new empty list and not to the one being iterated. Such a request
        // waits for the next answerAll.
        const auto pending = std::exchange(m_pending, {});
        for (const auto &[key, done] : pending)
            done(read(key));
    }

private:
    // Unanswered requests in the order they were made, each with the callback that is owed its
    // result.
    QList<std::pair<QString, Done>> m_pending;
};

// Opening a profile never waits for the credential store: both passwords are asked for at once and fill the
// connection step when they arrive, without counting as an edit; a password typed meanwhile stays.
TEST_F(WizardContainerTest, StoredPasswordsArriveAfterTheProfileOpens) {
    const QString saved = file(QStringLiteral("slow.quorel"));
    {
        WizardContainer first;
        const ConnectionConfig source(DatabaseType::POSTGRESQL, QStringLiteral("db1"), 5432, QStringLiteral("erp"),
                                      QStringLiteral("erp"), QStringLiteral("reader"), QStringLiteral("s3cret"));
        ConnectionConfig target = source;
        target.setHost(QStringLiteral("db2"));
        // A different password per side, so that answers delivered to the wrong side would be
        // noticed.
        target.setPassword(QStringLiteral("t4rget"));
        first.connectionView()->applyConfig(source, target, DatabaseType::POSTGRESQL);
        UiSeams::setChooseSaveFile([&](QWidget *, const QString &, const QString &, const QString &) { return saved; });
        ASSERT_TRUE(first.saveProfileAs());
    }
    // Holds on to the store that received the passwords at saving. The loop below installs other
    // stores, and without this reference the original could be destroyed before the second pass
    // reads from it.
    const std::shared_ptr<CredentialStore> kept = ProfileXmlManager::credentialStore();
    for (const bool typedMeanwhile : {false, true}) {
        auto slow = std::make_shared<SlowCredentialStore>();
        // The keys are built from the canonical path, which QFileInfo returns empty for a missing
        // file, so the profile must have been saved before this point.
        for (const QString &key :
             {ProfileXmlManager::credentialKey(QFileInfo(saved).canonicalFilePath(), ProfileXmlManager::Side::Source),
              ProfileXmlManager::credentialKey(QFileInfo(saved).canonicalFilePath(),
                                               ProfileXmlManager::Side::Target)}) {
            slow->write(key, kept->read(key).secret);
        }
        ProfileXmlManager::setCredentialStore(slow);
        WizardContainer wizard;
        // InBackground loads the profile without waiting for the passwords. Two queued requests
        // with an empty password and a filled user name show that the connection step is usable
        // while the store has yet to answer.
        wizard.applyProfile(ProfileXmlManager::loadProfileStrict(saved, ProfileXmlManager::StoreAccess::InBackground),
                            saved);
        EXPECT_EQ(slow->pending(), 2) << "both sides asked at once";
        EXPECT_TRUE(wizard.connectionView()->getSourceConfig().getPassword().isEmpty());
        EXPECT_EQ(wizard.connectionView()->getSourceConfig().getUsername(), QStringLiteral("reader"));
        if (typedMeanwhile) {
            wizard.connectionView()
                ->field(ConnectionView::Side::Source, QStringLiteral("password"))
                ->setText(QStringLiteral("typed"));
        }
        slow->answerAll();
        // In the first pass the source gets s3cret and the wizard stays clean. In the second,
        // "typed" survives the late answer and counts as an edit, while the target, which nobody
        // touched, still receives its own password.
        EXPECT_EQ(wizard.connectionView()->getSourceConfig().getPassword(),
                  typedMeanwhile ? QStringLiteral("typed") : QStringLiteral("s3cret"));
        EXPECT_EQ(wizard.connectionView()->getTargetConfig().getPassword(), QStringLiteral("t4rget"));
        EXPECT_EQ(wizard.hasUnsavedChanges(), typedMeanwhile);
    }
}

// A rerun profile of tables the wizard has not listed (a fresh start, or another source): the schema step
// fetches them first, with the profile's selection, instead of a summary with no table.
TEST_F(WizardContainerTest, RerunProfileOfTablesNotListedFetchesThemFirst) {
    QString why;
    auto fixture = palvorenth::test::CaseSchemaFixture::create(DatabaseType::POSTGRESQL, &why);
    // A null fixture means the database could not be prepared, and the reason is in why. The test
    // is then skipped and not failed, so the suite also runs without a server.
    if (!fixture)
        GTEST_SKIP() << why.toStdString();
    const QString rerun = file(QStringLiteral("rerun-tables.quorel"));
    {
        WizardContainer author;
        author.connectionView()->applyConfig(fixture->sourceConfig(), fixture->targetConfig(),
                                             DatabaseType::POSTGRESQL);
        // The table is given by name alone, as this wizard has not fetched any list. Saving must
        // carry that pending name into the file, although no listed table matches it yet.
        author.schemaView()->applySettings(ConflictMode::TRUNCATE_ONLY, true, true, false, false, false, false,
                                           {QStringLiteral("case_receipt")}, {}, {}, {}, {}, QString());
        UiSeams::setChooseSaveFile([&](QWidget *, const QString &, const QString &, const QString &) { return rerun; });
        ASSERT_TRUE(author.saveProfileAs());
        EXPECT_EQ(ProfileXmlManager::loadProfile(rerun).getSelectedTableNames(),
                  QStringList{QStringLiteral("case_receipt")})
            << "saved before any fetch, the profile keeps its tables";
    }
    // A separate wizard, so nothing the author wizard knew can help. The profile copies structure
    // and data and thus needs a table, which is why it opens at step 1 and not at the summary.
    WizardContainer wizard;
    wizard.openRerunProfile(rerun);
    EXPECT_EQ(wizard.getCurrentStep(), 1);
    ASSERT_TRUE(test::waitFor([&] { return wizard.schemaView()->hasSelectedTables(); }, 30000));
    // Fatal on purpose: calling front() on an empty list is undefined, so the test must stop here
    // if the selection is missing.
    ASSERT_EQ(wizard.schemaView()->getSelectedTables().size(), 1);
    EXPECT_EQ(wizard.schemaView()->getSelectedTables().front().getTableName(), QStringLiteral("case_receipt"));
    // The selection can appear while fetch tasks are still running. They are given time to finish
    // before the pools are closed, so that no connection is taken away from a task in use.
    test::waitFor([] { return SchemaSelectionView::runningFetchTasks() == 0; }, 30000);
    ConnectionManager::closeAllPools();
}

// Next on the first step tests both connections on the real servers before it moves on.
TEST_F(WizardContainerTest, NextFromConnectionsTestsThemFirst) {
    QString why;
    auto fixture = palvorenth::test::CaseSchemaFixture::create(DatabaseType::POSTGRESQL, &why);
    if (!fixture)
        GTEST_SKIP() << why.toStdString();
    WizardContainer wizard;
    wizard.show();

    // One side that fails is enough to hold the wizard back: the target is valid here.
    wizard.connectionView()->applyConfig(fixture->configFor(fixture->sourceSchema(), QStringLiteral("wrong")),
                                         fixture->targetConfig(), DatabaseType::POSTGRESQL);
    wizard.goNext();
    // goNext returns before the servers have answered, so the outcome is awaited through the
    // label.
    ASSERT_TRUE(test::waitFor([&] { return !wizard.validationLabel()->text().isEmpty(); }, 30000));
    EXPECT_EQ(wizard.validationLabel()->text(), I18n::get(QStringLiteral("wizard.val.conn_failed")));
    EXPECT_EQ(wizard.getCurrentStep(), 0);

    // Both sides then pass their own tests: the failure line goes, it no longer holds.
    wizard.connectionView()->applyConfig(fixture->sourceConfig(), fixture->targetConfig(), DatabaseType::POSTGRESQL);
    // Testing the sides one by one clears the old message but does not advance. Moving on remains
    // the job of goNext, which is why the step is still 0 until it is called.
    wizard.connectionView()->testSide(ConnectionView::Side::Source);
    wizard.connectionView()->testSide(ConnectionView::Side::Target);
    ASSERT_TRUE(test::waitFor([&] { return wizard.connectionView()->isConnectionTestedAndValid(); }, 30000));
    EXPECT_EQ(wizard.validationLabel()->text(), QString());
    EXPECT_EQ(wizard.getCurrentStep(), 0);
    wizard.goNext();
    ASSERT_TRUE(test::waitFor([&] { return wizard.getCurrentStep() == 1; }, 30000));
    EXPECT_TRUE(wizard.connectionView()->isConnectionTestedAndValid());
}

// A test started for older settings cannot move the wizard on: the settings change while it runs.
TEST_F(WizardContainerTest, StaleConnectionTestCannotAdvance) {
    QString why;
    auto fixture = palvorenth::test::CaseSchemaFixture::create(DatabaseType::POSTGRESQL, &why);
    if (!fixture)
        GTEST_SKIP() << why.toStdString();
    WizardContainer wizard;
    wizard.show();
    wizard.connectionView()->applyConfig(fixture->sourceConfig(), fixture->targetConfig(), DatabaseType::POSTGRESQL);
    wizard.goNext();
    // The same values are applied again, so what makes the running test stale is the act of
    // applying and not a difference in content.
    wizard.connectionView()->applyConfig(fixture->sourceConfig(), fixture->targetConfig(), DatabaseType::POSTGRESQL);
    // There is no event to wait for when something must not happen. qWait keeps the event loop
    // running for three seconds, so a late result can be delivered and has its chance to move the
    // wizard, which a plain sleep would prevent.
    QTest::qWait(3000);
    EXPECT_EQ(wizard.getCurrentStep(), 0);
}

} // namespace
} // namespace palvorenth::ui
