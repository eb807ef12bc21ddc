// A small schema shaped like the well-known film-rental sample, copied whole (every table, sequence,
// routine, view and trigger) between two schemas of the real test servers: the same trigger name on several
// tables, a trigger fired by two events, a function calling a function that the listing puts after it, an
// aggregate with views over it, a view over a view, a materialised view left unpopulated, a sequence that
// has moved on from its start, and a CHECK that the source keeps NOT VALID over rows that break it. The
// target is compared with the source through the servers' own tools (pg_dump, SHOW CREATE).
#include "db/DbError.h"
#include "db/DriverManager.h"
#include "engine/CopyEngineFactory.h"
#include "engine/CopyRunServices.h"
#include "engine/CopyTaskConfig.h"
#include "engine/ErrorResolutionHandler.h"
#include "integration/engine/EngineSchemaFixture.h"
#include "metadata/SchemaExtractor.h"
#include "profile/InMemoryCredentialStore.h"
#include "profile/ProfileXmlManager.h"
#include "rule/FilterRuleProfile.h"
#include "rule/RuleCondition.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace palvorenth;

namespace {

struct Ignore : ErrorResolutionHandler {
    ErrorResolution resolveError(const FailedObjectEntry &) override { return ErrorResolution::IGNORE; }
};

// The tables that carry a trigger named last_updated, each on its own table.
const QStringList STAMPED_TABLES{"actor", "category", "film", "inventory", "customer", "payment"};

class SampleSchemaBase : public test::EngineSchemaFixture<::testing::Test> {
protected:
    void start(DatabaseType type) {
        EngineSchemaFixture::start(type, QStringLiteral("film"));
        if (!this->IsSkipped() && isPg())
            exec(QStringLiteral("SET client_min_messages = warning"));
    }
    QStringList column(const QString &sql, int index = 1) {
        auto rs = m_admin->createStatement()->executeQuery(sql);
        QStringList out;
        while (rs->next())
            out << rs->getString(index);
        return out;
    }
    QString scalar(const QString &sql) { return column(sql).value(0); }
    void build(const QStringList &fixture) {
        for (const QString &sql : fixture)
            exec(QString(sql).replace(QStringLiteral("%S"), m_source));
    }

    // Every table and every object of every kind (the lists left absent: the run lists the source).
    CopyTaskConfig everything() {
        CopyTaskConfig task;
        task.setSourceConfig(config(m_source));
        task.setTargetConfig(config(m_target));
        task.setConflictMode(ConflictMode::DROP_AND_RECREATE);
        task.setOriginProfileFile(m_folder.filePath(QStringLiteral("origin.quorel")));
        auto source = open(task.getSourceConfig());
        task.setSelectedTables(SchemaExtractor::extractTables(*source, task.getSourceConfig()));
        return task;
    }
    QList<FailedObjectEntry> run(const CopyTaskConfig &task) {
        m_log.clear();
        auto engine = CopyEngineFactory::createEngine(
            &task,
            [this](const CopyProgressEvent &e) {
                if (e.getType() == CopyProgressEvent::EventType::LOG_MESSAGE)
                    m_log << e.getMessage();
            },
            std::make_shared<Ignore>(), CopyRunServices::standard());
        engine->run();
        return engine->getFailedObjects();
    }
    static std::string describe(const QList<FailedObjectEntry> &failures) {
        QString text;
        for (const auto &f : failures)
            text += f.getObjectType() + QLatin1Char(' ') + f.getObjectName() + QStringLiteral(": ") +
                    f.getErrorMessage() + QStringLiteral("\n  ") + f.getFailedSql().left(400) + QLatin1Char('\n');
        return text.toStdString();
    }
    static void expectSameLines(const QStringList &source, const QStringList &target) {
        for (qsizetype i = 0; i < std::max(source.size(), target.size()); ++i) {
            if (source.value(i) != target.value(i)) {
                ADD_FAILURE() << "first difference at line " << i << "\n source: " << source.value(i).toStdString()
                              << "\n target: " << target.value(i).toStdString();
                return;
            }
        }
    }

    QStringList m_log;
};

// ---------------------------------------------------------------- PostgreSQL

class PostgresSampleSchemaTest : public SampleSchemaBase {
protected:
    void SetUp() override {
        start(DatabaseType::POSTGRESQL);
        if (IsSkipped())
            return;
        QStringList fixture{
            "CREATE SEQUENCE %S.actor_actor_id_seq START 100",
            "CREATE SEQUENCE %S.spare_seq START 7 INCREMENT BY 3 MINVALUE 4 MAXVALUE 9000 CACHE 5 CYCLE",
            "CREATE TABLE %S.actor (actor_id integer DEFAULT nextval('%S.actor_actor_id_seq') PRIMARY KEY, "
            "first_name text NOT NULL, last_update timestamp NOT NULL DEFAULT now())",
            "CREATE TABLE %S.category (category_id serial PRIMARY KEY, name text NOT NULL, "
            "last_update timestamp NOT NULL DEFAULT now())",
            "CREATE TABLE %S.film (film_id serial PRIMARY KEY, title text NOT NULL, category_id integer "
            "REFERENCES %S.category, last_update timestamp NOT NULL DEFAULT now())",
            "CREATE TABLE %S.film_actor (actor_id integer REFERENCES %S.actor, film_id integer REFERENCES %S.film, "
            "PRIMARY KEY (actor_id, film_id))",
            "CREATE TABLE %S.inventory (inventory_id serial PRIMARY KEY, film_id integer NOT NULL REFERENCES %S.film, "
            "last_update timestamp NOT NULL DEFAULT now())",
            "CREATE TABLE %S.customer (customer_id serial PRIMARY KEY, name text, active boolean, "
            "last_update timestamp NOT NULL DEFAULT now())",
            "CREATE TABLE %S.rental (rental_id serial PRIMARY KEY, inventory_id integer REFERENCES %S.inventory, "
            "customer_id integer REFERENCES %S.customer, return_date timestamp)",
            "CREATE TABLE %S.payment (payment_id serial PRIMARY KEY, customer_id integer, amount numeric(5,2), "
            "last_update timestamp NOT NULL DEFAULT now())",
            // A check the source added over rows that break it, and keeps unvalidated.
            "INSERT INTO %S.payment (customer_id, amount) VALUES (1, 4.99), (2, -1.00), (1, 2.50)",
            "ALTER TABLE %S.payment ADD CONSTRAINT payment_amount_check CHECK (amount >= 0) NOT VALID",
            "CREATE FUNCTION %S.last_updated() RETURNS trigger LANGUAGE plpgsql AS $$\nBEGIN\n    NEW.last_update = "
            "CURRENT_TIMESTAMP;\n    RETURN NEW;\nEND $$",
            // Listed by name, film_in_stock comes before the function it calls.
            "CREATE FUNCTION %S.inventory_in_stock(p_inventory_id integer) RETURNS boolean LANGUAGE sql AS $$ SELECT "
            "NOT EXISTS (SELECT 1 FROM %S.rental WHERE inventory_id = p_inventory_id AND return_date IS NULL) $$",
            "CREATE FUNCTION %S.film_in_stock(p_film_id integer, OUT p_film_count integer) RETURNS SETOF integer "
            "LANGUAGE sql AS $$ SELECT inventory_id FROM %S.inventory WHERE film_id = $1 AND "
            "%S.inventory_in_stock(inventory_id) $$",
            "CREATE FUNCTION %S._group_concat(text, text) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT CASE WHEN "
            "$2 IS NULL THEN $1 WHEN $1 IS NULL THEN $2 ELSE $1 || ', ' || $2 END $$",
            "CREATE AGGREGATE %S.group_concat(text) (SFUNC = %S._group_concat, STYPE = text)",
            // Listed by name, actor_list comes before the view it reads.
            "CREATE VIEW %S.film_list AS SELECT f.film_id, f.title, c.name AS category, %S.group_concat(a.first_name) "
            "AS actors FROM %S.film f LEFT JOIN %S.category c ON c.category_id = f.category_id LEFT JOIN "
            "%S.film_actor fa ON fa.film_id = f.film_id LEFT JOIN %S.actor a ON a.actor_id = fa.actor_id GROUP BY "
            "f.film_id, f.title, c.name",
            "CREATE VIEW %S.actor_list AS SELECT title, actors FROM %S.film_list WHERE actors IS NOT NULL",
            "CREATE MATERIALIZED VIEW %S.category_counts AS SELECT category, count(*) AS films FROM %S.film_list "
            "GROUP BY category",
            "CREATE UNIQUE INDEX category_counts_category ON %S.category_counts (category)",
            "CREATE MATERIALIZED VIEW %S.a_stock_report AS SELECT film_id, count(*) AS copies FROM %S.inventory GROUP "
            "BY film_id WITH NO DATA",
            // One trigger fired by two events.
            "CREATE FUNCTION %S.rental_check() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NEW; END $$",
            "CREATE TRIGGER rental_check BEFORE INSERT OR UPDATE ON %S.rental FOR EACH ROW EXECUTE FUNCTION "
            "%S.rental_check()",
            "INSERT INTO %S.actor (first_name) VALUES ('Penelope'), ('Nick')",
            "INSERT INTO %S.category (name) VALUES ('Action'), ('Drama')",
            "INSERT INTO %S.film (title, category_id) VALUES ('Academy Dinosaur', 1), ('Ace Goldfinger', 2)",
            "INSERT INTO %S.film_actor VALUES (250, 1), (249, 1), (250, 2)",
            "INSERT INTO %S.inventory (film_id) VALUES (1), (1), (2)",
            "INSERT INTO %S.customer (name, active) VALUES ('Mary', true), ('Patricia', false)",
            "INSERT INTO %S.rental (inventory_id, customer_id) VALUES (1, 1)",
            "REFRESH MATERIALIZED VIEW %S.category_counts",
        };
        // The actors' keys are those the sequence handed out.
        fixture.insert(
            fixture.indexOf(QStringLiteral("INSERT INTO %S.actor (first_name) VALUES ('Penelope'), ('Nick')")),
            QStringLiteral("SELECT setval('%S.actor_actor_id_seq', 248)"));
        for (const QString &table : STAMPED_TABLES)
            fixture << QStringLiteral("CREATE TRIGGER last_updated BEFORE UPDATE ON %S.%1 FOR EACH ROW EXECUTE "
                                      "FUNCTION %S.last_updated()")
                           .arg(table);
        build(fixture);
    }

    QStringList dump(const QString &schema) {
        QString pgDump = qEnvironmentVariable("PALVORENTH_PG_DUMP");
        if (pgDump.isEmpty()) {
            for (const QString &version :
                 QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                const QString candidate = QStringLiteral("/usr/lib/postgresql/%1/bin/pg_dump").arg(version);
                if (QFile::exists(candidate))
                    pgDump = candidate;
            }
        }
        if (pgDump.isEmpty())
            return {QStringLiteral("pg_dump not found")};
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), m_server->password);
        process.setProcessEnvironment(env);
        process.start(pgDump,
                      {QStringLiteral("--schema-only"), QStringLiteral("--no-owner"), QStringLiteral("-n"), schema,
                       QStringLiteral("-h"), m_server->host, QStringLiteral("-p"), QString::number(m_server->port),
                       QStringLiteral("-U"), m_server->user, m_server->database});
        process.waitForFinished(60000);
        QString text = QString::fromUtf8(process.readAllStandardOutput());
        text.replace(schema, QStringLiteral("SCHEMA"));
        QStringList lines;
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1String("--")) &&
                !line.startsWith(QLatin1String("\\restrict")) && !line.startsWith(QLatin1String("\\unrestrict")))
                lines << line;
        }
        return lines;
    }

    QStringList triggersOf(const QString &schema) {
        return column(QStringLiteral("SELECT c.relname || '.' || t.tgname FROM pg_trigger t JOIN pg_class c ON c.oid = "
                                     "t.tgrelid JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = '%1' "
                                     "AND NOT t.tgisinternal ORDER BY 1")
                          .arg(schema));
    }
};

TEST_F(PostgresSampleSchemaTest, EverythingArrivesAndTheSchemasDumpAlike) {
    const QList<FailedObjectEntry> failures = run(everything());
    EXPECT_TRUE(failures.isEmpty()) << describe(failures);

    // Every trigger on its own table, the two-event one once.
    EXPECT_EQ(triggersOf(m_target), triggersOf(m_source));
    EXPECT_EQ(m_log.filter(QStringLiteral("Copied Trigger: rental.rental_check")).size(), 1)
        << m_log.join(QLatin1Char('\n')).toStdString();
    // The functions work together, and so does the aggregate under its views.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1.film_in_stock(1)").arg(m_target)), QStringLiteral("1"));
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT actors FROM %1.actor_list WHERE title = 'Academy Dinosaur'").arg(m_target)),
        scalar(QStringLiteral("SELECT actors FROM %1.actor_list WHERE title = 'Academy Dinosaur'").arg(m_source)));
    // The sequences start where the source's start, and go on after the source's last value.
    EXPECT_EQ(scalar(QStringLiteral("SELECT start_value || '/' || last_value FROM pg_sequences WHERE schemaname = '%1' "
                                    "AND sequencename = 'actor_actor_id_seq'")
                         .arg(m_target)),
              QStringLiteral("100/250"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT nextval('%1.actor_actor_id_seq')").arg(m_target)), QStringLiteral("251"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT nextval('%1.spare_seq')").arg(m_target)), QStringLiteral("7"));
    // The unvalidated check kept the rows that break it, and stays unvalidated.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1.payment").arg(m_target)), QStringLiteral("3"));
    // Populated where the source is, unpopulated where it is not.
    EXPECT_EQ(column(QStringLiteral("SELECT matviewname || ':' || ispopulated FROM pg_matviews WHERE schemaname = '%1' "
                                    "ORDER BY 1")
                         .arg(m_target)),
              (QStringList{"a_stock_report:false", "category_counts:true"}));

    // Sequences move on by use; the dump shows their definitions, which must read alike.
    expectSameLines(dump(m_source), dump(m_target));
}

TEST_F(PostgresSampleSchemaTest, ATriggerNamedWithoutItsTableMeansEveryTriggerOfThatName) {
    // A profile written before triggers were named by their table.
    CopyTaskConfig task = everything();
    task.setSelectedViews(QStringList());
    task.setSelectedRoutines(QStringList());
    task.setSelectedTriggers(QStringList{QStringLiteral("last_updated")});
    task.setCopyData(false);
    const QList<FailedObjectEntry> failures = run(task);
    EXPECT_TRUE(failures.isEmpty()) << describe(failures);
    QStringList expected;
    for (const QString &table : STAMPED_TABLES)
        expected << table + QStringLiteral(".last_updated");
    expected.sort();
    EXPECT_EQ(triggersOf(m_target), expected);
}

TEST_F(PostgresSampleSchemaTest, AViewThatFailsOnlyBecauseTheViewItReadsFailedIsReportedSo) {
    // No tables: film_list cannot be created, and actor_list, which reads it, fails for that reason.
    CopyTaskConfig task = everything();
    task.setSelectedTables(QList<TableMetadata>());
    task.setSelectedSequences(QStringList());
    task.setSelectedTriggers(QStringList());
    task.setSelectedViews(QStringList{QStringLiteral("actor_list"), QStringLiteral("film_list")});
    const QList<FailedObjectEntry> failures = run(task);
    QHash<QString, QString> messages;
    for (const FailedObjectEntry &f : failures)
        if (f.getObjectType() == QLatin1String("VIEW"))
            messages.insert(f.getObjectName(), f.getErrorMessage());
    ASSERT_EQ(messages.size(), 2) << describe(failures);
    EXPECT_FALSE(messages.value(QStringLiteral("film_list")).startsWith(QStringLiteral("Needs")));
    EXPECT_TRUE(messages.value(QStringLiteral("actor_list"))
                    .startsWith(QStringLiteral("Needs film_list, which could not be created")))
        << messages.value(QStringLiteral("actor_list")).toStdString();
}

TEST_F(PostgresSampleSchemaTest, ATableWhoseOwnDefinitionFailsSaysSoWithTheStatementThatFailed) {
    // The check calls a function that the run creates only after the tables: the table's own definition
    // fails on the target, the generic one does not. A second such table is blocked on the target by a
    // sequence of its name: it is refused by name before any definition is sent.
    build({"CREATE FUNCTION %S.is_positive(numeric) RETURNS boolean LANGUAGE sql IMMUTABLE AS $$ SELECT $1 > 0 $$",
           "CREATE TABLE %S.ledger (id int PRIMARY KEY, amount numeric CONSTRAINT ledger_amount_check CHECK "
           "(%S.is_positive(amount)))",
           "CREATE TABLE %S.ledger_old (id int PRIMARY KEY, amount numeric CONSTRAINT ledger_old_amount_check CHECK "
           "(%S.is_positive(amount)))",
           "INSERT INTO %S.ledger VALUES (1, 5), (2, 7)"});
    exec(QStringLiteral("CREATE SEQUENCE %1.ledger_old").arg(m_target));
    CopyTaskConfig task = everything();
    QList<TableMetadata> tables;
    for (const TableMetadata &table : *task.getSelectedTables())
        if (table.getTableName().startsWith(QLatin1String("ledger")))
            tables << table;
    task.setSelectedTables(tables);
    task.setCopyViews(false);
    task.setCopySequences(false);
    task.setCopyTriggers(false);
    task.setCopyProcedures(false);
    const QList<FailedObjectEntry> failures = run(task);

    QHash<QString, FailedObjectEntry> byTable;
    for (const FailedObjectEntry &f : failures)
        if (f.getObjectType() == QLatin1String("TABLE_DDL"))
            byTable.insert(f.getObjectName(), f);
    ASSERT_TRUE(byTable.contains(QStringLiteral("ledger"))) << describe(failures);
    const FailedObjectEntry ledger = byTable.value(QStringLiteral("ledger"));
    EXPECT_TRUE(ledger.getErrorMessage().contains(QStringLiteral("is_positive")))
        << ledger.getErrorMessage().toStdString();
    EXPECT_TRUE(ledger.getErrorMessage().contains(QStringLiteral("generic definition")));
    EXPECT_TRUE(ledger.getFailedSql().contains(QStringLiteral("ledger_amount_check")))
        << ledger.getFailedSql().toStdString();
    // The rows still arrived, into the table as the generic definition made it.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1.ledger").arg(m_target)), QStringLiteral("2"));

    ASSERT_TRUE(byTable.contains(QStringLiteral("ledger_old"))) << describe(failures);
    const FailedObjectEntry blocked = byTable.value(QStringLiteral("ledger_old"));
    EXPECT_TRUE(blocked.getErrorMessage().contains(QStringLiteral("is a sequence, not a table")))
        << blocked.getErrorMessage().toStdString();
    EXPECT_TRUE(blocked.getFailedSql().isEmpty()) << blocked.getFailedSql().toStdString();
}

// A payments family split by declarative partitions (a range, one of them split again by hash, a default),
// and an older one split by inheritance, a child with a column and a check of its own.
const QStringList PARTITIONED_PAYMENTS{
    "CREATE TABLE %S.payment_p (payment_id int NOT NULL, customer_id int, amount numeric(5,2), payment_date date NOT "
    "NULL, PRIMARY KEY (payment_id, payment_date)) PARTITION BY RANGE (payment_date)",
    "CREATE TABLE %S.payment_p2024_01 PARTITION OF %S.payment_p FOR VALUES FROM ('2024-01-01') TO ('2024-02-01')",
    "CREATE TABLE %S.payment_p2024_02 PARTITION OF %S.payment_p FOR VALUES FROM ('2024-02-01') TO ('2024-03-01') "
    "PARTITION BY HASH (payment_id)",
    "CREATE TABLE %S.payment_p2024_02_one PARTITION OF %S.payment_p2024_02 FOR VALUES WITH (MODULUS 2, REMAINDER 0)",
    "CREATE TABLE %S.payment_p2024_02_rest PARTITION OF %S.payment_p2024_02 FOR VALUES WITH (MODULUS 2, REMAINDER 1)",
    "CREATE TABLE %S.payment_p_other PARTITION OF %S.payment_p DEFAULT",
    "CREATE INDEX payment_p_customer ON %S.payment_p (customer_id)",
    // A trigger on the partitioned table, which the server copies onto each partition.
    "CREATE TRIGGER payment_p_check BEFORE INSERT ON %S.payment_p FOR EACH ROW EXECUTE FUNCTION %S.rental_check()",
    "INSERT INTO %S.payment_p VALUES (1, 1, 1.00, '2024-01-05'), (2, 2, 2.00, '2024-01-20'), (3, 1, 3.00, "
    "'2024-02-03'), (4, 2, 4.00, '2024-02-04'), (5, 1, 5.00, '2025-06-01'), (6, 2, 6.00, '2025-07-01')",
    "CREATE TABLE %S.payment_old (payment_id int PRIMARY KEY, amount numeric(5,2), customer_id int)",
    "CREATE TABLE %S.payment_old_2019 (note text, CONSTRAINT payment_old_2019_id CHECK (payment_id < 100)) INHERITS "
    "(%S.payment_old)",
    "INSERT INTO %S.payment_old VALUES (1, 1.50, 1), (2, 2.50, 2)",
    "INSERT INTO %S.payment_old_2019 VALUES (3, 3.50, 1, 'old'), (4, 4.50, 2, 'older')",
    // New old-style payments go to the child, as the sample's rules route them.
    "CREATE RULE payment_old_insert_2019 AS ON INSERT TO %S.payment_old WHERE (new.payment_id BETWEEN 10 AND 99) DO "
    "INSTEAD INSERT INTO %S.payment_old_2019 VALUES (new.payment_id, new.amount, new.customer_id, 'routed')",
};
const QStringList PAYMENT_TABLES{
    "payment_p",       "payment_p2024_01", "payment_p2024_02", "payment_p2024_02_one", "payment_p2024_02_rest",
    "payment_p_other", "payment_old",      "payment_old_2019"};

TEST_F(PostgresSampleSchemaTest, PartitionedAndInheritedTablesArriveWithEachTablesOwnRows) {
    build(PARTITIONED_PAYMENTS);
    for (const bool filtered : {false, true}) {
        SCOPED_TRACE(filtered ? "rule on customer_id" : "every row");
        CopyTaskConfig task = everything();
        QString where;
        if (filtered) {
            auto rules = std::make_shared<FilterRuleProfile>();
            rules->addCondition(
                RuleCondition(QStringLiteral("customer_id"), RuleCondition::Operator::EQUALS, QStringLiteral("1"), 1));
            task.setRuleProfile(rules);
            where = QStringLiteral(" WHERE customer_id = 1");
        }
        const QList<FailedObjectEntry> failures = run(task);
        QStringList unexpected;
        for (const FailedObjectEntry &f : failures)
            if (f.getObjectName().startsWith(QLatin1String("payment_")))
                unexpected << f.getObjectName();
        EXPECT_TRUE(unexpected.isEmpty()) << describe(failures);
        // Each table holds its own rows, in the partition where the source has them, and no row twice.
        for (const QString &table : PAYMENT_TABLES) {
            EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) || '/' || coalesce(sum(amount), 0) FROM ONLY %1.%2")
                                 .arg(m_target, table)),
                      scalar(QStringLiteral("SELECT count(*) || '/' || coalesce(sum(amount), 0) FROM ONLY %1.%2%3")
                                 .arg(m_source, table, where)))
                << table.toStdString();
        }
    }
    // The family reads as the source's: partition keys, bounds, inheritance, keys, indexes and rules.
    expectSameLines(dump(m_source), dump(m_target));
    // The rule routes on the target as on the source.
    exec(QStringLiteral("INSERT INTO %1.payment_old VALUES (50, 9.00, 3)").arg(m_target));
    EXPECT_EQ(scalar(QStringLiteral("SELECT note FROM ONLY %1.payment_old_2019 WHERE payment_id = 50").arg(m_target)),
              QStringLiteral("routed"));
}

// ---------------------------------------------------------------- MariaDB

class MariaDbSampleSchemaTest : public SampleSchemaBase {
protected:
    void SetUp() override {
        start(DatabaseType::MYSQL);
        if (IsSkipped())
            return;
        exec(QStringLiteral("SET SESSION sql_mode = 'TRADITIONAL'"));
        build({
            "CREATE SEQUENCE %S.actor_seq START WITH 100 INCREMENT BY 1",
            "CREATE TABLE %S.actor (actor_id INT PRIMARY KEY DEFAULT nextval(%S.actor_seq), first_name "
            "VARCHAR(45) NOT NULL, last_update TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP)",
            "CREATE TABLE %S.film (film_id INT AUTO_INCREMENT PRIMARY KEY, title VARCHAR(100) NOT NULL)",
            "CREATE TABLE %S.inventory (inventory_id INT AUTO_INCREMENT PRIMARY KEY, film_id INT NOT NULL, "
            "CONSTRAINT fk_inventory_film FOREIGN KEY (film_id) REFERENCES %S.film (film_id))",
            "CREATE TABLE %S.film_text (film_id INT PRIMARY KEY, title VARCHAR(100))",
            "CREATE TRIGGER %S.ins_film AFTER INSERT ON %S.film FOR EACH ROW BEGIN\n    INSERT INTO film_text "
            "(film_id, title)\n\n\n    VALUES (new.film_id, new.title);\nEND",
            "CREATE FUNCTION %S.inventory_in_stock(p_inventory_id INT) RETURNS BOOLEAN READS SQL DATA\nBEGIN\n"
            "    DECLARE v_count INT;\n\n\n    SELECT COUNT(*) INTO v_count FROM inventory WHERE inventory_id = "
            "p_inventory_id;\n    RETURN v_count > 0;\nEND",
            "CREATE PROCEDURE %S.film_in_stock(IN p_film_id INT, OUT p_film_count INT) READS SQL DATA\nBEGIN\n"
            "    SELECT inventory_id FROM inventory WHERE film_id = p_film_id AND inventory_in_stock(inventory_id);"
            "\n\n\n    SELECT COUNT(*) INTO p_film_count FROM inventory WHERE film_id = p_film_id;\nEND",
            // Listed by name, actor_info comes before the view it reads.
            "CREATE VIEW %S.film_list AS SELECT f.film_id, f.title, COUNT(i.inventory_id) AS copies FROM %S.film f "
            "LEFT JOIN %S.inventory i ON i.film_id = f.film_id GROUP BY f.film_id, f.title",
            "CREATE VIEW %S.actor_info AS SELECT title, copies FROM %S.film_list WHERE copies > 0",
            "INSERT INTO %S.actor (first_name) VALUES ('Penelope'), ('Nick')",
            "INSERT INTO %S.film (title) VALUES ('Academy Dinosaur'), ('Ace Goldfinger')",
            "INSERT INTO %S.inventory (film_id) VALUES (1), (1), (2)",
        });
        // The sequence has moved on past the rows' keys, to 250.
        exec(QStringLiteral("SELECT SETVAL(%1.actor_seq, 250)").arg(m_source));
        exec(QStringLiteral("SET SESSION sql_mode = DEFAULT"));
    }

    // SHOW CREATE's name, sql_mode and definition columns joined, for the object in the schema.
    QString showCreate(const QString &kind, const QString &schema, const QString &name) {
        auto rs =
            m_admin->createStatement()->executeQuery(QStringLiteral("SHOW CREATE %1 %2.%3").arg(kind, schema, name));
        if (!rs->next())
            return QStringLiteral("<none>");
        if (kind == QLatin1String("TABLE") || kind == QLatin1String("VIEW") || kind == QLatin1String("SEQUENCE"))
            return rs->getString(2).replace(schema, QStringLiteral("SCHEMA"));
        return rs->getString(2) + QStringLiteral("\n") + rs->getString(3).replace(schema, QStringLiteral("SCHEMA"));
    }
};

TEST_F(MariaDbSampleSchemaTest, EveryObjectShowsTheSameDefinitionModeIncluded) {
    CopyTaskConfig task = everything();
    // Each view before the one it reads: the server checks a view's tables and views as it is created.
    task.setSelectedViews(QStringList{QStringLiteral("actor_info"), QStringLiteral("film_list")});
    const QList<FailedObjectEntry> failures = run(task);
    EXPECT_TRUE(failures.isEmpty()) << describe(failures);
    for (const auto &[kind, name] : std::vector<std::pair<QString, QString>>{{"TABLE", "actor"},
                                                                             {"TABLE", "film"},
                                                                             {"TABLE", "inventory"},
                                                                             {"SEQUENCE", "actor_seq"},
                                                                             {"VIEW", "film_list"},
                                                                             {"VIEW", "actor_info"},
                                                                             {"TRIGGER", "ins_film"},
                                                                             {"FUNCTION", "inventory_in_stock"},
                                                                             {"PROCEDURE", "film_in_stock"}})
        EXPECT_EQ(showCreate(kind, m_target, name).toStdString(), showCreate(kind, m_source, name).toStdString())
            << kind.toStdString() << " " << name.toStdString();

    // The target's table draws its keys from the target's own sequence, which goes on after every value the
    // source may have handed out (its cached ones included).
    const QString sourcePosition =
        scalar(QStringLiteral("SELECT next_not_cached_value FROM %1.actor_seq").arg(m_source));
    exec(QStringLiteral("INSERT INTO %1.actor (first_name) VALUES ('Ed')").arg(m_target));
    EXPECT_EQ(scalar(QStringLiteral("SELECT MAX(actor_id) FROM %1.actor").arg(m_target)), sourcePosition);
    EXPECT_EQ(scalar(QStringLiteral("SELECT next_not_cached_value FROM %1.actor_seq").arg(m_source)), sourcePosition);
}

TEST_F(MariaDbSampleSchemaTest, DatabasesNamedOnlyByTheAddressStillGetTheirOwnSequences) {
    // Both sides name their database in the address alone, as a MariaDB user usually does.
    CopyTaskConfig task = everything();
    ConnectionConfig source = config(m_source);
    source.setSchemaName(QString());
    ConnectionConfig target = config(m_target);
    target.setSchemaName(QString());
    task.setSourceConfig(source);
    task.setTargetConfig(target);
    const QList<FailedObjectEntry> failures = run(task);
    EXPECT_TRUE(failures.isEmpty()) << describe(failures);
    EXPECT_EQ(showCreate(QStringLiteral("TABLE"), m_target, QStringLiteral("actor")).toStdString(),
              showCreate(QStringLiteral("TABLE"), m_source, QStringLiteral("actor")).toStdString());
    const QString sourcePosition =
        scalar(QStringLiteral("SELECT next_not_cached_value FROM %1.actor_seq").arg(m_source));
    exec(QStringLiteral("INSERT INTO %1.actor (first_name) VALUES ('Ed')").arg(m_target));
    EXPECT_EQ(scalar(QStringLiteral("SELECT next_not_cached_value FROM %1.actor_seq").arg(m_source)), sourcePosition);
}

} // namespace
