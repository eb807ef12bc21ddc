/*
 * Reads table metadata from live PostgreSQL and MariaDB servers, through the native driver and
 * through ODBC, and checks that it is complete enough to rebuild the tables. A test works in three
 * freshly named schemas: a source filled with awkward cases, a target for generated DDL, and an
 * outside one holding a parent table. An admin connection over the native driver creates and drops
 * them, while extraction goes through the route under test. One test compares the extracted values
 * with the fixture, runs the generated DDL and extracts again; the other wraps the connection in a
 * counting forwarder to compare schema-wide reading with reading table by table.
 */
#include "database/common/dialect/DatabaseDialectFactory.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/DriverManager.h"
#include "db/SchemaListings.h"
#include "metadata/SchemaExtractor.h"
#include "metadata/TableDependencySorter.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace palvorenth;

namespace {

// One way of reaching a test server: its engine's own driver or ODBC.
struct Route {
    // Ends up in the test's name, so it must be unique in the list and made of letters, digits or
    // underscores, as GoogleTest demands.
    const char *label;
    DatabaseType::Value engine;
    const char *envPrefix; // PALVORENTH_PG or PALVORENTH_MARIADB
    // Affects the extraction connections; the admin connection stays native, so fixture and
    // generated DDL run the same way on both routes of an engine.
    bool odbc;
};

// An unset variable comes back as an empty string, so callers cannot tell it from one set to
// nothing and treat both as missing.
QString env(const QString &name) {
    return qEnvironmentVariable(name.toLatin1().constData());
}

class SchemaRoundTrip : public testing::TestWithParam<Route> {
protected:
    // GTEST_SKIP returns from SetUp at once; GoogleTest then leaves out the test body but still
    // calls TearDown. Each skip here therefore leaves m_admin null, which tells TearDown that
    // there are no schemas to drop.
    void SetUp() override {
        const Route &route = GetParam();
        const QString prefix = QString::fromLatin1(route.envPrefix);
        if (env(prefix + "_HOST").isEmpty()) {
            GTEST_SKIP() << route.envPrefix << "_HOST is not set: no test server to read schemas from "
                         << "(scripts/test-servers.sh starts one)";
        }
        if (route.odbc && env(prefix + "_ODBC_DRIVER").isEmpty()) {
            GTEST_SKIP() << route.envPrefix << "_ODBC_DRIVER is not set: no ODBC driver to go through";
        }
        // The process id keeps parallel runs on one server apart, the counter keeps tests within a
        // process apart: process 4711 starts with md_src_4711_1. Lower-case letters, digits and
        // underscores need no quoting in either engine, so the SQL below can paste the names in
        // directly.
        const QString suffix = QStringLiteral("%1_%2").arg(getpid()).arg(++s_counter);
        m_source = "md_src_" + suffix;
        m_target = "md_dst_" + suffix;
        m_outside = "md_ext_" + suffix;
        // Not guarded, unlike the ODBC attempt below: once a host is configured, failing to reach
        // it natively throws out of SetUp and fails the test instead of skipping it.
        m_admin = connect(env(prefix + "_DATABASE"), false);
        if (route.odbc) {
            try {
                // A trial connection, dropped at once. It runs before the fixture exists, so a
                // missing or broken ODBC setup skips the test without leaving schemas behind.
                connect(env(prefix + "_DATABASE"), true);
            } catch (const db::DbError &error) {
                m_admin.reset();
                GTEST_SKIP() << "cannot connect through ODBC, so nothing to read: " << error.message().toStdString();
            }
        }
        createFixture();
    }

    void TearDown() override {
        if (!m_admin) {
            return;
        }
        const bool pg = GetParam().engine == DatabaseType::POSTGRESQL;
        // The source goes before the outside schema because its customers table references regions
        // there, and MariaDB refuses to drop a table that a foreign key still points at. One
        // failed drop is swallowed so that the remaining names are still tried and the test's own
        // result stands.
        for (const QString &name : {m_source, m_target, m_outside}) {
            try {
                run(*m_admin, pg ? "DROP SCHEMA IF EXISTS " + name + " CASCADE" : "DROP DATABASE IF EXISTS " + name);
            } catch (const db::DbError &) {
            }
        }
    }

    // The URL is the engine's own on both routes; ODBC is chosen by the driver id, with the driver
    // name from the environment. An unset port becomes 0 through toInt. A DbError from here
    // reaches the caller.
    std::unique_ptr<db::Connection> connect(const QString &database, bool viaOdbc) {
        const Route &route = GetParam();
        const QString prefix = QString::fromLatin1(route.envPrefix);
        db::ConnectRequest request;
        request.url = DatabaseType(route.engine)
                          .buildConnectionUrl(env(prefix + "_HOST"), env(prefix + "_PORT").toInt(), database);
        request.user = env(prefix + "_USER");
        request.password = env(prefix + "_PASSWORD");
        if (viaOdbc) {
            request.driverId = "odbc";
            request.odbcDriverName = env(prefix + "_ODBC_DRIVER");
        }
        return db::DriverManager::getConnection(request);
    }

    static void run(db::Connection &connection, const QString &sql) { connection.createStatement()->execute(sql); }

    // Builds the same logical schema in both dialects, so the tests can share their expectations:
    // a two-column key, a self-reference, a two-table cycle, a parent in another schema, a
    // generated column, mixed-case names, one with a space, and a column named by a reserved word.
    // Keep both branches in step when adding a case.
    void createFixture() {
        const bool pg = GetParam().engine == DatabaseType::POSTGRESQL;
        const QString s = m_source;
        QStringList sql;
        if (pg) {
            // Order matters, since a table must exist before something references it. cyc_a and
            // cyc_b reference each other, so cyc_a is created without its key and gets it by ALTER
            // TABLE once cyc_b exists. The index on lower(name) exists in this branch alone. Row
            // 17 of customers becomes 'c17' in region 'R7'.
            sql << "CREATE SCHEMA " + s << "CREATE SCHEMA " + m_target << "CREATE SCHEMA " + m_outside
                << "CREATE TABLE " + m_outside + ".regions (id int PRIMARY KEY)"
                << "CREATE TABLE " + s +
                       ".customers (id int PRIMARY KEY, name varchar(50) NOT NULL, region_code "
                       "char(3), region_id int REFERENCES " +
                       m_outside +
                       ".regions(id), CONSTRAINT uq_customer_name "
                       "UNIQUE (name))"
                << "CREATE INDEX ix_customers_region ON " + s + ".customers (region_code, id)"
                << "CREATE INDEX ix_customers_lower ON " + s + ".customers (lower(name))"
                << "CREATE TABLE " + s + ".\"Orders\" (cust_id int NOT NULL REFERENCES " + s +
                       ".customers(id), "
                       "order_no int NOT NULL, \"order\" int, note varchar(200) DEFAULT 'none', qty int, price "
                       "numeric(10,2), gross numeric(20,2) GENERATED ALWAYS AS (qty * price) STORED, placed timestamp, "
                       "PRIMARY KEY (cust_id, order_no))"
                << "CREATE TABLE " + s +
                       ".\"Order Lines\" (line_id int PRIMARY KEY, cust_id int, order_no int, "
                       "parent_line int REFERENCES " +
                       s +
                       ".\"Order Lines\"(line_id), FOREIGN KEY (cust_id, order_no) "
                       "REFERENCES " +
                       s + ".\"Orders\"(cust_id, order_no))"
                << "CREATE UNIQUE INDEX \"UX_Lines_Order\" ON " + s + ".\"Order Lines\" (order_no, line_id)"
                << "CREATE TABLE " + s + ".cyc_a (id int PRIMARY KEY, b_id int)"
                << "CREATE TABLE " + s + ".cyc_b (id int PRIMARY KEY, a_id int REFERENCES " + s + ".cyc_a(id))"
                << "ALTER TABLE " + s + ".cyc_a ADD CONSTRAINT fk_a_b FOREIGN KEY (b_id) REFERENCES " + s + ".cyc_b(id)"
                << "CREATE TABLE " + s + ".tmp_load (x int)"
                << "CREATE TABLE " + s + ".sys_config (x int)"
                << "INSERT INTO " + s +
                       ".customers SELECT g, 'c' || g, 'R' || (g % 10), NULL FROM "
                       "generate_series(1, 500) g"
                << "ANALYZE " + s + ".customers";
        } else {
            // Foreign keys are table-level clauses here, because servers of this family may accept
            // a REFERENCES behind a column without creating a key. InnoDB also adds an index for a
            // foreign key that has none, so tables carry more indexes than are spelled out.
            // seq_1_to_500 comes from MariaDB's Sequence engine, which supplies the rows without a
            // real table.
            sql << "CREATE DATABASE " + s << "CREATE DATABASE " + m_target << "CREATE DATABASE " + m_outside
                << "CREATE TABLE " + m_outside + ".regions (id int PRIMARY KEY) ENGINE=InnoDB"
                << "CREATE TABLE " + s +
                       ".customers (id int PRIMARY KEY, name varchar(50) NOT NULL, region_code "
                       "char(3), region_id int, CONSTRAINT uq_customer_name UNIQUE (name), FOREIGN KEY (region_id) "
                       "REFERENCES " +
                       m_outside + ".regions(id)) ENGINE=InnoDB"
                << "CREATE INDEX ix_customers_region ON " + s + ".customers (region_code, id)"
                << "CREATE TABLE " + s +
                       ".`Orders` (cust_id int NOT NULL, order_no int NOT NULL, `order` int, note "
                       "varchar(200) DEFAULT 'none', qty int, price decimal(10,2), gross decimal(20,2) AS (qty * "
                       "price) "
                       "STORED, placed datetime, PRIMARY KEY (cust_id, order_no), FOREIGN KEY (cust_id) REFERENCES " +
                       s + ".customers(id)) ENGINE=InnoDB"
                << "CREATE TABLE " + s +
                       ".`Order Lines` (line_id int PRIMARY KEY, cust_id int, order_no int, "
                       "parent_line int, FOREIGN KEY (parent_line) REFERENCES " +
                       s +
                       ".`Order Lines`(line_id), FOREIGN "
                       "KEY (cust_id, order_no) REFERENCES " +
                       s + ".`Orders`(cust_id, order_no)) ENGINE=InnoDB"
                << "CREATE UNIQUE INDEX `UX_Lines_Order` ON " + s + ".`Order Lines` (order_no, line_id)"
                << "CREATE TABLE " + s + ".cyc_a (id int PRIMARY KEY, b_id int) ENGINE=InnoDB"
                << "CREATE TABLE " + s + ".cyc_b (id int PRIMARY KEY, a_id int, FOREIGN KEY (a_id) REFERENCES " + s +
                       ".cyc_a(id)) ENGINE=InnoDB"
                << "ALTER TABLE " + s + ".cyc_a ADD CONSTRAINT fk_a_b FOREIGN KEY (b_id) REFERENCES " + s + ".cyc_b(id)"
                << "CREATE TABLE " + s + ".tmp_load (x int)"
                << "CREATE TABLE " + s + ".sys_config (x int)"
                << "INSERT INTO " + s +
                       ".customers (id, name, region_code) SELECT seq, CONCAT('c', seq), "
                       "CONCAT('R', seq % 10) FROM seq_1_to_500"
                << "ANALYZE TABLE " + s + ".customers";
        }
        // One statement per call, in list order; the first failure throws and ends SetUp with
        // m_admin still set, so TearDown removes what was already created.
        for (const QString &statement : sql) {
            run(*m_admin, statement);
        }
    }

    // The extraction connection and its settings for one schema (PostgreSQL) or database (MariaDB).
    std::unique_ptr<db::Connection> connectTo(const QString &schemaOrDatabase, ConnectionConfig &config) {
        const Route &route = GetParam();
        config.setDatabaseType(route.engine);
        // PostgreSQL keeps the configured database and selects by schema name. MariaDB has no
        // schemas below a database, so the name becomes the database to connect to and the schema
        // name stays empty.
        if (route.engine == DatabaseType::POSTGRESQL) {
            config.setDatabaseName(env(QString::fromLatin1(route.envPrefix) + "_DATABASE"));
            config.setSchemaName(schemaOrDatabase);
            return connect(config.getDatabaseName(), route.odbc);
        }
        config.setDatabaseName(schemaOrDatabase);
        config.setSchemaName("");
        return connect(schemaOrDatabase, route.odbc);
    }

    // Shared by all routes of the process and never reset, so that names do not repeat between
    // tests.
    static inline int s_counter = 0;
    QString m_source;
    QString m_target;
    // Holds just the regions table, so that customers has a parent which extraction of the source
    // schema does not list.
    QString m_outside;
    // Null until SetUp has reached the server, and reset again when the ODBC trial fails.
    std::unique_ptr<db::Connection> m_admin;
};

// The match is case-sensitive, as "Orders" has to keep its capital. The pointer leads into the
// caller's list and lasts as long as that list is neither changed nor destroyed; null means no
// such table.
const TableMetadata *byName(const QList<TableMetadata> &tables, const QString &name) {
    for (const TableMetadata &table : tables) {
        if (table.getTableName() == name) {
            return &table;
        }
    }
    return nullptr;
}

// The primary key's own index ("PRIMARY", "<table>_pkey", "PK_<table>"), which the copy engine never re-creates.
bool isPrimaryKeyIndex(const IndexMetadata &index, const TableMetadata &table) {
    // The name alone is not enough, nor are the columns: a user's unique index may cover the key
    // columns, and must still be copied. On PostgreSQL, "Orders_pkey" over (cust_id, order_no)
    // passes every condition, while "UX_Lines_Order" over (order_no, line_id) already fails on its
    // columns.
    return index.isUnique() && index.getColumns() == table.getPrimaryKeys() &&
           (index.getName() == "PRIMARY" || index.getName().endsWith("_pkey") ||
            index.getName() == "PK_" + table.getTableName());
}

// Gives lines such as "UX_Lines_Order unique (order_no, line_id)". Column order stays as extracted
// because it is part of an index's meaning.
QStringList describeIndexes(const TableMetadata &table) {
    QStringList described;
    for (const IndexMetadata &index : table.getIndexes()) {
        if (!isPrimaryKeyIndex(index, table)) {
            described.append(
                QStringLiteral("%1 %2 (%3)")
                    .arg(index.getName(), index.isUnique() ? "unique" : "plain", index.getColumns().join(", ")));
        }
    }
    // Two servers' schemas may list the same indexes in a different order; sorting makes the lists
    // comparable with a plain equality.
    described.sort();
    return described;
}

TEST_P(SchemaRoundTrip, ExtractsTheFixtureAndItsGeneratedDdlRuns) {
    ConnectionConfig config;
    auto source = connectTo(m_source, config);
    // The pattern is in capitals while the table is tmp_load, so exclusion has to ignore case. The
    // extractor must drop sys_config without being asked, as no argument here names it.
    const QList<TableMetadata> tables = SchemaExtractor::extractTables(*source, config, "TMP_*");

    QStringList names;
    for (const TableMetadata &table : tables) {
        names.append(table.getTableName());
    }
    names.sort();
    // QString sorts by character code: capitals come before small letters, and the space in "Order
    // Lines" comes before the "s" of "Orders".
    EXPECT_EQ(names, QStringList({"Order Lines", "Orders", "customers", "cyc_a", "cyc_b"}));

    const TableMetadata *orders = byName(tables, "Orders");
    const TableMetadata *lines = byName(tables, "Order Lines");
    const TableMetadata *customers = byName(tables, "customers");
    const TableMetadata *cycA = byName(tables, "cyc_a");
    const TableMetadata *cycB = byName(tables, "cyc_b");
    // Fatal on purpose, since the checks below dereference these pointers.
    ASSERT_TRUE(orders && lines && customers && cycA && cycB);

    EXPECT_EQ(orders->getColumnNames(),
              QStringList({"cust_id", "order_no", "order", "note", "qty", "price", "gross", "placed"}));
    EXPECT_EQ(orders->getPrimaryKeys(), QStringList({"cust_id", "order_no"}));
    EXPECT_FALSE(orders->findColumn("cust_id")->isNullable());
    EXPECT_TRUE(orders->findColumn("order")->isNullable());
    EXPECT_TRUE(orders->findColumn("gross")->isVirtualColumn());
    EXPECT_FALSE(orders->findColumn("price")->isVirtualColumn());
    // A substring check, because the servers word a default differently: PostgreSQL adds a cast
    // behind the quoted text.
    EXPECT_TRUE(orders->findColumn("note")->getDefaultValue().contains("none"));
    EXPECT_EQ(orders->findColumn("price")->getColumnSize(), 10);
    EXPECT_EQ(orders->findColumn("price")->getDecimalDigits(), 2);

    // Both columns of the two-column key must name the parent, not just the first; parent_line
    // then checks that a table may be its own parent.
    EXPECT_EQ(lines->getReferencedTable("cust_id"), "Orders");
    EXPECT_EQ(lines->getReferencedTable("order_no"), "Orders");
    EXPECT_EQ(lines->getReferencedTable("parent_line"), "Order Lines");
    EXPECT_EQ(cycA->getReferencedTable("b_id"), "cyc_b");
    EXPECT_EQ(cycB->getReferencedTable("a_id"), "cyc_a");
    EXPECT_EQ(customers->getReferencedTable("region_id"), "regions"); // a parent outside the selection

    // Checked with contains, not as a whole list, because MariaDB adds its own index for the
    // region_id key.
    const QStringList customerIndexes = describeIndexes(*customers);
    EXPECT_TRUE(customerIndexes.contains("uq_customer_name unique (name)")) << customerIndexes.join("; ").toStdString();
    EXPECT_TRUE(customerIndexes.contains("ix_customers_region plain (region_code, id)"))
        << customerIndexes.join("; ").toStdString();
    EXPECT_TRUE(describeIndexes(*lines).contains("UX_Lines_Order unique (order_no, line_id)"));
    for (const QString &index : customerIndexes) {
        EXPECT_FALSE(index.startsWith("ix_customers_lower")) << "an index on an expression cannot be re-created";
    }

    // The figure is a server statistic, set by the fixture's ANALYZE, so the test asks for more
    // than 0 and not for the 500 inserted rows.
    EXPECT_GT(customers->getEstimatedRowCount(), 0);
    EXPECT_EQ(orders->getEstimatedRowCount(), 0); // never analysed

    // parents first; the cycle at the end
    const QList<TableMetadata> sorted = TableDependencySorter::sortForInsert(tables);
    QStringList order;
    for (const TableMetadata &table : sorted) {
        order.append(table.getTableName());
    }
    // With the cycle at positions 3 and 4, these three fill 0 to 2. "Order Lines" refers to itself
    // and must still sort as an ordinary table, not as part of a cycle.
    EXPECT_LT(order.indexOf("customers"), order.indexOf("Orders"));
    EXPECT_LT(order.indexOf("Orders"), order.indexOf("Order Lines"));
    EXPECT_EQ(QSet<QString>({order[3], order[4]}), QSet<QString>({"cyc_a", "cyc_b"}));

    // Generated DDL into the second schema runs and reads back the same
    const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(GetParam().engine);
    // Tables are created in extraction order, not in sorted order, so a CREATE TABLE statement has
    // to run without its parents being there first.
    for (const TableMetadata &table : tables) {
        const QString ddl = dialect.generateCreateTableDdl(table, m_target);
        ASSERT_NO_THROW(run(*m_admin, ddl)) << ddl.toStdString();
        // The primary key must come with CREATE TABLE, as nothing later adds it. Its index is
        // taken out of a copy of the metadata, or the index DDL would build it a second time.
        TableMetadata withoutKeyIndex = table;
        QList<IndexMetadata> indexes;
        for (const IndexMetadata &index : table.getIndexes()) {
            if (!isPrimaryKeyIndex(index, table)) {
                indexes.append(index);
            }
        }
        withoutKeyIndex.setIndexes(indexes);
        for (const QString &statement : dialect.generateCreateIndexDdl(withoutKeyIndex, m_target)) {
            ASSERT_NO_THROW(run(*m_admin, statement)) << statement.toStdString();
        }
    }
    // the qualified names work for reading too
    run(*m_admin, "SELECT " + dialect.quoteIdentifier("order") + " FROM " + dialect.qualify(m_target, "Orders"));

    ConnectionConfig targetConfig;
    auto target = connectTo(m_target, targetConfig);
    const QList<TableMetadata> copies = SchemaExtractor::extractTables(*target, targetConfig);
    // Extracted without an exclude pattern, so a table too many in the target would show up here
    // as well as one missing.
    ASSERT_EQ(copies.size(), tables.size());
    for (const TableMetadata &original : tables) {
        const TableMetadata *copy = byName(copies, original.getTableName());
        ASSERT_TRUE(copy) << original.getTableName().toStdString();
        SCOPED_TRACE(original.getTableName().toStdString());
        ASSERT_EQ(copy->getColumns().size(), original.getColumns().size());
        // Compared by position, so a changed column order fails too. The size check above is fatal
        // because a shorter copy would be read past its end.
        for (qsizetype i = 0; i < original.getColumns().size(); ++i) {
            const ColumnMetadata &a = original.getColumns()[i];
            const ColumnMetadata &b = copy->getColumns()[i];
            EXPECT_EQ(b.getName(), a.getName());
            EXPECT_EQ(b.getTypeName().toLower(), a.getTypeName().toLower()) << a.getName().toStdString();
            EXPECT_EQ(b.getColumnSize(), a.getColumnSize()) << a.getName().toStdString();
            EXPECT_EQ(b.isNullable(), a.isNullable()) << a.getName().toStdString();
            EXPECT_EQ(b.isVirtualColumn(), a.isVirtualColumn()) << a.getName().toStdString();
        }
        EXPECT_EQ(copy->getPrimaryKeys(), original.getPrimaryKeys());
        EXPECT_EQ(describeIndexes(*copy), describeIndexes(original));
    }
}

// Forwards to a real connection and counts the metadata listings asked for; with `tableByTable` set it
// refuses the schema-wide listings, as a driver without them does, so the extractor reads table by table.
class ListingCounter : public db::Connection, public db::SchemaListings {
public:
    // Keeps a reference and owns nothing: the wrapped connection must outlive the counter. Two
    // counters can share one connection, as the second test does.
    ListingCounter(db::Connection &inner, bool tableByTable) : m_inner(inner), m_tableByTable(tableByTable) {}

    int perTableListings = 0;
    int schemaListings = 0;

    DatabaseType getDatabaseType() const override { return m_inner.getDatabaseType(); }
    QString getDriverName() const override { return m_inner.getDriverName(); }
    QString getUrl() const override { return m_inner.getUrl(); }
    QString getUserName() const override { return m_inner.getUserName(); }
    void close() override { m_inner.close(); }
    bool isClosed() const override { return m_inner.isClosed(); }
    bool isValid(int timeoutSeconds) override { return m_inner.isValid(timeoutSeconds); }
    void setReadOnly(bool readOnly) override { m_inner.setReadOnly(readOnly); }
    bool isReadOnly() const override { return m_inner.isReadOnly(); }
    void setAutoCommit(bool autoCommit) override { m_inner.setAutoCommit(autoCommit); }
    bool getAutoCommit() const override { return m_inner.getAutoCommit(); }
    void commit() override { m_inner.commit(); }
    void rollback() override { m_inner.rollback(); }
    QString getCatalog() override { return m_inner.getCatalog(); }
    void setCatalog(const QString &catalog) override { m_inner.setCatalog(catalog); }
    QString getSchema() override { return m_inner.getSchema(); }
    QString getDatabaseProductName() override { return m_inner.getDatabaseProductName(); }
    QString getDatabaseProductVersion() override { return m_inner.getDatabaseProductVersion(); }
    int getDatabaseMajorVersion() override { return m_inner.getDatabaseMajorVersion(); }
    int getDatabaseMinorVersion() override { return m_inner.getDatabaseMinorVersion(); }
    // SQL sent through statements is not counted; the counters see metadata listings alone.
    std::unique_ptr<db::Statement> createStatement() override { return m_inner.createStatement(); }
    std::unique_ptr<db::PreparedStatement> prepareStatement(const QString &sql) override {
        return m_inner.prepareStatement(sql);
    }
    std::unique_ptr<db::ResultSet> getTables(const QString &catalog, const QString &schema, const QString &pattern,
                                             const QStringList &types) override {
        return m_inner.getTables(catalog, schema, pattern, types);
    }
    std::unique_ptr<db::ResultSet> getColumns(const QString &catalog, const QString &schema, const QString &table,
                                              const QString &column) override {
        // Counts the call before forwarding it, as do the three listings below, so one that throws
        // is counted too.
        ++perTableListings;
        return m_inner.getColumns(catalog, schema, table, column);
    }
    std::unique_ptr<db::ResultSet> getPrimaryKeys(const QString &catalog, const QString &schema,
                                                  const QString &table) override {
        ++perTableListings;
        return m_inner.getPrimaryKeys(catalog, schema, table);
    }
    std::unique_ptr<db::ResultSet> getImportedKeys(const QString &catalog, const QString &schema,
                                                   const QString &table) override {
        ++perTableListings;
        return m_inner.getImportedKeys(catalog, schema, table);
    }
    std::unique_ptr<db::ResultSet> getIndexInfo(const QString &catalog, const QString &schema, const QString &table,
                                                bool unique, bool approximate) override {
        ++perTableListings;
        return m_inner.getIndexInfo(catalog, schema, table, unique, approximate);
    }
    std::unique_ptr<db::ResultSet> getSchemaListing(Kind kind, const QString &catalog, const QString &schema,
                                                    const QStringList &tables) override {
        // Raised before the refusal, so schemaListings counts what was asked for, not what was
        // answered.
        ++schemaListings;
        db::SchemaListings *inner = db::SchemaListings::of(m_inner);
        // A wrapped driver without schema-wide listings is reported the same way as the forced
        // refusal, which lets the extractor fall back on the per-table calls in both cases.
        if (m_tableByTable || !inner) {
            throw unsupported(getDriverName());
        }
        return inner->getSchemaListing(kind, catalog, schema, tables);
    }

private:
    db::Connection &m_inner;
    bool m_tableByTable;
};

// Everything the extractor fills in, one line per fact, in the extractor's order.
QStringList describeFully(const QList<TableMetadata> &tables) {
    // Nothing is sorted and the primary key's index stays in, unlike describeIndexes, so two
    // results match only when their order matches as well.
    QStringList lines;
    for (const TableMetadata &table : tables) {
        lines << QStringLiteral("table %1.%2 rows %3")
                     .arg(table.getSchema(), table.getTableName())
                     .arg(table.getEstimatedRowCount());
        for (const ColumnMetadata &c : table.getColumns()) {
            // A missing default or remark prints as <null> and an empty one as [], so a reader
            // that mixes up the two is caught. Flags print as 1 or 0.
            lines << QStringLiteral("  column %1 %2 code %3 size %4 digits %5 nullable %6 default [%7] remarks [%8] "
                                    "virtual %9")
                         .arg(c.getName(), c.getTypeName())
                         .arg(c.getDataType())
                         .arg(c.getColumnSize())
                         .arg(c.getDecimalDigits())
                         .arg(c.isNullable())
                         .arg(c.getDefaultValue().isNull() ? QStringLiteral("<null>") : c.getDefaultValue(),
                              c.getRemarks().isNull() ? QStringLiteral("<null>") : c.getRemarks())
                         .arg(c.isVirtualColumn());
        }
        lines << QStringLiteral("  primary key (%1)").arg(table.getPrimaryKeys().join(", "));
        for (const auto &reference : table.getForeignKeyReferences()) {
            lines << QStringLiteral("  reference %1 -> %2").arg(reference.first, reference.second);
        }
        for (const IndexMetadata &index : table.getIndexes()) {
            lines << QStringLiteral("  index %1 on %2 unique %3 (%4)")
                         .arg(index.getName(), index.getTableName())
                         .arg(index.isUnique())
                         .arg(index.getColumns().join(", "));
        }
    }
    return lines;
}

// The schema-wide listings give the same metadata, field for field, as reading table by table: keys over
// several columns, a table referring to itself, an expression index, mixed-case names, a table never
// analysed. A selection narrows both the same way.
TEST_P(SchemaRoundTrip, ReadingTheWholeSchemaAtOnceGivesWhatTableByTableGives) {
    ConnectionConfig config;
    auto source = connectTo(m_source, config);
    const bool native = !GetParam().odbc;
    // Gives one column a remark, so that remarks are compared on real text. MariaDB's MODIFY
    // replaces the whole definition, so type and NOT NULL must be repeated or they would be lost.
    run(*m_admin, GetParam().engine == DatabaseType::POSTGRESQL
                      ? "COMMENT ON COLUMN " + m_source + ".customers.name IS 'shown name'"
                      : "ALTER TABLE " + m_source + ".customers MODIFY name varchar(50) NOT NULL COMMENT 'shown name'");

    // An empty selection means every table. The second names two existing tables and one that does
    // not exist, which must be passed over without an error.
    for (const QStringList &only : {QStringList(), QStringList({"Order Lines", "customers", "no_such_table"})}) {
        SCOPED_TRACE(only.join(", ").toStdString());
        ListingCounter bulk(*source, false);
        // New wrappers for each selection start their counts at 0.
        ListingCounter perTable(*source, true);
        const QStringList inBulk = describeFully(SchemaExtractor::extractTables(bulk, config, "TMP_*", nullptr, only));
        const QStringList oneByOne =
            describeFully(SchemaExtractor::extractTables(perTable, config, "TMP_*", nullptr, only));

        EXPECT_EQ(inBulk, oneByOne);
        // Detail lines are indented, so the pattern counts tables: the fixture's seven less
        // tmp_load and sys_config make 5, and the selection leaves 2.
        EXPECT_EQ(inBulk.filter(QRegularExpression("^table ")).size(), only.isEmpty() ? 5 : 2);
        EXPECT_TRUE(inBulk.contains("  reference parent_line -> Order Lines")) << inBulk.join("\n").toStdString();
        // Proves that the refusal really forced the other path; otherwise the equality above could
        // compare the schema-wide reading with itself.
        EXPECT_GT(perTable.perTableListings, 0);
        if (native) {
            EXPECT_EQ(bulk.perTableListings, 0) << "the native drivers read every kind schema-wide";
            // Four listings serve the whole selection, however many tables it has. Over ODBC the
            // counts are left open.
            EXPECT_EQ(bulk.schemaListings, 4);
        }
    }
}

// Both routes of an engine share one set of variables, and MariaDB runs under the MYSQL engine
// value.
INSTANTIATE_TEST_SUITE_P(Servers, SchemaRoundTrip,
                         testing::Values(Route{"PostgresNative", DatabaseType::POSTGRESQL, "PALVORENTH_PG", false},
                                         Route{"PostgresOdbc", DatabaseType::POSTGRESQL, "PALVORENTH_PG", true},
                                         Route{"MariaDbNative", DatabaseType::MYSQL, "PALVORENTH_MARIADB", false},
                                         Route{"MariaDbOdbc", DatabaseType::MYSQL, "PALVORENTH_MARIADB", true}),
                         [](const auto &info) { return std::string(info.param.label); });

} // namespace
