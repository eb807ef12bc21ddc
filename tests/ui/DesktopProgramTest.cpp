#include "DrivenProgram.h"
#include "UpdateStub.h"
#include "i18n/I18n.h"
#include "support/db/CaseSchemaFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace palvorenth::ui {
namespace {

using test::DrivenProgram;

// Generous limits: the machine that runs the suite may be busy with other work.
constexpr int SCENARIO_LIMIT_MS = 120000;
constexpr int EXIT_LIMIT_MS = 60000;

// Start-up as a user sees it, and the two ends of a close request: the window comes only after the splash
// has played its texts in order; Cancel on a changed task keeps the window; Don't Save ends with status 0.
TEST(DesktopProgramTest, StartsThroughTheSplashAndEndsWithStatusZero) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    DrivenProgram program(home.path());
    ASSERT_TRUE(program.start(QStringLiteral(R"(
wait mainWindow visible 60000
read mainWindow title
size mainWindow size
read profileStatusBadge badge
read stepBadge step
type source_host db-before-cancel
close mainWindow
answer Cancel
wait mainWindow visible
mark kept
read source_host host
close mainWindow
answer "Don't Save"
)")));
    ASSERT_TRUE(program.waitForScenario(SCENARIO_LIMIT_MS)) << program.report().toStdString();
    EXPECT_EQ(program.waitForExit(EXIT_LIMIT_MS), std::optional<int>(0)) << program.report().toStdString();

    const auto splashShown = program.firstLine(QStringLiteral("show"), QStringLiteral("splashScreen "));
    const auto splashHidden = program.firstLine(QStringLiteral("hide"), QStringLiteral("splashScreen "));
    const auto windowShown = program.firstLine(QStringLiteral("show"), QStringLiteral("mainWindow "));
    ASSERT_TRUE(splashShown && splashHidden && windowShown) << program.report().toStdString();

    // The status line: its first text as the splash appears, then the timeline's three, at their moments.
    struct Expect {
        int atMs;
        QString text;
    };
    const QList<Expect> expected = {{0, QStringLiteral("Initializing application...")},
                                    {300, QStringLiteral("Loading Prompt & IBM Plex Sans Thai fonts...")},
                                    {650, QString()}, // the drivers' line: only its place is fixed
                                    {1000, QStringLiteral("Ready to replicate")}};
    QList<DrivenProgram::Line> splash;
    for (const auto &line : program.lines()) {
        if (line.kind == QStringLiteral("splash"))
            splash.append(line);
    }
    ASSERT_EQ(splash.size(), expected.size()) << program.report().toStdString();
    for (qsizetype i = 0; i < splash.size(); ++i) {
        SCOPED_TRACE(i);
        if (!expected[i].text.isEmpty()) {
            EXPECT_EQ(splash[i].rest, expected[i].text);
        }
        const qint64 at = splash[i].ms - splashShown->ms;
        // Timers never fire early; a busy machine may make them late.
        EXPECT_GE(at, expected[i].atMs - 5);
        EXPECT_LE(at, expected[i].atMs + 1500);
        if (i > 0) {
            EXPECT_GT(splash[i].ms, splash[i - 1].ms);
        }
    }
    EXPECT_NE(splash[2].rest, splash[1].rest);
    EXPECT_GE(splashHidden->ms - splashShown->ms, 1250 - 5);
    EXPECT_GE(windowShown->ms, splashHidden->ms) << "the window is shown only after the splash closed";

    EXPECT_EQ(program.readValue(QStringLiteral("title")),
              QStringLiteral("Palvorenth — Precision Schema & Conditional Data Replication"));
    EXPECT_EQ(program.readValue(QStringLiteral("size")), QStringLiteral("1180x780 min 960x640"));
    EXPECT_EQ(program.readValue(QStringLiteral("badge")), QStringLiteral("● New Profile (Unsaved)"));
    EXPECT_EQ(program.readValue(QStringLiteral("step")), QStringLiteral("STEP 01/06 // 1. Connections"));
    // Cancel kept the window and the edit in it.
    EXPECT_EQ(program.readValue(QStringLiteral("host")), QStringLiteral("db-before-cancel"));
    EXPECT_TRUE(program.firstLine(QStringLiteral("quit")).has_value());
}

// The start-up language: a Thai system starts in Thai unless the start-up setting names another language.
TEST(DesktopProgramTest, StartsInThaiOnAThaiSystemUnlessTheSettingSaysOtherwise) {
    I18n::setLocale(I18n::LOCALE_TH);
    const QString thaiStep = QStringLiteral("STEP 01/06 // ") + I18n::get(QStringLiteral("wizard.step1"));
    const QString thaiTitle = I18n::get(QStringLiteral("app.title"));
    I18n::setLocale(I18n::LOCALE_EN);
    const QString englishStep = QStringLiteral("STEP 01/06 // ") + I18n::get(QStringLiteral("wizard.step1"));
    ASSERT_NE(thaiStep, englishStep);
    const struct {
        const char *setting;
        QString step;
    } cases[] = {{nullptr, thaiStep}, {"en", englishStep}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "no setting");
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        DrivenProgram program(home.path());
        program.setEnvironment(QStringLiteral("LANG"), QStringLiteral("th_TH.UTF-8"));
        program.setEnvironment(QStringLiteral("LC_ALL"), QStringLiteral("th_TH.UTF-8"));
        program.setEnvironment(QStringLiteral("LANGUAGE"), QString());
        program.setEnvironment(QStringLiteral("PALVORENTH_LANG"),
                               c.setting ? QString::fromLatin1(c.setting) : QString());
        ASSERT_TRUE(program.start(QStringLiteral(R"(
wait mainWindow visible 60000
read mainWindow title
read stepBadge step
close mainWindow
)")));
        ASSERT_TRUE(program.waitForScenario(SCENARIO_LIMIT_MS)) << program.report().toStdString();
        EXPECT_EQ(program.waitForExit(EXIT_LIMIT_MS), std::optional<int>(0)) << program.report().toStdString();
        EXPECT_EQ(program.readValue(QStringLiteral("step")), c.step);
        if (!c.setting) {
            EXPECT_EQ(program.readValue(QStringLiteral("title")), thaiTitle);
        }
    }
}

// The background update check asks once the window has been up for its delay, and a newer release is
// announced in its window.
TEST(DesktopProgramTest, ChecksForUpdatesInTheBackgroundAndAnnouncesANewerRelease) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    test::UpdateStub stub;
    stub.json("/version.json", R"({"latestVersion":"9.1.0","title":"Faster copies","description":"Details",)"
                               R"("downloads":{"linux_deb":"https://example.invalid/p.deb"}})");
    DrivenProgram program(home.path());
    program.setEnvironment(QStringLiteral("PALVORENTH_UPDATE_URL"), stub.url("/version.json"));
    program.setEnvironment(QStringLiteral("PALVORENTH_UPDATE_FALLBACK_URL"), stub.url("/version.json"));
    ASSERT_TRUE(program.start(QStringLiteral(R"(
wait mainWindow visible 60000
wait updateNotificationDialog visible 60000
read latestVersionBadge latest
click remindLaterButton
wait updateNotificationDialog hidden
close mainWindow
)")));
    qint64 askedAt = -1;
    ASSERT_TRUE(program.waitForScenario(SCENARIO_LIMIT_MS, [&] {
        if (askedAt < 0 && !stub.requests().isEmpty())
            askedAt = DrivenProgram::monotonicMs();
    })) << program.report().toStdString();
    EXPECT_EQ(program.waitForExit(EXIT_LIMIT_MS), std::optional<int>(0)) << program.report().toStdString();

    const auto windowShown = program.firstLine(QStringLiteral("show"), QStringLiteral("mainWindow "));
    ASSERT_TRUE(windowShown.has_value());
    ASSERT_GE(askedAt, 0);
    EXPECT_EQ(stub.paths(), QStringList{QStringLiteral("/version.json")});
    // Never before its delay (a timer does not fire early). How late it comes depends on the machine; the
    // delay itself is the widget test's to check.
    EXPECT_GE(askedAt - windowShown->ms, 2500);
    EXPECT_TRUE(program.readValue(QStringLiteral("latest")).contains(QStringLiteral("9.1.0")))
        << program.readValue(QStringLiteral("latest")).toStdString();
}

// Connection fields of one side, typed as a user types them; the password comes from the environment.
QString typeConnection(const QString &side, const ConnectionConfig &config) {
    return QStringLiteral("type %1_host %2\ntype %1_port %3\ntype %1_database %4\ntype %1_schema %5\n"
                          "type %1_username %6\ntype %1_password $PALVORENTH_DRIVE_PASSWORD\n")
        .arg(side, config.getHost())
        .arg(config.getPort())
        .arg(config.getDatabaseName(), config.getSchemaName(), config.getUsername());
}

// From the start to the summary step: PostgreSQL chosen, both connections typed, the tables fetched, the
// built-in rule left as it is.
QString toSummaryStep(const palvorenth::test::CaseSchemaFixture &fixture) {
    return QStringLiteral("wait mainWindow visible 60000\nchoose engineChoice PostgreSQL\n") +
           typeConnection(QStringLiteral("source"), fixture.sourceConfig()) +
           typeConnection(QStringLiteral("target"), fixture.targetConfig()) + QStringLiteral(R"(
click nextButton
wait stepBadge "text~STEP 02/06" 90000
click tablePanel/fetchButton
wait tablePanel/tableList rows=3 90000
wait taskProgressDialog hidden 90000
click nextButton
wait stepBadge "text~STEP 03/06"
click nextButton
wait stepBadge "text~STEP 04/06"
)");
}

// The whole program on PostgreSQL, through its widgets as a user goes: connections, the tables fetched, the
// built-in rule (RECV_NO and CASE_NO ending in /2026), a dry run, the run, the ending step, the task saved
// as a profile; then a second launch opens it again from the recent menu.
TEST(DesktopProgramTest, CopiesTheRuleRowsEndToEndAndReopensTheSavedProfileInASecondLaunch) {
    QString why;
    auto fixture = palvorenth::test::CaseSchemaFixture::create(DatabaseType::POSTGRESQL, &why);
    if (!fixture)
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString file = QDir(home.path()).filePath(QStringLiteral("refresh.quorel"));
    DrivenProgram program(home.path());
    program.setEnvironment(QStringLiteral("PALVORENTH_DRIVE_PASSWORD"), fixture->server().password);

    ASSERT_TRUE(program.start(toSummaryStep(*fixture) + QStringLiteral(R"(
click dryRunButton
wait dryRunStatus "text~Dry-Run finished" 90000
read dryRunStatus dryRun
click nextButton
wait stepBadge "text~STEP 05/06"
click startButton
wait stepBadge "text~STEP 06/06" 180000
click saveButton
savefile %1
wait profileStatusBadge "text~refresh.quorel$"
close mainWindow
)")
                                                            .arg(file)));
    ASSERT_TRUE(program.waitForScenario(6 * 60000)) << program.report().toStdString();
    EXPECT_EQ(program.waitForExit(EXIT_LIMIT_MS), std::optional<int>(0)) << program.report().toStdString();
    EXPECT_TRUE(program.readValue(QStringLiteral("dryRun"))
                    .startsWith(QStringLiteral("Dry-Run finished for 3 tables. Verified")))
        << program.readValue(QStringLiteral("dryRun")).toStdString();

    // Exactly the rule's rows in each table, and the view over them.
    fixture->expectTargetHoldsRuleRows();
    ASSERT_TRUE(QFileInfo::exists(file));

    // Second launch: the profile from the recent menu gives the same task back, saved and unchanged.
    const QString name =
        fixture->sourceConfig().getDatabaseName() + QStringLiteral(" -> ") + fixture->targetConfig().getDatabaseName();
    ASSERT_TRUE(program.start(QStringLiteral(R"S(
wait mainWindow visible 60000
menu recentMenuButton "%1 (POSTGRESQL)"
wait profileStatusBadge "text~refresh.quorel"
read engineChoice engine
read source_host host
read source_schema sourceSchema
read target_schema targetSchema
read profileStatusBadge badge
read validationLabel notice
read source_password sourcePassword
close mainWindow
)S")
                                  .arg(name)));
    ASSERT_TRUE(program.waitForScenario(SCENARIO_LIMIT_MS)) << program.report().toStdString();
    EXPECT_EQ(program.waitForExit(EXIT_LIMIT_MS), std::optional<int>(0)) << program.report().toStdString();
    EXPECT_EQ(program.readValue(QStringLiteral("engine")), QStringLiteral("PostgreSQL"));
    EXPECT_EQ(program.readValue(QStringLiteral("host")), fixture->sourceConfig().getHost());
    EXPECT_EQ(program.readValue(QStringLiteral("sourceSchema")), fixture->sourceSchema());
    EXPECT_EQ(program.readValue(QStringLiteral("targetSchema")), fixture->targetSchema());
    EXPECT_EQ(program.readValue(QStringLiteral("badge")), QStringLiteral("● refresh.quorel"));
    // Without a credential store (no session bus) the passwords did not come back: the wizard says so.
    EXPECT_TRUE(program.readValue(QStringLiteral("sourcePassword")).isEmpty());
    EXPECT_EQ(program.readValue(QStringLiteral("notice")), I18n::get(QStringLiteral("wizard.val.password_missing")));
}

// Leaving during a copy run: the program asks, "Stop and Exit" stops the run and waits for its worker (a thread
// destroyed while it runs would abort the program), and the program ends normally with status 0.
TEST(DesktopProgramTest, ExitDuringARunAsksStopsTheRunAndEndsWithStatusZero) {
    QString why;
    auto fixture = palvorenth::test::CaseSchemaFixture::create(DatabaseType::POSTGRESQL, &why);
    if (!fixture)
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    DrivenProgram program(home.path());
    program.setEnvironment(QStringLiteral("PALVORENTH_DRIVE_PASSWORD"), fixture->server().password);
    ASSERT_TRUE(program.start(toSummaryStep(*fixture) + QStringLiteral(R"(
click nextButton
wait stepBadge "text~STEP 05/06"
clicks startButton pauseButton
wait resumeButton enabled 60000
close mainWindow
answer "Keep Running"
wait resumeButton enabled
mark kept running
close mainWindow
answer "Stop and Exit"
answer "Don't Save"
)")));
    ASSERT_TRUE(program.waitForScenario(SCENARIO_LIMIT_MS)) << program.report().toStdString();
    EXPECT_EQ(program.waitForExit(EXIT_LIMIT_MS), std::optional<int>(0)) << program.report().toStdString();
    // "Keep Running" was only there to press because the program asked; it then kept the window and the run.
    EXPECT_TRUE(program.firstLine(QStringLiteral("mark"), QStringLiteral("kept running")).has_value());
}

} // namespace
} // namespace palvorenth::ui
