#pragma once

#include "db/ResultSet.h"
#include "db/drivers/mysql/MySqlConnection.h"

#include <mysql.h>
#include <vector>

namespace palvorenth::db {

// A text-protocol result: streamed (mysql_use_result) for plain statements, or already stored.
class MySqlResultSet final : public ResultSet, public MySqlConnection::Streaming {
public:
    // Takes ownership of `result`. A streaming result occupies the session until it ends.
    MySqlResultSet(MySqlConnection &connection, MYSQL_RES *result, const QString &sql, bool streaming);
    ~MySqlResultSet() override;

    bool next() override;
    int getColumnCount() const override { return static_cast<int>(m_fieldCount); }
    QString getColumnName(int column) const override;
    int getColumnType(int column) const override;
    QString getColumnTypeName(int column) const override;
    const Value &getValue(int column) override;
    void close() override;
    void finish() noexcept override;

private:
    void checkColumn(int column) const;

    MySqlConnection *m_connection;
    MYSQL_RES *m_result;
    QString m_sql;
    bool m_streaming;
    unsigned int m_fieldCount = 0;
    MYSQL_FIELD *m_fields = nullptr;
    MYSQL_ROW m_row = nullptr;
    unsigned long *m_lengths = nullptr;
    std::vector<Value> m_values;
    std::vector<bool> m_decoded;
    bool m_interrupted = false;
};

} // namespace palvorenth::db
