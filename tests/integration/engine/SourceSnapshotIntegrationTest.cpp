// A run reads one state of its source while another connection keeps writing to it: parents and their
// children inserted together, money moved between two accounts. The target holds what the source held at
// the run's start, whole: no orphan, the same total.
#include "EngineSchemaFixture.h"
#include "db/ResultSet.h"
#include "engine/CopyEngine.h"
#include "engine/CopyEngineFactory.h"
#include "engine/CopyProgressEvent.h"
#include "engine/CopyRunServices.h"
#include "engine/CopyTaskConfig.h"
#include "engine/ErrorResolutionHandler.h"
#include "engine/FilteredRowCounter.h"
#include "engine/SourceSnapshot.h"
#include "engine/SourceSnapshotOpener.h"
#include "metadata/SchemaExtractor.h"

#include <QMutex>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <tuple>

using namespace palvorenth;
using namespace palvorenth::test;

namespace {

struct IgnoreEverything : ErrorResolutionHandler {
    ErrorResolution resolveError(const FailedObjectEntry &) override { return ErrorResolution::IGNORE; }
};

constexpr int START_ROWS = 3000;
constexpr int BALANCE = 1000;

// Commits, on a connection of its own, parent-and-child pairs and transfers between accounts 1 and 2
// until stopped, and lets a caller wait until a number of its commits have happened.
class LiveWriter {
public:
    LiveWriter(std::unique_ptr<db::Connection> connection, QString schema, bool pg)
        : m_connection(std::move(connection)), m_schema(std::move(schema)), m_pg(pg) {}
    ~LiveWriter() { stop(); }

    void start() {
        m_connection->setAutoCommit(false);
        m_thread = std::thread([this] { loop(); });
    }
    void stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    int commits() const { return m_commits; }
    // Waits until `count` more commits than `after` happened; false if the writer failed or stalled.
    bool waitForCommits(int after, int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] {
            return !m_error.isEmpty() || m_commits >= after + count;
        }) && m_error.isEmpty();
    }
    QString error() const {
        const std::lock_guard lock(m_mutex);
        return m_error;
    }

private:
    void loop() {
        int next = START_ROWS + 1;
        try {
            auto st = m_connection->createStatement();
            while (!m_stop) {
                st->execute(QStringLiteral("INSERT INTO %1.parent VALUES (%2, 'p%2')").arg(m_schema).arg(next));
                st->execute(QStringLiteral("INSERT INTO %1.child VALUES (%2, %2, 'c%2')").arg(m_schema).arg(next));
                m_connection->commit();
                st->execute(QStringLiteral("UPDATE %1.account SET balance = balance - 7 WHERE id = 1").arg(m_schema));
                st->execute(QStringLiteral("UPDATE %1.account SET balance = balance + 7 WHERE id = 2").arg(m_schema));
                m_connection->commit();
                ++next;
                {
                    const std::lock_guard lock(m_mutex);
                    m_commits += 2;
                }
                m_changed.notify_all();
            }
        } catch (const std::exception &e) {
            const std::lock_guard lock(m_mutex);
            m_error = QString::fromUtf8(e.what());
            m_changed.notify_all();
        }
        Q_UNUSED(m_pg)
    }

    std::unique_ptr<db::Connection> m_connection;
    QString m_schema;
    bool m_pg;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_commits = 0;
    QString m_error;
};

// The engine, and how many workers copy the rows: one, or four that each read the run's snapshot.
class SourceSnapshotIntegrationTest
    : public EngineSchemaFixture<::testing::TestWithParam<std::tuple<const char *, int>>> {
protected:
    void SetUp() override {
        start(QString::fromLatin1(std::get<0>(GetParam())) == QLatin1String("postgres") ? DatabaseType::POSTGRESQL
                                                                                        : DatabaseType::MYSQL,
              QStringLiteral("snap"));
    }
    int jobs() const { return std::get<1>(GetParam()); }

    void createSource() {
        const QString s = m_source;
        const QString engine = isPg() ? QString() : QStringLiteral(" ENGINE=InnoDB");
        exec(QStringLiteral("CREATE TABLE %1.parent (id INT PRIMARY KEY, name VARCHAR(40) NOT NULL)%2").arg(s, engine));
        exec(QStringLiteral("CREATE TABLE %1.child (id INT PRIMARY KEY, parent_id INT NOT NULL, note VARCHAR(40), "
                            "CONSTRAINT child_parent_fk FOREIGN KEY (parent_id) REFERENCES %1.parent (id))%2")
                 .arg(s, engine));
        exec(QStringLiteral("CREATE TABLE %1.account (id INT PRIMARY KEY, balance INT NOT NULL)%2").arg(s, engine));
        QStringList parents;
        QStringList children;
        for (int i = 1; i <= START_ROWS; ++i) {
            parents << QStringLiteral("(%1, 'p%1')").arg(i);
            children << QStringLiteral("(%1, %1, 'c%1')").arg(i);
        }
        exec(QStringLiteral("INSERT INTO %1.parent VALUES ").arg(s) + parents.join(QLatin1Char(',')));
        exec(QStringLiteral("INSERT INTO %1.child VALUES ").arg(s) + children.join(QLatin1Char(',')));
        exec(QStringLiteral("INSERT INTO %1.account VALUES (1, %2), (2, %2)").arg(s).arg(BALANCE));
    }

    CopyTaskConfig task() {
        CopyTaskConfig t;
        t.setSourceConfig(config(m_source));
        t.setTargetConfig(config(m_target));
        t.setConflictMode(ConflictMode::DROP_AND_RECREATE);
        t.setCopyViews(false);
        t.setCopySequences(false);
        t.setCopyTriggers(false);
        t.setCopyProcedures(false);
        t.setBatchSize(500);
        t.setJobs(jobs());
        t.setOriginProfileFile(m_folder.filePath(QStringLiteral("origin.quorel")));
        auto source = open(t.getSourceConfig());
        t.setSelectedTables(SchemaExtractor::extractTables(*source, t.getSourceConfig()));
        return t;
    }

    // Runs the task; `onEvent` sees each event on the engine's thread, so waiting in it holds the run.
    CopyProgressEvent run(const CopyTaskConfig &t, const std::function<void(const CopyProgressEvent &)> &onEvent) {
        QMutex lock;
        std::optional<CopyProgressEvent> last;
        auto engine = CopyEngineFactory::createEngine(
            &t,
            [&](const CopyProgressEvent &e) {
                {
                    const QMutexLocker l(&lock);
                    last = e;
                }
                onEvent(e);
            },
            std::make_shared<IgnoreEverything>(), CopyRunServices::standard());
        engine->run();
        return *last;
    }

    qint64 value(const QString &sql) {
        auto rs = m_admin->createStatement()->executeQuery(sql);
        return rs->next() ? rs->getLong(1) : -1;
    }
};

TEST_P(SourceSnapshotIntegrationTest, WritesDuringTheRunLeaveNoOrphanAndKeepTheMovedSum) {
    if (IsSkipped())
        return;
    createSource();
    const CopyTaskConfig t = task();
    LiveWriter writer(open(config(m_source)), m_source, isPg());
    writer.start();

    // Once the parents are on the target, and before any child is read, the source gains parents and
    // children together: read now, without the run's snapshot, a child would come without its parent.
    bool wrote = false;
    const CopyProgressEvent last = run(t, [&](const CopyProgressEvent &e) {
        if (e.getType() == CopyProgressEvent::EventType::TABLE_COMPLETED && e.getCurrentTable() == "parent")
            wrote = writer.waitForCommits(writer.commits(), 40);
    });
    writer.stop();
    ASSERT_TRUE(wrote) << writer.error().toStdString();
    ASSERT_TRUE(writer.error().isEmpty()) << writer.error().toStdString();

    ASSERT_TRUE(last.getOutcome().has_value());
    EXPECT_TRUE(last.getOutcome()->isSuccess()) << last.getMessage().toStdString();
    EXPECT_EQ(last.getOutcome()->sourceSnapshot, QStringLiteral("one snapshot"));
    // Every child has its parent, and the parents and children read are those of one moment.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM %1.child c WHERE NOT EXISTS "
                                   "(SELECT 1 FROM %1.parent p WHERE p.id = c.parent_id)")
                        .arg(m_target)),
              0);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM %1.child").arg(m_target)),
              value(QStringLiteral("SELECT COUNT(*) FROM %1.parent").arg(m_target)));
    EXPECT_EQ(value(QStringLiteral("SELECT SUM(balance) FROM %1.account").arg(m_target)), 2 * BALANCE);
    // The writer went on after the run's start: the source is ahead of the copy.
    EXPECT_GT(value(QStringLiteral("SELECT COUNT(*) FROM %1.parent").arg(m_source)),
              value(QStringLiteral("SELECT COUNT(*) FROM %1.parent").arg(m_target)));
}

TEST_P(SourceSnapshotIntegrationTest, RunCopiesTheStateItsTablesWereReadFrom) {
    if (IsSkipped())
        return;
    createSource();
    int nextId = START_ROWS + 1;
    for (const int jobs : {1, 3}) {
        SCOPED_TRACE(jobs);
        CopyTaskConfig t = task();
        t.setJobs(jobs);
        const qint64 parentsRead = value(QStringLiteral("SELECT COUNT(*) FROM %1.parent").arg(m_source));

        // The task's tables are read through the snapshot, as the run command reads them.
        std::shared_ptr<SourceSnapshot> snapshot = SourceSnapshotOpener::open(config(m_source), m_type, jobs);
        std::unique_ptr<db::Connection> session = snapshot->takeSession();
        ASSERT_TRUE(session);
        t.setSelectedTables(SchemaExtractor::extractTables(*session, t.getSourceConfig()));
        snapshot->giveBack(std::move(session));
        t.setSourceSnapshot(snapshot);

        // Between the read and the copy the source gains parents with their children, and a table.
        for (const int end = nextId + 5; nextId < end; ++nextId) {
            exec(QStringLiteral("INSERT INTO %1.parent VALUES (%2, 'p%2')").arg(m_source).arg(nextId));
            exec(QStringLiteral("INSERT INTO %1.child VALUES (%2, %2, 'c%2')").arg(m_source).arg(nextId));
        }
        exec(QStringLiteral("CREATE TABLE %1.late_%2 (id INT PRIMARY KEY)").arg(m_source).arg(jobs));

        const CopyProgressEvent last = run(t, [](const CopyProgressEvent &) {});
        snapshot.reset();
        ASSERT_TRUE(last.getOutcome().has_value());
        EXPECT_TRUE(last.getOutcome()->isSuccess()) << last.getMessage().toStdString();
        EXPECT_EQ(last.getOutcome()->sourceSnapshot, QStringLiteral("one snapshot"));
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM %1.parent").arg(m_target)), parentsRead);
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM %1.child").arg(m_target)), parentsRead);
        EXPECT_GT(value(QStringLiteral("SELECT COUNT(*) FROM %1.parent").arg(m_source)), parentsRead);
    }
}

TEST_P(SourceSnapshotIntegrationTest, DryRunCountsOfRelatedTablesAgreeWithOneMoment) {
    if (IsSkipped())
        return;
    createSource();
    const QList<TableMetadata> tables = task().getSelectedTables().value();
    qsizetype childIndex = -1;
    for (qsizetype i = 0; i < tables.size(); ++i) {
        if (tables.at(i).getTableName() == QLatin1String("child"))
            childIndex = i;
    }
    ASSERT_GE(childIndex, 0);

    // Parents and children committed together after the counts began, right before the child count asks
    // for its session: read now, the children would outnumber the parents already counted.
    const FilteredRowCounter counter(config(m_source), nullptr);
    FilteredRowCounter::Hooks hooks;
    QString guarantee;
    bool inserted = false;
    hooks.snapshot = [&](const SnapshotGuarantee &g) { guarantee = g.text(); };
    hooks.started = [&](int index) {
        if (index != childIndex)
            return;
        for (int id = START_ROWS + 1; id <= START_ROWS + 5; ++id) {
            exec(QStringLiteral("INSERT INTO %1.parent VALUES (%2, 'p%2')").arg(m_source).arg(id));
            exec(QStringLiteral("INSERT INTO %1.child VALUES (%2, %2, 'c%2')").arg(m_source).arg(id));
        }
        inserted = true;
    };
    const QList<FilteredRowCounter::Count> counts = counter.countAll(tables, hooks);

    ASSERT_TRUE(inserted);
    EXPECT_EQ(guarantee, QStringLiteral("one snapshot"));
    for (const FilteredRowCounter::Count &count : counts) {
        EXPECT_TRUE(count.error.isEmpty()) << count.error.toStdString();
        const qint64 expected = count.table.getTableName() == QLatin1String("account") ? 2 : START_ROWS;
        EXPECT_EQ(count.rows, expected) << count.table.getTableName().toStdString();
    }
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM %1.child").arg(m_source)), START_ROWS + 5);
}

// A database whose sessions the server ends after 300 ms idle inside a transaction, as some production
// servers are set up. The run's source sessions must outlive a target that keeps them waiting.
class LongReadIntegrationTest : public EngineSchemaFixture<::testing::Test> {
protected:
    void SetUp() override {
        start(DatabaseType::POSTGRESQL, QStringLiteral("snapidle"));
        if (IsSkipped())
            return;
        m_database = QStringLiteral("snapidle_%1").arg(QCoreApplication::applicationPid());
        exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_database));
        exec(QStringLiteral("CREATE DATABASE %1").arg(m_database));
        exec(QStringLiteral("ALTER DATABASE %1 SET idle_in_transaction_session_timeout = '300ms'").arg(m_database));
    }
    void TearDown() override {
        m_inside.reset();
        if (m_admin && !m_database.isEmpty())
            exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_database));
        EngineSchemaFixture::TearDown();
    }
    ConnectionConfig inside(const QString &schema) const {
        return ConnectionConfig(m_type, m_server->host, m_server->port, m_database, schema, m_server->user,
                                m_server->password);
    }
    qint64 value(db::Connection &c, const QString &sql) {
        auto rs = c.createStatement()->executeQuery(sql);
        return rs->next() ? rs->getLong(1) : -1;
    }

    QString m_database;
    std::unique_ptr<db::Connection> m_inside;
};

TEST_F(LongReadIntegrationTest, SourceSessionsOutliveTheServersIdleInTransactionTimeOut) {
    if (IsSkipped())
        return;
    constexpr int ROWS = 20000;
    m_inside = open(inside(QString()));
    for (const QString &sql : {QStringLiteral("CREATE SCHEMA src"), QStringLiteral("CREATE SCHEMA tgt"),
                               QStringLiteral("CREATE TABLE src.big (id INT PRIMARY KEY, payload TEXT NOT NULL)"),
                               QStringLiteral("INSERT INTO src.big SELECT i, repeat('x', 40) FROM "
                                              "generate_series(1, %1) i")
                                   .arg(ROWS)})
        m_inside->createStatement()->execute(sql);

    CopyTaskConfig t;
    t.setSourceConfig(inside(QStringLiteral("src")));
    t.setTargetConfig(inside(QStringLiteral("tgt")));
    t.setConflictMode(ConflictMode::DROP_AND_RECREATE);
    t.setCopyViews(false);
    t.setCopySequences(false);
    t.setCopyTriggers(false);
    t.setCopyProcedures(false);
    t.setBatchSize(500);
    t.setOriginProfileFile(m_folder.filePath(QStringLiteral("origin.quorel")));
    t.setSelectedTables(SchemaExtractor::extractTables(*open(t.getSourceConfig()), t.getSourceConfig()));

    // The target holds the run after its first batch until a source session of the run has been idle in
    // its transaction for a second, three times what the server allows by default here.
    bool outlived = false;
    bool held = false;
    std::optional<CopyProgressEvent> last;
    auto engine = CopyEngineFactory::createEngine(
        &t,
        [&](const CopyProgressEvent &e) {
            last = e;
            if (held || e.getType() != CopyProgressEvent::EventType::TABLE_PROGRESS)
                return;
            held = true;
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(15);
            while (!outlived && std::chrono::steady_clock::now() < giveUp) {
                outlived = value(*m_inside, QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = "
                                                           "current_database() AND pid <> pg_backend_pid() AND "
                                                           "state = 'idle in transaction' AND "
                                                           "now() - state_change > interval '1 second'")) > 0;
            }
        },
        std::make_shared<IgnoreEverything>(), CopyRunServices::standard());
    engine->run();

    EXPECT_TRUE(held);
    EXPECT_TRUE(outlived);
    ASSERT_TRUE(last && last->getOutcome());
    EXPECT_TRUE(last->getOutcome()->isSuccess()) << last->getMessage().toStdString();
    EXPECT_EQ(value(*m_inside, QStringLiteral("SELECT COUNT(*) FROM tgt.big")), ROWS);
}

INSTANTIATE_TEST_SUITE_P(Servers, SourceSnapshotIntegrationTest,
                         ::testing::Combine(::testing::Values("postgres", "mariadb"), ::testing::Values(1, 4)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param)) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "_workers";
                         });

} // namespace
