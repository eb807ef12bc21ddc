#pragma once

#include "engine/ErrorResolution.h"
#include "engine/RefusedRow.h"
#include "model/FailedObjectEntry.h"

#include <QList>
#include <QString>
#include <vector>

namespace palvorenth {

namespace db {
class Connection;
class PreparedStatement;
class Value;
} // namespace db
class ColumnMetadata;
class CopyProgressEvent;
class DatabaseDialect;
class TableMetadata;

// What a phase of the copy run calls back on the engine that runs it: the run's feedback (events, log lines,
// failures and their questions, cancel and pause) and the target engine's own say on definitions and rows.
// The phases get it together with the run's state (CopyRunState); they see nothing else of the engine.
class CopyPhaseHooks {
public:
    CopyPhaseHooks() = default;
    CopyPhaseHooks(const CopyPhaseHooks &) = delete;
    CopyPhaseHooks &operator=(const CopyPhaseHooks &) = delete;

    // ---- The run's feedback ----
    virtual void emitEvent(const CopyProgressEvent &event) const = 0;
    virtual void emitLog(const QString &message) const = 0;
    // Records a failure without a question, with the side it happened on.
    virtual void recordFailure(const FailedObjectEntry &entry) = 0;
    // Records a failure and asks what to do about it.
    virtual ErrorResolution handleFailure(const FailedObjectEntry &entry) = 0;
    virtual QList<FailedObjectEntry> getFailedObjects() const = 0;
    // Throws CopyCancelledException once the run is cancelled.
    virtual void checkCancellation() const = 0;
    virtual void waitIfPaused() const = 0;
    virtual bool isCancelled() const = 0;
    virtual bool isPaused() const = 0;
    virtual void cancel() = 0;

    // ---- The target engine's say ----
    virtual QString adaptNativeTableDdl(const QString &ddl, const QString &sourceSchema,
                                        const QString &targetSchema) const = 0;
    virtual QString cleanDdlForExecution(const QString &ddl, const QString &objectType) const = 0;
    virtual QString adjustCreateTableDdl(const QString &ddl) const = 0;
    virtual bool checkTableExists(db::Connection &connection, const QString &schema, const QString &tableName) = 0;
    virtual void executeCreateTable(db::Connection &source, db::Connection &target,
                                    const DatabaseDialect &sourceDialect, const DatabaseDialect &targetDialect,
                                    const QString &sourceSchema, const QString &targetSchema,
                                    const TableMetadata &table) = 0;
    virtual QString generateIndexTargetClause(const DatabaseDialect &targetDialect, const QString &targetSchema,
                                              const QString &indexName) const = 0;
    virtual void inspectVirtualColumns(db::Connection &source, db::Connection &target,
                                       const DatabaseDialect &sourceDialect, const DatabaseDialect &targetDialect,
                                       TableMetadata &table, const QString &sourceSchema,
                                       const QString &targetSchema) = 0;
    virtual void sanitizeValueForTarget(const DatabaseDialect &targetDialect, db::Value &value,
                                        const ColumnMetadata &column) = 0;
    virtual RefusedRows executeBatchWithFallback(db::Connection &target, db::PreparedStatement &statement,
                                                 const QString &insertSql, const QList<ColumnMetadata> &columns,
                                                 const std::vector<db::Value> &keptRows, int rowCount) = 0;

protected:
    ~CopyPhaseHooks() = default;
};

} // namespace palvorenth
