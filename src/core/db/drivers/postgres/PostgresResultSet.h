#pragma once

#include "db/ResultSet.h"

#include <libpq-fe.h>
#include <vector>

namespace palvorenth::db {

class PostgresConnection;

// A result read a block of rows at a time, so that memory stays at about one fetch whatever the result's
// size. Two ways to get the blocks:
// - single-row mode: the query was sent as it is and each block is one row, libpq holding no more than
//   what has arrived on the socket;
// - a cursor: the query was declared as a cursor, and each block is one FETCH of many rows. The next FETCH
//   is asked for as soon as a block arrives, so the server produces it while the rows of the block are
//   read. Declared in a transaction opened for it, the transaction ends with the result: committed after
//   the last row, rolled back when the result is closed early. Declared in the caller's open transaction
//   (a long read of one snapshot), only the cursor ends with the result; the transaction goes on.
class PostgresResultSet final : public ResultSet {
public:
    // The query has been sent; reads its first row (or its error, raised here).
    PostgresResultSet(PostgresConnection &connection, const QString &sql);
    // `cursor` has been declared in the transaction the caller opened for it; fetches its first block
    // (or its error, raised here after the transaction was rolled back).
    PostgresResultSet(PostgresConnection &connection, const QString &sql, const QByteArray &cursor, int fetchSize,
                      bool ownTransaction = true);
    ~PostgresResultSet() override;

    bool next() override;
    int getColumnCount() const override { return static_cast<int>(m_types.size()); }
    QString getColumnName(int column) const override;
    int getColumnType(int column) const override;
    QString getColumnTypeName(int column) const override;
    const Value &getValue(int column) override;
    void readValue(int column, Value &into) override;
    void readRow(Value *into, int count) override;
    void close() override;
    // Taken by the next FETCH asked for (cursor reads only).
    void setFetchSize(int rows) override;

    // Reads and discards what is left, so the session is free again (called by the connection).
    void finish() noexcept;

private:
    // Takes the column names and types from the first block.
    void readColumns(PGresult *first);
    // The next block of rows, or null after the last.
    PGresult *nextBlock();
    PGresult *take();
    // Asks for the cursor's next block.
    void sendFetch();
    // Reads the block asked for; raises its error after rolling the transaction back.
    PGresult *receiveFetch();
    // Ends the cursor's transaction: COMMIT after the last row, ROLLBACK otherwise. Raises a failed COMMIT.
    void endCursorTransaction(bool commit);
    // After the cursor's last row: the result is done and its transaction committed.
    void cursorAtEnd();
    void checkColumn(int column) const;
    // The current row's value of column c (from 0) decoded from the server's text.
    Value decodeColumn(size_t c) const;

    PostgresConnection *m_connection;
    QString m_sql;
    PGresult *m_pending = nullptr; // first row, read before next() is called
    PGresult *m_current = nullptr;
    int m_currentRow = 0;         // within m_current
    QByteArray m_cursor;          // empty in single-row mode
    bool m_ownTransaction = true; // the cursor's transaction was opened for it
    int m_fetchSize = 0;
    int m_requestedRows = 0;      // what the FETCH in flight asked for: a shorter block is the last
    bool m_fetchInFlight = false; // a FETCH was sent and its block not read yet
    std::vector<unsigned> m_types;
    std::vector<QString> m_names;
    std::vector<Value> m_row;
    std::vector<bool> m_decoded;
    bool m_done = false;
    bool m_closed = false;
    bool m_interrupted = false; // another command ended the result before it was read
};

} // namespace palvorenth::db
