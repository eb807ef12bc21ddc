/*
 * Declares the statement for SQL without parameters, which borrows its connection and works until
 * close().
 */
#pragma once

#include "db/Statement.h"

namespace palvorenth::db {

class PostgresConnection;

class PostgresStatement final : public Statement {
public:
    explicit PostgresStatement(PostgresConnection &connection) : m_connection(&connection) {}

    void execute(const QString &sql) override;
    qint64 executeUpdate(const QString &sql) override;
    std::unique_ptr<ResultSet> executeQuery(const QString &sql) override;
    // Negative settings count as 0, here and for the fetch size.
    void setQueryTimeout(int seconds) override { m_queryTimeout = seconds < 0 ? 0 : seconds; }
    void setFetchSize(int rows) override { m_fetchSize = rows < 0 ? 0 : rows; }
    void close() override { m_connection = nullptr; }

private:
    // Raises an error after close() or once the connection is closed.
    PostgresConnection &connection();
    // Not owned; null once closed.
    PostgresConnection *m_connection;
};

} // namespace palvorenth::db
