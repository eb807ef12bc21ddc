#include "engine/TablePreparer.h"

#include "database/common/dialect/DatabaseDialect.h"
#include "engine/AbstractCopyEngine.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/TransactionSteps.h"
#include "logging/Log.h"

namespace palvorenth {

namespace {

void execute(db::Connection &connection, const QString &sql) {
    auto statement = connection.createStatement();
    statement->execute(sql);
}

using db::commitIfManual;
using db::rollbackQuietly;

// Indexes the target gets with the table itself: the primary key's, by columns or by name.
bool isPrimaryKeyIndex(const TableMetadata &table, const IndexMetadata &index) {
    if (!table.getPrimaryKeys().isEmpty() && index.getColumns() == table.getPrimaryKeys()) return true;
    const QString lower = index.getName().toLower();
    return lower == QLatin1String("primary") || lower.endsWith(QLatin1String("_pkey")) ||
           lower.startsWith(QLatin1String("pk_"));
}

// The statement ended so that another can follow it in the same text.
QString terminated(const QString &sql) {
    const QString trimmed = sql.trimmed();
    return trimmed + (trimmed.endsWith(QLatin1Char(';')) ? QStringLiteral("\n") : QStringLiteral("\n;\n"));
}

} // namespace

TablePreparer::TablePreparer(AbstractCopyEngine &engine, db::Connection &source, db::Connection &target)
    : m_engine(engine), m_source(source), m_target(target) {}

void TablePreparer::callCreateTable(const TableMetadata &table) {
    const CopyTaskConfig &config = m_engine.getConfig();
    m_engine.executeCreateTable(m_source, m_target, *m_engine.sourceDialect(), *m_engine.targetDialect(),
                                config.getSourceConfig().getSchemaName(), config.getTargetConfig().getSchemaName(), table);
}

void TablePreparer::refuseUnsupported(const TableMetadata &table) {
    const DatabaseDialect &sourceDialect = *m_engine.sourceDialect();
    if (sourceDialect.getDatabaseType() != m_engine.targetDialect()->getDatabaseType()) return;
    QString reason;
    try {
        const SourceTableDefinitions &definitions = m_engine.m_sourceDefinitions;
        reason = definitions.covers(table.getTableName())
                     ? definitions.refusedReason(table.getTableName())
                     : sourceDialect.refusedTableReason(
                           m_source, m_engine.getConfig().getSourceConfig().getSchemaName(), table.getTableName());
    } catch (const db::DbError &e) {
        // Not knowing is no reason to refuse: the copy goes on as for any table.
        qCDebug(logEngine).noquote() << QStringLiteral("Could not check the kind of table %1: %2")
                                            .arg(table.getTableName(), e.message());
    }
    if (reason.isNull()) return;
    m_engine.emitLog(QStringLiteral("Warning: ") + reason);
    throw db::DbError(reason, QStringLiteral("0A000"));
}

void TablePreparer::prepareForDefinitionPhase(const TableMetadata &table) {
    refuseUnsupported(table);
    const CopyTaskConfig &config = m_engine.getConfig();
    const QString targetSchema = config.getTargetConfig().getSchemaName();
    const DatabaseDialect &dialect = *m_engine.targetDialect();
    const QString &name = table.getTableName();
    const bool exists = m_targetRelations ? m_targetRelations->contains(name.toCaseFolded())
                                          : m_engine.checkTableExists(m_target, targetSchema, name);
    // A table selected twice (the same name from two source schemas) finds the first one's table.
    if (m_targetRelations) m_targetRelations->insert(name.toCaseFolded());
    m_engine.setLastAttemptedTableDdl(QString());
    const ConflictMode mode = config.getConflictMode();

    if (mode == ConflictMode::DROP_AND_RECREATE) {
        if (exists) {
            try {
                execute(m_target, dialect.getDropTableSql(targetSchema, name));
                m_engine.emitLog(QStringLiteral("Dropped table on target: %1").arg(name));
            } catch (const db::DbError &e) {
                m_engine.emitLog(QStringLiteral("Notice: Drop table %1: %2").arg(name, e.message()));
            }
        }
        callCreateTable(table);
        return;
    }
    if (!exists) {
        m_engine.emitLog(QStringLiteral("Table not found on target, creating table: %1").arg(name));
        callCreateTable(table);
        return;
    }
    if (mode == ConflictMode::TRUNCATE_ONLY) {
        if (config.isCopyData()) {
            m_engine.emitLog(QStringLiteral("Table exists on target (will be truncated in data phase): %1").arg(name));
            return;
        }
        try {
            execute(m_target, dialect.getTruncateTableSql(targetSchema, name));
            m_engine.emitLog(QStringLiteral("Truncated table on target: %1").arg(name));
        } catch (const db::DbError &e) {
            m_engine.emitLog(QStringLiteral("Warning during truncate %1: %2").arg(name, e.message()));
        }
        return;
    }
    m_engine.emitLog(QStringLiteral("Table already exists on target (Skipping DDL): %1").arg(name));
}

std::optional<TablePreparer::DefinitionPlan> TablePreparer::planDefinition(const TableMetadata &table,
                                                                          bool withIndexes) {
    const DatabaseDialect &sourceDialect = *m_engine.sourceDialect();
    const DatabaseDialect &targetDialect = *m_engine.targetDialect();
    const SourceTableDefinitions &definitions = m_engine.m_sourceDefinitions;
    const QString &name = table.getTableName();
    if (!m_targetRelations || !targetDialect.runsStatementTextAsOneTransaction() || !m_target.getAutoCommit() ||
        sourceDialect.getDatabaseType() != targetDialect.getDatabaseType() || !definitions.covers(name) ||
        !definitions.refusedReason(name).isNull())
        return std::nullopt;
    const CopyTaskConfig &config = m_engine.getConfig();
    const ConflictMode mode = config.getConflictMode();
    const bool exists = m_targetRelations->contains(name.toCaseFolded());
    if (exists && mode != ConflictMode::DROP_AND_RECREATE) return std::nullopt;
    const QString native = definitions.ddl(name);
    if (DatabaseDialect::isMissingDdl(native)) return std::nullopt;
    const QString sourceSchema = config.getSourceConfig().getSchemaName();
    const QString targetSchema = config.getTargetConfig().getSchemaName();
    const QString ddl = m_engine.adjustCreateTableDdl(m_engine.adaptNativeTableDdl(native, sourceSchema, targetSchema));
    if (ddl.trimmed().isEmpty()) return std::nullopt;

    DefinitionPlan plan{name, QString(), {}};
    if (exists) {
        plan.sql += terminated(targetDialect.getDropTableSql(targetSchema, name));
        plan.logs.append(QStringLiteral("Dropped table on target: %1").arg(name));
    } else if (mode != ConflictMode::DROP_AND_RECREATE) {
        plan.logs.append(QStringLiteral("Table not found on target, creating table: %1").arg(name));
    }
    plan.sql += terminated(m_engine.cleanDdlForExecution(ddl, QStringLiteral("TABLE")));
    plan.logs.append(QStringLiteral("Created table DDL on target: %1").arg(name));
    if (withIndexes) {
        for (const DatabaseDialect::IndexDefinition &index : definitions.indexes(name)) {
            if (index.dropsFirst) plan.sql += terminated(targetDialect.getDropIndexSql(targetSchema, index.name, name));
            plan.sql += terminated(m_engine.cleanDdlForExecution(
                m_engine.adaptNativeTableDdl(index.ddl, sourceSchema, targetSchema), QStringLiteral("INDEX")));
            plan.logs.append(QStringLiteral("Created index [%1] on target table: %2").arg(index.name, name));
        }
    }
    return plan;
}

void TablePreparer::completeDefinition(const DefinitionPlan &plan) {
    if (m_targetRelations) m_targetRelations->insert(plan.table.toCaseFolded());
    m_engine.m_createdTables.insert(plan.table);
    for (const QString &line : plan.logs) m_engine.emitLog(line);
}

void TablePreparer::prepareBeforeLoad(const TableMetadata &table) {
    const CopyTaskConfig &config = m_engine.getConfig();
    const ConflictMode mode = config.getConflictMode();
    const bool empty = mode == ConflictMode::TRUNCATE_ONLY ||
                       (mode == ConflictMode::DROP_AND_RECREATE && !config.isCopySchemaStructures());
    if (!empty) return;
    try {
        emptyBeforeLoad(table);
    } catch (const std::exception &e) {
        const QString message = dynamic_cast<const db::DbError *>(&e) ? static_cast<const db::DbError &>(e).message()
                                                                       : QString::fromUtf8(e.what());
        rollbackQuietly(m_target);
        m_engine.emitLog(QStringLiteral("Warning during table cleanup on %1: %2").arg(table.getTableName(), message));
    }
}

void TablePreparer::emptyBeforeLoad(const TableMetadata &table) {
    const CopyTaskConfig &config = m_engine.getConfig();
    const QString targetSchema = config.getTargetConfig().getSchemaName();
    const DatabaseDialect &dialect = *m_engine.targetDialect();
    const QString &name = table.getTableName();
    const bool exists = m_targetRelations ? m_targetRelations->contains(name.toCaseFolded())
                                          : m_engine.checkTableExists(m_target, targetSchema, name);
    if (exists) {
        try {
            execute(m_target, dialect.getTruncateTableSql(targetSchema, name));
            commitIfManual(m_target);
            m_engine.emitLog(QStringLiteral("Truncated table on target: %1").arg(name));
        } catch (const db::DbError &e) {
            // A refused TRUNCATE (referenced by a foreign key, for one) must not leave the transaction broken.
            rollbackQuietly(m_target);
            qCWarning(logEngine).noquote()
                << QStringLiteral("TRUNCATE failed on %1, falling back to DELETE: %2").arg(name, e.message());
            execute(m_target, QStringLiteral("DELETE FROM ") + dialect.qualify(targetSchema, name));
            commitIfManual(m_target);
            m_engine.emitLog(QStringLiteral("Deleted existing rows from table on target (fallback): %1").arg(name));
        }
        return;
    }
    if (!config.isCopySchemaStructures()) {
        m_engine.emitLog(QStringLiteral("Table not found on target, creating table: %1").arg(name));
        callCreateTable(table);
        commitIfManual(m_target);
        if (m_targetRelations) m_targetRelations->insert(name.toCaseFolded());
    }
}

void TablePreparer::createTable(const DatabaseDialect &sourceDialect, const DatabaseDialect &targetDialect,
                                const QString &sourceSchema, const QString &targetSchema, const TableMetadata &table) {
    const QString &name = table.getTableName();
    const bool sameEngine = sourceDialect.getDatabaseType() == targetDialect.getDatabaseType();
    QString ddl;
    bool fromNative = false;
    if (sameEngine) {
        try {
            const SourceTableDefinitions &definitions = m_engine.m_sourceDefinitions;
            const QString native = definitions.covers(name)
                                        ? definitions.ddl(name)
                                        : sourceDialect.extractObjectDdl(m_source, sourceSchema, name,
                                                                         QStringLiteral("TABLE"));
            if (!DatabaseDialect::isMissingDdl(native))
                ddl = m_engine.adaptNativeTableDdl(native, sourceSchema, targetSchema);
        } catch (const std::exception &e) {
            qCDebug(logEngine).noquote()
                << QStringLiteral("Native DDL extraction failed for table %1: %2").arg(name, QString::fromUtf8(e.what()));
            ddl.clear();
        }
    }
    if (ddl.trimmed().isEmpty()) {
        ddl = targetDialect.generateCreateTableDdl(table, targetSchema);
    } else {
        fromNative = true;
    }
    ddl = m_engine.adjustCreateTableDdl(ddl);
    if (ddl.trimmed().isEmpty()) {
        m_engine.emitLog(QStringLiteral("Warning: No DDL could be generated for table: %1").arg(name));
        return;
    }
    const QString cleaned = m_engine.cleanDdlForExecution(ddl, QStringLiteral("TABLE"));
    m_engine.setLastAttemptedTableDdl(cleaned);
    try {
        execute(m_target, cleaned);
        m_engine.m_createdTables.insert(name);
        if (fromNative && targetDialect.nativeTableDdlCarriesIndexes())
            m_engine.m_tablesCreatedWithIndexes.insert(name);
        m_engine.emitLog(QStringLiteral("Created table DDL on target: %1").arg(name));
        return;
    } catch (const db::DbError &first) {
        if (sameEngine) {
            const QString fallback = m_engine.adjustCreateTableDdl(targetDialect.generateCreateTableDdl(table, targetSchema));
            if (!fallback.trimmed().isEmpty() && fallback != ddl) {
                const QString cleanedFallback = m_engine.cleanDdlForExecution(fallback, QStringLiteral("TABLE"));
                m_engine.setLastAttemptedTableDdl(cleanedFallback);
                try {
                    rollbackQuietly(m_target);
                    execute(m_target, cleanedFallback);
                    m_engine.m_createdTables.insert(name);
                    m_engine.emitLog(QStringLiteral("Created table DDL on target (via fallback): %1").arg(name));
                    // The table exists, but not as the source has it: the run says so, with the statement
                    // that failed and what the generic definition lacks.
                    if (fromNative) {
                        const QString message =
                            QStringLiteral("The source's own definition failed on the target (%1); the table was "
                                           "created from the generic definition instead, which has only its columns "
                                           "with their types, defaults and NOT NULL, and its primary key under the "
                                           "name %2: the source's constraint names, unique, check and exclusion "
                                           "constraints, identity and generated columns, collations and comments "
                                           "are missing")
                                .arg(first.message(), QStringLiteral("PK_") + name);
                        m_engine.emitLog(QStringLiteral("Warning: ") + message);
                        m_engine.recordFailure(FailedObjectEntry(name, QStringLiteral("TABLE_DDL"),
                                                                 QStringLiteral("DDL"), message, first.sqlState(),
                                                                 cleaned, 0));
                    }
                    m_engine.setLastAttemptedTableDdl(cleaned);
                    return;
                } catch (const db::DbError &second) {
                    qCWarning(logEngine).noquote()
                        << QStringLiteral("Fallback DDL creation also failed for %1: %2").arg(name, second.message());
                }
            }
        }
        // The failure carries the error of the first statement: that statement is the one reported.
        m_engine.setLastAttemptedTableDdl(cleaned);
        m_engine.emitLog(QStringLiteral("Warning: Failed to create table DDL for %1: %2").arg(name, first.message()));
        throw;
    }
}

void TablePreparer::createIndexes(AbstractCopyEngine &engine, db::Connection &target,
                                  const DatabaseDialect &targetDialect, const QString &targetSchema,
                                  const TableMetadata &table) {
    // A table this run created from a definition that carried its indexes has them all already.
    if (engine.m_tablesCreatedWithIndexes.contains(table.getTableName())) return;
    if (createNativeIndexes(engine, target, targetDialect, targetSchema, table)) return;
    for (const IndexMetadata &index : table.getIndexes()) {
        if (index.getColumns().isEmpty() || isPrimaryKeyIndex(table, index)) continue;
        QStringList columns;
        for (const QString &column : index.getColumns()) columns << targetDialect.quoteIdentifier(column);
        createIndex(engine, target, targetDialect, targetSchema, table, index.getName(),
                    QStringLiteral("CREATE ") + (index.isUnique() ? QStringLiteral("UNIQUE ") : QString()) +
                        engine.generateIndexTargetClause(targetDialect, targetSchema, index.getName()) +
                        QStringLiteral(" ON ") + targetDialect.qualify(targetSchema, table.getTableName()) +
                        QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }
}

bool TablePreparer::createNativeIndexes(AbstractCopyEngine &engine, db::Connection &target,
                                        const DatabaseDialect &targetDialect, const QString &targetSchema,
                                        const TableMetadata &table) {
    const DatabaseDialect *sourceDialect = engine.sourceDialect();
    db::Connection *source = engine.m_sourceConnection;
    if (!source || !sourceDialect || sourceDialect->getDatabaseType() != targetDialect.getDatabaseType()) return false;
    const QString sourceSchema = engine.getConfig().getSourceConfig().getSchemaName();
    std::optional<QList<DatabaseDialect::IndexDefinition>> indexes;
    try {
        const SourceTableDefinitions &definitions = engine.m_sourceDefinitions;
        indexes = definitions.covers(table.getTableName())
                      ? definitions.indexes(table.getTableName())
                      : sourceDialect->extractIndexDdl(*source, sourceSchema, table.getTableName());
    } catch (const db::DbError &e) {
        qCDebug(logEngine).noquote()
            << QStringLiteral("Native index extraction failed for table %1: %2").arg(table.getTableName(), e.message());
        return false;
    }
    if (!indexes) return false;
    for (const DatabaseDialect::IndexDefinition &index : *indexes) {
        createIndex(engine, target, targetDialect, targetSchema, table, index.name,
                    engine.adaptNativeTableDdl(index.ddl, sourceSchema, targetSchema), index.dropsFirst);
    }
    return true;
}

void TablePreparer::createIndex(AbstractCopyEngine &engine, db::Connection &target,
                                const DatabaseDialect &targetDialect, const QString &targetSchema,
                                const TableMetadata &table, const QString &indexName, const QString &ddl,
                                bool dropFirst) {
    try {
        if (dropFirst) execute(target, targetDialect.getDropIndexSql(targetSchema, indexName, table.getTableName()));
        commitIfManual(target);
    } catch (const db::DbError &) {
        rollbackQuietly(target);
    }
    const QString sql = engine.cleanDdlForExecution(ddl, QStringLiteral("INDEX"));
    try {
        execute(target, sql);
        commitIfManual(target);
        engine.emitLog(QStringLiteral("Created index [%1] on target table: %2").arg(indexName, table.getTableName()));
    } catch (const db::DbError &e) {
        rollbackQuietly(target);
        const QString text =
            QStringLiteral("Could not create index [%1] on %2: %3").arg(indexName, table.getTableName(), e.message());
        engine.emitLog(QStringLiteral("Warning: ") + text);
        qCWarning(logEngine).noquote() << text;
        engine.recordFailure(FailedObjectEntry(QStringLiteral("%1 (%2)").arg(indexName, table.getTableName()),
                                               QStringLiteral("INDEX"), QStringLiteral("INDEXES"), e.message(),
                                               e.sqlState(), sql, 0));
    }
}

} // namespace palvorenth
