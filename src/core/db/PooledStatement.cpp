/*
 * Runs plain SQL through a leased driver statement and wraps query results with the same lease, so
 * that they end with the borrowing too.
 */
#include "db/PooledStatement.h"

#include "db/PooledResultSet.h"

namespace palvorenth::db {

PooledStatement::PooledStatement(std::unique_ptr<Statement> statement, std::shared_ptr<ConnectionLease> lease)
    : m_statement(std::move(statement), std::move(lease), QStringLiteral("The statement is closed")) {}

std::unique_ptr<ResultSet> PooledStatement::executeQuery(const QString &sql) {
    return std::make_unique<PooledResultSet>(m_statement.get(sql).executeQuery(sql), m_statement.lease());
}

void PooledStatement::setQueryTimeout(int seconds) {
    Statement &statement = m_statement.get();
    statement.setQueryTimeout(seconds);
    // Read back instead of taken from the argument, so this object records the value the driver's
    // statement reports, which may differ.
    m_queryTimeout = statement.getQueryTimeout();
}

void PooledStatement::setFetchSize(int rows) {
    Statement &statement = m_statement.get();
    statement.setFetchSize(rows);
    m_fetchSize = statement.getFetchSize();
}

} // namespace palvorenth::db
