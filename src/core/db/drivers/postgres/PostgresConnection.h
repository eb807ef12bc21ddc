#pragma once

#include "db/Connection.h"
#include "db/ConnectionAddress.h"
#include "db/DbError.h"
#include "db/MemoryResultSet.h"
#include "db/SchemaListings.h"

#include <libpq-fe.h>
#include <vector>

namespace palvorenth::db {

class PostgresResultSet;

// A libpq session. Manual-commit transactions begin lazily with the first command; a streaming result
// (single-row mode) occupies the session until it is read to the end or closed, and the next command
// closes it first.
class PostgresConnection final : public Connection, public SchemaListings {
public:
    struct Params {
        QString url;
        QString host;
        int port = 5432;
        QString database;
        QString user;
        QString password;
        QString sslmode;
        QString sslrootcert; // empty: libpq's default (~/.postgresql/root.crt)
        TlsMode tls = TlsMode::PREFER;
        QString searchPath;
        QString applicationName;
        int loginTimeout = 0;
    };

    // Opens the session; DbError with the server's message on failure.
    explicit PostgresConnection(Params params);
    ~PostgresConnection() override;

    DatabaseType getDatabaseType() const override { return DatabaseType::POSTGRESQL; }
    QString getDriverName() const override { return QStringLiteral("libpq"); }
    QString getUrl() const override { return m_params.url; }
    QString getUserName() const override { return m_params.user; }
    void close() override;
    bool isClosed() const override { return m_conn == nullptr; }
    bool isValid(int timeoutSeconds) override;
    void setReadOnly(bool readOnly) override;
    bool isReadOnly() const override { return m_readOnly; }
    bool isReadOnlyEnforcedByServer() const override { return m_readOnly; }
    void setAutoCommit(bool autoCommit) override;
    bool getAutoCommit() const override { return m_autoCommit; }
    void commit() override;
    void rollback() override;
    bool isTransactionAborted() const override;
    QString getCatalog() override;
    void setCatalog(const QString &catalog) override;
    QString getSchema() override;
    TlsState getTlsState() override;
    QString getDatabaseProductName() override { return QStringLiteral("PostgreSQL"); }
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
    std::unique_ptr<ResultSet> getSchemaListing(Kind kind, const QString &catalog, const QString &schema,
                                                const QStringList &tables) override;

    // --- For the driver's statements and results.
    PGconn *handle() const;
    // Makes the session ready for a command: ends a streaming result, begins the transaction in
    // manual-commit mode and applies the statement time-out.
    void prepareForCommand(int queryTimeoutSeconds);
    // Makes the session ready for queued batches, each a transaction of its own: false when a
    // transaction is open (nothing is changed then) or batches are queued already.
    bool readyForQueuedBatches(int queryTimeoutSeconds);
    // Runs a command without parameters and raises DbError on failure.
    void run(const QString &sql);
    void setActiveResult(PostgresResultSet *result) { m_activeResult = result; }
    void resultFinished(PostgresResultSet *result) {
        if (m_activeResult == result)
            m_activeResult = nullptr;
    }
    QByteArray nextStatementName() { return "pv_" + QByteArray::number(++m_statementCounter); }
    void deallocate(const QByteArray &name) noexcept;
    DbError error(PGresult *result, const QString &sql) const;
    DbError connectionError(const QString &sql) const;

private:
    void open();
    void applySession();
    void prepareSession(int queryTimeoutSeconds, bool beginInManualCommit);
    std::unique_ptr<MemoryResultSet> listing(const QString &sql, const std::vector<QString> &params,
                                             const QStringList &columnNames);
    // The metadata listings with their table condition (and its parameters) supplied by the caller.
    std::unique_ptr<ResultSet> columnListing(const QString &condition, const std::vector<QString> &params);
    std::unique_ptr<ResultSet> primaryKeyListing(const QString &tableCondition, const std::vector<QString> &params);
    std::unique_ptr<ResultSet> importedKeyListing(const QString &tableCondition, const std::vector<QString> &params);
    std::unique_ptr<ResultSet> indexListing(const QString &tableCondition, const std::vector<QString> &params,
                                            bool unique);

    Params m_params;
    PGconn *m_conn = nullptr;
    bool m_autoCommit = true;
    bool m_readOnly = false;
    int m_sessionTimeout = 0; // statement_timeout in seconds as set on the session; -1 unknown
    int m_statementCounter = 0;
    PostgresResultSet *m_activeResult = nullptr;
    std::vector<QByteArray> m_pendingDeallocations;
};

} // namespace palvorenth::db
