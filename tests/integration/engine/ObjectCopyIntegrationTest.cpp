// Schema objects copied for real between two schemas of the PostgreSQL and the MariaDB test server: views
// that build on each other, a materialised view with its indexes, sequences, routines with overloads,
// triggers with their functions, domains and generated columns. Each run works in its own obj_ schemas.
#include "db/DbError.h"
#include "db/DriverManager.h"
#include "engine/CopyEngineFactory.h"
#include "engine/CopyRunServices.h"
#include "engine/CopyTaskConfig.h"
#include "engine/ErrorResolutionHandler.h"
#include "metadata/SchemaExtractor.h"
#include "profile/InMemoryCredentialStore.h"
#include "profile/ProfileXmlManager.h"
#include "support/TestServerEnv.h"

#include <QCoreApplication>
#include <QMutex>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace palvorenth;
using palvorenth::test::TestServer;
using palvorenth::test::TestServerEnv;
using Type = CopyProgressEvent::EventType;

namespace {

// Gives one fixed answer to every failure and keeps each entry it was asked about, so that a test
// can check both how often the engine asked and what it asked.
struct Answer : ErrorResolutionHandler {
    explicit Answer(ErrorResolution a) : answer(a) {}
    ErrorResolution resolveError(const FailedObjectEntry &entry) override {
        asked.append(entry);
        return answer;
    }
    ErrorResolution answer;
    QList<FailedObjectEntry> asked;
};

// Runs every test once per server. The parameter, "postgres" or "mariadb", picks the server, the
// fixture statements and the expected values. Each test starts from two newly created schemas: a
// filled source and an empty target.
class ObjectCopyIntegrationTest : public ::testing::TestWithParam<const char *> {
protected:
    // The order matters. The server kind is fixed first, because config() and dropSchemas() depend
    // on it, and the skip comes before anything that reads m_server. The schemas are dropped
    // before they are created, since the fixtures use plain CREATE statements that fail on
    // anything left over.
    void SetUp() override {
        m_pg = QString::fromLatin1(GetParam()) == QLatin1String("postgres");
        m_server = m_pg ? TestServerEnv::postgres() : TestServerEnv::mariadb();
        if (!m_server)
            GTEST_SKIP() << TestServerEnv::skipReason(m_pg ? "PALVORENTH_PG" : "PALVORENTH_MARIADB").toStdString();
        // The process id keeps two test processes on one server out of each other's schemas.
        m_src = QStringLiteral("obj_src_%1").arg(QCoreApplication::applicationPid());
        m_tgt = QStringLiteral("obj_tgt_%1").arg(QCoreApplication::applicationPid());
        // The store is set for the whole class ProfileXmlManager, not for one object, so TearDown
        // has to take it out again.
        ProfileXmlManager::setCredentialStore(std::make_shared<InMemoryCredentialStore>());
        // Opened without a schema, as neither of the two exists yet. On MariaDB this connects to
        // the server's configured database.
        m_admin = open(config(QString()));
        dropSchemas();
        m_pg ? createPostgresFixture() : createMariaDbFixture();
    }
    void TearDown() override {
        // m_admin is still null when SetUp skipped the test or could not connect, and then there
        // is nothing to drop. Setting the environment variable, to whatever value, leaves the
        // schemas on the server to be looked at after a run.
        if (m_admin && !qEnvironmentVariableIsSet("PALVORENTH_KEEP_TEST_SCHEMAS"))
            dropSchemas();
        m_admin.reset();
        ProfileXmlManager::setCredentialStore(nullptr);
    }

    // In PostgreSQL a schema lies inside a database, so the database stays the server's own. In
    // MariaDB the two are the same thing, so the schema's name is also the database to connect to:
    // obj_src_42 gives database obj_src_42, and an empty schema falls back to the server's
    // database.
    ConnectionConfig config(const QString &schema) const {
        return ConnectionConfig(m_pg ? DatabaseType::POSTGRESQL : DatabaseType::MYSQL, m_server->host, m_server->port,
                                m_pg || schema.isEmpty() ? m_server->database : schema, schema, m_server->user,
                                m_server->password);
    }
    // Builds the request from the same configuration the copy task gets, so the tests reach the
    // server with the engine's URL and login. The caller owns the connection.
    std::unique_ptr<db::Connection> open(const ConnectionConfig &c) const {
        db::ConnectRequest request;
        request.url = c.getEffectiveConnectionUrl();
        request.user = c.getUsername();
        request.password = c.getPassword();
        request.driverId = c.getDatabaseType()->getDriverName();
        return db::DriverManager::getConnection(request);
    }
    // Adds the first 300 characters of the statement to the error, because the fixtures send long
    // lists of statements through here and the server's message alone may not tell which one
    // failed.
    void exec(const QString &sql) {
        try {
            m_admin->createStatement()->execute(sql);
        } catch (const db::DbError &e) {
            throw std::runtime_error((e.message() + QStringLiteral(" in ") + sql.left(300)).toStdString());
        }
    }
    // Returns the first column of the first row as text. An empty result gives a marker that
    // equals none of the expected values, so a missing row fails the comparison with a readable
    // message.
    QString scalar(const QString &sql) {
        auto rs = m_admin->createStatement()->executeQuery(sql);
        return rs->next() ? rs->getString(1) : QStringLiteral("<no row>");
    }
    // Used both before and after a test, so a missing schema is no error. PostgreSQL needs CASCADE
    // because the schemas still hold objects.
    void dropSchemas() {
        for (const QString &s : {m_src, m_tgt})
            exec(m_pg ? QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(s)
                      : QStringLiteral("DROP DATABASE IF EXISTS %1").arg(s));
    }

    // The statements run in list order and build on each other: the domain before its table, each
    // function before its trigger, and the note trigger before the rows. The three rows get totals
    // 7.00, 40.00 and 1.00, so v_big shows one of them. The materialised view is created over an
    // empty table, hence the REFRESH at the end. used_seq hands out 100, 105 and 110, so its next
    // value is 115, while unused_seq is never called.
    void createPostgresFixture() {
        const QString s = m_src;
        for (const QString &sql : QStringList{
                 "CREATE SCHEMA " + s,
                 "CREATE SCHEMA " + m_tgt,
                 "CREATE DOMAIN " + s + ".positive_int AS integer CHECK (VALUE > 0)",
                 "CREATE TABLE " + s + ".items (id int PRIMARY KEY, qty " + s +
                     ".positive_int, price numeric(10,2), "
                     "note text, total numeric GENERATED ALWAYS AS (qty * price) STORED)",
                 "CREATE VIEW " + s + ".v_totals AS SELECT id, total FROM " + s + ".items",
                 "CREATE VIEW " + s + ".v_big AS SELECT id, total FROM " + s + ".v_totals WHERE total > 10",
                 "CREATE MATERIALIZED VIEW " + s + ".mv_totals AS SELECT id, qty, total FROM " + s + ".items",
                 "CREATE UNIQUE INDEX mv_totals_id ON " + s + ".mv_totals (id)",
                 "CREATE INDEX mv_totals_qty ON " + s + ".mv_totals (qty, total)",
                 "CREATE SEQUENCE " + s + ".used_seq START WITH 100 INCREMENT BY 5",
                 "CREATE SEQUENCE " + s + ".unused_seq START WITH 7",
                 "SELECT nextval('" + s + ".used_seq'), nextval('" + s + ".used_seq'), nextval('" + s + ".used_seq')",
                 "CREATE FUNCTION " + s +
                     ".mark_note() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN NEW.note := "
                     "'fired ' || TG_OP; RETURN NEW; END $$",
                 "CREATE TRIGGER trg_items_note BEFORE INSERT OR UPDATE ON " + s +
                     ".items FOR EACH ROW EXECUTE "
                     "FUNCTION " +
                     s + ".mark_note()",
                 "CREATE FUNCTION " + s +
                     ".refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION "
                     "'refused'; END $$",
                 "CREATE TRIGGER trg_items_off BEFORE DELETE ON " + s + ".items FOR EACH ROW EXECUTE FUNCTION " + s +
                     ".refuse()",
                 "ALTER TABLE " + s + ".items DISABLE TRIGGER trg_items_off",
                 "CREATE FUNCTION " + s + ".calc_total(a integer) RETURNS integer LANGUAGE sql AS $$ SELECT a * 2 $$",
                 "CREATE FUNCTION " + s +
                     ".calc_total(a integer, b integer) RETURNS integer LANGUAGE sql AS $$ "
                     "SELECT a * b $$",
                 "CREATE PROCEDURE " + s + ".bump_items(delta integer) LANGUAGE sql AS $$ UPDATE " + s +
                     ".items SET qty = qty + delta $$",
                 "INSERT INTO " + s + ".items (id, qty, price) VALUES (1, 2, 3.50), (2, 10, 4.00), (3, 1, 1.00)",
                 "REFRESH MATERIALIZED VIEW " + s + ".mv_totals"})
            exec(sql);
    }

    // The same tables, views and rows as far as MariaDB has them, with no sequences, materialised
    // view, domain or overloads. The definitions vary on purpose in what the copy must carry over:
    // a DEFINER clause on some, SQL SECURITY and ALGORITHM on the views. The trigger handles
    // INSERT only and writes the row's id into the note.
    void createMariaDbFixture() {
        const QString s = m_src;
        for (const QString &sql : QStringList{
                 "CREATE DATABASE " + s, "CREATE DATABASE " + m_tgt,
                 "CREATE TABLE " + s +
                     ".items (id int PRIMARY KEY, qty int, price decimal(10,2), note varchar(40), "
                     "total decimal(12,2) AS (qty * price) STORED)",
                 "CREATE DEFINER = CURRENT_USER SQL SECURITY DEFINER VIEW " + s +
                     ".v_totals AS SELECT id, total FROM " + s + ".items",
                 "CREATE ALGORITHM = MERGE VIEW " + s + ".v_big AS SELECT id, total FROM " + s +
                     ".v_totals WHERE total > 10",
                 "CREATE TRIGGER " + s + ".trg_items_note BEFORE INSERT ON " + s +
                     ".items FOR EACH ROW SET NEW.note = CONCAT('fired ', NEW.id)",
                 "CREATE DEFINER = CURRENT_USER FUNCTION " + s +
                     ".calc_total(a int, b int) RETURNS int DETERMINISTIC RETURN a * b",
                 "CREATE PROCEDURE " + s + ".bump_items(delta int) UPDATE " + s + ".items SET qty = qty + delta",
                 "INSERT INTO " + s + ".items (id, qty, price) VALUES (1, 2, 3.50), (2, 10, 4.00), (3, 1, 1.00)"})
            exec(sql);
    }

    // Selects every table of the source and leaves views, routines, triggers and sequences unset,
    // so a test can narrow them. DROP_AND_RECREATE lets the same task run again over a target that
    // is already filled. The connection that reads the table list is closed on return, before the
    // engine runs.
    CopyTaskConfig task() {
        CopyTaskConfig t;
        t.setSourceConfig(config(m_src));
        t.setTargetConfig(config(m_tgt));
        t.setConflictMode(ConflictMode::DROP_AND_RECREATE);
        auto source = open(t.getSourceConfig());
        t.setSelectedTables(SchemaExtractor::extractTables(*source, t.getSourceConfig()));
        t.setOriginProfileFile(m_dir.filePath(QStringLiteral("origin.quorel")));
        return t;
    }

    // What a test may look at once the engine is gone. The last event starts as an empty log
    // message, so a run that reports nothing cannot pass for a completed one.
    struct Outcome {
        CopyProgressEvent last = CopyProgressEvent::log(QString());
        QStringList logs;
        QList<FailedObjectEntry> failures;
    };
    // Runs the task to its end and gathers what it reported. Without a handler the engine gets a
    // null one. The failures are read after run() returns and before the engine is destroyed.
    Outcome run(const CopyTaskConfig &t, std::shared_ptr<ErrorResolutionHandler> handler = nullptr) {
        Outcome out;
        QMutex lock;
        auto engine = CopyEngineFactory::createEngine(
            &t,
            [&](const CopyProgressEvent &e) {
                // Held for the whole callback, so events arriving from different threads cannot
                // change the result at the same time.
                const QMutexLocker l(&lock);
                if (e.getType() == Type::LOG_MESSAGE)
                    out.logs << e.getMessage();
                // Overwritten by every event, log messages included, so what remains is the event
                // the run ended with.
                out.last = e;
            },
            std::move(handler), CopyRunServices::standard());
        engine->run();
        out.failures = engine->getFailedObjects();
        return out;
    }
    // Text for a failed assertion: the final message, then each failed object with its error and
    // the statement that was refused.
    static std::string describe(const Outcome &o) {
        QString text = o.last.getMessage();
        for (const auto &f : o.failures)
            text += QStringLiteral("\n") + f.getObjectName() + QStringLiteral(": ") + f.getErrorMessage() +
                    QStringLiteral("\n  ") + f.getFailedSql();
        return text.toStdString();
    }

    // Set from the test parameter as SetUp's first step.
    bool m_pg = true;
    // Empty when the environment names no such server; SetUp then skips, so config() can use it
    // unchecked.
    std::optional<TestServer> m_server;
    QString m_src;
    QString m_tgt;
    QTemporaryDir m_dir;
    // Its statements name their schema in full, so one connection serves both source and target.
    std::unique_ptr<db::Connection> m_admin;
};

// Copies everything twice, then tests the target by using it and not just by listing its objects.
// The views are compared first, because the later steps change the target's rows and would make
// its sums differ from the source's.
TEST_P(ObjectCopyIntegrationTest, EveryObjectBehavesOnTheTargetAsOnTheSourceAndARepeatedRunReplacesThem) {
    CopyTaskConfig t = task();
    // A view after the view it reads from: each object is created once, in the order of its list.
    t.setSelectedViews(
        m_pg ? QStringList{QStringLiteral("v_totals"), QStringLiteral("v_big"), QStringLiteral("mv_totals")}
             : QStringList{QStringLiteral("v_totals"), QStringLiteral("v_big")});
    // The second round meets every object already on the target, so it completes only if the
    // engine replaces them.
    for (int round = 1; round <= 2; ++round) {
        const Outcome outcome = run(t);
        ASSERT_EQ(outcome.last.getType(), Type::COMPLETED) << "round " << round << ": " << describe(outcome);
        EXPECT_TRUE(outcome.failures.isEmpty()) << describe(outcome);
    }
    const QString s = m_src;
    const QString d = m_tgt;
    // Views give the same rows; the generated column was computed by the target.
    for (const char *view : {"items", "v_totals", "v_big"})
        EXPECT_EQ(
            scalar(QStringLiteral("SELECT CONCAT(COUNT(*), '/', SUM(total)) FROM %1.%2").arg(d, QLatin1String(view))),
            scalar(QStringLiteral("SELECT CONCAT(COUNT(*), '/', SUM(total)) FROM %1.%2").arg(s, QLatin1String(view))))
            << view;
    // Routines run.
    EXPECT_EQ(scalar(QStringLiteral("SELECT %1.calc_total(3, 4)").arg(d)), QStringLiteral("12"));
    exec(QStringLiteral("CALL %1.bump_items(1)").arg(d));
    // The copied quantities 2, 10 and 1 make 13, and the procedure adds 1 to each of the three
    // rows: 16.
    EXPECT_EQ(scalar(QStringLiteral("SELECT SUM(qty) FROM %1.items").arg(d)), QStringLiteral("16"));
    // The trigger fires on the target, and the generated column is computed for the new row.
    exec(QStringLiteral("INSERT INTO %1.items (id, qty, price) VALUES (10, 3, 2.00)").arg(d));
    // The total is 3 * 2.00 = 6.00 on both servers. The note differs because the PostgreSQL
    // trigger writes the operation and the MariaDB trigger the row's id.
    EXPECT_EQ(scalar(QStringLiteral("SELECT CONCAT(note, '/', total) FROM %1.items WHERE id = 10").arg(d)),
              m_pg ? QStringLiteral("fired INSERT/6.00") : QStringLiteral("fired 10/6.00"));
    // What follows checks objects that only the PostgreSQL fixture creates.
    if (!m_pg)
        return;

    // The overload with one argument doubles it. Together with calc_total(3, 4) above, this shows
    // that neither overload replaced the other.
    EXPECT_EQ(scalar(QStringLiteral("SELECT %1.calc_total(3)").arg(d)), QStringLiteral("6"));
    // The same trigger on its second event.
    exec(QStringLiteral("UPDATE %1.items SET price = 5 WHERE id = 1").arg(d));
    EXPECT_EQ(scalar(QStringLiteral("SELECT note FROM %1.items WHERE id = 1").arg(d)), QStringLiteral("fired UPDATE"));
    // Disabled on the source, disabled on the target: the delete is not refused.
    EXPECT_EQ(scalar(QStringLiteral("SELECT t.tgenabled FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid JOIN "
                                    "pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = '%1' AND t.tgname = "
                                    "'trg_items_off'")
                         .arg(d)),
              QStringLiteral("D"));
    // Sequences go on after the source's last value.
    EXPECT_EQ(scalar(QStringLiteral("SELECT nextval('%1.used_seq')").arg(d)), QStringLiteral("115"));
    // The first value must be the start value itself. A copy that marked the sequence as already
    // used at 7 would give 8 here.
    EXPECT_EQ(scalar(QStringLiteral("SELECT nextval('%1.unused_seq')").arg(d)), QStringLiteral("7"));
    // The materialised view with both of its indexes and its rows.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE schemaname = '%1' AND tablename = 'mv_totals'")
                   .arg(d)),
        QStringLiteral("2"));
    // Both sides give 48.00, although the target's items have changed since: a materialised view
    // keeps the rows of its last refresh, so the update and the insert above do not show in it.
    EXPECT_EQ(scalar(QStringLiteral("SELECT SUM(total) FROM %1.mv_totals").arg(d)),
              scalar(QStringLiteral("SELECT SUM(total) FROM %1.mv_totals").arg(s)));
    // The domain came along into the target schema and types its column there.
    EXPECT_EQ(scalar(QStringLiteral("SELECT domain_schema FROM information_schema.columns WHERE table_schema = '%1' "
                                    "AND table_name = 'items' AND column_name = 'qty'")
                         .arg(d)),
              d);
}

// Selects only the two views and one trigger. The target schema is new and has no items table, so
// v_totals cannot be created. The handler answers CANCEL, after which neither v_big nor the
// trigger may be tried.
TEST_P(ObjectCopyIntegrationTest, AViewNamingATableLeftOutFailsAndCancelSkipsTheTriggers) {
    CopyTaskConfig t = task();
    // Empty lists, not unset ones: the test above sets no routines or sequences and still finds
    // them on the target, so leaving them unset would copy them here too.
    t.setSelectedTables(QList<TableMetadata>());
    t.setSelectedSequences(QStringList());
    t.setSelectedRoutines(QStringList());
    t.setSelectedViews(QStringList{QStringLiteral("v_totals"), QStringLiteral("v_big")});
    t.setSelectedTriggers(QStringList{QStringLiteral("trg_items_note")});
    // The test keeps its own share of the handler in order to read its questions after the run.
    auto cancel = std::make_shared<Answer>(ErrorResolution::CANCEL);
    const Outcome outcome = run(t, cancel);

    // A second question would mean that v_big was tried after the cancel.
    ASSERT_EQ(cancel->asked.size(), 1) << describe(outcome);
    const FailedObjectEntry &failure = cancel->asked.first();
    EXPECT_EQ(failure.getObjectName(), QStringLiteral("v_totals"));
    EXPECT_EQ(failure.getObjectType(), QStringLiteral("VIEW"));
    EXPECT_EQ(failure.getPhase(), QStringLiteral("OBJECTS"));
    EXPECT_TRUE(failure.getFailedSql().contains(QStringLiteral("VIEW")) &&
                failure.getFailedSql().contains(QStringLiteral("items")))
        << failure.getFailedSql().toStdString();
    // The two servers use different codes for a missing table, so only the presence of one is
    // checked.
    EXPECT_FALSE(failure.getErrorCode().isEmpty());
    EXPECT_EQ(outcome.last.getType(), Type::FAILED);
    EXPECT_EQ(outcome.last.getMessage(),
              QStringLiteral("Replication process stopped by user. Processed with 1 incomplete objects."));
    // No log line may mention a trigger, which shows that the run stopped before that step and did
    // not merely fail in it.
    EXPECT_TRUE(outcome.logs.filter(QStringLiteral("Trigger")).isEmpty()) << outcome.logs.join('\n').toStdString();
    EXPECT_TRUE(outcome.logs.filter(QStringLiteral("v_big")).isEmpty());
}

// The parameter becomes the end of the test's name, so a failure shows its server. Such names may
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Servers, ObjectCopyIntegrationTest, ::testing::Values("postgres", "mariadb"),
                         [](const auto &info) { return std::string(info.param); });

} // namespace
