// PostgreSQL tables that hold no rows in the run's snapshot are neither read nor loaded: they are created with
// their indexes in one go, reported as copied with 0 rows like any other table, and what changes on the source
// after the run's start changes nothing of it. A definition or index that fails is still named by itself.
#include "EngineRunFixture.h"
#include "db/ResultSet.h"
#include "engine/CopyTaskConfig.h"

using namespace palvorenth;
using Type = CopyProgressEvent::EventType;

namespace {

// How many workers copy the rows.
class EmptySourceTablesTest : public test::EngineRunFixture<::testing::TestWithParam<int>> {
protected:
    void SetUp() override {
        start(DatabaseType::POSTGRESQL, QStringLiteral("emptysrc"));
        if (IsSkipped())
            return;
        exec(QStringLiteral("SET client_min_messages = warning"));
    }
    void create(const QStringList &statements) {
        for (const QString &sql : statements)
            exec(QString(sql).replace(QStringLiteral("%S"), m_source));
    }

    QStringList column(const QString &sql) {
        QStringList values;
        auto rs = m_admin->createStatement()->executeQuery(sql);
        while (rs->next())
            values << (rs->getValue(1).isNull() ? QStringLiteral("NULL") : rs->getString(1));
        return values;
    }
    // Every index of a schema with its table and definition, and every constraint with its validity.
    QStringList structure(const QString &schema) {
        QStringList rows = column(QStringLiteral("SELECT tablename || ' ' || indexname || ' ' || indexdef FROM "
                                                 "pg_indexes WHERE schemaname = '%1' ORDER BY 1")
                                      .arg(schema));
        rows += column(QStringLiteral("SELECT c.relname || ' ' || k.conname || ' ' || pg_get_constraintdef(k.oid) || "
                                      "' ' || k.convalidated FROM pg_constraint k JOIN pg_class c ON c.oid = "
                                      "k.conrelid JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = "
                                      "'%1' ORDER BY 1")
                           .arg(schema));
        rows.replaceInStrings(schema + QLatin1Char('.'), QStringLiteral("SCHEMA."));
        return rows;
    }
    qint64 count(const QString &schema, const QString &table) {
        return column(QStringLiteral("SELECT count(*) FROM %1.%2").arg(schema, table)).value(0).toLongLong();
    }

    CopyTaskConfig task() {
        CopyTaskConfig t = tablesOnlyTask(ConflictMode::DROP_AND_RECREATE);
        t.setBatchSize(100);
        t.setJobs(GetParam());
        return t;
    }

    // Runs the task to its end; `onEvent` sees every event on the engine's thread, as it comes.
    QList<CopyProgressEvent> run(const CopyTaskConfig &t,
                                 const std::function<void(const CopyProgressEvent &)> &onEvent) {
        return runToEnd(t, onEvent);
    }
    QStringList failures() const {
        QStringList list;
        for (const FailedObjectEntry &f : m_engine->getFailedObjects())
            list << f.getObjectName() + QStringLiteral(" ") + f.getObjectType();
        return list;
    }
};

// Empty tables among full ones (a partitioned table whose own rows are none, its partition with rows, a
// table whose statistics were never gathered, a name that needs quotes): the target gets the source's
// indexes and keys exactly, each table's rows as they were at the run's start, and every table its start
// and completion events. Rows written into an empty table after the start do not come along; rows deleted
// from a full one after the start do.
TEST_P(EmptySourceTablesTest, EmptyTablesAreCopiedAsTheSnapshotHasThem) {
    if (IsSkipped())
        return;
    create({
        "CREATE TABLE %S.parent (id int PRIMARY KEY, name text)",
        "CREATE INDEX parent_name ON %S.parent (name)",
        "CREATE TABLE %S.child (id int PRIMARY KEY, parent_id int REFERENCES %S.parent (id), note text)",
        "CREATE INDEX child_parent ON %S.child (parent_id)",
        "CREATE UNIQUE INDEX child_note ON %S.child (note) WHERE note IS NOT NULL",
        "CREATE TABLE %S.\"Odd Name\" (id int PRIMARY KEY, child_id int REFERENCES %S.child (id), \"Note\" text)",
        "CREATE INDEX \"Odd Name_note\" ON %S.\"Odd Name\" (lower(\"Note\"))",
        "CREATE TABLE %S.filled_later (id int PRIMARY KEY, parent_id int REFERENCES %S.parent (id))",
        "CREATE INDEX filled_later_parent ON %S.filled_later (parent_id)",
        "CREATE TABLE %S.emptied_later (id int PRIMARY KEY, parent_id int REFERENCES %S.parent (id))",
        "CREATE INDEX emptied_later_parent ON %S.emptied_later (parent_id)",
        "CREATE TABLE %S.measure (id int, taken date, value int, PRIMARY KEY (id, taken)) PARTITION BY RANGE (taken)",
        "CREATE INDEX measure_value ON %S.measure (value)",
        "CREATE TABLE %S.measure_2024 PARTITION OF %S.measure FOR VALUES FROM ('2024-01-01') TO ('2025-01-01')",
        "CREATE TABLE %S.measure_2025 PARTITION OF %S.measure FOR VALUES FROM ('2025-01-01') TO ('2026-01-01')",
        "INSERT INTO %S.parent SELECT g, 'p' || g FROM generate_series(1, 50) g",
        "INSERT INTO %S.emptied_later SELECT g, 1 + g % 50 FROM generate_series(1, 40) g",
        "INSERT INTO %S.measure VALUES (1, '2024-03-01', 5), (2, '2024-04-01', 6)",
    });
    const CopyTaskConfig t = task();

    // Once the run is under way (its snapshot taken, the source's tables read), the source changes.
    bool changed = false;
    const QList<CopyProgressEvent> events = run(t, [&](const CopyProgressEvent &e) {
        if (changed || e.getType() != Type::SCHEMA_STEP)
            return;
        changed = true;
        exec(QStringLiteral("INSERT INTO %1.filled_later VALUES (1, 1), (2, 2)").arg(m_source));
        exec(QStringLiteral("DELETE FROM %1.emptied_later").arg(m_source));
    });
    ASSERT_TRUE(changed);
    ASSERT_FALSE(events.isEmpty());
    EXPECT_TRUE(failures().isEmpty()) << failures().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(events.last().getType(), Type::COMPLETED) << events.last().getMessage().toStdString();
    ASSERT_TRUE(events.last().getOutcome().has_value());
    EXPECT_EQ(events.last().getOutcome()->tablesDone, t.getSelectedTables()->size());

    EXPECT_EQ(structure(m_target), structure(m_source));
    EXPECT_EQ(count(m_target, QStringLiteral("parent")), 50);
    EXPECT_EQ(count(m_target, QStringLiteral("emptied_later")), 40);
    EXPECT_EQ(count(m_target, QStringLiteral("filled_later")), 0);
    EXPECT_EQ(count(m_target, QStringLiteral("measure")), 2);
    EXPECT_EQ(count(m_target, QStringLiteral("\"Odd Name\"")), 0);

    // Each table has its start and its completion, the empty ones with 0 rows.
    for (const TableMetadata &table : t.getSelectedTables().value()) {
        const QString &name = table.getTableName();
        qsizetype started = 0;
        QList<qint64> completed;
        for (const CopyProgressEvent &e : events) {
            if (e.getCurrentTable() != name)
                continue;
            if (e.getType() == Type::TABLE_STARTED)
                ++started;
            if (e.getType() == Type::TABLE_COMPLETED)
                completed << e.getCurrentTableCopiedRows();
        }
        const qint64 rows = name == QLatin1String("parent")          ? 50
                            : name == QLatin1String("emptied_later") ? 40
                            : name == QLatin1String("measure_2024")  ? 2
                                                                     : 0;
        EXPECT_EQ(started, 1) << name.toStdString();
        EXPECT_EQ(completed, QList<qint64>{rows}) << name.toStdString();
    }
}

// Empty tables created together, one of which has an index the target cannot build (its function is not
// there): that index is named by itself, and every other table, index and key is there.
TEST_P(EmptySourceTablesTest, AFailingIndexAmongEmptyTablesIsNamedAndTheRestStands) {
    if (IsSkipped())
        return;
    create({
        "CREATE FUNCTION %S.folded(text) RETURNS text IMMUTABLE LANGUAGE sql AS 'SELECT lower($1)'",
        "CREATE TABLE %S.first (id int PRIMARY KEY, name text)",
        "CREATE INDEX first_name ON %S.first (name)",
        "CREATE TABLE %S.second (id int PRIMARY KEY, first_id int REFERENCES %S.first (id), name text)",
        "CREATE INDEX second_first ON %S.second (first_id)",
        "CREATE INDEX second_folded ON %S.second (%S.folded(name))",
        "CREATE TABLE %S.third (id int PRIMARY KEY, second_id int REFERENCES %S.second (id), name text)",
        "CREATE INDEX third_name ON %S.third (name)",
    });
    const QList<CopyProgressEvent> events = run(task(), [](const CopyProgressEvent &) {});
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last().getType(), Type::FAILED);
    EXPECT_EQ(failures(), QStringList{QStringLiteral("second_folded (second) INDEX")});

    QStringList expected = structure(m_source);
    expected.removeIf([](const QString &line) { return line.contains(QLatin1String("second_folded")); });
    EXPECT_EQ(structure(m_target), expected);
}

INSTANTIATE_TEST_SUITE_P(Workers, EmptySourceTablesTest, ::testing::Values(1, 4),
                         [](const auto &info) { return std::to_string(info.param) + "_workers"; });

} // namespace
