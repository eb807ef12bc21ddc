/*
 * Holds one PostgreSQL session over libpq and offers it as a database connection with
 * transactions, read-only mode, database switching and metadata listings. Before a command,
 * prepareSession ends an unread result, frees leftover prepared statements, opens a transaction in
 * manual-commit mode and sets the statement timeout; failures become DbError. The handle, the
 * active result, the remembered timeout and the pending deallocations describe the same session,
 * so code that ends or replaces it has to keep them in step. Listings query pg_catalog and copy
 * the rows into memory, which leaves no result open on the connection.
 */
#include "db/drivers/postgres/PostgresConnection.h"

#include "db/SqlType.h"
#include "db/drivers/postgres/PostgresPreparedStatement.h"
#include "db/drivers/postgres/PostgresResultSet.h"
#include "db/drivers/postgres/PostgresStatement.h"
#include "db/drivers/postgres/PostgresTypes.h"
#include "logging/Log.h"

namespace palvorenth::db {

namespace {

// Frees a PGresult on every way out of a scope, including a throw. The DbError is built from the
// result before unwinding reaches the guard, so its text is already copied. PQclear accepts null,
// so a guard may be set up before the result is checked.
struct ResultGuard {
    PGresult *r;
    ~ResultGuard() { PQclear(r); }
};

// The text behind the pointer belongs to the PGresult, so it is copied into a QString here. A
// field the result lacks gives a null string, which callers test with isEmpty().
QString field(PGresult *r, int code) {
    const char *v = PQresultErrorField(r, code);
    return v ? QString::fromUtf8(v) : QString();
}

// Guesses a SQLSTATE for a failed login from libpq's text, which carries none.
QString loginState(const QString &message) {
    // A refused login, such as one for a wrong password, maps to 28P01.
    if (message.contains(QLatin1String("password authentication failed")) ||
        message.contains(QLatin1String("authentication failed")))
        return QStringLiteral("28P01");
    // Both fragments are needed, because "does not exist" also ends the message about a missing
    // role, which is a different state.
    if (message.contains(QLatin1String("database \"")) && message.contains(QLatin1String("does not exist")))
        return QStringLiteral("3D000");
    if (message.contains(QLatin1String("role \"")) && message.contains(QLatin1String("does not exist")))
        return QStringLiteral("28000");
    // Text that matches none of the forms above, such as a refused TCP connection or an expired
    // timeout, gets the general connection state.
    return QLatin1String(SqlState::CONNECTION_FAILURE);
}

// Server notices ("table ... does not exist, skipping") go to the diagnostic log, not to stderr where
// libpq would print them in the middle of the program's own output.
void receiveNotice(void *, const PGresult *result) {
    // These fields may be missing from a notice, so each pointer is checked before use. The result
    // belongs to libpq, which clears it after this call; calling PQclear here would free it twice.
    const char *severity = PQresultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED);
    const char *state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const char *primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    // Without a primary message the complete formatted text is logged, trimmed because libpq ends
    // it with a newline.
    QString text = primary ? QString::fromUtf8(primary) : QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
    if (const char *detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL))
        text += QStringLiteral(" (") + QString::fromUtf8(detail) + QLatin1Char(')');
    // The three values go into one arg() call, so a percent sign followed by a digit inside the
    // server's text is not taken for a placeholder.
    qCDebug(logDb).noquote() << QStringLiteral("PostgreSQL %1 [%2]: %3")
                                    .arg(QLatin1String(severity ? severity : "NOTICE"),
                                         QLatin1String(state ? state : ""), text);
}

} // namespace

// Connects at once: a constructed object has a working session until close(), and a failed login
// leaves no object at all.
PostgresConnection::PostgresConnection(Params params) : m_params(std::move(params)) {
    open();
}

// The active result is finished while the handle is still valid, because PQfinish frees the
// connection that its rows come from.
PostgresConnection::~PostgresConnection() {
    if (m_activeResult)
        m_activeResult->finish();
    if (m_conn)
        PQfinish(m_conn);
}

// Logs in with m_params, then applies the session settings. m_conn is assigned after the login has
// succeeded, so a failed attempt leaves it unset. setCatalog comes through here too, by
// constructing a second connection with another database name.
void PostgresConnection::open() {
    // These byte arrays are named locals because the arrays below hold raw pointers into them;
    // they have to live until PQconnectdbParams returns.
    const QByteArray host = m_params.host.toUtf8();
    const QByteArray port = QByteArray::number(m_params.port);
    const QByteArray db = m_params.database.toUtf8();
    const QByteArray user = m_params.user.toUtf8();
    const QByteArray password = m_params.password.toUtf8();
    // libpq's minimum is 2 seconds; 0 means wait as long as the network does.
    const QByteArray timeout = QByteArray::number(m_params.loginTimeout > 0 ? qMax(2, m_params.loginTimeout) : 0);
    const QByteArray sslmode = m_params.sslmode.isEmpty() ? QByteArray("prefer") : m_params.sslmode.toUtf8();
    const QByteArray app =
        m_params.applicationName.isEmpty() ? QByteArray("Palvorenth") : m_params.applicationName.toUtf8();
    const QByteArray rootCert = m_params.sslrootcert.toUtf8();
    // keys and values are read in parallel, so an entry added to one needs its partner at the same
    // position in the other. The first null key ends the list, which is why the optional
    // sslrootcert comes last: without a CA file the list simply ends one entry earlier.
    const char *keys[] = {"host",
                          "port",
                          "dbname",
                          "user",
                          "password",
                          "connect_timeout",
                          "sslmode",
                          "application_name",
                          "client_encoding",
                          rootCert.isEmpty() ? nullptr : "sslrootcert",
                          nullptr};
    // client_encoding is fixed to UTF8 because text is converted with toUtf8 and fromUtf8
    // throughout this class.
    const char *values[] = {host.constData(),
                            port.constData(),
                            db.constData(),
                            user.constData(),
                            password.constData(),
                            timeout.constData(),
                            sslmode.constData(),
                            app.constData(),
                            "UTF8",
                            rootCert.isEmpty() ? nullptr : rootCert.constData(),
                            nullptr};
    // The last argument, 0, turns off expansion of dbname, so a database name that looks like a
    // connection string or URI is taken as a plain name.
    PGconn *conn = PQconnectdbParams(keys, values, 0);
    if (!conn)
        throw DbError(QStringLiteral("Out of memory opening a PostgreSQL connection"),
                      QLatin1String(SqlState::CONNECTION_FAILURE));
    // A failed login still returns an allocated PGconn. Its message has to be copied before
    // PQfinish, which frees the buffer the message lives in.
    if (PQstatus(conn) != CONNECTION_OK) {
        QString message = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        PQfinish(conn);
        // libpq writes "timeout expired" when connect_timeout ran out.
        if (message.contains(QLatin1String("timeout expired")))
            message = QStringLiteral("Login to %1:%2 timed out after %3 s: %4")
                          .arg(m_params.host)
                          .arg(m_params.port)
                          .arg(m_params.loginTimeout)
                          .arg(message);
        // libpq gives no SQLSTATE for a failed login, so loginState derives one from the message;
        // the text added for a timeout still contains libpq's own words.
        throw DbError(QStringLiteral("Could not connect to PostgreSQL at %1:%2/%3: %4")
                          .arg(m_params.host)
                          .arg(m_params.port)
                          .arg(m_params.database, message),
                      loginState(message));
    }
    // Installed before applySession, so notices raised by the session settings reach the log as
    // well.
    PQsetNoticeReceiver(conn, receiveNotice, nullptr);
    m_conn = conn;
    // An exception here leaves the constructor, and a destructor does not run for an object that
    // was never completed. The handle therefore has to be released in this block.
    try {
        applySession();
    } catch (...) {
        PQfinish(m_conn);
        m_conn = nullptr;
        throw;
    }
}

// Reports the requested level and what the open session really uses. On a closed connection the
// level is filled in and the rest keeps its defaults, with known left untouched. The two verified
// flags are worked out from m_params.tls, while open() connects with m_params.sslmode, so the two
// parameters must describe the same level.
TlsState PostgresConnection::getTlsState() {
    TlsState state;
    state.level = m_params.tls;
    if (!m_conn)
        return state;
    state.known = true;
    state.encrypted = PQsslInUse(m_conn) == 1;
    // libpq refuses the connection when a verifying mode's check fails, so an open one passed it.
    state.verified = state.encrypted && m_params.tls.verifies();
    // The host name counts as checked for VERIFY_FULL alone. A mode that verifies the chain
    // without the name sets verified and leaves this false.
    state.nameVerified = state.encrypted && m_params.tls == TlsMode::VERIFY_FULL;
    if (state.encrypted) {
        // The attribute may be null, in which case detail stays empty.
        if (const char *protocol = PQsslAttribute(m_conn, "protocol"))
            state.detail = QString::fromLatin1(protocol);
    }
    return state;
}

// Puts a new session into the state the rest of the class expects. The statements are joined into
// one string and sent in a single round trip; as a simple query outside a transaction block they
// succeed or fail together.
void PostgresConnection::applySession() {
    // Values arrive as text whose form depends on these settings, so they are fixed here instead
    // of left to the server's or the role's defaults. The raised extra_float_digits makes
    // floating-point text precise enough to read back the same number.
    QString sql = QStringLiteral("SET DateStyle = ISO, MDY; SET TimeZone = 'UTC'; SET extra_float_digits = 3; "
                                 "SET IntervalStyle = iso_8601");
    // set_config takes the whole path as one string and parses the list itself, so "app, public"
    // names two schemas; SET search_path with that quoted string would look for one schema of that
    // name. The final false makes the setting last for the session, not just the transaction.
    if (!m_params.searchPath.isEmpty()) {
        const QByteArray quoted = m_params.searchPath.toUtf8();
        // PQescapeLiteral returns the value with its quotes, so %1 stands unquoted in the SQL. The
        // buffer is libpq's and is released with PQfreemem.
        char *escaped = PQescapeLiteral(m_conn, quoted.constData(), static_cast<size_t>(quoted.size()));
        if (escaped) {
            sql += QStringLiteral("; SELECT pg_catalog.set_config('search_path', %1, false)")
                       .arg(QString::fromUtf8(escaped));
            PQfreemem(escaped);
        }
    }
    if (m_readOnly)
        sql += QStringLiteral("; SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
    run(sql);
    // With 0 recorded, a first command without a timeout sends no SET.
    m_sessionTimeout = 0;
}

// Gives the live handle or throws, so callers need no null check of their own. The connection
// keeps ownership, and the pointer goes stale after close() or a successful setCatalog().
PGconn *PostgresConnection::handle() const {
    if (!m_conn)
        throw DbError(QStringLiteral("The connection is closed"), QLatin1String(SqlState::CONNECTION_DOES_NOT_EXIST));
    return m_conn;
}

// Builds the exception from a failed result. A null result means libpq had nothing to return, so
// the connection's own message is used through connectionError. Otherwise the text comes from the
// primary message, then the result's full text, then the connection. A missing table gives "ERROR:
// relation "t" does not exist" with state 42P01.
DbError PostgresConnection::error(PGresult *result, const QString &sql) const {
    if (!result)
        return connectionError(sql);
    QString message = field(result, PG_DIAG_MESSAGE_PRIMARY);
    if (message.isEmpty())
        message = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
    if (message.isEmpty())
        message = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
    const QString detail = field(result, PG_DIAG_MESSAGE_DETAIL);
    if (!detail.isEmpty())
        message += QStringLiteral("\n  Detail: ") + detail;
    const QString severity = field(result, PG_DIAG_SEVERITY_NONLOCALIZED);
    QString state = field(result, PG_DIAG_SQLSTATE);
    // A lost connection is noticed by libpq and not reported by the server, so such a result
    // carries no state; 08006 marks it as a connection failure for callers that look at the state.
    if (state.isEmpty() && PQstatus(m_conn) == CONNECTION_BAD)
        state = QStringLiteral("08006");
    if (!severity.isEmpty())
        message = severity + QStringLiteral(": ") + message;
    return DbError(message, state, sql);
}

// Used where there is no result to ask. State 08006 is given when the handle is gone or marked
// bad; on a connection that still looks good the state stays empty, since nothing shown by libpq
// identifies the cause.
DbError PostgresConnection::connectionError(const QString &sql) const {
    QString message =
        m_conn ? QString::fromUtf8(PQerrorMessage(m_conn)).trimmed() : QStringLiteral("The connection is closed");
    if (message.isEmpty())
        message = QStringLiteral("Unknown libpq failure");
    const QString state = (!m_conn || PQstatus(m_conn) == CONNECTION_BAD) ? QStringLiteral("08006") : QString();
    return DbError(message, state, sql);
}

// Sends SQL without parameters and discards any rows. It does not call prepareSession, which
// itself relies on run for BEGIN and SET. PQexec throws away unread results on the connection, so
// the active result has to be finished before this is called.
void PostgresConnection::run(const QString &sql) {
    PGresult *r = PQexec(handle(), sql.toUtf8().constData());
    ResultGuard guard{r};
    // With several statements PQexec returns the last result; an earlier failure stops the rest.
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    // Statuses other than these two count as failures, an empty query string included, so the SQL
    // must hold at least one statement.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw error(r, sql);
}

// The usual way in before a command: in manual-commit mode it also starts the transaction that the
// command will belong to.
void PostgresConnection::prepareForCommand(int queryTimeoutSeconds) {
    prepareSession(queryTimeoutSeconds, true);
}

// Tells whether a pipeline of batches may start now: none is running and the session is outside a
// transaction. The pipeline test comes first because prepareSession throws when one is active. An
// open or failed transaction gives false, not an exception.
bool PostgresConnection::readyForQueuedBatches(int queryTimeoutSeconds) {
    PGconn *conn = handle();
    if (PQpipelineStatus(conn) != PQ_PIPELINE_OFF)
        return false;
    if (m_activeResult) {
        m_activeResult->finish();
        m_activeResult = nullptr;
    }
    if (PQtransactionStatus(conn) != PQTRANS_IDLE)
        return false;
    // Passing false keeps BEGIN from being sent; in manual-commit mode it would open a transaction
    // and make the check below fail.
    prepareSession(queryTimeoutSeconds, false);
    return PQtransactionStatus(conn) == PQTRANS_IDLE;
}

// Brings the session into a state where a command can be sent. The order matters: the active
// result must end before the transaction status means anything, deallocations go out before BEGIN
// so that they stay outside the new transaction, and the timeout is set last.
void PostgresConnection::prepareSession(int queryTimeoutSeconds, bool beginInManualCommit) {
    PGconn *conn = handle();
    // A statement's queued batches must all be answered before the session takes anything else.
    if (PQpipelineStatus(conn) != PQ_PIPELINE_OFF)
        throw DbError(QStringLiteral("Batches queued on this connection are still waiting for their answers"),
                      QLatin1String(SqlState::FUNCTION_SEQUENCE));
    if (m_activeResult) {
        m_activeResult->finish();
        m_activeResult = nullptr;
    }
    // Read after the active result is finished, since a result still being received makes the
    // status ACTIVE.
    const PGTransactionStatusType tx = PQtransactionStatus(conn);
    // A failed transaction refuses ordinary commands until it is rolled back, so the names stay
    // queued for a later call.
    if (!m_pendingDeallocations.empty() && tx != PQTRANS_INERROR) {
        // The names are moved to a local list first, because deallocate() may put a name back into
        // m_pendingDeallocations, which would invalidate a loop running over that vector.
        auto names = std::move(m_pendingDeallocations);
        m_pendingDeallocations.clear();
        for (const QByteArray &name : names)
            deallocate(name);
    }
    // The transaction starts with the first command, not when auto-commit is switched off. The
    // IDLE test keeps a second BEGIN from being sent inside an open block.
    if (beginInManualCommit && !m_autoCommit && tx == PQTRANS_IDLE)
        run(QStringLiteral("BEGIN"));
    // Sends SET when the wanted timeout differs from the remembered one. With 0 remembered, a
    // request for 30 sends statement_timeout = 30000 and records 30; the next request for 30 sends
    // nothing. After a rollback the remembered value is -1, so a request for 0 or more is sent
    // again.
    if (queryTimeoutSeconds != m_sessionTimeout && PQtransactionStatus(conn) != PQTRANS_INERROR) {
        // statement_timeout is in milliseconds. The value is widened before the multiplication, as
        // 2147484 seconds times 1000 no longer fits an int.
        run(QStringLiteral("SET statement_timeout = %1").arg(qint64(queryTimeoutSeconds) * 1000));
        // Recorded after run has returned, so a failed SET is tried again by the next command.
        m_sessionTimeout = queryTimeoutSeconds;
    }
}

// Frees a prepared statement on the server, now or later. It does not report failure, and on a
// closed connection there is nothing to do because prepared statements end with their session. The
// name goes into the command unquoted, so it has to be a plain lower-case identifier.
void PostgresConnection::deallocate(const QByteArray &name) noexcept {
    if (!m_conn)
        return;
    // Running DEALLOCATE now would discard rows still being read, or be refused by the failed
    // transaction. The name waits for prepareSession instead.
    if (m_activeResult || PQtransactionStatus(m_conn) == PQTRANS_INERROR ||
        PQtransactionStatus(m_conn) == PQTRANS_ACTIVE) {
        m_pendingDeallocations.push_back(name);
        return;
    }
    PQclear(PQexec(m_conn, ("DEALLOCATE " + name).constData()));
}

// May be called repeatedly; later calls return at once. The server rolls back a transaction still
// open when the session ends, so work that should stay has to be committed first. Afterwards
// handle() throws.
void PostgresConnection::close() {
    if (!m_conn)
        return;
    if (m_activeResult) {
        m_activeResult->finish();
        m_activeResult = nullptr;
    }
    PQfinish(m_conn);
    m_conn = nullptr;
}

// Tests the session with a round trip, since PQstatus alone reports what libpq last knew and does
// not notice a server that has gone away since.
bool PostgresConnection::isValid(int timeoutSeconds) {
    Q_UNUSED(timeoutSeconds)
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK)
        return false;
    // A probe would discard the rows still being read, so a connection with an active result is
    // taken as valid without asking the server.
    if (m_activeResult)
        return true;
    // An empty query makes the server answer without running a statement, and the answer has a
    // status of its own, checked below.
    PGresult *r = PQexec(m_conn, "");
    ResultGuard guard{r};
    return r && PQresultStatus(r) == PGRES_EMPTY_QUERY;
}

void PostgresConnection::setReadOnly(bool readOnly) {
    // Asking for the timeout the session already has avoids a needless SET. After a rollback the
    // remembered value is -1, not a usable timeout, so 0 is asked for.
    prepareForCommand(m_sessionTimeout < 0 ? 0 : m_sessionTimeout);
    // SET SESSION CHARACTERISTICS changes the default for later transactions and leaves the
    // current one as it is, so an open transaction is refused.
    if (PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        throw DbError(QStringLiteral("Cannot change read-only mode inside a transaction"),
                      QLatin1String(SqlState::ACTIVE_TRANSACTION));
    run(readOnly ? QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY")
                 : QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE"));
    // Recorded after the server has accepted the change; setCatalog reads this flag to give the
    // new session the same mode.
    m_readOnly = readOnly;
}

// Setting the current value again does nothing, and in particular does not commit. Switching to
// manual commit sends nothing either: BEGIN goes out with the next command.
void PostgresConnection::setAutoCommit(bool autoCommit) {
    if (autoCommit == m_autoCommit)
        return;
    // Switching to auto-commit commits what is open, as the usual connection contract says.
    if (autoCommit)
        commit();
    // If commit() throws, this line is not reached and the connection stays in manual-commit mode.
    m_autoCommit = autoCommit;
}

// Ends the open transaction and keeps its work. When none is open, for example because no command
// has run since the last commit, nothing is sent. The next command in manual-commit mode starts a
// new transaction.
void PostgresConnection::commit() {
    PGconn *conn = handle();
    if (m_activeResult) {
        m_activeResult->finish();
        m_activeResult = nullptr;
    }
    const PGTransactionStatusType tx = PQtransactionStatus(conn);
    if (tx == PQTRANS_IDLE)
        return;
    if (tx == PQTRANS_INERROR) {
        // COMMIT of a failed transaction only rolls back; say so instead of pretending success.
        run(QStringLiteral("ROLLBACK"));
        // The rollback may have undone a SET statement_timeout sent after BEGIN, so the session's
        // value is unknown; -1 makes prepareSession send it again.
        m_sessionTimeout = -1;
        throw DbError(QStringLiteral("The transaction was aborted by an earlier error and has been rolled back"),
                      QStringLiteral("40000"), QStringLiteral("COMMIT"));
    }
    run(QStringLiteral("COMMIT"));
}

// True between a failed statement in a transaction and its rollback; a closed connection gives
// false.
bool PostgresConnection::isTransactionAborted() const {
    return m_conn && PQtransactionStatus(m_conn) == PQTRANS_INERROR;
}

// Drops the open transaction. Unlike commit, it treats a transaction that has already failed as an
// ordinary case, and with none open it sends nothing.
void PostgresConnection::rollback() {
    PGconn *conn = handle();
    if (m_activeResult) {
        m_activeResult->finish();
        m_activeResult = nullptr;
    }
    if (PQtransactionStatus(conn) == PQTRANS_IDLE)
        return;
    run(QStringLiteral("ROLLBACK"));
    m_sessionTimeout = -1; // a SET inside the transaction is undone with it
}

QString PostgresConnection::getCatalog() {
    return QString::fromUtf8(PQdb(handle()));
}

// Replaces the session by one on another database, using the same login parameters. An empty name
// or the current database changes nothing. An open transaction is refused because it could not
// move to the new session.
void PostgresConnection::setCatalog(const QString &catalog) {
    PGconn *conn = handle();
    if (catalog.isEmpty() || catalog == QString::fromUtf8(PQdb(conn)))
        return;
    if (m_activeResult) {
        m_activeResult->finish();
        m_activeResult = nullptr;
    }
    if (PQtransactionStatus(conn) != PQTRANS_IDLE)
        throw DbError(QStringLiteral("Cannot switch to database %1 inside an open transaction").arg(catalog),
                      QLatin1String(SqlState::ACTIVE_TRANSACTION));
    // A PostgreSQL session belongs to one database: open a session there first, then swap.
    Params next = m_params;
    next.database = catalog;
    // The constructor throws when the login fails, and this object then still has its old session
    // and parameters.
    PostgresConnection other(next);
    other.m_readOnly = m_readOnly;
    // The constructor has already run applySession by the time the flag is copied, so the
    // read-only mode has to be sent separately. It happens before the swap, so a failure here also
    // leaves the old session in use.
    if (m_readOnly)
        other.run(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"));
    // The old session ends once the new one is ready.
    PQfinish(m_conn);
    m_conn = other.m_conn;
    // Ownership has moved to this object. Without the null, the destructor of other would close
    // the session just taken over.
    other.m_conn = nullptr;
    m_params.database = catalog;
    // What was remembered about the old session no longer holds: the new one has had no timeout
    // set by prepareSession, and the queued statement names do not exist in it.
    m_sessionTimeout = 0;
    m_pendingDeallocations.clear();
}

// current_schema() gives the first schema of the search path that exists. When there is none the
// server returns NULL, passed on as a null string.
QString PostgresConnection::getSchema() {
    prepareForCommand(m_sessionTimeout < 0 ? 0 : m_sessionTimeout);
    PGresult *r = PQexec(m_conn, "SELECT current_schema()");
    ResultGuard guard{r};
    // PQresultStatus reports a fatal error for a null result, so this test also covers a lost
    // connection, and error() then takes its text from the connection.
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        throw error(r, QStringLiteral("SELECT current_schema()"));
    return PQgetisnull(r, 0, 0) ? QString() : QString::fromUtf8(PQgetvalue(r, 0, 0));
}

QString PostgresConnection::getDatabaseProductVersion() {
    const char *v = PQparameterStatus(handle(), "server_version");
    return v ? QString::fromUtf8(v) : QString();
}

int PostgresConnection::getDatabaseMajorVersion() {
    const int v = PQserverVersion(handle());
    return v >= 100000 ? v / 10000 : v / 10000;
}

// From version 10 on the number is major times 10000 plus minor: 160004 gives 4. Older versions
// have a two-part major, so 90624 (9.6.24) gives 90624 / 100 = 906, then 906 % 100 = 6, leaving
// out the patch number.
int PostgresConnection::getDatabaseMinorVersion() {
    const int v = PQserverVersion(handle());
    return v >= 100000 ? v % 10000 : (v / 100) % 100;
}

std::unique_ptr<Statement> PostgresConnection::createStatement() {
    // Called for its exception: a closed connection fails here and not at the first execute.
    handle();
    return std::make_unique<PostgresStatement>(*this);
}

std::unique_ptr<PreparedStatement> PostgresConnection::prepareStatement(const QString &sql) {
    handle();
    return std::make_unique<PostgresPreparedStatement>(*this, sql);
}

// --- Metadata listings ----------------------------------------------------------------------------

std::unique_ptr<MemoryResultSet> PostgresConnection::listing(const QString &sql, const std::vector<QString> &params,
                                                             const QStringList &columnNames) {
    // Runs a metadata query and copies its rows into memory, so the PGresult can be freed on
    // return and the connection is ready for the next command. It counts as a command like any
    // other: in manual-commit mode it opens a transaction, and it finishes the result that was
    // active.
    prepareForCommand(m_sessionTimeout < 0 ? 0 : m_sessionTimeout);
    std::vector<QByteArray> storage;
    std::vector<const char *> values;
    storage.reserve(params.size());
    for (const QString &p : params)
        storage.push_back(p.toUtf8());
    // The pointers are taken once storage is complete and stay valid while it is in scope. A null
    // string becomes SQL NULL, which the conditions read as "no filter"; an empty string that is
    // not null is sent as a value and compared.
    for (size_t i = 0; i < params.size(); ++i)
        values.push_back(params[i].isNull() ? nullptr : storage[i].constData());
    // No parameter types are given, so the server infers them; that is why the queries write
    // $1::text where a bare IS NULL test would leave the type open. The last 0 asks for results as
    // text.
    PGresult *r = PQexecParams(m_conn, sql.toUtf8().constData(), static_cast<int>(values.size()), nullptr,
                               values.data(), nullptr, nullptr, 0);
    ResultGuard guard{r};
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        throw error(r, sql);
    std::vector<MemoryResultSet::Column> columns;
    const int n = PQnfields(r);
    // Names are matched to result fields by position. Fields beyond the list of names are dropped,
    // and the row loop below uses the same count, so rows and columns agree.
    for (int c = 0; c < n && c < columnNames.size(); ++c) {
        const unsigned oid = PQftype(r, c);
        columns.push_back({columnNames[c], PostgresTypes::sqlType(oid), PostgresTypes::typeName(oid)});
    }
    auto out = std::make_unique<MemoryResultSet>(std::move(columns));
    const int rows = PQntuples(r);
    const int used = static_cast<int>(out->getColumnCount());
    for (int i = 0; i < rows; ++i) {
        std::vector<Value> row;
        row.reserve(used);
        for (int c = 0; c < used; ++c) {
            const unsigned oid = PQftype(r, c);
            // A NULL keeps the SQL type of its column; other values are decoded from text by the
            // type's OID.
            row.push_back(PQgetisnull(r, i, c) ? Value::null(PostgresTypes::sqlType(oid))
                                               : PostgresTypes::decode(oid, PQgetvalue(r, i, c), PQgetlength(r, i, c)));
        }
        out->addRow(std::move(row));
    }
    return out;
}

// Lists relations outside information_schema and the pg_ schemas. The patterns are LIKE patterns,
// so % and _ are wildcards, and a null pattern matches everything.
std::unique_ptr<ResultSet> PostgresConnection::getTables(const QString &catalog, const QString &schemaPattern,
                                                         const QString &tableNamePattern, const QStringList &types) {
    Q_UNUSED(catalog)
    QStringList kinds;
    // Type names are compared without regard to case, and unknown ones are skipped.
    for (const QString &t : types) {
        const QString u = t.toUpper();
        if (u == QLatin1String("TABLE"))
            kinds << QStringLiteral("'r'");
        else if (u == QLatin1String("PARTITIONED TABLE"))
            kinds << QStringLiteral("'p'");
        else if (u == QLatin1String("VIEW"))
            kinds << QStringLiteral("'v'");
        else if (u == QLatin1String("MATERIALIZED VIEW"))
            kinds << QStringLiteral("'m'");
        else if (u == QLatin1String("FOREIGN TABLE"))
            kinds << QStringLiteral("'f'");
        else if (u == QLatin1String("SEQUENCE"))
            kinds << QStringLiteral("'S'");
    }
    // An empty list asks for every kind this method knows.
    if (types.isEmpty())
        kinds << QStringLiteral("'r'") << QStringLiteral("'p'") << QStringLiteral("'v'") << QStringLiteral("'m'")
              << QStringLiteral("'f'") << QStringLiteral("'S'");
    // Reached when types were given but none is known. No relation has this kind, so the listing
    // comes back empty; without it the query would contain IN (), a syntax error.
    if (kinds.isEmpty())
        kinds << QStringLiteral("'-'");
    // The backslash in pg\_% makes the underscore literal; otherwise a schema such as "pgx" would
    // be hidden as well.
    const QString sql =
        QStringLiteral("SELECT current_database(), n.nspname, c.relname, "
                       "CASE c.relkind WHEN 'r' THEN 'TABLE' WHEN 'p' THEN 'PARTITIONED TABLE' WHEN 'v' THEN 'VIEW' "
                       "WHEN 'm' THEN 'MATERIALIZED VIEW' WHEN 'f' THEN 'FOREIGN TABLE' WHEN 'S' THEN 'SEQUENCE' END, "
                       "pg_catalog.obj_description(c.oid, 'pg_class') "
                       "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                       "WHERE c.relkind IN (%1) AND n.nspname <> 'information_schema' AND n.nspname NOT LIKE 'pg\\_%' "
                       "AND ($1::text IS NULL OR n.nspname LIKE $1) AND ($2::text IS NULL OR c.relname LIKE $2) "
                       "ORDER BY 4, 2, 3")
            .arg(kinds.join(QLatin1Char(',')));
    return listing(sql, {schemaPattern, tableNamePattern},
                   {QStringLiteral("TABLE_CAT"), QStringLiteral("TABLE_SCHEM"), QStringLiteral("TABLE_NAME"),
                    QStringLiteral("TABLE_TYPE"), QStringLiteral("REMARKS")});
}

std::unique_ptr<ResultSet> PostgresConnection::getColumns(const QString &catalog, const QString &schemaPattern,
                                                          const QString &tableNamePattern,
                                                          const QString &columnNamePattern) {
    Q_UNUSED(catalog)
    return columnListing(QStringLiteral("($1::text IS NULL OR n.nspname LIKE $1) AND ($2::text IS NULL OR c.relname "
                                        "LIKE $2) AND ($3::text IS NULL OR a.attname LIKE $3)"),
                         {schemaPattern, tableNamePattern, columnNamePattern});
}

// Shared by getColumns and getSchemaListing. It reads the raw catalog columns, then computes
// sizes, digits and flags in C++ from the type name and modifier. The condition is placed into the
// SQL as it stands and may use the aliases n, c and a; names from the caller belong in params.
std::unique_ptr<ResultSet> PostgresConnection::columnListing(const QString &condition,
                                                             const std::vector<QString> &params) {
    // pg_attribute.attgenerated exists from server 12 on. For older servers a constant takes its
    // place, so the select list keeps its thirteen columns.
    const bool hasGenerated = PQserverVersion(handle()) >= 120000;
    // For a domain (typtype 'd') the underlying type and the domain's own modifier are read,
    // because the column's atttypmod does not carry them. A domain column also counts as NOT NULL
    // when the domain forbids nulls. TYPE_NAME keeps the domain's name.
    const QString sql =
        QStringLiteral(
            "SELECT current_database(), n.nspname, c.relname, a.attname, "
            "CASE WHEN t.typtype = 'd' THEN bt.typname ELSE t.typname END, t.typname, "
            "CASE WHEN t.typtype = 'd' THEN t.typtypmod ELSE a.atttypmod END, "
            "a.attnotnull OR (t.typtype = 'd' AND t.typnotnull), "
            "pg_catalog.pg_get_expr(d.adbin, d.adrelid), pg_catalog.col_description(c.oid, a.attnum), a.attnum, "
            "%1, a.attidentity "
            "FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
            "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace JOIN pg_catalog.pg_type t ON t.oid = a.atttypid "
            "LEFT JOIN pg_catalog.pg_type bt ON t.typtype = 'd' AND bt.oid = t.typbasetype "
            "LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
            "WHERE a.attnum > 0 AND NOT a.attisdropped AND c.relkind IN ('r','p','v','m','f') "
            "AND %2 ORDER BY n.nspname, c.relname, a.attnum")
            .arg(hasGenerated ? QStringLiteral("a.attgenerated") : QStringLiteral("''::text"), condition);
    auto raw = listing(sql, params,
                       {QStringLiteral("TABLE_CAT"), QStringLiteral("TABLE_SCHEM"), QStringLiteral("TABLE_NAME"),
                        QStringLiteral("COLUMN_NAME"), QStringLiteral("BASE_TYPE"), QStringLiteral("TYPE_NAME"),
                        QStringLiteral("TYPMOD"), QStringLiteral("NOT_NULL"), QStringLiteral("COLUMN_DEF"),
                        QStringLiteral("REMARKS"), QStringLiteral("ORDINAL_POSITION"), QStringLiteral("GENERATED"),
                        QStringLiteral("IDENTITY")});
    auto out = MemoryResultSet::withColumns(
        {QStringLiteral("TABLE_CAT"), QStringLiteral("TABLE_SCHEM"), QStringLiteral("TABLE_NAME"),
         QStringLiteral("COLUMN_NAME"), QStringLiteral("DATA_TYPE"), QStringLiteral("TYPE_NAME"),
         QStringLiteral("COLUMN_SIZE"), QStringLiteral("DECIMAL_DIGITS"), QStringLiteral("NUM_PREC_RADIX"),
         QStringLiteral("NULLABLE"), QStringLiteral("REMARKS"), QStringLiteral("COLUMN_DEF"),
         QStringLiteral("ORDINAL_POSITION"), QStringLiteral("IS_NULLABLE"), QStringLiteral("IS_AUTOINCREMENT"),
         QStringLiteral("IS_GENERATEDCOLUMN")});
    // The indexes into r follow the select list above: 4 is the base type, 6 the modifier, 8 the
    // default, 11 generated and 12 identity. A change to that list has to be repeated here.
    for (auto &r : raw->rows()) {
        const QString base = r[4].toString();
        const QString typeName = r[5].toString();
        const int typmod = static_cast<int>(r[6].toInt());
        const bool notNull = r[7].toBool();
        const QString def = r[8].toString();
        const QString generated = r[11].toString();
        const QString identity = r[12].toString();
        int code = PostgresTypes::sqlTypeForName(base);
        int size = 0;
        int digits = 0;
        if (base == QLatin1String("varchar") || base == QLatin1String("bpchar")) {
            // The modifier of a character type is its length plus 4: varchar(20) has 24, giving
            // 20. Without a length, varchar reports the largest int and bpchar reports 1.
            size = typmod > 4 ? typmod - 4 : (base == QLatin1String("bpchar") ? 1 : 2147483647);
        } else if (base == QLatin1String("text") || base == QLatin1String("bytea")) {
            size = 2147483647;
        } else if (base == QLatin1String("numeric")) {
            // Unconstrained numeric reports size 0, so nothing rebuilds it with a made-up precision.
            if (typmod > 4) {
                // The modifier is ((precision << 16) | scale) + 4. For numeric(10,2) it is 655366;
                // less 4 that is 655362, whose upper half is 10 and lower half 2.
                size = ((typmod - 4) >> 16) & 0xffff;
                digits = (typmod - 4) & 0xffff;
            }
        } else if (base == QLatin1String("int2"))
            size = 5;
        else if (base == QLatin1String("int4"))
            size = 10;
        else if (base == QLatin1String("int8"))
            size = 19;
        else if (base == QLatin1String("float4")) {
            size = 8;
            digits = 8;
        } else if (base == QLatin1String("float8")) {
            size = 17;
            digits = 17;
        } else if (base == QLatin1String("bool"))
            size = 1;
        else if (base == QLatin1String("date"))
            size = 13;
        else if (base == QLatin1String("time") || base == QLatin1String("timetz") ||
                 base == QLatin1String("timestamp") || base == QLatin1String("timestamptz")) {
            // The modifier of a time type is the number of fractional digits itself, with no
            // offset; -1 means none was given, and the server then keeps 6.
            digits = typmod >= 0 ? typmod : 6;
            // The widths are 29 for timestamp and 15 for time, with 6 more for a zone offset:
            // timestamptz gives 35 and timetz 21.
            size =
                (base.startsWith(QLatin1String("timestamp")) ? 29 : 15) + (base.endsWith(QLatin1String("tz")) ? 6 : 0);
        } else if (base == QLatin1String("bit") || base == QLatin1String("varbit")) {
            size = typmod > 0 ? typmod : 1;
            // bit(1) keeps the code found for the type's name, while bit(8) holds several bits and
            // is reported as OTHER.
            if (base == QLatin1String("bit") && size > 1)
                code = SqlType::OTHER;
        } else if (base == QLatin1String("uuid"))
            size = 36;
        else
            size = 2147483647;
        // A serial column is an integer whose default calls nextval, so it is recognised by that
        // default. Identity columns have no such default and are found through attidentity below.
        const bool serial = def.startsWith(QLatin1String("nextval("));
        out->addRow({r[0], r[1], r[2], r[3], Value::fromInt(code), Value::text(typeName), Value::fromInt(size),
                     Value::fromInt(digits), Value::fromInt(10),
                     Value::fromInt(notNull ? SqlType::COLUMN_NO_NULLS : SqlType::COLUMN_NULLABLE), r[9],
                     def.isNull() ? Value::null(SqlType::VARCHAR) : Value::text(def), r[10],
                     Value::text(notNull ? QStringLiteral("NO") : QStringLiteral("YES")),
                     Value::text(serial || !identity.isEmpty() ? QStringLiteral("YES") : QStringLiteral("NO")),
                     Value::text(hasGenerated ? (generated.isEmpty() ? QStringLiteral("NO") : QStringLiteral("YES"))
                                              : QString(QLatin1String("")))});
    }
    return out;
}

std::unique_ptr<ResultSet> PostgresConnection::getPrimaryKeys(const QString &catalog, const QString &schema,
                                                              const QString &table) {
    Q_UNUSED(catalog)
    return primaryKeyListing(QStringLiteral("c.relname = $2"), {schema, table});
}

// The schema is compared exactly, and a null one matches any. indkey holds the key's column
// numbers in key order, and WITH ORDINALITY numbers them from 1: PRIMARY KEY (b, a) gives b with
// KEY_SEQ 1 and a with 2, whatever their order in the table. The condition has to use alias c and
// parameter $2.
std::unique_ptr<ResultSet> PostgresConnection::primaryKeyListing(const QString &tableCondition,
                                                                 const std::vector<QString> &params) {
    const QString sql =
        QStringLiteral("SELECT current_database(), n.nspname, c.relname, a.attname, k.ord::int, ci.relname "
                       "FROM pg_catalog.pg_index i JOIN pg_catalog.pg_class c ON c.oid = i.indrelid "
                       "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace JOIN pg_catalog.pg_class ci ON ci.oid "
                       "= i.indexrelid "
                       "CROSS JOIN LATERAL unnest(i.indkey::int2[]) WITH ORDINALITY AS k(attnum, ord) "
                       "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum = k.attnum "
                       "WHERE i.indisprimary AND ($1::text IS NULL OR n.nspname = $1) AND %1 "
                       "ORDER BY n.nspname, c.relname, k.ord")
            .arg(tableCondition);
    return listing(sql, params,
                   {QStringLiteral("TABLE_CAT"), QStringLiteral("TABLE_SCHEM"), QStringLiteral("TABLE_NAME"),
                    QStringLiteral("COLUMN_NAME"), QStringLiteral("KEY_SEQ"), QStringLiteral("PK_NAME")});
}

std::unique_ptr<ResultSet> PostgresConnection::getImportedKeys(const QString &catalog, const QString &schema,
                                                               const QString &table) {
    Q_UNUSED(catalog)
    return importedKeyListing(QStringLiteral("fc.relname = $2"), {schema, table});
}

// Lists foreign keys from the referencing side: fc is the table that holds the key, pc the one it
// points to. Unnesting conkey and confkey together pairs the columns by position, so a key (x, y)
// referencing (p, q) gives x with p as 1 and y with q as 2.
std::unique_ptr<ResultSet> PostgresConnection::importedKeyListing(const QString &tableCondition,
                                                                  const std::vector<QString> &params) {
    // Turns the catalog's action letters into numeric rule codes: cascade 0, restrict 1, set null
    // 2, no action 3, set default 4. The template is filled twice, for update and for delete.
    const QString rule =
        QStringLiteral("CASE %1 WHEN 'c' THEN 0 WHEN 'r' THEN 1 WHEN 'n' THEN 2 WHEN 'a' THEN 3 WHEN 'd' THEN 4 END");
    // The LEFT JOIN on pki keeps a key in the listing when no index row is found for it; PK_NAME
    // is then NULL.
    const QString sql =
        QStringLiteral("SELECT current_database(), pn.nspname, pc.relname, pa.attname, current_database(), fn.nspname, "
                       "fc.relname, fa.attname, k.ord::int, %1, %2, con.conname, pki.relname, 7 "
                       "FROM pg_catalog.pg_constraint con JOIN pg_catalog.pg_class fc ON fc.oid = con.conrelid "
                       "JOIN pg_catalog.pg_namespace fn ON fn.oid = fc.relnamespace "
                       "JOIN pg_catalog.pg_class pc ON pc.oid = con.confrelid JOIN pg_catalog.pg_namespace pn ON "
                       "pn.oid = pc.relnamespace "
                       "CROSS JOIN LATERAL unnest(con.conkey, con.confkey) WITH ORDINALITY AS k(fk, pk, ord) "
                       "JOIN pg_catalog.pg_attribute fa ON fa.attrelid = con.conrelid AND fa.attnum = k.fk "
                       "JOIN pg_catalog.pg_attribute pa ON pa.attrelid = con.confrelid AND pa.attnum = k.pk "
                       "LEFT JOIN pg_catalog.pg_class pki ON pki.oid = con.conindid "
                       "WHERE con.contype = 'f' AND ($1::text IS NULL OR fn.nspname = $1) AND %3 "
                       "ORDER BY pn.nspname, pc.relname, con.conname, k.ord")
            .arg(rule.arg(QStringLiteral("con.confupdtype")), rule.arg(QStringLiteral("con.confdeltype")),
                 tableCondition);
    return listing(sql, params,
                   {QStringLiteral("PKTABLE_CAT"), QStringLiteral("PKTABLE_SCHEM"), QStringLiteral("PKTABLE_NAME"),
                    QStringLiteral("PKCOLUMN_NAME"), QStringLiteral("FKTABLE_CAT"), QStringLiteral("FKTABLE_SCHEM"),
                    QStringLiteral("FKTABLE_NAME"), QStringLiteral("FKCOLUMN_NAME"), QStringLiteral("KEY_SEQ"),
                    QStringLiteral("UPDATE_RULE"), QStringLiteral("DELETE_RULE"), QStringLiteral("FK_NAME"),
                    QStringLiteral("PK_NAME"), QStringLiteral("DEFERRABILITY")});
}

std::unique_ptr<ResultSet> PostgresConnection::getIndexInfo(const QString &catalog, const QString &schema,
                                                            const QString &table, bool unique, bool approximate) {
    Q_UNUSED(catalog)
    Q_UNUSED(approximate)
    return indexListing(QStringLiteral("ct.relname = $2"), {schema, table}, unique);
}

// Gives one row per key column of an index. An index on (lower(name), id DESC) gives lower(name)
// with 'A' at position 1 and id with 'D' at position 2. Only key columns are listed: the test on
// indnkeyatts leaves out those added with INCLUDE.
std::unique_ptr<ResultSet> PostgresConnection::indexListing(const QString &tableCondition,
                                                            const std::vector<QString> &params, bool unique) {
    // Column number 0 marks an expression, which has no pg_attribute row; hence the LEFT JOIN and
    // pg_get_indexdef for its text. indoption counts from 0 while ord counts from 1, so ord - 1
    // finds the column's flags, whose lowest bit means descending. Sorting by NOT indisunique puts
    // unique indexes first.
    const QString sql =
        QStringLiteral("SELECT current_database(), n.nspname, ct.relname, NOT i.indisunique, NULL::text, ci.relname, "
                       "3, k.ord::int, "
                       "CASE WHEN k.attnum = 0 THEN pg_catalog.pg_get_indexdef(ci.oid, k.ord::int, false) ELSE "
                       "a.attname::text END, "
                       "CASE WHEN i.indoption[k.ord - 1] & 1 = 1 THEN 'D' ELSE 'A' END, ci.reltuples::bigint, "
                       "ci.relpages::bigint, "
                       "pg_catalog.pg_get_expr(i.indpred, i.indrelid) "
                       "FROM pg_catalog.pg_index i JOIN pg_catalog.pg_class ct ON ct.oid = i.indrelid "
                       "JOIN pg_catalog.pg_namespace n ON n.oid = ct.relnamespace JOIN pg_catalog.pg_class ci ON "
                       "ci.oid = i.indexrelid "
                       "CROSS JOIN LATERAL unnest(i.indkey::int2[]) WITH ORDINALITY AS k(attnum, ord) "
                       "LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = ct.oid AND a.attnum = k.attnum "
                       "WHERE ($1::text IS NULL OR n.nspname = $1) AND %2 AND k.ord <= i.indnkeyatts %1"
                       "ORDER BY 4, 6, 8")
            .arg(unique ? QStringLiteral("AND i.indisunique ") : QString(), tableCondition);
    return listing(sql, params,
                   {QStringLiteral("TABLE_CAT"), QStringLiteral("TABLE_SCHEM"), QStringLiteral("TABLE_NAME"),
                    QStringLiteral("NON_UNIQUE"), QStringLiteral("INDEX_QUALIFIER"), QStringLiteral("INDEX_NAME"),
                    QStringLiteral("TYPE"), QStringLiteral("ORDINAL_POSITION"), QStringLiteral("COLUMN_NAME"),
                    QStringLiteral("ASC_OR_DESC"), QStringLiteral("CARDINALITY"), QStringLiteral("PAGES"),
                    QStringLiteral("FILTER_CONDITION")});
}

namespace {

// A text[] parameter in the server's array input form: every element quoted, so no name can end the list.
QString textArray(const QStringList &names) {
    // A null string becomes SQL NULL in listing(), and the conditions then let any table through.
    // An empty array would match no table.
    if (names.isEmpty())
        return QString();
    QStringList quoted;
    quoted.reserve(names.size());
    for (QString name : names) {
        // Backslashes are doubled before quotes are escaped; in the other order the backslash
        // added for a quote would be doubled too, and the quote would end the element. The name
        // a"b becomes "a\"b".
        name.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        name.replace(QLatin1Char('"'), QLatin1String("\\\""));
        quoted.append(QLatin1Char('"') + name + QLatin1Char('"'));
    }
    return QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}');
}

} // namespace

// Fetches one kind of metadata for a whole schema or a list of tables in a single query, using the
// same builders as the per-table methods, so both give the same columns. A null schema means any
// schema, except for Relations, which needs one.
std::unique_ptr<ResultSet> PostgresConnection::getSchemaListing(Kind kind, const QString &catalog,
                                                                const QString &schema, const QStringList &tables) {
    Q_UNUSED(catalog)
    // The per-table queries with the table's name replaced by the list (or by nothing): the same rows, in
    // the same order within each table.
    const std::vector<QString> params = {schema, textArray(tables)};
    switch (kind) {
    case Kind::Columns:
        // Names are compared exactly here, while getColumns uses LIKE: an underscore in a table
        // name must not match other tables.
        return columnListing(QStringLiteral("($1::text IS NULL OR n.nspname = $1) AND ($2::text[] IS NULL OR "
                                            "c.relname = ANY($2::text[]))"),
                             params);
    case Kind::PrimaryKeys:
        return primaryKeyListing(QStringLiteral("($2::text[] IS NULL OR c.relname = ANY($2::text[]))"), params);
    case Kind::ImportedKeys:
        return importedKeyListing(QStringLiteral("($2::text[] IS NULL OR fc.relname = ANY($2::text[]))"), params);
    case Kind::IndexInfo:
        // The false asks for non-unique indexes as well.
        return indexListing(QStringLiteral("($2::text[] IS NULL OR ct.relname = ANY($2::text[]))"), params, false);
    case Kind::Relations:
        // The rows hold a bare relation name with nothing to tell schemas apart, so a null schema
        // leaves the switch and ends in the exception below.
        if (schema.isNull())
            break;
        // Sequences are included along with tables and views. The query has no ORDER BY, so
        // callers cannot count on an order.
        return listing(
            QStringLiteral("SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON "
                           "n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relkind IN "
                           "('r','p','v','m','f','S') AND ($2::text[] IS NULL OR c.relname = ANY($2::text[]))"),
            params, {QStringLiteral("TABLE_NAME")});
    }
    throw SchemaListings::unsupported(getDriverName());
}

} // namespace palvorenth::db
