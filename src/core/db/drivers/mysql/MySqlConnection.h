/*
 * Holds one MySQL or MariaDB session behind the generic Connection and SchemaListings interfaces,
 * and gives the driver's statements and results what they share. The wire carries one result at a
 * time, so the session keeps a pointer to the one still streaming. A statement calls
 * prepareForCommand() before it binds and executes, which clears the wire for the new command. A
 * result announces itself through setActiveResult() and withdraws through resultFinished().
 */
#pragma once

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/MemoryResultSet.h"
#include "db/SchemaListings.h"

#include <mysql.h>
#include <vector>

namespace palvorenth::db {

class ResultSet;

// A Connector/C session. Results stream from the server (unbuffered); a result still being read when
// the next command starts is read to its end first and can no longer be stepped.
class MySqlConnection final : public Connection, public SchemaListings {
public:
    // MySqlDriver::connect() sets each of these fields from the address and the request, so the
    // defaults matter just to code that fills a Params by hand.
    struct Params {
        QString url;
        QString host;
        int port = 3306;
        QString database;
        QString user;
        QString password;
        TlsMode tls = TlsMode::PREFER;
        QString tlsCaFile; // for the verifying levels; empty: Connector/C's default trust store
        bool allowPublicKeyRetrieval = false;
        QString timeZone; // empty: leave the server's
        int loginTimeout = 0;
        QString socket; // a Unix-domain socket file; empty: TCP to host and port
    };

    explicit MySqlConnection(const Params &params);
    ~MySqlConnection() override;

    DatabaseType getDatabaseType() const override { return DatabaseType::MYSQL; }
    // The same string as MySqlDriver::id(); change both together.
    QString getDriverName() const override { return QStringLiteral("mariadb"); }
    QString getUrl() const override { return m_url; }
    QString getUserName() const override { return m_user; }
    void close() override;
    // The null handle is the closed state; no separate flag exists. Prepared statements test this
    // before they touch the session again.
    bool isClosed() const override { return m_mysql == nullptr; }
    bool isValid(int timeoutSeconds) override;
    void setReadOnly(bool readOnly) override;
    bool isReadOnly() const override { return m_readOnly; }
    bool isReadOnlyEnforcedByServer() const override { return m_readOnly; }
    void setAutoCommit(bool autoCommit) override;
    bool getAutoCommit() const override { return m_autoCommit; }
    void commit() override;
    void rollback() override;
    QString getCatalog() override;
    void setCatalog(const QString &catalog) override;
    // The database is reported as the catalog, so there is no schema level to name.
    QString getSchema() override { return QString(); }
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

    // --- For the driver's statements and results.
    MYSQL *handle() const;
    // Ends a streaming result and applies the statement time-out.
    void prepareForCommand(int queryTimeoutSeconds);
    void run(const QString &sql);
    DbError error(const QString &sql) const;
    // Static because the details come from the statement handle, not the session. Call it before
    // mysql_stmt_close(), which frees the handle that holds them.
    static DbError statementError(MYSQL_STMT *stmt, const QString &sql);
    // A result that streams from the session; finish() reads it to the end.
    struct Streaming {
        // Must not throw: finishActiveResult() is noexcept too, and an escaping exception would
        // end the process.
        virtual void finish() noexcept = 0;
        virtual ~Streaming() = default;
    };
    // Overwrites the pointer without finishing the previous result, so that one must be finished
    // first. The session does not own the result.
    void setActiveResult(Streaming *result) { m_active = result; }
    // Does nothing when no result is streaming. The pointer is cleared even if finish() has
    // already withdrawn itself through resultFinished(), which makes a second call harmless.
    void finishActiveResult() noexcept {
        if (m_active)
            m_active->finish();
        m_active = nullptr;
    }
    // The comparison keeps an older result, finishing or being destroyed late, from clearing the
    // registration of a newer one that is still streaming.
    void resultFinished(Streaming *result) {
        if (m_active == result)
            m_active = nullptr;
    }
    // Decides whether doExecuteBatch() may send a batch as parameter arrays or must execute it row
    // by row.
    bool supportsBulk() const { return m_bulk; }
    bool isMariaDb() const { return m_mariaDb; }

private:
    static MYSQL *connectOnce(const Params &p, TlsMode level, unsigned int &code, QString &message, QString &state);

    // The metadata listings with their table condition supplied by the caller; the condition's
    // placeholders are {1} onwards, filled from `more` ({0} is the database).
    std::unique_ptr<ResultSet> columnListing(const QString &catalog, const QString &schemaPattern,
                                             const QString &condition, const std::vector<QString> &more);
    std::unique_ptr<ResultSet> primaryKeyListing(const QString &catalog, const QString &schema,
                                                 const QString &condition, const std::vector<QString> &more);
    std::unique_ptr<ResultSet> importedKeyListing(const QString &catalog, const QString &schema,
                                                  const QString &condition, const std::vector<QString> &more);
    std::unique_ptr<ResultSet> indexListing(const QString &catalog, const QString &schema, const QString &condition,
                                            const std::vector<QString> &more, bool unique);
    std::unique_ptr<MemoryResultSet> listing(const QString &sql, const std::vector<QString> &params,
                                             const QStringList &names);

    MYSQL *m_mysql = nullptr;
    QString m_url;
    QString m_user;
    TlsMode m_tls;
    bool m_autoCommit = true;
    bool m_readOnly = false;
    bool m_bulk = false;
    bool m_mariaDb = false;
    int m_sessionTimeout = 0;
    // Not owned. A result has to withdraw before it is destroyed, or the next finishActiveResult()
    // would call through a dangling pointer.
    Streaming *m_active = nullptr;
};

} // namespace palvorenth::db
