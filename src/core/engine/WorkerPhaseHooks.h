#pragma once

#include "engine/CopyPhaseHooks.h"
#include "engine/CopyProgressEvent.h"

#include <atomic>
#include <functional>

namespace palvorenth {

class CoordinatorQueue;

// The hooks a worker's phases call, on the worker's thread: the target engine's say goes straight to the
// engine (it only reads its settings); everything that reaches the run's listeners or state goes through
// the coordinator's queue, so events, failures and questions come from one thread, in order. While the
// coordinator asks a question about a failure the worker counts as paused: it stops at its next batch.
class WorkerPhaseHooks : public CopyPhaseHooks {
public:
    // Progress of the worker's current piece of work, turned by the coordinator into the table's figures.
    using ProgressSink = std::function<void(int piece, qint64 rows)>;

    WorkerPhaseHooks(CopyPhaseHooks &engine, CoordinatorQueue &queue, ProgressSink progress,
                     const std::atomic<bool> &questionOpen);
    virtual ~WorkerPhaseHooks() = default;

    // The piece of work the worker is on, for its progress events.
    void setPiece(int piece) { m_piece = piece; }

    void emitEvent(const CopyProgressEvent &event) const override;
    void emitLog(const QString &message) const override;
    void recordFailure(const FailedObjectEntry &entry) override;
    ErrorResolution handleFailure(const FailedObjectEntry &entry) override;
    QList<FailedObjectEntry> getFailedObjects() const override { return m_engine.getFailedObjects(); }
    void checkCancellation() const override { m_engine.checkCancellation(); }
    void waitIfPaused() const override;
    bool isCancelled() const override { return m_engine.isCancelled(); }
    bool isPaused() const override { return m_engine.isPaused() || m_questionOpen.load(); }
    void cancel() override { m_engine.cancel(); }

    QString adaptNativeTableDdl(const QString &ddl, const QString &sourceSchema,
                                const QString &targetSchema) const override {
        return m_engine.adaptNativeTableDdl(ddl, sourceSchema, targetSchema);
    }
    QString cleanDdlForExecution(const QString &ddl, const QString &objectType) const override {
        return m_engine.cleanDdlForExecution(ddl, objectType);
    }
    QString adjustCreateTableDdl(const QString &ddl) const override { return m_engine.adjustCreateTableDdl(ddl); }
    bool checkTableExists(db::Connection &connection, const QString &schema, const QString &tableName) override {
        return m_engine.checkTableExists(connection, schema, tableName);
    }
    void executeCreateTable(db::Connection &source, db::Connection &target, const DatabaseDialect &sourceDialect,
                            const DatabaseDialect &targetDialect, const QString &sourceSchema,
                            const QString &targetSchema, const TableMetadata &table) override {
        m_engine.executeCreateTable(source, target, sourceDialect, targetDialect, sourceSchema, targetSchema, table);
    }
    QString generateIndexTargetClause(const DatabaseDialect &targetDialect, const QString &targetSchema,
                                      const QString &indexName) const override {
        return m_engine.generateIndexTargetClause(targetDialect, targetSchema, indexName);
    }
    void inspectVirtualColumns(db::Connection &source, db::Connection &target, const DatabaseDialect &sourceDialect,
                               const DatabaseDialect &targetDialect, TableMetadata &table, const QString &sourceSchema,
                               const QString &targetSchema) override {
        m_engine.inspectVirtualColumns(source, target, sourceDialect, targetDialect, table, sourceSchema, targetSchema);
    }
    void sanitizeValueForTarget(const DatabaseDialect &targetDialect, db::Value &value,
                                const ColumnMetadata &column) override {
        m_engine.sanitizeValueForTarget(targetDialect, value, column);
    }
    RefusedRows executeBatchWithFallback(db::Connection &target, db::PreparedStatement &statement,
                                         const QString &insertSql, const QList<ColumnMetadata> &columns,
                                         const std::vector<db::Value> &keptRows, int rowCount) override {
        return m_engine.executeBatchWithFallback(target, statement, insertSql, columns, keptRows, rowCount);
    }

private:
    CopyPhaseHooks &m_engine;
    CoordinatorQueue &m_queue;
    ProgressSink m_progress;
    const std::atomic<bool> &m_questionOpen;
    int m_piece = -1;
};

} // namespace palvorenth
