/*
 * Pins down which Java executable the launcher picks when several places could supply one. Each
 * table row fills a fresh FakePlatform with files, folders and environment variables, and runCases
 * then performs one lookup and compares the resulting path. Two tests go through findJavaw and so
 * cover the whole search: folders beside the launcher, JAVA_HOME, PATH, then vendor folders. The
 * last one calls lookPath alone to examine how PATH entries are read and when a hit is refused. An
 * empty result means that nothing acceptable was found.
 */
#include "RuntimeLocator.h"

#include "FakePlatform.h"

#include <functional>
#include <gtest/gtest.h>

namespace palvorenth::launcher::test {
namespace {

const std::u16string START = u"C:\\Apps\\Palvorenth";

// One lookup scenario: arrange prepares the machine, and expected is the exact path to be
// returned, spelling included.
struct Case {
    const char *name;
    std::function<void(FakePlatform &)> arrange;
    std::u16string expected;
};

// Runs act once per case. The platform is created inside the loop so that files and variables of
// one case cannot satisfy the next, and the case name is printed on failure because all the cases
// share one assertion.
void runCases(const std::vector<Case> &cases, const std::function<WideString(FakePlatform &)> &act) {
    for (const Case &c : cases) {
        FakePlatform platform;
        // The start folder exists in each case, even where it holds no runtime, and arrange runs
        // afterwards so that it can add to it.
        platform.addDirectory(START);
        c.arrange(platform);
        EXPECT_EQ(str(act(platform)), c.expected) << c.name;
    }
}

// Fixes the start folder, which gives the search the one-argument shape that runCases expects.
WideString findJavaw(FakePlatform &platform) {
    return RuntimeLocator::findJavaw(platform, wide(START));
}

TEST(RuntimeLocatorTest, CandidateOrder) {
    const std::vector<Case> cases = {
        {"jre before runtime",
         [](FakePlatform &p) {
             // The losing file is added first, so a result that merely followed the order of
             // adding would fail here.
             p.addFile(START + u"\\runtime\\bin\\javaw.exe");
             p.addFile(START + u"\\jre\\bin\\javaw.exe");
         },
         START + u"\\jre\\bin\\javaw.exe"},
        {"runtime javaw before jre java",
         [](FakePlatform &p) {
             // Beside the launcher, both javaw.exe places are tried before jre's java.exe: the
             // order is jre javaw, runtime javaw, jre java.
             p.addFile(START + u"\\jre\\bin\\java.exe");
             p.addFile(START + u"\\runtime\\bin\\javaw.exe");
         },
         START + u"\\runtime\\bin\\javaw.exe"},
        {"jre java before JAVA_HOME",
         [](FakePlatform &p) {
             p.addFile(START + u"\\jre\\bin\\java.exe");
             p.addFile(u"C:\\jdk\\bin\\javaw.exe");
             p.setEnv(u"JAVA_HOME", u"C:\\jdk");
         },
         START + u"\\jre\\bin\\java.exe"},
        {"runtime java.exe is no candidate", [](FakePlatform &p) { p.addFile(START + u"\\runtime\\bin\\java.exe"); },
         u""},
        {"a folder named javaw.exe is passed over",
         [](FakePlatform &p) {
             // Existence is not enough for a candidate. A check that accepted folders would return
             // this one, since jre comes first.
             p.addDirectory(START + u"\\jre\\bin\\javaw.exe");
             p.addFile(START + u"\\runtime\\bin\\javaw.exe");
         },
         START + u"\\runtime\\bin\\javaw.exe"},
        {"JAVA_HOME javaw, path cleaned",
         [](FakePlatform &p) {
             p.addFile(u"C:\\jdk\\bin\\javaw.exe");
             p.addFile(u"C:\\jdk\\bin\\java.exe");
             p.setEnv(u"JAVA_HOME", u"C:\\jdk\\");
         },
         u"C:\\jdk\\bin\\javaw.exe"},
        {"JAVA_HOME java.exe before PATH",
         [](FakePlatform &p) {
             // Within JAVA_HOME java.exe is accepted before PATH is consulted, even though PATH
             // offers the preferred javaw.exe.
             p.addFile(u"C:\\jdk\\bin\\java.exe");
             p.addFile(u"C:\\other\\javaw.exe");
             p.setEnv(u"JAVA_HOME", u"C:\\jdk");
             p.setEnv(u"PATH", u"C:\\other");
         },
         u"C:\\jdk\\bin\\java.exe"},
        {"JAVA_HOME without bin goes on to PATH",
         [](FakePlatform &p) {
             // A JAVA_HOME that exists but holds no executable does not end the search.
             p.addDirectory(u"C:\\jdk");
             p.addFile(u"C:\\tools\\javaw.exe");
             p.setEnv(u"JAVA_HOME", u"C:\\jdk");
             p.setEnv(u"PATH", u"C:\\tools");
         },
         u"C:\\tools\\javaw.exe"},
        {"JAVA_HOME without bin and nothing on PATH goes on to the vendor folders",
         [](FakePlatform &p) {
             p.addDirectory(u"C:\\jdk");
             p.setEnv(u"JAVA_HOME", u"C:\\jdk");
             p.setEnv(u"PATH", u"C:\\Windows");
             p.addFile(u"C:\\Program Files\\Zulu\\zulu-21\\bin\\javaw.exe");
         },
         u"C:\\Program Files\\Zulu\\zulu-21\\bin\\javaw.exe"},
        {"empty JAVA_HOME is ignored",
         [](FakePlatform &p) {
             p.setEnv(u"JAVA_HOME", u"");
             // This file is bait: an empty JAVA_HOME joined with bin would give the relative path
             // bin\javaw.exe, which hits here because C:\Users\me is the current folder.
             p.addFile(u"C:\\Users\\me\\bin\\javaw.exe");
             p.setEnv(u"PATH", u"C:\\tools");
             p.addFile(u"C:\\tools\\java.exe");
         },
         u"C:\\tools\\java.exe"},
        {"javaw anywhere on PATH before java earlier on PATH",
         [](FakePlatform &p) {
             // PATH is walked completely for javaw.exe first and only then for java.exe, so the
             // hit in C:\b beats the earlier folder C:\a.
             p.addFile(u"C:\\a\\java.exe");
             p.addFile(u"C:\\b\\javaw.exe");
             p.setEnv(u"PATH", u"C:\\a;C:\\b");
         },
         u"C:\\b\\javaw.exe"},
        {"PATH before the vendor folders",
         [](FakePlatform &p) {
             p.addFile(u"C:\\Program Files\\Java\\jdk-21\\bin\\javaw.exe");
             p.addFile(u"C:\\b\\java.exe");
             p.setEnv(u"PATH", u"C:\\b");
         },
         u"C:\\b\\java.exe"},
        {"nothing anywhere", [](FakePlatform &) {}, u""},
    };
    runCases(cases, findJavaw);
}

TEST(RuntimeLocatorTest, VendorFolders) {
    const std::vector<Case> cases = {
        {"versions in byte order, no version check",
         [](FakePlatform &p) {
             // The names first differ at 1 against 2, so jdk-17.0.9 is tried first and wins
             // although jdk-21.0.2 is newer.
             p.addFile(u"C:\\Program Files\\Java\\jdk-21.0.2\\bin\\javaw.exe");
             p.addFile(u"C:\\Program Files\\Java\\jdk-17.0.9\\bin\\javaw.exe");
         },
         u"C:\\Program Files\\Java\\jdk-17.0.9\\bin\\javaw.exe"},
        {"each sub-folder tried completely before the next",
         [](FakePlatform &p) {
             // Unlike on PATH, java.exe in a beats javaw.exe in b, because both names are tried in
             // one sub-folder before moving on.
             p.addFile(u"C:\\Program Files\\Java\\a\\bin\\java.exe");
             p.addFile(u"C:\\Program Files\\Java\\b\\bin\\javaw.exe");
         },
         u"C:\\Program Files\\Java\\a\\bin\\java.exe"},
        {"upper case sorts before lower case",
         [](FakePlatform &p) {
             // J is U+004A and j is U+006A, so Jdk2 comes before jdk; an order that ignored case
             // would put jdk first.
             p.addFile(u"C:\\Program Files\\Java\\jdk\\bin\\javaw.exe");
             p.addFile(u"C:\\Program Files\\Java\\Jdk2\\bin\\javaw.exe");
         },
         u"C:\\Program Files\\Java\\Jdk2\\bin\\javaw.exe"},
        {"files among the entries are passed over",
         [](FakePlatform &p) {
             p.addFile(u"C:\\Program Files\\Java\\a-readme.txt");
             p.addFile(u"C:\\Program Files\\Java\\b\\bin\\javaw.exe");
         },
         u"C:\\Program Files\\Java\\b\\bin\\javaw.exe"},
        {"vendor order: Adoptium before Java before Microsoft",
         [](FakePlatform &p) {
             p.addFile(u"C:\\Program Files\\Microsoft\\jdk-11\\bin\\javaw.exe");
             p.addFile(u"C:\\Program Files\\Java\\jdk-21\\bin\\javaw.exe");
             // The first vendor has only java.exe and still wins, so a vendor folder is used up
             // before the next one is opened.
             p.addFile(u"C:\\Program Files\\Eclipse Adoptium\\jdk-8\\bin\\java.exe");
         },
         u"C:\\Program Files\\Eclipse Adoptium\\jdk-8\\bin\\java.exe"},
        {"vendor order: Corretto before Liberica before Zulu",
         [](FakePlatform &p) {
             p.addFile(u"C:\\Program Files\\Zulu\\z\\bin\\javaw.exe");
             p.addFile(u"C:\\Program Files\\BellSoft\\LibericaJDK\\l\\bin\\javaw.exe");
             p.addFile(u"C:\\Program Files\\Amazon Corretto\\c\\bin\\java.exe");
         },
         u"C:\\Program Files\\Amazon Corretto\\c\\bin\\java.exe"},
        {"an unreadable vendor folder is skipped",
         [](FakePlatform &p) {
             p.addFile(u"C:\\Program Files\\Java\\jdk-21\\bin\\javaw.exe");
             // The folder still contains a usable runtime, but its listing fails; that failure
             // must lead on to the next vendor and not end the search.
             p.makeUnreadable(u"C:\\Program Files\\Java");
             p.addFile(u"C:\\Program Files\\Microsoft\\jdk-21\\bin\\javaw.exe");
         },
         u"C:\\Program Files\\Microsoft\\jdk-21\\bin\\javaw.exe"},
        {"a runtime folder without bin yields nothing",
         [](FakePlatform &p) { p.addFile(u"C:\\Program Files\\Java\\jdk-21\\javaw.exe"); }, u""},
    };
    runCases(cases, findJavaw);
}

TEST(RuntimeLocatorTest, PathLookup) {
    const std::vector<Case> cases = {
        {"first absolute entry wins",
         [](FakePlatform &p) {
             p.addFile(u"C:\\one\\javaw.exe");
             p.addFile(u"C:\\two\\javaw.exe");
             // The leading semicolon yields an empty entry and C:\none has no file, and neither
             // stops the walk. The variable is set as Path here and as PATH elsewhere, so its name
             // must be matched without regard to case.
             p.setEnv(u"Path", u";C:\\none;C:\\one;C:\\two");
         },
         u"C:\\one\\javaw.exe"},
        {"quoted entry with semicolon",
         [](FakePlatform &p) {
             p.addFile(u"C:\\a;b\\javaw.exe");
             // The quotes protect the semicolon; split there, the entry would become C:\a and b,
             // and neither holds the file.
             p.setEnv(u"PATH", u"\"C:\\a;b\"");
         },
         u"C:\\a;b\\javaw.exe"},
        {"current folder is refused and stops the lookup",
         [](FakePlatform &p) {
             // The current folder is looked at before PATH. Its hit is a different file from the
             // one on PATH, so the result is empty and the PATH hit is not used in its place.
             p.addFile(u"C:\\Users\\me\\javaw.exe");
             p.addFile(u"C:\\jdk\\bin\\javaw.exe");
             p.setEnv(u"PATH", u"C:\\jdk\\bin");
         },
         u""},
        {"current folder not searched when NoDefaultCurrentDirectoryInExePath is set",
         [](FakePlatform &p) {
             p.addFile(u"C:\\Users\\me\\javaw.exe");
             p.addFile(u"C:\\jdk\\bin\\javaw.exe");
             p.setEnv(u"PATH", u"C:\\jdk\\bin");
             // The value is empty on purpose: the variable counts as soon as it exists.
             p.setEnv(u"NoDefaultCurrentDirectoryInExePath", u"");
         },
         u"C:\\jdk\\bin\\javaw.exe"},
        {"current folder hit that is the same file as the PATH hit",
         [](FakePlatform &p) {
             p.currentDirectory = u"C:\\jdk\\bin";
             p.addFile(u"C:\\jdk\\bin\\javaw.exe");
             // The two hits are compared as files, not as text, so the different case does no
             // harm. The path returned is built from the PATH entry, in its spelling and without
             // the doubled backslash.
             p.setEnv(u"PATH", u"C:\\JDK\\bin\\");
         },
         u"C:\\JDK\\bin\\javaw.exe"},
        {"relative entry refused, later absolute entry with another file too",
         [](FakePlatform &p) {
             p.addFile(u"C:\\Users\\me\\tools\\javaw.exe");
             p.addFile(u"C:\\jdk\\bin\\javaw.exe");
             // The entry tools resolves to C:\Users\me\tools and hits first. The later absolute
             // hit is another file, so it cannot stand in for the refused one.
             p.setEnv(u"PATH", u"tools;C:\\jdk\\bin");
         },
         u""},
        {"relative entry refused, same file through a later absolute entry accepted",
         [](FakePlatform &p) {
             p.addFile(u"C:\\Users\\me\\tools\\javaw.exe");
             // The alias gives one file two paths, which lets the absolute entry C:\link confirm
             // the hit made through tools.
             p.addAlias(u"C:\\link\\javaw.exe", u"C:\\Users\\me\\tools\\javaw.exe");
             p.setEnv(u"PATH", u"tools;C:\\link");
         },
         u"C:\\link\\javaw.exe"},
        {"relative entry without a hit does not matter",
         [](FakePlatform &p) {
             p.addFile(u"C:\\jdk\\bin\\javaw.exe");
             p.setEnv(u"PATH", u".\\nothing;C:\\jdk\\bin");
         },
         u"C:\\jdk\\bin\\javaw.exe"},
        {"drive-relative entry is relative",
         [](FakePlatform &p) {
             p.addFile(u"C:\\Users\\me\\jdk\\javaw.exe");
             // With no backslash after the colon, C:jdk means jdk below the current folder of
             // drive C, so the hit in C:\Users\me\jdk is refused like any other relative one.
             p.setEnv(u"PATH", u"C:jdk");
         },
         u""},
        {"a folder named like the executable is no hit",
         [](FakePlatform &p) {
             p.addDirectory(u"C:\\a\\javaw.exe");
             p.addFile(u"C:\\b\\javaw.exe");
             p.setEnv(u"PATH", u"C:\\a;C:\\b");
         },
         u"C:\\b\\javaw.exe"},
        {"PATHEXT extensions are tried after the name itself",
         [](FakePlatform &p) {
             p.addFile(u"C:\\a\\javaw.exe.cmd");
             p.setEnv(u"PATH", u"C:\\a");
             // CMD lacks its dot and is in upper case, yet the path found ends in .cmd, so
             // extensions are given a dot and lower-cased before they are appended.
             p.setEnv(u"PATHEXT", u".COM;.EXE;CMD");
         },
         u"C:\\a\\javaw.exe.cmd"},
        {"an extension not in PATHEXT is not tried",
         [](FakePlatform &p) {
             p.addFile(u"C:\\a\\javaw.exe.cmd");
             p.setEnv(u"PATH", u"C:\\a");
             p.setEnv(u"PATHEXT", u".COM;.EXE");
         },
         u""},
        {"no PATH at all", [](FakePlatform &) {}, u""},
    };
    // Calling lookPath directly keeps JAVA_HOME and the vendor folders out, so an empty result
    // speaks for PATH handling alone.
    runCases(cases, [](FakePlatform &p) { return RuntimeLocator::lookPath(p, WideString(u"javaw.exe")); });
}

} // namespace
} // namespace palvorenth::launcher::test
