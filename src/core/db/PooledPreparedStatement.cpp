/*
 * Runs a driver's prepared statement for a caller who borrowed its connection. Parameters and
 * pending rows are held in the base class of this object; the base calls the hooks here, which
 * pass the same value arrays straight to the driver statement's hooks. The driver statement's own
 * parameters and batch are not filled on this path.
 */
#include "db/PooledPreparedStatement.h"

#include "db/PooledResultSet.h"

namespace palvorenth::db {

// The base is initialised before m_statement, so the SQL and parameter count are read before the
// pointer is moved away.
PooledPreparedStatement::PooledPreparedStatement(std::unique_ptr<PreparedStatement> statement,
                                                 std::shared_ptr<ConnectionLease> lease)
    : PreparedStatement(statement->sql(), statement->getParameterCount()),
      m_statement(std::move(statement), std::move(lease), QStringLiteral("The statement is closed")) {}

PreparedStatement &PooledPreparedStatement::driverStatement() {
    PreparedStatement &statement = m_statement.get(sql());
    // The base setters only record values in this object, so both are copied to the driver's
    // statement before each hook call made through here.
    statement.setQueryTimeout(getQueryTimeout());
    statement.setFetchSize(getFetchSize());
    return statement;
}

std::vector<qint64> PooledPreparedStatement::doExecuteBatch(const Value *rows, int rowCount) {
    return driverStatement().doExecuteBatch(rows, rowCount);
}

qint64 PooledPreparedStatement::doExecuteUpdate(const Value *row) {
    return driverStatement().doExecuteUpdate(row);
}

std::unique_ptr<ResultSet> PooledPreparedStatement::doExecuteQuery(const Value *row) {
    return std::make_unique<PooledResultSet>(driverStatement().doExecuteQuery(row), m_statement.lease());
}

bool PooledPreparedStatement::doQueueBatch(const Value *rows, int rowCount) {
    return driverStatement().doQueueBatch(rows, rowCount);
}

PreparedStatement::QueuedBatchAnswers PooledPreparedStatement::doCollectQueuedBatches(int keepQueued) {
    return driverStatement().doCollectQueuedBatches(keepQueued);
}

int PooledPreparedStatement::doQueueCapacity() const {
    // Uses find() instead of get() so that a closed statement reports 0 rather than raising.
    const PreparedStatement *statement = m_statement.find();
    return statement ? statement->doQueueCapacity() : 0;
}

int PooledPreparedStatement::doQueuedBatchCount() const {
    const PreparedStatement *statement = m_statement.find();
    return statement ? statement->doQueuedBatchCount() : 0;
}

} // namespace palvorenth::db
