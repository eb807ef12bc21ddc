/*
 * Compares the Messages builders' output, character for character, with the full wording a user
 * sees. Each builder takes ready-made strings, so the table calls them all directly and checks
 * title, text and flags together. The remaining tests cover two helpers: one turns the end of a
 * process into words, the other yields the pointer under which a string is handed on for display.
 */
#include "Messages.h"

#include "FakePlatform.h"

#include <gtest/gtest.h>

namespace palvorenth::launcher::test {
namespace {

TEST(MessagesTest, TitlesTextsAndFlags) {
    struct Case {
        Message message;
        std::u16string title;
        std::u16string text;
        uint32_t flags;
    };
    const std::vector<Case> cases = {
        {Messages::runtimeMissing(), u"Palvorenth - Java Runtime Required",
         u"Palvorenth requires Java Runtime Environment 21 or newer to run.\n\nNo suitable 64-bit Java installation "
         u"was "
         u"found on your system.\n\nWould you like to open the Eclipse Adoptium download page to install Java 21 LTS "
         u"now?",
         52},
        {Messages::archiveMissing(wide(u"C:\\Apps\\P")), u"Palvorenth - Error",
         u"Could not find palvorenth.jar in:\nC:\\Apps\\P\n\nPlease ensure palvorenth.jar is present in the "
         u"application folder.",
         16},
        {Messages::launchFailed(wide(u"%1 is not a valid Win32 application.")), u"Palvorenth - Launch Error",
         u"Failed to start Java process:\n%1 is not a valid Win32 application.", 16},
        {Messages::startupFailedWithLog(wide(u"exit status 1"), wide(u"Error: boom"), wide(u"C:\\L\\launcher.log")),
         u"Palvorenth - Startup Error",
         u"Palvorenth stopped unexpectedly during startup (Exit code: exit status 1).\n\nLog Details:\nError: "
         u"boom\n\nLog saved to:\nC:\\L\\launcher.log",
         16},
        {Messages::startupFailedWithoutLog(wide(u"C:\\J\\javaw.exe"), wide(u"C:\\A\\palvorenth.jar")),
         u"Palvorenth - Startup Error",
         u"Palvorenth stopped unexpectedly during startup.\n\nJava executable: C:\\J\\javaw.exe\nJar: "
         u"C:\\A\\palvorenth.jar\n\nPlease verify that Java 21 (64-bit) is installed.",
         16},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(str(c.message.title), c.title);
        EXPECT_EQ(str(c.message.text), c.text);
        EXPECT_EQ(c.message.flags, c.flags);
    }
}

TEST(MessagesTest, OutcomeTextNamesTheExitStatusOrTheWaitError) {
    EXPECT_EQ(str(Messages::outcomeText(true, 1, WideString())), u"exit status 1");
    // 3221225477 lies above the signed 32-bit range, so a conversion through a signed type would
    // print -1073741819 instead.
    EXPECT_EQ(str(Messages::outcomeText(true, 3221225477u, WideString())), u"exit status 3221225477");
    EXPECT_EQ(str(Messages::outcomeText(false, 0, wide(u"Access is denied."))), u"Access is denied.");
}

TEST(MessagesTest, TextWithNulTravelsAsNullPointer) {
    // The explicit length 3 keeps the NUL and the b; built from the pointer alone, the string
    // would end after a.
    const std::u16string withNul(u"a\0b", 3);
    EXPECT_EQ(Messages::displayPointer(wide(withNul)), nullptr);
    const WideString plain(u"plain");
    // The result points into the string's own buffer, so it may be used only while that string
    // lives and stays unchanged.
    EXPECT_EQ(Messages::displayPointer(plain), plain.data());
    // Empty text still gets a real pointer, which keeps null as the sign of an embedded NUL.
    EXPECT_NE(Messages::displayPointer(WideString()), nullptr);
}

} // namespace
} // namespace palvorenth::launcher::test
