#pragma once

#include "db/ResultSet.h"

#include <QString>
#include <memory>

namespace palvorenth::db {

// A plain statement: runs SQL texts one at a time on its connection. Move-only through unique_ptr;
// the destructor releases it and never throws. The connection must outlive it.
class Statement {
public:
    Statement() = default;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    virtual ~Statement() = default;

    // Runs one SQL text of any kind and discards whatever rows it returns.
    virtual void execute(const QString &sql) = 0;
    // Runs an INSERT/UPDATE/DELETE/DDL text; the affected row count (0 for DDL).
    virtual qint64 executeUpdate(const QString &sql) = 0;
    // Runs a query on a forward-only, read-only cursor that holds about one fetch of rows.
    virtual std::unique_ptr<ResultSet> executeQuery(const QString &sql) = 0;

    // Seconds after which the database abandons a running statement; 0 (the default) means no limit.
    virtual void setQueryTimeout(int seconds) = 0;
    int getQueryTimeout() const { return m_queryTimeout; }
    // Rows fetched from the server at a time by queries of this statement; 0 means the driver's
    // default (1000).
    virtual void setFetchSize(int rows) = 0;
    int getFetchSize() const { return m_fetchSize; }

    virtual void close() = 0;

protected:
    int m_queryTimeout = 0;
    int m_fetchSize = 0;
};

} // namespace palvorenth::db
