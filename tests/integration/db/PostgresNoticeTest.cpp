// Server notices through libpq: they belong in the diagnostic log, not on the program's own output.
#include "db/Connection.h"
#include "support/db/TestServers.h"

#include <QStringList>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace palvorenth::test {
namespace {

// Provokes a server notice by dropping a table that does not exist, then checks where it surfaced.
// File descriptor 2 points at a temporary file and Qt's message handler at collect() while the
// statement runs, and both are put back before the results are checked, so failure output reaches
// the real stderr. The list is global because a Qt message handler is a plain function and carries
// no state.
QStringList g_messages;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    // The message goes in last, so a "%1" inside its text is not taken for a placeholder.
    g_messages << QStringLiteral("%1|%2|%3").arg(type).arg(QLatin1String(context.category)).arg(message);
}

TEST(PostgresNoticeTest, NoticeGoesToTheDbLogAtDebugLevelAndNotToStderr) {
    QString why;
    const auto s = TestServers::postgres(&why);
    if (!s)
        GTEST_SKIP() << why.toStdString();
    auto c = TestServers::openPostgres(*s);
    const QString missing = TestServers::uniqueName(QStringLiteral("no_such_table"));

    // stderr goes to a file while the statement runs.
    std::fflush(stderr);
    char path[] = "/tmp/palvorenth-notice-XXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    const int saved = dup(STDERR_FILENO);
    dup2(file, STDERR_FILENO);
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    c->createStatement()->execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(missing));
    qInstallMessageHandler(previous);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    char written[4096] = {};
    // Reading at offset 0 ignores the file position, which the writes have moved. The spare byte
    // keeps the buffer zero-terminated for printing.
    const ssize_t n = pread(file, written, sizeof written - 1, 0);
    close(file);
    unlink(path);

    EXPECT_EQ(n, 0) << "written to stderr: " << written;
    const QStringList notices = g_messages.filter(missing, Qt::CaseInsensitive);
    ASSERT_EQ(notices.size(), 1) << g_messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(notices.first().startsWith(QStringLiteral("%1|palvorenth.db|").arg(QtDebugMsg)))
        << notices.first().toStdString();
    EXPECT_TRUE(notices.first().contains(QLatin1String("does not exist"))) << notices.first().toStdString();
}

} // namespace
} // namespace palvorenth::test
