#include "UiTestHelpers.h"
#include "i18n/I18n.h"
#include "profile/InMemoryCredentialStore.h"
#include "profile/ProfileXmlManager.h"
#include "support/db/CaseSchemaFixture.h"
#include "ui/MainWindow.h"
#include "ui/util/BackgroundTasks.h"
#include "ui/wizard/ConnectionView.h"
#include "ui/wizard/ExecutionDashboardView.h"
#include "ui/wizard/SchemaSelectionView.h"
#include "ui/wizard/WizardContainer.h"
#include "ui/wizard/WorkingSummaryView.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace palvorenth::ui {
namespace {

// The whole wizard in one window, as a user goes through it on PostgreSQL: connections, fetch, the rule
// step's built-in rule, a dry run, the run itself, the ending step, then the task saved and opened again.
TEST(WizardEndToEndTest, CopiesTheRuleRowsFromStartToEndingAndReopensTheSavedProfile) {
    QString why;
    auto fixture = palvorenth::test::CaseSchemaFixture::create(DatabaseType::POSTGRESQL, &why);
    if (!fixture)
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    ProfileXmlManager::setCredentialStore(std::make_shared<InMemoryCredentialStore>());
    I18n::setLocale(I18n::LOCALE_EN);
    // Any box that opens (an error prompt, an alert) would stop a person; here it is answered and counted.
    QStringList boxes;
    palvorenth::ui::test::DialogAnswerer answer([&](QDialog &dialog) {
        boxes << dialog.windowTitle();
        dialog.reject();
    });

    MainWindow window;
    window.show();
    WizardContainer &wizard = *window.wizard();

    // Step 1: Next tests both connections before moving on.
    wizard.connectionView()->applyConfig(fixture->sourceConfig(), fixture->targetConfig(), DatabaseType::POSTGRESQL);
    wizard.goNext();
    ASSERT_TRUE(palvorenth::ui::test::waitFor([&] { return wizard.getCurrentStep() == 1; }, 30000));

    // Step 2: the three tables, all selected; the other kinds are never fetched, so the run copies them all.
    wizard.schemaView()->fetchTables();
    ASSERT_TRUE(palvorenth::ui::test::waitFor(
        [&] {
            return wizard.schemaView()->getAllLoadedTables().size() == 3 &&
                   SchemaSelectionView::runningFetchTasks() == 0;
        },
        30000));
    EXPECT_EQ(wizard.schemaView()->getSelectedTables().size(), 3);
    wizard.goNext();
    ASSERT_EQ(wizard.getCurrentStep(), 2);

    // Steps 3 and 4: the built-in rule (RECV_NO and CASE_NO ending in /2026) and its dry run.
    wizard.goNext();
    ASSERT_EQ(wizard.getCurrentStep(), 3);
    wizard.summaryView()->runDryRun();
    ASSERT_TRUE(palvorenth::ui::test::waitFor([&] { return !wizard.summaryView()->isDryRunning(); }, 60000));
    EXPECT_FALSE(wizard.summaryView()->isDryRunStatusFailure())
        << wizard.summaryView()->dryRunStatusText().toStdString();

    // Steps 5 and 6: the run, then the ending step.
    wizard.goNext();
    ASSERT_EQ(wizard.getCurrentStep(), 4);
    wizard.dashboardView()->startButton()->click();
    ASSERT_TRUE(palvorenth::ui::test::waitFor([&] { return wizard.getCurrentStep() == 5; }, 120000))
        << wizard.dashboardView()->logText().toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QStringLiteral(", ")).toStdString();

    fixture->expectTargetHoldsRuleRows();
    const QString s = fixture->sourceSchema();
    const QString t = fixture->targetSchema();

    // Save the task as a profile and open it again: the same task, clean until edited.
    const QString file = QDir(home.path()).filePath(QStringLiteral("refresh.quorel"));
    UiSeams::setChooseSaveFile([&](QWidget *, const QString &, const QString &, const QString &) { return file; });
    ASSERT_TRUE(wizard.saveProfileDirect());
    ASSERT_TRUE(QFile::exists(file));
    wizard.resetToNewProfile();
    EXPECT_EQ(wizard.connectionView()->getSelectedDatabaseType(), DatabaseType::ORACLE);
    wizard.applyProfile(ProfileXmlManager::loadProfile(file), file);
    EXPECT_EQ(wizard.connectionView()->getSelectedDatabaseType(), DatabaseType::POSTGRESQL);
    EXPECT_EQ(wizard.connectionView()->getSourceConfig().getSchemaName(), s);
    EXPECT_EQ(wizard.connectionView()->getTargetConfig().getSchemaName(), t);
    EXPECT_EQ(wizard.connectionView()->getSourceConfig().getPassword(), fixture->server().password);
    EXPECT_FALSE(wizard.hasUnsavedChanges());
    EXPECT_EQ(wizard.getCurrentProfileFile(), file);

    ProfileXmlManager::setCredentialStore(nullptr);
    palvorenth::ui::test::waitFor([] { return SchemaSelectionView::runningFetchTasks() == 0; }, 30000);
    palvorenth::ui::test::waitFor([] { return BackgroundTasks::runningInProcess() == 0; }, 20000);
}

} // namespace
} // namespace palvorenth::ui
