// Pools and bad input through the connection manager, against the PostgreSQL test server.
#include "db/ConnectionManager.h"

#include "db/ConnectionPool.h"
#include "db/DbError.h"
#include "db/DriverManager.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "engine/CopyRunServices.h"
#include "support/db/TestServers.h"

#include <QElapsedTimer>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace palvorenth::test {
namespace {

// Runs ConnectionManager against a live PostgreSQL server: which requests share a pool, how many
// connections a pool lends, what state a returned connection comes back in, and how failures
// surface. The pools are shared by the whole process rather than held by the fixture, so they are
// closed before and after each test, which lets the tests compare poolCount() with absolute
// numbers. SetUp turns the server's settings into m_config, and the tests copy that config when
// they need a variant. A borrowed connection goes back when it is closed or destroyed, so the
// braces inside the tests decide when a pool gets its connection back.
class ConnectionManagerTest : public ::testing::Test {
protected:
    // GTEST_SKIP returns from here at once, leaving m_config unfilled. The test body does not run
    // then, though TearDown still does.
    void SetUp() override {
        QString why;
        const auto s = TestServers::postgres(&why);
        if (!s)
            GTEST_SKIP() << why.toStdString();
        m_server = *s;
        m_config = ConnectionConfig(DatabaseType::POSTGRESQL, m_server.host, m_server.port, m_server.database,
                                    QString(), m_server.user, m_server.password);
        ConnectionManager::closeAllPools();
    }
    void TearDown() override { ConnectionManager::closeAllPools(); }

    ServerSettings m_server;
    ConnectionConfig m_config;
};

TEST_F(ConnectionManagerTest, SameKeySharesAPoolAndReadOnlyGetsItsOwnNamedPool) {
    {
        // a and b are held at the same time, so the pool has to lend two connections; the count of
        // 1 shows that the second borrower did not open a pool of its own.
        auto a = ConnectionManager::getConnection(m_config, QStringLiteral("FetchPool"), true);
        auto b = ConnectionManager::getConnection(m_config, QStringLiteral("FetchPool"), true);
        EXPECT_TRUE(a->isReadOnly());
        EXPECT_EQ(ConnectionManager::poolCount(), 1);
        // Only the read-only flag differs from the calls above, and that is enough for a second
        // pool.
        auto c = ConnectionManager::getConnection(m_config, QStringLiteral("FetchPool"), false);
        EXPECT_FALSE(c->isReadOnly());
        EXPECT_EQ(ConnectionManager::poolCount(), 2);
    }
    // Both connections have been returned by now, yet the names are still found by key: a pool
    // outlives its borrowers until it is closed.
    EXPECT_EQ(
        ConnectionManager::poolNameForKey(ConnectionManager::poolKey(m_config, QStringLiteral("FetchPool"), true)),
        QStringLiteral("FetchPool-RO"));
    EXPECT_EQ(
        ConnectionManager::poolNameForKey(ConnectionManager::poolKey(m_config, QStringLiteral("FetchPool"), false)),
        QStringLiteral("FetchPool"));
    // The key joins pool name, URL, user and mode with underscores. The password is not part of
    // it, which ChangedPasswordKeepsTheExistingPoolUntilPoolsAreClosed depends on. The key can be
    // computed without a pool, as no TargetPool has been opened here.
    EXPECT_EQ(ConnectionManager::poolKey(m_config, QStringLiteral("TargetPool"), false),
              QStringLiteral("TargetPool_") + m_config.getEffectiveConnectionUrl() + QLatin1Char('_') + m_server.user +
                  QStringLiteral("_RW"));
}

TEST_F(ConnectionManagerTest, TwoArgumentFormChoosesReadOnlyByPoolName) {
    // The mixed-case names show that "source" or "fetch" anywhere in the name, in whatever case,
    // selects read-only: "mySoUrCeX" counts as a source. The last two names contain neither word
    // and get a writable connection.
    const struct {
        const char *pool;
        bool readOnly;
    } cases[] = {
        {"SourcePool", true}, {"FETCHPOOL", true}, {"mySoUrCeX", true}, {"TargetPool", false}, {"DryRunPool", false}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.pool);
        auto c = ConnectionManager::getConnection(m_config, QString::fromLatin1(k.pool));
        EXPECT_EQ(c->isReadOnly(), k.readOnly);
        // Looking the pool up with the expected mode in its key checks that it was filed under
        // that mode, not just that the connection reports it.
        EXPECT_FALSE(ConnectionManager::poolNameForKey(
                         ConnectionManager::poolKey(m_config, QString::fromLatin1(k.pool), k.readOnly))
                         .isEmpty());
    }
}

TEST_F(ConnectionManagerTest, ChangedPasswordKeepsTheExistingPoolUntilPoolsAreClosed) {
    // The returned connection is dropped at once; the call is only there to leave an open pool
    // behind.
    ConnectionManager::getConnection(m_config, QStringLiteral("TargetPool"), false);
    ConnectionConfig changed = m_config;
    changed.setPassword(QStringLiteral("not-the-password"));
    // The changed config yields the same key, so the existing pool serves the call and the wrong
    // password is not tried.
    EXPECT_NO_THROW(ConnectionManager::getConnection(changed, QStringLiteral("TargetPool"), false));
    EXPECT_EQ(ConnectionManager::poolCount(), 1);
    ConnectionManager::closeAllPools();
    EXPECT_EQ(ConnectionManager::poolCount(), 0);
    // With the old pool gone, a new one has to log in with the wrong password, and now it fails.
    EXPECT_THROW(ConnectionManager::getConnection(changed, QStringLiteral("TargetPool"), false), db::DbError);
    EXPECT_EQ(ConnectionManager::poolCount(), 0) << "a pool whose first connection failed stays out of the map";
}

TEST_F(ConnectionManagerTest, SixthBorrowerWaitsAndProceedsWhenOneIsReturned) {
    // Five connections is the most a managed pool lends at once. Holding them all in this vector
    // forces the next request to wait.
    std::vector<std::unique_ptr<db::Connection>> held;
    for (int i = 0; i < 5; ++i)
        held.push_back(ConnectionManager::getConnection(m_config, QStringLiteral("TargetPool"), false));
    // Written by the waiting thread and read by this one while both run, so it has to be atomic.
    std::atomic<bool> got{false};
    std::thread sixth([&] {
        auto c = ConnectionManager::getConnection(m_config, QStringLiteral("TargetPool"), false);
        got = c != nullptr;
    });
    // Gives the thread time to reach the pool and block there. The pause must stay well below the
    // pool's own connection time-out, because an exception leaving the thread function would end
    // the whole test process.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_FALSE(got.load()) << "a sixth connection was handed out while five were borrowed";
    // The connection must be given back before the join, or this thread would wait for a borrower
    // that is itself waiting for a connection.
    held.back()->close();
    sixth.join();
    EXPECT_TRUE(got.load());
}

TEST_F(ConnectionManagerTest, PoolGivesUpWaitingAfterItsConnectionTimeOut) {
    // The pool is created directly, without ConnectionManager, so that it can have a single
    // connection and a wait of only 300 ms. It therefore never appears in poolCount().
    db::ConnectionPool::Settings settings;
    settings.poolName = QStringLiteral("Short");
    settings.request = {m_config.getEffectiveConnectionUrl(),
                        m_server.user,
                        m_server.password,
                        QString(),
                        QString(),
                        TlsMode::PREFER,
                        QString()};
    settings.maximumPoolSize = 1;
    settings.connectionTimeout = std::chrono::milliseconds(300);
    auto pool = db::ConnectionPool::create(settings);
    auto only = pool->getConnection();
    // The sole connection is still held by `only`, so this request waits out the 300 ms and
    // throws.
    EXPECT_THROW(pool->getConnection(), db::DbError);
    only->close();
    // The time-out did no lasting harm: once the connection is back, the pool lends it again.
    EXPECT_NO_THROW(pool->getConnection());
}

TEST_F(ConnectionManagerTest, ReturnedConnectionComesBackReset) {
    {
        auto c = ConnectionManager::getConnection(m_config, QStringLiteral("TargetPool"), false);
        // With auto-commit off, the CREATE below opens a transaction that nobody commits. The
        // connection goes back by leaving the scope, without a close() or rollback() from the
        // borrower.
        c->setAutoCommit(false);
        c->createStatement()->execute(QStringLiteral("CREATE TEMPORARY TABLE acc_reset (id int)"));
    }
    auto again = ConnectionManager::getConnection(m_config, QStringLiteral("TargetPool"), false);
    // The previous borrower's auto-commit setting must not reach the next one, whose statements
    // would otherwise stay uncommitted without its knowing.
    EXPECT_TRUE(again->getAutoCommit());
    // The open transaction was rolled back, so its temporary table is gone.
    EXPECT_THROW(again->createStatement()->execute(QStringLiteral("SELECT * FROM acc_reset")), db::DbError);
}

TEST_F(ConnectionManagerTest, StatementsCannotOutliveTheirBorrowedConnection) {
    // All three kinds of object are made before the connection is closed: a plain statement, a
    // prepared one with its parameter bound, and a result that still has rows to give. Each would
    // work if it could still reach the physical connection.
    auto first = ConnectionManager::getConnection(m_config, QStringLiteral("TargetPool"), false);
    auto plain = first->createStatement();
    auto prepared = first->prepareStatement(QStringLiteral("SELECT pg_backend_pid() + ?"));
    prepared->setInt(1, 0);
    auto open = plain->executeQuery(QStringLiteral("SELECT generate_series(1, 3)"));
    // Stands on the first of three rows, so the next() tried later would find a row if the result
    // were still attached.
    ASSERT_TRUE(open->next());
    first->close();

    // Whoever borrows the physical connection next must not find those statements working on it.
    auto second = ConnectionManager::getConnection(m_config, QStringLiteral("TargetPool"), false);
    // A use that succeeds is as much a failure as one with the wrong error. SQLSTATE 08003 means
    // that the connection does not exist, so callers can tell this case from an SQL error.
    const auto expectGivenBack = [](const std::function<void()> &use, const char *what) {
        try {
            use();
            ADD_FAILURE() << what << " still worked after its connection was given back";
        } catch (const db::DbError &e) {
            EXPECT_EQ(e.sqlState(), QStringLiteral("08003")) << what;
        }
    };
    expectGivenBack([&] { plain->execute(QStringLiteral("SELECT 1")); }, "a plain statement");
    expectGivenBack([&] { prepared->executeQuery(); }, "a prepared statement");
    expectGivenBack([&] { open->next(); }, "an open result");
    // The new borrower is not disturbed by the refused calls; 0 is the update count of a command
    // that touches no rows.
    EXPECT_EQ(second->createStatement()->executeUpdate(QStringLiteral("CREATE TEMPORARY TABLE still_mine (id int)")),
              0);

    // Closed by their owner, results and statements behave as usual.
    auto statement = second->createStatement();
    auto rows = statement->executeQuery(QStringLiteral("SELECT 1"));
    rows->close();
    // A result closed by its owner simply has no more rows, whereas a closed statement throws when
    // it is executed.
    EXPECT_FALSE(rows->next());
    statement->close();
    EXPECT_THROW(statement->execute(QStringLiteral("SELECT 1")), db::DbError);
}

TEST_F(ConnectionManagerTest, PooledStatementPassesOnWhetherABatchCommitsItself) {
    // Callers save the commit round trip of every batch only when the wrapper tells what the driver says.
    auto pooled = ConnectionManager::getConnection(m_config, QStringLiteral("TargetPool"), false);
    // The insert is never executed and no such table is created here; only the statement's answer
    // about batches matters.
    auto insert = pooled->prepareStatement(QStringLiteral("INSERT INTO pg_temp.t (id) VALUES (?)"));
    EXPECT_TRUE(insert->commitsBatchAsOneTransaction());
    insert->close();
    // False is the cautious answer, since a caller who gets it goes on to commit the batch itself.
    EXPECT_FALSE(insert->commitsBatchAsOneTransaction()) << "a closed statement promises nothing";
}

// The threads start with no pool open, so they may all find it absent together. The name selects
// read-only for each of them, which gives them one key, and they must end up with one pool.
TEST_F(ConnectionManagerTest, ConcurrentFirstUseCreatesOnePool) {
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            auto c = ConnectionManager::getConnection(m_config, QStringLiteral("SourcePool"));
            // The threads only count successes; the checks are made after the joins, when the
            // counter is final.
            if (c && c->isValid(5))
                ++ok;
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(ok.load(), 4);
    EXPECT_EQ(ConnectionManager::poolCount(), 1);
}

TEST_F(ConnectionManagerTest, TheEndOfARunClosesOnlyThePoolsThatRunOpened) {
    // The wizard's schema fetch is still at work while a copy run ends.
    auto fetch = ConnectionManager::getConnection(m_config, QStringLiteral("FetchPool"), true);
    CopyRunServices run = CopyRunServices::standard();
    {
        auto source = run.openConnection(m_config, QStringLiteral("SourcePool"), true);
        auto target = run.openConnection(m_config, QStringLiteral("TargetPool"), false);
    }
    // One pool for the fetch, opened directly through the manager, and two opened through the
    // run's services.
    EXPECT_EQ(ConnectionManager::poolCount(), 3);
    // Closes the source and target pools but must leave the fetch pool, which this run did not
    // open.
    run.closeRunPools();
    EXPECT_EQ(ConnectionManager::poolCount(), 1);
    EXPECT_FALSE(
        ConnectionManager::poolNameForKey(ConnectionManager::poolKey(m_config, QStringLiteral("FetchPool"), true))
            .isEmpty());
    auto rows = fetch->createStatement()->executeQuery(QStringLiteral("SELECT 1"));
    EXPECT_TRUE(rows->next()) << "the fetch's connection still answers";
    // The result goes before the connection it reads from, and the connection goes back to its
    // pool before the next borrow.
    rows.reset();
    fetch.reset();
    auto again = ConnectionManager::getConnection(m_config, QStringLiteral("FetchPool"), true);
    EXPECT_EQ(ConnectionManager::poolCount(), 1) << "the fetch's pool is the same one";
}

TEST_F(ConnectionManagerTest, AbsentConfigIsRefusedFirst) {
    // A missing config is reported as std::invalid_argument, not as a database error, and the
    // count below shows that no pool was registered for it.
    EXPECT_THROW(ConnectionManager::getConnection(nullptr, QStringLiteral("FetchPool"), true), std::invalid_argument);
    EXPECT_THROW(ConnectionManager::testConnection(nullptr), std::invalid_argument);
    EXPECT_EQ(ConnectionManager::poolCount(), 0);
}

TEST_F(ConnectionManagerTest, TestConnectionIsDirectAndReadOnly) {
    auto c = ConnectionManager::testConnection(m_config);
    // The login time-out belongs to DriverManager as a whole, not to this connection; it is read
    // after the call, which has to leave it at five seconds.
    EXPECT_EQ(db::DriverManager::getLoginTimeout(), 5);
    EXPECT_TRUE(c->isReadOnly());
    EXPECT_EQ(c->getDatabaseProductName(), QStringLiteral("PostgreSQL"));
    EXPECT_EQ(ConnectionManager::poolCount(), 0);
}

// Bad input: each case fails with an error naming its cause, within the login time-out.
TEST_F(ConnectionManagerTest, BadInputGivesAClearErrorWithinTheLoginTimeOut) {
    // MariaDB is optional: without it the two cases for it are left out, and the PostgreSQL cases
    // still run.
    auto mariadb = TestServers::mariadb();
    struct Case {
        const char *what;
        ConnectionConfig config;
        QString expectedText;
    };
    auto make = [&](DatabaseType t, const QString &host, int port, const QString &db, const QString &user,
                    const QString &pw) { return ConnectionConfig(t, host, port, db, QString(), user, pw); };
    // A custom URL takes the place of the one built from host, port and database, so these two
    // configs fail on their address although their other fields are valid.
    ConnectionConfig malformed = m_config;
    malformed.setCustomConnectionUrl(QStringLiteral("jdbc:postgresql://127.0.0.1:notaport/db"));
    ConnectionConfig unknownEngine = m_config;
    unknownEngine.setCustomConnectionUrl(QStringLiteral("jdbc:db2://127.0.0.1:50000/db"));
    // Each expected text names the cause the user has to correct: the bad port, the engine, the
    // database, or host and port together. Port 1 on the local machine stands for a server that
    // does not answer.
    std::vector<Case> cases = {
        {"malformed address", malformed, QStringLiteral("port 'notaport'")},
        {"unknown engine", unknownEngine, QStringLiteral("unknown engine 'jdbc:db2'")},
        {"wrong credentials",
         make(DatabaseType::POSTGRESQL, m_server.host, m_server.port, m_server.database, m_server.user,
              QStringLiteral("wrong-pw")),
         QStringLiteral("password authentication failed")},
        {"unknown database",
         make(DatabaseType::POSTGRESQL, m_server.host, m_server.port, QStringLiteral("acc_no_such_db"), m_server.user,
              m_server.password),
         QStringLiteral("acc_no_such_db")},
        {"unreachable host",
         make(DatabaseType::POSTGRESQL, QStringLiteral("127.0.0.1"), 1, m_server.database, m_server.user,
              m_server.password),
         QStringLiteral("127.0.0.1:1")},
    };
    if (mariadb) {
        cases.push_back({"wrong credentials (MariaDB)",
                         make(DatabaseType::MYSQL, mariadb->host, mariadb->port, mariadb->database, mariadb->user,
                              QStringLiteral("wrong-pw")),
                         QStringLiteral("Access denied")});
        cases.push_back({"unknown database (MariaDB)",
                         make(DatabaseType::MYSQL, mariadb->host, mariadb->port, QStringLiteral("acc_no_such_db"),
                              mariadb->user, mariadb->password),
                         QStringLiteral("acc_no_such_db")});
    }
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        QElapsedTimer timer;
        timer.start();
        try {
            ConnectionManager::testConnection(k.config);
            ADD_FAILURE() << "connected";
        } catch (const db::DbError &e) {
            // The message must help without giving secrets away, so it is searched for the
            // expected cause and then for both the wrong and the real password.
            EXPECT_TRUE(e.message().contains(k.expectedText)) << e.message().toStdString();
            EXPECT_FALSE(e.sqlState().isEmpty());
            EXPECT_FALSE(e.message().contains(QStringLiteral("wrong-pw"))) << "password in the message";
            EXPECT_FALSE(e.message().contains(m_server.password)) << "password in the message";
        }
        // The five-second login time-out plus one second of leeway.
        EXPECT_LT(timer.elapsed(), 6000);
    }
    // Handled apart from the table because this error is caught as std::runtime_error and checked
    // by its text alone, with no SQLSTATE.
    ConnectionConfig noEngine = m_config;
    noEngine.setDatabaseType(std::nullopt);
    try {
        ConnectionManager::testConnection(noEngine);
        ADD_FAILURE() << "connected without an engine";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("not found")));
    }
}

} // namespace
} // namespace palvorenth::test
