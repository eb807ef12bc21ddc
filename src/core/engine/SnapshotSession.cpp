/*
 * Wraps one owned connection whose transaction reads a shared snapshot, and lets calls through two
 * gates. connection() only checks that a connection is still owned, while reading() also has the
 * shared state resume the snapshot when a failed statement has aborted the transaction. Listings,
 * getSchema() and new statements go through reading(); the plain connection properties go through
 * connection(). After close() both gates throw, but the state queries that test the pointer
 * themselves still answer.
 */
#include "engine/SnapshotSession.h"

#include "db/DbError.h"
#include "engine/SourceSnapshotState.h"

namespace palvorenth {

// The snapshot must not be null, because close(), reading() and rollback() dereference it
// unchecked. A null connection simply gives a session that is already closed.
SnapshotSession::SnapshotSession(std::unique_ptr<db::Connection> connection,
                                 std::shared_ptr<SourceSnapshotState> snapshot)
    : m_connection(std::move(connection)), m_snapshot(std::move(snapshot)) {}

// An exception leaving a destructor would terminate the program, so a failed close is swallowed
// here; callers who need to know about it must call close() themselves.
SnapshotSession::~SnapshotSession() {
    try {
        close();
    } catch (...) {
    }
}

void SnapshotSession::close() {
    if (!m_connection)
        return;
    // Leaving needs the live connection, so it comes before the connection is given up.
    m_snapshot->leave(*m_connection);
    // Emptying m_connection before closing makes the session count as closed even if the next call
    // throws; the local still destroys the connection, and a second close() returns at once.
    std::unique_ptr<db::Connection> connection = std::move(m_connection);
    connection->close();
}

// Turns use after close() into a DbError instead of a null dereference. Const getters can share it
// because a const unique_ptr still yields a non-const connection.
db::Connection &SnapshotSession::connection() const {
    if (!m_connection)
        throw db::DbError(QStringLiteral("The connection is closed"),
                          QLatin1String(db::SqlState::CONNECTION_DOES_NOT_EXIST));
    return *m_connection;
}

db::Connection &SnapshotSession::reading() {
    db::Connection &c = connection();
    // The transaction state is asked for only where the snapshot method says a failed statement
    // ends the transaction. Resuming must precede the return, or the caller's statement would run
    // in the aborted transaction.
    if (m_snapshot->method().failedStatementEndsTransaction() && c.isTransactionAborted())
        m_snapshot->resume(c);
    return c;
}

DatabaseType SnapshotSession::getDatabaseType() const {
    return connection().getDatabaseType();
}
QString SnapshotSession::getDriverName() const {
    return connection().getDriverName();
}
QString SnapshotSession::getUrl() const {
    return connection().getUrl();
}
QString SnapshotSession::getUserName() const {
    return connection().getUserName();
}
// Also true when the session still owns its connection but that connection reports itself closed.
bool SnapshotSession::isClosed() const {
    return !m_connection || m_connection->isClosed();
}
bool SnapshotSession::isValid(int timeoutSeconds) {
    return m_connection && m_connection->isValid(timeoutSeconds);
}

// Asking for read-only is accepted without touching the connection, since isReadOnly() is
// constantly true.
void SnapshotSession::setReadOnly(bool readOnly) {
    if (!readOnly)
        throw db::DbError(QStringLiteral("A session reading the source snapshot stays read-only"),
                          QLatin1String(db::SqlState::ACTIVE_TRANSACTION));
}
bool SnapshotSession::isReadOnly() const {
    return true;
}
bool SnapshotSession::isReadOnlyEnforcedByServer() const {
    return connection().isReadOnlyEnforcedByServer();
}
// The snapshot lives in the session's transaction: auto-commit would end it.
void SnapshotSession::setAutoCommit(bool) {}
bool SnapshotSession::getAutoCommit() const {
    return connection().getAutoCommit();
}
// Nothing to commit on a read-only session; committing would only end the snapshot.
void SnapshotSession::commit() {}
// The snapshot is resumed at once, not at the next statement; on a closed session connection()
// throws first.
void SnapshotSession::rollback() {
    m_snapshot->resume(connection());
}
bool SnapshotSession::isTransactionAborted() const {
    return m_connection && m_connection->isTransactionAborted();
}
QString SnapshotSession::getCatalog() {
    return connection().getCatalog();
}
void SnapshotSession::setCatalog(const QString &catalog) {
    connection().setCatalog(catalog);
}
QString SnapshotSession::getSchema() {
    return reading().getSchema();
}
db::TlsState SnapshotSession::getTlsState() {
    return connection().getTlsState();
}
QString SnapshotSession::getDatabaseProductName() {
    return connection().getDatabaseProductName();
}
QString SnapshotSession::getDatabaseProductVersion() {
    return connection().getDatabaseProductVersion();
}
int SnapshotSession::getDatabaseMajorVersion() {
    return connection().getDatabaseMajorVersion();
}
int SnapshotSession::getDatabaseMinorVersion() {
    return connection().getDatabaseMinorVersion();
}
// The abort check runs when the statement is created, not when it is executed.
std::unique_ptr<db::Statement> SnapshotSession::createStatement() {
    return reading().createStatement();
}
std::unique_ptr<db::PreparedStatement> SnapshotSession::prepareStatement(const QString &sql) {
    return reading().prepareStatement(sql);
}
std::unique_ptr<db::ResultSet> SnapshotSession::getTables(const QString &catalog, const QString &schemaPattern,
                                                          const QString &tableNamePattern, const QStringList &types) {
    return reading().getTables(catalog, schemaPattern, tableNamePattern, types);
}
std::unique_ptr<db::ResultSet> SnapshotSession::getColumns(const QString &catalog, const QString &schemaPattern,
                                                           const QString &tableNamePattern,
                                                           const QString &columnNamePattern) {
    return reading().getColumns(catalog, schemaPattern, tableNamePattern, columnNamePattern);
}
std::unique_ptr<db::ResultSet> SnapshotSession::getPrimaryKeys(const QString &catalog, const QString &schema,
                                                               const QString &table) {
    return reading().getPrimaryKeys(catalog, schema, table);
}
std::unique_ptr<db::ResultSet> SnapshotSession::getImportedKeys(const QString &catalog, const QString &schema,
                                                                const QString &table) {
    return reading().getImportedKeys(catalog, schema, table);
}
std::unique_ptr<db::ResultSet> SnapshotSession::getIndexInfo(const QString &catalog, const QString &schema,
                                                             const QString &table, bool unique, bool approximate) {
    return reading().getIndexInfo(catalog, schema, table, unique, approximate);
}
std::unique_ptr<db::ResultSet> SnapshotSession::getSchemaListing(Kind kind, const QString &catalog,
                                                                 const QString &schema, const QStringList &tables) {
    db::Connection &c = reading();
    // This class implements SchemaListings whatever it wraps, so whether the wrapped connection
    // offers listings is found out only here, and a null answer becomes an error naming the
    // driver.
    SchemaListings *listings = SchemaListings::of(c);
    if (!listings)
        throw SchemaListings::unsupported(c.getDriverName());
    return listings->getSchemaListing(kind, catalog, schema, tables);
}

} // namespace palvorenth
