#pragma once

#include "engine/CopyEngine.h"
#include "engine/CopyPhaseHooks.h"
#include "engine/CopyRunReporter.h"
#include "engine/CopyRunServices.h"
#include "engine/CopyRunState.h"
#include "engine/CopyTaskConfig.h"
#include "engine/RefusedRow.h"
#include "engine/SourceSnapshot.h"
#include "engine/TablePreparer.h"
#include "engine/TargetSession.h"
#include "rule/RuleEngine.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace palvorenth {

namespace db {
class Connection;
class PreparedStatement;
class Value;
} // namespace db
class ColumnMetadata;
class DatabaseDialect;

// The copy run shared by every engine: phases in order (sequences, table definitions, constraints off,
// data, constraints on, routines, views, triggers), step accounting, cancel and pause points, failure
// handling, the final event, and closing connections and pools on every path. The engines of the four
// targets replace the hooks below where their database needs it. The phases get the run's state and the
// engine's hooks (CopyPhaseHooks) as explicit inputs.
class AbstractCopyEngine : public CopyEngine, public CopyPhaseHooks {
public:
    using ProgressCallback = CopyRunReporter::ProgressCallback;

    AbstractCopyEngine(const CopyTaskConfig &config, ProgressCallback progressListener,
                       std::shared_ptr<ErrorResolutionHandler> errorResolutionHandler, CopyRunServices services);

    void run() override;
    void cancel() override { m_cancelled.store(true); }
    void setPaused(bool paused) override { m_paused.store(paused); }
    bool isPaused() const override { return m_paused.load(); }
    bool isCancelled() const override { return m_cancelled.load(); }
    QList<FailedObjectEntry> getFailedObjects() const override { return m_reporter.getFailedObjects(); }
    QString getAutoSavedRerunProfileFile() const override { return m_autoSavedRerunProfileFile; }
    QString getAutoSavedErrorReportFile() const override { return m_autoSavedErrorReportFile; }
    QList<ForeignKeyOrphans> getForeignKeyOrphans() const override { return m_foreignKeyOrphans; }
    QList<ForeignKeyLeftOut> getForeignKeysLeftOut() const override { return m_run.foreignKeysLeftOut; }
    qint64 getRefusedRowCount() const override { return m_run.refusedRows; }
    // Rows the target refused that the run went on without (counted in the run's figures).
    void addRefusedRows(qint64 rows) { m_run.refusedRows += rows; }
    QString getRecoveryScriptFile() const override { return m_recoveryScriptFile; }
    QString getPendingRecoveryScriptFile() const override {
        const std::lock_guard lock(m_pendingScriptMutex);
        return m_pendingRecoveryScriptFile;
    }
    QList<ConstraintNotRevalidated> getConstraintsNotRevalidated() const override {
        return m_constraintsNotRevalidated;
    }

    const CopyTaskConfig &getConfig() const { return m_config; }

    // How long the pause point sleeps between looks at the flags.
    static constexpr int PAUSE_POLL_MILLISECONDS = 300;

protected:
    // ---- Hooks of the engines ----
    virtual QString getEngineName() const;
    virtual void configureSession(db::Connection &target, const DatabaseDialect &targetDialect);
    virtual void preExecutePipeline(db::Connection &source, db::Connection &target,
                                    const DatabaseDialect &sourceDialect, const DatabaseDialect &targetDialect);
    virtual void postExecutePipeline(db::Connection &source, db::Connection &target,
                                     const DatabaseDialect &sourceDialect, const DatabaseDialect &targetDialect);
    virtual void disableConstraints(db::Connection &target, const DatabaseDialect &targetDialect,
                                    const QString &targetSchema, const QList<TableMetadata> &tables);
    virtual void enableConstraints(db::Connection &target, const DatabaseDialect &targetDialect,
                                   const QString &targetSchema, const QList<TableMetadata> &tables);
    // Sets the target session up for loading one table's rows, right before they come (the shared engine does
    // nothing).
    virtual void prepareSessionForLoad(db::Connection &target, const TableMetadata &table);

    // Object phases, called in order by the shared run; each recreates its kind of object on the target.
    virtual void copySequences(db::Connection &source, db::Connection &target, const DatabaseDialect &sourceDialect,
                               const DatabaseDialect &targetDialect, int &completedActions);
    virtual void copyOtherSchemaObjects(db::Connection &source, db::Connection &target,
                                        const DatabaseDialect &sourceDialect, const DatabaseDialect &targetDialect,
                                        int &completedActions);
    virtual void copyRoutines(db::Connection &source, db::Connection &target, const DatabaseDialect &sourceDialect,
                              const DatabaseDialect &targetDialect, int &completedActions);
    virtual void copyViews(db::Connection &source, db::Connection &target, const DatabaseDialect &sourceDialect,
                           const DatabaseDialect &targetDialect, int &completedActions);
    virtual void copyTriggers(db::Connection &source, db::Connection &target, const DatabaseDialect &sourceDialect,
                              const DatabaseDialect &targetDialect, int &completedActions);

    // Tables and indexes.
    virtual void executeCreateTable(db::Connection &source, db::Connection &target,
                                    const DatabaseDialect &sourceDialect, const DatabaseDialect &targetDialect,
                                    const QString &sourceSchema, const QString &targetSchema,
                                    const TableMetadata &table) override;
    virtual void createIndexesForTable(db::Connection &target, const DatabaseDialect &targetDialect,
                                       const QString &targetSchema, const TableMetadata &table);
    virtual QString generateIndexTargetClause(const DatabaseDialect &targetDialect, const QString &targetSchema,
                                              const QString &indexName) const override;
    virtual bool checkTableExists(db::Connection &connection, const QString &schema, const QString &tableName) override;
    virtual QString adaptNativeTableDdl(const QString &ddl, const QString &sourceSchema,
                                        const QString &targetSchema) const override;
    virtual QString cleanDdlForExecution(const QString &ddl, const QString &objectType) const override;
    // The last say on a table definition, native or generated, before it is cleaned and executed (the
    // shared engine leaves it unchanged).
    virtual QString adjustCreateTableDdl(const QString &ddl) const override;

    // Rows.
    virtual qint64 copyTableData(db::Connection &source, db::Connection &target, const DatabaseDialect &sourceDialect,
                                 const DatabaseDialect &targetDialect, TableMetadata &table,
                                 const RuleEngine::EvaluationResult &evaluation, const QString &targetSchema,
                                 int tableIndex, int totalTables, qint64 overallRowsBefore, int completedActions,
                                 int totalActions);
    virtual void inspectVirtualColumns(db::Connection &source, db::Connection &target,
                                       const DatabaseDialect &sourceDialect, const DatabaseDialect &targetDialect,
                                       TableMetadata &table, const QString &sourceSchema,
                                       const QString &targetSchema) override;
    // Turns a source value into one the target accepts, in place (the shared engine leaves it unchanged).
    virtual void sanitizeValueForTarget(const DatabaseDialect &targetDialect, db::Value &value,
                                        const ColumnMetadata &column) override;
    // The kept rows lie one after another, columns.size() values each. Returns the rows refused and left
    // out (only where the task skips refused rows).
    virtual RefusedRows executeBatchWithFallback(db::Connection &target, db::PreparedStatement &statement,
                                                 const QString &insertSql, const QList<ColumnMetadata> &columns,
                                                 const std::vector<db::Value> &keptRows, int rowCount) override;

    // Failures, cancellation and reporting.
    virtual ErrorResolution handleFailure(const FailedObjectEntry &entry) override;
    virtual void collectRemainingTablesOnCancel(int position, const QList<TableMetadata> &tables);
    // Asks about a table's failure; a CANCEL answer stops the run and records the tables after the position.
    // Returns whether the phase stops.
    bool askAndStopOnCancel(const FailedObjectEntry &entry, int position, const QList<TableMetadata> &tables);
    virtual void autoGenerateRerunProfile();
    // Whether the run leaves a report: failures, or warnings about the target's constraints and triggers.
    bool needsReport() const;
    virtual void checkCancellation() const override;
    virtual void waitIfPaused() const override;
    void emitEvent(const CopyProgressEvent &event) const override { m_reporter.emitEvent(event); }
    void emitLog(const QString &message) const override { m_reporter.emitLog(message); }
    void recordFailure(const FailedObjectEntry &entry) override { m_reporter.recordFailure(located(entry)); }
    // The entry with the side it happened on and that side's address: a connection that no longer answers is
    // the side; else the entry's own side; else the target, where every statement of the run is executed.
    FailedObjectEntry located(FailedObjectEntry entry) const;

    // Switches off, through the run's target session, what would fire on or refuse the copied rows of these
    // tables (nothing outside a run, or without a data phase).
    void switchOffTargetObjects(const QList<TableMetadata> &tables);
    // Restores what the run switched off on the target, once, and keeps the outcome for the report.
    void restoreTargetState();

    double progressFraction(int completedActions) const { return m_run.progressFraction(completedActions); }
    // The rows the table being copied is expected to deliver: its estimate when it is copied whole, the
    // task's known count when it is filtered and that count was made with the same clause, else 0 (unknown).
    qint64 expectedRowsInTable() const { return m_run.tableLoad.expectedRows; }
    void setLastAttemptedTableDdl(const QString &ddl) { m_run.lastAttemptedTableDdl = ddl; }
    const QString &getLastAttemptedTableDdl() const { return m_run.lastAttemptedTableDdl; }
    qint64 getExecutionStartTime() const { return m_run.executionStartTime; }
    qint64 getTotalCopiedRows() const { return m_run.totalCopiedRows; }
    const DatabaseDialect *sourceDialect() const { return m_run.sourceDialect; }
    const DatabaseDialect *targetDialect() const { return m_run.targetDialect; }
    // The run's one view of the source while the run is open: every further source session of the run comes
    // from its takeSession(), so it reads what the first one reads.
    SourceSnapshot *sourceSnapshot() const { return m_sourceSnapshot.get(); }
    // Whether this run created the table on the target and has not loaded a row into it.
    bool isKnownEmptyOnTarget(const QString &table) const { return m_run.isKnownEmptyOnTarget(table); }
    // The run's state, as the phases see it.
    CopyRunState &runState() { return m_run; }

private:
    // How many tables' definitions, and how much text, are sent in one round trip at most: big enough that
    // the round trips stop mattering, small enough that one transaction takes few locks.
    static constexpr qsizetype DEFINITION_GROUP_TABLES = 50;
    static constexpr qsizetype DEFINITION_GROUP_CHARACTERS = 1 << 20;

    struct Connections;
    void runPipeline(Connections &connections);
    // The run's first source session, reading the run's snapshot (opened here).
    std::unique_ptr<db::Connection> openSourceSnapshot();
    void runTableDefinitionPhase(Connections &c, const QList<TableMetadata> &tables,
                                 const TablePreparer::TargetPlan &plan);
    void runDataPhase(Connections &c, QList<TableMetadata> &tables);
    // The data phase with the task's several workers, each on connections of its own and reading the run's
    // snapshot; false, with nothing done, when no further source session can share that snapshot.
    bool runParallelDataPhase(Connections &c, QList<TableMetadata> &tables);
    // Which of the tables hold no rows in the run's snapshot of the source (m_run.emptyOnSource); none
    // without a copy of rows or without one snapshot for the whole run.
    void findTablesEmptyOnSource(db::Connection &source, const QList<TableMetadata> &tables);
    // Every source connection of the run is opened here, the run's own and each worker's: read-only, in
    // auto-commit. A worker that must read what the run's connection reads joins it here.
    std::unique_ptr<db::Connection> openSourceConnection(const QString &poolName);
    // A worker's target connection, in auto-commit, with the run's session settings.
    std::unique_ptr<db::Connection> openWorkerTarget(int worker);
    void endOnError(Connections &connections, std::exception_ptr error);
    // "source" or "target" for the side that failed to open or no longer answers; empty when both answer.
    QString lostSide(Connections &connections) const;
    // A side's address as users see it: never with a password.
    QString addressOf(const QString &side) const;
    // Records every selected table whose data phase did not finish and that has no table entry yet, with the
    // side that stopped the run when one did.
    void recordTablesWithoutData(const QString &message, const QString &side = QString());
    // When the run ends before its foreign-key phase ran to its end (where keys come after the rows) and no
    // table failed: one FOREIGN_KEYS failure, from which a rerun profile is written that adds and validates
    // them (a rerun of failed tables does that anyway).
    void recordOwedForeignKeys();
    // The outcome of a table whose copy left out refused rows: recorded (without a question), so the run
    // does not end as a success and the report lists it.
    void recordRefusedRowsOutcome(const QString &table, qint64 copiedRows);
    // Emits the run's figures as a log line and then the final event, which carries them.
    void emitFinalEvent(CopyProgressEvent::EventType type, const QString &message, std::exception_ptr error,
                        const QString &action);
    // The run's figures as they stand, for an end of the given kind.
    CopyRunOutcome outcome(CopyRunOutcome::Kind kind) const;
    qint64 expectedRows(const TableMetadata &table, const RuleEngine::EvaluationResult &evaluation) const;
    // The table being copied stopped by a cancel: its committed rows count, and it is left for the rerun.
    void recordCancelledInTable(const QString &table);
    FailedObjectEntry dataFailureEntry(const QString &tableName, std::exception_ptr error,
                                       const QString &targetSchema) const;

    const CopyTaskConfig m_config;
    mutable CopyRunReporter m_reporter;
    CopyRunServices m_services;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_paused{false};
    QString m_autoSavedRerunProfileFile;
    QString m_autoSavedErrorReportFile;
    QList<ForeignKeyOrphans> m_foreignKeyOrphans;
    QString m_recoveryScriptFile;
    QList<ConstraintNotRevalidated> m_constraintsNotRevalidated;
    std::unique_ptr<TargetSession> m_targetSession;
    mutable std::mutex m_pendingScriptMutex;
    QString m_pendingRecoveryScriptFile; // guarded by m_pendingScriptMutex
    void setPendingRecoveryScriptFile(const QString &file) {
        const std::lock_guard lock(m_pendingScriptMutex);
        m_pendingRecoveryScriptFile = file;
    }
    // What the run has created, loaded, copied and left out, and its figures; the phases work on it.
    CopyRunState m_run;
    // How the run is ending, for the report written before the final event.
    CopyRunOutcome::Kind m_endingKind = CopyRunOutcome::Kind::COMPLETED;
    Connections *m_activeConnections = nullptr; // during runPipeline, for locating failures
    // The one state of the source every read of the run sees, opened before the run reads anything (by the
    // caller, when it read the task's schema through it).
    std::shared_ptr<SourceSnapshot> m_sourceSnapshot;
};

} // namespace palvorenth
