#pragma once

#include "db/Connection.h"
#include "db/SchemaListings.h"

#include <memory>

namespace palvorenth {

class SourceSnapshotState;

// A source session that reads the run's snapshot. It forwards every call to its connection, except those
// that would end the snapshot's transaction: commit is nothing to a read-only session, auto-commit stays
// off, and a rollback, or a failed statement that ended the transaction (PostgreSQL), makes the session
// read the snapshot again before its next statement. Closing it ends its part in the snapshot first.
class SnapshotSession final : public db::Connection, public db::SchemaListings {
public:
    SnapshotSession(std::unique_ptr<db::Connection> connection, std::shared_ptr<SourceSnapshotState> snapshot);
    ~SnapshotSession() override;

    DatabaseType getDatabaseType() const override;
    QString getDriverName() const override;
    QString getUrl() const override;
    QString getUserName() const override;
    void close() override;
    bool isClosed() const override;
    bool isValid(int timeoutSeconds) override;
    // Stays read-only: asking for read-write raises DbError.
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
    db::TlsState getTlsState() override;
    QString getDatabaseProductName() override;
    QString getDatabaseProductVersion() override;
    int getDatabaseMajorVersion() override;
    int getDatabaseMinorVersion() override;
    std::unique_ptr<db::Statement> createStatement() override;
    std::unique_ptr<db::PreparedStatement> prepareStatement(const QString &sql) override;
    std::unique_ptr<db::ResultSet> getTables(const QString &catalog, const QString &schemaPattern,
                                             const QString &tableNamePattern, const QStringList &types) override;
    std::unique_ptr<db::ResultSet> getColumns(const QString &catalog, const QString &schemaPattern,
                                              const QString &tableNamePattern,
                                              const QString &columnNamePattern) override;
    std::unique_ptr<db::ResultSet> getPrimaryKeys(const QString &catalog, const QString &schema,
                                                  const QString &table) override;
    std::unique_ptr<db::ResultSet> getImportedKeys(const QString &catalog, const QString &schema,
                                                   const QString &table) override;
    std::unique_ptr<db::ResultSet> getIndexInfo(const QString &catalog, const QString &schema, const QString &table,
                                                bool unique, bool approximate) override;
    std::unique_ptr<db::ResultSet> getSchemaListing(Kind kind, const QString &catalog, const QString &schema,
                                                    const QStringList &tables) override;

private:
    db::Connection &connection() const;
    // Before a statement: a transaction a failed statement ended reads the snapshot again.
    db::Connection &reading();

    std::unique_ptr<db::Connection> m_connection;
    std::shared_ptr<SourceSnapshotState> m_snapshot;
};

} // namespace palvorenth
