#pragma once

#include "db/LeasedHandle.h"
#include "db/PreparedStatement.h"

namespace palvorenth::db {

// A prepared statement made on a pooled connection: binding and batching happen here as usual and each
// execution goes straight to the driver's statement. Closed when the connection is given back, after
// which every execution raises DbError (08003).
class PooledPreparedStatement final : public PreparedStatement {
public:
    PooledPreparedStatement(std::unique_ptr<PreparedStatement> statement, std::shared_ptr<ConnectionLease> lease);

    void close() override { m_statement.close(); }
    // The driver's answer: callers leave out their own commit when it says yes.
    bool commitsBatchAsOneTransaction() const override {
        const PreparedStatement *statement = m_statement.find();
        return statement && statement->commitsBatchAsOneTransaction();
    }
    int preferredBatchRows(int columnCount) const override {
        const PreparedStatement *statement = m_statement.find();
        return statement ? statement->preferredBatchRows(columnCount) : 0;
    }

protected:
    std::vector<qint64> doExecuteBatch(const Value *rows, int rowCount) override;
    qint64 doExecuteUpdate(const Value *row) override;
    std::unique_ptr<ResultSet> doExecuteQuery(const Value *row) override;
    bool doQueueBatch(const Value *rows, int rowCount) override;
    QueuedBatchAnswers doCollectQueuedBatches(int keepQueued) override;
    int doQueuedBatchCount() const override;
    int doQueueCapacity() const override;

private:
    // The driver's statement, with this statement's time-out and fetch size.
    PreparedStatement &driverStatement();

    LeasedHandle<PreparedStatement> m_statement;
};

} // namespace palvorenth::db
