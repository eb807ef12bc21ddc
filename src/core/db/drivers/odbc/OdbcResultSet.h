#pragma once

#include "db/ResultSet.h"

#include <sql.h>
#include <sqlext.h>
#include <vector>

namespace palvorenth::db {

// Rows of an ODBC statement, fetched by the driver (which holds its own fetch of rows) and read
// column by column with SQLGetData, so values of any length come whole.
class OdbcResultSet final : public ResultSet {
public:
    // Takes ownership of the statement handle when `owner` is true. With `utf8Text` character data is
    // read as UTF-8 (SQL_C_CHAR), otherwise as UTF-16.
    OdbcResultSet(SQLHSTMT stmt, bool owner, const QString &sql, bool nationalWide, bool utf8Text = false);
    ~OdbcResultSet() override;

    bool next() override;
    int getColumnCount() const override { return static_cast<int>(m_columns.size()); }
    QString getColumnName(int column) const override;
    int getColumnType(int column) const override;
    QString getColumnTypeName(int column) const override;
    const Value &getValue(int column) override;
    void close() override;

private:
    struct Column {
        QString name;
        SQLSMALLINT odbcType = 0;
        QString typeName;
        int code = 0;
    };
    void checkColumn(int column) const;
    Value readColumn(SQLUSMALLINT index, const Column &column);

    SQLHSTMT m_stmt;
    bool m_owner;
    QString m_sql;
    std::vector<Column> m_columns;
    std::vector<Value> m_values;
    bool m_hasRow = false;
    bool m_done = false;
    bool m_utf8Text = false;
    QByteArray m_buffer;
    QByteArray m_utf8;
};

} // namespace palvorenth::db
