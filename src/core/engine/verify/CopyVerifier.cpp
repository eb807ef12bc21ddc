/*
 * Compares the selected tables of a copy run between source and target by checksums. verifyAll()
 * gives each table a task in a thread pool; the task obtains a connection to each side, prepares
 * it and calls verifyTable(), which has a TableVerifier compare the table whole or in parts cut
 * along an integer key. Pooled sessions are read-only and stay in one transaction until SessionEnd
 * rolls it back. Errors and cancellations that arise while a table is compared become its outcome,
 * so one table's failure does not stop the others.
 */
#include "engine/verify/CopyVerifier.h"

#include "database/common/dialect/DatabaseDialect.h"
#include "database/common/dialect/DatabaseDialectFactory.h"
#include "database/common/verify/ChecksumDialect.h"
#include "db/Connection.h"
#include "db/ConnectionManager.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/SqlType.h"
#include "db/Statement.h"
#include "engine/verify/SqlVerifySide.h"
#include "engine/verify/TableVerifier.h"

#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <vector>

namespace palvorenth {

namespace {

// The connection goes back to its pool in auto-commit mode, its snapshot given up. A session of the run's
// snapshot is only closed: a rollback would make it read the snapshot again (or, where it cannot, a new one).
struct SessionEnd {
    // Not owned. Declare a SessionEnd after the pointer that owns the connection: locals are
    // destroyed in reverse order, so it still finds the connection alive.
    db::Connection *connection = nullptr;
    bool ofRunSnapshot = false;
    ~SessionEnd() {
        if (!connection)
            return;
        // Nothing may leave a destructor: it can run while another exception is on its way, and a
        // second one would end the program.
        try {
            if (!ofRunSnapshot) {
                connection->rollback();
                connection->setAutoCommit(true);
            }
            connection->close();
        } catch (...) {
        }
    }
};

} // namespace

CopyVerifier::CopyVerifier(const CopyTaskConfig &task, int parallelTables)
    : m_task(task), m_parallelTables(std::clamp(parallelTables, 1, MAX_PARALLEL_TABLES)) {}

// An empty string means that the engine can be verified. Only the source's engine is looked at.
QString CopyVerifier::unsupportedReason(const CopyTaskConfig &task) {
    const auto engine = task.getSourceConfig().getDatabaseType();
    if (ChecksumDialect::forEngine(engine))
        return QString();
    return QStringLiteral("verification is not available for %1 databases")
        .arg(engine ? engine->getDisplayName() : QStringLiteral("unknown"));
}

// The primary key, else the first unique index whose columns are all declared not null, else an
// empty list. Nullable columns will not do: a unique index may hold several rows with NULL, and a
// comparison with NULL is never true, so key ranges would miss those rows.
QStringList CopyVerifier::keyColumnsOf(const TableMetadata &table) {
    if (!table.getPrimaryKeys().isEmpty())
        return table.getPrimaryKeys();
    for (const IndexMetadata &index : table.getIndexes()) {
        if (!index.isUnique() || index.getColumns().isEmpty())
            continue;
        const bool notNull = std::all_of(index.getColumns().begin(), index.getColumns().end(), [&](const QString &c) {
            const ColumnMetadata *column = table.findColumn(c);
            // An index column that the table's metadata does not list rules the index out as well.
            return column && !column->isNullable();
        });
        if (notNull)
            return index.getColumns();
    }
    return {};
}

// The order matters. A transaction left open is given up first, the read-only mode and the session
// settings are applied in auto-commit mode, and auto-commit goes off last, so that the
// comparison's own queries are the first of the transaction.
void CopyVerifier::prepareSession(db::Connection &connection, const ChecksumDialect &checksums) {
    if (!connection.getAutoCommit())
        connection.rollback();
    connection.setAutoCommit(true);
    if (!connection.isReadOnly())
        connection.setReadOnly(true);
    auto statement = connection.createStatement();
    for (const QString &sql : checksums.sessionSetup())
        statement->execute(sql);
    statement->close();
    connection.setAutoCommit(false);
}

RuleEngine::EvaluationResult CopyVerifier::evaluate(const TableMetadata &table) const {
    if (!m_task.isCopyData()) {
        // A run without data copies no row: what the target holds must be empty (or left from before).
        return RuleEngine::EvaluationResult(true, QStringLiteral("1=0"), QStringLiteral("Data not copied"), {});
    }
    const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(m_task.getSourceConfig().getDatabaseType());
    // Made anew for each call, so tables evaluated on different threads share no rule engine.
    RuleEngine rules(m_task.getRuleProfile(), &dialect);
    rules.followKeysAmong(m_task.getSourceConfig().getSchemaName(),
                          m_task.getSelectedTables().value_or(QList<TableMetadata>()));
    return rules.evaluateTable(table);
}

// Returns the keys at which the second and later parts start; an empty list means that the table
// is compared in one piece. The row count is an estimate, which is enough here: it decides whether
// cutting is worth it, not which rows are compared.
QList<qint64> CopyVerifier::partStarts(db::Connection &source, db::Connection &target, const TableMetadata &table,
                                       const QStringList &keyColumns, int parts) const {
    if (parts < 2 || keyColumns.size() != 1 || table.getEstimatedRowCount() < ROWS_FOR_PARTS)
        return {};
    const ColumnMetadata *key = table.findColumn(keyColumns.first());
    // The cuts are calculated and passed on as integers, so a key of another type is not cut.
    static const int integers[] = {db::SqlType::TINYINT, db::SqlType::SMALLINT, db::SqlType::INTEGER,
                                   db::SqlType::BIGINT};
    if (!key || std::find(std::begin(integers), std::end(integers), key->getDataType()) == std::end(integers))
        return {};
    // The bounds of the whole tables (an index's two ends): the rules' rows lie within the source's.
    std::optional<qint64> low;
    std::optional<qint64> high;
    // Widens low and high by one side's smallest and largest key, with the names quoted in that
    // side's own dialect.
    const auto bounds = [&](db::Connection &connection, const ConnectionConfig &config) {
        const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(config.getDatabaseType());
        const QString column = dialect.quoteIdentifier(key->getName());
        auto statement = connection.prepareStatement(
            QStringLiteral("SELECT MIN(%1), MAX(%1) FROM %2")
                .arg(column, dialect.qualify(config.getSchemaName(), table.getTableName())));
        auto result = statement->executeQuery();
        // On an empty table MIN and MAX still return one row, holding NULL; such a side leaves the
        // bounds as they are.
        if (result->next() && !result->getValue(1).isNull()) {
            const qint64 min = result->getLong(1);
            const qint64 max = result->getLong(2);
            low = low ? std::min(*low, min) : min;
            high = high ? std::max(*high, max) : max;
        }
        result->close();
        statement->close();
    };
    try {
        bounds(source, m_task.getSourceConfig());
        bounds(target, m_task.getTargetConfig());
    } catch (const std::exception &) {
        return {}; // compared in one piece, whose queries then say what is wrong
    }
    // No bounds when both sides are empty. A span narrower than the number of parts is not cut
    // either, which keeps each width above 1 and the starts distinct: keys 1 to 4 in 4 parts stay
    // in one piece.
    if (!low || !high || *high - *low < parts)
        return {};
    QList<qint64> starts;
    // Equal widths of key values, not of rows: keys 1 to 1000 in 4 parts have a width of 250 and
    // start at 251, 501 and 751. Gaps in the keys make the parts uneven but lose no row.
    const long double width = (static_cast<long double>(*high) - static_cast<long double>(*low) + 1) / parts;
    for (int i = 1; i < parts; ++i)
        starts.append(*low + static_cast<qint64>(width * i));
    return starts;
}

// Expects both sessions to be prepared already; they serve the whole table or its first part. What
// is thrown before the try block below goes to the caller, which records it as the table's error.
TableVerification CopyVerifier::verifyTable(db::Connection &source, db::Connection &target, const TableMetadata &table,
                                            const std::function<bool()> &cancelled, int parts) const {
    QElapsedTimer clock;
    clock.start();
    TableVerification result;
    result.tableName = table.getTableName();
    result.keyColumns = keyColumnsOf(table);
    const RuleEngine::EvaluationResult evaluation = evaluate(table);
    result.dataSkipped = evaluation.isSkipData();
    result.whereClause = evaluation.getWhereClause();

    const DatabaseDialect &sourceDialect =
        DatabaseDialectFactory::getDialect(m_task.getSourceConfig().getDatabaseType());
    const DatabaseDialect &targetDialect =
        DatabaseDialectFactory::getDialect(m_task.getTargetConfig().getDatabaseType());
    // Both sides hash with the source engine's expressions; only the quoting of names follows each
    // side's own dialect.
    const ChecksumDialect *checksums = ChecksumDialect::forEngine(m_task.getSourceConfig().getDatabaseType());
    if (!checksums) {
        result.outcome = TableVerification::Outcome::ERROR;
        result.error = unsupportedReason(m_task);
        return result;
    }
    // Every column, generated ones included: the target computes those itself, and they must agree.
    const QStringList columns = table.getColumnNames();
    // The run's own source query, as the copy reads it.
    const QString sourceQuery =
        evaluation.getSelectQuery(&sourceDialect, m_task.getSourceConfig().getSchemaName(), table.getTableName());
    const QString targetTable = targetDialect.qualify(m_task.getTargetConfig().getSchemaName(), table.getTableName());
    SqlVerifySide sourceSide(source,
                             ChecksumQueries(sourceDialect, *checksums,
                                             QLatin1Char('(') + sourceQuery + QLatin1Char(')'), columns,
                                             result.keyColumns),
                             QStringLiteral("source"));
    SqlVerifySide targetSide(target,
                             ChecksumQueries(targetDialect, *checksums, targetTable, columns, result.keyColumns),
                             QStringLiteral("target"));
    const QList<qint64> starts = partStarts(source, target, table, result.keyColumns, parts);
    // Each further part on connections of its own: its own sides, its own verifier, its own findings.
    const auto comparePart = [&](const KeyRange &range) {
        // Runs on a thread of its own and writes only to its own part. Its exceptions travel
        // through the future to the thread that collects the parts.
        TableVerification part;
        part.keyColumns = result.keyColumns;
        auto sourceConnection =
            ConnectionManager::getConnection(m_task.getSourceConfig(), QStringLiteral("VerifySourcePool"), true);
        SessionEnd endSource{sourceConnection.get()};
        prepareSession(*sourceConnection, *checksums);
        auto targetConnection =
            ConnectionManager::getConnection(m_task.getTargetConfig(), QStringLiteral("VerifyTargetPool"), true);
        SessionEnd endTarget{targetConnection.get()};
        prepareSession(*targetConnection, *checksums);
        SqlVerifySide partSource(*sourceConnection,
                                 ChecksumQueries(sourceDialect, *checksums,
                                                 QLatin1Char('(') + sourceQuery + QLatin1Char(')'), columns,
                                                 result.keyColumns),
                                 QStringLiteral("source"));
        SqlVerifySide partTarget(*targetConnection,
                                 ChecksumQueries(targetDialect, *checksums, targetTable, columns, result.keyColumns),
                                 QStringLiteral("target"));
        TableVerifier(partSource, partTarget, cancelled).compareRange(range, part);
        return part;
    };
    try {
        if (starts.isEmpty()) {
            TableVerifier(sourceSide, targetSide, cancelled).compare(result);
        } else {
            QList<KeyRange> ranges;
            for (qsizetype i = 0; i <= starts.size(); ++i) {
                // The first range has no lower bound and the last no upper one. Starts 251, 501
                // and 751 give: below 251, 251 to 500, 501 to 750, and 751 upwards, so rows beyond
                // the measured bounds are compared too.
                KeyRange range;
                if (i > 0)
                    range.from = KeyTuple{db::Value::fromInt(starts[i - 1])};
                if (i < starts.size())
                    range.to = KeyTuple{db::Value::fromInt(starts[i])};
                ranges.append(range);
            }
            // A future from std::async waits in its destructor. If the first part throws below,
            // the others still finish before the locals that comparePart refers to are gone.
            std::vector<std::future<TableVerification>> others;
            // Begins at 1: the first range is compared on this thread with the connections passed
            // in, so 4 parts borrow 3 further pairs.
            for (qsizetype i = 1; i < ranges.size(); ++i) {
                others.push_back(std::async(std::launch::async, comparePart, ranges[i]));
            }
            TableVerification first;
            first.keyColumns = result.keyColumns;
            TableVerifier(sourceSide, targetSide, cancelled).compareRange(ranges.first(), first);
            result.outcome = TableVerification::Outcome::EQUAL;
            TableVerifier::merge(result, first);
            // In key order; every part is waited for before a failure of one leaves.
            std::vector<TableVerification> found;
            std::exception_ptr failure;
            for (auto &other : others) {
                try {
                    found.push_back(other.get());
                } catch (...) {
                    // Only the first failure in key order is kept. It is thrown again after the
                    // loop, so the handlers below tell a cancellation from a query error just as
                    // for a table in one piece.
                    if (!failure)
                        failure = std::current_exception();
                }
            }
            if (failure)
                std::rethrow_exception(failure);
            for (const TableVerification &part : found)
                TableVerifier::merge(result, part);
        }
    } catch (const TableVerifier::CancelledError &) {
        result.outcome = TableVerification::Outcome::CANCELLED;
    } catch (const VerifyQueryError &e) {
        result.outcome = TableVerification::Outcome::ERROR;
        result.error = QString::fromUtf8(e.what());
        result.errorSide = e.side();
    } catch (const std::exception &e) {
        // A part's connection that could not be opened.
        result.outcome = TableVerification::Outcome::ERROR;
        // This kind of exception does not say which side it came from, so errorSide is not set.
        result.error = QString::fromUtf8(e.what());
    }
    result.elapsedMs = clock.elapsed();
    return result;
}

// Returns one result per selected table, in the order of the selection, whatever order they finish
// in. The hooks are called on the worker threads, several possibly at once, so they must cope with
// that; each of them may be left empty.
QList<TableVerification> CopyVerifier::verifyAll(const Hooks &hooks) const {
    const QList<TableMetadata> tables = m_task.getSelectedTables().value_or(QList<TableMetadata>());
    // Sized before the first task starts, so the list does not grow while workers write, each to
    // its own slot.
    QList<TableVerification> results(tables.size());
    const int total = static_cast<int>(tables.size());
    const ChecksumDialect *checksums = ChecksumDialect::forEngine(m_task.getSourceConfig().getDatabaseType());
    std::atomic<int> done = 0;
    auto isCancelled = [&hooks] { return hooks.cancelled && hooks.cancelled(); };
    // Workers that no table needs (fewer tables than workers) cut the big tables into parts instead; a
    // part holds a connection of each pool, so no more connections are borrowed than tables would.
    const int running = std::max(1, std::min(total, m_parallelTables));
    // With 8 workers and 3 tables, each table gets 8 / 3 = 2 parts, which makes at most 6
    // connections per pool; with 8 or more tables there is one part each. Without tables, running
    // is still 1 and the division holds.
    const int parts = m_parallelTables / running;
    QThreadPool pool;
    pool.setMaxThreadCount(m_parallelTables);
    for (int index = 0; index < total; ++index) {
        results[index].tableName = tables[index].getTableName();
        // The index is copied because the loop moves on; the rest is captured by reference and
        // stays alive until waitForDone() returns.
        pool.start([&, index] {
            TableVerification &result = results[index];
            const TableMetadata &table = tables[index];
            // A table cancelled before its turn calls neither the started nor the finished hook,
            // so the finished count can stay below the total.
            if (isCancelled()) {
                result.outcome = TableVerification::Outcome::CANCELLED;
                return;
            }
            QThread::currentThread()->setObjectName(QStringLiteral("Verify-") + table.getTableName());
            if (hooks.started)
                hooks.started(index, table.getTableName());
            if (!checksums) {
                result.outcome = TableVerification::Outcome::ERROR;
                result.error = unsupportedReason(m_task);
            } else {
                // Follows which side is being set up, so that a failure to connect or prepare is
                // reported for the right one.
                QString side = QStringLiteral("source");
                try {
                    std::unique_ptr<db::Connection> source = m_sourceSessions ? m_sourceSessions() : nullptr;
                    // Has to be noted before the fallback below fills source from the pool.
                    const bool inRunSnapshot = source != nullptr;
                    if (!source)
                        source = ConnectionManager::getConnection(m_task.getSourceConfig(),
                                                                  QStringLiteral("VerifySourcePool"), true);
                    SessionEnd endSource{source.get(), inRunSnapshot};
                    if (inRunSnapshot) {
                        // Already in its transaction, read-only: only the text forms are set.
                        auto statement = source->createStatement();
                        for (const QString &sql : checksums->sessionSetup())
                            statement->execute(sql);
                    } else {
                        prepareSession(*source, *checksums);
                    }
                    side = QStringLiteral("target");
                    auto target = ConnectionManager::getConnection(m_task.getTargetConfig(),
                                                                   QStringLiteral("VerifyTargetPool"), true);
                    SessionEnd endTarget{target.get()};
                    prepareSession(*target, *checksums);
                    // A table read in the run's snapshot stays in one piece: further parts would
                    // borrow source connections from the pool, which are not sessions of that
                    // snapshot.
                    result = verifyTable(*source, *target, table, isCancelled, inRunSnapshot ? 1 : parts);
                    // Set after the call, since the returned result replaces the whole slot.
                    result.sourceInRunSnapshot = inRunSnapshot;
                } catch (const std::exception &e) {
                    result.outcome = TableVerification::Outcome::ERROR;
                    result.error = QString::fromUtf8(e.what());
                    result.errorSide = side;
                }
            }
            // By now the try block is left and both sessions have been ended, so a slow hook holds
            // no connection.
            if (hooks.finished)
                hooks.finished(++done, total, result);
        });
    }
    // The tasks refer to locals of this method, so it must not return before the last one is done.
    pool.waitForDone();
    return results;
}

} // namespace palvorenth
