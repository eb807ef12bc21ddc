/*
 * Runs the whole launcher against a FakePlatform and checks its exit code, its messages and the
 * process it starts. The order under test is to find the runtime, find the archive, start the
 * child and watch its first moments. A failing step shows one message and gives 1, while a child
 * that keeps running or ends with zero gives 0. The fixture describes a machine where everything
 * is in place, and each test takes something away or scripts another end for the child.
 */
#include "Launcher.h"

#include "FakePlatform.h"

#include <gtest/gtest.h>

namespace palvorenth::launcher::test {
namespace {

// Must match the folder of FakePlatform's default exePath, from which the launcher derives its
// start directory.
const std::u16string START = u"C:\\Apps\\Palvorenth";
const std::u16string JAVAW = START + u"\\jre\\bin\\javaw.exe";
const std::u16string JAR = START + u"\\palvorenth.jar";
const std::u16string LOG = u"C:\\Users\\me\\AppData\\Local\\Palvorenth\\launcher.log";

// A machine with a private runtime and an archive beside the launcher.
class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform.addFile(JAVAW);
        platform.addFile(JAR);
        platform.addDirectory(u"C:\\Users\\me\\AppData\\Local");
        // The expected LOG path depends on this; without it the log goes below the temporary
        // folder.
        platform.setEnv(u"LOCALAPPDATA", u"C:\\Users\\me\\AppData\\Local");
        platform.launcherCommandLine = u"\"" + START + u"\\Palvorenth.exe\"";
    }

    // Scripts a child that ends during the watch. Without output the fake writes no log file,
    // which is a different case from an empty log.
    void childEnds(uint32_t exitCode, std::optional<std::string> output) {
        platform.watchResult = WatchResult::Ended;
        platform.outcomeScript.exited = true;
        platform.outcomeScript.exitCode = exitCode;
        platform.childOutput = std::move(output);
    }

    FakePlatform platform;
};

TEST_F(LauncherTest, NoRuntimeAsksAndOpensTheDownloadPageOnlyOnYes) {
    // The answer 6 must open the download page and 7 must not. The launcher returns 1 either way,
    // since nothing was started.
    for (const int answer : {6, 7}) {
        // A separate machine is needed because the fixture already has a runtime.
        FakePlatform bare;
        bare.carried = "carried";
        bare.setEnv(u"LOCALAPPDATA", u"C:\\Local");
        bare.addDirectory(u"C:\\Local");
        bare.messageAnswer = answer;
        EXPECT_EQ(Launcher::run(bare), 1);
        ASSERT_EQ(bare.messages.size(), 1u);
        EXPECT_EQ(bare.messages[0].title, u"Palvorenth - Java Runtime Required");
        EXPECT_EQ(bare.messages[0].flags, 52u);
        if (answer == 6) {
            ASSERT_EQ(bare.openedUrls.size(), 1u);
            EXPECT_TRUE(bare.openedUrls[0].starts_with(u"https://"));
            EXPECT_TRUE(bare.openedUrls[0].ends_with(u"/temurin/releases/?version=21"));
        } else {
            EXPECT_TRUE(bare.openedUrls.empty());
        }
        // The archive search never ran, so the carried archive was not written out.
        EXPECT_EQ(bare.writeFileCalls, 0);
        EXPECT_TRUE(bare.starts.empty());
    }
}

TEST_F(LauncherTest, NoArchiveNamesTheStartDirectory) {
    // The fixture carries no archive, so removing this file leaves nothing to find.
    platform.removeFile(wide(JAR));
    EXPECT_EQ(Launcher::run(platform), 1);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].title, u"Palvorenth - Error");
    EXPECT_EQ(platform.messages[0].text, u"Could not find palvorenth.jar in:\n" + START +
                                             u"\n\nPlease ensure palvorenth.jar is present in the application folder.");
    EXPECT_EQ(platform.messages[0].flags, 16u);
    EXPECT_TRUE(platform.starts.empty());
}

TEST_F(LauncherTest, CarriedArchiveMeansNoArchiveMessageEvenInAnEmptyFolder) {
    platform.removeFile(wide(JAR));
    platform.carried = "PK carried";
    // The same empty folder now succeeds, because the carried archive is written to the per-user
    // folder and started from there.
    EXPECT_EQ(Launcher::run(platform), 0);
    EXPECT_TRUE(platform.messages.empty());
    ASSERT_EQ(platform.starts.size(), 1u);
    EXPECT_NE(platform.starts[0].commandLine.find(u"C:\\Users\\me\\AppData\\Local\\Palvorenth\\palvorenth-2.0.0.jar"),
              std::u16string::npos);
}

TEST_F(LauncherTest, ChildGetsRuntimeJarAndTheLaunchersArgumentsUnchanged) {
    // The arguments keep their values, not their spelling. The last one, a\\"b", parses to a\b and
    // needs no quotes when it is written again, while the empty argument must survive as "".
    platform.launcherCommandLine = u"\"" + START + u"\\Palvorenth.exe\" \"my profile.quorel\" --x \"\" a\\\\\"b\"";
    // Differs from the launcher's folder, to show that the child's working directory comes from
    // the executable's path.
    platform.currentDirectory = u"D:\\elsewhere";
    EXPECT_EQ(Launcher::run(platform), 0);
    ASSERT_EQ(platform.starts.size(), 1u);
    const auto &start = platform.starts[0];
    EXPECT_EQ(start.executable, JAVAW);
    EXPECT_EQ(start.commandLine, JAVAW + u" -jar " + JAR + u" \"my profile.quorel\" --x \"\" a\\b");
    EXPECT_EQ(start.workingDirectory, START);
    EXPECT_EQ(start.logPath, LOG);
    // Nothing was extracted in this run, so the folder exists only because the launcher created it
    // for the log.
    EXPECT_TRUE(platform.exists(u"C:\\Users\\me\\AppData\\Local\\Palvorenth"));
}

TEST_F(LauncherTest, RuntimePathWithBlanksIsQuoted) {
    FakePlatform p;
    p.exePath = u"C:\\Program Files\\Palvorenth\\Palvorenth.exe";
    p.addFile(u"C:\\Program Files\\Palvorenth\\jre\\bin\\javaw.exe");
    p.addFile(u"C:\\Program Files\\Palvorenth\\palvorenth.jar");
    EXPECT_EQ(Launcher::run(p), 0);
    ASSERT_EQ(p.starts.size(), 1u);
    EXPECT_EQ(p.starts[0].commandLine, u"\"C:\\Program Files\\Palvorenth\\jre\\bin\\javaw.exe\" -jar "
                                       u"\"C:\\Program Files\\Palvorenth\\palvorenth.jar\"");
    // LOCALAPPDATA is not set here: the log goes below the temporary folder.
    EXPECT_EQ(p.starts[0].logPath, u"C:\\Users\\me\\AppData\\Local\\Temp\\Palvorenth\\launcher.log");
}

TEST_F(LauncherTest, StartDirectoryFallsBackToTheFirstArgument) {
    FakePlatform p;
    // Makes executablePath fail, so the start directory must come from the first command line
    // argument: D:\Portable\Palvorenth.exe gives D:\Portable.
    p.exePath.reset();
    p.launcherCommandLine = u"\"D:\\Portable\\Palvorenth.exe\" x";
    p.addFile(u"D:\\Portable\\jre\\bin\\javaw.exe");
    p.addFile(u"D:\\Portable\\palvorenth.jar");
    EXPECT_EQ(Launcher::run(p), 0);
    ASSERT_EQ(p.starts.size(), 1u);
    EXPECT_EQ(p.starts[0].workingDirectory, u"D:\\Portable");
}

TEST_F(LauncherTest, ProcessCreationFailureShowsTheSystemText) {
    platform.processStarts = false;
    // The %1 must reach the message unchanged, so the system's text may not be treated as a format
    // string.
    platform.processError = u"%1 is not a valid Win32 application.";
    EXPECT_EQ(Launcher::run(platform), 1);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].title, u"Palvorenth - Launch Error");
    EXPECT_EQ(platform.messages[0].text, u"Failed to start Java process:\n%1 is not a valid Win32 application.");
    EXPECT_EQ(platform.messages[0].flags, 16u);
}

TEST_F(LauncherTest, ChildStillRunningOrEndedWithZeroIsSuccess) {
    platform.watchResult = WatchResult::StillRunning;
    EXPECT_EQ(Launcher::run(platform), 0);
    EXPECT_TRUE(platform.messages.empty());

    // The second run uses the same platform, and its messages would add to the first run's, so the
    // list must still be empty after both.
    childEnds(0, "started and ended\n");
    EXPECT_EQ(Launcher::run(platform), 0);
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_GE(platform.closeLogCalls, 1);
}

TEST_F(LauncherTest, EarlyDeathWithOutputQuotesTheTrimmedLog) {
    // White space at both ends of the log is cut off, and exit code 1 appears in the text as "exit
    // status 1".
    childEnds(1, "\r\n  Error: Unable to access jarfile\r\n\n");
    EXPECT_EQ(Launcher::run(platform), 1);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].title, u"Palvorenth - Startup Error");
    EXPECT_EQ(platform.messages[0].text, u"Palvorenth stopped unexpectedly during startup (Exit code: exit status 1)."
                                         u"\n\nLog Details:\nError: Unable to access jarfile\n\nLog saved to:\n" +
                                             LOG);
    EXPECT_EQ(platform.messages[0].flags, 16u);
}

TEST_F(LauncherTest, EarlyDeathWithoutOutputNamesRuntimeAndArchive) {
    // A log of nothing but white space and a missing log must lead to the same message, which
    // names the files instead of quoting output.
    for (const std::optional<std::string> &output :
         {std::optional<std::string>(" \r\n\t"), std::optional<std::string>()}) {
        // The fixture lives through both rounds, so the message of the first would break the count
        // in the second.
        platform.messages.clear();
        childEnds(1, output);
        // Without output the fake leaves an old log alone. The second round would then read the
        // blanks of the first and not test a missing file.
        platform.removeFile(wide(LOG));
        EXPECT_EQ(Launcher::run(platform), 1);
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.messages[0].text, u"Palvorenth stopped unexpectedly during startup.\n\nJava executable: " +
                                                 JAVAW + u"\nJar: " + JAR +
                                                 u"\n\nPlease verify that Java 21 (64-bit) is installed.");
    }
}

TEST_F(LauncherTest, WaitFailureIsReportedWithItsOwnText) {
    platform.watchResult = WatchResult::Ended;
    // Ended without exited means that waiting itself failed. The error text then takes the place
    // of the "exit status" wording.
    platform.outcomeScript.exited = false;
    platform.outcomeScript.errorText = wide(u"The handle is invalid.");
    platform.childOutput = "partial output";
    EXPECT_EQ(Launcher::run(platform), 1);
    ASSERT_EQ(platform.messages.size(), 1u);
    // Only the beginning is compared, because the child's partial output may follow it.
    EXPECT_TRUE(platform.messages[0].text->starts_with(
        u"Palvorenth stopped unexpectedly during startup (Exit code: The handle is invalid.)."));
}

TEST_F(LauncherTest, LogHoldingNulLeavesTheTextToTheSystem) {
    // The length is given because a string built from the literal alone would end at the NUL after
    // 3 characters; with it, the log has 10.
    childEnds(2, std::string("bad\0output", 10));
    EXPECT_EQ(Launcher::run(platform), 1);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].title, u"Palvorenth - Startup Error");
    // The launcher passes a null pointer as the text in this case but still sets the title, which
    // the fake records as an unset optional.
    EXPECT_FALSE(platform.messages[0].text.has_value());
}

} // namespace
} // namespace palvorenth::launcher::test
