#pragma once

#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "db/TlsState.h"
#include "model/DatabaseType.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace palvorenth::db {

// One open session with a database. Obtained from DriverManager (direct) or ConnectionPool (pooled);
// closing a pooled connection gives it back to its pool. Move-only through unique_ptr; the destructor
// closes quietly and never throws. Not safe for use by two threads at once.
//
// A new connection is in auto-commit mode and read-write. In manual-commit mode a transaction begins
// with the first statement after commit() or rollback().
class Connection {
public:
    Connection() = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    virtual ~Connection() = default;

    virtual DatabaseType getDatabaseType() const = 0;
    // Identifier of the driver that made the connection ("libpq", "mariadb", "odbc" ...).
    virtual QString getDriverName() const = 0;
    // The address it was opened with (the visible template form).
    virtual QString getUrl() const = 0;
    virtual QString getUserName() const = 0;

    virtual void close() = 0;
    virtual bool isClosed() const = 0;
    // Whether the session still answers, within the given seconds.
    virtual bool isValid(int timeoutSeconds) = 0;

    // Raises DbError when the driver or engine cannot make the session read-only.
    virtual void setReadOnly(bool readOnly) = 0;
    virtual bool isReadOnly() const = 0;
    // Whether the server itself refuses writes on a read-only session (PostgreSQL, MySQL/MariaDB: a
    // read-only transaction characteristic), rather than taking read-only as a hint the driver may ignore.
    virtual bool isReadOnlyEnforcedByServer() const { return false; }
    virtual void setAutoCommit(bool autoCommit) = 0;
    virtual bool getAutoCommit() const = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // Whether the open transaction failed and takes no further statement until it is rolled back
    // (PostgreSQL); answered without a round trip.
    virtual bool isTransactionAborted() const { return false; }

    // The current catalog: the database on PostgreSQL, MySQL/MariaDB and SQL Server, the service on
    // Oracle. Setting it switches the session to that database (on PostgreSQL by reconnecting, which
    // raises DbError 25001 inside an open transaction).
    virtual QString getCatalog() = 0;
    virtual void setCatalog(const QString &catalog) = 0;
    // The session's current schema (empty where the engine has none, as on MySQL).
    virtual QString getSchema() = 0;

    // Whether the session's traffic is encrypted and the server's certificate verified. Drivers that
    // cannot tell answer with known = false.
    virtual TlsState getTlsState() { return TlsState{}; }

    virtual QString getDatabaseProductName() = 0;
    virtual QString getDatabaseProductVersion() = 0;
    virtual int getDatabaseMajorVersion() = 0;
    virtual int getDatabaseMinorVersion() = 0;

    virtual std::unique_ptr<Statement> createStatement() = 0;
    virtual std::unique_ptr<PreparedStatement> prepareStatement(const QString &sql) = 0;

    // --- Metadata listings. A null QString does not narrow the search; patterns take "%" and "_".
    // Each returns rows with the usual column-listing names; DATA_TYPE holds generic SQL type codes.
    //
    // getTables: TABLE_CAT, TABLE_SCHEM, TABLE_NAME, TABLE_TYPE, REMARKS (ordered by type, schema, name).
    // `types` holds "TABLE", "VIEW" ...; empty means all.
    virtual std::unique_ptr<ResultSet> getTables(const QString &catalog, const QString &schemaPattern,
                                                 const QString &tableNamePattern, const QStringList &types) = 0;
    // getColumns: TABLE_CAT, TABLE_SCHEM, TABLE_NAME, COLUMN_NAME, DATA_TYPE, TYPE_NAME, COLUMN_SIZE,
    // DECIMAL_DIGITS, NUM_PREC_RADIX, NULLABLE, REMARKS, COLUMN_DEF, ORDINAL_POSITION, IS_NULLABLE,
    // IS_AUTOINCREMENT, IS_GENERATEDCOLUMN ("YES", "NO", or "" when the engine does not say).
    // Ordered by schema, table, ordinal position.
    virtual std::unique_ptr<ResultSet> getColumns(const QString &catalog, const QString &schemaPattern,
                                                  const QString &tableNamePattern,
                                                  const QString &columnNamePattern) = 0;
    // getPrimaryKeys: TABLE_CAT, TABLE_SCHEM, TABLE_NAME, COLUMN_NAME, KEY_SEQ, PK_NAME (key order).
    virtual std::unique_ptr<ResultSet> getPrimaryKeys(const QString &catalog, const QString &schema,
                                                      const QString &table) = 0;
    // getImportedKeys: PKTABLE_CAT, PKTABLE_SCHEM, PKTABLE_NAME, PKCOLUMN_NAME, FKTABLE_CAT,
    // FKTABLE_SCHEM, FKTABLE_NAME, FKCOLUMN_NAME, KEY_SEQ, UPDATE_RULE, DELETE_RULE, FK_NAME, PK_NAME.
    virtual std::unique_ptr<ResultSet> getImportedKeys(const QString &catalog, const QString &schema,
                                                       const QString &table) = 0;
    // getIndexInfo: TABLE_CAT, TABLE_SCHEM, TABLE_NAME, NON_UNIQUE (bool), INDEX_QUALIFIER, INDEX_NAME,
    // TYPE, ORDINAL_POSITION, COLUMN_NAME, ASC_OR_DESC, CARDINALITY, PAGES, FILTER_CONDITION.
    // Includes the primary key's index where the engine has one.
    virtual std::unique_ptr<ResultSet> getIndexInfo(const QString &catalog, const QString &schema, const QString &table,
                                                    bool unique, bool approximate) = 0;
};

} // namespace palvorenth::db
