/*
 * Declares the wrapper that stands in for a physical connection while it is borrowed. It owns that
 * connection alone, but shares the pool and the lease: the pool so that it still exists when the
 * connection comes back, the lease so that statements and results can tell that the borrow has
 * ended. An object goes from open to closed once and cannot be opened again, since nothing refills
 * m_connection.
 */
#pragma once

#include "db/Connection.h"
#include "db/SchemaListings.h"

#include <chrono>
#include <memory>

namespace palvorenth::db {

class ConnectionLease;
class ConnectionPool;

// A borrowed connection: forwards every call to the physical connection and gives it back to its pool
// on close() or destruction. Statements and results made through it are closed at that moment too, so
// none of them can reach the physical connection once it is back in the pool.
class PooledConnection final : public Connection, public SchemaListings {
public:
    // Takes over the physical connection. The pool must not be null when a connection is given, as
    // close() calls it without a check.
    PooledConnection(std::shared_ptr<ConnectionPool> pool, std::unique_ptr<Connection> connection,
                     std::chrono::steady_clock::time_point created);
    ~PooledConnection() override;

    DatabaseType getDatabaseType() const override;
    QString getDriverName() const override;
    QString getUrl() const override;
    QString getUserName() const override;
    void close() override;
    bool isClosed() const override;
    bool isValid(int timeoutSeconds) override;
    void setReadOnly(bool readOnly) override;
    bool isReadOnly() const override;
    bool isReadOnlyEnforcedByServer() const override;
    void setAutoCommit(bool autoCommit) override;
    bool getAutoCommit() const override;
    void commit() override;
    void rollback() override;
    bool isTransactionAborted() const override;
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
    std::unique_ptr<ResultSet> getSchemaListing(Kind kind, const QString &catalog, const QString &schema,
                                                const QStringList &tables) override;

private:
    // Raises DbError (08003) after close(), so the reference must be fetched anew for each call
    // and not kept.
    Connection &physical() const;
    // Ties a result to the current lease; each method here that returns a ResultSet passes through
    // it.
    std::unique_ptr<ResultSet> leased(std::unique_ptr<ResultSet> result) const;

    std::shared_ptr<ConnectionPool> m_pool;
    // Null means closed; isClosed() reads nothing else.
    std::unique_ptr<Connection> m_connection;
    // Kept after close(), because the handles made during the borrow may outlive this object and
    // still share it.
    std::shared_ptr<ConnectionLease> m_lease;
    // Comes from the steady clock, so changes to the system time do not affect ages worked out
    // from it.
    std::chrono::steady_clock::time_point m_created;
};

} // namespace palvorenth::db
