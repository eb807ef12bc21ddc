/*
 * Checks how refused rows are kept as CSV and how a byte budget becomes a number of rows per
 * fetch. The first two tests hand a flat batch of values and the refused row numbers to a writer
 * in a temporary folder, then read the file back. The file appears only with the first refused
 * row, so its content and final name are checked after a write. The last test is arithmetic alone.
 */
#include "engine/RejectFile.h"

#include "db/SqlType.h"
#include "db/Value.h"
#include "engine/RowBudget.h"
#include "metadata/ColumnMetadata.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace palvorenth;

namespace {

ColumnMetadata column(const char *name, int type, int size) {
    return ColumnMetadata(QString::fromLatin1(name), QStringLiteral("t"), type, size, 0, true, QString(), QString());
}

TEST(RejectFileTest, WritesTheRefusedRowsAsCsvThatTellsNullFromEmptyWithTheReason) {
    QTemporaryDir folder;
    // The folder "sub" does not exist yet, so the writer has to make it before the file.
    const QString path = folder.filePath(QStringLiteral("sub/shop_rejects_orders.csv"));
    RejectFile file(path, {column("id", db::SqlType::INTEGER, 10), column("note, \"quoted\"", db::SqlType::VARCHAR, 30),
                           column("blob", db::SqlType::VARBINARY, 10)});
    // Three rows of a batch; the first and the third were refused.
    const std::vector<db::Value> batch{db::Value::fromInt(1),
                                       db::Value::text(QStringLiteral("a \"b\", c\nd")),
                                       db::Value::bytes(QByteArray("\x01\xff", 2)),
                                       db::Value::fromInt(2),
                                       db::Value::text(QStringLiteral("fine")),
                                       db::Value(),
                                       db::Value::fromInt(3),
                                       db::Value::text(QString()),
                                       db::Value()};
    EXPECT_FALSE(QFile::exists(path)) << "created before a row was refused";
    // Row numbers count from 0 within the batch. With three columns, row 2 starts at value 2 * 3 =
    // 6, the one that holds 3.
    file.write(batch.data(), {RefusedRow{0, db::DbError(QStringLiteral("value too long for type character varying(30)"),
                                                        QStringLiteral("22001"))},
                              RefusedRow{2, db::DbError(QStringLiteral("new row violates check constraint \"c\""),
                                                        QStringLiteral("23514"))}});
    EXPECT_EQ(file.rowCount(), 2);

    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Masks out the owner's read and write bits and expects nothing left: any bit for group or
    // others fails here.
    EXPECT_EQ(written.permissions() &
                  ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::Permissions());
    // In the last row the empty text is a pair of quotes and the null blob is nothing between its
    // commas. The line break in the first row stays inside quotes, so that row spans two lines of
    // the file.
    EXPECT_EQ(QString::fromUtf8(written.readAll()),
              QStringLiteral("id,\"note, \"\"quoted\"\"\",blob,reject_sqlstate,reject_reason\n"
                             "1,\"a \"\"b\"\", c\nd\",\\x01ff,22001,value too long for type character varying(30)\n"
                             "3,\"\",,23514,\"new row violates check constraint \"\"c\"\"\"\n"));
}

TEST(RejectFileTest, AnExistingFileIsNeverReplaced) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("t.csv"));
    {
        QFile existing(path);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("keep");
    }
    // Another run of the same second wants the same name: it gets one of its own.
    const std::vector<db::Value> batch{db::Value::fromInt(1)};
    // Each pass leaves its file behind: the first finds t.csv taken, the second finds t_2.csv
    // taken as well.
    for (const char *expected : {"t_2.csv", "t_3.csv"}) {
        RejectFile file(path, {column("id", db::SqlType::INTEGER, 10)});
        file.write(batch.data(), {RefusedRow{0, db::DbError(QStringLiteral("no"), QStringLiteral("23000"))}});
        EXPECT_EQ(file.path(), folder.filePath(QString::fromLatin1(expected)));
        QFile written(file.path());
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_TRUE(written.readAll().startsWith("id,reject_sqlstate"));
    }
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("keep"));
}

TEST(RowBudgetTest, FetchSizeFollowsTheWidthOfTheRows) {
    const RowBudget budget(32 << 20, 8); // fetches of 8 MB
    // Narrow, bounded columns: the configured size.
    EXPECT_EQ(budget.initialFetchSize(
                  {column("id", db::SqlType::INTEGER, 10), column("name", db::SqlType::VARCHAR, 100)}, 1000),
              1000);
    // A column of unbounded width: one row until rows read tell their size.
    EXPECT_EQ(
        budget.initialFetchSize({column("id", db::SqlType::INTEGER, 10), column("doc", db::SqlType::CLOB, 0)}, 1000),
        1);
    EXPECT_EQ(budget.initialFetchSize({column("doc", db::SqlType::VARCHAR, 1 << 30)}, 1000), 1);
    // Rows of 20 MB: one a fetch; of 100 KB: 81; of 100 bytes: the configured size.
    EXPECT_EQ(budget.fetchSizeFor(qint64(20) << 20, 1, 1000), 1);
    // The arguments are bytes read, rows read and the configured size. 1,024,000 bytes over 10
    // rows make 102,400 a row, and 8,388,608 / 102,400 = 81.92 is cut to 81.
    EXPECT_EQ(budget.fetchSizeFor(qint64(100) * 1024 * 10, 10, 1000), 81);
    // The budget would allow 83,886 rows of 100 bytes, so the configured size is the upper limit.
    EXPECT_EQ(budget.fetchSizeFor(100 * 500, 500, 1000), 1000);
    EXPECT_EQ(budget.batchBytes(), qint64(4) << 20);
    // Text counts two bytes for each UTF-16 unit, binary data its length, and an integer 0.
    EXPECT_EQ(RowBudget::valueBytes(db::Value::text(QStringLiteral("abc"))), 6);
    EXPECT_EQ(RowBudget::valueBytes(db::Value::bytes(QByteArray(10, 'x'))), 10);
    EXPECT_EQ(RowBudget::valueBytes(db::Value::fromInt(7)), 0);
}

} // namespace
