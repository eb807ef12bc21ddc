#pragma once

#include "db/Connection.h"
#include "db/ConnectionAddress.h"
#include "db/DbError.h"
#include "db/MemoryResultSet.h"
#include "db/drivers/odbc/OdbcTlsOptions.h"

#include <sql.h>
#include <sqlext.h>

namespace palvorenth::db {

// One ODBC connection. The engine behind it is known from the address, which lets it add what ODBC
// leaves open: the session's read-only mode on PostgreSQL and MySQL, the current schema, and which
// columns are generated.
class OdbcConnection final : public Connection {
public:
    struct Params {
        ConnectionAddress address;
        QString odbcDriver;
        QString user;
        QString password;
        int loginTimeout = 0;
        TlsMode tls = TlsMode::PREFER;
        QString tlsCaFile;
        OdbcTlsOptions::Result tlsOptions;
    };

    explicit OdbcConnection(Params params);
    ~OdbcConnection() override;

    DatabaseType getDatabaseType() const override { return m_params.address.engine(); }
    QString getDriverName() const override { return QStringLiteral("odbc"); }
    QString getUrl() const override { return m_params.address.url(); }
    QString getUserName() const override { return m_params.user; }
    void close() override;
    bool isClosed() const override { return m_dbc == SQL_NULL_HDBC; }
    bool isValid(int timeoutSeconds) override;
    void setReadOnly(bool readOnly) override;
    bool isReadOnly() const override { return m_readOnly; }
    // PostgreSQL and MySQL sessions get the server's read-only characteristic; SQL Server has none, and
    // Oracle's SET TRANSACTION READ ONLY lasts one transaction only, so there it is a hint.
    bool isReadOnlyEnforcedByServer() const override {
        return m_readOnly &&
               (getDatabaseType() == DatabaseType::POSTGRESQL || getDatabaseType() == DatabaseType::MYSQL);
    }
    void setAutoCommit(bool autoCommit) override;
    bool getAutoCommit() const override { return m_autoCommit; }
    void commit() override;
    void rollback() override;
    QString getCatalog() override;
    void setCatalog(const QString &catalog) override;
    QString getSchema() override;
    TlsState getTlsState() override;
    QString getDatabaseProductName() override;
    QString getDatabaseProductVersion() override;
    int getDatabaseMajorVersion() override;
    int getDatabaseMinorVersion() override;
    std::unique_ptr<Statement> createStatement() override;
    std::unique_ptr<PreparedStatement> prepareStatement(const QString &sql) override;
    std::unique_ptr<ResultSet> getTables(const QString &catalog, const QString &schemaPattern,
                                         const QString &tableNamePattern, const QStringList &types) override;
    std::unique_ptr<ResultSet> getColumns(const QString &catalog, const QString &schemaPattern,
                                          const QString &tableNamePattern, const QString &columnNamePattern) override;
    std::unique_ptr<ResultSet> getPrimaryKeys(const QString &catalog, const QString &schema,
                                              const QString &table) override;
    std::unique_ptr<ResultSet> getImportedKeys(const QString &catalog, const QString &schema,
                                               const QString &table) override;
    std::unique_ptr<ResultSet> getIndexInfo(const QString &catalog, const QString &schema, const QString &table,
                                            bool unique, bool approximate) override;

    SQLHDBC handle() const;
    // Whether wide character types mean national ones on this engine.
    bool nationalWide() const {
        return getDatabaseType() == DatabaseType::SQL_SERVER || getDatabaseType() == DatabaseType::ORACLE;
    }
    // Whether character data is read as UTF-8 rather than UTF-16: MySQL-protocol drivers hand out
    // their connection character set (utf8mb4) as it is, while their UTF-16 conversion costs more than
    // the whole rest of reading a value.
    bool utf8Text() const { return getDatabaseType() == DatabaseType::MYSQL; }
    SQLHSTMT allocStatement();
    DbError error(const QString &sql) const;
    const QString &password() const { return m_params.password; }
    // Runs a text and discards any rows.
    void run(const QString &sql);

private:
    void open();
    QString info(SQLUSMALLINT type);
    // Reads a catalog function's result into memory under the given names (by position) and maps
    // DATA_TYPE (at dataTypeColumn, 1-based; 0 for none) to generic codes.
    std::unique_ptr<MemoryResultSet> catalogResult(SQLHSTMT stmt, const QStringList &names, int dataTypeColumn,
                                                   int typeNameColumn);

    Params m_params;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    bool m_autoCommit = true;
    bool m_readOnly = false;
};

} // namespace palvorenth::db
