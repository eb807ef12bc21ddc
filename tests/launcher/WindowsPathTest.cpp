/*
 * Checks the path rules the launcher applies to Windows paths: cleaning, joining, taking the
 * folder part, recognising absolute paths and splitting a PATH-style list. The functions are given
 * nothing but text, so no FakePlatform is set up and none of the paths need exist.
 */
#include "WindowsPath.h"

#include "FakePlatform.h"

#include <gtest/gtest.h>

namespace palvorenth::launcher::test {
namespace {

// Shared by the tests that map one path to another.
struct PathCase {
    std::u16string input;
    std::u16string expected;
};

TEST(WindowsPathTest, CleanFoldsSeparatorsAndDotElements) {
    const std::vector<PathCase> cases = {
        {u"", u"."},
        {u"C:\\Java\\jdk\\", u"C:\\Java\\jdk"},
        {u"C:\\Java\\\\jdk\\.\\bin", u"C:\\Java\\jdk\\bin"},
        {u"C:/Java/jdk/../jre", u"C:\\Java\\jre"},
        {u"C:\\..\\..\\x", u"C:\\x"},
        {u"C:\\", u"C:\\"},
        {u"C:", u"C:."},
        {u"C:a\\..\\..\\b", u"C:..\\b"},
        {u"..\\a\\..\\..\\b", u"..\\..\\b"},
        {u".\\javaw.exe", u"javaw.exe"},
        {u"\\\\server\\share\\a\\..\\b", u"\\\\server\\share\\b"},
        {u"\\\\server\\share", u"\\\\server\\share"},
        {u"//server/share/x/", u"\\\\server\\share\\x"},
        {u"\\\\?\\C:\\a\\.\\b", u"\\\\?\\C:\\a\\b"},
    };
    // A .. cancels the element before it. Surplus ones vanish below a root, so C:\..\..\x gives
    // C:\x, but stay in a relative path: in C:a\..\..\b the first removes a and the second
    // remains, giving C:..\b.
    for (const PathCase &c : cases) {
        // The narrowed copy serves only the failure message; it keeps the text readable because
        // the inputs are plain ASCII.
        EXPECT_EQ(str(WindowsPath::clean(wide(c.input))), c.expected) << std::string(c.input.begin(), c.input.end());
    }
}

TEST(WindowsPathTest, JoinNeverFormsUncAndKeepsDriveRelativePaths) {
    struct JoinCase {
        std::u16string first, second, expected;
    };
    const std::vector<JoinCase> cases = {
        {u"C:\\Java\\jdk-21\\", u"bin", u"C:\\Java\\jdk-21\\bin"},
        {u"C:\\Java\\jdk-21\\\\", u"\\bin", u"C:\\Java\\jdk-21\\bin"},
        {u"\\", u"\\server\\share", u"\\server\\share"},
        {u"C:", u"jre", u"C:jre"},
        {u"", u"bin\\", u"bin"},
        {u"C:\\Apps", u"", u"C:\\Apps"},
        {u".", u"javaw.exe", u"javaw.exe"},
    };
    // A lone backslash joined with \server\share must not gain a second leading one, which would
    // turn it into a network path. C: and jre are joined without a separator, since C:\jre would
    // name a different folder.
    for (const JoinCase &c : cases) {
        EXPECT_EQ(str(WindowsPath::join(wide(c.first), wide(c.second))), c.expected);
    }
}

TEST(WindowsPathTest, DirectoryIsTheFolderPart) {
    const std::vector<PathCase> cases = {
        {u"C:\\Apps\\Palvorenth\\Palvorenth.exe", u"C:\\Apps\\Palvorenth"},
        {u"C:\\Palvorenth.exe", u"C:\\"},
        {u"Palvorenth.exe", u"."},
        {u"", u"."},
        {u"tools/Palvorenth.exe", u"tools"},
        {u"\\\\server\\share\\Palvorenth.exe", u"\\\\server\\share\\"},
        {u"\\\\server\\share", u"\\\\server\\share"},
    };
    // The root keeps its backslash: C:\Palvorenth.exe gives C:\, because C: alone would mean the
    // current folder on that drive.
    for (const PathCase &c : cases) {
        EXPECT_EQ(str(WindowsPath::directory(wide(c.input))), c.expected);
    }
}

TEST(WindowsPathTest, OnlyPathsWithVolumeAndRootAreAbsolute) {
    const std::vector<std::pair<std::u16string, bool>> cases = {
        {u"C:\\Java", true}, {u"c:/Java", true},  {u"\\\\server\\share\\x", true},
        {u"C:Java", false},  {u"\\Java", false},  {u"Java\\bin", false},
        {u".\\bin", false},  {u"..\\bin", false}, {u"C:", false},
    };
    // Either half alone is not enough: C:Java has a volume but no root, and \Java a root but no
    // volume.
    for (const auto &[path, absolute] : cases) {
        EXPECT_EQ(WindowsPath::isAbsolute(wide(path)), absolute) << std::string(path.begin(), path.end());
    }
}

TEST(WindowsPathTest, SplitListHonoursQuotesAndKeepsEmptyEntries) {
    // Quotes are dropped wherever they stand in an entry, so D:\"d" becomes D:\d, and the two
    // adjacent semicolons yield an empty third entry.
    const Array<WideString> parts = WindowsPath::splitList(wide(u"C:\\a;\"C:\\b;c\";;D:\\\"d\""));
    // ASSERT ends the test on a wrong count, before the indexing below could run past the end.
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(str(parts[0]), u"C:\\a");
    EXPECT_EQ(str(parts[1]), u"C:\\b;c");
    EXPECT_EQ(str(parts[2]), u"");
    EXPECT_EQ(str(parts[3]), u"D:\\d");
    // An empty list has no entries at all, not one empty entry.
    EXPECT_EQ(WindowsPath::splitList(WideString()).size(), 0u);
}

} // namespace
} // namespace palvorenth::launcher::test
