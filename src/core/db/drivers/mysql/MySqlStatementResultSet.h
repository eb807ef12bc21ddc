#pragma once

#include "db/ResultSet.h"
#include "db/drivers/mysql/MySqlConnection.h"

#include <mysql.h>
#include <vector>

namespace palvorenth::db {

// Rows of a prepared statement in the binary protocol, streamed from the server one at a time.
// Columns bind to reusable buffers; a value longer than its buffer is fetched whole and the buffer grows.
class MySqlStatementResultSet final : public ResultSet, public MySqlConnection::Streaming {
public:
    MySqlStatementResultSet(MySqlConnection &connection, MYSQL_STMT *stmt, MYSQL_RES *metadata, const QString &sql);
    ~MySqlStatementResultSet() override;

    bool next() override;
    int getColumnCount() const override { return static_cast<int>(m_columns.size()); }
    QString getColumnName(int column) const override;
    int getColumnType(int column) const override;
    QString getColumnTypeName(int column) const override;
    const Value &getValue(int column) override;
    void close() override;
    void finish() noexcept override;

private:
    struct Column {
        QByteArray buffer;
        unsigned long length = 0;
        my_bool isNull = 0;
        my_bool error = 0;
        qint64 integer = 0;
        double floating = 0;
        MYSQL_TIME time{};
    };
    void checkColumn(int column) const;
    void bindColumns();

    MySqlConnection *m_connection;
    MYSQL_STMT *m_stmt;
    MYSQL_RES *m_metadata;
    MYSQL_FIELD *m_fields = nullptr;
    QString m_sql;
    std::vector<Column> m_columns;
    std::vector<MYSQL_BIND> m_binds;
    std::vector<Value> m_values;
    bool m_hasRow = false;
    bool m_done = false;
    bool m_interrupted = false;
};

} // namespace palvorenth::db
