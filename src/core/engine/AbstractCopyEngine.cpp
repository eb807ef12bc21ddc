#include "engine/AbstractCopyEngine.h"
#include "engine/SchemaObjectCopier.h"

#include "database/common/cleaner/DdlCleaner.h"
#include "database/common/dialect/DatabaseDialect.h"
#include "database/common/dialect/DatabaseDialectFactory.h"
#include "engine/CopyCancelledException.h"
#include "engine/ForeignKeyPhase.h"
#include "engine/RerunProfileWriter.h"
#include "engine/TableDataCopier.h"
#include "engine/TableDataCopyException.h"
#include "engine/TableExistenceChecker.h"
#include "engine/TablePreparer.h"
#include "db/Connection.h"
#include "db/ConnectionAddress.h"
#include "db/DbError.h"
#include "db/TransactionSteps.h"
#include "logging/Log.h"

#include <QDateTime>
#include <QSet>
#include <QThread>

#include <utility>

namespace palvorenth {

namespace {

QString errorMessage(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const db::DbError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
    return QString();
}

QString errorSqlState(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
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
        if (!profile) return nullptr;
        return std::make_shared<FilterRuleProfile>(*profile);
    };
    const std::shared_ptr<FilterRuleProfile> own = copyOf(shared);
    config.setRuleProfile(own);
    if (std::optional<FullProfileConfig> origin = config.getOriginProfile()) {
        origin->setRuleProfile(origin->getRuleProfile() == shared ? own : copyOf(origin->getRuleProfile()));
        config.setOriginProfile(origin);
    }
    return config;
}

void closeQuietly(std::unique_ptr<db::Connection> &connection) {
    if (!connection) return;
    try {
        connection->close();
    } catch (const std::exception &e) {
        qCWarning(logEngine).noquote() << "Closing a connection failed:" << e.what();
    }
    connection.reset();
}

// A connection that is gone or no longer answers; a probe that fails counts as no answer.
bool isLost(const std::unique_ptr<db::Connection> &connection) {
    if (!connection) return false;
    try {
        return connection->isClosed() || !connection->isValid(2);
    } catch (...) {
        return true;
    }
}

} // namespace

struct AbstractCopyEngine::Connections {
    std::unique_ptr<db::Connection> source;
    std::unique_ptr<db::Connection> target;
    void closeAll() {
        closeQuietly(target);
        closeQuietly(source);
    }
};

AbstractCopyEngine::AbstractCopyEngine(const CopyTaskConfig &config, ProgressCallback progressListener,
                                       std::shared_ptr<ErrorResolutionHandler> errorResolutionHandler,
                                       CopyRunServices services)
    : m_config(withOwnRuleProfile(config)), m_reporter(std::move(progressListener), std::move(errorResolutionHandler)),
      m_services(std::move(services)) {}

double AbstractCopyEngine::progressFraction(int completedActions) const {
    return static_cast<double>(completedActions) / static_cast<double>(m_totalActions);
}

void AbstractCopyEngine::run() {
    m_executionStartTime = QDateTime::currentMSecsSinceEpoch();
    m_totalCopiedRows = 0;
    m_foreignKeyOrphans.clear();
    Connections connections;
    try {
        m_sourceDialect = &DatabaseDialectFactory::getDialect(m_config.getSourceConfig().getDatabaseType());
        m_targetDialect = &DatabaseDialectFactory::getDialect(m_config.getTargetConfig().getDatabaseType());
        m_ruleEvaluator = m_services.createRuleEvaluator(m_config, *m_sourceDialect);
    } catch (...) {
        // Without dialects there is nothing to start; the run still ends with its one final event.
        const std::exception_ptr error = std::current_exception();
        qCCritical(logEngine).noquote() << "Copy pipeline failed:" << errorMessage(error);
        emitFinalEvent(CopyProgressEvent::EventType::FAILED, 0,
                       QStringLiteral("Execution failed: %1").arg(errorMessage(error)), error, QStringLiteral("Failed"));
        m_services.closeAllPools();
        return;
    }
    emitEvent(CopyProgressEvent(CopyProgressEvent::EventType::STARTED, QString(), 0, 0, 0, 0, 0,
                                QStringLiteral("Starting %1 (%2 -> %3)")
                                    .arg(getEngineName(), m_sourceDialect->getDatabaseType().getDisplayName(),
                                         m_targetDialect->getDatabaseType().getDisplayName()),
                                nullptr));
    m_activeConnections = &connections;
    try {
        runPipeline(connections);
        m_activeConnections = nullptr;
        m_sourceConnection = nullptr;
        connections.closeAll();
    } catch (...) {
        m_sourceConnection = nullptr;
        endOnError(connections, std::current_exception());
    }
    m_activeConnections = nullptr;
    try {
        m_services.closeAllPools();
    } catch (const std::exception &e) {
        qCWarning(logEngine).noquote() << "Closing the connection pools failed:" << e.what();
    }
}

void AbstractCopyEngine::runPipeline(Connections &c) {
    c.source = m_services.openConnection(m_config.getSourceConfig(), QStringLiteral("SourcePool"), true);
    c.target = m_services.openConnection(m_config.getTargetConfig(), QStringLiteral("TargetPool"), false);
    m_sourceConnection = c.source.get();
    c.source->setReadOnly(true);
    c.source->setAutoCommit(true);
    c.target->setAutoCommit(true);
    if (m_services.checkTarget) m_services.checkTarget(*c.source, *c.target, m_config);

    configureSession(*c.target, *m_targetDialect);
    preExecutePipeline(*c.source, *c.target, *m_sourceDialect, *m_targetDialect);

    for (const QString &missing : m_config.getMissingTables()) {
        recordFailure(FailedObjectEntry(missing, QStringLiteral("TABLE_DATA"), QStringLiteral("DATA"),
                                        QStringLiteral("Table not found in the source schema"), QString(), QString(),
                                        0));
    }

    const QList<TableMetadata> selected = m_config.getSelectedTables().value_or(QList<TableMetadata>());
    const bool hasTables = !selected.isEmpty();
    const bool hasObjects = m_config.isCopyViews() || m_config.isCopySequences() || m_config.isCopyTriggers() ||
                            m_config.isCopyProcedures();
    if (!hasTables && !hasObjects) {
        emitEvent(CopyProgressEvent(CopyProgressEvent::EventType::COMPLETED, QString(), 0, 0, 0, 0, 0,
                                    QStringLiteral("No objects selected for copy."), nullptr, 1.0,
                                    QStringLiteral("No objects selected"), m_reporter.getFailedObjects()));
        return;
    }

    QList<TableMetadata> tables;
    if (hasTables) {
        emitLog(QStringLiteral("Sorting %1 tables based on Foreign Key dependencies...").arg(selected.size()));
        tables = m_services.sortForInsert(selected);
    }
    const int tableCount = static_cast<int>(tables.size());
    const auto listSize = [](bool flag, const std::optional<QStringList> &list) {
        return flag && list ? static_cast<int>(list->size()) : 0;
    };
    m_totalActions = std::max(1, (m_config.isCopySchemaStructures() ? tableCount : 0) +
                                     (m_config.isCopyData() ? tableCount : 0) +
                                     listSize(m_config.isCopyViews(), m_config.getSelectedViews()) +
                                     listSize(m_config.isCopySequences(), m_config.getSelectedSequences()) +
                                     listSize(m_config.isCopyTriggers(), m_config.getSelectedTriggers()) +
                                     listSize(m_config.isCopyProcedures(), m_config.getSelectedRoutines()));
    m_completedActions = 0;
    m_tablesWithoutData.clear();
    if (m_config.isCopyData()) {
        for (const TableMetadata &table : tables) m_tablesWithoutData.append(table.getTableName());
    }

    m_createdTables.clear();
    m_tablesCreatedWithIndexes.clear();
    m_loadedTables.clear();
    // The source's table definitions in a few catalogue queries for all the tables, where the source can;
    // the preparation steps otherwise read them table by table.
    if (tableCount > 1 && m_sourceDialect->getDatabaseType() == m_targetDialect->getDatabaseType() &&
        (m_config.isCopySchemaStructures() || m_config.isCopyData())) {
        QStringList names;
        for (const TableMetadata &table : std::as_const(tables)) names.append(table.getTableName());
        m_sourceDefinitions.load(*m_sourceDialect, *c.source, m_config.getSourceConfig().getSchemaName(), names);
    }

    if (m_config.isCopySequences() && !isCancelled())
        copySequences(*c.source, *c.target, *m_sourceDialect, *m_targetDialect, m_completedActions);

    if (m_config.isCopySchemaStructures() && !isCancelled()) runTableDefinitionPhase(c, tables);

    const QString targetSchema = m_config.getTargetConfig().getSchemaName();
    if (!tables.isEmpty() && !isCancelled()) disableConstraints(*c.target, *m_targetDialect, targetSchema, tables);

    if (m_config.isCopyData() && !isCancelled()) runDataPhase(c, tables);

    if (!tables.isEmpty() && !isCancelled()) enableConstraints(*c.target, *m_targetDialect, targetSchema, tables);

    if (!tables.isEmpty() && !isCancelled()) m_foreignKeyOrphans = ForeignKeyPhase(*this, *c.source, *c.target).run(tables);

    if (hasObjects && !isCancelled())
        copyOtherSchemaObjects(*c.source, *c.target, *m_sourceDialect, *m_targetDialect, m_completedActions);

    postExecutePipeline(*c.source, *c.target, *m_sourceDialect, *m_targetDialect);

    if (isCancelled()) recordTablesWithoutData(QStringLiteral("Cancelled by user before execution"));
    // Keys over orphan rows are warnings of a finished run: they get the report, with no rerun profile.
    if (m_reporter.hasFailures() || !m_foreignKeyOrphans.isEmpty()) autoGenerateRerunProfile();

    const qint64 elapsedSeconds = (QDateTime::currentMSecsSinceEpoch() - m_executionStartTime) / 1000;
    const QList<FailedObjectEntry> failures = m_reporter.getFailedObjects();
    const QString message =
        isCancelled()
            ? QStringLiteral("Replication process stopped by user. Processed with %1 incomplete objects.")
                  .arg(failures.size())
            : QStringLiteral("Database copy finished! Total rows copied: %1 (Elapsed: %2s)")
                  .arg(m_totalCopiedRows)
                  .arg(elapsedSeconds);
    const auto type = isCancelled() || !failures.isEmpty() ? CopyProgressEvent::EventType::FAILED
                                                           : CopyProgressEvent::EventType::COMPLETED;
    emitFinalEvent(type, tableCount, message, nullptr, QStringLiteral("Finished"));
}

void AbstractCopyEngine::runTableDefinitionPhase(Connections &c, const QList<TableMetadata> &tables) {
    const int tableCount = static_cast<int>(tables.size());
    emitEvent(CopyProgressEvent(CopyProgressEvent::EventType::SCHEMA_STEP, QString(), 0, tableCount, 0, 0, 0,
                                QStringLiteral("Preparing Schema and table definitions on Target (%1)...")
                                    .arg(m_config.getConflictMode().getDescription()),
                                nullptr, progressFraction(m_completedActions), QStringLiteral("Preparing Schema"),
                                m_reporter.getFailedObjects()));
    TablePreparer preparer(*this, *c.source, *c.target);
    const QString targetSchema = m_config.getTargetConfig().getSchemaName();
    // One catalogue listing answers whether each table exists, instead of a few lookups per table.
    if (tableCount > 1) preparer.useTargetRelations(TableExistenceChecker::listRelations(*c.target, targetSchema));

    // One table the way that names its failure.
    const auto defineOne = [&](int i) {
        const TableMetadata &table = tables[i];
        try {
            preparer.prepareForDefinitionPhase(table);
            if (!m_config.isCopyData()) createIndexesForTable(*c.target, *m_targetDialect, targetSchema, table);
            db::commitIfManual(*c.target);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            db::rollbackQuietly(*c.target);
            const FailedObjectEntry entry(table.getTableName(), QStringLiteral("TABLE_DDL"), QStringLiteral("DDL"),
                                          errorMessage(error), errorSqlState(error), m_lastAttemptedTableDdl, 0);
            return askAndStopOnCancel(entry, i, tables);
        }
        return false;
    };
    // Tables whose statements wait to be sent together, as one transaction: they all take effect, or
    // none does and each is sent again on its own, so that a failure names its table.
    QList<std::pair<int, TablePreparer::DefinitionPlan>> pending;
    qsizetype pendingSize = 0;
    const auto sendPending = [&]() {
        if (pending.isEmpty()) return false;
        const auto group = std::exchange(pending, {});
        pendingSize = 0;
        if (group.size() > 1) {
            QString sql;
            for (const auto &entry : group) sql += entry.second.sql;
            try {
                c.target->createStatement()->execute(sql);
                for (const auto &entry : group) preparer.completeDefinition(entry.second);
                return false;
            } catch (const db::DbError &e) {
                db::rollbackQuietly(*c.target);
                qCDebug(logEngine).noquote()
                    << QStringLiteral("A group of %1 table definitions failed, sending them one by one: %2")
                           .arg(group.size())
                           .arg(e.message());
            }
        }
        for (const auto &entry : group) {
            if (defineOne(entry.first)) return true;
        }
        return false;
    };

    for (int i = 0; i < tableCount; ++i) {
        const TableMetadata &table = tables[i];
        checkCancellation();
        waitIfPaused();
        const QString text =
            QStringLiteral("Creating DDL (%1/%2): %3").arg(i + 1).arg(tableCount).arg(table.getTableName());
        emitEvent(CopyProgressEvent(CopyProgressEvent::EventType::SCHEMA_STEP, table.getTableName(), i + 1,
                                    tableCount, 0, 0, m_totalCopiedRows, text, nullptr,
                                    progressFraction(m_completedActions), text, m_reporter.getFailedObjects()));
        ++m_completedActions;
        std::optional<TablePreparer::DefinitionPlan> plan = preparer.planDefinition(table, !m_config.isCopyData());
        if (plan) {
            pendingSize += plan->sql.size();
            pending.append({i, std::move(*plan)});
            if (pending.size() < DEFINITION_GROUP_TABLES && pendingSize < DEFINITION_GROUP_CHARACTERS) continue;
            if (sendPending()) return;
            continue;
        }
        if (sendPending() || defineOne(i)) return;
    }
    sendPending();
}

void AbstractCopyEngine::runDataPhase(Connections &c, QList<TableMetadata> &tables) {
    db::Connection &target = *c.target;
    const int tableCount = static_cast<int>(tables.size());
    const QString targetSchema = m_config.getTargetConfig().getSchemaName();
    struct RestoreAutoCommit {
        db::Connection &target;
        ~RestoreAutoCommit() {
            db::commitQuietly(target);
            try {
                target.setAutoCommit(true);
            } catch (...) {
            }
        }
    } restore{target};
    target.setAutoCommit(false);
    emitEvent(CopyProgressEvent(CopyProgressEvent::EventType::DATA_STEP, QString(), 0, tableCount, 0, 0,
                                m_totalCopiedRows, QStringLiteral("Starting batch data copy with Rule Engine filters..."),
                                nullptr, progressFraction(m_completedActions), QStringLiteral("Data Copy Phase"),
                                m_reporter.getFailedObjects()));
    TablePreparer preparer(*this, *c.source, target);
    // Where the tables are emptied before their rows come, one listing answers whether each exists.
    const ConflictMode mode = m_config.getConflictMode();
    if (tableCount > 1 && (mode == ConflictMode::TRUNCATE_ONLY ||
                           (mode == ConflictMode::DROP_AND_RECREATE && !m_config.isCopySchemaStructures()))) {
        preparer.useTargetRelations(TableExistenceChecker::listRelations(target, targetSchema));
        // A listing changes nothing; ending its transaction also clears a failed one.
        db::rollbackQuietly(target);
    }
    for (int i = 0; i < tableCount; ++i) {
        TableMetadata &table = tables[i];
        checkCancellation();
        waitIfPaused();
        const RuleEngine::EvaluationResult evaluation = m_ruleEvaluator(table);
        const QString action =
            QStringLiteral("Copying Data (%1/%2): %3").arg(i + 1).arg(tableCount).arg(table.getTableName());
        emitEvent(CopyProgressEvent(CopyProgressEvent::EventType::TABLE_STARTED, table.getTableName(), i + 1,
                                    tableCount, 0, table.getEstimatedRowCount(), m_totalCopiedRows,
                                    QStringLiteral("Table %1/%2 [%3]: %4")
                                        .arg(i + 1)
                                        .arg(tableCount)
                                        .arg(table.getTableName(), evaluation.getMatchedReason()),
                                    nullptr, progressFraction(m_completedActions), action,
                                    m_reporter.getFailedObjects()));
        if (evaluation.isSkipData()) {
            emitLog(QStringLiteral("Skipping data for %1 (%2)").arg(table.getTableName(), evaluation.getMatchedReason()));
            createIndexesForTable(target, *m_targetDialect, targetSchema, table);
            m_tablesWithoutData.removeAll(table.getTableName());
            ++m_completedActions;
            continue;
        }
        bool stop = false;
        m_rowsCommittedInTable = 0;
        try {
            m_loadedTables.insert(table.getTableName());
            preparer.refuseUnsupported(table);
            preparer.prepareBeforeLoad(table);
            const qint64 rows = copyTableData(*c.source, target, *m_sourceDialect, *m_targetDialect, table, evaluation,
                                              targetSchema, i + 1, tableCount, m_totalCopiedRows, m_completedActions,
                                              m_totalActions);
            m_totalCopiedRows += rows;
            m_tablesWithoutData.removeAll(table.getTableName());
            createIndexesForTable(target, *m_targetDialect, targetSchema, table);
            emitEvent(CopyProgressEvent(CopyProgressEvent::EventType::TABLE_COMPLETED, table.getTableName(), i + 1,
                                        tableCount, rows, table.getEstimatedRowCount(), m_totalCopiedRows,
                                        QStringLiteral("Completed [%1] (%2 rows copied)").arg(table.getTableName()).arg(rows),
                                        nullptr, progressFraction(m_completedActions + 1), action,
                                        m_reporter.getFailedObjects()));
        } catch (...) {
            const FailedObjectEntry entry = dataFailureEntry(table.getTableName(), std::current_exception(), targetSchema);
            // The batches sent before the failure stay committed on the target.
            m_totalCopiedRows += m_rowsCommittedInTable;
            m_tablesWithoutData.removeAll(table.getTableName());
            stop = askAndStopOnCancel(entry, i, tables);
        }
        ++m_completedActions;
        if (stop) break;
    }
}

FailedObjectEntry AbstractCopyEngine::dataFailureEntry(const QString &tableName, std::exception_ptr error,
                                                       const QString &targetSchema) const {
    QString failedSql = QStringLiteral("INSERT INTO ") + m_targetDialect->qualify(targetSchema, tableName);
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
    FailedObjectEntry entry(tableName, QStringLiteral("TABLE_DATA"), QStringLiteral("DATA"), errorMessage(error),
                            sqlState, failedSql, m_totalCopiedRows);
    entry.setSide(onSource ? QStringLiteral("source") : QStringLiteral("target"));
    return entry;
}

void AbstractCopyEngine::endOnError(Connections &connections, std::exception_ptr error) {
    m_activeConnections = nullptr;
    const bool cancelled = isCancelled();
    // Asked before the connections close: afterwards neither side answers.
    const QString side = cancelled ? QString() : lostSide(connections);
    const QString where =
        side.isEmpty() ? QString() : QStringLiteral("on the %1 (%2): ").arg(side, addressOf(side));
    connections.closeAll();
    if (cancelled) {
        emitLog(QStringLiteral("Copy process was cancelled by user."));
    } else {
        qCCritical(logEngine).noquote() << "Copy pipeline failed:" << errorMessage(error);
    }
    recordTablesWithoutData(cancelled ? QStringLiteral("Cancelled by user before execution")
                                      : QStringLiteral("Not copied: the run stopped before this table (%1)")
                                            .arg(errorMessage(error)),
                            side);
    if (m_reporter.hasFailures()) autoGenerateRerunProfile();
    if (cancelled) {
        emitFinalEvent(CopyProgressEvent::EventType::FAILED, 0, QStringLiteral("Process cancelled by user."), error,
                       QStringLiteral("Cancelled"));
    } else {
        emitFinalEvent(CopyProgressEvent::EventType::FAILED, 0,
                       QStringLiteral("Execution failed: %1%2").arg(where, errorMessage(error)), error,
                       QStringLiteral("Failed"));
    }
}

void AbstractCopyEngine::emitFinalEvent(CopyProgressEvent::EventType type, int tableCount, const QString &message,
                                        std::exception_ptr error, const QString &action) {
    emitEvent(CopyProgressEvent(type, QString(), tableCount, tableCount, 0, 0, m_totalCopiedRows, message, error, 1.0,
                                action, m_reporter.getFailedObjects()));
}

// ---- Shared hook behaviour ----

QString AbstractCopyEngine::getEngineName() const { return QStringLiteral("AbstractCopyEngine"); }

void AbstractCopyEngine::configureSession(db::Connection &, const DatabaseDialect &) {}

void AbstractCopyEngine::preExecutePipeline(db::Connection &, db::Connection &, const DatabaseDialect &,
                                            const DatabaseDialect &) {}

void AbstractCopyEngine::postExecutePipeline(db::Connection &, db::Connection &, const DatabaseDialect &,
                                             const DatabaseDialect &) {}

void AbstractCopyEngine::disableConstraints(db::Connection &target, const DatabaseDialect &targetDialect,
                                            const QString &targetSchema, const QList<TableMetadata> &tables) {
    emitLog(QStringLiteral("Disabling foreign keys and triggers temporarily on Target..."));
    try {
        targetDialect.disableConstraintsAndTriggers(target, targetSchema, tables);
        if (!target.getAutoCommit()) target.commit();
    } catch (const db::DbError &e) {
        emitLog(QStringLiteral("Warning: Could not disable constraints on target: %1").arg(e.message()));
    }
}

void AbstractCopyEngine::enableConstraints(db::Connection &target, const DatabaseDialect &targetDialect,
                                           const QString &targetSchema, const QList<TableMetadata> &tables) {
    emitLog(QStringLiteral("Re-enabling foreign keys and triggers on Target..."));
    try {
        targetDialect.enableConstraintsAndTriggers(target, targetSchema, tables);
        if (!target.getAutoCommit()) target.commit();
    } catch (const db::DbError &e) {
        emitLog(QStringLiteral("Warning: Could not re-enable constraints on target: %1").arg(e.message()));
    }
}

void AbstractCopyEngine::copySequences(db::Connection &source, db::Connection &target,
                                       const DatabaseDialect &sourceDialect, const DatabaseDialect &targetDialect,
                                       int &completedActions) {
    SchemaObjectCopier(*this, source, target, sourceDialect, targetDialect).copySequences(completedActions);
}

void AbstractCopyEngine::copyOtherSchemaObjects(db::Connection &source, db::Connection &target,
                                                const DatabaseDialect &sourceDialect,
                                                const DatabaseDialect &targetDialect, int &completedActions) {
    if (m_config.isCopyProcedures() && !isCancelled())
        copyRoutines(source, target, sourceDialect, targetDialect, completedActions);
    if (m_config.isCopyViews() && !isCancelled()) copyViews(source, target, sourceDialect, targetDialect, completedActions);
    if (m_config.isCopyTriggers() && !isCancelled())
        copyTriggers(source, target, sourceDialect, targetDialect, completedActions);
}

void AbstractCopyEngine::copyRoutines(db::Connection &source, db::Connection &target,
                                      const DatabaseDialect &sourceDialect, const DatabaseDialect &targetDialect,
                                      int &completedActions) {
    SchemaObjectCopier(*this, source, target, sourceDialect, targetDialect).copyRoutines(completedActions);
}

void AbstractCopyEngine::copyViews(db::Connection &source, db::Connection &target,
                                   const DatabaseDialect &sourceDialect, const DatabaseDialect &targetDialect,
                                   int &completedActions) {
    SchemaObjectCopier(*this, source, target, sourceDialect, targetDialect).copyViews(completedActions);
}

void AbstractCopyEngine::copyTriggers(db::Connection &source, db::Connection &target,
                                      const DatabaseDialect &sourceDialect, const DatabaseDialect &targetDialect,
                                      int &completedActions) {
    SchemaObjectCopier(*this, source, target, sourceDialect, targetDialect).copyTriggers(completedActions);
}

void AbstractCopyEngine::executeCreateTable(db::Connection &source, db::Connection &target,
                                            const DatabaseDialect &sourceDialect, const DatabaseDialect &targetDialect,
                                            const QString &sourceSchema, const QString &targetSchema,
                                            const TableMetadata &table) {
    TablePreparer(*this, source, target)
        .createTable(sourceDialect, targetDialect, sourceSchema, targetSchema, table);
}

void AbstractCopyEngine::createIndexesForTable(db::Connection &target, const DatabaseDialect &targetDialect,
                                               const QString &targetSchema, const TableMetadata &table) {
    TablePreparer::createIndexes(*this, target, targetDialect, targetSchema, table);
}

QString AbstractCopyEngine::generateIndexTargetClause(const DatabaseDialect &targetDialect,
                                                      const QString &targetSchema, const QString &indexName) const {
    return QStringLiteral("INDEX ") + targetDialect.qualify(targetSchema, indexName);
}

bool AbstractCopyEngine::checkTableExists(db::Connection &connection, const QString &schema,
                                          const QString &tableName) {
    return TableExistenceChecker::exists(connection, m_targetDialect, schema, tableName);
}

QString AbstractCopyEngine::adaptNativeTableDdl(const QString &ddl, const QString &sourceSchema,
                                                const QString &targetSchema) const {
    const std::optional<DatabaseType> engine = m_config.getTargetConfig().getDatabaseType();
    return DdlCleaner::cleanDdl(DdlCleaner::adaptSchema(ddl, sourceSchema, targetSchema, engine), engine);
}

QString AbstractCopyEngine::cleanDdlForExecution(const QString &ddl, const QString &objectType) const {
    return DdlCleaner::cleanForExecution(ddl, objectType, m_config.getTargetConfig().getDatabaseType());
}

QString AbstractCopyEngine::adjustCreateTableDdl(const QString &ddl) const { return ddl; }

qint64 AbstractCopyEngine::copyTableData(db::Connection &source, db::Connection &target,
                                         const DatabaseDialect &sourceDialect, const DatabaseDialect &targetDialect,
                                         TableMetadata &table, const RuleEngine::EvaluationResult &evaluation,
                                         const QString &targetSchema, int tableIndex, int totalTables,
                                         qint64 overallRowsBefore, int completedActions, int totalActions) {
    TableDataCopier copier(*this, source, target, sourceDialect, targetDialect);
    return copier.copy(table, evaluation, targetSchema, tableIndex, totalTables, overallRowsBefore,
                       static_cast<double>(completedActions) / static_cast<double>(std::max(1, totalActions)));
}

void AbstractCopyEngine::inspectVirtualColumns(db::Connection &, db::Connection &, const DatabaseDialect &,
                                               const DatabaseDialect &, TableMetadata &, const QString &,
                                               const QString &) {}

void AbstractCopyEngine::sanitizeValueForTarget(const DatabaseDialect &, db::Value &, const ColumnMetadata &) {}

void AbstractCopyEngine::executeBatchWithFallback(db::Connection &target, db::PreparedStatement &statement,
                                                  const QString &insertSql, const QList<ColumnMetadata> &columns,
                                                  const std::vector<db::Value> &keptRows, int rowCount) {
    TableDataCopier::sendBatch(target, statement, insertSql, columns, keptRows, rowCount);
}

ErrorResolution AbstractCopyEngine::handleFailure(const FailedObjectEntry &entry) {
    return m_reporter.handleFailure(located(entry));
}

FailedObjectEntry AbstractCopyEngine::located(FailedObjectEntry entry) const {
    if (!m_activeConnections) return entry;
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
    if (!connections.source) return QStringLiteral("source");
    if (!connections.target) return QStringLiteral("target");
    if (isLost(connections.target)) return QStringLiteral("target");
    if (isLost(connections.source)) return QStringLiteral("source");
    return QString();
}

QString AbstractCopyEngine::addressOf(const QString &side) const {
    const ConnectionConfig &config =
        side == QLatin1String("source") ? m_config.getSourceConfig() : m_config.getTargetConfig();
    return db::ConnectionAddress::redact(config.getEffectiveConnectionUrl());
}

bool AbstractCopyEngine::askAndStopOnCancel(const FailedObjectEntry &entry, int position,
                                            const QList<TableMetadata> &tables) {
    if (handleFailure(entry) != ErrorResolution::CANCEL) return false;
    cancel();
    collectRemainingTablesOnCancel(position, tables);
    return true;
}

void AbstractCopyEngine::collectRemainingTablesOnCancel(int position, const QList<TableMetadata> &tables) {
    for (qsizetype i = position + 1; i < tables.size(); ++i) {
        m_reporter.recordFailure(FailedObjectEntry(tables[i].getTableName(), QStringLiteral("TABLE_DATA"), QStringLiteral("DATA"),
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
    for (const QString &table : std::as_const(m_tablesWithoutData)) {
        if (recorded.contains(table)) continue;
        FailedObjectEntry entry(table, QStringLiteral("TABLE_DATA"), QStringLiteral("DATA"), message, QString(), QString(),
                                0);
        if (!side.isEmpty()) {
            entry.setSide(side);
            entry.setAddress(addressOf(side));
        }
        recordFailure(entry);
    }
    m_tablesWithoutData.clear();
}

void AbstractCopyEngine::autoGenerateRerunProfile() {
    RerunProfileWriter writer(m_config, [this](const QString &line) { emitLog(line); });
    writer.setForeignKeyOrphans(m_foreignKeyOrphans);
    const RerunProfileWriter::Result result =
        writer.write(m_reporter.getFailedObjects(), m_totalCopiedRows, m_executionStartTime);
    if (!result.rerunProfileFile.isNull()) m_autoSavedRerunProfileFile = result.rerunProfileFile;
    if (!result.errorReportFile.isNull()) m_autoSavedErrorReportFile = result.errorReportFile;
}

void AbstractCopyEngine::checkCancellation() const {
    if (isCancelled()) throw CopyCancelledException();
}

void AbstractCopyEngine::waitIfPaused() const {
    while (m_paused.load() && !m_cancelled.load()) {
        if (QThread::currentThread()->isInterruptionRequested()) return;
        QThread::msleep(PAUSE_POLL_MILLISECONDS);
    }
}

} // namespace palvorenth
