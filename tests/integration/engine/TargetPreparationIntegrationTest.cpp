// How a run prepares target tables that already exist, on the real servers: it empties or drops the run's
// tables together before any row moves, never touches what rests on them from outside the run without
// being told to, keeps the indexes of tables it did not create, refuses target objects that are not tables,
// and without structure creates and empties nothing.
#include "db/DriverManager.h"
#include "db/Statement.h"
#include "engine/CopyEngineFactory.h"
#include "engine/CopyRunServices.h"
#include "engine/CopyTaskConfig.h"
#include "engine/ErrorResolutionHandler.h"
#include "engine/TaskAssembler.h"
#include "metadata/SchemaExtractor.h"
#include "profile/InMemoryCredentialStore.h"
#include "profile/ProfileXmlManager.h"
#include "support/db/CaseSchemaFixture.h"

#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace palvorenth;
using palvorenth::test::CaseSchemaFixture;
using Type = CopyProgressEvent::EventType;

namespace {

struct IgnoreEverything : ErrorResolutionHandler {
    ErrorResolution resolveError(const FailedObjectEntry &) override { return ErrorResolution::IGNORE; }
};

struct RunResult {
    QList<CopyProgressEvent> events;
    QList<FailedObjectEntry> failures;
    QString rerunProfile;
    const CopyProgressEvent &last() const { return events.last(); }
    QStringList logs() const {
        QStringList lines;
        for (const CopyProgressEvent &e : events)
            lines.append(e.getMessage());
        return lines;
    }
    bool logged(const QString &part) const { return !logs().filter(part).isEmpty(); }
    QString failureText() const {
        QStringList lines;
        for (const FailedObjectEntry &f : failures)
            lines.append(f.getObjectName() + QStringLiteral(": ") + f.getErrorMessage());
        return lines.join(QLatin1Char('\n'));
    }
};

class TargetPreparationIntegrationTest : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        const bool pg = QString::fromLatin1(GetParam()) == QLatin1String("postgres");
        QString why;
        m_fixture = CaseSchemaFixture::create(pg ? DatabaseType::POSTGRESQL : DatabaseType::MYSQL, &why);
        if (!m_fixture)
            GTEST_SKIP() << why.toStdString();
        ProfileXmlManager::setCredentialStore(std::make_shared<InMemoryCredentialStore>());
    }
    void TearDown() override {
        m_fixture.reset();
        ProfileXmlManager::setCredentialStore(nullptr);
    }

    bool isPg() const { return m_fixture->isPostgres(); }
    QString src() const { return m_fixture->sourceSchema(); }
    QString dst() const { return m_fixture->targetSchema(); }
    void exec(const QString &sql) { m_fixture->exec(sql); }
    // Each statement with %1 the source schema, then again with %1 the target schema.
    void onBoth(const QStringList &statements) {
        for (const QString &schema : {src(), dst()})
            for (const QString &statement : statements)
                exec(QString(statement).arg(schema));
    }
    qint64 count(const QString &sql) { return m_fixture->count(sql); }
    qint64 rows(const QString &schema, const QString &table) {
        return count(QStringLiteral("SELECT COUNT(*) FROM %1.%2").arg(schema, table));
    }
    bool foreignKeyExists(const QString &schema, const QString &name) {
        return count(isPg() ? QStringLiteral(
                                  "SELECT COUNT(*) FROM pg_constraint k JOIN pg_namespace n ON n.oid = "
                                  "k.connamespace WHERE k.contype = 'f' AND n.nspname = '%1' AND k.conname = '%2'")
                                  .arg(schema, name)
                            : QStringLiteral("SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE "
                                             "CONSTRAINT_SCHEMA = '%1' AND CONSTRAINT_NAME = '%2'")
                                  .arg(schema, name)) == 1;
    }
    // case_receipt's key to court_case: named on MariaDB, named by the server on PostgreSQL.
    QString childKey() const {
        return isPg() ? QStringLiteral("case_receipt_case_no_fkey") : QStringLiteral("fk_receipt_case");
    }
    bool viewExists(const QString &schema, const QString &name) {
        return count(QStringLiteral("SELECT COUNT(*) FROM information_schema.views WHERE table_schema = '%1' AND "
                                    "table_name = '%2'")
                         .arg(schema, name)) == 1;
    }
    // The first column of every row, in order, as one text.
    QString texts(const QString &sql) {
        db::ConnectRequest request;
        const ConnectionConfig c = m_fixture->targetConfig();
        request.url = c.getEffectiveConnectionUrl();
        request.user = c.getUsername();
        request.password = c.getPassword();
        request.driverId = c.getDatabaseType()->getDriverName();
        auto connection = db::DriverManager::getConnection(request);
        auto result = connection->createStatement()->executeQuery(sql);
        QStringList out;
        while (result->next())
            out.append(result->getString(1));
        return out.join(QLatin1Char('\n'));
    }

    CopyTaskConfig task(ConflictMode mode, const QStringList &tables) {
        CopyTaskConfig t;
        t.setSourceConfig(m_fixture->sourceConfig());
        t.setTargetConfig(m_fixture->targetConfig());
        t.setConflictMode(mode);
        t.setCopyViews(false);
        t.setCopySequences(false);
        t.setCopyTriggers(false);
        t.setCopyProcedures(false);
        t.setOriginProfileFile(m_folder.filePath(QStringLiteral("origin.quorel")));
        db::ConnectRequest request;
        const ConnectionConfig &c = t.getSourceConfig();
        request.url = c.getEffectiveConnectionUrl();
        request.user = c.getUsername();
        request.password = c.getPassword();
        request.driverId = c.getDatabaseType()->getDriverName();
        auto source = db::DriverManager::getConnection(request);
        QList<TableMetadata> selected;
        for (const TableMetadata &table : SchemaExtractor::extractTables(*source, c))
            if (tables.contains(table.getTableName()))
                selected.append(table);
        EXPECT_EQ(selected.size(), tables.size()) << "tables found on the source";
        t.setSelectedTables(selected);
        return t;
    }

    RunResult run(const CopyTaskConfig &t,
                  const std::function<void(const CopyProgressEvent &, CopyEngine &)> &onEvent = {}) {
        RunResult result;
        QMutex lock;
        CopyEngine *self = nullptr;
        auto engine = CopyEngineFactory::createEngine(
            &t,
            [&](const CopyProgressEvent &e) {
                {
                    const QMutexLocker l(&lock);
                    result.events.append(e);
                }
                if (onEvent)
                    onEvent(e, *self);
            },
            std::make_shared<IgnoreEverything>(), CopyRunServices::standard());
        self = engine.get();
        engine->run();
        result.failures = engine->getFailedObjects();
        result.rerunProfile = engine->getAutoSavedRerunProfileFile();
        EXPECT_FALSE(result.events.isEmpty());
        return result;
    }

    // The rerun profile run as the CLI runs a profile: loaded from its file, its tables read from the source.
    RunResult rerun(const QString &file) {
        const FullProfileConfig profile = ProfileXmlManager::loadProfile(file);
        CopyTaskConfig t = task(profile.getConflictMode(), profile.getSelectedTableNames());
        CopyTaskConfig assembled = TaskAssembler::build(profile, file, t.getSelectedTables().value());
        return run(assembled);
    }

    // The court-records tables copied once, in full, so that the target holds them with their keys.
    void copyCaseSchemaOnce(bool withView) {
        CopyTaskConfig first = task(ConflictMode::DROP_AND_RECREATE, {"court_case", "case_receipt", "receipt_item"});
        first.setCopyViews(withView);
        first.setSelectedViews(QStringList{QStringLiteral("open_cases")});
        const RunResult copied = run(first);
        ASSERT_EQ(copied.last().getType(), Type::COMPLETED) << copied.failureText().toStdString();
        ASSERT_EQ(rows(dst(), QStringLiteral("case_receipt")), CaseSchemaFixture::receiptRows);
    }

    std::unique_ptr<CaseSchemaFixture> m_fixture;
    QTemporaryDir m_folder;
};

// store and staff reference each other (the film-rental shape) and both exist on the target with rows of
// their own. Emptying each table just before its load used to empty, through the cascade, the table the
// cycle had loaded first.
TEST_P(TargetPreparationIntegrationTest, ReferenceCycleInTruncateModeKeepsEveryLoadedRow) {
    onBoth({QStringLiteral("CREATE TABLE %1.store (id INT PRIMARY KEY, manager_id INT)"),
            QStringLiteral("CREATE TABLE %1.staff (id INT PRIMARY KEY, store_id INT, "
                           "CONSTRAINT fk_staff_store FOREIGN KEY (store_id) REFERENCES %1.store (id))"),
            QStringLiteral("ALTER TABLE %1.store ADD CONSTRAINT fk_store_manager FOREIGN KEY (manager_id) "
                           "REFERENCES %1.staff (id)")});
    const auto fill = [this](const QString &schema, int from, int count) {
        for (int i = from; i < from + count; ++i) {
            exec(QStringLiteral("INSERT INTO %1.store VALUES (%2, NULL)").arg(schema).arg(i));
            exec(QStringLiteral("INSERT INTO %1.staff VALUES (%2, %2)").arg(schema).arg(i));
            exec(QStringLiteral("UPDATE %1.store SET manager_id = %2 WHERE id = %2").arg(schema).arg(i));
        }
    };
    fill(src(), 1, 5);
    fill(dst(), 100, 2);

    const RunResult result = run(task(ConflictMode::TRUNCATE_ONLY, {"store", "staff"}));
    EXPECT_EQ(result.last().getType(), Type::COMPLETED) << result.failureText().toStdString();
    EXPECT_EQ(rows(dst(), QStringLiteral("store")), 5);
    EXPECT_EQ(rows(dst(), QStringLiteral("staff")), 5);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.store WHERE id >= 100").arg(dst())), 0);
    EXPECT_TRUE(foreignKeyExists(dst(), QStringLiteral("fk_staff_store")));
    EXPECT_TRUE(foreignKeyExists(dst(), QStringLiteral("fk_store_manager")));
}

// A rerun of the parent alone (what a rerun profile for a failed parent is): its children on the target are
// not part of the run, so the run stops before touching anything and names them; allowed explicitly, it goes.
TEST_P(TargetPreparationIntegrationTest, RerunOfAParentStopsNamingItsUnselectedChildren) {
    copyCaseSchemaOnce(false);
    exec(QStringLiteral("DELETE FROM %1.receipt_item").arg(dst()));
    exec(QStringLiteral("DELETE FROM %1.case_receipt WHERE id > 3").arg(dst()));

    const RunResult stopped = run(task(ConflictMode::TRUNCATE_ONLY, {"court_case"}));
    EXPECT_EQ(stopped.last().getType(), Type::FAILED);
    const QString message = stopped.last().getMessage();
    EXPECT_TRUE(message.contains(QStringLiteral("Stopped before changing the target"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("fk_receipt_case")) || message.contains(QStringLiteral("case_receipt")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("case_receipt"))) << message.toStdString();
    EXPECT_EQ(rows(dst(), QStringLiteral("court_case")), CaseSchemaFixture::caseRows) << "parent untouched";
    EXPECT_EQ(rows(dst(), QStringLiteral("case_receipt")), 3) << "children untouched";
    EXPECT_TRUE(stopped.failures.isEmpty()) << stopped.failureText().toStdString();

    // The children's rows still match the reloaded parent's keys, so the run may go on when told to.
    CopyTaskConfig allowed = task(ConflictMode::TRUNCATE_ONLY, {"court_case"});
    allowed.setAllowDependents(true);
    const RunResult went = run(allowed);
    EXPECT_TRUE(went.logged(QStringLiteral("objects outside the run rest on tables it will empty (allowed)")))
        << went.logs().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rows(dst(), QStringLiteral("court_case")), CaseSchemaFixture::caseRows);
    // PostgreSQL's cascade empties the children with it; MariaDB/MySQL has none and keeps them.
    EXPECT_EQ(rows(dst(), QStringLiteral("case_receipt")), isPg() ? 0 : 3);
}

// Drop mode on a parent alone: the target's own view over it and its child's foreign key used to be dropped
// with it (CASCADE). The run stops naming them; with the view and every table in the run, it drops and
// recreates them all.
TEST_P(TargetPreparationIntegrationTest, UnselectedViewAndForeignKeyStopDropModeAndSurvive) {
    copyCaseSchemaOnce(true);
    ASSERT_TRUE(viewExists(dst(), QStringLiteral("open_cases")));
    ASSERT_TRUE(foreignKeyExists(dst(), childKey()));

    const RunResult stopped = run(task(ConflictMode::DROP_AND_RECREATE, {"court_case"}));
    EXPECT_EQ(stopped.last().getType(), Type::FAILED);
    const QString message = stopped.last().getMessage();
    EXPECT_TRUE(message.contains(QStringLiteral("Stopped before changing the target"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("open_cases"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("case_receipt"))) << message.toStdString();
    EXPECT_TRUE(viewExists(dst(), QStringLiteral("open_cases")));
    EXPECT_TRUE(foreignKeyExists(dst(), childKey())) << "the child's foreign key";
    EXPECT_EQ(rows(dst(), QStringLiteral("court_case")), CaseSchemaFixture::caseRows);
    EXPECT_EQ(rows(dst(), QStringLiteral("case_receipt")), CaseSchemaFixture::receiptRows);

    // A view over the view, which the run recreates too: both go before their table, the outer one first.
    for (const QString &schema : {src(), dst()})
        exec(QStringLiteral("CREATE VIEW %1.open_cases_2026 AS SELECT case_no FROM %1.open_cases WHERE case_no LIKE "
                            "'%/2026'")
                 .arg(schema));
    CopyTaskConfig everything = task(ConflictMode::DROP_AND_RECREATE, {"court_case", "case_receipt", "receipt_item"});
    everything.setCopyViews(true);
    everything.setSelectedViews(QStringList{QStringLiteral("open_cases"), QStringLiteral("open_cases_2026")});
    const RunResult again = run(everything);
    EXPECT_EQ(again.last().getType(), Type::COMPLETED)
        << again.failureText().toStdString() << again.last().getMessage().toStdString();
    EXPECT_TRUE(viewExists(dst(), QStringLiteral("open_cases")));
    EXPECT_TRUE(viewExists(dst(), QStringLiteral("open_cases_2026")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.open_cases_2026").arg(dst())),
              count(QStringLiteral("SELECT COUNT(*) FROM %1.open_cases_2026").arg(src())));
    EXPECT_EQ(rows(dst(), QStringLiteral("case_receipt")), CaseSchemaFixture::receiptRows);
}

// A table that already exists keeps its indexes as they are: MariaDB's FULLTEXT, SPATIAL and prefix
// indexes, and on PostgreSQL a unique index with the target's own foreign key resting on it (rebuilding the
// index dropped the key with it).
TEST_P(TargetPreparationIntegrationTest, ExistingTablesKeepTheirIndexesThroughATruncateRun) {
    QString definitions;
    if (isPg()) {
        onBoth({QStringLiteral("CREATE TABLE %1.parent (id INT PRIMARY KEY, code INT NOT NULL, name VARCHAR(50))"),
                QStringLiteral("CREATE UNIQUE INDEX parent_code ON %1.parent (code)"),
                QStringLiteral("CREATE INDEX parent_name_part ON %1.parent (lower(name)) WHERE code > 0"),
                QStringLiteral("CREATE TABLE %1.child (id INT PRIMARY KEY, code INT)")});
        // The target's own key (the source has none, so no copy could bring it back), resting on the index.
        exec(QStringLiteral("ALTER TABLE %1.child ADD CONSTRAINT fk_child_code FOREIGN KEY (code) REFERENCES "
                            "%1.parent (code)")
                 .arg(dst()));
        for (const QString &schema : {src(), dst()}) {
            exec(QStringLiteral("INSERT INTO %1.parent VALUES (1, 10, 'a'), (2, 20, 'b')").arg(schema));
            exec(QStringLiteral("INSERT INTO %1.child VALUES (1, 10), (2, 20)").arg(schema));
        }
    } else {
        onBoth({QStringLiteral("CREATE TABLE %1.parent (id INT PRIMARY KEY, code INT NOT NULL, name VARCHAR(200), "
                               "body TEXT, loc POINT NOT NULL, UNIQUE KEY parent_code (code), "
                               "KEY name_prefix (name(10)), FULLTEXT KEY body_text (body), SPATIAL KEY loc_area (loc), "
                               "KEY name_desc (name(5) DESC, code) COMMENT 'newest first') ENGINE=InnoDB"),
                QStringLiteral("CREATE TABLE %1.child (id INT PRIMARY KEY, code INT, "
                               "CONSTRAINT fk_child_code FOREIGN KEY (code) REFERENCES %1.parent (code))")});
        for (const QString &schema : {src(), dst()}) {
            exec(QStringLiteral("INSERT INTO %1.parent VALUES (1, 10, 'alpha', 'some words', POINT(1, 2)), "
                                "(2, 20, 'beta', 'more words', POINT(3, 4))")
                     .arg(schema));
            exec(QStringLiteral("INSERT INTO %1.child VALUES (1, 10), (2, 20)").arg(schema));
        }
    }
    const auto targetDefinitions = [&]() {
        return texts(QStringLiteral("SELECT indexdef FROM pg_indexes WHERE schemaname = '%1' ORDER BY indexname")
                         .arg(dst())) +
               QLatin1Char('\n') +
               texts(QStringLiteral("SELECT conname || ' ' || pg_get_constraintdef(oid) FROM pg_constraint "
                                    "WHERE connamespace = '%1'::regnamespace ORDER BY conname")
                         .arg(dst()));
    };
    // SHOW CREATE gives the definition in its second column.
    const auto mariaDefinitions = [&]() {
        QString out;
        for (const char *table : {"parent", "child"}) {
            db::ConnectRequest request;
            const ConnectionConfig c = m_fixture->targetConfig();
            request.url = c.getEffectiveConnectionUrl();
            request.user = c.getUsername();
            request.password = c.getPassword();
            request.driverId = c.getDatabaseType()->getDriverName();
            auto connection = db::DriverManager::getConnection(request);
            auto result = connection->createStatement()->executeQuery(
                QStringLiteral("SHOW CREATE TABLE %1.%2").arg(dst(), QLatin1String(table)));
            if (result->next())
                out += result->getString(2) + QLatin1Char('\n');
        }
        return out;
    };
    definitions = isPg() ? targetDefinitions() : mariaDefinitions();
    ASSERT_TRUE(definitions.contains(QStringLiteral("parent_code"))) << definitions.toStdString();
    ASSERT_TRUE(definitions.contains(QStringLiteral("fk_child_code"))) << definitions.toStdString();

    const RunResult result = run(task(ConflictMode::TRUNCATE_ONLY, {"parent", "child"}));
    EXPECT_EQ(result.last().getType(), Type::COMPLETED) << result.failureText().toStdString();
    EXPECT_EQ((isPg() ? targetDefinitions() : mariaDefinitions()).toStdString(), definitions.toStdString());
    EXPECT_EQ(rows(dst(), QStringLiteral("child")), 2);
}

// A MariaDB table the run creates from the generated definition (its own failed: the target already has a
// foreign key of that name) gets the source's indexes as the source has them, not plain keys over columns.
TEST_P(TargetPreparationIntegrationTest, IndexesBuiltOnACreatedTableAreTheSourcesOwn) {
    if (isPg())
        GTEST_SKIP() << "MariaDB index kinds";
    exec(QStringLiteral("CREATE TABLE %1.shelf (id INT PRIMARY KEY)").arg(src()));
    exec(
        QStringLiteral("CREATE TABLE %1.doc (id INT PRIMARY KEY, shelf_id INT, title VARCHAR(200) NOT NULL, body TEXT, "
                       "loc POINT NOT NULL, CONSTRAINT fk_doc_shelf FOREIGN KEY (shelf_id) REFERENCES %1.shelf (id), "
                       "FULLTEXT KEY body_text (body), SPATIAL KEY loc_area (loc), KEY title_prefix (title(10)), "
                       "KEY title_desc (title(5) DESC, id) COMMENT 'newest first', UNIQUE KEY title_unique (title)) "
                       "ENGINE=InnoDB")
            .arg(src()));
    exec(QStringLiteral("INSERT INTO %1.doc VALUES (1, NULL, 'alpha', 'some words', POINT(1, 2))").arg(src()));
    exec(QStringLiteral("CREATE TABLE %1.other (id INT PRIMARY KEY, shelf_id INT, CONSTRAINT fk_doc_shelf FOREIGN KEY "
                        "(shelf_id) REFERENCES %1.other (id))")
             .arg(dst()));
    const RunResult result = run(task(ConflictMode::DROP_AND_RECREATE, {"doc"}));
    ASSERT_TRUE(result.logged(QStringLiteral("Created table DDL on target (via fallback): doc")))
        << result.logs().join(QLatin1Char('\n')).toStdString();
    const auto keyLines = [this](const QString &schema) {
        db::ConnectRequest request;
        const ConnectionConfig c = m_fixture->targetConfig();
        request.url = c.getEffectiveConnectionUrl();
        request.user = c.getUsername();
        request.password = c.getPassword();
        request.driverId = c.getDatabaseType()->getDriverName();
        auto connection = db::DriverManager::getConnection(request);
        auto shown =
            connection->createStatement()->executeQuery(QStringLiteral("SHOW CREATE TABLE %1.doc").arg(schema));
        QStringList lines;
        if (shown->next()) {
            for (const QString &line : shown->getString(2).split(QLatin1Char('\n')))
                if (line.contains(QLatin1String("KEY `")))
                    lines.append(line.trimmed().remove(QRegularExpression(QStringLiteral(",$"))));
        }
        lines.sort();
        return lines.join(QLatin1Char('\n')).toStdString();
    };
    EXPECT_EQ(keyLines(dst()), keyLines(src()));
    EXPECT_EQ(rows(dst(), QStringLiteral("doc")), 1);
}

// A source table the run refuses (a partition) leaves its namesake on the target as it is, even in drop mode,
// where the run drops its other tables before creating any.
TEST_P(TargetPreparationIntegrationTest, RefusedSourceTableLeavesItsTargetNamesakeAlone) {
    if (!isPg())
        GTEST_SKIP() << "PostgreSQL partitions";
    exec(QStringLiteral("CREATE TABLE %1.measure (id INT, at DATE) PARTITION BY RANGE (at)").arg(src()));
    exec(QStringLiteral("CREATE TABLE %1.measure_2024 PARTITION OF %1.measure FOR VALUES FROM ('2024-01-01') TO "
                        "('2025-01-01')")
             .arg(src()));
    exec(QStringLiteral("CREATE TABLE %1.measure_2024 (id INT PRIMARY KEY)").arg(dst()));
    exec(QStringLiteral("INSERT INTO %1.measure_2024 VALUES (1)").arg(dst()));
    const RunResult result = run(task(ConflictMode::DROP_AND_RECREATE, {"measure_2024", "court_case"}));
    ASSERT_EQ(result.failures.size(), 1) << result.failureText().toStdString();
    EXPECT_EQ(result.failures[0].getObjectName(), QStringLiteral("measure_2024"));
    EXPECT_EQ(rows(dst(), QStringLiteral("measure_2024")), 1);
    EXPECT_EQ(rows(dst(), QStringLiteral("court_case")), CaseSchemaFixture::caseRows);
}

// An updatable view on the target with the name of a selected table: rows written through it would land in
// whatever table lies behind it. It is refused by name in every mode and nothing is written through it;
// the other table of the run is copied.
TEST_P(TargetPreparationIntegrationTest, TargetViewNamedLikeASelectedTableIsRefusedByName) {
    exec(QStringLiteral("CREATE TABLE %1.noregion (id INT PRIMARY KEY, name VARCHAR(20))").arg(src()));
    exec(QStringLiteral("INSERT INTO %1.noregion VALUES (1, 'a'), (2, 'b')").arg(src()));
    exec(QStringLiteral("CREATE TABLE %1.region_data (id INT PRIMARY KEY, name VARCHAR(20))").arg(dst()));
    exec(QStringLiteral("INSERT INTO %1.region_data VALUES (7, 'mine')").arg(dst()));
    exec(QStringLiteral("CREATE VIEW %1.noregion AS SELECT id, name FROM %1.region_data").arg(dst()));
    for (const ConflictMode mode :
         {ConflictMode::TRUNCATE_ONLY, ConflictMode::DROP_AND_RECREATE, ConflictMode::SKIP_EXISTING}) {
        SCOPED_TRACE(ConflictMode(mode).name().toStdString());
        const RunResult result = run(task(mode, {"noregion", "court_case"}));
        EXPECT_EQ(result.last().getType(), Type::FAILED);
        ASSERT_EQ(result.failures.size(), 1) << result.failureText().toStdString();
        EXPECT_EQ(result.failures[0].getObjectName(), QStringLiteral("noregion"));
        EXPECT_TRUE(result.failures[0].getErrorMessage().contains(QStringLiteral("is a view, not a table")))
            << result.failures[0].getErrorMessage().toStdString();
        EXPECT_TRUE(viewExists(dst(), QStringLiteral("noregion")));
        EXPECT_EQ(rows(dst(), QStringLiteral("region_data")), 1) << "nothing written through the view";
        EXPECT_EQ(rows(dst(), QStringLiteral("court_case")), CaseSchemaFixture::caseRows);
        exec(QStringLiteral("DELETE FROM %1.court_case").arg(dst()));
    }
}

// Without structure the run creates, drops and empties nothing: rows are added to the table that exists, a
// missing table is a failure naming it, and the run says so.
TEST_P(TargetPreparationIntegrationTest, WithoutStructureNothingIsCreatedOrEmptied) {
    exec(QStringLiteral("CREATE TABLE %1.court_case (id INT PRIMARY KEY, case_no VARCHAR(20) NOT NULL, "
                        "title VARCHAR(100), opened DATE)")
             .arg(dst()));
    exec(QStringLiteral("INSERT INTO %1.court_case VALUES (100, 'X100/2020', 'theirs', NULL)").arg(dst()));
    for (const ConflictMode mode : {ConflictMode::TRUNCATE_ONLY, ConflictMode::DROP_AND_RECREATE}) {
        SCOPED_TRACE(ConflictMode(mode).name().toStdString());
        exec(QStringLiteral("DELETE FROM %1.court_case WHERE id < 100").arg(dst()));
        CopyTaskConfig t = task(mode, {"court_case", "case_receipt"});
        t.setCopySchemaStructures(false);
        const RunResult result = run(t);
        EXPECT_EQ(result.last().getType(), Type::FAILED);
        EXPECT_TRUE(
            result.logged(QStringLiteral("Copy structure is off: no target table is created, dropped or emptied")));
        EXPECT_FALSE(result.logged(QStringLiteral("Truncated table")));
        EXPECT_FALSE(result.logged(QStringLiteral("creating table")));
        EXPECT_EQ(rows(dst(), QStringLiteral("court_case")), CaseSchemaFixture::caseRows + 1) << "rows added";
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = '%1' AND "
                                       "table_name = 'case_receipt'")
                            .arg(dst())),
                  0)
            << "not created";
        ASSERT_EQ(result.failures.size(), 1) << result.failureText().toStdString();
        EXPECT_EQ(result.failures[0].getObjectName(), QStringLiteral("case_receipt"));
        EXPECT_TRUE(result.failures[0].getErrorMessage().contains(QStringLiteral("does not exist on the target")));
    }
}

// Stopped while the second of three tables loads (drop mode): the first is complete, the keys were never
// added. The rerun profile covers what is unfinished and what the run still owes: after it, every foreign key
// and index of the source is on the target, valid, and every table holds the source's rows.
TEST_P(TargetPreparationIntegrationTest, RerunAfterACancelInDropModeRepairsKeysAndIndexes) {
    exec(QStringLiteral("CREATE TABLE %1.t1 (id INT PRIMARY KEY, name VARCHAR(20))").arg(src()));
    exec(QStringLiteral("CREATE TABLE %1.t2 (id INT PRIMARY KEY, t1_id INT, name VARCHAR(20), CONSTRAINT fk_t2_t1 "
                        "FOREIGN KEY (t1_id) REFERENCES %1.t1 (id))")
             .arg(src()));
    exec(QStringLiteral("CREATE INDEX t2_by_name ON %1.t2 (name)").arg(src()));
    exec(QStringLiteral("CREATE TABLE %1.t3 (id INT PRIMARY KEY, t2_id INT, CONSTRAINT fk_t3_t2 FOREIGN KEY (t2_id) "
                        "REFERENCES %1.t2 (id))")
             .arg(src()));
    QStringList t1, t2, t3;
    for (int i = 1; i <= 300; ++i) {
        t1 << QStringLiteral("(%1, 'n%1')").arg(i);
        t2 << QStringLiteral("(%1, %1, 'n%1')").arg(i);
        t3 << QStringLiteral("(%1, %1)").arg(i);
    }
    exec(QStringLiteral("INSERT INTO %1.t1 VALUES ").arg(src()) + t1.join(QLatin1Char(',')));
    exec(QStringLiteral("INSERT INTO %1.t2 VALUES ").arg(src()) + t2.join(QLatin1Char(',')));
    exec(QStringLiteral("INSERT INTO %1.t3 VALUES ").arg(src()) + t3.join(QLatin1Char(',')));
    CopyTaskConfig first = task(ConflictMode::DROP_AND_RECREATE, {"t1", "t2", "t3"});
    first.setBatchSize(100);
    bool cancelled = false;
    const RunResult stopped = run(first, [&cancelled](const CopyProgressEvent &e, CopyEngine &engine) {
        if (e.getType() == Type::TABLE_PROGRESS && e.getCurrentTable() == QLatin1String("t2") && !cancelled) {
            cancelled = true;
            engine.cancel();
        }
    });
    ASSERT_TRUE(cancelled);
    ASSERT_EQ(rows(dst(), QStringLiteral("t1")), 300);
    ASSERT_FALSE(stopped.rerunProfile.isEmpty()) << stopped.failureText().toStdString();
    EXPECT_TRUE(
        stopped.logged(QStringLiteral("The rerun profile empties these tables on the target before copying them "
                                      "again: t2, t3")))
        << stopped.logs().join(QLatin1Char('\n')).toStdString();

    const RunResult repaired = rerun(stopped.rerunProfile);
    EXPECT_EQ(repaired.last().getType(), Type::COMPLETED) << repaired.failureText().toStdString();
    for (const char *table : {"t1", "t2", "t3"})
        EXPECT_EQ(rows(dst(), QLatin1String(table)), 300) << table;
    EXPECT_TRUE(foreignKeyExists(dst(), QStringLiteral("fk_t2_t1")));
    EXPECT_TRUE(foreignKeyExists(dst(), QStringLiteral("fk_t3_t2")));
    if (isPg()) {
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM pg_constraint k JOIN pg_namespace n ON n.oid = "
                                       "k.connamespace WHERE n.nspname = '%1' AND k.contype = 'f' AND k.convalidated")
                            .arg(dst())),
                  2)
            << "both keys valid";
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE schemaname = '%1' AND indexname = "
                                       "'t2_by_name'")
                            .arg(dst())),
                  1);
    } else {
        EXPECT_EQ(
            count(QStringLiteral("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = '%1' AND "
                                 "INDEX_NAME = 't2_by_name'")
                      .arg(dst())),
            1);
    }
}

// Stopped as the foreign keys are about to be added (every row copied): the run used to write no rerun
// profile and leave the keys missing. Its rerun profile copies no row and adds and validates them.
TEST_P(TargetPreparationIntegrationTest, InterruptBeforeTheForeignKeysLeavesARerunThatAddsThem) {
    if (!isPg())
        GTEST_SKIP() << "MariaDB tables carry their keys from the start";
    CopyTaskConfig first = task(ConflictMode::DROP_AND_RECREATE, {"court_case", "case_receipt", "receipt_item"});
    const RunResult stopped = run(first, [](const CopyProgressEvent &e, CopyEngine &engine) {
        if (e.getMessage() == QLatin1String("Creating foreign keys on target..."))
            engine.cancel();
    });
    EXPECT_EQ(stopped.last().getType(), Type::FAILED);
    EXPECT_EQ(rows(dst(), QStringLiteral("receipt_item")), CaseSchemaFixture::itemRows);
    const auto validKeys = [this]() {
        return count(
            QStringLiteral("SELECT COUNT(*) FROM pg_constraint k JOIN pg_namespace n ON n.oid = k.connamespace "
                           "WHERE n.nspname = '%1' AND k.contype = 'f' AND k.convalidated")
                .arg(dst()));
    };
    ASSERT_LT(validKeys(), 2);
    ASSERT_FALSE(stopped.rerunProfile.isEmpty()) << stopped.failureText().toStdString();
    EXPECT_TRUE(stopped.logged(QStringLiteral("The rerun profile copies no rows and empties nothing")))
        << stopped.logs().join(QLatin1Char('\n')).toStdString();

    const RunResult repaired = rerun(stopped.rerunProfile);
    EXPECT_EQ(repaired.last().getType(), Type::COMPLETED) << repaired.failureText().toStdString();
    EXPECT_EQ(validKeys(), 2);
    EXPECT_EQ(rows(dst(), QStringLiteral("court_case")), CaseSchemaFixture::caseRows);
    EXPECT_EQ(rows(dst(), QStringLiteral("receipt_item")), CaseSchemaFixture::itemRows);
}

// A skip-mode run that fails on a row: its rerun keeps the skip mode, so the target's own rows stay.
TEST_P(TargetPreparationIntegrationTest, SkipModeRerunKeepsTheTargetsOwnRows) {
    exec(QStringLiteral("CREATE TABLE %1.kept (id INT PRIMARY KEY, name VARCHAR(20))").arg(src()));
    exec(QStringLiteral("INSERT INTO %1.kept VALUES (1, 'a'), (2, 'b'), (3, 'c')").arg(src()));
    exec(QStringLiteral("CREATE TABLE %1.kept (id INT PRIMARY KEY, name VARCHAR(20), CONSTRAINT no_b CHECK (name <> "
                        "'b'))")
             .arg(dst()));
    exec(QStringLiteral("INSERT INTO %1.kept VALUES (100, 'mine')").arg(dst()));
    const RunResult failed = run(task(ConflictMode::SKIP_EXISTING, {"kept"}));
    ASSERT_FALSE(failed.rerunProfile.isEmpty()) << failed.failureText().toStdString();
    EXPECT_EQ(ProfileXmlManager::loadProfile(failed.rerunProfile).getConflictMode(), ConflictMode::SKIP_EXISTING);
    EXPECT_TRUE(failed.logged(QStringLiteral("The rerun profile keeps the rows the target holds in these tables")));

    exec(QStringLiteral("ALTER TABLE %1.kept DROP CONSTRAINT no_b").arg(dst()));
    const RunResult repaired = rerun(failed.rerunProfile);
    EXPECT_EQ(repaired.last().getType(), Type::COMPLETED) << repaired.failureText().toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.kept WHERE id = 100").arg(dst())), 1)
        << "the target's own row";
    EXPECT_EQ(rows(dst(), QStringLiteral("kept")), 4);
}

INSTANTIATE_TEST_SUITE_P(Servers, TargetPreparationIntegrationTest, ::testing::Values("postgres", "mariadb"),
                         [](const auto &info) { return std::string(info.param); });

} // namespace
