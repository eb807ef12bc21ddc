/*
 * Runs the recent-profile list against a real XML file under a temporary home folder. The fixture
 * redirects HOME before a test body starts, so the manager's static functions, which take no path
 * to their storage, work inside that folder. Tests add and remove entries through the manager,
 * then look at the result two ways: paths() shows what the manager reports, while storageText()
 * shows what lies on disk. Profile files are created for real, because the manager leaves out
 * entries whose file no longer exists.
 */
#include "profile/RecentProfileManager.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace palvorenth;

namespace {

// Points the home folder at a temporary one for the test's duration.
class RecentProfileManagerTest : public ::testing::Test {
protected:
    // Has to finish before a test touches the manager. A failed ASSERT here makes GoogleTest skip
    // the test body, though TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        previousHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        // Confirms that Qt picked up the new HOME. Where the platform takes the home folder from
        // elsewhere, the test stops here instead of changing the real user's list.
        ASSERT_EQ(QDir::homePath(), home.path());
    }
    void TearDown() override { qputenv("HOME", previousHome); }

    // Creates a profile file and returns its absolute path.
    QString profileFile(const QString &name) const {
        const QString path = home.filePath(QStringLiteral("profiles/") + name);
        // QFile does not create missing folders, so the parent must exist before the open.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // Opening for writing is enough to create an empty file; the tests need it to exist, not
        // to hold a profile.
        file.open(QIODevice::WriteOnly);
        return path;
    }
    QString storage() const { return home.filePath(QStringLiteral(".palvorenth/recent_profiles.xml")); }
    // Reads the file directly, so it still shows entries that getRecentProfiles() would filter
    // out.
    QString storageText() const {
        QFile file(storage());
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }
    // Replaces the whole file. The folder is made here too, because a test may write the list
    // before the manager has had a chance to create it.
    void writeStorage(const QByteArray &content) const {
        QDir().mkpath(QFileInfo(storage()).absolutePath());
        QFile file(storage());
        file.open(QIODevice::WriteOnly);
        file.write(content);
    }
    // The list as the manager reports it: pruned, and in its order, newest first.
    static QStringList paths() {
        QStringList out;
        for (const auto &e : RecentProfileManager::getRecentProfiles()) {
            out.append(e.getFilePath());
        }
        return out;
    }

    // GoogleTest builds a new fixture object per test, so tests share no list; the folder is
    // deleted when the object is destroyed, after TearDown.
    QTemporaryDir home;
    QByteArray previousHome;
};

} // namespace

TEST_F(RecentProfileManagerTest, NewestFirstAtMostTenMovedNotDuplicated) {
    // This read comes first on purpose: it shows that a missing file gives an empty list, and it
    // is the first use that creates the folder checked next.
    EXPECT_TRUE(RecentProfileManager::getRecentProfiles().isEmpty());
    EXPECT_TRUE(QFileInfo(home.filePath(QStringLiteral(".palvorenth"))).isDir()) << "folder made on first use";

    QStringList files;
    // One more add than the list holds: P0 to P10 go in, P10 ends up first and P1 last, and P0 is
    // pushed out.
    for (int i = 0; i < 11; ++i) {
        files.append(profileFile(QStringLiteral("P%1.quorel").arg(i)));
        RecentProfileManager::addRecentProfile(QStringLiteral("Profile %1").arg(i), files.last(),
                                               QStringLiteral("MYSQL"));
    }
    auto entries = RecentProfileManager::getRecentProfiles();
    // An ASSERT, since first() and last() below must not be called on an empty list.
    ASSERT_EQ(entries.size(), RecentProfileManager::MAX_RECENT);
    EXPECT_EQ(entries.first().getFilePath(), files[10]);
    EXPECT_EQ(entries.last().getFilePath(), files[1]) << "the oldest fell off";
    EXPECT_EQ(entries.first().getName(), QStringLiteral("Profile 10"));
    EXPECT_EQ(entries.first().getDbType(), QStringLiteral("MYSQL"));

    // Sets every stored time to one old minute. Without it, a refreshed time could not be told
    // from the one written moments earlier, and the formatted date below would not be predictable.
    writeStorage(storageText()
                     .replace(QRegularExpression(QStringLiteral("lastUsed=\"[^\"]*\"")),
                              QStringLiteral("lastUsed=\"2020-01-02T03:04\""))
                     .toUtf8());
    // files[5] sits in the middle of the full list. Adding it again moves it to the front with its
    // new name, pushes nothing out, and leaves files[10] second with its 2020 time.
    RecentProfileManager::addRecentProfile(QStringLiteral("Again"), files[5], QStringLiteral("MULTI"));
    entries = RecentProfileManager::getRecentProfiles();
    EXPECT_EQ(entries.size(), RecentProfileManager::MAX_RECENT);
    EXPECT_EQ(entries.first().getFilePath(), files[5]);
    EXPECT_EQ(entries.first().getName(), QStringLiteral("Again"));
    EXPECT_GT(entries.first().getLastUsed().date().year(), 2020) << "a new time";
    EXPECT_EQ(entries[1].getFormattedDate(), QStringLiteral("2020-01-02 03:04"));
    EXPECT_EQ(paths().count(files[5]), 1);
}

TEST_F(RecentProfileManagerTest, PathsDifferingOnlyInCaseAreOneEntry) {
    const QString lower = profileFile(QStringLiteral("case.quorel"));
    const QString upper = profileFile(QStringLiteral("CASE.quorel"));
    RecentProfileManager::addRecentProfile(QStringLiteral("a"), lower, QStringLiteral("ORACLE"));
    RecentProfileManager::addRecentProfile(QStringLiteral("b"), upper, QStringLiteral("ORACLE"));
    // The later spelling replaces the earlier one, and removing by the other spelling still finds
    // it.
    EXPECT_EQ(paths(), QStringList{upper});
    RecentProfileManager::removeRecentProfile(lower);
    EXPECT_TRUE(paths().isEmpty());
}

TEST_F(RecentProfileManagerTest, DeletedFilesArePrunedOnReadAndDroppedOnNextWrite) {
    const QString kept = profileFile(QStringLiteral("kept.quorel"));
    const QString gone = profileFile(QStringLiteral("gone.quorel"));
    RecentProfileManager::addRecentProfile(QStringLiteral("kept"), kept, QStringLiteral("ORACLE"));
    RecentProfileManager::addRecentProfile(QStringLiteral("gone"), gone, QStringLiteral("ORACLE"));
    QFile::remove(gone);
    EXPECT_EQ(paths(), QStringList{kept}) << "gone at once";
    EXPECT_TRUE(storageText().contains(gone)) << "reading does not rewrite the file";
    // Matches no entry, yet the list is written back, and that write drops the entry whose file
    // was deleted.
    RecentProfileManager::removeRecentProfile(QStringLiteral("/nothing/like/this"));
    EXPECT_FALSE(storageText().contains(gone));

    // Blank and null paths must leave the reported list as it was, both when adding and when
    // removing.
    RecentProfileManager::addRecentProfile(QStringLiteral("blank"), QStringLiteral("   "), QStringLiteral("ORACLE"));
    RecentProfileManager::addRecentProfile(QStringLiteral("null"), QString(), QStringLiteral("ORACLE"));
    RecentProfileManager::removeRecentProfile(QString());
    EXPECT_EQ(paths(), QStringList{kept});
}

TEST_F(RecentProfileManagerTest, StoredFileFormatAndOddEntries) {
    const QString file = profileFile(QStringLiteral("a & \"b\".quorel"));
    RecentProfileManager::addRecentProfile(QStringLiteral("Name <1>"), file, QStringLiteral("POSTGRESQL"));
    const QString text = storageText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<RecentProfiles>\n    "
                                               "<Profile name=\"Name &lt;1&gt;\" path=\"")))
        << text.toStdString();
    // Fixes the attribute order. As [^"]* stops at a quote, the match also fails if the quotes in
    // the file name were written unescaped.
    static const QRegularExpression order(
        QStringLiteral("<Profile name=\"[^\"]*\" path=\"[^\"]*\" dbType=\"POSTGRESQL\" lastUsed=\"\\d{4}-\\d\\d-\\d\\dT"
                       "\\d\\d:\\d\\d[^\"]*\"/>"));
    EXPECT_TRUE(order.match(text).hasMatch()) << text.toStdString();

    // Three hand-written entries: one without name and type and with an unreadable time, one
    // without a path, and one nested in another element. The second is dropped; the other two are
    // both kept although they share a path.
    writeStorage(QStringLiteral("<RecentProfiles><Profile path=\"%1\" lastUsed=\"yesterday\"/>"
                                "<Profile name=\"no path\"/><Other><Profile path=\"%1\" dbType=\"MULTI\" "
                                "lastUsed=\"2026-03-01T14:05:09.123\"/></Other></RecentProfiles>")
                     .arg(file.toHtmlEscaped())
                     .toUtf8());
    const auto entries = RecentProfileManager::getRecentProfiles();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].getName(), QString());
    EXPECT_EQ(entries[0].getDbType(), QString());
    EXPECT_LE(qAbs(entries[0].getLastUsed().secsTo(QDateTime::currentDateTime())), 60) << "yesterday reads as now";
    EXPECT_EQ(entries[1].getLastUsed(), QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9, 123)));
}

TEST_F(RecentProfileManagerTest, DamagedListReadsAsEmptyAndIsReplaced) {
    const QString file = profileFile(QStringLiteral("x.quorel"));
    // An empty file, one cut off inside a tag, bytes that are not valid UTF-8, and 5 MiB of
    // opening brackets.
    const QByteArray damaged[] = {QByteArray(), QByteArray("<RecentProfiles><Profile path="),
                                  QByteArray("\xff\xfe garbage"), QByteArray(5 * 1024 * 1024, '<')};
    for (const QByteArray &content : damaged) {
        writeStorage(content);
        EXPECT_TRUE(RecentProfileManager::getRecentProfiles().isEmpty());
        RecentProfileManager::addRecentProfile(QStringLiteral("x"), file, QStringLiteral("ORACLE"));
        EXPECT_EQ(paths(), QStringList{file});
    }
    // A fault after some entries keeps those read before it.
    writeStorage(QStringLiteral("<RecentProfiles><Profile path=\"%1\"/><Profile path=").arg(file).toUtf8());
    EXPECT_EQ(paths(), QStringList{file});
}
