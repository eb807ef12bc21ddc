/*
 * Opens and drives one session with a MySQL or MariaDB server through Connector/C, and answers
 * questions about its tables, columns, keys and indexes from information_schema. The raw handle
 * m_mysql is shared by everything made from the connection, and the protocol carries one command
 * at a time, so prepareForCommand ends the active result before new work is sent. Metadata calls
 * build an SQL template with numbered placeholders, and listing fills it, runs it and copies the
 * rows into a MemoryResultSet that no longer needs the server. Failures of the client library are
 * turned into DbError with an SQLSTATE, the server's code and, where there is one, the statement.
 */
#include "db/drivers/mysql/MySqlConnection.h"

#include "db/SqlType.h"
#include "db/drivers/mysql/MySqlPreparedStatement.h"
#include "db/drivers/mysql/MySqlResultSet.h"
#include "db/drivers/mysql/MySqlStatement.h"
#include "db/drivers/mysql/MySqlTypes.h"

#include <QHash>
#include <QRegularExpression>
#include <errmsg.h>
#include <mysqld_error.h>

namespace palvorenth::db {

namespace {

// Frees a stored result when the scope is left by an exception. Setting r to null hands the result
// on, and the destructor then does nothing.
struct ResultGuard {
    MYSQL_RES *r;
    ~ResultGuard() {
        if (r)
            mysql_free_result(r);
    }
};

// Turns a value into an SQL literal: a null string becomes the bare word NULL, anything else a
// quoted and escaped string, so an empty string gives '' and not NULL. The connection is needed
// because escaping depends on its character set and on whether the server treats the backslash as
// an escape.
QString literal(MYSQL *m, const QString &value) {
    if (value.isNull())
        return QStringLiteral("NULL");
    const QByteArray utf8 = value.toUtf8();
    // In the worst case every byte gets a backslash, and the client library also writes a closing
    // zero: 5 bytes of input need 5 * 2 + 1 = 11. The returned length leaves that zero out, so
    // truncate drops it together with the unused rest.
    QByteArray out(utf8.size() * 2 + 1, Qt::Uninitialized);
    const unsigned long n =
        mysql_real_escape_string(m, out.data(), utf8.constData(), static_cast<unsigned long>(utf8.size()));
    out.truncate(static_cast<qsizetype>(n));
    return QLatin1Char('\'') + QString::fromUtf8(out) + QLatin1Char('\'');
}

} // namespace

namespace {

// Connector/C's options for one level. A CA file makes it check the certificate chain;
// VERIFY_SERVER_CERT adds the host name. prefer asks for TLS without checking and falls back to a
// plain session when the server offers none (see connectOnce).
void applyTls(MYSQL *m, TlsMode level, const QString &caFile) {
    // PREFER is enforced as well. Without that a server lacking TLS would be accepted silently;
    // with it the attempt fails in a way isTlsFailure recognises, and the constructor decides
    // about the plain second attempt.
    my_bool enforce = level >= TlsMode::PREFER ? 1 : 0;
    mysql_optionsv(m, MYSQL_OPT_SSL_ENFORCE, &enforce);
    my_bool verify = level == TlsMode::VERIFY_FULL ? 1 : 0;
    mysql_optionsv(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
    if (level.verifies() && !caFile.isEmpty()) {
        const QByteArray ca = caFile.toLocal8Bit();
        mysql_optionsv(m, MYSQL_OPT_SSL_CA, ca.constData());
    }
}

// The constructor uses this for two things: to decide whether PREFER may try again without TLS,
// and to add the TLS level to the error text. Other failures, such as a refused password, must not
// match, or they would cause a second login attempt.
bool isTlsFailure(unsigned int code) {
    return code == CR_SSL_CONNECTION_ERROR;
}

} // namespace

// Makes one attempt at one TLS level. On success the caller owns the returned handle; on failure
// the result is null, the handle is already closed, and code, message and state describe the
// reason. Only running out of memory throws from here, so that the constructor can look at a
// failure and try again.
MYSQL *MySqlConnection::connectOnce(const Params &p, TlsMode level, unsigned int &code, QString &message,
                                    QString &state) {
    MYSQL *m = mysql_init(nullptr);
    if (!m)
        throw DbError(QStringLiteral("Out of memory opening a MySQL connection"),
                      QLatin1String(SqlState::CONNECTION_FAILURE));
    // Zero or less sets no limit here and leaves the client library's own connect timeout in
    // force.
    if (p.loginTimeout > 0) {
        const unsigned int t = static_cast<unsigned int>(p.loginTimeout);
        mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &t);
    }
    // TCP, as the address says host and port (Connector/C would take "localhost" for the local socket, where
    // no certificate names the host), unless the address names a socket file.
    const unsigned int protocol = p.socket.isEmpty() ? MYSQL_PROTOCOL_TCP : MYSQL_PROTOCOL_SOCKET;
    mysql_optionsv(m, MYSQL_OPT_PROTOCOL, &protocol);
    mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    applyTls(m, level, p.tlsCaFile);
    // The server may not make this client read local files.
    unsigned int localInfile = 0;
    mysql_optionsv(m, MYSQL_OPT_LOCAL_INFILE, &localInfile);
    // The encoded copies are named variables because mysql_real_connect receives bare pointers
    // into them, which must stay valid until it returns. The socket is a file path and so uses the
    // local encoding rather than UTF-8.
    const QByteArray host = p.host.toUtf8();
    const QByteArray user = p.user.toUtf8();
    const QByteArray password = p.password.toUtf8();
    const QByteArray db = p.database.toUtf8();
    const QByteArray socket = p.socket.toLocal8Bit();
    // The options above only count if they are set before this call. An empty database name is
    // passed as null, which opens the session with no database selected. CLIENT_FOUND_ROWS makes
    // an UPDATE report the rows it matched rather than those it changed, and the two MULTI flags
    // allow one text to yield several results, which run therefore reads to the end.
    if (mysql_real_connect(m, host.constData(), user.constData(), password.constData(),
                           db.isEmpty() ? nullptr : db.constData(), static_cast<unsigned int>(p.port),
                           socket.isEmpty() ? nullptr : socket.constData(),
                           CLIENT_MULTI_STATEMENTS | CLIENT_MULTI_RESULTS | CLIENT_FOUND_ROWS))
        return m;
    // The error texts belong to the handle, so they are copied out before mysql_close releases it.
    message = QString::fromUtf8(mysql_error(m));
    code = mysql_errno(m);
    state = QString::fromLatin1(mysql_sqlstate(m));
    mysql_close(m);
    return nullptr;
}

// Either leaves an open session with its settings applied or throws. The steps build on each
// other: connect, learn what the server is and can do, then send the session settings, whose names
// differ between MariaDB and MySQL.
MySqlConnection::MySqlConnection(const Params &p) : m_url(p.url), m_user(p.user), m_tls(p.tls) {
    // allowPublicKeyRetrieval: Connector/C fetches the server's RSA key for caching_sha2_password by itself.
    Q_UNUSED(p.allowPublicKeyRetrieval)
    // Connector/C checks a chain only against a CA file it is given; without one, verify-ca would check
    // nothing. (verify-full checks against the default trust store.)
    if (p.tls == TlsMode::VERIFY_CA && p.tlsCaFile.isEmpty())
        throw DbError(QStringLiteral("TLS verify-ca needs a CA file for MySQL/MariaDB at %1:%2 (give one, or use "
                                     "verify-full to check against the system's trust store)")
                          .arg(p.host)
                          .arg(p.port),
                      QLatin1String(SqlState::CONNECTION_FAILURE));
    unsigned int code = 0;
    QString message;
    QString state;
    MYSQL *m = connectOnce(p, p.tls, code, message, state);
    // Only PREFER falls back. The stricter levels keep their failure, and a successful second
    // attempt leaves m_tls at PREFER, so getTlsState has to ask the session itself whether it is
    // encrypted. If the second attempt fails too, its code and message replace those of the first.
    if (!m && p.tls == TlsMode::PREFER && isTlsFailure(code)) {
        // prefer: a server that offers no TLS gets a plain session, as libpq's prefer does.
        m = connectOnce(p, TlsMode::OFF, code, message, state);
    }
    if (!m) {
        // An empty or general SQLSTATE says nothing about the cause, so it becomes a connection
        // failure; a more specific one from the server is kept. The two server codes below then
        // set their own state whatever was chosen here.
        if (state.isEmpty() || state == QLatin1String("HY000") || state == QLatin1String("00000"))
            state = QLatin1String(SqlState::CONNECTION_FAILURE);
        if (code == ER_ACCESS_DENIED_ERROR)
            state = QStringLiteral("28000");
        if (code == ER_BAD_DB_ERROR)
            state = QStringLiteral("42000");
        if (message.contains(QLatin1String("initial communication packet")) ||
            message.contains(QLatin1String("timed out"), Qt::CaseInsensitive))
            message = QStringLiteral("Login timed out after %1 s: %2").arg(p.loginTimeout).arg(message);
        if (isTlsFailure(code))
            message += QStringLiteral(" (TLS %1)").arg(p.tls.name());
        throw DbError(QStringLiteral("Could not connect to MySQL/MariaDB at %1:%2/%3: %4")
                          .arg(p.host)
                          .arg(p.port)
                          .arg(p.database, message),
                      state, QString(), static_cast<int>(code));
    }
    // Set before the first run, which takes the handle from this member, as does error when it
    // builds an exception.
    m_mysql = m;
    unsigned long caps = 0;
    unsigned long extCaps = 0;
    mariadb_get_infov(m, MARIADB_CONNECTION_SERVER_CAPABILITIES, &caps);
    mariadb_get_infov(m, MARIADB_CONNECTION_EXTENDED_SERVER_CAPABILITIES, &extCaps);
    // MariaDB servers leave the CLIENT_MYSQL bit unset and announce their own abilities in a
    // separate extended word. The bulk flag is defined as a bit of the combined 64-bit value,
    // while the extended word holds only the upper half, hence the shift by 32 before the test.
    m_bulk = !(caps & CLIENT_MYSQL) && (extCaps & (MARIADB_CLIENT_STMT_BULK_OPERATIONS >> 32));
    // Decided from the version text. It selects the variable names and units used below and in
    // prepareForCommand, as well as the reported product name.
    m_mariaDb = QString::fromUtf8(mysql_get_server_info(m)).contains(QLatin1String("MariaDB"), Qt::CaseInsensitive);
    // Recursive queries (rules that follow a key cycle to its fixed point) run to their end: MariaDB would cut
    // them at 1000 iterations and return what it had with only a warning, MySQL stop them with an error. Their
    // own UNION ends them. A server without the setting (older than recursive queries) keeps its session.
    try {
        run(m_mariaDb ? QStringLiteral("SET SESSION max_recursive_iterations = 4294967295")
                      : QStringLiteral("SET SESSION cte_max_recursion_depth = 4294967295"));
    } catch (const DbError &) {
    }
    try {
        if (!p.timeZone.isEmpty()) {
            // Named zones work only where the server's time zone tables have been loaded, whereas
            // an offset always does. So "UTC" in any letter case is sent as +00:00, and other
            // names go through unchanged and may be refused.
            const QString zone = p.timeZone.compare(QLatin1String("UTC"), Qt::CaseInsensitive) == 0
                                     ? QStringLiteral("+00:00")
                                     : p.timeZone;
            run(QStringLiteral("SET time_zone = %1").arg(literal(m, zone)));
        }
    } catch (...) {
        // A constructor that throws never gets its destructor run, so the handle must be closed
        // here. Unlike the recursion setting above, a refused time zone ends the connection
        // attempt: times would otherwise be read in a zone nobody asked for.
        mysql_close(m);
        m_mysql = nullptr;
        throw;
    }
}

// The active result is finished first, while the handle it reads from still exists. After close
// both members are null and nothing is left to do.
MySqlConnection::~MySqlConnection() {
    if (m_active)
        m_active->finish();
    if (m_mysql)
        mysql_close(m_mysql);
}

// Reports what was asked for next to what the session really has. A closed connection gives the
// level alone, with known left as it was initialised.
TlsState MySqlConnection::getTlsState() {
    TlsState state;
    state.level = m_tls;
    if (!m_mysql)
        return state;
    state.known = true;
    const char *cipher = mysql_get_ssl_cipher(m_mysql);
    // The client library returns no cipher name for a plain session, so a PREFER connection that
    // fell back shows level PREFER with encrypted false.
    state.encrypted = cipher != nullptr;
    // Connector/C refuses the connection when a check it was asked for fails.
    state.verified = state.encrypted && m_tls.verifies();
    state.nameVerified = state.encrypted && m_tls == TlsMode::VERIFY_FULL;
    if (cipher)
        state.detail = QString::fromLatin1(cipher);
    return state;
}

// The gate for use of the raw handle: after close it throws instead of handing a null pointer to
// the client library.
MYSQL *MySqlConnection::handle() const {
    if (!m_mysql)
        throw DbError(QStringLiteral("The connection is closed"), QLatin1String(SqlState::CONNECTION_DOES_NOT_EXIST));
    return m_mysql;
}

// Reads the last error stored on the handle, so it must be called straight after the failing call;
// another command in between would overwrite the code and the text.
DbError MySqlConnection::error(const QString &sql) const {
    const unsigned int code = mysql_errno(m_mysql);
    QString state = QString::fromLatin1(mysql_sqlstate(m_mysql));
    // A lost connection is detected by the client, which reports it with the general state HY000.
    // Giving it 08S01 lets callers tell a dead link from a failed statement by the SQLSTATE alone.
    if (code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST)
        state = QStringLiteral("08S01");
    return DbError(QString::fromUtf8(mysql_error(m_mysql)), state, sql, static_cast<int>(code));
}

// Prepared statements keep their own error, separate from the connection's, so failures of
// mysql_stmt calls must be read here and not through error. The lost connection codes are mapped
// in the same way.
DbError MySqlConnection::statementError(MYSQL_STMT *stmt, const QString &sql) {
    const unsigned int code = mysql_stmt_errno(stmt);
    QString state = QString::fromLatin1(mysql_stmt_sqlstate(stmt));
    if (code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST)
        state = QStringLiteral("08S01");
    return DbError(QString::fromUtf8(mysql_stmt_error(stmt)), state, sql, static_cast<int>(code));
}

// Sends a text and throws away whatever it returns. It does not call prepareForCommand, since that
// method itself uses run to set the timeout; callers have to make sure no result is still being
// read.
void MySqlConnection::run(const QString &sql) {
    MYSQL *m = handle();
    const QByteArray text = sql.toUtf8();
    if (mysql_real_query(m, text.constData(), static_cast<unsigned long>(text.size())) != 0)
        throw error(sql);
    int status = 0;
    // Every result must be fetched, or the next command on this handle fails as out of sync.
    // mysql_next_result gives 0 when another result is ready, -1 after the last one and a positive
    // number on an error, so the loop continues only on 0.
    do {
        if (MYSQL_RES *r = mysql_store_result(m))
            mysql_free_result(r);
        else if (mysql_field_count(m) != 0)
            throw error(sql);
        status = mysql_next_result(m);
        if (status > 0)
            throw error(sql);
    } while (status == 0);
}

// Call before sending a command: it throws on a closed connection, finishes the active result and
// brings the server's time limit in line. Methods with no timeout of their own pass
// m_sessionTimeout, which leaves the limit alone and saves a round trip.
void MySqlConnection::prepareForCommand(int queryTimeoutSeconds) {
    handle();
    if (m_active) {
        m_active->finish();
        m_active = nullptr;
    }
    // MariaDB counts the limit in seconds and MySQL in milliseconds, so 30 is sent as 30 or as
    // 30000. The product is computed in 64 bits because a 32-bit int would overflow from 2147484
    // seconds on. On both servers zero means no limit.
    if (queryTimeoutSeconds != m_sessionTimeout) {
        if (m_mariaDb)
            run(QStringLiteral("SET SESSION max_statement_time = %1").arg(queryTimeoutSeconds));
        else
            run(QStringLiteral("SET SESSION max_execution_time = %1").arg(qint64(queryTimeoutSeconds) * 1000));
        // Remembered only after the server accepted it. If run throws, the old value stays and the
        // next command tries the setting again.
        m_sessionTimeout = queryTimeoutSeconds;
    }
}

// May be called repeatedly. Clearing m_mysql makes handle throw from now on and keeps the
// destructor from closing the same handle twice.
void MySqlConnection::close() {
    if (!m_mysql)
        return;
    if (m_active) {
        m_active->finish();
        m_active = nullptr;
    }
    mysql_close(m_mysql);
    m_mysql = nullptr;
}

bool MySqlConnection::isValid(int timeoutSeconds) {
    Q_UNUSED(timeoutSeconds)
    if (!m_mysql)
        return false;
    // A ping is a command too and would be out of sync while a result is being read, so with an
    // active result the answer is yes without asking the server.
    if (m_active)
        return true;
    return mysql_ping(m_mysql) == 0;
}

// The SESSION form applies to the transactions that start after it, not to one already open.
// m_readOnly changes only once the server has agreed.
void MySqlConnection::setReadOnly(bool readOnly) {
    prepareForCommand(m_sessionTimeout);
    run(readOnly ? QStringLiteral("SET SESSION TRANSACTION READ ONLY")
                 : QStringLiteral("SET SESSION TRANSACTION READ WRITE"));
    m_readOnly = readOnly;
}

// The early return saves a round trip and leaves an active result untouched. When the mode does
// change, switching it on makes the server commit a transaction that is still open.
void MySqlConnection::setAutoCommit(bool autoCommit) {
    if (autoCommit == m_autoCommit)
        return;
    prepareForCommand(m_sessionTimeout);
    if (mysql_autocommit(handle(), autoCommit ? 1 : 0))
        throw error(QStringLiteral("SET autocommit"));
    m_autoCommit = autoCommit;
}

// The active result is finished first because the commit is a command of its own. The text COMMIT
// only labels the error.
void MySqlConnection::commit() {
    prepareForCommand(m_sessionTimeout);
    if (mysql_commit(handle()))
        throw error(QStringLiteral("COMMIT"));
}

void MySqlConnection::rollback() {
    prepareForCommand(m_sessionTimeout);
    if (mysql_rollback(handle()))
        throw error(QStringLiteral("ROLLBACK"));
}

QString MySqlConnection::getCatalog() {
    prepareForCommand(m_sessionTimeout);
    auto rs = listing(QStringLiteral("SELECT DATABASE()"), {}, {QStringLiteral("DATABASE")});
    return rs->next() ? rs->getString(1) : QString();
}

// An empty name keeps the current database. The name goes to the server as the argument of a
// command and not as SQL, so it needs no quoting; the USE text is only there for the error.
void MySqlConnection::setCatalog(const QString &catalog) {
    if (catalog.isEmpty())
        return;
    prepareForCommand(m_sessionTimeout);
    if (mysql_select_db(handle(), catalog.toUtf8().constData()))
        throw error(QStringLiteral("USE ") + catalog);
}

QString MySqlConnection::getDatabaseProductName() {
    return m_mariaDb ? QStringLiteral("MariaDB") : QStringLiteral("MySQL");
}

QString MySqlConnection::getDatabaseProductVersion() {
    return QString::fromUtf8(mysql_get_server_info(handle()));
}
int MySqlConnection::getDatabaseMajorVersion() {
    // The client library packs the version as major * 10000 + minor * 100 + patch: 101106 gives 10
    // here, and the minor version is 1011 % 100 = 11.
    return static_cast<int>(mysql_get_server_version(handle()) / 10000);
}
int MySqlConnection::getDatabaseMinorVersion() {
    return static_cast<int>((mysql_get_server_version(handle()) / 100) % 100);
}

std::unique_ptr<Statement> MySqlConnection::createStatement() {
    handle();
    return std::make_unique<MySqlStatement>(*this);
}

// Unlike createStatement, which merely checks that the connection is open, this finishes the
// active result before the statement is made.
std::unique_ptr<PreparedStatement> MySqlConnection::prepareStatement(const QString &sql) {
    prepareForCommand(m_sessionTimeout);
    return std::make_unique<MySqlPreparedStatement>(*this, sql);
}

// --- Metadata listings ------------------------------------------------------------------------------

std::unique_ptr<MemoryResultSet>
MySqlConnection::listing(const QString &sqlTemplate, const std::vector<QString> &params, const QStringList &names) {
    // Each {n} in the template is replaced by params[n] as a complete literal with its quotes, so
    // templates must not quote placeholders themselves. With the values shop and a%, "TABLE_SCHEMA
    // = {0} AND TABLE_NAME LIKE {1}" becomes "TABLE_SCHEMA = 'shop' AND TABLE_NAME LIKE 'a%'". A
    // null value becomes NULL, and a comparison with that matches no row.
    prepareForCommand(m_sessionTimeout);
    // One pass over the template: a value that itself holds "{1}" must stay as it is, not be filled in.
    static const QRegularExpression PLACEHOLDER(QStringLiteral("\\{(\\d+)\\}"));
    QString sql;
    qsizetype done = 0;
    for (auto it = PLACEHOLDER.globalMatch(sqlTemplate); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const size_t index = match.captured(1).toULongLong();
        // A number beyond the list is left in the text as written. Since done does not move, the
        // skipped part is copied along with the next piece.
        if (index >= params.size())
            continue;
        sql += sqlTemplate.mid(done, match.capturedStart() - done) + literal(m_mysql, params[index]);
        done = match.capturedEnd();
    }
    sql += sqlTemplate.mid(done);
    const QByteArray text = sql.toUtf8();
    if (mysql_real_query(m_mysql, text.constData(), static_cast<unsigned long>(text.size())))
        throw error(sql);
    // Stores the whole result on the client, so the server is done with the query before the first
    // row is read.
    MYSQL_RES *res = mysql_store_result(m_mysql);
    ResultGuard guard{res};
    if (!res)
        throw error(sql);
    MySqlResultSet rs(*this, res, sql, false);
    // The result now belongs to rs; were the guard to keep it, it would be freed twice.
    guard.r = nullptr;
    std::vector<MemoryResultSet::Column> columns;
    // Names come from the caller and types from the server. The shorter of the two lists decides,
    // so columns of the SELECT that have no name are dropped, and the row loop below follows that
    // count.
    for (int c = 1; c <= rs.getColumnCount() && c <= names.size(); ++c)
        columns.push_back({names[c - 1], rs.getColumnType(c), rs.getColumnTypeName(c)});
    auto out = std::make_unique<MemoryResultSet>(std::move(columns));
    while (rs.next()) {
        std::vector<Value> row;
        for (int c = 1; c <= out->getColumnCount(); ++c)
            row.push_back(rs.getValue(c));
        out->addRow(std::move(row));
    }
    return out;
}

// Chooses the condition on the database: an exact match for a catalog, else LIKE for a schema
// pattern, else the session's current database. Callers must put the catalog, or the pattern when
// the catalog is empty, at index 0 of their parameters; in the third case there is no {0} and that
// value goes unused. The pattern is tested for null and not for empty, so an empty but non-null
// pattern gives LIKE '' and finds nothing.
static QString databaseFilter(const QString &catalog, const QString &schemaPattern, const char *column) {
    if (!catalog.isEmpty())
        return QStringLiteral("%1 = {0}").arg(QLatin1String(column));
    if (!schemaPattern.isNull())
        return QStringLiteral("%1 LIKE {0}").arg(QLatin1String(column));
    return QStringLiteral("%1 = DATABASE()").arg(QLatin1String(column));
}

std::unique_ptr<ResultSet> MySqlConnection::getTables(const QString &catalog, const QString &schemaPattern,
                                                      const QString &tableNamePattern, const QStringList &types) {
    // The requested types are mapped to fixed literals, so the caller's text never enters the SQL,
    // and names not known here are ignored.
    QStringList kinds;
    for (const QString &t : types) {
        const QString u = t.toUpper();
        if (u == QLatin1String("TABLE"))
            kinds << QStringLiteral("'BASE TABLE'");
        else if (u == QLatin1String("VIEW"))
            kinds << QStringLiteral("'VIEW'");
        else if (u == QLatin1String("SYSTEM VIEW"))
            kinds << QStringLiteral("'SYSTEM VIEW'");
        else if (u == QLatin1String("SEQUENCE"))
            kinds << QStringLiteral("'SEQUENCE'");
    }
    // No requested types means no filter. If types were requested but none is known, the list
    // would be empty and IN () is a syntax error, so '-' stands in, which equals no table type and
    // gives an empty listing.
    QString typeFilter = types.isEmpty()
                             ? QString()
                             : QStringLiteral(" AND TABLE_TYPE IN (%1)")
                                   .arg(kinds.isEmpty() ? QStringLiteral("'-'") : kinds.join(QLatin1Char(',')));
    const QString sql =
        QStringLiteral("SELECT TABLE_SCHEMA, NULL, TABLE_NAME, CASE TABLE_TYPE WHEN 'BASE TABLE' THEN 'TABLE' ELSE "
                       "TABLE_TYPE END, "
                       "TABLE_COMMENT FROM information_schema.TABLES WHERE %1 AND TABLE_NAME LIKE {1}%2 "
                       "ORDER BY 4, TABLE_SCHEMA, TABLE_NAME")
            .arg(databaseFilter(catalog, schemaPattern, "TABLE_SCHEMA"), typeFilter);
    // A database is reported as the catalog, and the schema column stays NULL. A null table
    // pattern becomes % because LIKE NULL would match nothing.
    return listing(sql,
                   {catalog.isEmpty() ? schemaPattern : catalog,
                    tableNamePattern.isNull() ? QStringLiteral("%") : tableNamePattern},
                   {QStringLiteral("TABLE_CAT"), QStringLiteral("TABLE_SCHEM"), QStringLiteral("TABLE_NAME"),
                    QStringLiteral("TABLE_TYPE"), QStringLiteral("REMARKS")});
}

std::unique_ptr<ResultSet> MySqlConnection::getColumns(const QString &catalog, const QString &schemaPattern,
                                                       const QString &tableNamePattern,
                                                       const QString &columnNamePattern) {
    return columnListing(catalog, schemaPattern, QStringLiteral("TABLE_NAME LIKE {1} AND COLUMN_NAME LIKE {2}"),
                         {tableNamePattern.isNull() ? QStringLiteral("%") : tableNamePattern,
                          columnNamePattern.isNull() ? QStringLiteral("%") : columnNamePattern});
}

// Shared by getColumns and getSchemaListing. The condition may use placeholders from {1} on,
// filled from more in order, since {0} is taken by the database filter.
std::unique_ptr<ResultSet> MySqlConnection::columnListing(const QString &catalog, const QString &schemaPattern,
                                                          const QString &condition, const std::vector<QString> &more) {
    const QString sql =
        QStringLiteral(
            "SELECT TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, DATA_TYPE, COLUMN_TYPE, CHARACTER_MAXIMUM_LENGTH, "
            "NUMERIC_PRECISION, NUMERIC_SCALE, DATETIME_PRECISION, IS_NULLABLE, COLUMN_DEFAULT, COLUMN_COMMENT, "
            "ORDINAL_POSITION, EXTRA, GENERATION_EXPRESSION FROM information_schema.COLUMNS "
            "WHERE %1 AND %2 ORDER BY TABLE_SCHEMA, TABLE_NAME, ORDINAL_POSITION")
            .arg(databaseFilter(catalog, schemaPattern, "TABLE_SCHEMA"), condition);
    std::vector<QString> params = {catalog.isEmpty() ? schemaPattern : catalog};
    params.insert(params.end(), more.begin(), more.end());
    // The letters are throwaway names: the rows are read by position below, r[0] being
    // TABLE_SCHEMA and r[14] GENERATION_EXPRESSION. Any change to the order of the SELECT list has
    // to be carried over to those indexes.
    auto raw = listing(sql, params,
                       {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                        QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G"), QStringLiteral("H"),
                        QStringLiteral("I"), QStringLiteral("J"), QStringLiteral("K"), QStringLiteral("L"),
                        QStringLiteral("M"), QStringLiteral("N"), QStringLiteral("O")});
    auto out = MemoryResultSet::withColumns(
        {QStringLiteral("TABLE_CAT"), QStringLiteral("TABLE_SCHEM"), QStringLiteral("TABLE_NAME"),
         QStringLiteral("COLUMN_NAME"), QStringLiteral("DATA_TYPE"), QStringLiteral("TYPE_NAME"),
         QStringLiteral("COLUMN_SIZE"), QStringLiteral("DECIMAL_DIGITS"), QStringLiteral("NUM_PREC_RADIX"),
         QStringLiteral("NULLABLE"), QStringLiteral("REMARKS"), QStringLiteral("COLUMN_DEF"),
         QStringLiteral("ORDINAL_POSITION"), QStringLiteral("IS_NULLABLE"), QStringLiteral("IS_AUTOINCREMENT"),
         QStringLiteral("IS_GENERATEDCOLUMN"), QStringLiteral("GENERATION_EXPRESSION")});
    for (auto &r : raw->rows()) {
        const QString dataType = r[3].toString().toLower();
        const QString columnType = r[4].toString().toLower();
        const int code = MySqlTypes::sqlTypeForName(dataType, columnType);
        qint64 size = 0;
        qint64 digits = 0;
        // Text columns have a character length and numeric ones a precision, so varchar(50) gives
        // size 50, and decimal(10,2) gives size 10 with 2 digits. Where the server reports
        // neither, both stay 0.
        if (!r[5].isNull())
            size = r[5].toInt();
        else if (!r[6].isNull())
            size = r[6].toInt();
        if (!r[7].isNull())
            digits = r[7].toInt();
        // Date and time types take the width of their text form instead: yyyy-MM-dd is 10
        // characters.
        if (code == SqlType::DATE)
            size = 10;
        if (code == SqlType::TIMESTAMP || code == SqlType::TIME) {
            digits = r[8].isNull() ? 0 : r[8].toInt();
            // HH:mm:ss has 8 characters and yyyy-MM-dd HH:mm:ss has 19; a fraction adds its digits
            // and the point. So datetime(6) gives 19 + 7 = 26, time(3) gives 8 + 4 = 12, and
            // without a fraction no point is counted.
            size = (code == SqlType::TIME ? 8 : 19) + (digits > 0 ? digits + 1 : 0);
        }
        QString typeName = dataType.toUpper();
        // DATA_TYPE leaves the sign out and only the full COLUMN_TYPE carries it: int(10) unsigned
        // is reported as INT UNSIGNED.
        if (columnType.contains(QLatin1String("unsigned")))
            typeName += QStringLiteral(" UNSIGNED");
        const QString extra = r[13].toString().toUpper();
        const bool generated = extra.contains(QLatin1String("GENERATED")) ||
                               extra.contains(QLatin1String("PERSISTENT")) || extra.contains(QLatin1String("VIRTUAL"));
        Value def = r[10];
        // MariaDB writes the text NULL for "no default".
        if (!def.isNull() && def.toString() == QLatin1String("NULL"))
            def = Value::null(SqlType::VARCHAR);
        // A generated column's "default" is its expression, as the other engines report it.
        if (generated)
            def = r[14].isNull() ? Value::null(SqlType::VARCHAR) : Value::text(r[14].toString());
        const bool nullable = r[9].toString() == QLatin1String("YES");
        out->addRow({r[0], Value::null(SqlType::VARCHAR), r[1], r[2], Value::fromInt(code), Value::text(typeName),
                     Value::fromInt(size), Value::fromInt(digits), Value::fromInt(10),
                     Value::fromInt(nullable ? SqlType::COLUMN_NULLABLE : SqlType::COLUMN_NO_NULLS), r[11], def, r[12],
                     Value::text(nullable ? QStringLiteral("YES") : QStringLiteral("NO")),
                     Value::text(extra.contains(QLatin1String("AUTO_INCREMENT")) ? QStringLiteral("YES")
                                                                                 : QStringLiteral("NO")),
                     Value::text(generated ? QStringLiteral("YES") : QStringLiteral("NO")), r[14]});
    }
    return out;
}

std::unique_ptr<ResultSet> MySqlConnection::getPrimaryKeys(const QString &catalog, const QString &schema,
                                                           const QString &table) {
    return primaryKeyListing(catalog, schema, QStringLiteral("TABLE_NAME = {1}"), {table});
}

// Both servers name every primary key PRIMARY, so that name picks out its columns and can be
// returned as a constant. KEY_SEQ is the column's place within the key, starting at 1.
std::unique_ptr<ResultSet> MySqlConnection::primaryKeyListing(const QString &catalog, const QString &schema,
                                                              const QString &condition,
                                                              const std::vector<QString> &more) {
    const QString sql =
        QStringLiteral("SELECT TABLE_SCHEMA, NULL, TABLE_NAME, COLUMN_NAME, ORDINAL_POSITION, 'PRIMARY' "
                       "FROM information_schema.KEY_COLUMN_USAGE WHERE %1 AND %2 AND CONSTRAINT_NAME = 'PRIMARY' "
                       "ORDER BY TABLE_SCHEMA, TABLE_NAME, ORDINAL_POSITION")
            .arg(databaseFilter(catalog, schema, "TABLE_SCHEMA"), condition);
    std::vector<QString> params = {catalog.isEmpty() ? schema : catalog};
    params.insert(params.end(), more.begin(), more.end());
    return listing(sql, params,
                   {QStringLiteral("TABLE_CAT"), QStringLiteral("TABLE_SCHEM"), QStringLiteral("TABLE_NAME"),
                    QStringLiteral("COLUMN_NAME"), QStringLiteral("KEY_SEQ"), QStringLiteral("PK_NAME")});
}

std::unique_ptr<ResultSet> MySqlConnection::getImportedKeys(const QString &catalog, const QString &schema,
                                                            const QString &table) {
    return importedKeyListing(catalog, schema, QStringLiteral("k.TABLE_NAME = {1}"), {table});
}

std::unique_ptr<ResultSet> MySqlConnection::importedKeyListing(const QString &catalog, const QString &schema,
                                                               const QString &condition,
                                                               const std::vector<QString> &more) {
    // The key columns and the keys' rules come in two queries joined here: the server joins the two
    // catalogue views by reading the rules again for every key column, which costs seconds on big schemas.
    const QString sql =
        QStringLiteral(
            "SELECT k.REFERENCED_TABLE_SCHEMA, NULL, k.REFERENCED_TABLE_NAME, k.REFERENCED_COLUMN_NAME, "
            "k.TABLE_SCHEMA, "
            "NULL, k.TABLE_NAME, k.COLUMN_NAME, k.ORDINAL_POSITION, k.CONSTRAINT_NAME, k.CONSTRAINT_SCHEMA "
            "FROM information_schema.KEY_COLUMN_USAGE k WHERE %1 AND %2 AND k.REFERENCED_TABLE_NAME IS NOT NULL "
            "ORDER BY k.REFERENCED_TABLE_SCHEMA, k.REFERENCED_TABLE_NAME, k.CONSTRAINT_NAME, k.ORDINAL_POSITION")
            .arg(databaseFilter(catalog, schema, "k.TABLE_SCHEMA"), condition);
    // The rules view is queried without an alias, so the k. prefix has to go from the condition.
    // Both queries keep the same placeholders and can share one parameter list. A new condition
    // that uses another k. column would need the same treatment here.
    QString ruleCondition = condition;
    ruleCondition.replace(QStringLiteral("k.TABLE_NAME"), QStringLiteral("TABLE_NAME"));
    const QString rulesSql =
        QStringLiteral(
            "SELECT CONSTRAINT_SCHEMA, TABLE_NAME, CONSTRAINT_NAME, UPDATE_RULE, DELETE_RULE, UNIQUE_CONSTRAINT_NAME "
            "FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE %1 AND %2")
            .arg(databaseFilter(catalog, schema, "CONSTRAINT_SCHEMA"), ruleCondition);
    std::vector<QString> params = {catalog.isEmpty() ? schema : catalog};
    params.insert(params.end(), more.begin(), more.end());
    const auto columns = listing(sql, params,
                                 {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                                  QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G"), QStringLiteral("H"),
                                  QStringLiteral("I"), QStringLiteral("J"), QStringLiteral("K")});
    const auto rules = listing(rulesSql, params,
                               {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                                QStringLiteral("E"), QStringLiteral("F")});
    const auto ruleCode = [](const Value &rule) {
        const QString text = rule.toString();
        if (text == QLatin1String("CASCADE"))
            return 0;
        if (text == QLatin1String("RESTRICT"))
            return 1;
        if (text == QLatin1String("SET NULL"))
            return 2;
        if (text == QLatin1String("SET DEFAULT"))
            return 4;
        return 3; // NO ACTION, and whatever else a server may say
    };
    // The table is part of the key because a constraint name alone need not be unique within a
    // schema. The line feed keeps the parts apart: without it, ab with c and a with bc would give
    // the same key.
    const auto keyOf = [](const Value &schemaName, const Value &table, const Value &name) {
        return schemaName.toString() + QLatin1Char('\n') + table.toString() + QLatin1Char('\n') + name.toString();
    };
    // Holds pointers into the rows of rules, so that result must stay alive and unchanged until
    // the loop below has finished.
    QHash<QString, const std::vector<Value> *> ruleOf;
    for (const auto &rule : rules->rows())
        ruleOf.insert(keyOf(rule[0], rule[1], rule[2]), &rule);
    auto out = MemoryResultSet::withColumns(
        {QStringLiteral("PKTABLE_CAT"), QStringLiteral("PKTABLE_SCHEM"), QStringLiteral("PKTABLE_NAME"),
         QStringLiteral("PKCOLUMN_NAME"), QStringLiteral("FKTABLE_CAT"), QStringLiteral("FKTABLE_SCHEM"),
         QStringLiteral("FKTABLE_NAME"), QStringLiteral("FKCOLUMN_NAME"), QStringLiteral("KEY_SEQ"),
         QStringLiteral("UPDATE_RULE"), QStringLiteral("DELETE_RULE"), QStringLiteral("FK_NAME"),
         QStringLiteral("PK_NAME"), QStringLiteral("DEFERRABILITY")});
    // A key over several columns has one row per column here but a single rules row, so the same
    // rule is repeated for each of them. The order is that of the first query, as the hash is only
    // used for lookups.
    for (const auto &r : columns->rows()) {
        // As an inner join: a key column whose key has no rules row is left out.
        const std::vector<Value> *rule = ruleOf.value(keyOf(r[10], r[6], r[9]));
        if (!rule)
            continue;
        out->addRow({r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], Value::fromInt(ruleCode((*rule)[3])),
                     Value::fromInt(ruleCode((*rule)[4])), r[9], (*rule)[5], Value::fromInt(7)});
    }
    return out;
}

std::unique_ptr<ResultSet> MySqlConnection::getIndexInfo(const QString &catalog, const QString &schema,
                                                         const QString &table, bool unique, bool approximate) {
    Q_UNUSED(approximate)
    return indexListing(catalog, schema, QStringLiteral("TABLE_NAME = {1}"), {table}, unique);
}

std::unique_ptr<ResultSet> MySqlConnection::indexListing(const QString &catalog, const QString &schema,
                                                         const QString &condition, const std::vector<QString> &more,
                                                         bool unique) {
    // The placeholders are out of order on purpose of the arguments: %1 is the database filter, %3
    // the table condition, and %2 the optional uniqueness filter, which brings its own AND. For
    // several tables the rows of different tables can alternate, since the order starts with
    // uniqueness and index name; within one table each index stays together.
    const QString sql =
        QStringLiteral(
            "SELECT TABLE_SCHEMA, NULL, TABLE_NAME, NON_UNIQUE <> 0, INDEX_SCHEMA, INDEX_NAME, 3, SEQ_IN_INDEX, "
            "COLUMN_NAME, COLLATION, CARDINALITY, NULL, NULL FROM information_schema.STATISTICS "
            "WHERE %1 AND %3%2 ORDER BY NON_UNIQUE, INDEX_NAME, SEQ_IN_INDEX")
            .arg(databaseFilter(catalog, schema, "TABLE_SCHEMA"),
                 unique ? QStringLiteral(" AND NON_UNIQUE = 0") : QString(), condition);
    std::vector<QString> params = {catalog.isEmpty() ? schema : catalog};
    params.insert(params.end(), more.begin(), more.end());
    auto rs = listing(sql, params,
                      {QStringLiteral("TABLE_CAT"), QStringLiteral("TABLE_SCHEM"), QStringLiteral("TABLE_NAME"),
                       QStringLiteral("NON_UNIQUE"), QStringLiteral("INDEX_QUALIFIER"), QStringLiteral("INDEX_NAME"),
                       QStringLiteral("TYPE"), QStringLiteral("ORDINAL_POSITION"), QStringLiteral("COLUMN_NAME"),
                       QStringLiteral("ASC_OR_DESC"), QStringLiteral("CARDINALITY"), QStringLiteral("PAGES"),
                       QStringLiteral("FILTER_CONDITION")});
    // MySQL has no separate boolean type, so the comparison in the SELECT arrives as 0 or 1 and is
    // replaced in place by a real boolean value.
    for (auto &row : rs->rows())
        row[3] = Value::fromBool(row[3].toBool());
    return rs;
}

std::unique_ptr<ResultSet> MySqlConnection::getSchemaListing(Kind kind, const QString &catalog, const QString &schema,
                                                             const QStringList &tables) {
    // The per-table queries with the table's name replaced by the list (or by nothing): the same rows, in
    // the same order within each table. The list is written as placeholders, each filled with one
    // escaped literal.
    QString condition = QStringLiteral("TRUE");
    // With no tables given, this stays empty and the condition remains TRUE, which selects the
    // whole database.
    std::vector<QString> names;
    if (!tables.isEmpty()) {
        QStringList placeholders;
        for (qsizetype i = 0; i < tables.size(); ++i) {
            // Numbering starts at 1 because {0} belongs to the database. For the tables a and b
            // the condition is TABLE_NAME IN ({1},{2}), and listing later receives the database, a
            // and b in that order.
            placeholders.append(QStringLiteral("{%1}").arg(i + 1));
            names.push_back(tables[i]);
        }
        // Only the imported keys query gives its view the alias k, and importedKeyListing relies
        // on exactly this spelling when it strips the prefix for the rules query.
        condition = QStringLiteral("%1 IN (%2)")
                        .arg(kind == Kind::ImportedKeys ? QStringLiteral("k.TABLE_NAME") : QStringLiteral("TABLE_NAME"),
                             placeholders.join(QLatin1Char(',')));
    }
    switch (kind) {
    case Kind::Columns:
        return columnListing(catalog, schema, condition, names);
    case Kind::PrimaryKeys:
        return primaryKeyListing(catalog, schema, condition, names);
    case Kind::ImportedKeys:
        return importedKeyListing(catalog, schema, condition, names);
    case Kind::IndexInfo:
        return indexListing(catalog, schema, condition, names, false);
    case Kind::Relations: {
        // This query has no fallback to the current database, so without a catalog or schema it
        // leaves the switch and ends in the exception below. A schema is compared exactly here,
        // not as a LIKE pattern.
        if (catalog.isEmpty() && schema.isEmpty())
            break;
        std::vector<QString> params = {catalog.isEmpty() ? schema : catalog};
        params.insert(params.end(), names.begin(), names.end());
        return listing(
            QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = {0} AND %1")
                .arg(condition),
            params, {QStringLiteral("TABLE_NAME")});
    }
    }
    throw SchemaListings::unsupported(getDriverName());
}

} // namespace palvorenth::db
