#pragma once

#include "db/LeasedHandle.h"
#include "db/Statement.h"

namespace palvorenth::db {

// A plain statement made on a pooled connection: closed when the connection is given back, after
// which every call raises DbError (08003).
class PooledStatement final : public Statement {
public:
    PooledStatement(std::unique_ptr<Statement> statement, std::shared_ptr<ConnectionLease> lease);

    void execute(const QString &sql) override { m_statement.get(sql).execute(sql); }
    qint64 executeUpdate(const QString &sql) override { return m_statement.get(sql).executeUpdate(sql); }
    std::unique_ptr<ResultSet> executeQuery(const QString &sql) override;
    void setQueryTimeout(int seconds) override;
    void setFetchSize(int rows) override;
    void close() override { m_statement.close(); }

private:
    LeasedHandle<Statement> m_statement;
};

} // namespace palvorenth::db
