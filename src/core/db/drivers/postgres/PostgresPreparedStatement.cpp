#include "db/drivers/postgres/PostgresPreparedStatement.h"

#include "db/DbError.h"
#include "db/drivers/postgres/PostgresConnection.h"
#include "db/drivers/postgres/PostgresResultSet.h"
#include "db/drivers/postgres/PostgresSql.h"
#include "db/drivers/postgres/PostgresTypes.h"

#include <QStringList>
#include <algorithm>
#include <optional>

namespace palvorenth::db {

namespace {

int countPlaceholders(const QString &sql, QString &converted) {
    int count = 0;
    converted = PostgresSql::convertPlaceholders(sql, count);
    return count;
}

struct ResultGuard {
    PGresult *r;
    ~ResultGuard() { PQclear(r); }
};

// Rows per pipeline sync: keeps the answers queued on the socket far below its buffer, so neither
// side blocks on a full buffer while the other waits.
constexpr int PIPELINE_CHUNK = 256;

// Bytes of COPY data collected before they are handed to libpq.
constexpr qsizetype COPY_CHUNK = 32 * 1024;

// Batches whose values take more than this go through COPY, which streams them, rather than as arrays
// built whole in memory (and limited in size on the server).
constexpr qint64 ARRAY_BATCH_LIMIT = 32 * 1024 * 1024;

// Batches of at least this many rows go through binary COPY: the server stores COPY rows several at a
// time (one heap and WAL record per page rather than per row), at well under the cost of the array insert's
// row-by-row path. A COPY cannot be queued, so each one also costs a wait of about half a millisecond on
// the batch before it; smaller batches take the array insert, whose queue hides that wait.
constexpr int COPY_BATCH_ROWS = 5000;

// What an insert asks a large table's batches to hold: up to this many rows, within this many values.
constexpr int LARGE_BATCH_VALUES = 100000;
constexpr int LARGE_BATCH_MAX_ROWS = 10000;

} // namespace

PostgresPreparedStatement::PostgresPreparedStatement(PostgresConnection &connection, const QString &sql)
    : PreparedStatement(sql,
                        [&] {
                            QString converted;
                            return countPlaceholders(sql, converted);
                        }()),
      m_connection(&connection) {
    int count = 0;
    m_serverSql = PostgresSql::convertPlaceholders(sql, count);
    m_copyTarget = PostgresSql::copyTarget(sql);
    m_values.resize(static_cast<size_t>(count));
    m_lengths.resize(static_cast<size_t>(count));
    m_formats.resize(static_cast<size_t>(count));
}

PostgresPreparedStatement::~PostgresPreparedStatement() {
    try {
        close();
    } catch (...) {
    }
}

void PostgresPreparedStatement::close() {
    if (m_queued > 0 && m_connection && !m_connection->isClosed())
        doCollectQueuedBatches(0);
    if (m_connection && !m_name.isEmpty() && !m_connection->isClosed())
        m_connection->deallocate(m_name);
    if (m_connection && !m_arrayName.isEmpty() && !m_connection->isClosed())
        m_connection->deallocate(m_arrayName);
    m_name.clear();
    m_arrayName.clear();
    m_connection = nullptr;
}

int PostgresPreparedStatement::preferredBatchRows(int columnCount) const {
    if (m_copyTarget.isEmpty() || columnCount <= 0)
        return 0;
    return std::clamp(LARGE_BATCH_VALUES / columnCount, 1, LARGE_BATCH_MAX_ROWS);
}

PostgresConnection &PostgresPreparedStatement::connection() {
    if (!m_connection || m_connection->isClosed())
        throw DbError(QStringLiteral("The statement is closed"), QLatin1String(SqlState::CONNECTION_DOES_NOT_EXIST),
                      sql());
    return *m_connection;
}

void PostgresPreparedStatement::ensurePrepared() {
    if (!m_name.isEmpty())
        return;
    PostgresConnection &c = connection();
    const QByteArray name = c.nextStatementName();
    PGresult *r = PQprepare(c.handle(), name.constData(), m_serverSql.toUtf8().constData(), 0, nullptr);
    ResultGuard guard{r};
    if (!r || PQresultStatus(r) != PGRES_COMMAND_OK)
        throw c.error(r, sql());
    m_name = name;
}

void PostgresPreparedStatement::encodeRow(const Value *row) {
    const int n = getParameterCount();
    m_arena.resize(0);
    std::vector<qsizetype> offsets(static_cast<size_t>(n), -1);
    for (int i = 0; i < n; ++i) {
        const Value &v = row[i];
        m_formats[static_cast<size_t>(i)] = 0;
        if (v.isNull())
            continue;
        offsets[static_cast<size_t>(i)] = m_arena.size();
        if (v.kind() == Value::Kind::Bytes || v.kind() == Value::Kind::Blob) {
            m_arena.append(v.bytesRef());
            m_formats[static_cast<size_t>(i)] = 1;
        } else {
            PostgresTypes::encodeText(v, m_arena);
            m_arena.append('\0');
        }
        m_lengths[static_cast<size_t>(i)] = static_cast<int>(m_arena.size() - offsets[static_cast<size_t>(i)]);
    }
    // Pointers only once the arena stopped growing.
    for (int i = 0; i < n; ++i) {
        const qsizetype off = offsets[static_cast<size_t>(i)];
        m_values[static_cast<size_t>(i)] = off < 0 ? nullptr : m_arena.constData() + off;
        if (off >= 0 && m_formats[static_cast<size_t>(i)] == 0)
            m_lengths[static_cast<size_t>(i)] -= 1;
    }
}

qint64 PostgresPreparedStatement::doExecuteUpdate(const Value *row) {
    PostgresConnection &c = connection();
    c.prepareForCommand(getQueryTimeout());
    ensurePrepared();
    encodeRow(row);
    PGresult *r = PQexecPrepared(c.handle(), m_name.constData(), getParameterCount(), m_values.data(), m_lengths.data(),
                                 m_formats.data(), 0);
    ResultGuard guard{r};
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw c.error(r, sql());
    const char *tuples = PQcmdTuples(r);
    return tuples && *tuples ? QByteArray(tuples).toLongLong() : 0;
}

std::unique_ptr<ResultSet> PostgresPreparedStatement::doExecuteQuery(const Value *row) {
    PostgresConnection &c = connection();
    c.prepareForCommand(getQueryTimeout());
    encodeRow(row);
    if (auto rows = queryThroughCursor())
        return rows;
    ensurePrepared();
    if (!PQsendQueryPrepared(c.handle(), m_name.constData(), getParameterCount(), m_values.data(), m_lengths.data(),
                             m_formats.data(), 0))
        throw c.connectionError(sql());
    return std::make_unique<PostgresResultSet>(c, sql());
}

std::unique_ptr<ResultSet> PostgresPreparedStatement::queryThroughCursor() {
    PostgresConnection &c = connection();
    PGconn *conn = c.handle();
    // In a transaction of its own, which the result ends; or in the caller's open transaction (manual
    // commit), under a savepoint so that a query no cursor can run leaves that transaction as it was.
    if (getFetchSize() <= 0)
        return nullptr;
    const PGTransactionStatusType tx = PQtransactionStatus(conn);
    const bool ownTransaction = c.getAutoCommit() && tx == PQTRANS_IDLE;
    if (!ownTransaction && (c.getAutoCommit() || tx != PQTRANS_INTRANS))
        return nullptr;
    const QByteArray cursor = c.nextStatementName() + "_rows";
    const QByteArray declare = "DECLARE " + cursor + " NO SCROLL CURSOR FOR " + m_serverSql.toUtf8();
    {
        PGresult *r = PQexec(conn, ownTransaction ? "BEGIN" : "SAVEPOINT pv_cursor");
        ResultGuard guard{r};
        if (!r || PQresultStatus(r) != PGRES_COMMAND_OK)
            return nullptr;
    }
    PGresult *r = PQexecParams(conn, declare.constData(), getParameterCount(), nullptr, m_values.data(),
                               m_lengths.data(), m_formats.data(), 0);
    ResultGuard guard{r};
    const bool declared = r && PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!declared || !ownTransaction) {
        // Not a query a cursor can run (a command, a data-modifying WITH, SELECT INTO): it runs as it is,
        // and a query that is simply wrong raises its error there. A released savepoint keeps the cursor.
        if (ownTransaction)
            PQclear(PQexec(conn, "ROLLBACK"));
        else if (!declared)
            PQclear(PQexec(conn, "ROLLBACK TO SAVEPOINT pv_cursor; RELEASE SAVEPOINT pv_cursor"));
        else
            PQclear(PQexec(conn, "RELEASE SAVEPOINT pv_cursor"));
        if (!declared)
            return nullptr;
    }
    return std::make_unique<PostgresResultSet>(c, sql(), cursor, getFetchSize(), ownTransaction);
}

std::vector<qint64> PostgresPreparedStatement::doExecuteBatch(const Value *rows, int rowCount) {
    if (m_copyTarget.isEmpty() || getParameterCount() == 0)
        return pipelineBatch(rows, rowCount);
    connection().prepareForCommand(getQueryTimeout());
    qint64 payload = 0;
    const bool binary = binaryBatch(rows, rowCount, payload);
    if (binary && payload <= ARRAY_BATCH_LIMIT && rowCount < COPY_BATCH_ROWS && arrayInsertReady())
        return arrayBatch(rows, rowCount);
    return copyBatch(rows, rowCount, binary);
}

bool PostgresPreparedStatement::binaryBatch(const Value *rows, int rowCount, qint64 &payload) {
    const int n = getParameterCount();
    if (!m_described) {
        PostgresConnection &c = connection();
        ensurePrepared();
        PGresult *r = PQdescribePrepared(c.handle(), m_name.constData());
        ResultGuard guard{r};
        if (!r || PQresultStatus(r) != PGRES_COMMAND_OK)
            throw c.error(r, sql());
        m_columnTypes.assign(static_cast<size_t>(n), 0);
        for (int i = 0; i < n && i < PQnparams(r); ++i)
            m_columnTypes[static_cast<size_t>(i)] = PQparamtype(r, i);
        m_described = true;
    }
    payload = 0;
    for (int r = 0; r < rowCount; ++r) {
        const Value *row = rows + static_cast<qsizetype>(r) * n;
        for (int i = 0; i < n; ++i) {
            const Value &v = row[i];
            if (!PostgresTypes::canEncodeBinary(m_columnTypes[static_cast<size_t>(i)], v))
                return false;
            // A fixed-size value takes at most 12 bytes with its length; a text at most 3 UTF-8 bytes per unit.
            if (v.kind() == Value::Kind::Bytes || v.kind() == Value::Kind::Blob)
                payload += v.bytesRef().size() + 4;
            else if (v.kind() == Value::Kind::Text || v.kind() == Value::Kind::Clob || v.kind() == Value::Kind::Decimal)
                payload += 3 * v.textRef().size() + 4;
            else
                payload += 12;
        }
    }
    return true;
}

bool PostgresPreparedStatement::arrayInsertReady() {
    if (!m_arrayName.isEmpty())
        return true;
    if (m_arrayUnavailable)
        return false;
    QStringList arrays;
    for (size_t i = 0; i < m_columnTypes.size(); ++i) {
        const unsigned oid = m_columnTypes[i];
        if (!PostgresTypes::hasBinaryForm(oid)) {
            m_arrayUnavailable = true;
            return false;
        }
        arrays << QStringLiteral("$%1::pg_catalog.%2[]").arg(i + 1).arg(PostgresTypes::typeName(oid));
    }
    // Identity columns take the values given, as COPY writes them (a server before version 10 knows no
    // OVERRIDING and takes COPY). The set-returning functions in the select list run in step and hand each
    // row straight to the insert; unnest() in FROM would first store every row of the batch in a tuple store.
    const QString arraySql = QStringLiteral("INSERT INTO %1 OVERRIDING SYSTEM VALUE SELECT unnest(%2)")
                                 .arg(m_copyTarget, arrays.join(QStringLiteral("), unnest(")));
    PostgresConnection &c = connection();
    const QByteArray name = c.nextStatementName();
    PGresult *r = PQprepare(c.handle(), name.constData(), arraySql.toUtf8().constData(), 0, nullptr);
    ResultGuard guard{r};
    if (!r || PQresultStatus(r) != PGRES_COMMAND_OK) {
        // A target the array form does not suit takes COPY from now on; this batch too, unless the failure
        // spoilt the transaction it belongs to.
        m_arrayUnavailable = true;
        if (PQtransactionStatus(c.handle()) == PQTRANS_INERROR)
            throw c.error(r, sql());
        return false;
    }
    m_arrayName = name;
    return true;
}

void PostgresPreparedStatement::encodeArrays(const Value *rows, int rowCount) {
    const int n = getParameterCount();
    m_arrays.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const auto column = static_cast<size_t>(i);
        QByteArray &array = m_arrays[column];
        array.resize(0);
        PostgresTypes::encodeBinaryArray(m_columnTypes[column], rows, rowCount, n, i, array);
        m_values[column] = array.constData();
        m_lengths[column] = static_cast<int>(array.size());
        m_formats[column] = 1;
    }
}

std::vector<qint64> PostgresPreparedStatement::arrayBatch(const Value *rows, int rowCount) {
    PostgresConnection &c = connection();
    encodeArrays(rows, rowCount);
    PGresult *r = PQexecPrepared(c.handle(), m_arrayName.constData(), getParameterCount(), m_values.data(),
                                 m_lengths.data(), m_formats.data(), 0);
    ResultGuard guard{r};
    if (!r || PQresultStatus(r) != PGRES_COMMAND_OK)
        throw c.error(r, sql());
    return std::vector<qint64>(static_cast<size_t>(rowCount), 1);
}

bool PostgresPreparedStatement::doQueueBatch(const Value *rows, int rowCount) {
    // A COPY cannot be pipelined: a batch for it goes the ordinary way.
    if (m_copyTarget.isEmpty() || getParameterCount() == 0 || rowCount <= 0 || rowCount >= COPY_BATCH_ROWS)
        return false;
    PostgresConnection &c = connection();
    PGconn *conn = c.handle();
    // The first batch of a queue needs a connection with nothing open, since each batch is a transaction
    // of its own; the describe and prepare below are ordinary round trips, done before the pipeline starts.
    if (m_queued == 0) {
        if (!c.readyForQueuedBatches(getQueryTimeout()))
            return false;
    }
    qint64 payload = 0;
    if (!binaryBatch(rows, rowCount, payload) || payload > ARRAY_BATCH_LIMIT || !arrayInsertReady())
        return false;
    if (m_queued == 0 && !PQenterPipelineMode(conn))
        return false;
    encodeArrays(rows, rowCount);
    const bool sent = PQsendQueryParams(conn, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0) &&
                      PQsendQueryPrepared(conn, m_arrayName.constData(), getParameterCount(), m_values.data(),
                                          m_lengths.data(), m_formats.data(), 0) &&
                      PQsendQueryParams(conn, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) &&
                      PQsendFlushRequest(conn) && PQflush(conn) == 0;
    if (!sent) {
        // The connection broke: whether the batches queued before this one committed cannot be known,
        // as with a batch whose answer never came.
        const DbError failure = c.connectionError(sql());
        m_queued = 0;
        PQexitPipelineMode(conn);
        throw failure;
    }
    ++m_queued;
    return true;
}

std::optional<DbError> PostgresPreparedStatement::readQueuedAnswer() {
    PostgresConnection &c = connection();
    PGconn *conn = c.handle();
    std::optional<DbError> failure;
    // BEGIN, the insert, COMMIT: each a result, then the null that ends it.
    for (int command = 0; command < 3; ++command) {
        PGresult *r = PQgetResult(conn);
        if (!r) {
            if (!failure)
                failure = c.connectionError(sql());
            break;
        }
        const ExecStatusType status = PQresultStatus(r);
        if (status != PGRES_COMMAND_OK && !failure)
            failure = c.error(r, sql());
        PQclear(r);
        while (PGresult *extra = PQgetResult(conn))
            PQclear(extra);
    }
    return failure;
}

void PostgresPreparedStatement::leaveQueue() {
    PostgresConnection &c = connection();
    PGconn *conn = c.handle();
    m_queued = 0;
    if (PQpipelineSync(conn) == 1) {
        // Whatever is still queued was skipped; read up to the sync.
        int nulls = 0;
        while (PQstatus(conn) == CONNECTION_OK) {
            PGresult *r = PQgetResult(conn);
            if (!r) {
                if (++nulls > 3)
                    break;
                continue;
            }
            nulls = 0;
            const bool synced = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
            PQclear(r);
            if (synced)
                break;
        }
    }
    PQexitPipelineMode(conn);
    // A failed batch leaves its explicit transaction aborted, not rolled back.
    if (PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) == PQTRANS_INERROR)
        c.rollback();
}

PreparedStatement::QueuedBatchAnswers PostgresPreparedStatement::doCollectQueuedBatches(int keepQueued) {
    QueuedBatchAnswers answers;
    if (m_queued == 0)
        return answers;
    while (m_queued > keepQueued) {
        std::optional<DbError> failure = readQueuedAnswer();
        --m_queued;
        if (failure) {
            answers.failure = std::move(failure);
            leaveQueue();
            return answers;
        }
        ++answers.committed;
    }
    if (m_queued == 0)
        leaveQueue();
    return answers;
}

std::vector<qint64> PostgresPreparedStatement::copyBatch(const Value *rows, int rowCount, bool binary) {
    PostgresConnection &c = connection();
    PGconn *conn = c.handle();
    const QString copySql = QStringLiteral("COPY %1 FROM STDIN").arg(m_copyTarget) +
                            (binary ? QStringLiteral(" (FORMAT binary)") : QString());
    {
        PGresult *r = PQexec(conn, copySql.toUtf8().constData());
        ResultGuard guard{r};
        if (!r || PQresultStatus(r) != PGRES_COPY_IN) {
            DbError e = c.error(r, sql());
            throw e;
        }
    }
    const int n = getParameterCount();
    m_arena.resize(0);
    bool sendFailed = false;
    auto flush = [&] {
        if (!sendFailed && !m_arena.isEmpty() &&
            PQputCopyData(conn, m_arena.constData(), static_cast<int>(m_arena.size())) != 1)
            sendFailed = true;
        m_arena.resize(0);
    };
    if (binary)
        m_arena.append("PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0", 19); // signature, flags, no extension
    for (int r = 0; r < rowCount; ++r) {
        const Value *row = rows + static_cast<qsizetype>(r) * n;
        if (binary) {
            PostgresTypes::encodeBinaryRow(m_columnTypes.data(), row, n, m_arena);
        } else {
            for (int i = 0; i < n; ++i) {
                if (i)
                    m_arena.append('\t');
                PostgresTypes::encodeCopy(row[i], m_arena, m_scratch);
            }
            m_arena.append('\n');
        }
        // Handed to libpq in small pieces, which it sends at once: the server parses the first rows
        // while the later ones are still being written, instead of waiting for the whole batch.
        if (m_arena.size() >= COPY_CHUNK)
            flush();
    }
    if (binary)
        m_arena.append("\377\377", 2); // end of the rows
    flush();
    if (PQputCopyEnd(conn, nullptr) != 1)
        sendFailed = true;
    std::optional<DbError> failure;
    while (PGresult *r = PQgetResult(conn)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK && !failure)
            failure = c.error(r, sql());
        PQclear(r);
    }
    if (!failure && sendFailed)
        failure = c.connectionError(sql());
    if (failure)
        throw *failure;
    return std::vector<qint64>(static_cast<size_t>(rowCount), 1);
}

std::vector<qint64> PostgresPreparedStatement::pipelineBatch(const Value *rows, int rowCount) {
    PostgresConnection &c = connection();
    c.prepareForCommand(getQueryTimeout());
    ensurePrepared();
    PGconn *conn = c.handle();
    // Each sync ends an implicit transaction; an explicit one keeps the batch whole across chunks.
    const bool ownTransaction = PQtransactionStatus(conn) == PQTRANS_IDLE;
    if (ownTransaction)
        c.run(QStringLiteral("BEGIN"));
    std::vector<qint64> counts;
    counts.reserve(static_cast<size_t>(rowCount));
    const int n = getParameterCount();
    std::optional<DbError> failure;
    for (int start = 0; start < rowCount && !failure; start += PIPELINE_CHUNK) {
        const int end = qMin(rowCount, start + PIPELINE_CHUNK);
        if (!PQenterPipelineMode(conn)) {
            failure = c.connectionError(sql());
            break;
        }
        int sent = 0;
        for (int r = start; r < end; ++r) {
            encodeRow(rows + static_cast<qsizetype>(r) * n);
            if (!PQsendQueryPrepared(conn, m_name.constData(), n, m_values.data(), m_lengths.data(), m_formats.data(),
                                     0)) {
                failure = c.connectionError(sql());
                break;
            }
            ++sent;
        }
        PQpipelineSync(conn);
        int nulls = 0;
        while (true) {
            PGresult *r = PQgetResult(conn);
            if (!r) {
                if (PQstatus(conn) == CONNECTION_BAD || ++nulls > sent + 2)
                    break;
                continue;
            }
            const ExecStatusType status = PQresultStatus(r);
            if (status == PGRES_PIPELINE_SYNC) {
                PQclear(r);
                break;
            }
            if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
                const char *tuples = PQcmdTuples(r);
                counts.push_back(tuples && *tuples ? QByteArray(tuples).toLongLong() : -2);
            } else if (status != PGRES_PIPELINE_ABORTED && !failure) {
                failure = c.error(r, sql());
            }
            PQclear(r);
        }
        PQexitPipelineMode(conn);
    }
    if (failure) {
        if (ownTransaction) {
            try {
                c.run(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
        }
        throw *failure;
    }
    if (ownTransaction)
        c.run(QStringLiteral("COMMIT"));
    return counts;
}

} // namespace palvorenth::db
