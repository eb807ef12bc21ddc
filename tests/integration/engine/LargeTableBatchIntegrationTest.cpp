// A large PostgreSQL table whose task sets no batch size loads in large batches (COPY on the target): each
// batch still commits whole, a refused row is named with its place in its batch and its values, nothing of
// the refused batch stays, and the rerun profile repairs the table row for row. A batch size the task sets
// is kept as it is.
#include "EngineRunFixture.h"
#include "engine/CopyTaskConfig.h"
#include "profile/FullProfileConfig.h"

using namespace palvorenth;
using Type = CopyProgressEvent::EventType;

namespace {

constexpr int TABLE_ROWS = 120000;
// The row the target refuses: its code is longer than the target's column.
constexpr int REFUSED_ID = 35007;

class LargeTableBatchTest : public test::EngineRunFixture<::testing::Test> {
protected:
    void SetUp() override {
        start(DatabaseType::POSTGRESQL, QStringLiteral("bigbatch"));
        if (IsSkipped())
            return;
        exec(QStringLiteral("CREATE TABLE %1.big (id int PRIMARY KEY, code varchar(60), amount numeric(12,2), "
                            "noted timestamp)")
                 .arg(m_source));
        // Inserted in key order, so that the rows are read in it.
        exec(QStringLiteral(
                 "INSERT INTO %1.big SELECT g, CASE WHEN g = %3 THEN repeat('x', 40) ELSE 'code-' || g "
                 "END, g / 7.0, TIMESTAMP '2024-01-01' + g * INTERVAL '1 minute' FROM generate_series(1, %2) g")
                 .arg(m_source)
                 .arg(TABLE_ROWS)
                 .arg(REFUSED_ID));
        // As on a live server, the catalogue knows the table's size.
        exec(QStringLiteral("ANALYZE %1.big").arg(m_source));
        exec(QStringLiteral("CREATE TABLE %1.big (id int PRIMARY KEY, code varchar(30), amount numeric(12,2), "
                            "noted timestamp)")
                 .arg(m_target));
    }

    qint64 count(const QString &sql) {
        auto rs = m_admin->createStatement()->executeQuery(sql);
        return rs->next() ? rs->getLong(1) : -1;
    }
    // Every row of a schema's copy of the table, in one digest.
    QString fingerprint(const QString &schema) {
        auto rs = m_admin->createStatement()->executeQuery(
            QStringLiteral("SELECT count(*) || ':' || md5(string_agg(id || '|' || code || '|' || amount || '|' || "
                           "noted, ',' ORDER BY id)) FROM %1.big")
                .arg(schema));
        return rs->next() ? rs->getString(1) : QString();
    }

    CopyTaskConfig task(ConflictMode mode) { return tablesOnlyTask(mode); }

    QList<CopyProgressEvent> run(const CopyTaskConfig &t) { return runToEnd(t); }
};

TEST_F(LargeTableBatchTest, RefusedRowIsNamedInItsBatchAndTheRerunRepairs) {
    const struct {
        const char *label;
        int batchSize; // 0: none set by the task
        int rowInBatch;
        qint64 committed;
    } cases[] = {
        {"the engine's size", 0, REFUSED_ID - 30000, 30000},
        {"a size the task sets", 1000, REFUSED_ID - 35000, 35000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        CopyTaskConfig t = task(ConflictMode::TRUNCATE_ONLY);
        if (c.batchSize > 0)
            t.setBatchSize(c.batchSize);
        const QList<CopyProgressEvent> events = run(t);
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events.last().getType(), Type::FAILED);

        // Named down to the row, with its place in its batch and its values.
        const QList<FailedObjectEntry> failures = m_engine->getFailedObjects();
        ASSERT_EQ(failures.size(), 1);
        EXPECT_EQ(failures.first().getObjectName(), QStringLiteral("big"));
        EXPECT_EQ(failures.first().getErrorCode(), QStringLiteral("22001"));
        const QString failedSql = failures.first().getFailedSql();
        EXPECT_TRUE(failedSql.contains(QStringLiteral("-- [FAILED ROW #%1 OF BATCH]:").arg(c.rowInBatch)))
            << failedSql.toStdString();
        EXPECT_TRUE(failedSql.contains(QStringLiteral("--   id = %1\n").arg(REFUSED_ID))) << failedSql.toStdString();

        // Whole batches only: those before the refused one, nothing of it, and the figures say so.
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM %1.big").arg(m_target)), c.committed);
        EXPECT_EQ(count(QStringLiteral("SELECT max(id) FROM %1.big").arg(m_target)), c.committed);
        EXPECT_EQ(events.last().getOverallCopiedRows(), c.committed);
        qint64 reported = 0;
        for (const CopyProgressEvent &e : events) {
            if (e.getType() != Type::TABLE_PROGRESS)
                continue;
            const qint64 step = e.getCurrentTableCopiedRows() - reported;
            reported = e.getCurrentTableCopiedRows();
            if (c.batchSize > 0)
                EXPECT_EQ(step, c.batchSize);
            else
                EXPECT_GT(step, 1000) << "a large table's batches are larger than the default 1,000 rows";
        }
        EXPECT_EQ(reported, c.committed);

        // The rerun profile, once the target's column takes the long value, loads the table whole.
        ASSERT_FALSE(m_engine->getAutoSavedRerunProfileFile().isEmpty());
        const FullProfileConfig rerun = ProfileXmlManager::loadProfile(m_engine->getAutoSavedRerunProfileFile());
        ASSERT_EQ(rerun.getSelectedTableNames(), QStringList{QStringLiteral("big")});
        exec(QStringLiteral("ALTER TABLE %1.big ALTER COLUMN code TYPE varchar(60)").arg(m_target));
        CopyTaskConfig again = task(rerun.getConflictMode());
        if (c.batchSize > 0)
            again.setBatchSize(c.batchSize);
        const QList<CopyProgressEvent> rerunEvents = run(again);
        ASSERT_FALSE(rerunEvents.isEmpty());
        EXPECT_EQ(rerunEvents.last().getType(), Type::COMPLETED) << rerunEvents.last().getMessage().toStdString();
        EXPECT_EQ(fingerprint(m_target), fingerprint(m_source));
        exec(QStringLiteral("TRUNCATE %1.big").arg(m_target));
        exec(QStringLiteral("ALTER TABLE %1.big ALTER COLUMN code TYPE varchar(30)").arg(m_target));
    }
}

} // namespace
