#pragma once

#include "engine/CopyTaskConfig.h"
#include "engine/verify/TableVerification.h"
#include "rule/RuleEngine.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace palvorenth {

namespace db {
class Connection;
}
class ChecksumDialect;

// Proves a copy: for every selected table of a task, the rows its rules select on the source (the run's
// own source query) against the whole table on the target, by counts and checksums the servers compute,
// narrowed down to the keys that differ (TableVerifier). Tables are compared several at a time, each on
// a source and a target connection of its own (read-only, in one snapshot per table and side; a big table
// cut into parts, one snapshot per part and side).
class CopyVerifier {
public:
    static constexpr int DEFAULT_PARALLEL_TABLES = 4;
    // Each table holds a connection of each side's pool until it is done, and a pool opens at most five:
    // more tables at once would wait for a connection and run into the pool's time-out.
    static constexpr int MAX_PARALLEL_TABLES = 5;

    // Every hook is optional and is called from the comparing threads.
    struct Hooks {
        // A table's comparison has started (index into the task's tables).
        std::function<void(int index, const QString &table)> started;
        // A table's comparison has ended; done counts the tables finished so far.
        std::function<void(int done, int total, const TableVerification &result)> finished;
        // Asked between queries: true ends the comparisons running (CANCELLED) and starts no other.
        std::function<bool()> cancelled;
    };

    // Hands out a source session inside a copy run's snapshot, or null when it has none left to give.
    using SourceSessions = std::function<std::unique_ptr<db::Connection>()>;

    CopyVerifier(const CopyTaskConfig &task, int parallelTables = DEFAULT_PARALLEL_TABLES);

    // Reads each table's source rows in the run's snapshot where `sessions` gives a session for it (the
    // table is then compared in one piece: its parts would need more sessions of the snapshot), and as the
    // source is now where it gives none. Each result says which it was.
    void readSourceIn(SourceSessions sessions) { m_sourceSessions = std::move(sessions); }

    // Why this task's tables cannot be compared (an engine without checksum SQL), or empty.
    static QString unsupportedReason(const CopyTaskConfig &task);
    // The columns that name a table's rows: its primary key, else a unique index of non-nullable
    // columns; empty when it has neither.
    static QStringList keyColumnsOf(const TableMetadata &table);

    // One result per selected table, in the task's order. Failures are reported in the results, never
    // thrown.
    QList<TableVerification> verifyAll(const Hooks &hooks = {}) const;
    // One table, on the caller's connections (readied by prepareSession). With parts above 1, a large table
    // whose key is one integer column is cut into that many key ranges of equal width, compared at the
    // same time: the first on the caller's connections, each other one on a source and a target connection
    // of its own (in snapshots of their own). A server runs one query on one core (MariaDB always), so a
    // big table's checksum then takes a part of the time.
    TableVerification verifyTable(db::Connection &source, db::Connection &target, const TableMetadata &table,
                                  const std::function<bool()> &cancelled = {}, int parts = 1) const;
    // Tables with fewer estimated rows are compared in one piece.
    static constexpr qint64 ROWS_FOR_PARTS = 100000;
    // Session settings for comparable text forms and one snapshot per transaction; read-only, manual commit.
    static void prepareSession(db::Connection &connection, const ChecksumDialect &checksums);

private:
    RuleEngine::EvaluationResult evaluate(const TableMetadata &table) const;
    // Where to cut a table's key into parts: the part starts after the first, empty when the table is not
    // cut (small, no single integer key, or no rows).
    QList<qint64> partStarts(db::Connection &source, db::Connection &target, const TableMetadata &table,
                             const QStringList &keyColumns, int parts) const;

    CopyTaskConfig m_task;
    int m_parallelTables;
    SourceSessions m_sourceSessions;
};

} // namespace palvorenth
