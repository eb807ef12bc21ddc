// Whether the tables that arrive are the tables that left: a PostgreSQL schema with serial and identity
// columns, user types, named constraints, foreign keys (composite, self-referencing, cyclic), expression,
// partial and INCLUDE indexes and comments is copied, and the server's own schema-only dump of both sides
// must match; the MariaDB equivalent compares SHOW CREATE per object. A filtered copy must leave the keys
// it cannot keep NOT VALID and report their orphans.
#include "support/TestServerEnv.h"

#include "db/DbError.h"
#include "db/DriverManager.h"
#include "engine/CopyEngineFactory.h"
#include "engine/CopyRunServices.h"
#include "engine/CopyTaskConfig.h"
#include "engine/ErrorResolutionHandler.h"
#include "metadata/SchemaExtractor.h"
#include "profile/InMemoryCredentialStore.h"
#include "profile/ProfileXmlManager.h"
#include "rule/FilterRuleProfile.h"
#include "rule/RuleCondition.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <iostream>

using namespace palvorenth;
using palvorenth::test::TestServer;
using palvorenth::test::TestServerEnv;

namespace {

// Answers IGNORE to whatever failure the engine asks about, so no test waits for a decision and
// the failed objects can be read from the engine after the run.
struct Answers : ErrorResolutionHandler {
    ErrorResolution resolveError(const FailedObjectEntry &) override { return ErrorResolution::IGNORE; }
};

// Holds the pair of schemas both test classes work on. A derived SetUp calls start() and then
// fills m_source, the test calls copy() and compares m_target with it, and TearDown drops both.
// Source and target sit on the same server, so the one m_admin connection can query either by
// qualified name.
class FidelityBase : public ::testing::Test {
protected:
    // Must run before the other helpers: config() dereferences m_server, isPg() reads m_type, and
    // dropSchemas() needs both schema names, so these are set before the first connection is
    // opened.
    void start(DatabaseType type) {
        m_type = type;
        const bool pg = type == DatabaseType::POSTGRESQL;
        m_server = pg ? TestServerEnv::postgres() : TestServerEnv::mariadb();
        // GTEST_SKIP returns from start() alone, so the calling SetUp goes on and has to test
        // IsSkipped() itself. gtest still calls TearDown after a skip, with m_admin null.
        if (!m_server) GTEST_SKIP() << TestServerEnv::skipReason(pg ? "PALVORENTH_PG" : "PALVORENTH_MARIADB").toStdString();
        const qint64 pid = QCoreApplication::applicationPid();
        // The process id keeps test processes that run at the same time on one server apart:
        // process 42 works in fid_src_42 and fid_tgt_42.
        m_source = QStringLiteral("fid_src_%1").arg(pid);
        m_target = QStringLiteral("fid_tgt_%1").arg(pid);
        ProfileXmlManager::setCredentialStore(std::make_shared<InMemoryCredentialStore>());
        // Connects without a schema name because neither schema exists yet; on MariaDB an empty
        // name makes config() fall back to the server's configured database.
        m_admin = open(config(QString()));
        // Clears what an earlier process with the same id may have left behind, since the CREATE
        // statements below fail on a name that is already taken.
        dropSchemas();
        for (const QString &s : {m_source, m_target})
            exec((pg ? QStringLiteral("CREATE SCHEMA %1") : QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4")).arg(s));
    }
    // Runs after skipped tests too, hence the check of m_admin. Setting
    // PALVORENTH_KEEP_TEST_SCHEMAS leaves both schemas on the server for inspection. The drop has
    // to come before the reset, as it goes through that connection.
    void TearDown() override {
        if (m_admin && !qEnvironmentVariableIsSet("PALVORENTH_KEEP_TEST_SCHEMAS")) dropSchemas();
        m_admin.reset();
        ProfileXmlManager::setCredentialStore(nullptr);
    }

    bool isPg() const { return m_type == DatabaseType::POSTGRESQL; }

    // PostgreSQL keeps schemas inside a database, so the database stays the configured one and the
    // schema is passed beside it. On MariaDB a schema is a database: config("fid_src_42") passes
    // fid_src_42 as both, and only an empty name selects the configured database.
    ConnectionConfig config(const QString &schema) const {
        return ConnectionConfig(m_type, m_server->host, m_server->port,
                                isPg() || schema.isEmpty() ? m_server->database : schema, schema, m_server->user,
                                m_server->password);
    }

    std::unique_ptr<db::Connection> open(const ConnectionConfig &c) const {
        db::ConnectRequest request;
        request.url = c.getEffectiveConnectionUrl();
        request.user = c.getUsername();
        request.password = c.getPassword();
        return db::DriverManager::getConnection(request);
    }

    // Rethrows a database error with the first 300 characters of the statement, so that a failure
    // in the long fixture lists shows which statement broke. EXPECT_NO_THROW also relies on errors
    // leaving here as exceptions.
    void exec(const QString &sql) {
        try {
            m_admin->createStatement()->execute(sql);
        } catch (const db::DbError &e) {
            throw std::runtime_error((e.message() + QStringLiteral(" in ") + sql.left(300)).toStdString());
        }
    }

    // Collects the first column of the result, as columns count from 1. No rows give an empty
    // list, which is why callers that want one value use value(0) rather than an index. INSERT ...
    // RETURNING works here as well, because it yields rows.
    QStringList column(const QString &sql) {
        auto rs = m_admin->createStatement()->executeQuery(sql);
        QStringList out;
        while (rs->next()) out << rs->getString(1);
        return out;
    }

    // IF EXISTS lets this run before the schemas are first created. On PostgreSQL a schema that
    // still holds objects is not dropped without CASCADE, which takes its tables, types and
    // sequences along.
    void dropSchemas() {
        for (const QString &s : {m_source, m_target})
            exec(isPg() ? QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(s)
                        : QStringLiteral("DROP DATABASE IF EXISTS %1").arg(s));
    }

    // Copies every table of the source schema (and, when asked, its sequences) into the target schema.
    std::shared_ptr<CopyEngine> copy(std::shared_ptr<FilterRuleProfile> rules = nullptr, bool sequences = false,
                                     bool data = true, ConflictMode mode = ConflictMode::DROP_AND_RECREATE) {
        // Each call builds a fresh task. Views, triggers and procedures are switched off so that
        // the failure lists and comparisons concern tables, plus sequences where a test asks for
        // them.
        CopyTaskConfig task;
        task.setSourceConfig(config(m_source));
        task.setTargetConfig(config(m_target));
        task.setConflictMode(mode);
        task.setCopyData(data);
        task.setCopyViews(false);
        task.setCopySequences(sequences);
        task.setCopyTriggers(false);
        task.setCopyProcedures(false);
        if (rules) task.setRuleProfile(rules);
        // The path lies in the fixture's temporary directory, which QTemporaryDir removes when the
        // test object is destroyed.
        task.setOriginProfileFile(m_folder.filePath(QStringLiteral("origin.quorel")));
        {
            // This connection serves only to list the tables and is released at the end of the
            // block, before the engine is created. Listing from the live source also puts
            // measure_2024 into the selection, which the PostgreSQL tests count on.
            auto source = open(task.getSourceConfig());
            task.setSelectedTables(SchemaExtractor::extractTables(*source, task.getSourceConfig()));
        }
        // Starts the log afresh, since tests count matching messages and expect exactly one or
        // none from this run.
        m_log.clear();
        auto engine = CopyEngineFactory::createEngine(
            &task,
            [this](const CopyProgressEvent &e) {
                // Keeps the text of log messages and drops the other event types, so m_log can be
                // searched with filter().
                if (e.getType() == CopyProgressEvent::EventType::LOG_MESSAGE) m_log << e.getMessage();
            },
            std::make_shared<Answers>(), CopyRunServices::standard());
        // The engine is returned after its run because the tests read failed objects, orphans and
        // the report path from it.
        engine->run();
        return engine;
    }

    // The initial value is a placeholder until start() sets the real type.
    DatabaseType m_type = DatabaseType::POSTGRESQL;
    // Empty until start() finds a configured server; a test that gets past the IsSkipped() check
    // can rely on it being set.
    std::optional<TestServer> m_server;
    QString m_source;
    QString m_target;
    // Connected to neither test schema, so statements have to qualify table names with the schema.
    std::unique_ptr<db::Connection> m_admin;
    QTemporaryDir m_folder;
    QStringList m_log;
};

// ---------------------------------------------------------------- PostgreSQL

class PostgresFidelityTest : public FidelityBase {
protected:
    void SetUp() override {
        start(DatabaseType::POSTGRESQL);
        // Without this return the statements below would go through a null m_admin.
        if (IsSkipped()) return;
        // Silences NOTICE messages in this session, such as the list of objects that DROP SCHEMA
        // ... CASCADE prints at teardown.
        exec(QStringLiteral("SET client_min_messages = warning"));
        // Order matters: types come before the tables that use them, and parents before children.
        // team and member refer to each other, so team_lead_fk is added once both exist, and team
        // 1 gets its lead only after member 1 is inserted. The tests rely on the generated keys:
        // customers 1 to 3 (ann, bob, cid), orders 1 to 4, and line numbers 10, 15 and 20 from the
        // identity that starts at 10 and steps by 5.
        const QStringList fixture{
            "CREATE TYPE %1.mood AS ENUM ('sad', 'ok', 'happy')",
            "CREATE DOMAIN %1.posint AS integer DEFAULT 1 CONSTRAINT posint_check CHECK (VALUE > 0)",
            "CREATE TYPE %1.money_pair AS (amount numeric(10,2), currency char(3))",
            "CREATE TABLE %1.customer (id serial PRIMARY KEY, name text COLLATE \"C\" NOT NULL, "
            "email varchar(120) CONSTRAINT customer_email_key UNIQUE, mood %1.mood DEFAULT 'ok', score %1.posint, "
            "tier int, CONSTRAINT customer_name_check CHECK (length(name) > 0))",
            "COMMENT ON TABLE %1.customer IS 'People who buy'",
            "COMMENT ON COLUMN %1.customer.email IS 'Where the receipts go'",
            "CREATE TABLE %1.orders (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, customer_id int NOT NULL "
            "CONSTRAINT orders_customer_fk REFERENCES %1.customer(id) ON DELETE CASCADE, total %1.money_pair, qty int, "
            "price numeric(10,2), amount numeric GENERATED ALWAYS AS (qty * price) STORED, placed date DEFAULT CURRENT_DATE)",
            "CREATE TABLE %1.order_line (order_id bigint, line_no int GENERATED BY DEFAULT AS IDENTITY (START WITH 10 "
            "INCREMENT BY 5), item text, PRIMARY KEY (order_id, line_no), CONSTRAINT order_line_order_fk FOREIGN KEY "
            "(order_id) REFERENCES %1.orders(id) DEFERRABLE INITIALLY DEFERRED)",
            "CREATE TABLE %1.shipment (id int PRIMARY KEY, order_id bigint, line_no int, CONSTRAINT shipment_line_fk "
            "FOREIGN KEY (order_id, line_no) REFERENCES %1.order_line(order_id, line_no) ON UPDATE CASCADE)",
            "CREATE TABLE %1.employee (id int PRIMARY KEY, manager_id int CONSTRAINT employee_manager_fk REFERENCES "
            "%1.employee(id))",
            "CREATE TABLE %1.team (id int PRIMARY KEY, lead_id int)",
            "CREATE TABLE %1.member (id int PRIMARY KEY, team_id int CONSTRAINT member_team_fk REFERENCES %1.team(id))",
            "ALTER TABLE %1.team ADD CONSTRAINT team_lead_fk FOREIGN KEY (lead_id) REFERENCES %1.member(id)",
            "CREATE TABLE %1.booking (id int PRIMARY KEY, during box, CONSTRAINT booking_no_overlap EXCLUDE USING gist "
            "(during WITH &&))",
            "CREATE INDEX customer_lower_name ON %1.customer (lower(name))",
            "CREATE UNIQUE INDEX orders_big_unique ON %1.orders (customer_id) WHERE qty > 100",
            "CREATE INDEX order_line_item ON %1.order_line (order_id) INCLUDE (item)",
            "COMMENT ON INDEX %1.order_line_item IS 'Lines with their items'",
            "CREATE TABLE %1.measure (id int, taken date NOT NULL) PARTITION BY RANGE (taken)",
            "CREATE TABLE %1.measure_2024 PARTITION OF %1.measure FOR VALUES FROM ('2024-01-01') TO ('2025-01-01')",
            "INSERT INTO %1.customer (name, email, mood, score, tier) VALUES ('ann', 'a@x', 'happy', 5, 1), "
            "('bob', 'b@x', 'sad', 2, 2), ('cid', NULL, 'ok', 3, 2)",
            "INSERT INTO %1.orders (customer_id, total, qty, price) VALUES (1, ROW(9.50, 'EUR'), 2, 4.75), "
            "(2, ROW(1, 'THB'), 1, 1), (3, NULL, 200, 1), (2, NULL, 3, 2)",
            "INSERT INTO %1.order_line (order_id, item) VALUES (1, 'pen'), (1, 'ink'), (2, 'cup')",
            "INSERT INTO %1.shipment VALUES (1, 1, 10), (2, 2, 20)",
            "INSERT INTO %1.employee VALUES (1, NULL), (2, 1), (3, 2)",
            "INSERT INTO %1.team VALUES (1, NULL)",
            "INSERT INTO %1.member VALUES (1, 1)",
            "UPDATE %1.team SET lead_id = 1",
            "INSERT INTO %1.booking VALUES (1, box '((0,0),(1,1))'), (2, box '((2,2),(3,3))')",
            "INSERT INTO %1.measure VALUES (1, '2024-03-01')",
        };
        // One arg() call replaces each %1 in the statement, so a table and the types or parents it
        // names land in the same schema.
        for (const QString &sql : fixture) exec(sql.arg(m_source));
    }

    // The server's own schema-only dump of one schema, with the schema's name replaced so that both sides
    // read alike.
    QStringList dump(const QString &schema) {
        // The environment variable wins over the search. pg_dump refuses a server of a newer major
        // version than its own, so the variable is the way to name a matching program.
        QString pgDump = qEnvironmentVariable("PALVORENTH_PG_DUMP");
        if (pgDump.isEmpty()) {
            const QStringList found = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            // The loop does not stop at the first hit: the last version directory, in name order,
            // that holds a pg_dump is used.
            for (const QString &version : found) {
                const QString candidate = QStringLiteral("/usr/lib/postgresql/%1/bin/pg_dump").arg(version);
                if (QFile::exists(candidate)) pgDump = candidate;
            }
        }
        // A single line rather than an empty result: the test demands more than 50 lines of the
        // source dump, so a missing program fails there with this text as its message instead of
        // passing on two equal dumps.
        if (pgDump.isEmpty()) return {QStringLiteral("pg_dump not found")};
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Hands over the password through the environment, so that pg_dump does not prompt for
        // one.
        env.insert(QStringLiteral("PGPASSWORD"), m_server->password);
        process.setProcessEnvironment(env);
        // Leaves out rows and ownership and limits the dump to one schema; the last argument is
        // the database to connect to.
        process.start(pgDump, {QStringLiteral("--schema-only"), QStringLiteral("--no-owner"), QStringLiteral("-n"), schema,
                               QStringLiteral("-h"), m_server->host, QStringLiteral("-p"), QString::number(m_server->port),
                               QStringLiteral("-U"), m_server->user, m_server->database});
        // Waits up to 60 seconds; the output is read in one go afterwards, so it has to be
        // finished by then.
        process.waitForFinished(60000);
        QString text = QString::fromUtf8(process.readAllStandardOutput());
        // Turns fid_src_42.customer and fid_tgt_42.customer both into SCHEMA.customer; otherwise
        // nearly every statement would differ.
        text.replace(schema, QStringLiteral("SCHEMA"));
        QStringList lines;
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            // Blank lines and the dump's own comments ("-- Name: ...; Type: ...") carry nothing of the schema.
            // The "restrict" lines carry a random key of each dump run.
            if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1String("--")) &&
                !line.startsWith(QLatin1String("\\restrict")) && !line.startsWith(QLatin1String("\\unrestrict")))
                lines << line;
        }
        return lines;
    }

    // Gives an empty string when the query returns no row, so a comparison with an expected value
    // fails instead of reading past the end of the list.
    QString scalar(const QString &sql) {
        const QStringList values = column(sql);
        return values.value(0);
    }
};

// Copies everything, compares the dumps, then inserts into the target to see that its sequences
// were moved on. The inserts build on each other: the order belongs to the new customer 4 and the
// line to the new order 5. The six keys counted are those of orders, order_line, shipment,
// employee, member and team, one each.
TEST_F(PostgresFidelityTest, CopiedSchemaDumpsLikeTheSourceAndKeysContinue) {
    auto engine = copy();
    // The partition is refused by name rather than flattened into a plain table.
    bool refusedPartition = false;
    // The loop alone would pass on an empty list, so the flag separately demands that the
    // partition was refused, and for this reason.
    for (const FailedObjectEntry &f : engine->getFailedObjects()) {
        EXPECT_EQ(f.getObjectName(), QStringLiteral("measure_2024")) << f.getErrorMessage().toStdString();
        refusedPartition |= f.getErrorMessage().contains(QStringLiteral("is a partition of"));
    }
    EXPECT_TRUE(refusedPartition);
    // to_regclass gives NULL for a name that does not exist, where a direct cast to regclass would
    // raise an error.
    EXPECT_TRUE(scalar(QStringLiteral("SELECT to_regclass('%1.measure_2024')::text").arg(m_target)).isEmpty());
    // All rows are copied, so every child row still finds its parent.
    EXPECT_TRUE(engine->getForeignKeyOrphans().isEmpty());

    // Apart from the refused partitioned table, the two schemas dump alike line for line.
    exec(QStringLiteral("DROP TABLE %1.measure").arg(m_source));
    // Dropping measure removed its partition measure_2024 with it, so the source now holds just
    // what the target is expected to have.
    const QStringList source = dump(m_source);
    const QStringList target = dump(m_target);
    // Two empty or failed dumps would be equal too; the lower bound makes sure there is a real
    // schema to compare.
    ASSERT_GT(source.size(), 50) << source.join(QLatin1Char('\n')).toStdString();
    // Runs to the end of the longer dump. Past the end of the shorter one value(i) is an empty
    // string, and as blank lines were filtered out, that differs from any real line.
    for (qsizetype i = 0; i < std::max(source.size(), target.size()); ++i) {
        if (source.value(i) != target.value(i)) {
            ADD_FAILURE() << "first difference at line " << i << "\n source: " << source.value(i).toStdString()
                          << "\n target: " << target.value(i).toStdString();
            // One missing line shifts all that follow, so only the first difference tells
            // something.
            break;
        }
    }

    // Every key is in force and the sequences continue after the source's highest values.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM pg_constraint k JOIN pg_namespace n ON n.oid = k.connamespace "
                                    "WHERE n.nspname = '%1' AND k.contype = 'f' AND k.convalidated")
                         .arg(m_target)),
              QStringLiteral("6"));
    // ann, bob and cid hold 1 to 3. A sequence left at its start would hand out 1 and hit the
    // primary key.
    EXPECT_EQ(scalar(QStringLiteral("INSERT INTO %1.customer (name) VALUES ('dan') RETURNING id").arg(m_target)),
              QStringLiteral("4"));
    // Four orders were copied, so the identity column goes on with 5. Customer 4 is the row
    // inserted just above.
    EXPECT_EQ(scalar(QStringLiteral("INSERT INTO %1.orders (customer_id, qty, price) VALUES (4, 1, 1) RETURNING id")
                         .arg(m_target)),
              QStringLiteral("5"));
    // The copied lines hold 10, 15 and 20, so 25 shows that the step of 5 arrived as well as the
    // position.
    EXPECT_EQ(scalar(QStringLiteral("INSERT INTO %1.order_line (order_id, item) VALUES (5, 'pad') RETURNING line_no")
                         .arg(m_target)),
              QStringLiteral("25"));
    // The partial unique index holds its predicate: a second small order of the same customer is fine.
    EXPECT_NO_THROW(exec(QStringLiteral("INSERT INTO %1.orders (customer_id, qty, price) VALUES (4, 1, 1)").arg(m_target)));
}

TEST_F(PostgresFidelityTest, FilteredCopyLeavesKeysWithOrphansNotValidAndReportsThem) {
    auto rules = std::make_shared<FilterRuleProfile>();
    // customer is the only table with a tier column. The other tables arrive whole, as the orphan
    // count below requires.
    rules->addCondition(RuleCondition(QStringLiteral("tier"), RuleCondition::Operator::EQUALS, QStringLiteral("1"), 1));
    auto engine = copy(rules);

    // Only ann (tier 1) arrives; the orders of bob and cid are orphans of orders_customer_fk.
    const QList<ForeignKeyOrphans> orphans = engine->getForeignKeyOrphans();
    // Fatal on purpose, because the lines below index into the list.
    ASSERT_EQ(orphans.size(), 1);
    EXPECT_EQ(orphans[0].constraintName, QStringLiteral("orders_customer_fk"));
    EXPECT_EQ(orphans[0].childTable, QStringLiteral("orders"));
    // Counts child rows, not missing parents: orders 2, 3 and 4 point to customers 2, 3 and 2,
    // which makes three orphans for two absent customers.
    EXPECT_EQ(orphans[0].count, 3);
    // The two filters in a row keep messages that contain both texts; exactly one means the key is
    // reported once.
    EXPECT_TRUE(m_log.filter(QStringLiteral("orders_customer_fk")).filter(QStringLiteral("3 orphan row(s)")).size() == 1)
        << m_log.join(QLatin1Char('\n')).toStdString();
    // The refused partition made the run write its report, which lists the orphans too.
    QFile report(engine->getAutoSavedErrorReportFile());
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(report.readAll()).contains(QStringLiteral("<strong>orders_customer_fk</strong>")));

    // Every key exists; only the one over orphans is NOT VALID.
    const QStringList keys = column(QStringLiteral("SELECT k.conname || ':' || k.convalidated FROM pg_constraint k "
                                                   "JOIN pg_namespace n ON n.oid = k.connamespace WHERE n.nspname = '%1' "
                                                   "AND k.contype = 'f' ORDER BY 1")
                                        .arg(m_target));
    // A NOT VALID key skips the rows already there but still checks new ones. shipment_line_fk and
    // order_line_order_fk stay valid because all orders and lines were copied; only customers were
    // filtered.
    EXPECT_EQ(keys, (QStringList{"employee_manager_fk:true", "member_team_fk:true", "order_line_order_fk:true",
                                 "orders_customer_fk:false", "shipment_line_fk:true", "team_lead_fk:true"}));
}

TEST_F(PostgresFidelityTest, StructureOnlyRunNamesTheOneTableItCannotCreateAndCreatesTheRest) {
    // A sequence holds the name of one table on the target: that table is named and left out before anything
    // is sent, and the rest are created.
    exec(QStringLiteral("CREATE SEQUENCE %1.employee").arg(m_target));
    // No rules, no sequences and no data, so only definitions are sent.
    auto engine = copy(nullptr, false, false);

    // Type and name are joined and sorted, so the check does not depend on the order in which the
    // failures were recorded.
    QStringList failed;
    for (const FailedObjectEntry &f : engine->getFailedObjects())
        failed << f.getObjectType() + QLatin1Char(':') + f.getObjectName();
    failed.sort();
    // The partition is refused as ever, and the name the sequence holds is refused before anything is sent:
    // the run leaves that table out entirely (no key is added to what is not a table). Nothing else fails.
    EXPECT_EQ(failed, (QStringList{"TABLE_DDL:employee", "TABLE_DDL:measure_2024"}))
        << failed.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(engine->getForeignKeyOrphans().isEmpty());
    // relkind 'r' selects ordinary tables, so the sequence called employee does not count as one
    // although its name is in pg_class.
    EXPECT_EQ(column(QStringLiteral("SELECT relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                    "WHERE n.nspname = '%1' AND relkind = 'r' ORDER BY 1")
                         .arg(m_target)),
              (QStringList{"booking", "customer", "member", "order_line", "orders", "shipment", "team"}));
    // Covers the expression, partial and INCLUDE indexes, which have to be created even when no
    // rows are copied.
    EXPECT_EQ(column(QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = '%1' AND indexname IN "
                                    "('customer_lower_name', 'orders_big_unique', 'order_line_item') ORDER BY 1")
                         .arg(m_target)),
              (QStringList{"customer_lower_name", "order_line_item", "orders_big_unique"}));
    // The keys between the created tables hold, checked as they were added to the empty tables.
    EXPECT_EQ(column(QStringLiteral("SELECT k.conname || ':' || k.convalidated FROM pg_constraint k JOIN "
                                    "pg_namespace n ON n.oid = k.connamespace WHERE n.nspname = '%1' AND "
                                    "k.contype = 'f' ORDER BY 1")
                         .arg(m_target)),
              (QStringList{"member_team_fk:true", "order_line_order_fk:true", "orders_customer_fk:true",
                           "shipment_line_fk:true", "team_lead_fk:true"}));
    // Empty tables cannot hold orphans, so the log must not mention any either.
    EXPECT_EQ(m_log.filter(QStringLiteral("orphan row(s)")).size(), 0) << m_log.join(QLatin1Char('\n')).toStdString();
}

TEST_F(PostgresFidelityTest, StructureOnlyRunStillCountsOrphansInTablesThatAlreadyHeldRows) {
    // member stays as it is on the target with a row whose team does not arrive (no data is copied), while
    // team is created empty by the run.
    exec(QStringLiteral("CREATE TABLE %1.member (id int PRIMARY KEY, team_id int)").arg(m_target));
    // Row 1 points to team 7, which does not exist. Row 2 has no team, and a NULL foreign key
    // refers to nothing, so it must not be counted.
    exec(QStringLiteral("INSERT INTO %1.member VALUES (1, 7), (2, NULL)").arg(m_target));
    // SKIP_EXISTING is what keeps the prepared member table; the default mode drops and recreates
    // tables, and the two rows would be gone.
    auto engine = copy(nullptr, false, false, ConflictMode::SKIP_EXISTING);

    const QList<ForeignKeyOrphans> orphans = engine->getForeignKeyOrphans();
    ASSERT_EQ(orphans.size(), 1);
    EXPECT_EQ(orphans[0].constraintName, QStringLiteral("member_team_fk"));
    EXPECT_EQ(orphans[0].childTable, QStringLiteral("member"));
    EXPECT_EQ(orphans[0].count, 1);
    // The prepared member table had no foreign key, so member_team_fk was added by the run.
    // team_lead_fk is valid because the new team table is empty.
    EXPECT_EQ(column(QStringLiteral("SELECT k.conname || ':' || k.convalidated FROM pg_constraint k JOIN "
                                    "pg_namespace n ON n.oid = k.connamespace WHERE n.nspname = '%1' AND "
                                    "k.contype = 'f' AND "
                                    "k.conname IN ('member_team_fk', 'team_lead_fk') ORDER BY 1")
                         .arg(m_target)),
              (QStringList{"member_team_fk:false", "team_lead_fk:true"}));
}

// ---------------------------------------------------------------- MariaDB

class MariaDbFidelityTest : public FidelityBase {
protected:
    void SetUp() override {
        start(DatabaseType::MYSQL);
        if (IsSkipped()) return;
        // Again team and member refer to each other, so one key and the lead of team 1 come last.
        // Members get the ids 1 to 3; team 2 keeps a NULL lead, which the filter test uses. The
        // closing SELECT draws 100 and 105 from the sequence, so that it no longer stands at its
        // start.
        const QStringList fixture{
            "CREATE SEQUENCE %1.ticket_seq START WITH 100 INCREMENT BY 5 MAXVALUE 100000 CACHE 10",
            "CREATE TABLE %1.team (id INT PRIMARY KEY, lead_id INT, name VARCHAR(50) CHARACTER SET latin1 COLLATE "
            "latin1_swedish_ci NOT NULL COMMENT 'Team name', CONSTRAINT team_name_ck CHECK (name <> '')) "
            "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci COMMENT='Teams'",
            "CREATE TABLE %1.member (id INT AUTO_INCREMENT PRIMARY KEY, team_id INT, salary DECIMAL(10,2), "
            "bonus DECIMAL(10,2) AS (salary * 0.1) STORED, CONSTRAINT member_team_fk FOREIGN KEY (team_id) "
            "REFERENCES team(id) ON DELETE SET NULL)",
            "ALTER TABLE %1.team ADD CONSTRAINT team_lead_fk FOREIGN KEY (lead_id) REFERENCES %1.member(id)",
            "INSERT INTO %1.team VALUES (1, NULL, 'red'), (2, NULL, 'blue')",
            "INSERT INTO %1.member (team_id, salary) VALUES (1, 100), (2, 200), (2, 300)",
            "UPDATE %1.team SET lead_id = 1 WHERE id = 1",
            "SELECT NEXTVAL(%1.ticket_seq), NEXTVAL(%1.ticket_seq)",
        };
        for (const QString &sql : fixture) exec(sql.arg(m_source));
    }

    // The server returns the name in column 1 and the definition in column 2. The definition does
    // not name its own schema, so unlike the PostgreSQL dump it needs no replacement. No row gives
    // an empty string.
    QString showCreate(const QString &kind, const QString &schema, const QString &name) {
        auto rs = m_admin->createStatement()->executeQuery(QStringLiteral("SHOW CREATE %1 %2.%3").arg(kind, schema, name));
        return rs->next() ? rs->getString(2) : QString();
    }
};

TEST_F(MariaDbFidelityTest, TablesAndSequencesShowTheSameDefinitions) {
    // Read before the copy. With CACHE 10 and a step of 5 the first NEXTVAL reserves 100 to 145,
    // so the next value not cached is 150, not 110.
    const QString nextOnSource = column(QStringLiteral("SELECT next_not_cached_value FROM %1.ticket_seq").arg(m_source)).value(0);
    auto engine = copy(nullptr, true);
    // Unlike the PostgreSQL fixture nothing here may be refused, so each failed object is a test
    // failure of its own.
    for (const FailedObjectEntry &f : engine->getFailedObjects())
        ADD_FAILURE() << f.getObjectName().toStdString() << ": " << f.getErrorMessage().toStdString();
    // The definition of member includes its AUTO_INCREMENT counter, so this has to come before the
    // insert below, which moves the target's counter on.
    for (const QString &table : {QStringLiteral("team"), QStringLiteral("member")})
        EXPECT_EQ(showCreate(QStringLiteral("TABLE"), m_target, table), showCreate(QStringLiteral("TABLE"), m_source, table));
    // Shows start, step, limits and cache but not the current position, which is why NEXTVAL is
    // checked separately.
    EXPECT_EQ(showCreate(QStringLiteral("SEQUENCE"), m_target, QStringLiteral("ticket_seq")),
              showCreate(QStringLiteral("SEQUENCE"), m_source, QStringLiteral("ticket_seq")));
    // The target's sequence goes on where the source's stands, never handing out a value twice.
    EXPECT_EQ(column(QStringLiteral("SELECT NEXTVAL(%1.ticket_seq)").arg(m_target)).value(0), nextOnSource);
    // New rows get keys after the copied ones.
    exec(QStringLiteral("INSERT INTO %1.member (team_id, salary) VALUES (1, 5)").arg(m_target));
    // Three members were copied with ids 1 to 3, so the new row must get 4.
    EXPECT_EQ(column(QStringLiteral("SELECT MAX(id) FROM %1.member").arg(m_target)).value(0), QStringLiteral("4"));
}

TEST_F(MariaDbFidelityTest, FilteredCopyReportsOrphans) {
    // Only team 1 (the one with a lead) arrives; the two members of team 2 lose their parent.
    auto rules = std::make_shared<FilterRuleProfile>();
    // Team 2 has a NULL lead_id, which does not equal 1. member has no such column, so all three
    // of its rows are copied.
    rules->addCondition(RuleCondition(QStringLiteral("lead_id"), RuleCondition::Operator::EQUALS, QStringLiteral("1"), 1));
    auto engine = copy(rules);
    const QList<ForeignKeyOrphans> orphans = engine->getForeignKeyOrphans();
    ASSERT_EQ(orphans.size(), 1);
    EXPECT_EQ(orphans[0].constraintName, QStringLiteral("member_team_fk"));
    EXPECT_EQ(orphans[0].childTable, QStringLiteral("member"));
    // Members 2 and 3 belong to the absent team 2; member 1 still has its team.
    EXPECT_EQ(orphans[0].count, 2);
    // Checks the wording with constraint, table and count together, and that it is logged once.
    EXPECT_EQ(m_log.filter(QStringLiteral("member_team_fk on member has 2 orphan row(s)")).size(), 1)
        << m_log.join(QLatin1Char('\n')).toStdString();
}

} // namespace
