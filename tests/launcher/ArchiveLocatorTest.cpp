/*
 * Checks where ArchiveLocator::findJar finds the program archive and which candidate wins when
 * several exist. Fixed names beside the launcher come first, then the app folder, then a listing
 * of the start folder, and at last the carried archive, which is written to a per-user folder. The
 * tables pair an arrange function with the expected path. Each case gets a fresh FakePlatform with
 * the common set-up, then its own changes, then one call of findJar. An empty expected path means
 * that nothing was found.
 */
#include "ArchiveLocator.h"

#include "FakePlatform.h"
#include "WindowsPath.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace palvorenth::launcher::test {
namespace {

const std::u16string START = u"C:\\Apps\\Palvorenth";
const std::u16string LOCAL = u"C:\\Users\\me\\AppData\\Local";
// Built from LOCAL, so it must stay below it: these constants are initialised from top to bottom.
const std::u16string EXTRACTED = LOCAL + u"\\Palvorenth\\palvorenth-2.0.0.jar";
// The blank after \x04 ends the hex escape. Without it the "ca" of "carried" would be read as
// further hex digits.
const std::string CARRIED = "PK\x03\x04 carried archive";

struct Case {
    const char *name;
    std::function<void(FakePlatform &)> arrange;
    std::u16string expected;
};

TEST(ArchiveLocatorTest, ArchiveBesideTheLauncher) {
    const std::vector<Case> cases = {
        {"plain name first",
         [](FakePlatform &p) {
             p.addFile(START + u"\\palvorenth-2.0.0.jar");
             p.addFile(START + u"\\palvorenth.jar");
             p.addFile(START + u"\\app\\palvorenth.jar");
         },
         START + u"\\palvorenth.jar"},
        {"versioned name second",
         [](FakePlatform &p) {
             p.addFile(START + u"\\app\\palvorenth.jar");
             p.addFile(START + u"\\palvorenth-2.0.0.jar");
         },
         START + u"\\palvorenth-2.0.0.jar"},
        {"app folder third, before the listing",
         [](FakePlatform &p) {
             // The name with 1.0 is not one of the fixed names, so only the listing could find it,
             // and the listing comes after the app folder.
             p.addFile(START + u"\\app\\palvorenth.jar");
             p.addFile(START + u"\\palvorenth-1.0.jar");
         },
         START + u"\\app\\palvorenth.jar"},
        {"listing keeps the name's spelling", [](FakePlatform &p) { p.addFile(START + u"\\Palvorenth-Beta.JAR"); },
         START + u"\\Palvorenth-Beta.JAR"},
        {"listing in byte order",
         [](FakePlatform &p) {
             // Capital P (0x50) sorts before small p (0x70), so the c file comes first. An order
             // that ignores case would pick the a file.
             p.addFile(START + u"\\palvorenth-b.jar");
             p.addFile(START + u"\\palvorenth-a.jar");
             p.addFile(START + u"\\PALVORENTH-c.jar");
         },
         START + u"\\PALVORENTH-c.jar"},
        {"listing returns a fitting folder too", [](FakePlatform &p) { p.addDirectory(START + u"\\palvorenth-x.jar"); },
         START + u"\\palvorenth-x.jar"},
        {"names that do not fit",
         [](FakePlatform &p) {
             // One name has something before the prefix, one has something after the extension and
             // one lacks a letter of the prefix.
             p.addFile(START + u"\\my-palvorenth.jar");
             p.addFile(START + u"\\palvorenth.jar.bak");
             p.addFile(START + u"\\palvorent.jar");
         },
         u""},
        {"a folder with a fixed name is not taken, the listing finds it",
         [](FakePlatform &p) { p.addDirectory(START + u"\\palvorenth.jar"); }, START + u"\\palvorenth.jar"},
        {"unreadable start folder and no carried archive",
         [](FakePlatform &p) {
             // Only the listing is blocked by makeUnreadable, and fileInfo still answers. The file
             // therefore needs a name that the listing alone can find.
             p.addFile(START + u"\\palvorenth-x.jar");
             p.makeUnreadable(START);
         },
         u""},
    };
    for (const Case &c : cases) {
        FakePlatform platform;
        // The folder must exist before arrange runs, because listing a missing folder fails and
        // some cases add nothing to it.
        platform.addDirectory(START);
        c.arrange(platform);
        EXPECT_EQ(str(ArchiveLocator::findJar(platform, wide(START))), c.expected) << c.name;
    }
}

TEST(ArchiveLocatorTest, CarriedArchiveIsWrittenOutWhenNoneLiesBeside) {
    struct ExtractCase {
        const char *name;
        std::function<void(FakePlatform &)> arrange;
        std::u16string expected;
        std::string expectedContent; // of the expected path
        // Counts attempts, not successes. The case with the read-only folder expects 2 although
        // nothing gets written.
        int expectedWrites;
    };
    // An extracted archive is judged by its length alone: equal length with other content is kept
    // with 0 writes, while one byte more or less leads to 1 write.
    const std::vector<ExtractCase> cases = {
        {"first start writes the archive", [](FakePlatform &) {}, EXTRACTED, CARRIED, 1},
        {"same length, other content: used unchanged",
         [](FakePlatform &p) { p.addFile(EXTRACTED, std::string(CARRIED.size(), 'z')); }, EXTRACTED,
         std::string(CARRIED.size(), 'z'), 0},
        {"one byte shorter: overwritten",
         [](FakePlatform &p) { p.addFile(EXTRACTED, CARRIED.substr(0, CARRIED.size() - 1)); }, EXTRACTED, CARRIED, 1},
        {"one byte longer: overwritten", [](FakePlatform &p) { p.addFile(EXTRACTED, CARRIED + "x"); }, EXTRACTED,
         CARRIED, 1},
        {"LOCALAPPDATA empty: temporary folder", [](FakePlatform &p) { p.setEnv(u"LOCALAPPDATA", u""); },
         u"C:\\Users\\me\\AppData\\Local\\Temp\\Palvorenth\\palvorenth-2.0.0.jar", CARRIED, 1},
        {"LOCALAPPDATA unset: temporary folder",
         [](FakePlatform &p) {
             p.unsetEnv(u"LOCALAPPDATA");
             p.addDirectory(u"D:\\tmp");
             // Has no trailing backslash, unlike the fake's default temporary folder, and both
             // forms must give a well-formed path.
             p.tempDirectory = u"D:\\tmp";
         },
         u"D:\\tmp\\Palvorenth\\palvorenth-2.0.0.jar", CARRIED, 1},
        {"per-user folder not writable", [](FakePlatform &p) { p.makeReadOnly(LOCAL); }, u"", "", 2},
        {"move refused because another launcher's complete archive is in use: taken as it is",
         [](FakePlatform &p) {
             // The hook runs inside replaceFile, after the locator has already found no archive
             // and written its temporary file. A file of the right length then appears and the
             // move fails, so the locator has to look at the target again and accept it, with no
             // second write.
             p.beforeReplace = [](FakePlatform &q) {
                 q.addFile(EXTRACTED, std::string(CARRIED.size(), 'o'));
                 q.failNextReplace = true;
             };
         },
         EXTRACTED, std::string(CARRIED.size(), 'o'), 1},
        {"archive beside the launcher wins over the carried one",
         [](FakePlatform &p) { p.addFile(START + u"\\palvorenth.jar", "v1"); }, START + u"\\palvorenth.jar", "v1", 0},
    };
    for (const ExtractCase &c : cases) {
        FakePlatform platform;
        platform.addDirectory(START);
        platform.addDirectory(LOCAL);
        platform.setEnv(u"LOCALAPPDATA", LOCAL);
        platform.carried = CARRIED;
        // Runs after the common set-up so that a case can override it, for example by emptying
        // LOCALAPPDATA.
        c.arrange(platform);
        EXPECT_EQ(str(ArchiveLocator::findJar(platform, wide(START))), c.expected) << c.name;
        if (!c.expected.empty()) {
            EXPECT_EQ(platform.content(c.expected), c.expectedContent) << c.name;
            // No temporary file is left behind.
            const auto files = platform.filesUnder(str(WindowsPath::directory(wide(c.expected))));
            // filesUnder lists direct children only, so this covers the folder that holds the
            // returned archive.
            EXPECT_EQ(
                std::count_if(files.begin(), files.end(), [](const std::u16string &f) { return f.ends_with(u".tmp"); }),
                0)
                << c.name;
        }
        EXPECT_EQ(platform.writeFileCalls, c.expectedWrites) << c.name;
    }
}

// The old file has 3 bytes and so does not pass as complete when the move is refused. The locator
// must then write straight to the target, and a single remaining file shows that the temporary one
// was removed.
TEST(ArchiveLocatorTest, MoveRefusedAndTargetStillWrongFallsBackToWritingInPlace) {
    FakePlatform platform;
    platform.addDirectory(START);
    platform.setEnv(u"LOCALAPPDATA", LOCAL);
    platform.carried = CARRIED;
    platform.addFile(EXTRACTED, "old");
    platform.failNextReplace = true;
    EXPECT_EQ(str(ArchiveLocator::findJar(platform, wide(START))), EXTRACTED);
    EXPECT_EQ(platform.content(EXTRACTED), CARRIED);
    EXPECT_EQ(platform.filesUnder(LOCAL + u"\\Palvorenth").size(), 1u);
}

// With carried left empty, the fake reports an archive of size 0. The locator must then give up
// before it creates a folder or attempts a write.
TEST(ArchiveLocatorTest, WithoutCarriedArchiveNothingIsCreated) {
    FakePlatform platform;
    platform.addDirectory(START);
    platform.setEnv(u"LOCALAPPDATA", LOCAL);
    EXPECT_EQ(str(ArchiveLocator::findJar(platform, wide(START))), u"");
    EXPECT_FALSE(platform.exists(LOCAL + u"\\Palvorenth"));
    EXPECT_EQ(platform.writeFileCalls, 0);
}

} // namespace
} // namespace palvorenth::launcher::test
