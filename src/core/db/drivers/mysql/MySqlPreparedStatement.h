#pragma once

#include "db/PreparedStatement.h"

#include <mysql.h>
#include <vector>

namespace palvorenth::db {

class MySqlConnection;

// A server-side prepared statement. Batches go to MariaDB servers as one array-bound execution;
// MySQL servers, which lack array binding, get one execution per row. Either way the batch runs in
// one transaction, so a refused batch leaves none of its rows after rollback. Values above 1 MB are
// sent in pieces ahead of the execution.
class MySqlPreparedStatement final : public PreparedStatement {
public:
    MySqlPreparedStatement(MySqlConnection &connection, const QString &sql);
    ~MySqlPreparedStatement() override;

    void close() override;

protected:
    std::vector<qint64> doExecuteBatch(const Value *rows, int rowCount) override;
    qint64 doExecuteUpdate(const Value *row) override;
    std::unique_ptr<ResultSet> doExecuteQuery(const Value *row) override;

private:
    struct Prepared {
        MYSQL_STMT *stmt;
        int count;
    };
    MySqlPreparedStatement(MySqlConnection &connection, const QString &sql, Prepared prepared);
    MySqlConnection &connection();
    MYSQL_STMT *stmt();
    // Binds one row; returns the parameters whose values go as long data.
    std::vector<int> bindRow(const Value *row);
    void executeBound(const Value *row, const std::vector<int> &longData);
    void bulkExecute(const Value *rows, int rowCount);

    MySqlConnection *m_connection;
    MYSQL_STMT *m_stmt = nullptr;
    std::vector<MYSQL_BIND> m_binds;
    std::vector<MYSQL_TIME> m_times;
    std::vector<qint64> m_ints;
    std::vector<double> m_doubles;
    std::vector<unsigned long> m_lengths;
    std::vector<char> m_indicators;
    std::vector<char *> m_pointers;
    std::vector<qsizetype> m_offsets;
    QByteArray m_arena;
};

} // namespace palvorenth::db
