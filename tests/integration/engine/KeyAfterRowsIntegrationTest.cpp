// PostgreSQL tables of some size that the run creates get their primary key once their rows are in: the key is there,
// as the source has it, when the run ends, and rows that break it are reported against the key and its table.
#include "EngineRunFixture.h"
#include "engine/CopyTaskConfig.h"

using namespace palvorenth;
using Type = CopyProgressEvent::EventType;

namespace {

class KeyAfterRowsTest : public test::EngineRunFixture<::testing::Test> {
protected:
    void SetUp() override {
        start(DatabaseType::POSTGRESQL, QStringLiteral("keyrows"));
        if (IsSkipped())
            return;
        exec(QStringLiteral("SET client_min_messages = warning"));
        const QStringList fixture{
            "CREATE TABLE %1.account (id int CONSTRAINT account_key PRIMARY KEY, name text)",
            "COMMENT ON CONSTRAINT account_key ON %1.account IS 'One row per account'",
            "CREATE INDEX account_name ON %1.account (name)",
            "CREATE TABLE %1.entry (account_id int, line int, amount numeric, PRIMARY KEY (account_id, line) "
            "INCLUDE (amount), CONSTRAINT entry_account_fk FOREIGN KEY (account_id) REFERENCES %1.account(id))",
            "CREATE TABLE %1.empty_one (id bigint PRIMARY KEY, note text)",
            "CREATE TABLE %1.measure (id int, taken date, PRIMARY KEY (id, taken)) PARTITION BY RANGE (taken)",
            "CREATE TABLE %1.measure_2024 PARTITION OF %1.measure FOR VALUES FROM ('2024-01-01') TO ('2025-01-01')",
            "CREATE TABLE %1.base (id int PRIMARY KEY)",
            "CREATE TABLE %1.derived (extra int) INHERITS (%1.base)",
            "INSERT INTO %1.account SELECT g, 'a' || g || repeat('x', 40) FROM generate_series(1, 30000) g",
            "INSERT INTO %1.entry SELECT 1 + g % 30000, g, g * 0.5 FROM generate_series(1, 900) g",
            "INSERT INTO %1.measure VALUES (1, '2024-03-01'), (2, '2024-04-01')",
            "INSERT INTO %1.base VALUES (1)",
            "INSERT INTO %1.derived VALUES (2, 7)",
            // As on a live server, the catalogue knows the tables' sizes.
            "ANALYZE %1.account",
            "ANALYZE %1.entry",
        };
        for (const QString &sql : fixture)
            exec(sql.arg(m_source));
    }

    QStringList column(const QString &sql) {
        QStringList values;
        auto rs = m_admin->createStatement()->executeQuery(sql);
        while (rs->next())
            values << (rs->getValue(1).isNull() ? QStringLiteral("NULL") : rs->getString(1));
        return values;
    }

    // Every key, unique and check constraint of a schema with its table, definition, validity and comment.
    QStringList constraints(const QString &schema) {
        QStringList rows =
            column(QStringLiteral("SELECT c.relname || ' ' || k.conname || ' ' || pg_get_constraintdef(k.oid) || ' ' "
                                  "|| k.convalidated || ' ' || coalesce(obj_description(k.oid, 'pg_constraint'), "
                                  "'-') FROM pg_constraint k JOIN pg_class c ON c.oid = k.conrelid JOIN "
                                  "pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = '%1' "
                                  "ORDER BY 1")
                       .arg(schema));
        rows.replaceInStrings(schema + QLatin1Char('.'), QStringLiteral("SCHEMA."));
        return rows;
    }
    QStringList primaryKeysOf(const QString &table) {
        return column(QStringLiteral("SELECT conname FROM pg_constraint WHERE contype = 'p' AND conrelid = "
                                     "to_regclass('%1.%2')")
                          .arg(m_target, table));
    }

    CopyTaskConfig task() {
        CopyTaskConfig t = tablesOnlyTask(ConflictMode::DROP_AND_RECREATE);
        t.setBatchSize(100);
        return t;
    }

    // Runs the task to its end; `onEvent` sees every event as it comes.
    QList<CopyProgressEvent> run(const CopyTaskConfig &t,
                                 const std::function<void(const CopyProgressEvent &)> &onEvent) {
        return runToEnd(t, onEvent);
    }

    // Another session's lock on a target table that lets rows in but keeps any index or key from being built on
    // it until release(). Should nothing release it, the server ends the session after a while.
    struct BuildBlocker {
        std::unique_ptr<db::Connection> session;
        void hold(const QString &table) {
            session->createStatement()->execute(QStringLiteral("BEGIN"));
            session->createStatement()->execute(
                QStringLiteral("SET LOCAL idle_in_transaction_session_timeout = '60s'"));
            session->createStatement()->execute(
                QStringLiteral("LOCK TABLE %1 IN SHARE UPDATE EXCLUSIVE MODE").arg(table));
        }
        void release() { session->createStatement()->execute(QStringLiteral("COMMIT")); }
    };
    BuildBlocker blocker() { return BuildBlocker{open(config(QString()))}; }
    // The sessions waiting for the blocker's lock on the table, once `wanted` of them wait or the blocker is gone.
    int waitForBuildsOn(const QString &table, int wanted) {
        int waiting = 0;
        while (waiting < wanted) {
            waiting = column(QStringLiteral("SELECT count(*) FROM pg_locks WHERE relation = '%1'::regclass AND NOT "
                                            "granted")
                                 .arg(table))
                          .value(0)
                          .toInt();
            if (column(QStringLiteral("SELECT count(*) FROM pg_locks WHERE relation = '%1'::regclass AND granted AND "
                                      "mode = 'ShareUpdateExclusiveLock'")
                           .arg(table))
                    .value(0) == QLatin1String("0"))
                break;
        }
        return waiting;
    }

    // The statements of other sessions still at work on the target schema's tables.
    QStringList otherSessionsAtWork() {
        return column(QStringLiteral("SELECT query FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND state <> "
                                     "'idle' AND query LIKE '%%%1%%'")
                          .arg(m_target));
    }
};

// While a created table of a few megabytes loads it has no primary key yet; after the run every key, unique and check
// constraint is the source's, with its name, columns, INCLUDE list and comment, the partitioned and
// inheriting tables' keys included, and the foreign key that rests on a key built after the rows holds.
TEST_F(KeyAfterRowsTest, KeysAreBuiltAfterTheRowsAndMatchTheSource) {
    QStringList keysWhileLoading;
    bool sawAccountLoading = false;
    const QList<CopyProgressEvent> events = run(task(), [&](const CopyProgressEvent &e) {
        if (e.getType() == Type::TABLE_PROGRESS && e.getCurrentTable() == QLatin1String("account") &&
            !sawAccountLoading) {
            sawAccountLoading = true;
            keysWhileLoading = primaryKeysOf(QStringLiteral("account"));
        }
    });
    ASSERT_FALSE(events.isEmpty());
    for (const FailedObjectEntry &f : m_engine->getFailedObjects())
        ADD_FAILURE() << f.getObjectName().toStdString() << ": " << f.getErrorMessage().toStdString();
    EXPECT_EQ(events.last().getType(), Type::COMPLETED) << events.last().getMessage().toStdString();
    ASSERT_TRUE(sawAccountLoading);
    EXPECT_TRUE(keysWhileLoading.isEmpty()) << keysWhileLoading.join(QLatin1Char(',')).toStdString();

    EXPECT_EQ(constraints(m_target), constraints(m_source));
    EXPECT_EQ(primaryKeysOf(QStringLiteral("account")), QStringList{QStringLiteral("account_key")});
    EXPECT_EQ(primaryKeysOf(QStringLiteral("empty_one")), QStringList{QStringLiteral("empty_one_pkey")});
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM %1.entry").arg(m_target)), QStringList{"900"});
    EXPECT_EQ(column(QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = '%1' AND tablename = "
                                    "'account' ORDER BY 1")
                         .arg(m_target)),
              (QStringList{"account_key", "account_name"}));
}

// Rows that break the key (here one written into the table by another session while it loads) leave the
// table without it: the run says so, naming the key and the table, and does not end as a clean success.
TEST_F(KeyAfterRowsTest, RowsThatBreakTheKeyAreReportedAgainstTheKeyAndTable) {
    bool inserted = false;
    const QList<CopyProgressEvent> events = run(task(), [&](const CopyProgressEvent &e) {
        if (e.getType() == Type::TABLE_PROGRESS && e.getCurrentTable() == QLatin1String("account") && !inserted) {
            inserted = true;
            exec(QStringLiteral("INSERT INTO %1.account VALUES (1, 'twin')").arg(m_target));
        }
    });
    ASSERT_TRUE(inserted);
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last().getType(), Type::FAILED) << events.last().getMessage().toStdString();
    EXPECT_TRUE(primaryKeysOf(QStringLiteral("account")).isEmpty());
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM %1.account").arg(m_target)), QStringList{"30001"});
    QStringList failures;
    for (const FailedObjectEntry &f : m_engine->getFailedObjects())
        failures << f.getObjectName() + QStringLiteral(" ") + f.getObjectType() + QStringLiteral(" ") +
                        f.getErrorMessage();
    ASSERT_FALSE(failures.isEmpty());
    EXPECT_TRUE(failures.first().startsWith(QStringLiteral("account_key (account) INDEX")))
        << failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(failures.first().contains(QStringLiteral("(id)=(1)"))) << failures.first().toStdString();
    // The other tables are whole, keys included.
    EXPECT_EQ(primaryKeysOf(QStringLiteral("empty_one")), QStringList{QStringLiteral("empty_one_pkey")});
}

// With one worker, a loaded table's key and indexes are built on a session of their own while the next tables
// copy: here the key of account waits for another session's lock, and the tables after it are copied
// meanwhile. Once the lock goes, the key is built, and the run ends only after it, with every key as the source's.
TEST_F(KeyAfterRowsTest, OneWorkerCopiesTheNextTablesWhileATableKeyIsBuilt) {
    BuildBlocker lock = blocker();
    bool locked = false;
    QStringList completedWhileBlocked;
    QStringList keysWhenReleased{QStringLiteral("not released")};
    int buildsWaiting = 0;
    const QString account = QStringLiteral("%1.account").arg(m_target);
    const QList<CopyProgressEvent> events = run(task(), [&](const CopyProgressEvent &e) {
        if (e.getType() == Type::TABLE_PROGRESS && e.getCurrentTable() == QLatin1String("account") && !locked) {
            locked = true;
            lock.hold(account);
        } else if (e.getType() == Type::TABLE_COMPLETED && locked && e.getCurrentTable() != QLatin1String("account") &&
                   completedWhileBlocked.isEmpty()) {
            completedWhileBlocked << e.getCurrentTable();
            keysWhenReleased = primaryKeysOf(QStringLiteral("account"));
            buildsWaiting = waitForBuildsOn(account, 2);
            lock.release();
        }
    });
    ASSERT_TRUE(locked);
    ASSERT_FALSE(events.isEmpty());
    for (const FailedObjectEntry &f : m_engine->getFailedObjects())
        ADD_FAILURE() << f.getObjectName().toStdString() << ": " << f.getErrorMessage().toStdString();
    EXPECT_EQ(events.last().getType(), Type::COMPLETED) << events.last().getMessage().toStdString();
    ASSERT_EQ(completedWhileBlocked.size(), 1);
    EXPECT_TRUE(keysWhenReleased.isEmpty()) << keysWhenReleased.join(QLatin1Char(',')).toStdString();
    // The key's index and the other index were both under way, each on its own session.
    EXPECT_EQ(buildsWaiting, 2);
    EXPECT_EQ(constraints(m_target), constraints(m_source));
    EXPECT_EQ(primaryKeysOf(QStringLiteral("account")), QStringList{QStringLiteral("account_key")});
    EXPECT_TRUE(otherSessionsAtWork().isEmpty()) << otherSessionsAtWork().join(QLatin1Char('\n')).toStdString();
}

// A cancel while a table's key is still being built on its own session: the run says it was cancelled only once
// that build has ended, so no statement of the run is left at work on the server, the key is there, and the
// tables not copied are left for the rerun.
TEST_F(KeyAfterRowsTest, CancelWhileAKeyIsBuiltEndsOnlyAfterTheBuild) {
    BuildBlocker lock = blocker();
    bool locked = false;
    bool cancelled = false;
    const QString account = QStringLiteral("%1.account").arg(m_target);
    const QList<CopyProgressEvent> events = run(task(), [&](const CopyProgressEvent &e) {
        if (e.getType() == Type::TABLE_PROGRESS && e.getCurrentTable() == QLatin1String("account") && !locked) {
            locked = true;
            lock.hold(account);
        } else if (e.getType() == Type::TABLE_STARTED && locked && !cancelled) {
            cancelled = true;
            m_engine->cancel();
            lock.release();
        }
    });
    ASSERT_TRUE(cancelled);
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last().getType(), Type::FAILED);
    EXPECT_EQ(events.last().getMessage(), QStringLiteral("Process cancelled by user."));
    EXPECT_TRUE(otherSessionsAtWork().isEmpty()) << otherSessionsAtWork().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(primaryKeysOf(QStringLiteral("account")), QStringList{QStringLiteral("account_key")});
    EXPECT_EQ(column(QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = '%1' AND tablename = "
                                    "'account' ORDER BY 1")
                         .arg(m_target)),
              (QStringList{"account_key", "account_name"}));
    for (const FailedObjectEntry &f : m_engine->getFailedObjects())
        EXPECT_NE(f.getObjectType(), QStringLiteral("INDEX")) << f.getObjectName().toStdString();
}

} // namespace
