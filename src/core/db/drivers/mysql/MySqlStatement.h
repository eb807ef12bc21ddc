/*
 * Declares the plain-text statement, which borrows its connection and owns no server resource.
 */
#pragma once

#include "db/Statement.h"

namespace palvorenth::db {

class MySqlConnection;

class MySqlStatement final : public Statement {
public:
    explicit MySqlStatement(MySqlConnection &connection) : m_connection(&connection) {}

    void execute(const QString &sql) override { executeUpdate(sql); }
    qint64 executeUpdate(const QString &sql) override;
    std::unique_ptr<ResultSet> executeQuery(const QString &sql) override;
    void setQueryTimeout(int seconds) override { m_queryTimeout = seconds < 0 ? 0 : seconds; }
    void setFetchSize(int rows) override { m_fetchSize = rows < 0 ? 0 : rows; }
    // Only forgets the connection, so later executions throw. A result still streaming is
    // registered with the connection, not here, and stays readable.
    void close() override { m_connection = nullptr; }

private:
    MySqlConnection &connection();
    MySqlConnection *m_connection;
};

} // namespace palvorenth::db
