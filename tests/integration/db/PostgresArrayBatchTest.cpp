// Batches of a plain INSERT on PostgreSQL travel as one binary array per column when every value has an
// exact binary form. What comes back must be what was bound, and a refused batch must leave nothing. Queued
// batches commit one by one in order, and a refused one takes none of those behind it in.
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/PreparedStatement.h"
#include "db/SqlType.h"
#include "db/Statement.h"
#include "support/db/TestServers.h"

#include <gtest/gtest.h>

namespace palvorenth::test {
namespace {

using db::Value;

// Checks batches of a prepared INSERT on one PostgreSQL connection: that values survive the binary
// array form, that a refused batch is undone whole, and that queued batches commit in order. SetUp
// only picks a unique table name, and each test creates the table with the columns it needs. The
// checks read through the same connection that wrote, so in manual-commit mode they see
// uncommitted work and open a transaction themselves.
class PostgresArrayBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        const auto s = TestServers::postgres(&why);
        if (!s)
            GTEST_SKIP() << why.toStdString();
        m_connection = TestServers::openPostgres(*s);
        m_table = TestServers::uniqueName(QStringLiteral("arr_batch"));
    }
    // Runs after a skipped SetUp too, when there is no connection. IF EXISTS covers a test that
    // stopped before creating its table.
    void TearDown() override {
        if (m_connection)
            exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(m_table));
    }
    void exec(const QString &sql) { m_connection->createStatement()->execute(sql); }
    qint64 count() {
        auto rs = m_connection->createStatement()->executeQuery(QStringLiteral("SELECT count(*) FROM %1").arg(m_table));
        rs->next();
        return rs->getLong(1);
    }

    // The batches took the array form, not one of the COPY fallbacks.
    bool arraysUsed() {
        // pg_prepared_statements lists only the current session's statements, so the question has
        // to go through m_connection. A match shows that the array form was used at least once,
        // not for which batch.
        auto rs = m_connection->createStatement()->executeQuery(
            QStringLiteral("SELECT count(*) FROM pg_prepared_statements WHERE statement LIKE '%unnest(%'"));
        rs->next();
        return rs->getLong(1) > 0;
    }

    std::unique_ptr<db::Connection> m_connection;
    QString m_table;
};

// Every type with a binary form, with the awkward values of each, and a row of nulls.
TEST_F(PostgresArrayBatchTest, EveryTypeRoundTripsExactly) {
    exec(
        QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, t TEXT, v VARCHAR(20), ch CHAR(4), s SMALLINT, i8 BIGINT, "
                       "n NUMERIC(30,6), f8 DOUBLE PRECISION, b BYTEA, d DATE, ts TIMESTAMP(6), tz TIMESTAMPTZ, "
                       "flag BOOLEAN)")
            .arg(m_table));
    // A TIMESTAMPTZ is shown in the session's time zone; with UTC, what is read back can be
    // compared directly with the zoneless values that were bound.
    exec(QStringLiteral("SET TIME ZONE 'UTC'"));
    // Tab, newline, backslash, quotes, braces, comma and the word NULL all have a meaning in
    // PostgreSQL's text formats for COPY or arrays, so a value sent by a wrong route would come
    // back altered. The Thai letters and the emoji add characters of several bytes.
    const QString awkward = QStringLiteral("a\tb\nc\\d \"q\" {x,y} NULL ไทย 😀");
    struct Row {
        QString t, v, ch;
        qint64 s, i8;
        QString n;
        double f8;
        QByteArray b;
        Value::Date d;
        Value::Timestamp ts, tz;
        bool flag;
    };
    // The rows pair the limits of SMALLINT and BIGINT with ordinary values. The first decimal
    // fills NUMERIC(30,6) completely: 24 digits before the point and 6 after. The lowest BIGINT is
    // written as a subtraction because its positive counterpart does not fit a long long. The byte
    // string gives its length, 5, because it starts with a zero byte. In the second row t is a
    // null QString and v an empty one, and only t is expected back as NULL.
    const std::vector<Row> rows = {
        {awkward,
         QStringLiteral("\\N"),
         QStringLiteral("ab"),
         -32768,
         -9223372036854775807LL - 1,
         QStringLiteral("-123456789012345678901234.000001"),
         -0.0,
         QByteArray("\x00\\\t\n\xff", 5),
         {1, 1, 1},
         {{1999, 12, 31}, {23, 59, 59, 999999}},
         {{2024, 2, 29}, {12, 0, 0, 1}},
         true},
        {QString(),
         QStringLiteral(""),
         QStringLiteral("abcd"),
         32767,
         9223372036854775807LL,
         QStringLiteral("0.000000"),
         1.0 / 3.0,
         QByteArray(),
         {2000, 1, 1},
         {{1970, 1, 1}, {0, 0, 0, 0}},
         {{9999, 12, 31}, {23, 59, 59, 0}},
         false},
        {QStringLiteral("x"),
         QStringLiteral("y"),
         QStringLiteral("z"),
         0,
         0,
         QStringLiteral("0.000001"),
         1e300,
         QByteArray(1000, '\x7f'),
         {2038, 1, 19},
         {{2000, 1, 1}, {0, 0, 0, 0}},
         {{1901, 12, 13}, {20, 45, 52, 0}},
         true},
    };
    auto ins = m_connection->prepareStatement(
        QStringLiteral(
            "INSERT INTO %1 (id, t, v, ch, s, i8, n, f8, b, d, ts, tz, flag) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?, ?, ?, ?)")
            .arg(m_table));
    for (size_t r = 0; r < rows.size(); ++r) {
        const Row &row = rows[r];
        ins->setInt(1, static_cast<int>(r) + 1);
        ins->setString(2, row.t);
        ins->setString(3, row.v);
        ins->setString(4, row.ch);
        ins->setObject(5, Value::fromInt(row.s));
        ins->setLong(6, row.i8);
        ins->setObject(7, Value::decimal(row.n));
        ins->setDouble(8, row.f8);
        ins->setBytes(9, row.b);
        ins->setObject(10, Value::date(row.d));
        ins->setObject(11, Value::timestamp(row.ts));
        ins->setObject(12, Value::timestamp(row.tz));
        ins->setBoolean(13, row.flag);
        ins->addBatch();
    }
    // The row of nulls joins the same batch, so each nullable column's array has to mix values and
    // NULL.
    ins->setInt(1, 4);
    const int nullTypes[] = {db::SqlType::VARCHAR,   db::SqlType::VARCHAR,   db::SqlType::CHAR,
                             db::SqlType::SMALLINT,  db::SqlType::BIGINT,    db::SqlType::NUMERIC,
                             db::SqlType::DOUBLE,    db::SqlType::VARBINARY, db::SqlType::DATE,
                             db::SqlType::TIMESTAMP, db::SqlType::TIMESTAMP, db::SqlType::BOOLEAN};
    // Parameter 1 is the id, so parameter p takes entry p - 2: parameter 2 the first VARCHAR,
    // parameter 13 the closing BOOLEAN.
    for (int p = 2; p <= 13; ++p)
        ins->setNull(p, nullTypes[p - 2]);
    ins->addBatch();
    ins->executeBatch();
    EXPECT_TRUE(arraysUsed());

    // The id is not selected, so each column number is one below its parameter number. The cast to
    // text keeps the decimal's trailing zeros, as in "0.000000".
    auto rs = m_connection->createStatement()->executeQuery(
        QStringLiteral("SELECT t, v, ch, s, i8, n::text, f8, b, d, ts, tz, flag FROM %1 ORDER BY id").arg(m_table));
    for (size_t r = 0; r < rows.size(); ++r) {
        const Row &row = rows[r];
        ASSERT_TRUE(rs->next()) << r;
        if (row.t.isNull())
            EXPECT_TRUE(rs->getValue(1).isNull());
        else
            EXPECT_EQ(rs->getString(1), row.t) << r;
        EXPECT_EQ(rs->getString(2), row.v) << r;
        // CHAR(4) pads with blanks, so "ab" comes back as "ab" and two spaces.
        EXPECT_EQ(rs->getString(3), row.ch.leftJustified(4)) << r;
        EXPECT_EQ(rs->getLong(4), row.s) << r;
        EXPECT_EQ(rs->getLong(5), row.i8) << r;
        EXPECT_EQ(rs->getString(6), row.n) << r;
        EXPECT_EQ(rs->getDouble(7), row.f8) << r;
        EXPECT_EQ(rs->getBytes(8), row.b) << r;
        EXPECT_EQ(rs->getValue(9).toDate(), row.d) << r;
        EXPECT_EQ(rs->getValue(10).toTimestamp(), row.ts) << r;
        EXPECT_EQ(rs->getValue(11).toTimestamp(), row.tz) << r;
        EXPECT_EQ(rs->getBoolean(12), row.flag) << r;
    }
    ASSERT_TRUE(rs->next());
    for (int c = 1; c <= 12; ++c)
        EXPECT_TRUE(rs->getValue(c).isNull()) << "column " << c;
    EXPECT_FALSE(rs->next());
}

// The target's own rules hold as they do for single rows: lengths, keys and identity columns.
TEST_F(PostgresArrayBatchTest, TargetRulesApplyAndARefusedBatchLeavesNothing) {
    // GENERATED ALWAYS rejects ids supplied by the client unless the INSERT says OVERRIDING SYSTEM
    // VALUE, so that clause has to survive the change to the array form.
    exec(QStringLiteral("CREATE TABLE %1 (id INT GENERATED ALWAYS AS IDENTITY PRIMARY KEY, code VARCHAR(3))")
             .arg(m_table));
    auto ins = m_connection->prepareStatement(
        QStringLiteral("INSERT INTO %1 (id, code) OVERRIDING SYSTEM VALUE VALUES (?, ?)").arg(m_table));
    const auto send = [&](const std::vector<std::pair<int, QString>> &rows) {
        for (const auto &[id, code] : rows) {
            ins->setInt(1, id);
            ins->setString(2, code);
            ins->addBatch();
        }
        ins->executeBatch();
    };
    // Identity values given are kept.
    send({{10, QStringLiteral("abc")}, {20, QStringLiteral("de")}});
    EXPECT_EQ(count(), 2);
    EXPECT_TRUE(arraysUsed());
    struct Refused {
        const char *what;
        std::vector<std::pair<int, QString>> rows;
        const char *sqlState;
    };
    // Each batch starts with a row that would be accepted alone. The count staying at 2 therefore
    // shows that the good row was undone with the bad one: "abcd" exceeds VARCHAR(3), and id 10 is
    // already there.
    const Refused refused[] = {
        {"too long for the column", {{30, QStringLiteral("ok")}, {31, QStringLiteral("abcd")}}, "22001"},
        {"duplicate key", {{40, QStringLiteral("ok")}, {10, QStringLiteral("dup")}}, "23505"},
    };
    for (const Refused &r : refused) {
        try {
            send(r.rows);
            ADD_FAILURE() << r.what << ": batch accepted";
        } catch (const db::DbError &e) {
            EXPECT_EQ(e.sqlState(), QLatin1String(r.sqlState)) << r.what << ": " << e.message().toStdString();
        }
        EXPECT_EQ(count(), 2) << r.what;
    }
    // The statement goes on working after a refusal.
    send({{50, QStringLiteral("x")}});
    // Two rows plus one. Had the refused rows stayed pending, id 10 would have made this batch
    // fail as well.
    EXPECT_EQ(count(), 3);
}

TEST_F(PostgresArrayBatchTest, QueuedBatchesCommitInOrderAndARefusedOneTakesNoneBehindItIn) {
    exec(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, code VARCHAR(3))").arg(m_table));
    auto ins = m_connection->prepareStatement(QStringLiteral("INSERT INTO %1 (id, code) VALUES (?, ?)").arg(m_table));
    const auto bind = [&](const std::vector<int> &ids) {
        for (int id : ids) {
            ins->setInt(1, id);
            // At most "c" and two digits, which always fits VARCHAR(3).
            ins->setString(2, QStringLiteral("c%1").arg(id % 100));
            ins->addBatch();
        }
    };
    const auto ids = [&] {
        std::vector<qint64> found;
        auto rs =
            m_connection->createStatement()->executeQuery(QStringLiteral("SELECT id FROM %1 ORDER BY id").arg(m_table));
        while (rs->next())
            found.push_back(rs->getLong(1));
        return found;
    };
    // Manual-commit mode with nothing open: each queued batch is still a transaction of its own.
    m_connection->setAutoCommit(false);
    // The second batch repeats id 1, so 4 and 5 must vanish with it. The third has no conflict of
    // its own and is lost only because it stands behind the refused one.
    for (const std::vector<int> &batch : {std::vector<int>{1, 2, 3}, {4, 5, 1}, {6, 7}}) {
        bind(batch);
        ASSERT_TRUE(ins->queueBatch());
        // Queuing takes the pending rows away, so the next bind starts an empty batch.
        EXPECT_EQ(ins->pendingBatchSize(), 0);
    }
    EXPECT_EQ(ins->queuedBatchCount(), 3);
    // Nothing else runs on the connection while batches wait for their answers.
    try {
        m_connection->createStatement()->executeQuery(QStringLiteral("SELECT 1"));
        ADD_FAILURE() << "a query ran between queued batches";
    } catch (const db::DbError &e) {
        // HY010 is the SQLSTATE for a call made out of sequence.
        EXPECT_EQ(e.sqlState(), QStringLiteral("HY010"));
    }

    // The argument is the number of batches that may stay unanswered; 0 collects them all. The
    // failure is returned in the answers rather than thrown, next to the number of batches
    // committed before it.
    db::PreparedStatement::QueuedBatchAnswers answers = ins->collectQueuedBatches(0);
    EXPECT_EQ(answers.committed, 1);
    ASSERT_TRUE(answers.failure.has_value());
    EXPECT_EQ(answers.failure->sqlState(), QStringLiteral("23505")) << answers.failure->message().toStdString();
    EXPECT_EQ(ins->queuedBatchCount(), 0);
    // The batch behind the refused one was skipped, not committed.
    EXPECT_EQ(ids(), (std::vector<qint64>{1, 2, 3}));
    // The ids() query above opened a transaction in manual-commit mode. It has to end here,
    // because queueBatch() refuses to queue while one is open.
    m_connection->commit();

    // Sent again, it commits; answers can be left waiting and collected later.
    bind({6, 7});
    ASSERT_TRUE(ins->queueBatch());
    bind({8});
    ASSERT_TRUE(ins->queueBatch());
    answers = ins->collectQueuedBatches(1);
    EXPECT_EQ(answers.committed, 1);
    EXPECT_EQ(ins->queuedBatchCount(), 1);
    answers = ins->collectQueuedBatches(0);
    EXPECT_EQ(answers.committed, 1);
    EXPECT_FALSE(answers.failure.has_value());
    EXPECT_EQ(ids(), (std::vector<qint64>{1, 2, 3, 6, 7, 8}));

    // With a transaction open the batch is not queued: it stays pending and goes the ordinary way, inside
    // that transaction.
    exec(QStringLiteral("DELETE FROM %1 WHERE id = 8").arg(m_table));
    bind({9});
    EXPECT_FALSE(ins->queueBatch());
    EXPECT_EQ(ins->pendingBatchSize(), 1);
    ins->executeBatch();
    m_connection->rollback();
    // The rollback undoes the DELETE and the insert of 9 together, so 8 is back and 9 is absent.
    EXPECT_EQ(ids(), (std::vector<qint64>{1, 2, 3, 6, 7, 8}));
}

} // namespace
} // namespace palvorenth::test
