/*
 * Runs one database session over an ODBC connection handle, from login through transactions and
 * session settings to catalog queries. The constructor logs in through open(), which stores m_dbc
 * only on success; later work fetches it through handle(), which throws once the connection is
 * closed. Metadata calls allocate a statement, run an ODBC catalog function and copy the rows into
 * memory through catalogResult before the statement is freed. m_autoCommit decides whether closing
 * rolls back first, and m_readOnly is kept so that setCatalog can carry it over when it has to
 * replace the session with a new one.
 */
#include "db/drivers/odbc/OdbcConnection.h"

#include "db/DbError.h"
#include "db/SqlType.h"
#include "db/drivers/odbc/OdbcApi.h"
#include "db/drivers/odbc/OdbcDriver.h"
#include "db/drivers/odbc/OdbcPreparedStatement.h"
#include "db/drivers/odbc/OdbcResultSet.h"
#include "db/drivers/odbc/OdbcStatement.h"
#include "logging/Log.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace palvorenth::db {

namespace {

// Frees a statement handle on every way out of a scope. A throw that reads diagnostics from h
// builds its DbError before unwinding starts, so the handle is still alive at that point. It must
// not be copied, since both copies would free the same handle.
struct StmtGuard {
    SQLHSTMT h;
    ~StmtGuard() {
        if (h != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
};

// UTF-16 copy of an optional text for catalog functions; null stays null.
struct Wide {
    std::u16string text;
    bool null;
    explicit Wide(const QString &s) : text(s.toStdU16String()), null(s.isNull()) {}
    // A null pointer leaves the argument out, so the catalog function does not filter on it, while
    // an empty string is a real value: for a catalog or schema it selects objects that have none.
    // The pointer leads into text and is valid only while this object lives.
    SQLWCHAR *ptr() { return null ? nullptr : reinterpret_cast<SQLWCHAR *>(text.data()); }
    // Counted in UTF-16 units, not bytes, as the wide catalog functions expect.
    SQLSMALLINT len() const { return null ? 0 : static_cast<SQLSMALLINT>(text.size()); }
};

} // namespace

OdbcConnection::OdbcConnection(Params params) : m_params(std::move(params)) {
    open();
}

OdbcConnection::~OdbcConnection() {
    if (m_dbc != SQL_NULL_HDBC) {
        // With auto-commit off a transaction may still be open, and ODBC refuses to disconnect
        // during one, so it is rolled back first.
        if (!m_autoCommit)
            SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK);
        SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    }
}

// Logs in and sets m_dbc as the last step. When this throws, the constructor fails and the
// destructor does not run, so each failure path after the allocation has to see to the local
// handle itself.
void OdbcConnection::open() {
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!OdbcApi::ok(SQLAllocHandle(SQL_HANDLE_DBC, OdbcApi::environment(), &dbc)))
        throw DbError(QStringLiteral("Could not allocate an ODBC connection handle"), QStringLiteral("HY001"));
    // The login time-out only works if set before connecting. Zero or less sets neither attribute
    // and also selects the login without a worker thread below.
    if (m_params.loginTimeout > 0) {
        SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_params.loginTimeout)), 0);
        SQLSetConnectAttr(dbc, SQL_ATTR_CONNECTION_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_params.loginTimeout)), 0);
    }
    QString connection = OdbcDriver::connectionString(m_params.address, m_params.odbcDriver, m_params.user,
                                                      m_params.password, m_params.tlsOptions, m_params.loginTimeout);
    // Not every ODBC driver bounds the whole login by SQL_ATTR_LOGIN_TIMEOUT (MariaDB's waits for a
    // silent server's greeting indefinitely). The login therefore runs on its own thread and is given up
    // after the time-out; an abandoned attempt frees its handle when the driver finally returns.
    struct Attempt {
        // Guards the three fields below, which the waiting thread and the login thread both use.
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool abandoned = false;
        SQLRETURN rc = SQL_ERROR;
    };
    // Shared ownership keeps the state alive for whichever thread finishes last, as open() may
    // have thrown long before the driver returns.
    auto attempt = std::make_shared<Attempt>();
    // Captures by value only: after a time-out neither this object nor open()'s locals need exist
    // any more. It is mutable because the connection string is passed as a writable buffer and
    // overwritten afterwards.
    auto work = [attempt, dbc, wide = connection.toStdU16String()]() mutable {
        SQLWCHAR out[1024];
        SQLSMALLINT outLen = 0;
        const SQLRETURN rc =
            SQLDriverConnectW(dbc, nullptr, reinterpret_cast<SQLWCHAR *>(wide.data()),
                              static_cast<SQLSMALLINT>(wide.size()), out, 1024, &outLen, SQL_DRIVER_NOPROMPT);
        // The string was built with the password, so this copy is overwritten as soon as the
        // driver is done with it.
        std::fill(wide.begin(), wide.end(), u'\0');
        // Publishing the result and checking abandoned happen under one lock, so exactly one side
        // ends up responsible for dbc: this thread if the wait was given up, otherwise open().
        std::lock_guard lock(attempt->mutex);
        attempt->rc = rc;
        attempt->finished = true;
        if (attempt->abandoned) {
            if (OdbcApi::ok(rc))
                SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        attempt->done.notify_all();
    };
    // The lambda already holds its own converted copy, so the original can be blanked before the
    // login starts.
    connection.fill(QLatin1Char(' '));
    SQLRETURN rc = SQL_ERROR;
    if (m_params.loginTimeout > 0) {
        std::thread(std::move(work)).detach();
        std::unique_lock lock(attempt->mutex);
        // A loginTimeout of 10 waits 10.5 s, so a driver that keeps its own 10 s limit can still
        // return its own diagnostics first. The predicate also covers a login that finished before
        // the wait began.
        if (!attempt->done.wait_for(lock, std::chrono::seconds(m_params.loginTimeout) + std::chrono::milliseconds(500),
                                    [&] { return attempt->finished; })) {
            // Set with the lock held again after the wait. The handle must not be freed here
            // because the driver is still using it; the login thread frees it later.
            attempt->abandoned = true;
            throw DbError(QStringLiteral("Login to %1:%2 through ODBC driver '%3' timed out after %4 s")
                              .arg(m_params.address.host())
                              .arg(m_params.address.port())
                              .arg(m_params.odbcDriver)
                              .arg(m_params.loginTimeout),
                          QStringLiteral("HYT00"));
        }
        rc = attempt->rc;
    } else {
        // Runs on the calling thread and blocks until the driver returns. Nobody can abandon the
        // attempt here, so the handle stays with open().
        work();
        rc = attempt->rc;
    }
    if (!OdbcApi::ok(rc)) {
        // Diagnostics belong to the handle, so they have to be read before it is freed. The
        // password is passed along to be masked in the message.
        DbError e = OdbcApi::error(SQL_HANDLE_DBC, dbc, QString(), m_params.password);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        QString state = e.sqlState();
        // A missing or general state is replaced by a connection failure, so callers can recognise
        // it; a specific one such as 28000 for a rejected login is kept.
        if (state.isEmpty() || state == QLatin1String("HY000"))
            state = QLatin1String(SqlState::CONNECTION_FAILURE);
        // The driver manager itself reports IM002 when it finds no such driver or data source,
        // before any server is contacted.
        if (state == QLatin1String("IM002"))
            throw DbError(
                QStringLiteral("The ODBC driver '%1' is not installed: %2").arg(m_params.odbcDriver, e.message()),
                state);
        throw DbError(QStringLiteral("Could not connect through ODBC driver '%1' to %2:%3/%4: %5")
                          .arg(m_params.odbcDriver, m_params.address.host())
                          .arg(m_params.address.port())
                          .arg(m_params.address.database(), e.message()),
                      state, QString(), e.vendorCode());
    }
    m_dbc = dbc;
}

// The gate for code that needs a live session: after close() it throws a DbError instead of
// handing a null handle to ODBC.
SQLHDBC OdbcConnection::handle() const {
    if (m_dbc == SQL_NULL_HDBC)
        throw DbError(QStringLiteral("The connection is closed"), QLatin1String(SqlState::CONNECTION_DOES_NOT_EXIST));
    return m_dbc;
}

// The caller owns the returned handle and has to free it; the methods here do so with StmtGuard.
SQLHSTMT OdbcConnection::allocStatement() {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!OdbcApi::ok(SQLAllocHandle(SQL_HANDLE_STMT, handle(), &stmt)))
        throw error(QString());
    // Results are only ever read forwards; drivers that stream (MariaDB's with its no-cache option) do
    // so only for forward-only cursors, others fall back to a cached result for anything else.
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_CURSOR_FORWARD_ONLY)), 0);
    return stmt;
}

// Reads the connection handle's records only. Failures of a statement are recorded on the
// statement handle, which is why run() and the catalog methods call OdbcApi::error with their own
// handle.
DbError OdbcConnection::error(const QString &sql) const {
    return OdbcApi::error(SQL_HANDLE_DBC, m_dbc, sql, m_params.password);
}

// Executes a statement for its effect and ignores any rows. The text goes to the server as
// written, without parameters.
void OdbcConnection::run(const QString &sql) {
    StmtGuard g{allocStatement()};
    std::u16string w = sql.toStdU16String();
    const SQLRETURN rc = SQLExecDirectW(g.h, reinterpret_cast<SQLWCHAR *>(w.data()), static_cast<SQLINTEGER>(w.size()));
    // SQL_NO_DATA is a success here: ODBC 3 returns it for an UPDATE or DELETE that matched no
    // rows.
    if (!OdbcApi::ok(rc) && rc != SQL_NO_DATA)
        throw OdbcApi::error(SQL_HANDLE_STMT, g.h, sql, m_params.password);
}

// Can be called repeatedly. An uncommitted transaction is rolled back, not committed.
void OdbcConnection::close() {
    if (m_dbc == SQL_NULL_HDBC)
        return;
    if (!m_autoCommit)
        SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK);
    SQLDisconnect(m_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    // Cleared so that handle() throws from now on and the destructor does not free the handle a
    // second time.
    m_dbc = SQL_NULL_HDBC;
}

bool OdbcConnection::isValid(int timeoutSeconds) {
    Q_UNUSED(timeoutSeconds)
    if (m_dbc == SQL_NULL_HDBC)
        return false;
    // The attribute reflects what the driver last noticed. A dead answer is final, but a live one
    // may be out of date, so a real query follows.
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (OdbcApi::ok(SQLGetConnectAttr(m_dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) && dead == SQL_CD_TRUE)
        return false;
    try {
        // Oracle's SELECT traditionally needs a FROM clause, hence the one-row table DUAL.
        run(getDatabaseType() == DatabaseType::ORACLE ? QStringLiteral("SELECT 1 FROM DUAL")
                                                      : QStringLiteral("SELECT 1"));
        return true;
    } catch (const DbError &) {
        return false;
    }
}

// Sets the ODBC access mode on every engine, then the session default on PostgreSQL and MySQL. On
// those two the attribute's result is ignored, because run() throws if the session statement
// fails.
void OdbcConnection::setReadOnly(bool readOnly) {
    const SQLRETURN rc = SQLSetConnectAttr(
        handle(), SQL_ATTR_ACCESS_MODE,
        reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(readOnly ? SQL_MODE_READ_ONLY : SQL_MODE_READ_WRITE)), 0);
    // Most drivers take the attribute as a hint only; where the engine has a session setting, use it.
    switch (getDatabaseType()) {
    case DatabaseType::POSTGRESQL:
        run(readOnly ? QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY")
                     : QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE"));
        break;
    case DatabaseType::MYSQL:
        run(readOnly ? QStringLiteral("SET SESSION TRANSACTION READ ONLY")
                     : QStringLiteral("SET SESSION TRANSACTION READ WRITE"));
        break;
    default:
        // Without a session statement the attribute is all there is, so a refusal has to reach the
        // caller.
        if (!OdbcApi::ok(rc))
            throw error(QStringLiteral("SQL_ATTR_ACCESS_MODE"));
    }
    // Recorded only after success; setCatalog reads it to put a replacement session in the same
    // mode.
    m_readOnly = readOnly;
}

// Asking for the current mode does nothing. Switching from off to on makes ODBC commit the open
// transaction, so callers who want to discard their work must roll back first.
void OdbcConnection::setAutoCommit(bool autoCommit) {
    if (autoCommit == m_autoCommit)
        return;
    if (!OdbcApi::ok(SQLSetConnectAttr(
            handle(), SQL_ATTR_AUTOCOMMIT,
            reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(autoCommit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)),
            0)))
        throw error(QStringLiteral("SQL_ATTR_AUTOCOMMIT"));
    m_autoCommit = autoCommit;
}

// ODBC has no call to begin a transaction: with auto-commit off, the next statement after this one
// opens a new one.
void OdbcConnection::commit() {
    if (!OdbcApi::ok(SQLEndTran(SQL_HANDLE_DBC, handle(), SQL_COMMIT)))
        throw error(QStringLiteral("COMMIT"));
}

void OdbcConnection::rollback() {
    if (!OdbcApi::ok(SQLEndTran(SQL_HANDLE_DBC, handle(), SQL_ROLLBACK)))
        throw error(QStringLiteral("ROLLBACK"));
}

QString OdbcConnection::info(SQLUSMALLINT type) {
    SQLWCHAR buffer[512] = {};
    SQLSMALLINT len = 0;
    // Buffer size and len are both in bytes for this call.
    if (!OdbcApi::ok(SQLGetInfoW(handle(), type, buffer, sizeof buffer, &len)))
        throw error(QString());
    // Halving turns bytes into UTF-16 units: a len of 20 gives 10 characters. A longer value is
    // cut by the driver while len still reports its full size, hence the cap at 511, which leaves
    // out the terminator.
    return OdbcApi::fromWide(buffer, qMin<qsizetype>(len / 2, 511));
}

QString OdbcConnection::getCatalog() {
    SQLWCHAR buffer[512] = {};
    SQLINTEGER len = 0;
    // Drivers that do not support the attribute fall through to the database name from SQLGetInfo.
    if (OdbcApi::ok(SQLGetConnectAttrW(handle(), SQL_ATTR_CURRENT_CATALOG, buffer, sizeof buffer, &len)))
        return OdbcApi::fromWide(buffer, qMin<qsizetype>(len / 2, 511));
    return info(SQL_DATABASE_NAME);
}

// Switches the database in place where the driver can, otherwise by logging in again and taking
// over the new handle. An empty name or the current one changes nothing.
void OdbcConnection::setCatalog(const QString &catalog) {
    if (catalog.isEmpty() || catalog == getCatalog())
        return;
    std::u16string w = catalog.toStdU16String();
    // The length is in bytes here. The name is read back because success alone does not prove that
    // the driver switched.
    if (OdbcApi::ok(SQLSetConnectAttrW(handle(), SQL_ATTR_CURRENT_CATALOG, reinterpret_cast<SQLWCHAR *>(w.data()),
                                       static_cast<SQLINTEGER>(w.size() * sizeof(SQLWCHAR)))) &&
        getCatalog() == catalog)
        return;
    // Drivers without catalog switching (psqlODBC): open a session on that database and swap.
    if (!m_autoCommit)
        throw DbError(QStringLiteral("Cannot switch to database %1 inside an open transaction").arg(catalog),
                      QLatin1String(SqlState::ACTIVE_TRANSACTION));
    // Reached only with auto-commit on, since closing the old session would roll back uncommitted
    // work.
    QString url = m_params.address.url();
    const QString old = m_params.address.database();
    const qsizetype at = url.indexOf(QLatin1Char('/') + old, url.indexOf(QLatin1String("//")) + 2);
    if (at < 0)
        throw DbError(QStringLiteral("Cannot switch to database %1").arg(catalog),
                      QLatin1String(SqlState::FEATURE_NOT_SUPPORTED));
    url.replace(at + 1, old.size(), catalog);
    Params next = m_params;
    next.address = ConnectionAddress::parse(url);
    // The new login comes before close(), so if it throws, this connection keeps its old session
    // and parameters.
    OdbcConnection other(next);
    // Read-only mode has to be set again on the new session. Auto-commit needs no such step: it is
    // on here, and ODBC connections start with it on.
    if (m_readOnly)
        other.setReadOnly(true);
    // Disconnecting also drops the statements allocated on the old handle, so none may be in use
    // across a switch.
    close();
    m_dbc = other.m_dbc;
    // Without this, other's destructor would disconnect the session just taken over.
    other.m_dbc = SQL_NULL_HDBC;
    // Later switches build their URL from the new address.
    m_params = next;
}

QString OdbcConnection::getSchema() {
    QString sql;
    switch (getDatabaseType()) {
    case DatabaseType::POSTGRESQL:
        sql = QStringLiteral("SELECT current_schema()");
        break;
    case DatabaseType::SQL_SERVER:
        sql = QStringLiteral("SELECT SCHEMA_NAME()");
        break;
    case DatabaseType::ORACLE:
        sql = QStringLiteral("SELECT SYS_CONTEXT('USERENV', 'CURRENT_SCHEMA') FROM DUAL");
        break;
    case DatabaseType::MYSQL:
        // MySQL has no schema level below the database, so the answer is a null string and no
        // query is sent.
        return QString();
    }
    OdbcStatement st(*this);
    auto rs = st.executeQuery(sql);
    return rs->next() ? rs->getString(1) : QString();
}

// Combines what was requested (level) with what the server says about this session. When there is
// no query for the engine, no row or an error, known is not set, and callers must not read that as
// unencrypted.
TlsState OdbcConnection::getTlsState() {
    TlsState state;
    state.level = m_params.tls;
    const QString sql = OdbcTlsOptions::encryptionQuery(getDatabaseType());
    if (isClosed() || sql.isEmpty())
        return state;
    try {
        OdbcStatement st(*this);
        auto rs = st.executeQuery(sql);
        if (!rs->next())
            return state;
        const QString answer = rs->getString(1).trimmed().toLower();
        state.known = true;
        // Engines write a true value differently, so three spellings count after trimming and
        // lowering. Another answer means the session is known to be unencrypted.
        state.encrypted =
            answer == QLatin1String("1") || answer == QLatin1String("t") || answer == QLatin1String("true");
    } catch (const DbError &) {
        // A login without the right to read the server's session view: the state stays unknown.
        return state;
    }
    // The drivers refuse the login when a check they were asked for fails.
    state.verified = state.encrypted && m_params.tls.verifies();
    // Only the strictest mode includes the host name check, so a mode that verifies just the
    // certificate leaves this false.
    state.nameVerified = state.encrypted && m_params.tls == TlsMode::VERIFY_FULL;
    return state;
}

QString OdbcConnection::getDatabaseProductName() {
    const QString name = info(SQL_DBMS_NAME);
    if (getDatabaseType() == DatabaseType::MYSQL) {
        // MySQL-protocol drivers report "MySQL" for both servers; the server's version text tells them apart.
        OdbcStatement st(*this);
        auto rs = st.executeQuery(QStringLiteral("SELECT VERSION()"));
        // A version text such as 10.11.6-MariaDB gives MariaDB, while 8.0.36 gives MySQL.
        const bool maria = rs->next() && rs->getString(1).contains(QLatin1String("MariaDB"), Qt::CaseInsensitive);
        return maria ? QStringLiteral("MariaDB") : QStringLiteral("MySQL");
    }
    return name;
}

QString OdbcConnection::getDatabaseProductVersion() {
    return info(SQL_DBMS_VER);
}

int OdbcConnection::getDatabaseMajorVersion() {
    // Takes the first pair of numbers joined by a dot: 08.04.0001 gives major 8 here and minor 4
    // in the method below, as toInt drops leading zeros. Without such a pair both return 0.
    static const QRegularExpression digits(QStringLiteral("(\\d+)\\.(\\d+)"));
    const auto m = digits.match(getDatabaseProductVersion());
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

int OdbcConnection::getDatabaseMinorVersion() {
    static const QRegularExpression digits(QStringLiteral("(\\d+)\\.(\\d+)"));
    const auto m = digits.match(getDatabaseProductVersion());
    return m.hasMatch() ? m.captured(2).toInt() : 0;
}

std::unique_ptr<Statement> OdbcConnection::createStatement() {
    // Called only for its check, so that a closed connection fails here and not at the first
    // execution.
    handle();
    return std::make_unique<OdbcStatement>(*this);
}

std::unique_ptr<PreparedStatement> OdbcConnection::prepareStatement(const QString &sql) {
    return std::make_unique<OdbcPreparedStatement>(*this, sql);
}

// --- Metadata ----------------------------------------------------------------------------------------

std::unique_ptr<MemoryResultSet> OdbcConnection::catalogResult(SQLHSTMT stmt, const QStringList &names,
                                                               int dataTypeColumn, int typeNameColumn) {
    // Copies a catalog function's cursor into memory, because the callers' StmtGuard frees the
    // statement as they return. The names replace the driver's by position, so each list must
    // follow the order ODBC defines; driver columns beyond the list are dropped.
    OdbcResultSet rs(stmt, false, QString(), nationalWide(), utf8Text());
    std::vector<MemoryResultSet::Column> columns;
    for (int c = 1; c <= names.size() && c <= rs.getColumnCount(); ++c)
        columns.push_back({names[c - 1], rs.getColumnType(c), rs.getColumnTypeName(c)});
    auto out = std::make_unique<MemoryResultSet>(std::move(columns));
    while (rs.next()) {
        std::vector<Value> row;
        for (int c = 1; c <= out->getColumnCount(); ++c) {
            const Value &v = rs.getValue(c);
            // Drivers differ in the integer width of numeric catalog columns; keep them integers.
            row.push_back(v.kind() == Value::Kind::Decimal ? Value::fromInt(v.toInt()) : v);
        }
        // Both column arguments count from 1, and 0 means absent. The ODBC code is replaced by the
        // generic one, using the type name to recognise LOBs: SQL_WVARCHAR becomes VARCHAR unless
        // the engine has national types.
        if (dataTypeColumn > 0 && dataTypeColumn <= out->getColumnCount()) {
            const QString typeName =
                typeNameColumn > 0 ? row[static_cast<size_t>(typeNameColumn - 1)].toString() : QString();
            row[static_cast<size_t>(dataTypeColumn - 1)] = Value::fromInt(OdbcApi::sqlType(
                static_cast<int>(row[static_cast<size_t>(dataTypeColumn - 1)].toInt()), typeName, nationalWide()));
        }
        out->addRow(std::move(row));
    }
    return out;
}

std::unique_ptr<ResultSet> OdbcConnection::getTables(const QString &catalog, const QString &schemaPattern,
                                                     const QString &tableNamePattern, const QStringList &types) {
    StmtGuard g{allocStatement()};
    Wide cat(catalog), sch(schemaPattern), tab(tableNamePattern.isNull() ? QStringLiteral("%") : tableNamePattern);
    QStringList quoted;
    // ODBC takes the types as one list of quoted names: TABLE and VIEW become 'TABLE','VIEW'. An
    // empty list is passed as null, which means no filter by type.
    for (const QString &t : types)
        quoted << QLatin1Char('\'') + t + QLatin1Char('\'');
    Wide typ(types.isEmpty() ? QString() : quoted.join(QLatin1Char(',')));
    if (!OdbcApi::ok(
            SQLTablesW(g.h, cat.ptr(), cat.len(), sch.ptr(), sch.len(), tab.ptr(), tab.len(), typ.ptr(), typ.len())))
        throw OdbcApi::error(SQL_HANDLE_STMT, g.h, QStringLiteral("SQLTables"));
    return catalogResult(g.h,
                         {QStringLiteral("TABLE_CAT"), QStringLiteral("TABLE_SCHEM"), QStringLiteral("TABLE_NAME"),
                          QStringLiteral("TABLE_TYPE"), QStringLiteral("REMARKS")},
                         0, 0);
}

std::unique_ptr<ResultSet> OdbcConnection::getColumns(const QString &catalog, const QString &schemaPattern,
                                                      const QString &tableNamePattern,
                                                      const QString &columnNamePattern) {
    // Filled in an inner block so that the catalog statement is freed before the queries below
    // run; some drivers allow only one active statement per connection.
    std::unique_ptr<MemoryResultSet> rs;
    {
        StmtGuard g{allocStatement()};
        Wide cat(catalog), sch(schemaPattern), tab(tableNamePattern.isNull() ? QStringLiteral("%") : tableNamePattern),
            col(columnNamePattern.isNull() ? QStringLiteral("%") : columnNamePattern);
        if (!OdbcApi::ok(SQLColumnsW(g.h, cat.ptr(), cat.len(), sch.ptr(), sch.len(), tab.ptr(), tab.len(), col.ptr(),
                                     col.len())))
            throw OdbcApi::error(SQL_HANDLE_STMT, g.h, QStringLiteral("SQLColumns"));
        // ODBC's 18 columns in their fixed order, under the names callers read.
        rs = catalogResult(
            g.h,
            {QStringLiteral("TABLE_CAT"), QStringLiteral("TABLE_SCHEM"), QStringLiteral("TABLE_NAME"),
             QStringLiteral("COLUMN_NAME"), QStringLiteral("DATA_TYPE"), QStringLiteral("TYPE_NAME"),
             QStringLiteral("COLUMN_SIZE"), QStringLiteral("BUFFER_LENGTH"), QStringLiteral("DECIMAL_DIGITS"),
             QStringLiteral("NUM_PREC_RADIX"), QStringLiteral("NULLABLE"), QStringLiteral("REMARKS"),
             QStringLiteral("COLUMN_DEF"), QStringLiteral("SQL_DATA_TYPE"), QStringLiteral("SQL_DATETIME_SUB"),
             QStringLiteral("CHAR_OCTET_LENGTH"), QStringLiteral("ORDINAL_POSITION"), QStringLiteral("IS_NULLABLE")},
            5, 6);
    }
    // Which columns are generated, and from which expression: ODBC does not say, the engine's catalogue does.
    QHash<QString, QString> generated;
    // IS_GENERATEDCOLUMN answers YES or NO only once a catalogue query has succeeded.
    bool known = false;
    // The rows are one per column, so the set reduces them to one query per table. A key joins
    // schema, table and catalog in that order with a control character that is not expected in
    // names; splitting it gives parts[0] to parts[2].
    QSet<QString> tables;
    for (auto &row : rs->rows())
        tables.insert(row[1].toString() + QLatin1Char('\x1f') + row[2].toString() + QLatin1Char('\x1f') +
                      row[0].toString());
    for (const QString &key : std::as_const(tables)) {
        const QStringList parts = key.split(QLatin1Char('\x1f'));
        QString sql;
        switch (getDatabaseType()) {
        case DatabaseType::POSTGRESQL:
            sql = QStringLiteral("SELECT column_name, generation_expression FROM information_schema.columns "
                                 "WHERE table_schema = ? AND table_name = ? AND is_generated = 'ALWAYS'");
            break;
        case DatabaseType::MYSQL:
            sql = QStringLiteral("SELECT COLUMN_NAME, GENERATION_EXPRESSION FROM information_schema.COLUMNS "
                                 "WHERE TABLE_SCHEMA = ? AND TABLE_NAME = ? "
                                 "AND (EXTRA LIKE '%GENERATED%' OR EXTRA IN ('VIRTUAL', 'PERSISTENT', 'STORED'))");
            break;
        case DatabaseType::SQL_SERVER:
            // Joins sys.tables, so computed columns are looked up for tables and not for views.
            sql = QStringLiteral("SELECT c.name, c.definition FROM sys.computed_columns c JOIN sys.tables t ON "
                                 "t.object_id = c.object_id "
                                 "JOIN sys.schemas s ON s.schema_id = t.schema_id WHERE s.name = ? AND t.name = ?");
            break;
        case DatabaseType::ORACLE:
            // For a virtual column Oracle keeps the expression in DATA_DEFAULT.
            sql =
                QStringLiteral("SELECT COLUMN_NAME, DATA_DEFAULT FROM ALL_TAB_COLS WHERE OWNER = ? AND TABLE_NAME = ? "
                               "AND VIRTUAL_COLUMN = 'YES'");
            break;
        }
        // Caught per table, so one that cannot be read does not lose the others' results.
        try {
            OdbcPreparedStatement ps(*this, sql);
            // MySQL's information_schema calls the database TABLE_SCHEMA, while the ODBC rows
            // carry it as the catalog, hence parts[2].
            ps.setString(1, getDatabaseType() == DatabaseType::MYSQL ? parts[2] : parts[0]);
            ps.setString(2, parts[1]);
            auto g = ps.executeQuery();
            while (g->next()) {
                // Schema, table and column, in the same form as the lookup below. It uses parts[0]
                // on MySQL too, because the lookup takes the row's own schema value.
                generated.insert(parts[0] + QLatin1Char('\x1f') + parts[1] + QLatin1Char('\x1f') + g->getString(1),
                                 g->getString(2));
            }
            known = true;
        } catch (const DbError &e) {
            // Without rights on the catalogue the flag stays unknown.
            qCDebug(logDb).noquote() << "Generated columns of" << parts[1] << "not readable:" << e.message();
        }
    }
    auto out = MemoryResultSet::withColumns(
        {QStringLiteral("TABLE_CAT"), QStringLiteral("TABLE_SCHEM"), QStringLiteral("TABLE_NAME"),
         QStringLiteral("COLUMN_NAME"), QStringLiteral("DATA_TYPE"), QStringLiteral("TYPE_NAME"),
         QStringLiteral("COLUMN_SIZE"), QStringLiteral("DECIMAL_DIGITS"), QStringLiteral("NUM_PREC_RADIX"),
         QStringLiteral("NULLABLE"), QStringLiteral("REMARKS"), QStringLiteral("COLUMN_DEF"),
         QStringLiteral("ORDINAL_POSITION"), QStringLiteral("IS_NULLABLE"), QStringLiteral("IS_AUTOINCREMENT"),
         QStringLiteral("IS_GENERATEDCOLUMN")});
    for (auto &r : rs->rows()) {
        const auto expression = generated.constFind(r[1].toString() + QLatin1Char('\x1f') + r[2].toString() +
                                                    QLatin1Char('\x1f') + r[3].toString());
        const bool isGenerated = expression != generated.constEnd();
        // Index 12 is COLUMN_DEF, as rows count from 0 while the ODBC columns count from 1.
        Value def = r[12];
        // A generated column's "default" is its expression, as the native drivers report it.
        if (isGenerated)
            def = expression->isEmpty() ? Value::null(SqlType::VARCHAR) : Value::text(expression->trimmed());
        // Tests the driver's default, not def, which may hold an expression by now. A PostgreSQL
        // serial column has nextval('orders_id_seq'::regclass) there and gives YES.
        const QString autoInc =
            r[12].toString().startsWith(QLatin1String("nextval(")) ? QStringLiteral("YES") : QStringLiteral("NO");
        // The order must match the header above. Of the 18 ODBC columns, indexes 7, 13, 14 and 15
        // are left out and two computed ones are added, which makes 16.
        out->addRow({r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[8], r[9], r[10], r[11], def, r[16], r[17],
                     Value::text(autoInc),
                     Value::text(known ? (isGenerated ? QStringLiteral("YES") : QStringLiteral("NO"))
                                       : QString(QLatin1String("")))});
    }
    return out;
}

std::unique_ptr<ResultSet> OdbcConnection::getPrimaryKeys(const QString &catalog, const QString &schema,
                                                          const QString &table) {
    StmtGuard g{allocStatement()};
    // These are exact names, not patterns, so a null table is not widened to % as in getTables.
    Wide cat(catalog), sch(schema), tab(table);
    if (!OdbcApi::ok(SQLPrimaryKeysW(g.h, cat.ptr(), cat.len(), sch.ptr(), sch.len(), tab.ptr(), tab.len())))
        throw OdbcApi::error(SQL_HANDLE_STMT, g.h, QStringLiteral("SQLPrimaryKeys"));
    auto rs = catalogResult(g.h,
                            {QStringLiteral("TABLE_CAT"), QStringLiteral("TABLE_SCHEM"), QStringLiteral("TABLE_NAME"),
                             QStringLiteral("COLUMN_NAME"), QStringLiteral("KEY_SEQ"), QStringLiteral("PK_NAME")},
                            0, 0);
    // Puts the key columns in key order, whatever order the driver returned: a key on (b, a)
    // yields b with KEY_SEQ 1, then a with 2.
    std::stable_sort(rs->rows().begin(), rs->rows().end(),
                     [](const auto &a, const auto &b) { return a[4].toInt() < b[4].toInt(); });
    return rs;
}

std::unique_ptr<ResultSet> OdbcConnection::getImportedKeys(const QString &catalog, const QString &schema,
                                                           const QString &table) {
    StmtGuard g{allocStatement()};
    Wide cat(catalog), sch(schema), tab(table);
    // The first three name pairs describe the referenced table and stay empty; the last three name
    // the table that holds the foreign keys. Filling the first group instead would list the keys
    // that point at this table.
    if (!OdbcApi::ok(SQLForeignKeysW(g.h, nullptr, 0, nullptr, 0, nullptr, 0, cat.ptr(), cat.len(), sch.ptr(),
                                     sch.len(), tab.ptr(), tab.len())))
        throw OdbcApi::error(SQL_HANDLE_STMT, g.h, QStringLiteral("SQLForeignKeys"));
    return catalogResult(g.h,
                         {QStringLiteral("PKTABLE_CAT"), QStringLiteral("PKTABLE_SCHEM"),
                          QStringLiteral("PKTABLE_NAME"), QStringLiteral("PKCOLUMN_NAME"),
                          QStringLiteral("FKTABLE_CAT"), QStringLiteral("FKTABLE_SCHEM"),
                          QStringLiteral("FKTABLE_NAME"), QStringLiteral("FKCOLUMN_NAME"), QStringLiteral("KEY_SEQ"),
                          QStringLiteral("UPDATE_RULE"), QStringLiteral("DELETE_RULE"), QStringLiteral("FK_NAME"),
                          QStringLiteral("PK_NAME"), QStringLiteral("DEFERRABILITY")},
                         0, 0);
}

std::unique_ptr<ResultSet> OdbcConnection::getIndexInfo(const QString &catalog, const QString &schema,
                                                        const QString &table, bool unique, bool approximate) {
    StmtGuard g{allocStatement()};
    Wide cat(catalog), sch(schema), tab(table);
    // SQL_QUICK returns cardinality and pages only if they are readily available, while SQL_ENSURE
    // asks for current figures and can cost the server more work.
    if (!OdbcApi::ok(SQLStatisticsW(g.h, cat.ptr(), cat.len(), sch.ptr(), sch.len(), tab.ptr(), tab.len(),
                                    unique ? SQL_INDEX_UNIQUE : SQL_INDEX_ALL, approximate ? SQL_QUICK : SQL_ENSURE)))
        throw OdbcApi::error(SQL_HANDLE_STMT, g.h, QStringLiteral("SQLStatistics"));
    auto rs =
        catalogResult(g.h,
                      {QStringLiteral("TABLE_CAT"), QStringLiteral("TABLE_SCHEM"), QStringLiteral("TABLE_NAME"),
                       QStringLiteral("NON_UNIQUE"), QStringLiteral("INDEX_QUALIFIER"), QStringLiteral("INDEX_NAME"),
                       QStringLiteral("TYPE"), QStringLiteral("ORDINAL_POSITION"), QStringLiteral("COLUMN_NAME"),
                       QStringLiteral("ASC_OR_DESC"), QStringLiteral("CARDINALITY"), QStringLiteral("PAGES"),
                       QStringLiteral("FILTER_CONDITION")},
                      0, 0);
    // Table statistics rows (TYPE 0) carry no index.
    auto &rows = rs->rows();
    // Index 6 is TYPE and 5 is INDEX_NAME. The remaining rows keep their order, so the columns of
    // an index stay in sequence.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [](const auto &r) { return r[6].toInt() == SQL_TABLE_STAT || r[5].isNull(); }),
               rows.end());
    // ODBC delivers NON_UNIQUE as a small integer; callers get a boolean. This runs after the
    // removal because table statistics rows have a null there.
    for (auto &r : rows)
        r[3] = Value::fromBool(r[3].toBool());
    return rs;
}

} // namespace palvorenth::db
