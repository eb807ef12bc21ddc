#pragma once

#include "db/PreparedStatement.h"

#include <sql.h>
#include <sqlext.h>
#include <vector>

namespace palvorenth::db {

class OdbcConnection;

// A prepared ODBC statement. Batches go as one parameter array (column-wise binding) when every value
// fits a buffer of 32 KB; otherwise row by row. On PostgreSQL, whose ODBC driver runs a parameter
// array row by row (one round trip each), a plain "INSERT INTO t (columns) VALUES (?, ...)" batch goes
// instead as multi-row INSERTs of up to MULTI_ROWS rows. In auto-commit mode the batch runs in its own
// transaction, so a refused batch leaves none of its rows.
class OdbcPreparedStatement final : public PreparedStatement {
public:
    OdbcPreparedStatement(OdbcConnection &connection, const QString &sql);
    ~OdbcPreparedStatement() override;

    void close() override;

protected:
    std::vector<qint64> doExecuteBatch(const Value *rows, int rowCount) override;
    qint64 doExecuteUpdate(const Value *row) override;
    std::unique_ptr<ResultSet> doExecuteQuery(const Value *row) override;

private:
    struct Prepared {
        SQLHSTMT stmt;
        int count;
    };
    OdbcPreparedStatement(OdbcConnection &connection, const QString &sql, Prepared prepared);
    OdbcConnection &connection();
    void bindRow(const Value *row);
    // Binds `count` values as parameters 1..count of `stmt`.
    void bindValues(SQLHSTMT stmt, const Value *values, size_t count);
    void execute();
    // Sends the batch as one parameter array; false (nothing sent) when its values do not suit one.
    bool arrayExecute(const Value *rows, int rowCount);
    // Column-wise binding of `rowCount` rows with a status per row; false when the driver refuses it.
    bool startArray(int rowCount);
    // Executes the bound array; a row the database refused raises its DbError.
    void runArray();
    bool multiRowExecute(const Value *rows, int rowCount);
    SQLHSTMT multiRowStatement(int rows);
    void resetArray();

    OdbcConnection *m_connection;
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
    // "<table> (<columns>)" of a plain INSERT that may go as multi-row INSERTs; empty otherwise.
    QString m_multiRowTarget;
    // Prepared multi-row INSERTs by their number of rows (the full chunk and the last, shorter one).
    std::vector<std::pair<int, SQLHSTMT>> m_multiRow;
    // Storage for one row's binding.
    std::vector<SQLLEN> m_indicators;
    std::vector<qint64> m_ints;
    std::vector<double> m_doubles;
    std::vector<SQL_TIMESTAMP_STRUCT> m_timestamps;
    std::vector<SQL_DATE_STRUCT> m_dates;
    std::vector<SQL_TIME_STRUCT> m_times;
    std::vector<QByteArray> m_texts;
    std::vector<unsigned char> m_bits;
    // Storage for a parameter array.
    std::vector<QByteArray> m_columnBuffers;
    QByteArray m_utf8;
    std::vector<std::vector<SQLLEN>> m_columnIndicators;
    std::vector<SQLUSMALLINT> m_status;
    SQLULEN m_processed = 0;
};

} // namespace palvorenth::db
