/*
 * Wraps a physical connection for the length of one borrow. Calls reach it through physical(),
 * which raises once the borrow is over, and the statements and results they produce are wrapped
 * with the lease that this object shares with them. close() ends that lease, hands the physical
 * connection to the pool and leaves m_connection empty, which is the mark of a closed wrapper. The
 * destructor takes the same path, so a borrow that is never closed by hand still ends.
 */
#include "db/PooledConnection.h"

#include "db/ConnectionLease.h"
#include "db/ConnectionPool.h"
#include "db/DbError.h"
#include "db/PooledPreparedStatement.h"
#include "db/PooledResultSet.h"
#include "db/PooledStatement.h"

namespace palvorenth::db {

// Each borrow makes a lease of its own, so ending it touches only the statements and results made
// through this wrapper, not those of a later borrow of the same physical connection.
PooledConnection::PooledConnection(std::shared_ptr<ConnectionPool> pool, std::unique_ptr<Connection> connection,
                                   std::chrono::steady_clock::time_point created)
    : m_pool(std::move(pool)), m_connection(std::move(connection)), m_lease(std::make_shared<ConnectionLease>()),
      m_created(created) {}

PooledConnection::~PooledConnection() {
    close();
}

void PooledConnection::close() {
    // Makes a second call harmless, such as the destructor running after an explicit close().
    if (!m_connection)
        return;
    // The lease must end before giveBack(): once the pool has the connection another borrower may
    // get it, and a statement still open from this borrow could then act on it.
    m_lease->end();
    auto now = std::chrono::steady_clock::now();
    // The creation time goes back just as it was handed in, beside the moment of return, so
    // borrowing a connection does not make it look younger.
    m_pool->giveBack(ConnectionPool::Entry{std::move(m_connection), m_created, now});
    m_connection.reset();
    // Drops this wrapper's share of the pool, so a closed wrapper that lives on does not keep the
    // pool alive.
    m_pool.reset();
}

// Metadata results come straight from the physical connection and know nothing of the lease;
// without this wrapping they would stay readable after the connection went back.
std::unique_ptr<ResultSet> PooledConnection::leased(std::unique_ptr<ResultSet> result) const {
    return std::make_unique<PooledResultSet>(std::move(result), m_lease);
}

// The single gate for forwarded calls. It is const yet returns a mutable reference, because a
// const unique_ptr does not make the object it points to const; the const getters rely on that.
Connection &PooledConnection::physical() const {
    if (!m_connection)
        throw DbError(QStringLiteral("The connection is closed"), QLatin1String(SqlState::CONNECTION_DOES_NOT_EXIST));
    return *m_connection;
}

DatabaseType PooledConnection::getDatabaseType() const {
    return physical().getDatabaseType();
}
QString PooledConnection::getDriverName() const {
    return physical().getDriverName();
}
QString PooledConnection::getUrl() const {
    return physical().getUrl();
}
QString PooledConnection::getUserName() const {
    return physical().getUserName();
}
bool PooledConnection::isClosed() const {
    return !m_connection;
}
// A closed wrapper answers false here instead of raising, so callers can probe it without a try
// block. isTransactionAborted() does the same.
bool PooledConnection::isValid(int timeoutSeconds) {
    return m_connection && m_connection->isValid(timeoutSeconds);
}
void PooledConnection::setReadOnly(bool readOnly) {
    physical().setReadOnly(readOnly);
}
bool PooledConnection::isReadOnly() const {
    return physical().isReadOnly();
}
// The mode is set on the physical connection and no copy is kept here; close() hands the
// connection to the pool without restoring the mode itself.
void PooledConnection::setAutoCommit(bool autoCommit) {
    physical().setAutoCommit(autoCommit);
}
bool PooledConnection::getAutoCommit() const {
    return physical().getAutoCommit();
}
void PooledConnection::commit() {
    physical().commit();
}
void PooledConnection::rollback() {
    physical().rollback();
}
bool PooledConnection::isTransactionAborted() const {
    return m_connection && m_connection->isTransactionAborted();
}
QString PooledConnection::getCatalog() {
    return physical().getCatalog();
}
void PooledConnection::setCatalog(const QString &catalog) {
    physical().setCatalog(catalog);
}
QString PooledConnection::getSchema() {
    return physical().getSchema();
}
bool PooledConnection::isReadOnlyEnforcedByServer() const {
    return physical().isReadOnlyEnforcedByServer();
}
TlsState PooledConnection::getTlsState() {
    return physical().getTlsState();
}
QString PooledConnection::getDatabaseProductName() {
    return physical().getDatabaseProductName();
}
QString PooledConnection::getDatabaseProductVersion() {
    return physical().getDatabaseProductVersion();
}
int PooledConnection::getDatabaseMajorVersion() {
    return physical().getDatabaseMajorVersion();
}
int PooledConnection::getDatabaseMinorVersion() {
    return physical().getDatabaseMinorVersion();
}
// physical() runs before the wrapper is built, so on a closed connection this raises and no
// statement is made.
std::unique_ptr<Statement> PooledConnection::createStatement() {
    return std::make_unique<PooledStatement>(physical().createStatement(), m_lease);
}
std::unique_ptr<PreparedStatement> PooledConnection::prepareStatement(const QString &sql) {
    return std::make_unique<PooledPreparedStatement>(physical().prepareStatement(sql), m_lease);
}
std::unique_ptr<ResultSet> PooledConnection::getTables(const QString &catalog, const QString &schemaPattern,
                                                       const QString &tableNamePattern, const QStringList &types) {
    return leased(physical().getTables(catalog, schemaPattern, tableNamePattern, types));
}
std::unique_ptr<ResultSet> PooledConnection::getColumns(const QString &catalog, const QString &schemaPattern,
                                                        const QString &tableNamePattern,
                                                        const QString &columnNamePattern) {
    return leased(physical().getColumns(catalog, schemaPattern, tableNamePattern, columnNamePattern));
}
std::unique_ptr<ResultSet> PooledConnection::getPrimaryKeys(const QString &catalog, const QString &schema,
                                                            const QString &table) {
    return leased(physical().getPrimaryKeys(catalog, schema, table));
}
std::unique_ptr<ResultSet> PooledConnection::getImportedKeys(const QString &catalog, const QString &schema,
                                                             const QString &table) {
    return leased(physical().getImportedKeys(catalog, schema, table));
}
std::unique_ptr<ResultSet> PooledConnection::getIndexInfo(const QString &catalog, const QString &schema,
                                                          const QString &table, bool unique, bool approximate) {
    return leased(physical().getIndexInfo(catalog, schema, table, unique, approximate));
}
std::unique_ptr<ResultSet> PooledConnection::getSchemaListing(Kind kind, const QString &catalog, const QString &schema,
                                                              const QStringList &tables) {
    // This class has the SchemaListings interface whatever driver lies behind it, so real support
    // can only be found out by asking the physical connection at call time. Without it, the error
    // names that driver.
    SchemaListings *listings = SchemaListings::of(physical());
    if (!listings)
        throw SchemaListings::unsupported(physical().getDriverName());
    return leased(listings->getSchemaListing(kind, catalog, schema, tables));
}

} // namespace palvorenth::db
