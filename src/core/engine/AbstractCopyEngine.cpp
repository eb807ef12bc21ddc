/*
 * Drives one copy run from a source database to a target and ends it with one final progress event
 * and, where something needs attention, a rerun profile and error report. run() picks the dialects
 * and hands over to runPipeline(), which opens the source snapshot, plans the target changes,
 * defines and empties tables, loads rows, restores constraints, adds foreign keys and copies the
 * remaining objects, in that order. An exception ends in endOnError() instead. The phases talk
 * through m_run, whose sets of excluded, loaded, done and unfinished tables decide what later
 * phases touch, while m_reporter gathers the failures. The target session must be restored before
 * the connections close.
 */
#include "engine/AbstractCopyEngine.h"

#include "database/common/cleaner/DdlCleaner.h"
#include "database/common/dialect/DatabaseDialect.h"
#include "database/common/dialect/DatabaseDialectFactory.h"
#include "database/common/snapshot/SnapshotMethodFactory.h"
#include "db/Connection.h"
#include "db/ConnectionAddress.h"
#include "db/DbError.h"
#include "db/TransactionSteps.h"
#include "engine/CopyCancelledException.h"
#include "engine/EmptySourceTables.h"
#include "engine/ForeignKeyPhase.h"
#include "engine/ParallelDataPhase.h"
#include "engine/RerunProfileWriter.h"
#include "engine/SchemaObjectCopier.h"
#include "engine/SideIndexBuilder.h"
#include "engine/SourceSnapshotOpener.h"
#include "engine/TableDataCopier.h"
#include "engine/TableDataCopyException.h"
#include "engine/TableExistenceChecker.h"
#include "engine/TablePreparer.h"
#include "engine/TargetSession.h"
#include "engine/VirtualColumnInspector.h"
#include "logging/Log.h"

#include <QDateTime>
#include <QSet>
#include <QThread>
#include <deque>
#include <memory>
#include <utility>

namespace palvorenth {

namespace {

// A null pointer gives a null string, so callers may pass an error they do not have. The database
// error is caught ahead of the general exception so that its own message() is used rather than
// what().
QString errorMessage(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const db::DbError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
    return QString();
}

// Only a database error carries an SQL state; for other exceptions, and for a null pointer, the
// result is a null string. dataFailureEntry() replaces it when the row copier's own exception
// brings a state.
QString errorSqlState(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const db::DbError &e) {
        return e.sqlState();
    } catch (...) {
    }
    return QString();
}

// The run's own copy of the rule profile (and of the origin profile's, which the rerun profile is built
// from): the profile the task came from stays editable in the wizard while the run works on its thread.
CopyTaskConfig withOwnRuleProfile(CopyTaskConfig config) {
    const std::shared_ptr<FilterRuleProfile> shared = config.getRuleProfile();
    const auto copyOf = [&](const std::shared_ptr<FilterRuleProfile> &profile) -> std::shared_ptr<FilterRuleProfile> {
        if (!profile)
            return nullptr;
        return std::make_shared<FilterRuleProfile>(*profile);
    };
    const std::shared_ptr<FilterRuleProfile> own = copyOf(shared);
    config.setRuleProfile(own);
    if (std::optional<FullProfileConfig> origin = config.getOriginProfile()) {
        // Keeps the sharing between the two configurations: if the origin used the very same
        // profile object as the task, it gets the same copy, otherwise a separate one. Copying
        // blindly would turn one profile into two that could drift apart.
        origin->setRuleProfile(origin->getRuleProfile() == shared ? own : copyOf(origin->getRuleProfile()));
        config.setOriginProfile(origin);
    }
    return config;
}

// The pointer is null afterwards even when close() threw a standard exception, which is only
// logged. A second call on the same pointer therefore does nothing, and one failing side does not
// keep the other from being closed.
void closeQuietly(std::unique_ptr<db::Connection> &connection) {
    if (!connection)
        return;
    try {
        connection->close();
    } catch (const std::exception &e) {
        qCWarning(logEngine).noquote() << "Closing a connection failed:" << e.what();
    }
    connection.reset();
}

// A connection that is gone or no longer answers; a probe that fails counts as no answer.
bool isLost(const std::unique_ptr<db::Connection> &connection) {
    // A connection that was never opened is not counted as lost here. lostSide() tests for null
    // itself before it asks this function, because there a missing connection does name the
    // failing side.
    if (!connection)
        return false;
    try {
        return connection->isClosed() || !connection->isValid(2);
    } catch (...) {
        return true;
    }
}

} // namespace

// The run's own pair of sessions, owned by run() on its stack. Other members only borrow them
// through raw pointers or references, which have to be cleared before closeAll() runs. Worker
// sessions are not kept here.
struct AbstractCopyEngine::Connections {
    std::unique_ptr<db::Connection> source;
    std::unique_ptr<db::Connection> target;
    void closeAll() {
        closeQuietly(target);
        closeQuietly(source);
    }
};

// m_run is built from m_config and m_services, so both must be constructed before it. The order in
// which the class declares its members decides that, not the order of this list.
AbstractCopyEngine::AbstractCopyEngine(const CopyTaskConfig &config, ProgressCallback progressListener,
                                       std::shared_ptr<ErrorResolutionHandler> errorResolutionHandler,
                                       CopyRunServices services)
    : m_config(withOwnRuleProfile(config)), m_reporter(std::move(progressListener), std::move(errorResolutionHandler)),
      m_services(std::move(services)), m_run(m_config, m_services) {}

// Resets the state of the previous run first, so that counts and findings start from nothing.
// Errors of the pipeline are not passed on to the caller: they are turned into the outcome and the
// final event by endOnError(). Failures while closing the pools after the pipeline are only
// logged.
void AbstractCopyEngine::run() {
    m_run.reset();
    m_run.executionStartTime = QDateTime::currentMSecsSinceEpoch();
    m_foreignKeyOrphans.clear();
    // The full list of names the outcome is tallied against. It includes tables missing on the
    // source and tables refused later, so these still count towards the total although no work is
    // done on them.
    for (const TableMetadata &table : m_config.getSelectedTables().value_or(QList<TableMetadata>()))
        m_run.runTables.append(table.getTableName());
    m_run.runTables.append(m_config.getMissingTables());
    m_endingKind = CopyRunOutcome::Kind::COMPLETED;
    m_recoveryScriptFile.clear();
    m_constraintsNotRevalidated.clear();
    Connections connections;
    try {
        // m_run keeps plain pointers to the dialects, and the rule evaluator is created with the
        // source one, so the dialects come first. A failure here returns before any connection is
        // opened, which is why only the pools need closing.
        m_run.sourceDialect = &DatabaseDialectFactory::getDialect(m_config.getSourceConfig().getDatabaseType());
        m_run.targetDialect = &DatabaseDialectFactory::getDialect(m_config.getTargetConfig().getDatabaseType());
        m_run.ruleEvaluator = m_services.createRuleEvaluator(m_config, *m_run.sourceDialect);
    } catch (...) {
        // Without dialects there is nothing to start; the run still ends with its one final event.
        const std::exception_ptr error = std::current_exception();
        qCCritical(logEngine).noquote() << "Copy pipeline failed:" << errorMessage(error);
        m_endingKind = CopyRunOutcome::Kind::STOPPED_BY_ERROR;
        emitFinalEvent(CopyProgressEvent::EventType::FAILED,
                       QStringLiteral("Execution failed: %1").arg(errorMessage(error)), error,
                       QStringLiteral("Failed"));
        m_services.closeRunPools();
        return;
    }
    emitEvent(CopyProgressEvent(CopyProgressEvent::EventType::STARTED, QString(), 0, 0, 0, 0, 0,
                                QStringLiteral("Starting %1 (%2 -> %3)")
                                    .arg(getEngineName(), m_run.sourceDialect->getDatabaseType().getDisplayName(),
                                         m_run.targetDialect->getDatabaseType().getDisplayName()),
                                nullptr));
    // While this is set, located() can ask both connections which side a failure came from. It
    // points at a local variable of this method, so it has to be null again before the method
    // returns, on the normal way as well as after an error.
    m_activeConnections = &connections;
    try {
        runPipeline(connections);
        m_activeConnections = nullptr;
        // This raw pointer refers to the connection that is closed a few lines further down.
        // Clearing it first keeps index creation, which reads it, from being handed a closed
        // source.
        m_run.source = nullptr;
        // The pipeline normally restores the target right after the data phase, and this call then
        // finds nothing switched off. The session is dropped next, before the connections close,
        // because it was built on a reference to the target connection.
        restoreTargetState();
        m_targetSession.reset();
        connections.closeAll();
    } catch (...) {
        m_run.source = nullptr;
        endOnError(connections, std::current_exception());
    }
    m_targetSession.reset();
    m_activeConnections = nullptr;
    // After the run's source sessions: the snapshot's holder goes last.
    m_sourceSnapshot.reset();
    try {
        m_services.closeRunPools();
    } catch (const std::exception &e) {
        qCWarning(logEngine).noquote() << "Closing the connection pools failed:" << e.what();
    }
}

// A cancel can arrive in two ways. checkCancellation() throws, which leaves this method for
// endOnError(); or a user's answer to a failure sets the flag, the remaining phases are skipped by
// their isCancelled() tests, and the run ends normally at the bottom. Code added between the
// phases needs such a test unless it must also run after a cancel.
void AbstractCopyEngine::runPipeline(Connections &c) {
    // The source is opened before the target, and lostSide() relies on that: a null source means
    // the source failed to open, and a null target next to an open source means the target did.
    c.source = openSourceSnapshot();
    c.target = m_services.openConnection(m_config.getTargetConfig(), QStringLiteral("TargetPool"), false);
    m_run.source = c.source.get();
    // Statements take effect one by one during the preparation. runDataPhase() switches this
    // session to manual commit for its own length and back again when it leaves.
    c.target->setAutoCommit(true);
    if (m_services.checkTarget)
        m_services.checkTarget(*c.source, *c.target, m_config);
    // The writer is made here only to learn where the recovery script belongs, which is why its
    // log callback is empty. The session object itself switches nothing off yet; that happens in
    // switchOffTargetObjects().
    m_targetSession = std::make_unique<TargetSession>(
        *c.target, *m_run.targetDialect, m_config.getTargetConfig().getSchemaName(),
        RerunProfileWriter(m_config, {}).recoveryScriptPath(), [this](const QString &line) { emitLog(line); });

    configureSession(*c.target, *m_run.targetDialect);
    // What the run will drop, empty or refuse, decided before anything on the target changes; it stops here
    // when objects outside the run rest on tables it would drop or empty.
    m_run.excludedTables.clear();
    // A working copy. Tables the plan refuses are taken out of it below, while the configuration
    // keeps the full selection and m_run.runTables keeps counting them.
    QList<TableMetadata> selected = m_config.getSelectedTables().value_or(QList<TableMetadata>());
    // The source's table definitions in a few catalogue queries for all the tables, where the source can;
    // the preparation steps otherwise read them table by table.
    if (selected.size() > 1 && m_run.sourceDialect->getDatabaseType() == m_run.targetDialect->getDatabaseType() &&
        (m_config.isCopySchemaStructures() || m_config.isCopyData())) {
        QStringList names;
        for (const TableMetadata &table : std::as_const(selected))
            names.append(table.getTableName());
        m_run.sourceDefinitions.load(*m_run.sourceDialect, *c.source, m_config.getSourceConfig().getSchemaName(),
                                     names);
    }
    findTablesEmptyOnSource(*c.source, selected);
    const TablePreparer::TargetPlan plan = TablePreparer(m_run, *this, *c.source, *c.target)
                                               .planTargetChanges(selected, [this](const TableMetadata &table) {
                                                   return m_run.ruleEvaluator(table).isSkipData();
                                               });
    // A refused table does not stop the run. It is recorded as a failure, its name goes into
    // excludedTables, and it leaves the working list. With 5 tables selected and 1 refused, the
    // phases work on 4 while the outcome still counts 5.
    for (const FailedObjectEntry &refused : plan.refused) {
        recordFailure(refused);
        m_run.excludedTables.insert(refused.getObjectName());
    }
    selected.removeIf(
        [this](const TableMetadata &table) { return m_run.excludedTables.contains(table.getTableName()); });
    preExecutePipeline(*c.source, *c.target, *m_run.sourceDialect, *m_run.targetDialect);

    // The source lacks them: no connection to ask about (a profile may name hundreds of thousands).
    const QString sourceAddress = addressOf(QStringLiteral("source"));
    for (const QString &missing : m_config.getMissingTables()) {
        FailedObjectEntry entry(missing, QStringLiteral("TABLE_DATA"), QStringLiteral("DATA"),
                                QStringLiteral("Table not found in the source schema"), QString(), QString(), 0);
        entry.setSide(QStringLiteral("source"));
        entry.setAddress(sourceAddress);
        m_reporter.recordFailure(entry);
    }

    const bool hasTables = !selected.isEmpty();
    const bool hasObjects = m_config.isCopyViews() || m_config.isCopySequences() || m_config.isCopyTriggers() ||
                            m_config.isCopyProcedures();
    // Ends the run with a final event of its own, so nothing below is reached and run() has only
    // the clean-up left. The event carries the failures recorded so far, such as tables missing on
    // the source, since the working list can be empty because of refusals too.
    if (!hasTables && !hasObjects) {
        emitEvent(CopyProgressEvent(CopyProgressEvent::EventType::COMPLETED, QString(), 0, 0, 0, 0, 0,
                                    QStringLiteral("No objects selected for copy."), nullptr, 1.0,
                                    QStringLiteral("No objects selected"), m_reporter.getFailedObjects())
                      .withOutcome(outcome(CopyRunOutcome::Kind::NOTHING_SELECTED)));
        return;
    }

    QList<TableMetadata> tables;
    if (hasTables) {
        emitLog(QStringLiteral("Sorting %1 tables based on Foreign Key dependencies...").arg(selected.size()));
        tables = m_services.sortForInsert(selected);
    }
    const int tableCount = static_cast<int>(tables.size());
    // A list counts only when its kind of object is switched on and the list is present. An absent
    // list counts as 0, even though the matching copy step still runs.
    const auto listSize = [](bool flag, const std::optional<QStringList> &list) {
        return flag && list ? static_cast<int>(list->size()) : 0;
    };
    // A table counts twice when both its definition and its rows are copied: 10 tables with both
    // and 3 selected views give 10 + 10 + 3 = 23 actions. The lower limit of 1 keeps the total
    // usable as a divisor when nothing can be counted.
    m_run.totalActions =
        std::max(1, (m_config.isCopySchemaStructures() ? tableCount : 0) + (m_config.isCopyData() ? tableCount : 0) +
                        listSize(m_config.isCopyViews(), m_config.getSelectedViews()) +
                        listSize(m_config.isCopySequences(), m_config.getSelectedSequences()) +
                        listSize(m_config.isCopyTriggers(), m_config.getSelectedTriggers()) +
                        listSize(m_config.isCopyProcedures(), m_config.getSelectedRoutines()));
    m_run.completedActions = 0;
    // Where the keys are added after the rows, they are owed until that phase has run to its end.
    m_run.foreignKeysOwed = !tables.isEmpty() && m_config.isCopySchemaStructures() &&
                            m_run.targetDialect->addsForeignKeysAfterData() &&
                            m_run.sourceDialect->getDatabaseType() == m_run.targetDialect->getDatabaseType();
    // Starts with the tables of the data phase and shrinks as each one is loaded, skipped, left
    // out or failed. Whatever is still in it at the end was not reached, and
    // recordTablesWithoutData() reports it.
    m_run.tablesWithoutData.clear();
    if (m_config.isCopyData()) {
        for (const TableMetadata &table : tables)
            m_run.tablesWithoutData.append(table.getTableName());
    }

    m_run.createdTables.clear();
    m_run.tablesCreatedWithIndexes.clear();
    m_run.loadedTables.clear();
    // What a rerun owes the tables the run it repairs created: their indexes, as for tables of its own.
    const QStringList &createdEarlier = m_config.getTablesCreatedEarlier();
    m_run.tablesCreatedEarlier = QSet<QString>(createdEarlier.begin(), createdEarlier.end());

    // The account's rights are known before anything on the target changes.
    if (m_config.isCopyData() && !tables.isEmpty()) {
        QStringList names;
        for (const TableMetadata &table : std::as_const(tables))
            names.append(table.getTableName());
        m_targetSession->refuseWhatCannotBeSwitched(names);
    }

    // Sequences come before the tables because a column default can draw on a sequence, which then
    // has to exist when the table is created.
    if (m_config.isCopySequences() && !isCancelled())
        copySequences(*c.source, *c.target, *m_run.sourceDialect, *m_run.targetDialect, m_run.completedActions);

    if (m_config.isCopySchemaStructures() && !isCancelled())
        runTableDefinitionPhase(c, tables, plan);
    // Every existing table the run empties is emptied here, together, before the first row of any table.
    if (!plan.toEmpty.isEmpty() && !isCancelled()) {
        // The plan is older than the definition phase, so tables that failed since then are
        // removed from a copy of it first. The names emptyTables() returns join excludedTables,
        // which keeps the data phase from adding rows to them.
        TablePreparer::TargetPlan emptying = plan;
        emptying.toEmpty.removeIf([this](const QString &table) { return m_run.excludedTables.contains(table); });
        for (const QString &table : TablePreparer(m_run, *this, *c.source, *c.target).emptyTables(emptying))
            m_run.excludedTables.insert(table);
    }

    const QString targetSchema = m_config.getTargetConfig().getSchemaName();
    if (!tables.isEmpty() && !isCancelled())
        disableConstraints(*c.target, *m_run.targetDialect, targetSchema, tables);

    if (m_config.isCopyData() && !isCancelled())
        runDataPhase(c, tables);

    // Whatever the data phase ended with, the target gets back what was switched off.
    if (!tables.isEmpty())
        enableConstraints(*c.target, *m_run.targetDialect, targetSchema, tables);
    // Acts only if the target session still reports something switched off after
    // enableConstraints(), for instance when an engine handles constraints in its own way. The
    // foreign key phase below should meet the target in its restored state.
    restoreTargetState();

    if (!tables.isEmpty() && !isCancelled()) {
        ForeignKeyPhase keys(m_run, *this, *c.source, *c.target);
        // With several workers the keys are checked several tables at a time.
        if (m_config.getJobs() > 1)
            keys.checkWith(m_config.getJobs(), [this](int worker) { return openWorkerTarget(worker); });
        // The debt is cleared only after run() has returned. If it throws, or a cancel skips this
        // block, the flag stays set and recordOwedForeignKeys() reports the missing keys.
        m_foreignKeyOrphans = keys.run(tables);
        m_run.foreignKeysOwed = false;
    }

    // Routines, views and triggers follow the rows, so a trigger created here does not fire for
    // the rows this run has loaded.
    if (hasObjects && !isCancelled())
        copyOtherSchemaObjects(*c.source, *c.target, *m_run.sourceDialect, *m_run.targetDialect,
                               m_run.completedActions);

    postExecutePipeline(*c.source, *c.target, *m_run.sourceDialect, *m_run.targetDialect);

    // Covers the cancel that came without an exception. The order from here on matters: these
    // entries must exist before the owed keys are judged, before hasFailures() is asked, and
    // before the report is written.
    if (isCancelled())
        recordTablesWithoutData(QStringLiteral("Cancelled by user before execution"));
    recordOwedForeignKeys();
    // Set before the report and the final event, because both take the ending from this member. A
    // cancel outranks failures, so a cancelled run with failed tables is still reported as
    // cancelled.
    m_endingKind = isCancelled()              ? CopyRunOutcome::Kind::CANCELLED
                   : m_reporter.hasFailures() ? CopyRunOutcome::Kind::COMPLETED_WITH_FAILURES
                                              : CopyRunOutcome::Kind::COMPLETED;
    if (needsReport())
        autoGenerateRerunProfile();

    const qint64 elapsedSeconds = (QDateTime::currentMSecsSinceEpoch() - m_run.executionStartTime) / 1000;
    const QList<FailedObjectEntry> failures = m_reporter.getFailedObjects();
    const QString message =
        isCancelled() ? QStringLiteral("Replication process stopped by user. Processed with %1 incomplete objects.")
                            .arg(failures.size())
                      : QStringLiteral("Database copy finished! Total rows copied: %1 (Elapsed: %2s)")
                            .arg(m_run.totalCopiedRows)
                            .arg(elapsedSeconds);
    // The event type has only the two endings, so a run that finished with failed objects is sent
    // as FAILED as well. The outcome attached to the event tells it apart from a cancelled run.
    const auto type = isCancelled() || !failures.isEmpty() ? CopyProgressEvent::EventType::FAILED
                                                           : CopyProgressEvent::EventType::COMPLETED;
    emitFinalEvent(type, message, nullptr, QStringLiteral("Finished"));
}

// Fills m_run.emptyOnSource, which later saves reading such tables and lets their indexes be
// created with the definition. The set is cleared before the early return, so without a snapshot
// it is empty and the tables are read in the normal way. It must be called after
// openSourceSnapshot(), which sets the snapshot tested here.
void AbstractCopyEngine::findTablesEmptyOnSource(db::Connection &source, const QList<TableMetadata> &tables) {
    m_run.emptyOnSource.clear();
    // Only a snapshot makes an empty table now one that is still empty when the data phase reaches it.
    if (!m_config.isCopyData() || tables.isEmpty() || !m_sourceSnapshot || !m_sourceSnapshot->guarantee().oneSnapshot)
        return;
    QStringList names;
    for (const TableMetadata &table : tables)
        names.append(table.getTableName());
    m_run.emptyOnSource =
        EmptySourceTables::read(*m_run.sourceDialect, source, m_config.getSourceConfig().getSchemaName(), names);
    if (!m_run.emptyOnSource.isEmpty())
        emitLog(QStringLiteral("%1 of %2 tables hold no rows on the source: their rows are not read")
                    .arg(m_run.emptyOnSource.size())
                    .arg(names.size()));
}

// The snapshot's first session and those it opens later through its callback are both made here,
// so they share the read-only and auto-commit settings.
std::unique_ptr<db::Connection> AbstractCopyEngine::openSourceConnection(const QString &poolName) {
    std::unique_ptr<db::Connection> source = m_services.openConnection(m_config.getSourceConfig(), poolName, true);
    source->setReadOnly(true);
    source->setAutoCommit(true);
    return source;
}

// Returns the session the engine itself reads with and leaves the snapshot in m_sourceSnapshot,
// from which runParallelDataPhase() takes the workers' sessions. The snapshot handed over with the
// task is preferred; a new one is taken only when there is none or it has no session left.
std::unique_ptr<db::Connection> AbstractCopyEngine::openSourceSnapshot() {
    int worker = 0;
    // The lambda is mutable and holds its own copy of the counter, so successive calls yield
    // SourcePool-1, SourcePool-2 and so on while the outer variable stays at 0. The first session,
    // opened separately below, carries no number.
    const auto openSource = [this, worker]() mutable {
        return openSourceConnection(QStringLiteral("SourcePool-%1").arg(++worker));
    };
    // The snapshot the task's schema was read from: the run copies what that read saw.
    if (std::shared_ptr<SourceSnapshot> handed = m_config.getSourceSnapshot()) {
        // An empty result means the handed snapshot has no session to give. The method then falls
        // through to opening its own, at the price that the definitions read earlier belong to a
        // different view of the source.
        if (std::unique_ptr<db::Connection> session = handed->takeSession()) {
            m_sourceSnapshot = std::move(handed);
            emitLog(QStringLiteral("Source reads: %1 (the one the run's tables were read from)")
                        .arg(m_sourceSnapshot->guarantee().text()));
            return session;
        }
        emitLog(QStringLiteral("The snapshot the run's tables were read from has no session left; the run reads "
                               "a snapshot of its own"));
    }
    // Taken before the run reads anything of the source, so definitions, rows and keys agree. The engine's
    // own session and each worker's read it; where later sessions cannot join (MySQL/MariaDB), the workers'
    // sessions are opened and started together with the first.
    std::unique_ptr<db::Connection> first = openSourceConnection(QStringLiteral("SourcePool"));
    m_sourceSnapshot = std::make_shared<SourceSnapshot>(
        SnapshotMethodFactory::forEngine(m_run.sourceDialect->getDatabaseType()), openSource);
    // The number of sessions is derived from the configured jobs up front, because a snapshot that
    // later sessions cannot join must have them all from the start. The engine takes one of them
    // on return, and the others wait for the workers.
    m_sourceSnapshot->open(std::move(first), SourceSnapshotOpener::sessionsFor(m_config.getJobs()));
    emitLog(QStringLiteral("Source reads: %1").arg(m_sourceSnapshot->guarantee().text()));
    return m_sourceSnapshot->takeSession();
}

// Opens an additional target session for a data worker, a foreign key check or an index build
// running beside the load. The number only goes into the pool name, for example TargetPool-2.
// Settings made on the run's own session do not carry over to a new one, so they are applied again
// here.
std::unique_ptr<db::Connection> AbstractCopyEngine::openWorkerTarget(int worker) {
    std::unique_ptr<db::Connection> target =
        m_services.openConnection(m_config.getTargetConfig(), QStringLiteral("TargetPool-%1").arg(worker), false);
    target->setAutoCommit(true);
    configureSession(*target, *m_run.targetDialect);
    // While the run has the target's checks switched off for the load, a worker's session loads under the
    // same settings as the run's own.
    if (m_targetSession) {
        for (const QString &sql : m_targetSession->sessionOffStatements())
            target->createStatement()->execute(sql);
    }
    return target;
}

// Returns false before it has touched any table when no source session could be had, and
// runDataPhase() then copies the tables itself. True means the parallel phase has run over the
// list, not that every table succeeded.
bool AbstractCopyEngine::runParallelDataPhase(Connections &c, QList<TableMetadata> &tables) {
    // Every worker reads the run's snapshot. Sessions are taken before the phase: where no further session
    // can share it, the run copies with its own session alone, as one worker does.
    auto workerSources = std::make_shared<std::deque<std::unique_ptr<db::Connection>>>();
    // Fewer sessions than jobs is a normal result. With 8 jobs and 3 sessions to be had, the loop
    // stops at the fourth attempt and the queue holds 3, so openSource returns null from the
    // fourth request on.
    for (int i = 0; i < m_config.getJobs(); ++i) {
        std::unique_ptr<db::Connection> session = m_sourceSnapshot->takeSession();
        if (!session)
            break;
        workerSources->push_back(std::move(session));
    }
    if (workerSources->empty()) {
        emitLog(QStringLiteral("Copying rows with one worker: no further source session can share the run's "
                               "snapshot"));
        return false;
    }
    ParallelDataPhase::EngineCalls calls;
    // The queue sits behind a shared pointer because the connections in it can be moved but not
    // copied, while the callback stays copyable this way. Each session is handed out once, in the
    // order it was taken, and the worker number is ignored.
    calls.openSource = [workerSources](int) -> std::unique_ptr<db::Connection> {
        if (workerSources->empty())
            return nullptr;
        std::unique_ptr<db::Connection> session = std::move(workerSources->front());
        workerSources->pop_front();
        return session;
    };
    calls.openTarget = [this](int worker) { return openWorkerTarget(worker); };
    calls.prepareSessionForLoad = [this](db::Connection &target, const TableMetadata &table) {
        prepareSessionForLoad(target, table);
    };
    calls.refuseUnsupported = [this, &c](const TableMetadata &table) {
        TablePreparer(m_run, *this, *c.source, *c.target).refuseUnsupported(table);
    };
    calls.expectedRows = [this](const TableMetadata &table, const RuleEngine::EvaluationResult &evaluation) {
        return expectedRows(table, evaluation);
    };
    const QString targetSchema = m_config.getTargetConfig().getSchemaName();
    calls.failureEntry = [this, targetSchema](const QString &table, std::exception_ptr error) {
        return dataFailureEntry(table, error, targetSchema);
    };
    calls.recordRefusedRowsOutcome = [this](const QString &table, qint64 rows) {
        recordRefusedRowsOutcome(table, rows);
    };
    calls.recordCancelledInTable = [this](const QString &table) { recordCancelledInTable(table); };
    // The callbacks lead back into this engine so that its hooks and bookkeeping serve the workers
    // as they serve the single session. Some of them capture the connections by reference; they
    // are owned by an object that lives only for this statement, within the life of those
    // connections.
    ParallelDataPhase(m_run, *this, std::move(calls), *c.source).run(tables);
    return true;
}

// Drops what the plan wants dropped and then creates the tables in the given order, in groups
// where the preparer can plan a definition as text and singly where it cannot. A table that fails
// enters excludedTables and gets no rows later. Returning early means that the user chose to
// cancel; the caller sees that through isCancelled().
void AbstractCopyEngine::runTableDefinitionPhase(Connections &c, const QList<TableMetadata> &tables,
                                                 const TablePreparer::TargetPlan &plan) {
    const int tableCount = static_cast<int>(tables.size());
    emitEvent(CopyProgressEvent(CopyProgressEvent::EventType::SCHEMA_STEP, QString(), 0, tableCount, 0, 0, 0,
                                QStringLiteral("Preparing Schema and table definitions on Target (%1)...")
                                    .arg(m_config.getConflictMode().getDescription()),
                                nullptr, progressFraction(m_run.completedActions), QStringLiteral("Preparing Schema"),
                                m_reporter.getFailedObjects()));
    TablePreparer preparer(m_run, *this, *c.source, *c.target);
    const QString targetSchema = m_config.getTargetConfig().getSchemaName();
    // The existing tables go first, all together, so that they may reference each other in any direction.
    for (const QString &table : preparer.dropTables(plan))
        m_run.excludedTables.insert(table);
    // One catalogue listing answers whether each table exists, instead of a few lookups per table.
    if (tableCount > 1)
        preparer.useTargetRelations(TableExistenceChecker::listRelations(*c.target, targetSchema));

    // A table that gets no rows gets its indexes with its definition. Not so a table with partitions or
    // children, or one of them: a parent's partitioned index would be cloned onto each partition created
    // after it, where the partition's own index is then attached to it.
    QSet<QString> inheritance;
    // Collects both ends of each parent relation. If p1 names sales as its parent, both p1 and
    // sales enter the set, and a table customers without relations stays out of it.
    for (const TableMetadata &table : tables) {
        if (table.getParentTables().isEmpty())
            continue;
        inheritance.insert(table.getTableName());
        for (const QString &parent : table.getParentTables())
            inheritance.insert(parent);
    }
    // In a run without rows, every table that is defined gets its indexes here, since no data
    // phase follows to build them. The restriction on partitions and children applies only to runs
    // that copy rows, where indexes can still wait.
    const auto indexedWithDefinition = [&](const TableMetadata &table) {
        return !m_config.isCopyData() ||
               (m_run.emptyOnSource.contains(table.getTableName()) && !inheritance.contains(table.getTableName()));
    };
    // One table the way that names its failure.
    const auto defineOne = [&](int i) {
        const TableMetadata &table = tables[i];
        try {
            preparer.prepareForDefinitionPhase(table);
            if (indexedWithDefinition(table)) {
                createIndexesForTable(*c.target, *m_run.targetDialect, targetSchema, table);
                // Only a table found in createdTables is noted as complete with its indexes. One
                // that was kept from before the run is not entered, even though index creation was
                // called for it too.
                if (m_run.createdTables.contains(table.getTableName()))
                    m_run.tablesCreatedWithIndexes.insert(table.getTableName());
            }
            db::commitIfManual(*c.target);
            // Without a data phase the definition is all there is to do, so the table counts as
            // done now. Otherwise that is decided when its rows have been dealt with.
            if (!m_config.isCopyData())
                m_run.doneTables.insert(table.getTableName());
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            db::rollbackQuietly(*c.target);
            // A table whose definition failed gets no rows: whatever has its name on the target is not it.
            m_run.excludedTables.insert(table.getTableName());
            const FailedObjectEntry entry(table.getTableName(), QStringLiteral("TABLE_DDL"), QStringLiteral("DDL"),
                                          errorMessage(error), errorSqlState(error), m_run.lastAttemptedTableDdl, 0);
            return askAndStopOnCancel(entry, i, tables);
        }
        return false;
    };
    // Tables whose statements wait to be sent together, as one transaction: they all take effect, or
    // none does and each is sent again on its own, so that a failure names its table.
    QList<std::pair<int, TablePreparer::DefinitionPlan>> pending;
    qsizetype pendingSize = 0;
    const auto sendPending = [&]() {
        if (pending.isEmpty())
            return false;
        // The waiting list is emptied before anything is sent, so the same group cannot be sent
        // again by a later call and the next table starts a new group.
        const auto group = std::exchange(pending, {});
        pendingSize = 0;
        // A group of one skips the joint attempt: defineOne() sends it just as well and can name
        // its failure at once, whereas a failed joint attempt would only lead to sending it twice.
        if (group.size() > 1) {
            QString sql;
            for (const auto &entry : group)
                sql += entry.second.sql;
            try {
                c.target->createStatement()->execute(sql);
                for (const auto &entry : group) {
                    preparer.completeDefinition(entry.second);
                    if (!m_config.isCopyData())
                        m_run.doneTables.insert(tables[entry.first].getTableName());
                }
                return false;
            } catch (const db::DbError &e) {
                db::rollbackQuietly(*c.target);
                qCDebug(logEngine).noquote()
                    << QStringLiteral("A group of %1 table definitions failed, sending them one by one: %2")
                           .arg(group.size())
                           .arg(e.message());
            }
        }
        // Reached by a group of one and by a group whose joint statement failed and was rolled
        // back. If one of 40 definitions is faulty, the other 39 are created here and only that
        // one is reported. A true result means the user cancelled, and the tables after the
        // failing one have been recorded by then.
        for (const auto &entry : group) {
            if (defineOne(entry.first))
                return true;
        }
        return false;
    };

    for (int i = 0; i < tableCount; ++i) {
        const TableMetadata &table = tables[i];
        checkCancellation();
        waitIfPaused();
        const QString text =
            QStringLiteral("Creating DDL (%1/%2): %3").arg(i + 1).arg(tableCount).arg(table.getTableName());
        emitEvent(CopyProgressEvent(CopyProgressEvent::EventType::SCHEMA_STEP, table.getTableName(), i + 1, tableCount,
                                    0, 0, m_run.totalCopiedRows, text, nullptr,
                                    progressFraction(m_run.completedActions), text, m_reporter.getFailedObjects()));
        // Counted before the table is worked on and also for excluded tables, so that progress
        // reaches its total whether or not a table is defined.
        ++m_run.completedActions;
        if (m_run.excludedTables.contains(table.getTableName()))
            continue;
        std::optional<TablePreparer::DefinitionPlan> definition =
            preparer.planDefinition(table, indexedWithDefinition(table));
        if (definition) {
            // The table waits until either limit is reached, the number of tables or the length of
            // the collected text. A single very long definition can reach the second limit by
            // itself and is then sent at once, together with those already waiting.
            pendingSize += definition->sql.size();
            pending.append({i, std::move(*definition)});
            if (pending.size() < DEFINITION_GROUP_TABLES && pendingSize < DEFINITION_GROUP_CHARACTERS)
                continue;
            if (sendPending())
                return;
            continue;
        }
        // A table that cannot be planned as text is defined singly, but only after the waiting
        // ones have been sent. This keeps the creation order, so a table that builds on an earlier
        // one finds it in place.
        if (sendPending() || defineOne(i))
            return;
    }
    // Sends the last group, which did not reach a limit. The result can be ignored: there is no
    // table left to stop for, and a cancel has already set the flag the next phases test.
    sendPending();
}

// Loads the rows of the tables, with several workers if sessions allow it and otherwise one table
// after the other on the engine's own sessions. The list is not const because copying a table may
// adjust its metadata. A failed table is reported and the loop goes on unless the user cancels.
void AbstractCopyEngine::runDataPhase(Connections &c, QList<TableMetadata> &tables) {
    db::Connection &target = *c.target;
    const int tableCount = static_cast<int>(tables.size());
    const QString targetSchema = m_config.getTargetConfig().getSchemaName();
    // Leaving the phase by an error or the cancel signal rolls back what is not committed (never half a
    // batch); only the normal end commits.
    struct ManualCommitScope {
        db::Connection &target;
        bool committed = false;
        // The flag is set only after the commit went through. If the commit throws, the destructor
        // still sees an unfinished scope and rolls back.
        void commit() {
            db::commitIfManual(target);
            committed = true;
        }
        ~ManualCommitScope() {
            if (!committed)
                db::rollbackQuietly(target);
            // The destructor may run while another exception is on its way, and a second one
            // leaving it would end the process. A session that can no longer be switched back is
            // therefore ignored at this point.
            try {
                target.setAutoCommit(true);
            } catch (...) {
            }
        }
    } scope{target};
    // The scope object already exists here, so auto-commit is switched back on however the phase
    // is left, including by a failure of this very call.
    target.setAutoCommit(false);
    emitEvent(CopyProgressEvent(
        CopyProgressEvent::EventType::DATA_STEP, QString(), 0, tableCount, 0, 0, m_run.totalCopiedRows,
        QStringLiteral("Starting batch data copy with Rule Engine filters..."), nullptr,
        progressFraction(m_run.completedActions), QStringLiteral("Data Copy Phase"), m_reporter.getFailedObjects()));
    if (m_config.getJobs() > 1 && runParallelDataPhase(c, tables)) {
        scope.commit();
        return;
    }
    TablePreparer preparer(m_run, *this, *c.source, target);
    // A loaded table's indexes are built on a session of their own while this one loads the next table. Not
    // those of a table with partitions or children, or of one of them: a parent's index reaches into them.
    SideIndexBuilder sideBuilds(*this, *m_run.targetDialect, [this](int session) { return openWorkerTarget(session); });
    // Names that other tables give as their parent. Together with a table's own parent list this
    // tells whether it takes part in such a relation from either end.
    QSet<QString> parents;
    for (const TableMetadata &table : tables)
        for (const QString &parent : table.getParentTables())
            parents.insert(parent);
    // Chooses where a table's indexes are built. Planned statements go to a session beside the
    // load; a plan without indexes means there is nothing to do; and when there is no plan, or the
    // side builder does not take the job, the build runs on this session and the load waits for
    // it.
    const auto buildIndexes = [&](const TableMetadata &table) {
        if (m_run.targetDialect->buildsIndexesBesideTheLoad() && table.getParentTables().isEmpty() &&
            !parents.contains(table.getTableName())) {
            std::optional<TablePreparer::IndexStatements> statements =
                TablePreparer::plannedNativeIndexes(m_run, *this, *m_run.targetDialect, targetSchema, table);
            if (statements && statements->indexes.isEmpty())
                return;
            if (statements) {
                // The table's rows are committed first: the build waits for no lock of this session.
                db::commitIfManual(target);
                if (sideBuilds.start(*statements))
                    return;
            }
        }
        createIndexesForTable(target, *m_run.targetDialect, targetSchema, table);
    };
    for (int i = 0; i < tableCount; ++i) {
        TableMetadata &table = tables[i];
        checkCancellation();
        waitIfPaused();
        if (m_run.excludedTables.contains(table.getTableName())) {
            // Its failure is recorded where it was left out.
            m_run.tablesWithoutData.removeAll(table.getTableName());
            ++m_run.completedActions;
            continue;
        }
        const RuleEngine::EvaluationResult evaluation = m_run.ruleEvaluator(table);
        m_run.tableLoad.expectedRows = evaluation.isSkipData() ? 0 : expectedRows(table, evaluation);
        const QString action =
            QStringLiteral("Copying Data (%1/%2): %3").arg(i + 1).arg(tableCount).arg(table.getTableName());
        emitEvent(CopyProgressEvent(CopyProgressEvent::EventType::TABLE_STARTED, table.getTableName(), i + 1,
                                    tableCount, 0, m_run.tableLoad.expectedRows, m_run.totalCopiedRows,
                                    QStringLiteral("Table %1/%2 [%3]: %4")
                                        .arg(i + 1)
                                        .arg(tableCount)
                                        .arg(table.getTableName(), evaluation.getMatchedReason()),
                                    nullptr, progressFraction(m_run.completedActions), action,
                                    m_reporter.getFailedObjects()));
        // A table whose rows are skipped by a rule is a success, not a gap: its indexes are still
        // built and it counts as done. It must leave tablesWithoutData, or the end of a cancelled
        // run would report it as never copied.
        if (evaluation.isSkipData()) {
            emitLog(
                QStringLiteral("Skipping data for %1 (%2)").arg(table.getTableName(), evaluation.getMatchedReason()));
            buildIndexes(table);
            m_run.tablesWithoutData.removeAll(table.getTableName());
            m_run.doneTables.insert(table.getTableName());
            ++m_run.completedActions;
            continue;
        }
        bool stop = false;
        // The counters belong to one table at a time and are cleared before the try block. The
        // handlers below read them, and a table that fails before its first batch would otherwise
        // be reported with the rows of the table before it.
        m_run.tableLoad.rowsCommitted = 0;
        m_run.tableLoad.rowsRefused = 0;
        try {
            preparer.refuseUnsupported(table);
            // A table empty in the run's snapshot has no rows to read: nothing of it is sent.
            qint64 rows = 0;
            if (!m_run.emptyOnSource.contains(table.getTableName())) {
                prepareSessionForLoad(target, table);
                // Entered before the load rather than after it, so that a table whose load breaks
                // off halfway stays in the set. Rows already committed can still violate a key
                // that is added later.
                m_run.loadedTables.insert(table.getTableName());
                rows = copyTableData(*c.source, target, *m_run.sourceDialect, *m_run.targetDialect, table, evaluation,
                                     targetSchema, i + 1, tableCount, m_run.totalCopiedRows, m_run.completedActions,
                                     m_run.totalActions);
            }
            m_run.totalCopiedRows += rows;
            m_run.tablesWithoutData.removeAll(table.getTableName());
            // A load that put no row on the target and refused none left the table as empty as it was: its
            // keys are checked as they are added, with no orphan count.
            if (rows == 0 && m_run.tableLoad.rowsRefused == 0 && m_run.tableLoad.rowsCommitted == 0)
                m_run.loadedTables.remove(table.getTableName());
            buildIndexes(table);
            if (m_run.tableLoad.rowsRefused > 0) {
                // Copied with refused rows: a failure of the table's own, not a table done.
                recordRefusedRowsOutcome(table.getTableName(), rows);
                // With 997 rows copied and 3 refused the table counts as partly loaded. With none
                // copied and 3 refused it is only a failure. In neither case does it enter
                // doneTables.
                if (rows > 0)
                    m_run.partlyLoadedTables.insert(table.getTableName());
            } else {
                m_run.doneTables.insert(table.getTableName());
            }
            const QString refused = m_run.tableLoad.rowsRefused > 0
                                        ? QStringLiteral(", %1 rows refused").arg(m_run.tableLoad.rowsRefused)
                                        : QString();
            // The action counter is raised only after the try block, so the event adds 1 itself to
            // show this table as finished.
            emitEvent(CopyProgressEvent(
                CopyProgressEvent::EventType::TABLE_COMPLETED, table.getTableName(), i + 1, tableCount, rows,
                m_run.tableLoad.expectedRows, m_run.totalCopiedRows,
                QStringLiteral("Completed [%1] (%2 rows copied%3)").arg(table.getTableName()).arg(rows).arg(refused),
                nullptr, progressFraction(m_run.completedActions + 1), action, m_reporter.getFailedObjects()));
        } catch (const CopyCancelledException &) {
            // A cancel is no failure of the table and nothing to ask about: the run ends here.
            recordCancelledInTable(table.getTableName());
            ++m_run.completedActions;
            // Passing the exception on lets the scope roll back the unfinished batch on its way
            // out and brings the run to endOnError(), which restores the target and writes the
            // report.
            throw;
        } catch (...) {
            const FailedObjectEntry entry =
                dataFailureEntry(table.getTableName(), std::current_exception(), targetSchema);
            // The batches sent before the failure stay committed on the target.
            m_run.totalCopiedRows += m_run.tableLoad.rowsCommitted;
            if (m_run.tableLoad.rowsCommitted > 0)
                m_run.partlyLoadedTables.insert(table.getTableName());
            m_run.tablesWithoutData.removeAll(table.getTableName());
            stop = askAndStopOnCancel(entry, i, tables);
        }
        ++m_run.completedActions;
        // Leaves the loop but not the method: index builds already started are still waited for,
        // and the rows of the tables copied before the cancel are committed below.
        if (stop)
            break;
    }
    // The foreign keys and the end of the run come after every index.
    sideBuilds.wait();
    scope.commit();
}

// Writes its entry straight to the reporter and without a side, since a cancel is the fault of
// neither database. After 5000 committed rows the entry and the run's total both take those 5000
// in. Leaving tablesWithoutData keeps the table from being recorded a second time as never
// started.
void AbstractCopyEngine::recordCancelledInTable(const QString &table) {
    m_reporter.recordFailure(
        FailedObjectEntry(table, QStringLiteral("TABLE_DATA"), QStringLiteral("DATA"),
                          QStringLiteral("Cancelled by user while copying: %1 of its rows are on the target")
                              .arg(m_run.tableLoad.rowsCommitted),
                          QString(), QString(), m_run.tableLoad.rowsCommitted));
    // The batches committed before the cancel stay on the target.
    m_run.totalCopiedRows += m_run.tableLoad.rowsCommitted;
    m_run.tablesWithoutData.removeAll(table);
    m_run.unfinishedTables.insert(table);
}

// Gives the row count used for progress display, not a limit on what is copied. Without a filter
// it is the estimate from the metadata. With a filter, a known count is used only if it was taken
// for exactly the same condition: 120 rows known for "status = 1" say nothing about "status = 2",
// which yields 0.
qint64 AbstractCopyEngine::expectedRows(const TableMetadata &table,
                                        const RuleEngine::EvaluationResult &evaluation) const {
    if (evaluation.getWhereClause().isEmpty())
        return table.getEstimatedRowCount();
    const auto known = m_config.getKnownRowCounts().constFind(table.getTableName());
    if (known != m_config.getKnownRowCounts().constEnd() && known->whereClause == evaluation.getWhereClause())
        return known->rows;
    return 0;
}

// Built from whatever has been recorded up to the moment of the call, so failures must be recorded
// first. The snapshot text is left out when no snapshot was taken, as after a failure to open the
// source.
CopyRunOutcome AbstractCopyEngine::outcome(CopyRunOutcome::Kind kind) const {
    CopyRunOutcome result = CopyRunOutcome::tally(kind, m_run.runTables, m_reporter.getFailedObjects(),
                                                  m_run.doneTables, m_run.unfinishedTables, m_run.partlyLoadedTables,
                                                  m_run.totalCopiedRows, m_run.refusedRows);
    if (m_sourceSnapshot)
        result.sourceSnapshot = m_sourceSnapshot->guarantee().text();
    return result;
}

// The error must not be null, since it is thrown again here to look at its type. The entry starts
// with a general INSERT text and the target as its side, and the row copier's own exception
// replaces these with the statement, the state and the side it knows. The row count comes from
// m_run.tableLoad, so this must be called before the next table resets it.
FailedObjectEntry AbstractCopyEngine::dataFailureEntry(const QString &tableName, std::exception_ptr error,
                                                       const QString &targetSchema) const {
    QString failedSql = QStringLiteral("INSERT INTO ") + m_run.targetDialect->qualify(targetSchema, tableName);
    QString sqlState = errorSqlState(error);
    bool onSource = false;
    try {
        std::rethrow_exception(error);
    } catch (const TableDataCopyException &e) {
        failedSql = e.getFailedSql();
        sqlState = e.sqlState();
        onSource = e.isOnSource();
    } catch (...) {
    }
    // The rows of this table committed before it failed, not the run's.
    FailedObjectEntry entry(tableName, QStringLiteral("TABLE_DATA"), QStringLiteral("DATA"), errorMessage(error),
                            sqlState, failedSql, m_run.tableLoad.rowsCommitted);
    entry.setSide(onSource ? QStringLiteral("source") : QStringLiteral("target"));
    return entry;
}

// Ends a run that left the pipeline by an exception. Whether it counts as cancelled depends on the
// cancel flag, not on the type of the exception, so an error that surfaces after a cancel request
// is still reported as a cancel. The steps depend on each other: find the lost side, restore,
// close, record, write the report, and send the final event last.
void AbstractCopyEngine::endOnError(Connections &connections, std::exception_ptr error) {
    // From here on located() leaves entries as they are. The side is determined once below and
    // passed on explicitly, and the connections are about to be closed.
    m_activeConnections = nullptr;
    const bool cancelled = isCancelled();
    // Asked before the connections close: afterwards neither side answers.
    const QString side = cancelled ? QString() : lostSide(connections);
    // Stays empty unless a side was lost or failed to open, so an ordinary statement error gets no
    // prefix. With a lost target the final message reads "Execution failed: on the target
    // (address): " followed by the error text.
    const QString where = side.isEmpty() ? QString() : QStringLiteral("on the %1 (%2): ").arg(side, addressOf(side));
    // Before the connections close: a cancel, a lost source or any other error still gets the target's
    // triggers and constraints back (a lost target leaves the recovery script instead).
    restoreTargetState();
    m_targetSession.reset();
    connections.closeAll();
    if (cancelled) {
        emitLog(QStringLiteral("Copy process was cancelled by user."));
    } else {
        qCCritical(logEngine).noquote() << "Copy pipeline failed:" << errorMessage(error);
    }
    recordTablesWithoutData(
        cancelled ? QStringLiteral("Cancelled by user before execution")
                  : QStringLiteral("Not copied: the run stopped before this table (%1)").arg(errorMessage(error)),
        side);
    recordOwedForeignKeys();
    m_endingKind = cancelled ? CopyRunOutcome::Kind::CANCELLED : CopyRunOutcome::Kind::STOPPED_BY_ERROR;
    if (needsReport())
        autoGenerateRerunProfile();
    if (cancelled) {
        emitFinalEvent(CopyProgressEvent::EventType::FAILED, QStringLiteral("Process cancelled by user."), error,
                       QStringLiteral("Cancelled"));
    } else {
        emitFinalEvent(CopyProgressEvent::EventType::FAILED,
                       QStringLiteral("Execution failed: %1%2").arg(where, errorMessage(error)), error,
                       QStringLiteral("Failed"));
    }
}

// m_endingKind must be set before the call: it goes into the figures and decides how progress is
// shown. A run that reached its end reports 1.0 even if some tables failed, while a cancelled or
// aborted one reports the share of actions it completed.
void AbstractCopyEngine::emitFinalEvent(CopyProgressEvent::EventType type, const QString &message,
                                        std::exception_ptr error, const QString &action) {
    const CopyRunOutcome figures = outcome(m_endingKind);
    emitLog(figures.figuresText());
    // The tables done of all, rather than the number of tables twice, and for a run stopped early the share of
    // its steps that were done: a front end reading only the event still shows what was done.
    const bool stoppedEarly =
        m_endingKind == CopyRunOutcome::Kind::CANCELLED || m_endingKind == CopyRunOutcome::Kind::STOPPED_BY_ERROR;
    emitEvent(CopyProgressEvent(type, QString(), figures.tablesDone, figures.tablesTotal, 0, 0, m_run.totalCopiedRows,
                                message, error,
                                stoppedEarly ? std::min(1.0, progressFraction(m_run.completedActions)) : 1.0, action,
                                m_reporter.getFailedObjects())
                  .withOutcome(figures));
}

// ---- Shared hook behaviour ----

QString AbstractCopyEngine::getEngineName() const {
    return QStringLiteral("AbstractCopyEngine");
}

// Does nothing by default. It is called for the run's own target session and again for each
// session openWorkerTarget() opens, so an override should keep to settings of the session it is
// given.
void AbstractCopyEngine::configureSession(db::Connection &, const DatabaseDialect &) {}

// Called once the plan is made and refused tables are left out, before tables are created, dropped
// or emptied.
void AbstractCopyEngine::preExecutePipeline(db::Connection &, db::Connection &, const DatabaseDialect &,
                                            const DatabaseDialect &) {}

// Also called after a cancel that came without an exception, so an override cannot assume that all
// phases have run. It is not reached when the pipeline throws or finds nothing to copy.
void AbstractCopyEngine::postExecutePipeline(db::Connection &, db::Connection &, const DatabaseDialect &,
                                             const DatabaseDialect &) {}

void AbstractCopyEngine::disableConstraints(db::Connection &, const DatabaseDialect &, const QString &,
                                            const QList<TableMetadata> &tables) {
    // Nothing is loaded without the data phase: nothing to keep from firing.
    if (!m_config.isCopyData())
        return;
    emitLog(QStringLiteral("Disabling foreign keys and triggers temporarily on Target..."));
    switchOffTargetObjects(tables);
}

// Passes the names of all the run's tables to the target session in one call. The recovery
// script's path is taken over right afterwards, and again after the restore, so that the pending
// path follows what is really on disk.
void AbstractCopyEngine::switchOffTargetObjects(const QList<TableMetadata> &tables) {
    if (!m_targetSession || !m_config.isCopyData())
        return;
    QStringList names;
    for (const TableMetadata &table : tables)
        names.append(table.getTableName());
    m_targetSession->switchOff(names);
    setPendingRecoveryScriptFile(m_targetSession->recoveryScriptOnDisk());
}

void AbstractCopyEngine::enableConstraints(db::Connection &, const DatabaseDialect &, const QString &,
                                           const QList<TableMetadata> &) {
    if (!m_targetSession || !m_targetSession->isSwitchedOff())
        return;
    emitLog(QStringLiteral("Re-enabling foreign keys and triggers on Target..."));
    restoreTargetState();
}

// May be called repeatedly, and is: after the data phase, at the end of run() and from
// endOnError(). It does nothing unless something is switched off. The target connection must still
// be open, since the session sends its statements over it.
void AbstractCopyEngine::restoreTargetState() {
    if (!m_targetSession || !m_targetSession->isSwitchedOff())
        return;
    const TargetSession::RestoreOutcome outcome = m_targetSession->restore();
    setPendingRecoveryScriptFile(m_targetSession->recoveryScriptOnDisk());
    m_constraintsNotRevalidated += outcome.notRevalidated;
    // An object left switched off is a failure of the run, whatever became of the rows.
    for (const TargetSession::RestoreOutcome::Unrestored &object : outcome.unrestored) {
        // The entry names the object together with its table, for example "fk_a (orders)". Side
        // and address are filled in here because located() adds nothing once the active
        // connections have been cleared, as they are after an error.
        FailedObjectEntry entry(QStringLiteral("%1 (%2)").arg(object.name, object.table), object.kind,
                                QStringLiteral("CONSTRAINTS"),
                                QStringLiteral("Not restored on the target: %1").arg(object.message), QString(),
                                QString(), m_run.totalCopiedRows);
        entry.setSide(QStringLiteral("target"));
        entry.setAddress(addressOf(QStringLiteral("target")));
        m_reporter.recordFailure(entry);
    }
    // Only a path that is not empty is taken over, so a later restore that leaves no script behind
    // does not wipe out the one an earlier restore reported.
    if (!outcome.recoveryScriptFile.isEmpty())
        m_recoveryScriptFile = outcome.recoveryScriptFile;
}

// Called before a table's rows are copied, and not for tables that are skipped by a rule or known
// to be empty.
void AbstractCopyEngine::prepareSessionForLoad(db::Connection &, const TableMetadata &) {}

// The counter is passed by reference, and runPipeline() passes m_run.completedActions itself, so
// the objects copied here move the progress of the whole run forward.
void AbstractCopyEngine::copySequences(db::Connection &source, db::Connection &target,
                                       const DatabaseDialect &sourceDialect, const DatabaseDialect &targetDialect,
                                       int &completedActions) {
    SchemaObjectCopier(m_run, *this, source, target, sourceDialect, targetDialect).copySequences(completedActions);
}

// Routines go first because views and triggers can call functions, and views go before triggers
// because a trigger can be defined on a view. The cancel flag is tested before each kind, so a
// cancel among the routines leaves views and triggers untouched.
void AbstractCopyEngine::copyOtherSchemaObjects(db::Connection &source, db::Connection &target,
                                                const DatabaseDialect &sourceDialect,
                                                const DatabaseDialect &targetDialect, int &completedActions) {
    if (m_config.isCopyProcedures() && !isCancelled())
        copyRoutines(source, target, sourceDialect, targetDialect, completedActions);
    if (m_config.isCopyViews() && !isCancelled())
        copyViews(source, target, sourceDialect, targetDialect, completedActions);
    if (m_config.isCopyTriggers() && !isCancelled())
        copyTriggers(source, target, sourceDialect, targetDialect, completedActions);
}

void AbstractCopyEngine::copyRoutines(db::Connection &source, db::Connection &target,
                                      const DatabaseDialect &sourceDialect, const DatabaseDialect &targetDialect,
                                      int &completedActions) {
    SchemaObjectCopier(m_run, *this, source, target, sourceDialect, targetDialect).copyRoutines(completedActions);
}

void AbstractCopyEngine::copyViews(db::Connection &source, db::Connection &target, const DatabaseDialect &sourceDialect,
                                   const DatabaseDialect &targetDialect, int &completedActions) {
    SchemaObjectCopier(m_run, *this, source, target, sourceDialect, targetDialect).copyViews(completedActions);
}

void AbstractCopyEngine::copyTriggers(db::Connection &source, db::Connection &target,
                                      const DatabaseDialect &sourceDialect, const DatabaseDialect &targetDialect,
                                      int &completedActions) {
    SchemaObjectCopier(m_run, *this, source, target, sourceDialect, targetDialect).copyTriggers(completedActions);
}

void AbstractCopyEngine::executeCreateTable(db::Connection &source, db::Connection &target,
                                            const DatabaseDialect &sourceDialect, const DatabaseDialect &targetDialect,
                                            const QString &sourceSchema, const QString &targetSchema,
                                            const TableMetadata &table) {
    TablePreparer(m_run, *this, source, target)
        .createTable(sourceDialect, targetDialect, sourceSchema, targetSchema, table);
}

// Reads the source through m_run.source, which is set only while the pipeline runs. An override or
// a new caller outside that span would pass on a null connection.
void AbstractCopyEngine::createIndexesForTable(db::Connection &target, const DatabaseDialect &targetDialect,
                                               const QString &targetSchema, const TableMetadata &table) {
    TablePreparer::createIndexes(m_run, *this, m_run.source, target, targetDialect, targetSchema, table);
}

QString AbstractCopyEngine::generateIndexTargetClause(const DatabaseDialect &targetDialect, const QString &targetSchema,
                                                      const QString &indexName) const {
    return targetDialect.indexTargetClause(targetSchema, indexName);
}

// Looks the table up with the target's dialect whichever connection is passed, so the connection
// should be one to the target's kind of database. The dialect is known only after run() has
// started.
bool AbstractCopyEngine::checkTableExists(db::Connection &connection, const QString &schema, const QString &tableName) {
    return TableExistenceChecker::exists(connection, m_run.targetDialect, schema, tableName);
}

// The schema name is replaced first and the result is then cleaned, both for the target's database
// type, so the cleaner works on text that already names the target schema.
QString AbstractCopyEngine::adaptNativeTableDdl(const QString &ddl, const QString &sourceSchema,
                                                const QString &targetSchema) const {
    const std::optional<DatabaseType> engine = m_config.getTargetConfig().getDatabaseType();
    return DdlCleaner::cleanDdl(DdlCleaner::adaptSchema(ddl, sourceSchema, targetSchema, engine), engine);
}

QString AbstractCopyEngine::cleanDdlForExecution(const QString &ddl, const QString &objectType) const {
    return DdlCleaner::cleanForExecution(ddl, objectType, m_config.getTargetConfig().getDatabaseType());
}

QString AbstractCopyEngine::adjustCreateTableDdl(const QString &ddl) const {
    return ddl;
}

// The last argument is the share of the run done before this table: 30 of 40 actions give 0.75.
// Without the conversion to double the integer division would give 0 until the very end, and the
// lower limit of 1 prevents a division by zero.
qint64 AbstractCopyEngine::copyTableData(db::Connection &source, db::Connection &target,
                                         const DatabaseDialect &sourceDialect, const DatabaseDialect &targetDialect,
                                         TableMetadata &table, const RuleEngine::EvaluationResult &evaluation,
                                         const QString &targetSchema, int tableIndex, int totalTables,
                                         qint64 overallRowsBefore, int completedActions, int totalActions) {
    TableDataCopier copier(m_run, m_run.tableLoad, *this, source, target, sourceDialect, targetDialect);
    return copier.copy(table, evaluation, targetSchema, tableIndex, totalTables, overallRowsBefore,
                       static_cast<double>(completedActions) / static_cast<double>(std::max(1, totalActions)));
}

// This default looks only at the target connection and its dialect; the source ones are not used.
// The table is passed by reference, so what the inspection finds can be written into its metadata.
void AbstractCopyEngine::inspectVirtualColumns(db::Connection &, db::Connection &target, const DatabaseDialect &,
                                               const DatabaseDialect &targetDialect, TableMetadata &table,
                                               const QString &sourceSchema, const QString &targetSchema) {
    VirtualColumnInspector::inspect(target, targetDialect, table, sourceSchema, targetSchema);
}

void AbstractCopyEngine::sanitizeValueForTarget(const DatabaseDialect &, db::Value &, const ColumnMetadata &) {}

// The configured row error mode decides what happens to a batch the target does not accept as a
// whole. The rows refused are returned to the caller rather than recorded here.
RefusedRows AbstractCopyEngine::executeBatchWithFallback(db::Connection &target, db::PreparedStatement &statement,
                                                         const QString &insertSql, const QList<ColumnMetadata> &columns,
                                                         const std::vector<db::Value> &keptRows, int rowCount) {
    return TableDataCopier::sendBatch(target, statement, insertSql, columns, keptRows, rowCount,
                                      m_config.getRowErrorMode());
}

// The path of the reject file takes the place in the entry where other failures put their SQL. The
// type TABLE_ROWS, unlike TABLE_DATA, marks a table that was loaded with gaps. The failure is
// recorded without asking the user, as the load itself went through to its end.
void AbstractCopyEngine::recordRefusedRowsOutcome(const QString &table, qint64 copiedRows) {
    const QString message = QStringLiteral("Copied with %1 rows refused (%2 rows copied); the refused rows are in %3")
                                .arg(m_run.tableLoad.rowsRefused)
                                .arg(copiedRows)
                                .arg(m_run.tableLoad.rejectFile);
    emitLog(QStringLiteral("⚠ %1: %2").arg(table, message));
    FailedObjectEntry entry(table, QStringLiteral("TABLE_ROWS"), QStringLiteral("DATA"), message, QString(),
                            m_run.tableLoad.rejectFile, copiedRows);
    entry.setSide(QStringLiteral("target"));
    recordFailure(entry);
}

ErrorResolution AbstractCopyEngine::handleFailure(const FailedObjectEntry &entry) {
    return m_reporter.handleFailure(located(entry));
}

// A lost connection outranks what the entry says: an entry that names the source becomes one of
// the target if the target no longer answers. The target is also asked first and is the default
// when no side is given. Each call probes the connections, so it is meant for failures, not for
// use per row.
FailedObjectEntry AbstractCopyEngine::located(FailedObjectEntry entry) const {
    if (!m_activeConnections)
        return entry;
    if (isLost(m_activeConnections->target)) {
        entry.setSide(QStringLiteral("target"));
    } else if (isLost(m_activeConnections->source)) {
        entry.setSide(QStringLiteral("source"));
    } else if (entry.getSide().isEmpty()) {
        entry.setSide(QStringLiteral("target"));
    }
    entry.setAddress(addressOf(entry.getSide()));
    return entry;
}

QString AbstractCopyEngine::lostSide(Connections &connections) const {
    // A side that never opened is the one that failed to open.
    if (!connections.source)
        return QStringLiteral("source");
    if (!connections.target)
        return QStringLiteral("target");
    if (isLost(connections.target))
        return QStringLiteral("target");
    if (isLost(connections.source))
        return QStringLiteral("source");
    // Both sides are open and still answer, so the error belongs to a statement or a rule rather
    // than to a connection, and no side is blamed.
    return QString();
}

// Any value other than "source" is taken as the target, an empty one included. The address passes
// through redact() because it ends up in messages, failure entries and reports.
QString AbstractCopyEngine::addressOf(const QString &side) const {
    const ConnectionConfig &config =
        side == QLatin1String("source") ? m_config.getSourceConfig() : m_config.getTargetConfig();
    return db::ConnectionAddress::redact(config.getEffectiveConnectionUrl());
}

// Returns true when the caller has to stop. Any answer other than CANCEL lets it go on to the next
// table. The position is the index of the failing table in the list, from which the tables still
// ahead are worked out.
bool AbstractCopyEngine::askAndStopOnCancel(const FailedObjectEntry &entry, int position,
                                            const QList<TableMetadata> &tables) {
    if (handleFailure(entry) != ErrorResolution::CANCEL)
        return false;
    cancel();
    collectRemainingTablesOnCancel(position, tables);
    return true;
}

void AbstractCopyEngine::collectRemainingTablesOnCancel(int position, const QList<TableMetadata> &tables) {
    // Starts after the failing table, which has an entry of its own. In a list of 5 with a failure
    // at position 2, the tables at positions 3 and 4 are recorded. Tables before it that still
    // lack rows are picked up later by recordTablesWithoutData().
    for (qsizetype i = position + 1; i < tables.size(); ++i) {
        m_run.unfinishedTables.insert(tables[i].getTableName());
        m_reporter.recordFailure(
            FailedObjectEntry(tables[i].getTableName(), QStringLiteral("TABLE_DATA"), QStringLiteral("DATA"),
                              QStringLiteral("Cancelled by user before execution"), QString(), QString(), 0));
    }
}

void AbstractCopyEngine::recordTablesWithoutData(const QString &message, const QString &side) {
    // In drop-and-recreate mode every table is emptied before any row moves, so a table whose data phase
    // never ran is as much in need of a rerun as a failed one. Tables already recorded keep their entry.
    QSet<QString> recorded;
    for (const FailedObjectEntry &entry : m_reporter.getFailedObjects()) {
        const QString &type = entry.getObjectType();
        if (type == QLatin1String("TABLE_DATA") || type == QLatin1String("TABLE_DDL"))
            recorded.insert(entry.getObjectName());
    }
    for (const QString &table : std::as_const(m_run.tablesWithoutData)) {
        if (recorded.contains(table))
            continue;
        m_run.unfinishedTables.insert(table);
        FailedObjectEntry entry(table, QStringLiteral("TABLE_DATA"), QStringLiteral("DATA"), message, QString(),
                                QString(), 0);
        if (side.isEmpty()) {
            // A table the run never reached (a cancel, say) failed on neither side.
            m_reporter.recordFailure(entry);
            continue;
        }
        // With a side given, the table is recorded as a failure of that side and with its address,
        // so the report shows which database has to be reachable again before a rerun.
        entry.setSide(side);
        entry.setAddress(addressOf(side));
        recordFailure(entry);
    }
    // Leaves nothing behind for a second call, which would otherwise add the same tables again.
    m_run.tablesWithoutData.clear();
}

// Reports the keys as one failure for the whole run. It must follow recordTablesWithoutData(): the
// entries made there count as failed tables, and where there are any, this separate entry is not
// needed. The flag is cleared first, so the entry is made at most once.
void AbstractCopyEngine::recordOwedForeignKeys() {
    if (!m_run.foreignKeysOwed)
        return;
    m_run.foreignKeysOwed = false;
    // A rerun of failed tables adds the keys of every table this run copied anyway.
    if (!RerunProfileWriter::failedTableNames(m_reporter.getFailedObjects()).isEmpty())
        return;
    recordFailure(FailedObjectEntry(QStringLiteral("(foreign keys)"), QStringLiteral("FOREIGN_KEYS"),
                                    QStringLiteral("CONSTRAINTS"),
                                    QStringLiteral("The run stopped before it had added and validated the foreign keys "
                                                   "of its tables"),
                                    QString(), QString(), m_run.totalCopiedRows));
}

// A run can need a report although no object failed: a recovery script was left behind,
// constraints were not validated again, or rows without their parent were found.
bool AbstractCopyEngine::needsReport() const {
    return m_reporter.hasFailures() || !m_recoveryScriptFile.isEmpty() || !m_constraintsNotRevalidated.isEmpty() ||
           !m_foreignKeyOrphans.isEmpty();
}

// Must run after the ending is set and the last failure is recorded, since both go into the files.
// A path is taken over only if the writer produced that file, so the members keep their value when
// it wrote none.
void AbstractCopyEngine::autoGenerateRerunProfile() {
    RerunProfileWriter writer(m_config, [this](const QString &line) { emitLog(line); });
    writer.setForeignKeyOrphans(m_foreignKeyOrphans);
    writer.setOutcome(outcome(m_endingKind));
    writer.setTablesCreatedByRun(m_run.createdTables);
    writer.setTargetRestore(m_recoveryScriptFile, m_constraintsNotRevalidated);
    const RerunProfileWriter::Result result =
        writer.write(m_reporter.getFailedObjects(), m_run.totalCopiedRows, m_run.executionStartTime);
    if (!result.rerunProfileFile.isNull())
        m_autoSavedRerunProfileFile = result.rerunProfileFile;
    if (!result.errorReportFile.isNull())
        m_autoSavedErrorReportFile = result.errorReportFile;
}

// The loops call this between tables, where nothing is half done. The exception is how a cancel
// leaves several levels at once; it ends in endOnError(), which recognises it by the flag.
void AbstractCopyEngine::checkCancellation() const {
    if (isCancelled())
        throw CopyCancelledException();
}

// Sleeps in short steps and wakes up for a resume, a cancel or a request to interrupt the thread.
// It does not throw on a cancel: it only stops waiting and leaves the reaction to the next check.
void AbstractCopyEngine::waitIfPaused() const {
    while (m_paused.load() && !m_cancelled.load()) {
        if (QThread::currentThread()->isInterruptionRequested())
            return;
        QThread::msleep(PAUSE_POLL_MILLISECONDS);
    }
}

} // namespace palvorenth
