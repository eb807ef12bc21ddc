// A query with a fetch size, on a PostgreSQL connection in auto-commit mode, is read through a cursor a
// fetch at a time, in a transaction of its own (in manual-commit mode, in the caller's transaction). Every row must
// arrive once and in order, whatever the size of the last fetch; the transaction must end with the result however it
// ends; and a statement a cursor cannot run must still run as it is.
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "support/db/TestServers.h"

#include <gtest/gtest.h>

namespace palvorenth::test {
namespace {

using db::Value;

class PostgresCursorReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        const auto s = TestServers::postgres(&why);
        if (!s)
            GTEST_SKIP() << why.toStdString();
        m_connection = TestServers::openPostgres(*s);
        m_observer = TestServers::openPostgres(*s);
        m_pid = scalar(*m_connection, QStringLiteral("SELECT pg_backend_pid()"));
    }

    static qint64 scalar(db::Connection &connection, const QString &sql) {
        auto rs = connection.createStatement()->executeQuery(sql);
        rs->next();
        return rs->getLong(1);
    }

    // The session's state and last command as another session sees them.
    std::pair<QString, QString> session() {
        auto statement =
            m_observer->prepareStatement(QStringLiteral("SELECT state, query FROM pg_stat_activity WHERE pid = ?"));
        statement->setLong(1, m_pid);
        auto rs = statement->executeQuery();
        rs->next();
        return {rs->getString(1), rs->getString(2)};
    }

    // x from 1 to `rows`, those above `above`, read with the given fetch size.
    std::unique_ptr<db::PreparedStatement> series(int rows, int fetchSize) {
        auto statement = m_connection->prepareStatement(
            QStringLiteral("SELECT x, 'row ' || x AS label FROM generate_series(1, %1) x WHERE x > ? ORDER BY x")
                .arg(rows));
        statement->setInt(1, 0);
        statement->setFetchSize(fetchSize);
        return statement;
    }

    std::unique_ptr<db::Connection> m_connection;
    std::unique_ptr<db::Connection> m_observer;
    qint64 m_pid = 0;
};

// A last fetch that is short, one that is empty (the rows a multiple of the fetch size), a single fetch,
// and no row at all: each row once, in order, and the transaction gone at the end.
TEST_F(PostgresCursorReadTest, EveryRowArrivesOnceInOrderAndTheTransactionEndsWithTheResult) {
    const struct {
        int rows;
        int fetchSize;
    } cases[] = {{250, 100}, {200, 100}, {7, 100}, {0, 100}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, fetch size " << c.fetchSize);
        auto statement = series(c.rows, c.fetchSize);
        auto rs = statement->executeQuery();
        int seen = 0;
        while (rs->next()) {
            ++seen;
            ASSERT_EQ(rs->getLong(1), seen);
            ASSERT_EQ(rs->getValue(2), Value::text(QStringLiteral("row %1").arg(seen)));
            if (seen == 150) {
                // Mid-read the session holds the cursor's transaction, and its last command was a FETCH.
                const auto [state, query] = session();
                EXPECT_EQ(state, QStringLiteral("idle in transaction"));
                EXPECT_TRUE(query.startsWith(QStringLiteral("FETCH FORWARD 100"))) << query.toStdString();
            }
        }
        EXPECT_EQ(seen, c.rows);
        EXPECT_EQ(session().first, QStringLiteral("idle"));
    }
}

// A reader that learns its rows' size changes the fetch size mid-read: the fetches after the one in flight
// take the new size, and a block shorter than the size it was asked for (not the new one) ends the result.
TEST_F(PostgresCursorReadTest, FetchSizeChangedWhileReadingLosesAndRepeatsNoRow) {
    const struct {
        int rows;
        int first;
        int changedAt; // after this row
        int then;
    } cases[] = {{250, 1, 1, 100}, {300, 100, 150, 7}, {101, 1, 2, 50}, {3, 1, 1, 1000}, {120, 40, 40, 80}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.first << " then " << c.then);
        auto statement = series(c.rows, c.first);
        auto rs = statement->executeQuery();
        int seen = 0;
        QString lastFetch;
        while (rs->next()) {
            ++seen;
            ASSERT_EQ(rs->getLong(1), seen);
            if (seen == c.changedAt)
                rs->setFetchSize(c.then);
            if (seen == c.rows - 1)
                lastFetch = session().second;
        }
        EXPECT_EQ(seen, c.rows);
        EXPECT_EQ(session().first, QStringLiteral("idle"));
        if (c.rows > 100) {
            EXPECT_TRUE(lastFetch.startsWith(QStringLiteral("FETCH FORWARD %1 ").arg(c.then)))
                << lastFetch.toStdString();
        }
    }
}

// Closed early, or interrupted by another command on its connection, the result drops its cursor and its
// transaction; the connection goes on in auto-commit mode.
TEST_F(PostgresCursorReadTest, AResultLeftEarlyTakesItsTransactionWithIt) {
    const QString table = TestServers::uniqueName(QStringLiteral("cursor_left"));
    {
        auto statement = series(1000, 100);
        auto rs = statement->executeQuery();
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(rs->next());
        rs->close();
        EXPECT_FALSE(rs->next());
        EXPECT_EQ(session().first, QStringLiteral("idle"));
    }
    {
        auto statement = series(1000, 100);
        auto rs = statement->executeQuery();
        ASSERT_TRUE(rs->next());
        m_connection->createStatement()->execute(QStringLiteral("CREATE TABLE %1 (x int)").arg(table));
        try {
            rs->next();
            ADD_FAILURE() << "the interrupted result went on";
        } catch (const db::DbError &e) {
            EXPECT_EQ(e.sqlState(), QStringLiteral("24000"));
        }
        // The table was created outside the dropped transaction, and committed on its own.
        EXPECT_EQ(scalar(*m_observer, QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = '%1'").arg(table)),
                  1);
        m_connection->createStatement()->execute(QStringLiteral("DROP TABLE %1").arg(table));
    }
    EXPECT_EQ(session().first, QStringLiteral("idle"));
}

// A row that fails in a later fetch raises its error there, after the rows before it; the transaction is
// rolled back and the connection stays usable.
TEST_F(PostgresCursorReadTest, AnErrorInALaterFetchIsRaisedAfterTheRowsBeforeIt) {
    auto statement = m_connection->prepareStatement(
        QStringLiteral("SELECT 1 / (x - 150) FROM generate_series(1, 300) x WHERE x > ?"));
    statement->setInt(1, 0);
    statement->setFetchSize(100);
    auto rs = statement->executeQuery();
    int seen = 0;
    try {
        while (rs->next())
            ++seen;
        ADD_FAILURE() << "no error raised";
    } catch (const db::DbError &e) {
        EXPECT_EQ(e.sqlState(), QStringLiteral("22012"));
    }
    EXPECT_EQ(seen, 100);
    EXPECT_EQ(session().first, QStringLiteral("idle"));
    EXPECT_EQ(scalar(*m_connection, QStringLiteral("SELECT 42")), 42);
}

// What a cursor cannot run still runs as it is with a fetch size; a query that is wrong raises its own
// error; and in manual-commit mode the caller's transaction is left as it was.
TEST_F(PostgresCursorReadTest, StatementsACursorCannotRunAndTheCallersTransactionsAreLeftAlone) {
    const QString table = TestServers::uniqueName(QStringLiteral("cursor_cmd"));
    m_connection->createStatement()->execute(QStringLiteral("CREATE TABLE %1 (x int)").arg(table));
    auto insert = m_connection->prepareStatement(
        QStringLiteral("WITH added AS (INSERT INTO %1 VALUES (?), (?) RETURNING x) SELECT sum(x) FROM added")
            .arg(table));
    insert->setInt(1, 20);
    insert->setInt(2, 22);
    insert->setFetchSize(100);
    auto sum = insert->executeQuery();
    ASSERT_TRUE(sum->next());
    EXPECT_EQ(sum->getLong(1), 42);
    sum->close();
    EXPECT_EQ(scalar(*m_observer, QStringLiteral("SELECT count(*) FROM %1").arg(table)), 2);

    auto wrong = m_connection->prepareStatement(QStringLiteral("SELECT no_such_column FROM %1 WHERE x > ?").arg(table));
    wrong->setInt(1, 0);
    wrong->setFetchSize(100);
    try {
        wrong->executeQuery();
        ADD_FAILURE() << "no error raised";
    } catch (const db::DbError &e) {
        EXPECT_EQ(e.sqlState(), QStringLiteral("42703"));
    }

    m_connection->setAutoCommit(false);
    m_connection->createStatement()->execute(QStringLiteral("INSERT INTO %1 VALUES (1)").arg(table));
    auto read = m_connection->prepareStatement(QStringLiteral("SELECT count(*) FROM %1 WHERE x > ?").arg(table));
    read->setInt(1, 0);
    read->setFetchSize(100);
    auto rs = read->executeQuery();
    ASSERT_TRUE(rs->next());
    EXPECT_EQ(rs->getLong(1), 3);
    rs->close();
    m_connection->rollback();
    m_connection->setAutoCommit(true);
    EXPECT_EQ(scalar(*m_observer, QStringLiteral("SELECT count(*) FROM %1").arg(table)), 2);
    m_connection->createStatement()->execute(QStringLiteral("DROP TABLE %1").arg(table));
}

// In the caller's open transaction (a long read of one snapshot) the rows come through a cursor too, a fetch
// at a time; the result ends only its cursor, read to the end or left early, and what a cursor cannot run
// runs as it is without ending that transaction.
TEST_F(PostgresCursorReadTest, InTheCallersTransactionOnlyTheCursorEndsWithTheResult) {
    const QString table = TestServers::uniqueName(QStringLiteral("cursor_tx"));
    m_connection->createStatement()->execute(QStringLiteral("CREATE TABLE %1 (x int)").arg(table));
    m_connection->setAutoCommit(false);
    m_connection->createStatement()->execute(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
    const auto inTheSameTransaction = [this] {
        EXPECT_EQ(session().first, QStringLiteral("idle in transaction"));
        auto rs = m_connection->createStatement()->executeQuery(
            QStringLiteral("SELECT current_setting('transaction_isolation')"));
        ASSERT_TRUE(rs->next());
        EXPECT_EQ(rs->getString(1), QStringLiteral("repeatable read"));
    };

    auto whole = series(250, 100);
    auto rs = whole->executeQuery();
    int seen = 0;
    while (rs->next()) {
        ASSERT_EQ(rs->getLong(1), ++seen);
        if (seen == 150) {
            EXPECT_TRUE(session().second.startsWith(QStringLiteral("FETCH FORWARD 100")));
        }
    }
    EXPECT_EQ(seen, 250);
    inTheSameTransaction();

    auto early = series(250, 100);
    auto left = early->executeQuery();
    ASSERT_TRUE(left->next());
    left->close();
    inTheSameTransaction();

    auto insert = m_connection->prepareStatement(
        QStringLiteral("WITH added AS (INSERT INTO %1 VALUES (?), (?) RETURNING x) SELECT sum(x) FROM added")
            .arg(table));
    insert->setInt(1, 20);
    insert->setInt(2, 22);
    insert->setFetchSize(100);
    auto sum = insert->executeQuery();
    ASSERT_TRUE(sum->next());
    EXPECT_EQ(sum->getLong(1), 42);
    sum->close();
    inTheSameTransaction();
    m_connection->commit();
    m_connection->setAutoCommit(true);
    EXPECT_EQ(scalar(*m_observer, QStringLiteral("SELECT count(*) FROM %1").arg(table)), 2);
    m_connection->createStatement()->execute(QStringLiteral("DROP TABLE %1").arg(table));
}

} // namespace
} // namespace palvorenth::test
