// The run's source snapshot on the engines no test server runs (SQL Server, Oracle), and the paths of the
// others that a live server does not reach at will: a refused global read lock, a transaction a failed
// statement ended. Checked on the stand-in connection, by the statements each session received.
#include "engine/SourceSnapshot.h"

#include "database/common/snapshot/SnapshotMethodFactory.h"
#include "db/Statement.h"
#include "support/ScriptedConnection.h"

#include <gtest/gtest.h>

using namespace palvorenth;
using test::ScriptedConnection;

namespace {

// A stand-in whose transaction a test can mark as ended by a failed statement; a rollback clears it.
class AbortableConnection : public ScriptedConnection {
public:
    using ScriptedConnection::ScriptedConnection;
    // Set by a test to play a transaction that a failed statement has ended; the code under test
    // sees it through isTransactionAborted().
    bool aborted = false;
    int rollbacks = 0;
    bool isTransactionAborted() const override { return aborted; }
    // Does not call the base class: it counts the call and clears the flag, as a real rollback
    // makes an aborted transaction usable again.
    void rollback() override {
        ++rollbacks;
        aborted = false;
    }
};

// The statements a session received, in order, of those that start with `prefix`.
QStringList sent(const ScriptedConnection &c, const QString &prefix) {
    // Matching is by prefix alone, so "SET TRANSACTION" also finds "SET TRANSACTION SNAPSHOT".
    // Tests that mean one of them have to give the longer text.
    QStringList out;
    for (const auto &call : c.calls())
        if (call.sql.startsWith(prefix))
            out << call.sql;
    return out;
}

// Hands out the stand-ins it made, keeping a pointer to each for the test to look at.
struct Opener {
    DatabaseType type;
    std::function<void(AbortableConnection &)> script;
    // These pointers do not own anything. They are valid only as long as the snapshot or a session
    // keeps the connection alive.
    QList<AbortableConnection *> opened;
    SourceSnapshot::Opener function() {
        // The function captures this object's address, so an Opener has to outlive the snapshot it
        // is given to. The tests declare it first for that reason to hold.
        return [this]() -> std::unique_ptr<db::Connection> {
            auto c = std::make_unique<AbortableConnection>(type);
            if (script)
                script(*c);
            // Noted after the script has run and before ownership leaves with the return, the last
            // moment at which the address is at hand here.
            opened.append(c.get());
            return c;
        };
    }
};

const QString SQL_SERVER_STATE =
    QStringLiteral("SELECT snapshot_isolation_state FROM sys.databases WHERE database_id = DB_ID()");
// Used both to script the change number and, in the test without the right, to script the refusal.
const QString ORACLE_SCN = QStringLiteral("SELECT DBMS_FLASHBACK.GET_SYSTEM_CHANGE_NUMBER FROM DUAL");

TEST(SourceSnapshotTest, SqlServerReadsOneSnapshotWhereTheDatabaseAllowsItAndSaysWhyNotElsewhere) {
    struct Case {
        const char *state;
        bool held;
        const char *guarantee;
    };
    // State 1 lets the session hold a snapshot in an open transaction. State 0 still yields a
    // session, but one that reads without a snapshot, and the guarantee text has to give the
    // reason.
    for (const Case &c : {Case{"1", true, "one snapshot"},
                          Case{"0", false,
                               "no shared snapshot: snapshot isolation is not allowed on this database "
                               "(ALLOW_SNAPSHOT_ISOLATION is OFF)"}}) {
        Opener opener{DatabaseType::SQL_SERVER, {}, {}};
        auto first = std::make_unique<ScriptedConnection>(DatabaseType::SQL_SERVER);
        first->answer(SQL_SERVER_STATE, {"snapshot_isolation_state"}, {{ScriptedConnection::text(c.state)}});
        // Taken before the connection is moved away. The object itself stays where it is, so its
        // calls can still be read while the snapshot or the session owns it.
        ScriptedConnection &raw = *first;
        SourceSnapshot snapshot(SnapshotMethodFactory::forEngine(DatabaseType::SQL_SERVER), opener.function());
        snapshot.open(std::move(first));
        auto session = snapshot.takeSession();
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(snapshot.guarantee().text(), QString::fromUtf8(c.guarantee));
        // Expected in both cases: -1 makes SQL Server wait for a lock without a time limit.
        EXPECT_EQ(sent(raw, "SET LOCK_TIMEOUT"), QStringList{"SET LOCK_TIMEOUT -1"});
        EXPECT_EQ(sent(raw, "SET TRANSACTION").size(), c.held ? 1 : 0);
        // Auto-commit has to be off while a snapshot is held, since it lasts only as long as its
        // transaction.
        EXPECT_EQ(raw.getAutoCommit(), !c.held) << c.state;
        EXPECT_EQ(session->getAutoCommit(), !c.held);
        // A session cannot take over another's snapshot: no second session shares it.
        if (c.held) {
            EXPECT_EQ(snapshot.takeSession(), nullptr);
        }
        // The connection passed to open() is enough here; no further one is asked for.
        EXPECT_TRUE(opener.opened.isEmpty());
    }
}

TEST(SourceSnapshotTest, OracleSessionsReadAsOfOneChangeNumberAndLeaveItWhenClosed) {
    // The number 4711 is the scripted answer to the change number query, so finding it here shows
    // that the value read is the value used.
    const QString enable = QStringLiteral("BEGIN DBMS_FLASHBACK.ENABLE_AT_SYSTEM_CHANGE_NUMBER(4711); END;");
    Opener opener{DatabaseType::ORACLE, {}, {}};
    auto first = std::make_unique<ScriptedConnection>(DatabaseType::ORACLE);
    first->answer(ORACLE_SCN, {"GET_SYSTEM_CHANGE_NUMBER"}, {{ScriptedConnection::text("4711")}});
    ScriptedConnection &raw = *first;
    SourceSnapshot snapshot(SnapshotMethodFactory::forEngine(DatabaseType::ORACLE), opener.function());
    snapshot.open(std::move(first));
    auto one = snapshot.takeSession();
    auto two = snapshot.takeSession();
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(snapshot.guarantee().text(), QStringLiteral("one snapshot"));
    EXPECT_EQ(sent(raw, "BEGIN DBMS_FLASHBACK"), QStringList{enable});
    // The first session uses the connection passed to open(), the second a newly opened one. Both
    // have to be set to the same change number, or they would read different states.
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(sent(*opener.opened.front(), "BEGIN DBMS_FLASHBACK"), QStringList{enable});
    // Flashback mode belongs to the database session, so closing has to switch it off with a
    // statement of its own.
    two->close();
    EXPECT_EQ(sent(*opener.opened.front(), "BEGIN DBMS_FLASHBACK").last(),
              QStringLiteral("BEGIN DBMS_FLASHBACK.DISABLE; END;"));
}

TEST(SourceSnapshotTest, OracleWithoutTheFlashbackRightReadsOneReadOnlyTransactionOnOneSession) {
    Opener opener{DatabaseType::ORACLE, {}, {}};
    auto first = std::make_unique<ScriptedConnection>(DatabaseType::ORACLE);
    // Oracle reports a package the account may not use as an invalid identifier, so this error
    // stands for the missing right.
    first->fail(ORACLE_SCN, "ORA-00904: \"DBMS_FLASHBACK\".\"GET_SYSTEM_CHANGE_NUMBER\": invalid identifier");
    ScriptedConnection &raw = *first;
    SourceSnapshot snapshot(SnapshotMethodFactory::forEngine(DatabaseType::ORACLE), opener.function());
    snapshot.open(std::move(first));
    auto one = snapshot.takeSession();
    EXPECT_EQ(snapshot.guarantee().text(), QStringLiteral("one snapshot"));
    EXPECT_EQ(sent(raw, "SET TRANSACTION"), QStringList{"SET TRANSACTION READ ONLY"});
    EXPECT_FALSE(raw.getAutoCommit());
    EXPECT_TRUE(sent(raw, "BEGIN DBMS_FLASHBACK").isEmpty());
    // A read-only transaction cannot be joined by another session. The caller gets null and has to
    // go on with the one session it has, which is also why the guarantee is still one snapshot.
    EXPECT_EQ(snapshot.takeSession(), nullptr);
}

TEST(SourceSnapshotTest, PostgresSessionJoinsTheHoldersSnapshotAgainAfterAFailedStatement) {
    const QString join = QStringLiteral("SET TRANSACTION SNAPSHOT '00000004-0000001A-1'");
    // The script gives every opened connection an answer to the export query. The connection
    // passed to open() needs none, as it only joins.
    Opener opener{DatabaseType::POSTGRESQL,
                  [](AbortableConnection &c) {
                      c.answer(QStringLiteral("SELECT pg_export_snapshot()"), {"pg_export_snapshot"},
                               {{ScriptedConnection::text("00000004-0000001A-1")}});
                  },
                  {}};
    auto first = std::make_unique<AbortableConnection>(DatabaseType::POSTGRESQL);
    AbortableConnection &raw = *first;
    SourceSnapshot snapshot(SnapshotMethodFactory::forEngine(DatabaseType::POSTGRESQL), opener.function());
    snapshot.open(std::move(first));
    auto session = snapshot.takeSession();
    ASSERT_EQ(opener.opened.size(), 1); // the holder
    // The long read's limits go off in one statement that names each of them.
    const QStringList limits = sent(raw, "SELECT set_config");
    ASSERT_EQ(limits.size(), 1);
    EXPECT_TRUE(limits.front().contains(QStringLiteral("'idle_in_transaction_session_timeout'")))
        << limits.front().toStdString();
    EXPECT_EQ(sent(raw, "SET TRANSACTION SNAPSHOT"), QStringList{join});
    // PostgreSQL lets others import an exported snapshot only while the exporting transaction is
    // open, so the holder keeps its own for the whole run.
    EXPECT_EQ(sent(*opener.opened.front(), "SET TRANSACTION"),
              QStringList{"SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"});

    session->createStatement()->execute(QStringLiteral("SELECT 1"));
    EXPECT_EQ(raw.rollbacks, 0);
    // From here the next statement must first roll back and join again, and only then run. The
    // expected counts are one rollback and a second join with the same snapshot name.
    raw.aborted = true;
    session->createStatement()->execute(QStringLiteral("SELECT 2"));
    EXPECT_EQ(raw.rollbacks, 1);
    EXPECT_EQ(sent(raw, "SET TRANSACTION SNAPSHOT"), (QStringList{join, join}));
    // Commits and auto-commit from callers do not end the snapshot.
    session->commit();
    session->setAutoCommit(true);
    // The session accepted the caller's wish for auto-commit but did not pass it on; on the real
    // connection it would end the transaction and the snapshot with it.
    EXPECT_FALSE(raw.getAutoCommit());
    EXPECT_EQ(snapshot.guarantee().text(), QStringLiteral("one snapshot"));
}

TEST(SourceSnapshotTest, MySqlSessionsStartTogetherUnderTheLockOrTheRunGoesOnWithOneUnlessTheUserAllowsMore) {
    struct Case {
        bool lockRefused;
        SourceSnapshot::Sharing sharing;
        int sessions;
        const char *guarantee;
    };
    const char *refused = "no shared snapshot: 2 sessions read a snapshot each; the account may not take a global "
                          "read lock to start 2 sessions together (RELOAD right): Access denied";
    // With the lock, two sessions share one state. Without it, SHARED_ONLY cuts the run to one
    // session and keeps the guarantee, while SEPARATE_ALLOWED keeps both sessions and says in the
    // guarantee that each reads its own snapshot, with the server's error at the end.
    for (const Case &c : {Case{false, SourceSnapshot::Sharing::SHARED_ONLY, 2, "one snapshot"},
                          Case{true, SourceSnapshot::Sharing::SHARED_ONLY, 1, "one snapshot"},
                          Case{true, SourceSnapshot::Sharing::SEPARATE_ALLOWED, 2, refused}}) {
        Opener opener{DatabaseType::MYSQL, {}, {}};
        auto first = std::make_unique<AbortableConnection>(DatabaseType::MYSQL);
        if (c.lockRefused)
            first->fail(QStringLiteral("FLUSH TABLES WITH READ LOCK"), "Access denied", "42000");
        AbortableConnection &raw = *first;
        SourceSnapshot snapshot(SnapshotMethodFactory::forEngine(DatabaseType::MYSQL), opener.function());
        snapshot.open(std::move(first), 2, c.sharing);
        std::vector<std::unique_ptr<db::Connection>> sessions;
        // Always asks for two sessions and leaves out a null, so the size of the list is the
        // number the snapshot was willing to give.
        for (int i = 0; i < 2; ++i)
            if (auto s = snapshot.takeSession())
                sessions.push_back(std::move(s));
        EXPECT_EQ(int(sessions.size()), c.sessions);
        EXPECT_EQ(snapshot.guarantee().text(), QString::fromUtf8(c.guarantee));
        const QString start = QStringLiteral("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY");
        EXPECT_EQ(sent(raw, "START TRANSACTION").last(), start);
        // A second connection is opened in all three cases, also where only one session is handed
        // out in the end.
        ASSERT_EQ(opener.opened.size(), 1);
        if (!c.lockRefused) {
            ASSERT_EQ(c.sessions, 2);
            // Lock, both sessions start, unlock: in that order.
            EXPECT_EQ(sent(raw, "FLUSH").size(), 1);
            EXPECT_EQ(sent(raw, "UNLOCK TABLES").size(), 1);
            // MySQL cannot pass a snapshot from one session to another. The two are equal only
            // because both start while the global read lock keeps writes out.
            EXPECT_EQ(sent(*opener.opened.front(), "START TRANSACTION"), QStringList{start});
        }
    }
}

} // namespace
