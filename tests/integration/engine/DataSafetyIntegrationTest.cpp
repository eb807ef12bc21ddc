// Copy runs on the real servers, through the native drivers and ODBC, in the situations that used to lose
// data quietly: rerun profiles in truncate mode, runs stopped part-way.
#include "db/DbError.h"
#include "db/DriverManager.h"
#include "engine/CopyEngineFactory.h"
#include "engine/CopyRunServices.h"
#include "engine/CopyTaskConfig.h"
#include "engine/ErrorResolutionHandler.h"
#include "metadata/SchemaExtractor.h"
#include "profile/FullProfileConfig.h"
#include "profile/InMemoryCredentialStore.h"
#include "profile/ProfileXmlManager.h"
#include "support/TestServerEnv.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace palvorenth;
using palvorenth::test::TestServer;
using palvorenth::test::TestServerEnv;
using Type = CopyProgressEvent::EventType;

namespace {

// Lets a run carry on without a person to ask; the tests read the failures from the engine
// afterwards.
struct IgnoreEverything : ErrorResolutionHandler {
    ErrorResolution resolveError(const FailedObjectEntry &) override { return ErrorResolution::IGNORE; }
};

// Unlike table contents, which each test creates for itself, the two empty schemas come from
// SetUp. The parameter pair holds the server's name and whether the run goes through ODBC.
class DataSafetyIntegrationTest : public ::testing::TestWithParam<std::pair<const char *, bool>> {
protected:
    void SetUp() override {
        const bool pg = QString::fromLatin1(GetParam().first) == QLatin1String("postgres");
        m_type = pg ? DatabaseType::POSTGRESQL : DatabaseType::MYSQL;
        m_server = pg ? TestServerEnv::postgres() : TestServerEnv::mariadb();
        if (!m_server)
            GTEST_SKIP() << TestServerEnv::skipReason(pg ? "PALVORENTH_PG" : "PALVORENTH_MARIADB").toStdString();
        const QString suffix =
            QStringLiteral("%1_%2").arg(QCoreApplication::applicationPid()).arg(odbc() ? "odbc" : "native");
        m_sourceSchema = QStringLiteral("safety_src_") + suffix;
        m_targetSchema = QStringLiteral("safety_tgt_") + suffix;
        ProfileXmlManager::setCredentialStore(std::make_shared<InMemoryCredentialStore>());
        // Always native, so that what the tests create and count does not depend on the driver
        // being tested.
        m_admin = open(config(QString()), false);
        dropSchemas();
        for (const QString &s : {m_sourceSchema, m_targetSchema})
            exec((isPg() ? QStringLiteral("CREATE SCHEMA %1")
                         : QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4"))
                     .arg(s));
    }
    // m_admin is null when SetUp skipped for want of a server, and then there is nothing to drop.
    void TearDown() override {
        if (m_admin)
            dropSchemas();
        m_admin.reset();
        ProfileXmlManager::setCredentialStore(nullptr);
    }

    bool isPg() const { return m_type == DatabaseType::POSTGRESQL; }
    bool odbc() const { return GetParam().second; }

    // On MariaDB the schema is the database; `blankSchema` leaves the schema empty (not null) as a MySQL
    // profile read from its file does.
    ConnectionConfig config(const QString &schema, bool blankSchema = false) const {
        return ConnectionConfig(m_type, m_server->host, m_server->port,
                                isPg() || schema.isEmpty() ? m_server->database : schema,
                                blankSchema ? QStringLiteral("") : schema, m_server->user, m_server->password);
    }

    std::unique_ptr<db::Connection> open(const ConnectionConfig &c, bool viaOdbc) const {
        db::ConnectRequest request;
        request.url = c.getEffectiveConnectionUrl();
        request.user = c.getUsername();
        request.password = c.getPassword();
        request.driverId = viaOdbc ? QStringLiteral("odbc") : c.getDatabaseType()->getDriverName();
        if (viaOdbc)
            request.odbcDriverName = m_server->odbcDriver;
        return db::DriverManager::getConnection(request);
    }

    void exec(const QString &sql) { m_admin->createStatement()->execute(sql); }
    // Returns -1 when no row comes back, so that a missing result cannot pass for a count of zero.
    qint64 count(const QString &sql) {
        auto rs = m_admin->createStatement()->executeQuery(sql);
        return rs->next() ? rs->getLong(1) : -1;
    }
    void dropSchemas() {
        for (const QString &s : {m_sourceSchema, m_targetSchema})
            exec(isPg() ? QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(s)
                        : QStringLiteral("DROP DATABASE IF EXISTS %1").arg(s));
    }

    // `rows` rows in each table, ids 1..rows.
    void fill(const QString &schema, const QString &table, int rows) {
        // Both markers take the same number, so 2 becomes (2, 'r2'). rows must be at least 1, as
        // an empty VALUES list is not valid SQL.
        QStringList values;
        for (int i = 1; i <= rows; ++i)
            values << QStringLiteral("(%1, 'r%1')").arg(i);
        exec(QStringLiteral("INSERT INTO %1.%2 VALUES ").arg(schema, table) + values.join(QLatin1Char(',')));
    }

    // Reads the table list from the source when called, so a test must have created its source
    // tables by then. Tables added later are not part of the task.
    CopyTaskConfig task(ConflictMode mode, const ConnectionConfig &target) {
        CopyTaskConfig t;
        t.setSourceConfig(config(m_sourceSchema));
        t.setTargetConfig(target);
        t.setConflictMode(mode);
        t.setCopyViews(false);
        t.setCopySequences(false);
        t.setCopyTriggers(false);
        t.setCopyProcedures(false);
        t.setOriginProfileFile(m_folder.filePath(QStringLiteral("origin.quorel")));
        auto source = open(t.getSourceConfig(), false);
        t.setSelectedTables(SchemaExtractor::extractTables(*source, t.getSourceConfig()));
        return t;
    }

    // Runs the task to its end; `onEvent` sees every event with the engine at hand.
    QList<CopyProgressEvent> run(const CopyTaskConfig &t,
                                 const std::function<void(const CopyProgressEvent &, CopyEngine &)> &onEvent = {}) {
        // The engine receives the address of t, which must stay alive throughout the run. The
        // callback refers to locals of this method, so afterwards the engine kept in m_engine may
        // be asked for its results but must not be run again.
        CopyRunServices services = CopyRunServices::standard();
        if (odbc()) {
            services.openConnection = [this](const ConnectionConfig &c, const QString &, bool) {
                return open(c, true);
            };
        }
        QMutex lock;
        QList<CopyProgressEvent> events;
        // The callback needs the engine, but the engine exists only once createEngine has
        // returned. The pointer is therefore captured by reference and filled in before run()
        // starts the events.
        CopyEngine *self = nullptr;
        m_engine = CopyEngineFactory::createEngine(
            &t,
            [&](const CopyProgressEvent &e) {
                {
                    // The inner scope releases the lock before onEvent is called. onEvent may
                    // cancel the engine, and if that raised another event on the same thread, a
                    // QMutex still held would deadlock.
                    const QMutexLocker l(&lock);
                    events.append(e);
                }
                if (onEvent)
                    onEvent(e, *self);
            },
            std::make_shared<IgnoreEverything>(), services);
        self = m_engine.get();
        m_engine->run();
        return events;
    }

    DatabaseType m_type = DatabaseType::POSTGRESQL;
    std::optional<TestServer> m_server;
    QString m_sourceSchema;
    QString m_targetSchema;
    std::unique_ptr<db::Connection> m_admin;
    // Kept after run() returns so that tests can read the failed objects and the saved rerun
    // profile; the next run replaces it.
    std::unique_ptr<CopyEngine> m_engine;
    QTemporaryDir m_folder;
};

// A rerun profile uses truncate mode: both forms of a MySQL profile (schema named, or only the database) must
// empty the existing tables before loading them again, whatever driver reads the catalogue.
TEST_P(DataSafetyIntegrationTest, TruncateModeEmptiesExistingTablesForEitherFormOfProfile) {
    // The two tables show a missed truncate in different ways: with a primary key the second load
    // hits duplicates and fails, without one it succeeds quietly and leaves 6 rows instead of 3.
    for (const QString &table : {QStringLiteral("keyed"), QStringLiteral("keyless")}) {
        const QString key = table == QLatin1String("keyed") ? QStringLiteral(" PRIMARY KEY") : QString();
        exec(QStringLiteral("CREATE TABLE %1.%2 (id INT%3, name VARCHAR(20))").arg(m_sourceSchema, table, key));
        exec(QStringLiteral("CREATE TABLE %1.%2 (id INT%3, name VARCHAR(20))").arg(m_targetSchema, table, key));
        fill(m_sourceSchema, table, 3);
        fill(m_targetSchema, table, 3);
    }
    // The blank form is tried on MariaDB only, where the database name still identifies the
    // target. On PostgreSQL config() puts the server's database there, so the target schema would
    // be named nowhere.
    const QList<bool> forms = isPg() ? QList<bool>{false} : QList<bool>{false, true};
    // The second form starts from the 3 rows the first one loaded, so it too meets filled tables.
    for (const bool blankSchema : forms) {
        const CopyTaskConfig t = task(ConflictMode::TRUNCATE_ONLY, config(m_targetSchema, blankSchema));
        const QList<CopyProgressEvent> events = run(t);
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events.last().getType(), Type::COMPLETED) << events.last().getMessage().toStdString();
        // The streamed text is evaluated only if the expectation fails, so first() is not called
        // on an empty list.
        EXPECT_TRUE(m_engine->getFailedObjects().isEmpty())
            << m_engine->getFailedObjects().first().getErrorMessage().toStdString();
        for (const char *table : {"keyed", "keyless"})
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.%2").arg(m_targetSchema, QLatin1String(table))), 3)
                << table << (blankSchema ? " with a blank schema" : " with the schema named");
    }
}

// Stopped while the first table loads, after its first batch was committed: the run reports the rows that
// are on the target, and the rerun profile holds every table (all were emptied by drop-and-recreate).
TEST_P(DataSafetyIntegrationTest, CancelPartWayReportsCommittedRowsAndRerunsEveryEmptiedTable) {
    // With the batch size of 100 set below, 500 rows make five batches per table, which leaves
    // work to be cancelled after the first.
    for (const QString &table : {QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3")}) {
        exec(QStringLiteral("CREATE TABLE %1.%2 (id INT PRIMARY KEY, name VARCHAR(20))").arg(m_sourceSchema, table));
        fill(m_sourceSchema, table, 500);
    }
    CopyTaskConfig t = task(ConflictMode::DROP_AND_RECREATE, config(m_targetSchema));
    t.setBatchSize(100);
    QString loading;
    const QList<CopyProgressEvent> events = run(t, [&loading](const CopyProgressEvent &e, CopyEngine &engine) {
        // Only the first progress event gets through, because loading is no longer empty
        // afterwards. It names the table in progress and cancels the run once.
        if (e.getType() == Type::TABLE_PROGRESS && loading.isEmpty()) {
            loading = e.getCurrentTable();
            engine.cancel();
        }
    });
    // Without a progress event nothing was cancelled, and the count below would have no table name
    // to work with.
    ASSERT_FALSE(loading.isEmpty());
    ASSERT_FALSE(events.isEmpty());
    const CopyProgressEvent &last = events.last();
    EXPECT_EQ(last.getType(), Type::FAILED);
    // The count comes from the target itself and is compared with the reported total. No fixed
    // number is expected, since further batches may be committed before the cancellation takes
    // effect.
    const qint64 onTarget = count(QStringLiteral("SELECT COUNT(*) FROM %1.%2").arg(m_targetSchema, loading));
    EXPECT_GT(onTarget, 0);
    EXPECT_EQ(last.getOverallCopiedRows(), onTarget);

    // Compared as a set, because the order in which the tables were taken up does not matter.
    QSet<QString> failed;
    for (const FailedObjectEntry &f : m_engine->getFailedObjects())
        failed.insert(f.getObjectName());
    EXPECT_EQ(failed, (QSet<QString>{"t1", "t2", "t3"}));
    ASSERT_FALSE(m_engine->getAutoSavedRerunProfileFile().isEmpty());
    // Held in a variable because begin() and end() below must belong to the same list.
    const QStringList rerun =
        ProfileXmlManager::loadProfile(m_engine->getAutoSavedRerunProfileFile()).getSelectedTableNames();
    EXPECT_EQ(QSet<QString>(rerun.begin(), rerun.end()), (QSet<QString>{"t1", "t2", "t3"}));
    // The two tables that were not being loaded must be reported as not started. The text for the
    // interrupted table is left open.
    for (const FailedObjectEntry &f : m_engine->getFailedObjects()) {
        if (f.getObjectName() != loading) {
            EXPECT_EQ(f.getErrorMessage(), QStringLiteral("Cancelled by user before execution"))
                << f.getObjectName().toStdString();
        }
    }
}

// MariaDB bit strings wider than one bit and times outside a day, with fractions, arrive exactly.
TEST_P(DataSafetyIntegrationTest, MariaDbBitAndTimeValuesArriveExactly) {
    if (isPg())
        GTEST_SKIP() << "MariaDB types";
    // The table is created on both sides by hand, so truncate mode finds the exact column types
    // already there and the test concerns the values alone.
    for (const QString &schema : {m_sourceSchema, m_targetSchema})
        exec(QStringLiteral("CREATE TABLE %1.odd (id INT PRIMARY KEY, c_bit BIT(8), c_wide BIT(20), c_one BIT(1), "
                            "c_time TIME(6))")
                 .arg(schema));
    // The values sit at the edges: 255 and 1048575 fill 8 and 20 bits, 25:30 and -838:59:59 lie
    // outside a day, and .000001 is the smallest fraction TIME(6) holds. Row 5 covers NULL in
    // every column but the key.
    exec(QStringLiteral("INSERT INTO %1.odd VALUES (1, 170, 987654, 1, '-12:00:00.5'), (2, 0, 0, 0, '25:30:00.25'), "
                        "(3, 255, 1048575, 1, '10:00:00.000001'), (4, 1, 1, 0, '-838:59:59'), "
                        "(5, NULL, NULL, NULL, NULL)")
             .arg(m_sourceSchema));
    const QList<CopyProgressEvent> events = run(task(ConflictMode::TRUNCATE_ONLY, config(m_targetSchema)));
    ASSERT_FALSE(events.isEmpty());
    for (const FailedObjectEntry &f : m_engine->getFailedObjects())
        ADD_FAILURE() << f.getErrorMessage().toStdString();
    // HEX and the cast turn bits and times into text on the server, so the comparison does not
    // rest on how the client driver reads those types. NULL is spelled out to keep it apart from
    // an empty text.
    const auto rows = [this](const QString &schema) {
        auto rs = m_admin->createStatement()->executeQuery(
            QStringLiteral(
                "SELECT id, HEX(c_bit), HEX(c_wide), HEX(c_one), CAST(c_time AS CHAR) FROM %1.odd ORDER BY id")
                .arg(schema));
        QStringList out;
        while (rs->next()) {
            QStringList row;
            for (int c = 1; c <= 5; ++c)
                row << (rs->getValue(c).isNull() ? QStringLiteral("NULL") : rs->getString(c));
            out << row.join(QLatin1Char('|'));
        }
        return out;
    };
    const QStringList expected = rows(m_sourceSchema);
    ASSERT_EQ(expected.size(), 5);
    // Checks one row against known text, since comparing source and target alone would not notice
    // an error common to both readings. 170 is AA and 987654 is F1206 in hex, and half a second
    // shows as .500000.
    EXPECT_EQ(expected[0], QStringLiteral("1|AA|F1206|1|-12:00:00.500000"));
    EXPECT_EQ(rows(m_targetSchema), expected);
}

INSTANTIATE_TEST_SUITE_P(Servers, DataSafetyIntegrationTest,
                         ::testing::Values(std::pair{"postgres", false}, std::pair{"mariadb", false},
                                           std::pair{"postgres", true}, std::pair{"mariadb", true}),
                         [](const auto &info) {
                             // The driver suffix keeps the names unique, as each server appears
                             // once natively and once through ODBC.
                             return std::string(info.param.first) + (info.param.second ? "Odbc" : "Native");
                         });

} // namespace
