// End-to-end copy runs against the throwaway PostgreSQL and MariaDB servers: a schema with a foreign-key
// chain, a self-reference, a cycle, common column types with NULLs, Thai text and emoji, 5 MB values, a
// filtered table and a target table that refuses one row. Each run works in its own eng_ schemas.
#include "db/ConnectionManager.h"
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
#include "rule/FilterRuleProfile.h"
#include "rule/RuleCondition.h"
#include "support/TestServerEnv.h"

#include <QCoreApplication>
#include <QMutex>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>

using namespace palvorenth;
using palvorenth::test::TestServer;
using palvorenth::test::TestServerEnv;
using Type = CopyProgressEvent::EventType;

namespace {

// Answers every reported failure with IGNORE, so the run can go on past the refused batch; the
// test below relies on the other tables still being copied.
struct Answers : ErrorResolutionHandler {
    ErrorResolution resolveError(const FailedObjectEntry &entry) override {
        asked.append(entry);
        return ErrorResolution::IGNORE;
    }
    QList<FailedObjectEntry> asked;
};

// The parameter is a pair: the server's name, then whether the run under test connects through
// ODBC. The fixture itself is built and checked over a native connection in all four combinations.
class CopyRunIntegrationTest : public ::testing::TestWithParam<std::pair<const char *, bool>> {
protected:
    // The order matters: the server settings come first because config() and open() read them, and
    // m_admin must be open before dropSchemas() and createFixture(), which both work through it.
    void SetUp() override {
        const bool pg = QString::fromLatin1(GetParam().first) == QLatin1String("postgres");
        m_type = pg ? DatabaseType::POSTGRESQL : DatabaseType::MYSQL;
        m_server = pg ? TestServerEnv::postgres() : TestServerEnv::mariadb();
        // GTEST_SKIP returns from SetUp here with m_admin still null. TearDown runs all the same,
        // which is why it tests m_admin first.
        if (!m_server)
            GTEST_SKIP() << TestServerEnv::skipReason(pg ? "PALVORENTH_PG" : "PALVORENTH_MARIADB").toStdString();
        // Process id and driver make the schema names unique: process 4242 over ODBC gets
        // eng_src_4242_odbc. Only lower-case letters, digits and underscores occur, so the names
        // need no quoting and PostgreSQL's folding to lower case leaves them as they are.
        const QString suffix =
            QStringLiteral("%1_%2").arg(QCoreApplication::applicationPid()).arg(GetParam().second ? "odbc" : "native");
        m_sourceSchema = QStringLiteral("eng_src_") + suffix;
        m_targetSchema = QStringLiteral("eng_tgt_") + suffix;
        // This is set through a static call and so outlasts the fixture object; TearDown has to
        // take it back.
        ProfileXmlManager::setCredentialStore(std::make_shared<InMemoryCredentialStore>());
        // The copy run needs the driver under test to connect and to run prepared statements. Where the
        // access layer cannot yet, say so rather than fail here; the test runs once it can.
        try {
            // The connection is a temporary that ends with this statement, so the probe leaves
            // nothing open behind it.
            open(config(QString()), GetParam().second)->prepareStatement(QStringLiteral("SELECT 1"))->executeQuery();
        } catch (const db::DbError &e) {
            GTEST_SKIP() << "The access layer's driver cannot connect and run a prepared statement: "
                         << e.message().toStdString();
        }
        // A null schema gives the server's own database, not one of the eng_ schemas, so this
        // connection can drop and create them freely.
        m_admin = open(config(QString()), false);
        // The CREATE statements have no IF NOT EXISTS, so schemas left over under the same names
        // have to go first.
        dropSchemas();
        createFixture();
    }
    // Setting the environment variable, even to an empty value, keeps both schemas for inspection.
    // The drop must come before m_admin is reset, as it runs on that connection.
    void TearDown() override {
        if (m_admin && !qEnvironmentVariableIsSet("PALVORENTH_KEEP_TEST_SCHEMAS"))
            dropSchemas();
        m_admin.reset();
        ProfileXmlManager::setCredentialStore(nullptr);
    }

    bool isPg() const { return m_type == DatabaseType::POSTGRESQL; }

    // With schema eng_src_1_native, MariaDB gets that name as both database and schema, while
    // PostgreSQL keeps the configured database and gets it as schema only. A null schema selects
    // the configured database on both. Needs m_server to be set.
    ConnectionConfig config(const QString &schema) const {
        // On MariaDB the schema is the database.
        return ConnectionConfig(m_type, m_server->host, m_server->port,
                                isPg() || schema.isEmpty() ? m_server->database : schema, schema, m_server->user,
                                m_server->password);
    }

    // Both routes use the same URL and login; only the driver id differs, and ODBC also needs the
    // name of the installed driver. The caller owns the connection, and dropping the pointer ends
    // it.
    std::unique_ptr<db::Connection> open(const ConnectionConfig &c, bool odbc) const {
        db::ConnectRequest request;
        request.url = c.getEffectiveConnectionUrl();
        request.user = c.getUsername();
        request.password = c.getPassword();
        request.driverId = odbc ? QStringLiteral("odbc") : c.getDatabaseType()->getDriverName();
        if (odbc)
            request.odbcDriverName = m_server->odbcDriver;
        return db::DriverManager::getConnection(request);
    }

    // Adds the failing SQL to the error, since a server message alone does not tell which of the
    // many fixture statements broke. The cut at 300 characters keeps the inserts with thousands of
    // rows from flooding the log.
    void exec(const QString &sql) {
        try {
            m_admin->createStatement()->execute(sql);
        } catch (const db::DbError &e) {
            throw std::runtime_error((e.message() + QStringLiteral(" in ") + sql.left(300)).toStdString());
        }
    }

    // IF EXISTS lets this run before anything was created. PostgreSQL needs CASCADE because it
    // refuses to drop a schema that still holds tables; MariaDB drops a database with its
    // contents.
    void dropSchemas() {
        for (const QString &s : {m_sourceSchema, m_targetSchema})
            exec(isPg() ? QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(s)
                        : QStringLiteral("DROP DATABASE IF EXISTS %1").arg(s));
    }

    // Builds both schemas in dependency order: source tables, the one table that must already
    // stand on the target, then rows with referenced rows ahead of those that point to them.
    void createFixture() {
        const QString s = m_sourceSchema;
        const QString t = m_targetSchema;
        // MariaDB's plain TEXT and BLOB end at 64 KB, so the multi-megabyte values need the LONG
        // types.
        const QString text = isPg() ? QStringLiteral("TEXT") : QStringLiteral("LONGTEXT");
        const QString bin = isPg() ? QStringLiteral("BYTEA") : QStringLiteral("LONGBLOB");
        // MariaDB: no fractional seconds yet, since the generated table DDL does not carry DATETIME(6) over
        // (native DDL extraction is still to come in the dialect); PostgreSQL keeps microseconds.
        const QString ts = isPg() ? QStringLiteral("TIMESTAMP(6)") : QStringLiteral("DATETIME");
        const QString dbl = isPg() ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("DOUBLE");
        // utf8mb4 is needed on MariaDB because an emoji takes four bytes in UTF-8, more than its
        // three-byte character set can store.
        exec((isPg() ? QStringLiteral("CREATE SCHEMA %1") : QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4"))
                 .arg(s));
        exec((isPg() ? QStringLiteral("CREATE SCHEMA %1") : QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4"))
                 .arg(t));
        // Where a statement also needs a column type, the two-argument arg() puts the text %1 back
        // in place of %1, so the schema can still be filled in later. The two cycle tables need
        // the ALTER at the end: whichever is created first cannot yet refer to the other.
        const QStringList ddl{
            QStringLiteral("CREATE TABLE %1.parent (id INT PRIMARY KEY, name VARCHAR(100), region INT)"),
            QStringLiteral("CREATE TABLE %1.child (id INT PRIMARY KEY, parent_id INT REFERENCES %1.parent(id), "
                           "note VARCHAR(200), amount DECIMAL(12,2), created %2, flag BOOLEAN, born DATE, "
                           "FOREIGN KEY (parent_id) REFERENCES %1.parent(id))")
                .arg(QStringLiteral("%1"), ts),
            QStringLiteral("CREATE TABLE %1.grandchild (id INT PRIMARY KEY, child_id INT, val %2, "
                           "FOREIGN KEY (child_id) REFERENCES %1.child(id))")
                .arg(QStringLiteral("%1"), dbl),
            QStringLiteral("CREATE TABLE %1.selfref (id INT PRIMARY KEY, manager_id INT, "
                           "FOREIGN KEY (manager_id) REFERENCES %1.selfref(id))"),
            QStringLiteral("CREATE TABLE %1.cycle_a (id INT PRIMARY KEY, b_id INT)"),
            QStringLiteral(
                "CREATE TABLE %1.cycle_b (id INT PRIMARY KEY, a_id INT, FOREIGN KEY (a_id) REFERENCES %1.cycle_a(id))"),
            QStringLiteral(
                "ALTER TABLE %1.cycle_a ADD CONSTRAINT fk_cycle FOREIGN KEY (b_id) REFERENCES %1.cycle_b(id)"),
            QStringLiteral("CREATE TABLE %1.bulky (id INT PRIMARY KEY, body %2, payload %3)")
                .arg(QStringLiteral("%1"), text, bin),
            QStringLiteral("CREATE TABLE %1.refused (id INT PRIMARY KEY, code VARCHAR(20))"),
            QStringLiteral("CREATE INDEX idx_child_parent ON %1.child (parent_id)"),
        };
        // A single arg() call replaces every occurrence of the lowest-numbered marker, so all the
        // %1 in a statement become the source schema at once.
        for (const QString &d : ddl)
            exec(d.arg(s));
        // The target already has the refusing table; every other table is created by the run.
        exec(QStringLiteral("CREATE TABLE %1.refused (id INT PRIMARY KEY, code VARCHAR(20) CHECK (code <> 'BAD'))")
                 .arg(t));

        QStringList inserts;
        // Ids 1 and 3 are in region 1, so the filter used by the test keeps two of the four rows.
        // The others cover a NULL name and an embedded quote.
        inserts << QStringLiteral("INSERT INTO %1.parent VALUES (1,'สวัสดี 😀',1),(2,NULL,2),(3,'plain',1),(4,'x''y',2)");
        QStringList childRows;
        // Each column turns NULL on its own divisor, so the NULLs fall in changing combinations.
        // Row 40 has parent 1, a NULL note, amount 4000.25, day 13 in created, flag FALSE and a
        // NULL born. The day i % 28 + 1 stays within 1 to 28 and so is valid in February too.
        // Parents run through 1 to 4, so some children belong to parents that the filter leaves
        // out.
        for (int i = 1; i <= 40; ++i)
            childRows << QStringLiteral("(%1,%2,%3,%4,%5,%6,%7)")
                             .arg(i)
                             .arg(i % 4 + 1)
                             .arg(i % 5 == 0 ? QStringLiteral("NULL") : QStringLiteral("'note %1 ไทย 🎉'").arg(i))
                             .arg(i % 7 == 0 ? QStringLiteral("NULL") : QStringLiteral("%1.25").arg(i * 100))
                             .arg(i % 6 == 0 ? QStringLiteral("NULL")
                                             : QStringLiteral("'2024-02-%1 10:11:12.123456'")
                                                   .arg(i % 28 + 1, 2, 10, QLatin1Char('0')))
                             .arg(i % 3 == 0 ? QStringLiteral("NULL")
                                             : (i % 2 ? QStringLiteral("TRUE") : QStringLiteral("FALSE")))
                             .arg(i % 8 == 0 ? QStringLiteral("NULL")
                                             : QStringLiteral("'1999-12-%1'").arg(i % 28 + 1, 2, 10, QLatin1Char('0')));
        inserts << QStringLiteral("INSERT INTO %1.child VALUES ") + childRows.join(QLatin1Char(','));
        // Child 1 has a grandchild here, which is why the test must delete that grandchild before
        // it can delete child 1 on the target.
        inserts << QStringLiteral("INSERT INTO %1.grandchild VALUES (1,1,1.5),(2,2,NULL),(3,40,-2.25e10)");
        // Each manager stands before the row that names it, as InnoDB checks foreign keys row by
        // row even within one INSERT.
        inserts << QStringLiteral("INSERT INTO %1.selfref VALUES (1,NULL),(2,1),(3,2)");
        // The cycle is closed in three steps: cycle_a with a NULL link, cycle_b pointing to it,
        // then the update that points cycle_a back. Neither row could be inserted first with its
        // link filled in.
        inserts << QStringLiteral("INSERT INTO %1.cycle_a VALUES (1,NULL)");
        inserts << QStringLiteral("INSERT INTO %1.cycle_b VALUES (1,1)");
        inserts << QStringLiteral("UPDATE %1.cycle_a SET b_id = 1");
        for (const QString &i : inserts)
            exec(i.arg(s));
        // 5 MB of Thai text with emoji and 5 MB covering every byte value, made by the server itself.
        QString hex;
        // Two digits for each value from 00 to ff give 512 hex digits, or 256 bytes once decoded.
        for (int b = 0; b < 256; ++b)
            hex += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
        // 256 bytes times 20480 is 5,242,880 bytes of payload, and eight characters times 600000
        // is 4.8 million characters of text. Building them on the server keeps the statement
        // short. MariaDB limits what REPEAT may return by max_allowed_packet, so larger counts may
        // need a larger setting there. Row 2 covers NULL in both columns.
        exec(QStringLiteral("INSERT INTO %1.bulky VALUES (1, REPEAT('ภาษาไทย😀', 600000), %2), (2, NULL, NULL)")
                 .arg(s, isPg() ? QStringLiteral("decode(repeat('%1', 20480), 'hex')").arg(hex)
                                : QStringLiteral("UNHEX(REPEAT('%1', 20480))").arg(hex)));
        // Id 1007 is the only row the target's CHECK refuses. With batches of 1000 it is row 7 of
        // the second batch, which holds ids 1001 to 2000.
        QStringList refused;
        // Two whole batches behind the refused one: on PostgreSQL they are in flight when its answer comes.
        for (int i = 1; i <= 3500; ++i)
            refused << QStringLiteral("(%1,'%2')")
                           .arg(i)
                           .arg(i == 1007 ? QStringLiteral("BAD") : QStringLiteral("c%1").arg(i));
        exec(QStringLiteral("INSERT INTO %1.refused VALUES ").arg(s) + refused.join(QLatin1Char(',')));
    }

    // Row count and a checksum of every row's text, computed by the server.
    QString fingerprint(const QString &schema, const QString &table, const QString &where = QString()) {
        // ORDER BY id makes the result independent of the order in which rows were stored, so the
        // table must have an id column. coalesce gives an empty table the checksum of an empty
        // string instead of NULL. On MariaDB each row is first cut down to 32 digits because
        // group_concat truncates at group_concat_max_len; 3500 rows then need 115,499 characters.
        const QString sql =
            isPg() ? QStringLiteral(
                         "SELECT count(*), md5(coalesce(string_agg(t::text, '|' ORDER BY id), '')) FROM %1.%2 t %3")
                   : QStringLiteral("SELECT count(*), md5(coalesce(group_concat(md5(concat_ws(',', t.*)) ORDER BY id "
                                    "SEPARATOR '|'), '')) FROM %1.%2 t %3");
        // The condition goes into the query as it stands, without the word WHERE, for example
        // "region = 1".
        QString query = sql.arg(schema, table, where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where);
        if (!isPg()) {
            // concat_ws needs the columns by name on MariaDB.
            auto cols = m_admin->getColumns(schema, QString(), table, QString());
            // concat_ws skips NULL arguments, so without a mark a NULL in one column could look
            // like a NULL in its neighbour. The tilde is no hex digit and cannot be mistaken for a
            // value.
            QStringList names;
            while (cols->next())
                names << QStringLiteral("coalesce(hex(t.%1),'~')").arg(cols->getString(QStringLiteral("COLUMN_NAME")));
            // The searched text must match the one in the query above to the letter; if only one
            // of them is changed, nothing is replaced and the star form goes to the server.
            query.replace(QStringLiteral("concat_ws(',', t.*)"),
                          QStringLiteral("concat_ws(',', %1)").arg(names.join(QLatin1Char(','))));
        }
        // An aggregate without GROUP BY gives one row even for an empty table, so next() is
        // expected to succeed. The result reads like 40/ followed by the checksum, so a mismatch
        // shows at once whether the row counts differ.
        auto rs = m_admin->createStatement()->executeQuery(query);
        EXPECT_TRUE(rs->next());
        return rs->getString(1) + QLatin1Char('/') + rs->getString(2);
    }

    // DISTINCT is needed on MariaDB because its catalogue has one row for each column of an index.
    // The primary key's index is listed too, so callers should look for a name and not compare the
    // whole list.
    QStringList targetIndexes(const QString &table) {
        const QString sql =
            isPg() ? QStringLiteral(
                         "SELECT indexname FROM pg_indexes WHERE schemaname = '%1' AND tablename = '%2' ORDER BY 1")
                   : QStringLiteral("SELECT DISTINCT index_name FROM information_schema.statistics WHERE table_schema "
                                    "= '%1' AND table_name = '%2' ORDER BY 1");
        auto rs = m_admin->createStatement()->executeQuery(sql.arg(m_targetSchema, table));
        QStringList out;
        while (rs->next())
            out << rs->getString(1);
        return out;
    }

    DatabaseType m_type = DatabaseType::POSTGRESQL;
    std::optional<TestServer> m_server;
    QString m_sourceSchema;
    QString m_targetSchema;
    // Null until SetUp has found a server and passed the driver probe.
    std::unique_ptr<db::Connection> m_admin;
};

// Two runs in a row: the first must lose just the refused table's later rows and save a rerun
// profile, the second is built from that profile and must complete the table. The second part
// depends on the state the first leaves on the target.
TEST_P(CopyRunIntegrationTest, CopiesExactlyTheSelectedRowsValueForValue) {
    const bool odbc = GetParam().second;
    CopyTaskConfig task;
    task.setSourceConfig(config(m_sourceSchema));
    task.setTargetConfig(config(m_targetSchema));
    // Keeping the existing table matters here: the CHECK exists only on the target, so a table
    // recreated from the source definition would accept the bad row.
    task.setConflictMode(ConflictMode::TRUNCATE_ONLY);
    task.setCopyViews(false);
    task.setCopySequences(false);
    task.setCopyTriggers(false);
    task.setCopyProcedures(false);
    auto rules = std::make_shared<FilterRuleProfile>();
    // Only parent has a region column; the checks below expect the tables without one to arrive
    // whole.
    rules->addCondition(
        RuleCondition(QStringLiteral("region"), RuleCondition::Operator::EQUALS, QStringLiteral("1"), 1));
    task.setRuleProfile(rules);
    QTemporaryDir folder;
    task.setOriginProfileFile(folder.filePath(QStringLiteral("origin.quorel")));
    {
        // The inner scope closes this connection before the engine starts. The table list is read
        // natively in the ODBC cases as well.
        auto source = open(task.getSourceConfig(), false);
        task.setSelectedTables(SchemaExtractor::extractTables(*source, task.getSourceConfig()));
    }
    // The eight are parent, child, grandchild, selfref, cycle_a, cycle_b, bulky and refused; an
    // index or constraint must not show up as a table.
    ASSERT_EQ(task.getSelectedTables()->size(), 8);

    CopyRunServices services = CopyRunServices::standard();
    // Replaces the way the run opens connections, so that source and target both go through ODBC
    // whatever the other arguments say. Native cases keep the standard services.
    if (odbc) {
        services.openConnection = [this](const ConnectionConfig &c, const QString &, bool) { return open(c, true); };
    }
    // The lock, the event list and the task are declared before the engine, which refers to them,
    // and so outlive it.
    QMutex lock;
    QList<CopyProgressEvent> events;
    auto handler = std::make_shared<Answers>();
    auto engine = CopyEngineFactory::createEngine(
        &task,
        [&](const CopyProgressEvent &e) {
            const QMutexLocker l(&lock);
            events.append(e);
        },
        handler, services);
    engine->run();

    ASSERT_FALSE(events.isEmpty());
    const CopyProgressEvent &last = events.last();
    // One refused row makes the whole run end as FAILED, even though it went through to "Finished"
    // and the other tables were copied.
    EXPECT_EQ(last.getType(), Type::FAILED) << last.getMessage().toStdString();
    EXPECT_EQ(last.getCurrentAction(), QStringLiteral("Finished"));
    // Exactly one failure: row 7 of the second batch of "refused", named with its values.
    const auto failures = engine->getFailedObjects();
    // Printed before the count is asserted, since ASSERT leaves the test and unexpected failures
    // would then go unnamed.
    for (const auto &f : failures)
        std::cerr << f.getObjectName().toStdString() << " " << f.getPhase().toStdString() << ": "
                  << f.getErrorMessage().toStdString() << "\n";
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].getObjectName(), QStringLiteral("refused"));
    // PostgreSQL reports a CHECK violation as 23514, MariaDB as the general 23000.
    EXPECT_EQ(failures[0].getErrorCode(), isPg() ? QStringLiteral("23514") : QStringLiteral("23000"));
    // Row 7 is 1007 less the 1000 rows of the first batch. The report must give the position and
    // the values of the row that was refused, not just those of the batch.
    EXPECT_TRUE(failures[0].getFailedSql().contains(QStringLiteral("-- [FAILED ROW #7 OF BATCH]:")));
    EXPECT_TRUE(failures[0].getFailedSql().contains(QStringLiteral("--   code = BAD")));
    EXPECT_TRUE(failures[0].getFailedSql().contains(QStringLiteral("--   id = 1007")));
    // Only the first batch may stay. Rows 1001 to 1006 are valid but share the refused batch, and
    // the rows from 2001 on must not be kept either.
    EXPECT_EQ(fingerprint(m_targetSchema, QStringLiteral("refused")),
              fingerprint(m_sourceSchema, QStringLiteral("refused"), QStringLiteral("id <= 1000")));

    // child is compared whole, including the rows whose parents 2 and 4 were filtered out.
    for (const char *table : {"child", "grandchild", "selfref", "cycle_a", "cycle_b", "bulky"})
        EXPECT_EQ(fingerprint(m_targetSchema, QString::fromLatin1(table)),
                  fingerprint(m_sourceSchema, QString::fromLatin1(table)))
            << table;
    EXPECT_EQ(fingerprint(m_targetSchema, QStringLiteral("parent")),
              fingerprint(m_sourceSchema, QStringLiteral("parent"), QStringLiteral("region = 1")));
    EXPECT_TRUE(targetIndexes(QStringLiteral("child")).contains(QStringLiteral("idx_child_parent")));

    ASSERT_FALSE(engine->getAutoSavedRerunProfileFile().isNull());
    ASSERT_FALSE(engine->getAutoSavedErrorReportFile().isNull());
    const FullProfileConfig rerun = ProfileXmlManager::loadProfile(engine->getAutoSavedRerunProfileFile());
    EXPECT_EQ(rerun.getSelectedTableNames(), QStringList{QStringLiteral("refused")});
    EXPECT_EQ(ConnectionManager::poolCount(), 0);

    // Once the bad row is put right at the source, the rerun profile reloads only the failed table.
    exec(QStringLiteral("UPDATE %1.refused SET code = 'OK' WHERE id = 1007").arg(m_sourceSchema));
    // The target tables carry their foreign keys: the grandchild rows of child 1 go first.
    exec(QStringLiteral("DELETE FROM %1.grandchild WHERE child_id = 1").arg(m_targetSchema));
    // This gap is the marker for the second run: if child were loaded again, row 1 would come back
    // and the last comparison would fail.
    exec(QStringLiteral("DELETE FROM %1.child WHERE id = 1").arg(m_targetSchema));
    CopyTaskConfig again;
    again.setSourceConfig(rerun.getSourceConfig());
    again.setTargetConfig(rerun.getTargetConfig());
    again.setConflictMode(rerun.getConflictMode());
    again.setCopySchemaStructures(rerun.isCopyStructure());
    again.setCopyData(rerun.isCopyData());
    again.setCopyViews(false);
    again.setCopySequences(false);
    again.setCopyTriggers(false);
    again.setCopyProcedures(false);
    again.setRuleProfile(rerun.getRuleProfile());
    // The profile yields table names only, so the full metadata is taken from the first run's
    // list.
    QList<TableMetadata> failedTables;
    for (const TableMetadata &t : *task.getSelectedTables())
        if (rerun.getSelectedTableNames().contains(t.getTableName()))
            failedTables << t;
    again.setSelectedTables(failedTables);
    QString outcome;
    CopyEngineFactory::createEngine(
        &again,
        [&](const CopyProgressEvent &e) {
            if (e.getType() == Type::COMPLETED || e.getType() == Type::FAILED)
                outcome = e.getMessage();
        },
        nullptr, services)
        ->run();
    // The target still held ids 1 to 1000, so loading all 3500 works only if the table was emptied
    // first; otherwise the primary key would refuse them. The space after 3500 keeps a longer
    // number from matching.
    EXPECT_TRUE(outcome.startsWith(QStringLiteral("Database copy finished! Total rows copied: 3500 ")))
        << outcome.toStdString();
    EXPECT_EQ(fingerprint(m_targetSchema, QStringLiteral("refused")),
              fingerprint(m_sourceSchema, QStringLiteral("refused")));
    EXPECT_EQ(fingerprint(m_targetSchema, QStringLiteral("child")),
              fingerprint(m_sourceSchema, QStringLiteral("child"), QStringLiteral("id <> 1")));
}

INSTANTIATE_TEST_SUITE_P(Servers, CopyRunIntegrationTest,
                         ::testing::Values(std::pair{"postgres", false}, std::pair{"mariadb", false},
                                           std::pair{"postgres", true}, std::pair{"mariadb", true}),
                         [](const auto &info) {
                             // Gives names such as postgresNative and mariadbOdbc. Names must be
                             // unique within the suite, and the server alone occurs twice.
                             return std::string(info.param.first) + (info.param.second ? "Odbc" : "Native");
                         });

} // namespace
