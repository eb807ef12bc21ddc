/*
 * Turns each table's filter rules into one COUNT(*) query and runs these queries in parallel on
 * the source. countAll first evaluates the rules for every table, then opens a CountSessions sized
 * to the tables that need a query, and lastly queues one task per such table. A task borrows a
 * snapshot session, counts and gives it back, or opens its own connection when no snapshot could
 * be opened. Results land in a list laid out before the first task starts, so each task writes
 * only its own entry. The call returns once the pool has drained.
 */
#include "engine/FilteredRowCounter.h"

#include "database/common/dialect/DatabaseDialect.h"
#include "database/common/dialect/DatabaseDialectFactory.h"
#include "database/common/snapshot/SnapshotMethodFactory.h"
#include "db/Connection.h"
#include "db/ConnectionManager.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "engine/SourceSnapshot.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>

namespace palvorenth {

namespace {

// The source sessions of one dry run, all reading its snapshot: a count borrows one and gives it back. A
// session that no longer answers after a failed count is replaced by a new one that joins the snapshot, or
// left out where none can join; once none is left, the counts still waiting fail with the reason.
class CountSessions {
public:
    // If any step throws, the sessions taken so far are closed and the message becomes the reason
    // in the guarantee. The object then reports itself unavailable instead of failing the dry run.
    CountSessions(const ConnectionConfig &source, DatabaseType engine, int wanted) {
        // The configuration is captured by value, so the function does not depend on the
        // constructor's parameter when the snapshot calls it.
        const auto openSession = [source] {
            std::unique_ptr<db::Connection> session =
                ConnectionManager::getConnection(source, QStringLiteral("DryRunPool"), true);
            session->setReadOnly(true);
            session->setAutoCommit(true);
            return session;
        };
        try {
            m_snapshot = std::make_unique<SourceSnapshot>(SnapshotMethodFactory::forEngine(engine), openSession);
            m_snapshot->open(openSession(), wanted);
            for (int i = 0; i < wanted; ++i) {
                std::unique_ptr<db::Connection> session = m_snapshot->takeSession();
                // The snapshot may yield fewer sessions than wanted. With 8 wanted and 5 obtained,
                // m_live becomes 5 and the remaining counts wait for one of those.
                if (!session)
                    break;
                m_idle.push_back(std::move(session));
            }
            m_live = static_cast<int>(m_idle.size());
            m_guarantee = m_snapshot->guarantee();
        } catch (const std::exception &e) {
            closeAll();
            m_snapshot.reset();
            m_live = 0;
            m_guarantee = SnapshotGuarantee{false, QString::fromUtf8(e.what())};
        }
    }
    ~CountSessions() {
        closeAll();
        // After the sessions: the snapshot's holder goes last.
        m_snapshot.reset();
    }
    CountSessions(const CountSessions &) = delete;
    CountSessions &operator=(const CountSessions &) = delete;

    // Whether the counts read sessions of their own instead (the snapshot could not be opened at all).
    bool unavailable() const { return m_snapshot == nullptr; }
    const SnapshotGuarantee &guarantee() const { return m_guarantee; }

    // A session of the snapshot, waiting for one to be given back; null when none is left.
    std::unique_ptr<db::Connection> borrow() {
        std::unique_lock lock(m_mutex);
        // A borrowed session still counts in m_live, so an empty queue alone means waiting. Only
        // an empty queue with m_live at 0 ends the wait with null.
        m_returned.wait(lock, [this] { return !m_idle.empty() || m_live == 0; });
        if (m_idle.empty())
            return nullptr;
        std::unique_ptr<db::Connection> session = std::move(m_idle.front());
        m_idle.pop_front();
        return session;
    }

    // Takes back each borrowed session, whatever its count did; otherwise m_live would stay too
    // high and waiting borrowers could block for good. A count that failed on a session that still
    // answers costs no session.
    void giveBack(std::unique_ptr<db::Connection> session, bool failed) {
        // The check runs outside the lock, because it may take up to COUNT_TIMEOUT_SECONDS and
        // other counts must be able to borrow meanwhile.
        if (failed && !answers(*session)) {
            closeQuietly(*session);
            session.reset();
            try {
                // This lock ends with the try block, so the one taken below does not lock the same
                // mutex twice on one thread.
                const std::lock_guard lock(m_mutex);
                session = m_snapshot->takeSession();
            } catch (const std::exception &) {
                session.reset();
            }
        }
        const std::lock_guard lock(m_mutex);
        if (session)
            m_idle.push_back(std::move(session));
        else
            --m_live;
        // Wakes all waiters, not one: when m_live has just reached 0, each of them has to see it
        // and give up.
        m_returned.notify_all();
    }

private:
    static bool answers(db::Connection &session) {
        try {
            return session.isValid(FilteredRowCounter::COUNT_TIMEOUT_SECONDS);
        } catch (const std::exception &) {
            return false;
        }
    }
    static void closeQuietly(db::Connection &session) noexcept {
        try {
            session.close();
        } catch (...) {
        }
    }
    void closeAll() {
        for (std::unique_ptr<db::Connection> &session : m_idle)
            closeQuietly(*session);
        m_idle.clear();
    }

    std::unique_ptr<SourceSnapshot> m_snapshot;
    SnapshotGuarantee m_guarantee;
    std::mutex m_mutex;
    std::condition_variable m_returned;
    std::deque<std::unique_ptr<db::Connection>> m_idle;
    int m_live = 0; // sessions borrowed or idle
};

} // namespace

FilteredRowCounter::FilteredRowCounter(const ConnectionConfig &source, std::shared_ptr<FilterRuleProfile> rules)
    : m_source(source), m_rules(std::move(rules)) {}

// The clause goes in exactly as the rule engine built it. Nothing is appended after it, so it
// needs no parentheses around an OR.
QString FilteredRowCounter::countSql(const DatabaseDialect &dialect, const QString &schema, const QString &tableName,
                                     const RuleEngine::EvaluationResult &evaluation) {
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + dialect.ownRowsOf(schema, tableName);
    if (!evaluation.getWhereClause().isEmpty())
        sql += QStringLiteral(" WHERE ") + evaluation.getWhereClause();
    return sql;
}

qint64 FilteredRowCounter::count(db::Connection &connection, const QString &countSql, int timeoutSeconds) {
    if (!connection.isReadOnly())
        connection.setReadOnly(true);
    auto statement = connection.prepareStatement(countSql);
    // Has to be set before the query runs, since it bounds that execution.
    statement->setQueryTimeout(timeoutSeconds);
    auto result = statement->executeQuery();
    return result->next() ? result->getLong(1) : 0;
}

QList<FilteredRowCounter::Count> FilteredRowCounter::countAll(const QList<TableMetadata> &tables,
                                                              const Progress &progress) const {
    Hooks hooks;
    hooks.progress = progress;
    return countAll(tables, hooks);
}

QList<FilteredRowCounter::Count> FilteredRowCounter::countAll(const QList<TableMetadata> &tables,
                                                              const Hooks &hooks) const {
    const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(m_source.getDatabaseType());
    RuleEngine rules(m_rules, &dialect);
    rules.followKeysAmong(m_source.getSchemaName(), tables);
    QList<Count> counts;
    counts.reserve(tables.size());
    // All entries are appended before any task is queued. The tasks keep references into this
    // list, so it must not grow or be reassigned while they run.
    for (const TableMetadata &table : tables) {
        counts.append(Count{table, rules.evaluateTable(table), 0, QString(), false});
    }

    const int total = static_cast<int>(counts.size());
    // Tables without a query take no session. With 40 countable tables the clamp asks for 16
    // sessions, with 3 for 3, and with none still for 1.
    const auto countable = std::count_if(counts.cbegin(), counts.cend(), [](const Count &entry) {
        return !entry.evaluation.isSkipData() && !entry.evaluation.isRefused();
    });
    // Opened before the first count, so that every count reads the same state of the source.
    CountSessions sessions(m_source, dialect.getDatabaseType(),
                           static_cast<int>(std::clamp<qsizetype>(countable, 1, MAX_PARALLEL_COUNTS)));
    if (hooks.snapshot)
        hooks.snapshot(sessions.guarantee());
    std::atomic<int> completed = 0;
    auto isCancelled = [&hooks] { return hooks.cancelled && hooks.cancelled(); };
    // Declared after the list, the sessions and the counters, so it is destroyed first. Its
    // destructor waits for running tasks, which keeps their references valid even if the loop
    // below throws.
    QThreadPool pool;
    pool.setMaxThreadCount(MAX_PARALLEL_COUNTS);
    for (int index = 0; index < total; ++index) {
        Count &entry = counts[index];
        if (isCancelled()) {
            // Cancelled tables do not advance the progress: with 10 tables of which 4 are
            // cancelled, the last report is 6 of 10.
            entry.cancelled = true;
            continue;
        }
        if (entry.evaluation.isSkipData() || entry.evaluation.isRefused()) {
            // A refused rule is a failed count, never a count of something else.
            entry.error = entry.evaluation.getRefusal();
            if (hooks.progress)
                hooks.progress(++completed, total);
            continue;
        }
        const QString sql = countSql(dialect, m_source.getSchemaName(), entry.table.getTableName(), entry.evaluation);
        // The index and the SQL are copied because they change with each turn of the loop. The
        // entry reference leads to the list element itself, so it stays valid after the turn ends.
        pool.start([this, index, &entry, sql, &completed, &hooks, &isCancelled, total, &sessions] {
            // Queued behind the running counts: a cancel that came meanwhile ends this one uncounted.
            if (isCancelled()) {
                entry.cancelled = true;
                return;
            }
            // Pool threads are reused, so the name is set anew for each table.
            QThread::currentThread()->setObjectName(QStringLiteral("DryRun-") + entry.table.getTableName());
            if (hooks.started)
                hooks.started(index);
            try {
                if (sessions.unavailable()) {
                    auto connection = ConnectionManager::getConnection(m_source, QStringLiteral("DryRunPool"), true);
                    entry.rows = count(*connection, sql, COUNT_TIMEOUT_SECONDS);
                    connection->close();
                } else {
                    std::unique_ptr<db::Connection> session = sessions.borrow();
                    if (!session)
                        throw std::runtime_error("no source session of the dry run answers any more");
                    try {
                        entry.rows = count(*session, sql, COUNT_TIMEOUT_SECONDS);
                    } catch (...) {
                        // Given back before the error travels on, so that another waiting count
                        // can go ahead.
                        sessions.giveBack(std::move(session), true);
                        throw;
                    }
                    sessions.giveBack(std::move(session), false);
                }
            } catch (const std::exception &e) {
                entry.rows = 0;
                entry.error = QString::fromUtf8(e.what());
                // An empty error stands for success, so a failure without a message needs a text
                // of its own.
                if (entry.error.isEmpty())
                    entry.error = QStringLiteral("unknown error");
            }
            if (hooks.finished)
                hooks.finished(index, entry);
            // Reported after finished, so the table's result is known before it is counted as
            // done. The counter is atomic because this thread, other tasks and the queueing loop
            // all advance it.
            if (hooks.progress)
                hooks.progress(++completed, total);
        });
    }
    // The tasks refer to locals of this call, so it must not return before the last one has ended.
    pool.waitForDone();
    return counts;
}

} // namespace palvorenth
