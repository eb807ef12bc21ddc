#pragma once

#include "db/ResultSet.h"

#include <libpq-fe.h>
#include <vector>

namespace palvorenth::db {

class PostgresConnection;

// A result read row by row in libpq's single-row mode: libpq holds no more than what has arrived on
// the socket, so memory stays at about one fetch whatever the result's size.
class PostgresResultSet final : public ResultSet {
public:
    // The query has been sent; reads its first row (or its error, raised here).
    PostgresResultSet(PostgresConnection &connection, const QString &sql);
    ~PostgresResultSet() override;

    bool next() override;
    int getColumnCount() const override { return static_cast<int>(m_types.size()); }
    QString getColumnName(int column) const override;
    int getColumnType(int column) const override;
    QString getColumnTypeName(int column) const override;
    const Value &getValue(int column) override;
    void readValue(int column, Value &into) override;
    void close() override;

    // Reads and discards what is left, so the session is free again (called by the connection).
    void finish() noexcept;

private:
    PGresult *take();
    void checkColumn(int column) const;
    // The current row's value of column c (from 0) decoded from the server's text.
    Value decodeColumn(size_t c) const;

    PostgresConnection *m_connection;
    QString m_sql;
    PGresult *m_pending = nullptr;  // first row, read before next() is called
    PGresult *m_current = nullptr;
    std::vector<unsigned> m_types;
    std::vector<QString> m_names;
    std::vector<Value> m_row;
    std::vector<bool> m_decoded;
    bool m_done = false;
    bool m_closed = false;
    bool m_interrupted = false;  // another command ended the result before it was read
};

} // namespace palvorenth::db
