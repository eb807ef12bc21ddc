#pragma once

#include "db/Connection.h"
#include "db/Value.h"

#include <QMap>
#include <QMutex>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

namespace palvorenth::test {

// A tiny transactional database in memory for the copy engine's tests: tables of rows, plain statements
// (create, drop, truncate, delete, index, probe), prepared inserts with batches that succeed or fail as a
// whole, prepared "SELECT * | a, b FROM t [WHERE col op n]" queries, and a table listing that takes LIKE patterns
// with a backslash escape. Names are compared after stripping quotes and schema. Thread-safe where tests
// read it while a run goes on.
class FakeDatabase {
public:
    struct Table {
        QStringList columns; // known once rows came in
        std::vector<std::vector<db::Value>> rows;
        QStringList indexes;
    };

    explicit FakeDatabase(QString schema = QStringLiteral("eng")) : m_schema(std::move(schema)) {}

    std::unique_ptr<db::Connection> connect();

    // ---- set-up and inspection (locked) ----
    void createTable(const QString &name, const QStringList &columns);
    // A relation of another kind under the name (a view, ...), which the catalogue lists as such.
    void createRelation(const QString &name, const QString &kind) { m_otherRelations.insert(name, kind); }
    void addRow(const QString &name, std::vector<db::Value> row);
    bool hasTable(const QString &name) const;
    std::vector<std::vector<db::Value>> rows(const QString &name) const;
    qsizetype rowCount(const QString &name) const;
    QStringList indexes(const QString &name) const;
    QStringList executed() const;
    // Sizes of the batches sent, in order ("table:rows").
    QStringList batches() const;
    int singleRowInserts() const;
    int openConnections() const;

    // A trigger on a table in a pg_trigger state ("O" enabled, "D" disabled, "A" always, "R" replica): the
    // catalogue query of the trigger switch lists it, ALTER TABLE ... DISABLE/ENABLE [ALWAYS|REPLICA]
    // TRIGGER changes it. The account is a superuser.
    void addTrigger(const QString &table, const QString &name, const QString &state);
    // "table.name=state" of every trigger, sorted.
    QStringList triggerStates() const;

    // A row whose value in this column equals the given text is refused (like a CHECK constraint).
    // A row whose value in this column equals the given text is refused (like a CHECK constraint); each
    // call adds a text (for the same column).
    void rejectWhen(const QString &column, const QString &text);
    // Statements starting with this text (case-insensitive) fail with the given SQL state.
    void failStatementsStartingWith(const QString &prefix, const QString &sqlState = QStringLiteral("42000"));
    // Reading this table's query fails after the given number of rows, like a connection lost mid-read.
    void failReadingAfter(const QString &table, int rows, const QString &sqlState = QStringLiteral("08006"));
    // Rows handed out by queries so far, counted as they are read.
    qint64 rowsRead() const { return m_rowsRead.load(); }

    // Prepared inserts queue their batches, as a server that answers later does: a queued batch is applied
    // (in a transaction of its own) when its answer is collected, and a refused one drops those behind it.
    void setQueuesBatches(bool queues) { m_queuesBatches = queues; }
    bool queuesBatches() const { return m_queuesBatches; }
    // The n-th queued batch (from 1) is refused as a whole, once, whatever its rows, like a serialization
    // failure: sent again row by row it goes in.
    void refuseQueuedBatchOnce(int n) { m_refusedQueuedBatch = n; }
    // Whether the batch queued now is the one to refuse.
    bool takeQueuedBatchRefusal() { return ++m_queuedBatches == m_refusedQueuedBatch; }
    // The n-th attempt (from 1) to queue a batch is turned down, as a driver does for a batch whose values
    // need another form: the caller then sends it the ordinary way.
    void refuseToQueueAttempt(int n) { m_unqueuableAttempt = n; }
    bool takeQueueAttemptRefusal() { return ++m_queueAttempts == m_unqueuableAttempt; }

    // Whether the table listing honours the backslash escape in its patterns (ODBC drivers may not).
    void setHonourPatternEscape(bool honour);

    // ---- used by the fake connection ----
    static QString bareName(const QString &qualified);
    void execute(const QString &sql);
    bool isRejected(const QStringList &columns, const db::Value *row) const;
    void apply(const QString &table, const QStringList &columns, const std::vector<std::vector<db::Value>> &rows);
    std::vector<std::vector<db::Value>> select(const QString &sql, QStringList &columns) const;
    QStringList tableNamesLike(const QString &pattern) const;
    void noteBatch(const QString &table, int rows);
    void noteSingleRow();
    void noteConnection(int delta);
    void noteRowRead() { m_rowsRead.fetch_add(1); }
    // The rows after which reading the table fails (-1: never), and with which SQL state.
    int readFailureAfter(const QString &table, QString &sqlState) const;
    const QString &schema() const { return m_schema; }
    void checkTable(const QString &name) const;

private:
    static bool like(const QString &text, const QString &pattern, bool escape);

    mutable QMutex m_mutex;
    QString m_schema;
    QMap<QString, Table> m_tables;
    QMap<QString, QString> m_otherRelations;
    QStringList m_executed;
    QStringList m_batches;
    int m_singleRows = 0;
    int m_openConnections = 0;
    QString m_rejectColumn;
    QStringList m_rejectTexts;
    QList<std::pair<QString, QString>> m_failPrefixes;
    bool m_honourEscape = true;
    QMap<QString, std::pair<int, QString>> m_readFailures;
    std::atomic<qint64> m_rowsRead{0};
    std::atomic<bool> m_queuesBatches{false};
    std::atomic<int> m_refusedQueuedBatch{0};
    std::atomic<int> m_queuedBatches{0};
    QMap<QString, QString> m_triggers; // "table\nname" -> state
    std::atomic<int> m_unqueuableAttempt{0};
    std::atomic<int> m_queueAttempts{0};
};

} // namespace palvorenth::test
