#pragma once

#include "db/LeasedHandle.h"
#include "db/ResultSet.h"

namespace palvorenth::db {

// A result read through a pooled connection: closed when the connection is given back.
class PooledResultSet final : public ResultSet {
public:
    PooledResultSet(std::unique_ptr<ResultSet> result, std::shared_ptr<ConnectionLease> lease);

    // Raises DbError once the connection was given back; false after close().
    bool next() override;
    int getColumnCount() const override { return m_result.get().getColumnCount(); }
    QString getColumnName(int column) const override { return m_result.get().getColumnName(column); }
    int getColumnType(int column) const override { return m_result.get().getColumnType(column); }
    QString getColumnTypeName(int column) const override { return m_result.get().getColumnTypeName(column); }
    const Value &getValue(int column) override { return m_result.get().getValue(column); }
    void readValue(int column, Value &into) override { m_result.get().readValue(column, into); }
    void readRow(Value *into, int count) override { m_result.get().readRow(into, count); }
    void close() override { m_result.close(); }
    void setFetchSize(int rows) override {
        if (ResultSet *result = m_result.find())
            result->setFetchSize(rows);
    }

private:
    LeasedHandle<ResultSet> m_result;
};

} // namespace palvorenth::db
