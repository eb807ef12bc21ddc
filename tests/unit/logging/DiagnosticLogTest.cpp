/*
 * Checks the layout of a diagnostic line, the shortening of component names and the level from
 * which each component is written. The last check logs through Qt's categories into a temporary
 * file and reads it back.
 */
#include "logging/DiagnosticLog.h"

#include "logging/Log.h"

#include <QRegularExpression>
#include <QTemporaryFile>
#include <gtest/gtest.h>

using namespace palvorenth;

TEST(DiagnosticLogTest, LineLayoutWithAndWithoutColours) {
    const QString plain = DiagnosticLog::formatLine(
        QtInfoMsg, QStringLiteral("main"), QStringLiteral("palvorenth.engine"), QStringLiteral("hello"), false);
    static const QRegularExpression layout(QStringLiteral(
        "^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} INFO  \\[main\\] palvorenth\\.engine - hello$"));
    EXPECT_TRUE(layout.match(plain).hasMatch()) << plain.toStdString();
    // The escape character starts a colour sequence, so a plain line must not contain it.
    EXPECT_FALSE(plain.contains(QLatin1Char('\033')));

    const QString coloured = DiagnosticLog::formatLine(QtWarningMsg, QStringLiteral("DB-Copier-Worker"),
                                                       QStringLiteral("palvorenth.db.pool"), QStringLiteral("x"), true);
    EXPECT_TRUE(coloured.contains(QLatin1Char('\033')));
    EXPECT_TRUE(coloured.contains(QStringLiteral("DB-Copier-Worker")));
}

TEST(DiagnosticLogTest, LongComponentNamesAreShortenedKeepingTheLastSegment) {
    EXPECT_EQ(DiagnosticLog::shortenComponent(QStringLiteral("palvorenth.db")), QStringLiteral("palvorenth.db"));
    const QString shortened = DiagnosticLog::shortenComponent(QStringLiteral("palvorenth.engine.connections"));
    // The full name has 29 characters, over the limit of 24; the 13 of palvorenth.db above stay
    // unchanged.
    EXPECT_LE(shortened.size(), 24);
    EXPECT_TRUE(shortened.endsWith(QStringLiteral("connections"))) << shortened.toStdString();
}

TEST(DiagnosticLogTest, ThresholdsPerComponent) {
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    // The stream gets a duplicate descriptor, so closing it leaves the one owned by QTemporaryFile
    // open.
    FILE *stream = fdopen(dup(file.handle()), "w");
    ASSERT_NE(stream, nullptr);
    DiagnosticLog::install(stream, false);

    qCDebug(logEngine) << "own debug line";
    qCInfo(logPool) << "pool info line";
    qCWarning(logPool) << "pool warning line";
    static QLoggingCategory foreign("qt.foreign");
    qCDebug(foreign) << "foreign debug line";
    qCInfo(foreign) << "foreign info line";
    // The handler is process-wide. It is reset before the stream is closed, or a later message
    // would be written to a closed stream.
    qInstallMessageHandler(nullptr);
    // Closing flushes the buffered lines, which must happen before the file is read.
    fclose(stream);

    QFile reread(file.fileName());
    ASSERT_TRUE(reread.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(reread.readAll());
    // The engine category passes debug, the pool category starts at warning, and a foreign
    // category starts at info.
    EXPECT_TRUE(written.contains(QStringLiteral("own debug line")));
    EXPECT_FALSE(written.contains(QStringLiteral("pool info line")));
    EXPECT_TRUE(written.contains(QStringLiteral("pool warning line")));
    EXPECT_FALSE(written.contains(QStringLiteral("foreign debug line")));
    EXPECT_TRUE(written.contains(QStringLiteral("foreign info line")));
}
