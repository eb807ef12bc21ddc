/*
 * Sets up a filled source schema and an empty target schema on a real server, checks a copy
 * between them, and drops both afterwards. create() returns nothing without a configured server;
 * otherwise it constructs the fixture, which picks the two names, and runs build(), which
 * connects, creates the schemas and inserts the rows. All SQL goes through the m_admin connection,
 * so exec() and count() work only after build() has opened it. The year pattern in the generated
 * rows decides what expectTargetHoldsRuleRows() later finds.
 */
#include "support/db/CaseSchemaFixture.h"

#include "db/DriverManager.h"
#include "db/Statement.h"
#include "support/db/TestServers.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace palvorenth::test {

namespace {

// Statements that make the schema on either engine; %1 is the source schema.
QStringList postgresSchema() {
    // Order matters: a table must exist before another references it, and the trigger function
    // before its trigger. The trigger's own name has no schema prefix because PostgreSQL places a
    // trigger in the schema of its table.
    return {
        QStringLiteral("CREATE TABLE %1.court_case (id INTEGER PRIMARY KEY, case_no VARCHAR(20) NOT NULL UNIQUE, "
                       "title VARCHAR(100), opened DATE)"),
        QStringLiteral("CREATE TABLE %1.case_receipt (id INTEGER PRIMARY KEY, recv_no VARCHAR(20) NOT NULL UNIQUE, "
                       "case_no VARCHAR(20) NOT NULL REFERENCES %1.court_case (case_no), amount NUMERIC(12,2))"),
        QStringLiteral("CREATE TABLE %1.receipt_item (id INTEGER PRIMARY KEY, recv_no VARCHAR(20) NOT NULL "
                       "REFERENCES %1.case_receipt (recv_no), description VARCHAR(100), qty INTEGER)"),
        QStringLiteral(
            "CREATE VIEW %1.open_cases AS SELECT case_no, title FROM %1.court_case WHERE opened IS NOT NULL"),
        QStringLiteral("CREATE SEQUENCE %1.receipt_seq START WITH 100"),
        QStringLiteral("CREATE FUNCTION %1.receipt_stamp() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                       "NEW.amount := COALESCE(NEW.amount, 0); RETURN NEW; END $$"),
        QStringLiteral("CREATE TRIGGER case_receipt_stamp BEFORE INSERT ON %1.case_receipt FOR EACH ROW "
                       "EXECUTE FUNCTION %1.receipt_stamp()"),
        QStringLiteral("CREATE FUNCTION %1.receipt_total(p_recv VARCHAR) RETURNS NUMERIC LANGUAGE sql AS "
                       "$$ SELECT COALESCE(SUM(qty), 0) FROM %1.receipt_item WHERE recv_no = p_recv $$"),
    };
}

QStringList mariadbSchema() {
    // Here the trigger name does take the schema prefix, and the trigger carries its action itself
    // instead of calling a function. Both bodies are single statements, so no semicolon occurs
    // inside the SQL text.
    return {
        QStringLiteral("CREATE TABLE %1.court_case (id INT PRIMARY KEY, case_no VARCHAR(20) NOT NULL UNIQUE, "
                       "title VARCHAR(100), opened DATE)"),
        QStringLiteral("CREATE TABLE %1.case_receipt (id INT PRIMARY KEY, recv_no VARCHAR(20) NOT NULL UNIQUE, "
                       "case_no VARCHAR(20) NOT NULL, amount DECIMAL(12,2), "
                       "CONSTRAINT fk_receipt_case FOREIGN KEY (case_no) REFERENCES %1.court_case (case_no))"),
        QStringLiteral("CREATE TABLE %1.receipt_item (id INT PRIMARY KEY, recv_no VARCHAR(20) NOT NULL, "
                       "description VARCHAR(100), qty INT, "
                       "CONSTRAINT fk_item_receipt FOREIGN KEY (recv_no) REFERENCES %1.case_receipt (recv_no))"),
        QStringLiteral(
            "CREATE VIEW %1.open_cases AS SELECT case_no, title FROM %1.court_case WHERE opened IS NOT NULL"),
        QStringLiteral("CREATE SEQUENCE %1.receipt_seq START WITH 100"),
        QStringLiteral("CREATE TRIGGER %1.case_receipt_stamp BEFORE INSERT ON %1.case_receipt FOR EACH ROW "
                       "SET NEW.amount = COALESCE(NEW.amount, 0)"),
        QStringLiteral("CREATE FUNCTION %1.receipt_total(p_recv VARCHAR(20)) RETURNS DECIMAL(12,2) READS SQL DATA "
                       "RETURN (SELECT COALESCE(SUM(qty), 0) FROM %1.receipt_item WHERE recv_no = p_recv)"),
    };
}

// Cases pass true for even ids, receipts for ids not divisible by 3. That yields 4 of 8 and 8 of
// 12, the numbers caseRows2026 and receiptRows2026 state, so a changed pattern needs changed
// constants.
QString year(bool is2026) {
    return is2026 ? QStringLiteral("2026") : QStringLiteral("2025");
}

} // namespace

std::unique_ptr<CaseSchemaFixture> CaseSchemaFixture::create(const DatabaseType &engine, QString *why) {
    // Any engine other than POSTGRESQL is treated as MariaDB, here and through isPostgres() in the
    // rest of the class.
    const std::optional<ServerSettings> server =
        engine == DatabaseType::POSTGRESQL ? TestServers::postgres(why) : TestServers::mariadb(why);
    if (!server)
        return nullptr;
    // The fixture is owned before build() runs, so if building throws halfway, the destructor
    // still drops what was already created.
    std::unique_ptr<CaseSchemaFixture> fixture(new CaseSchemaFixture(engine, *server));
    fixture->build();
    return fixture;
}

CaseSchemaFixture::CaseSchemaFixture(DatabaseType engine, TestServer server)
    : m_engine(engine), m_server(std::move(server)),
      m_sourceSchema(TestServers::uniqueName(QStringLiteral("case_src_"))),
      m_targetSchema(TestServers::uniqueName(QStringLiteral("case_tgt_"))) {}

// m_admin is null when build() could not connect, and then there is nothing to drop. Exceptions
// must not leave a destructor, since that would end the whole test program.
CaseSchemaFixture::~CaseSchemaFixture() {
    if (!m_admin)
        return;
    try {
        dropSchemas();
    } catch (...) {
        // A server gone at the end of a test leaves the names to the next run's unique prefixes.
    }
}

bool CaseSchemaFixture::isPostgres() const {
    return m_engine == DatabaseType::POSTGRESQL;
}

// On PostgreSQL the database stays the server's own and only the schema argument varies; on
// MariaDB the same name fills both places.
ConnectionConfig CaseSchemaFixture::configFor(const QString &schema, const QString &password) const {
    // On MariaDB the schema is the database.
    return ConnectionConfig(m_engine, m_server.host, m_server.port, isPostgres() ? m_server.database : schema, schema,
                            m_server.user, password);
}

void CaseSchemaFixture::exec(const QString &sql) {
    m_admin->createStatement()->execute(sql);
}

// The statement is a temporary that is gone after this line, so the result set must stay readable
// without it.
qint64 CaseSchemaFixture::count(const QString &sql) {
    auto rows = m_admin->createStatement()->executeQuery(sql);
    return rows->next() ? rows->getLong(1) : -1;
}

// Compares row counts, not column values. With the rows from build() the rule selects 4 cases, 4
// receipts (ids 1, 5, 7 and 11, where both numbers end in 2026) and 13 items, so a correct copy
// returns 21. The expectations are not fatal: a mismatch in one table does not stop the checks on
// the others.
qint64 CaseSchemaFixture::expectTargetHoldsRuleRows() {
    const struct {
        const char *table;
        const char *where;
    } tables[] = {{"court_case", "case_no LIKE '%/2026%'"},
                  {"case_receipt", "case_no LIKE '%/2026%' AND recv_no LIKE '%/2026%'"},
                  {"receipt_item", "recv_no LIKE '%/2026%'"}};
    qint64 total = 0;
    for (const auto &table : tables) {
        SCOPED_TRACE(table.table);
        const QString name = QString::fromLatin1(table.table);
        const QString where = QString::fromLatin1(table.where);
        const qint64 expected =
            count(QStringLiteral("SELECT COUNT(*) FROM %1.%2 WHERE %3").arg(m_sourceSchema, name, where));
        // Without this check, a condition that matches nothing would let an empty target pass.
        EXPECT_GT(expected, 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.%2").arg(m_targetSchema, name)), expected);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.%2 WHERE NOT (%3)").arg(m_targetSchema, name, where)),
                  0);
        total += expected;
    }
    // Both counts come from the target. Of the copied cases 2, 4, 6 and 8, case 6 has no opening
    // date, so the view should show 3.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1.open_cases").arg(m_targetSchema)),
              count(QStringLiteral("SELECT COUNT(*) FROM %1.court_case WHERE opened IS NOT NULL").arg(m_targetSchema)))
        << "the view over the copied cases";
    return total;
}

// The connection uses the server's own database, not one of the two schemas, which do not exist
// yet. That is why every statement names its schema.
void CaseSchemaFixture::build() {
    db::ConnectRequest request;
    request.url = m_engine.buildConnectionUrl(m_server.host, m_server.port, m_server.database);
    request.user = m_server.user;
    request.password = m_server.password;
    request.driverId = m_engine.getDriverName();
    m_admin = db::DriverManager::getConnection(request);

    dropSchemas();
    for (const QString &schema : {m_sourceSchema, m_targetSchema})
        exec((isPostgres() ? QStringLiteral("CREATE SCHEMA %1")
                           : QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4"))
                 .arg(schema));
    // arg() replaces every %1 in a statement at once, so one call fills in all mentions of the
    // schema.
    for (const QString &statement : isPostgres() ? postgresSchema() : mariadbSchema())
        exec(statement.arg(m_sourceSchema));

    // Values follow the column order of the tables, because the INSERT statements name no columns.
    // Case 2 becomes (2, 'C2/2026', 'Case 2', '2026-01-02'); case 3 gets the year 2025 and a NULL
    // date, as does no case whose id is not divisible by 3.
    QStringList cases, receipts, items;
    for (int id = 1; id <= caseRows; ++id)
        cases << QStringLiteral("(%1, 'C%1/%2', 'Case %1', %3)")
                     .arg(id)
                     .arg(year(id % 2 == 0))
                     .arg(id % 3 == 0 ? QStringLiteral("NULL")
                                      : QStringLiteral("'2026-01-%1'").arg(id, 2, 10, QLatin1Char('0')));
    // The case number is rebuilt with the same year rule as above, since the foreign key needs an
    // exact match. Receipt 1 points to case 2 and becomes (1, 'R1/2026', 'C2/2026', 10.50);
    // receipt 8 wraps round to case 1.
    for (int id = 1; id <= receiptRows; ++id)
        receipts << QStringLiteral("(%1, 'R%1/%2', 'C%3/%4', %5.50)")
                        .arg(id)
                        .arg(year(id % 3 != 0))
                        .arg(id % caseRows + 1)
                        .arg(year((id % caseRows + 1) % 2 == 0))
                        .arg(id * 10);
    for (int id = 1; id <= itemRows; ++id) {
        // Gives 1 to 12, so each item hits an existing receipt: item 1 belongs to receipt 2, item
        // 12 to receipt 1. The year must again follow the receipts' rule.
        const int receipt = id % receiptRows + 1;
        items
            << QStringLiteral("(%1, 'R%2/%3', 'Item %1', %4)").arg(id).arg(receipt).arg(year(receipt % 3 != 0)).arg(id);
    }
    // Parents go in before children, or the foreign keys would reject the rows.
    exec(QStringLiteral("INSERT INTO %1.court_case VALUES ").arg(m_sourceSchema) + cases.join(QLatin1Char(',')));
    exec(QStringLiteral("INSERT INTO %1.case_receipt VALUES ").arg(m_sourceSchema) + receipts.join(QLatin1Char(',')));
    exec(QStringLiteral("INSERT INTO %1.receipt_item VALUES ").arg(m_sourceSchema) + items.join(QLatin1Char(',')));
    // Gives PostgreSQL fresh statistics, including a row estimate, for court_case; the other two
    // tables are not analyzed here.
    if (isPostgres())
        exec(QStringLiteral("ANALYZE %1.court_case").arg(m_sourceSchema));
}

// Runs both before creation and at destruction, so IF EXISTS has to tolerate missing schemas.
// PostgreSQL needs CASCADE because it refuses to drop a schema that still holds objects; DROP
// DATABASE removes the contents by itself.
void CaseSchemaFixture::dropSchemas() {
    for (const QString &schema : {m_sourceSchema, m_targetSchema})
        exec(isPostgres() ? QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema)
                          : QStringLiteral("DROP DATABASE IF EXISTS %1").arg(schema));
}

} // namespace palvorenth::test
