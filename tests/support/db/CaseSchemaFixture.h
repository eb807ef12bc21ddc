#pragma once

#include "db/Connection.h"
#include "model/ConnectionConfig.h"
#include "model/DatabaseType.h"
#include "support/TestServerEnv.h"

#include <QString>
#include <memory>
#include <optional>

namespace palvorenth::test {

// A small court-records schema on a real test server, the shape the wizard and its rules are made for:
//   court_case (case_no unique) <- case_receipt (recv_no unique, case_no) <- receipt_item (recv_no)
// plus a view (open_cases), a sequence (receipt_seq), a trigger (case_receipt_stamp) and a routine
// (receipt_total). Half-ish of the case and receipt numbers end in "/2026", the rest in "/2025":
//   court_case   8 rows, 4 with case_no LIKE '%/2026%'
//   case_receipt 12 rows, 8 with recv_no LIKE '%/2026%'
//   receipt_item 20 rows (no case_no, and recv_no values shared with case_receipt)
// A source and an empty target schema (databases on MariaDB) with names of their own are made on
// construction and dropped on destruction.
class CaseSchemaFixture {
public:
    // Nothing when the engine's server is not configured; `why` then says which variable is missing.
    // `engine` is POSTGRESQL or MYSQL.
    static std::unique_ptr<CaseSchemaFixture> create(const DatabaseType &engine, QString *why);
    ~CaseSchemaFixture();
    CaseSchemaFixture(const CaseSchemaFixture &) = delete;
    CaseSchemaFixture &operator=(const CaseSchemaFixture &) = delete;

    static constexpr int caseRows = 8;
    static constexpr int caseRows2026 = 4;
    static constexpr int receiptRows = 12;
    static constexpr int receiptRows2026 = 8;
    static constexpr int itemRows = 20;

    bool isPostgres() const;
    const QString &sourceSchema() const { return m_sourceSchema; }
    const QString &targetSchema() const { return m_targetSchema; }
    const TestServer &server() const { return m_server; }
    ConnectionConfig sourceConfig() const { return configFor(m_sourceSchema); }
    ConnectionConfig targetConfig() const { return configFor(m_targetSchema); }
    ConnectionConfig configFor(const QString &schema, const QString &password) const;
    ConnectionConfig configFor(const QString &schema) const { return configFor(schema, m_server.password); }

    // Runs SQL as the server's account, outside both schemas (names must be qualified).
    void exec(const QString &sql);
    // The first column of the first row as a number; -1 when there is no row.
    qint64 count(const QString &sql);

    // Checks, as test expectations, that every table of the target holds exactly the source rows the
    // built-in 2026 rule selects (RECV_NO and CASE_NO LIKE '%/2026%', combined with AND; at least one
    // row each), and that the view open_cases was copied over them. Returns the rows of all three tables.
    qint64 expectTargetHoldsRuleRows();

private:
    CaseSchemaFixture(DatabaseType engine, TestServer server);
    void build();
    void dropSchemas();

    DatabaseType m_engine;
    TestServer m_server;
    QString m_sourceSchema;
    QString m_targetSchema;
    std::unique_ptr<db::Connection> m_admin;
};

} // namespace palvorenth::test
