/*
 * Brings the target's tables into the state the conflict mode asks for and builds their indexes.
 * planTargetChanges() comes first: it lists the target, refuses tables and stops the run before
 * anything is changed, and its plan feeds dropTables() and emptyTables(). Its listings,
 * m_targetKinds and m_targetRelations, are what existsOnTarget() answers from, so drops and
 * creations have to be entered in them. A table is then created by prepareForDefinitionPhase(), or
 * by sending the text of planDefinition() and calling completeDefinition() afterwards. The created
 * names go into the run state, where the static index methods read which tables are theirs to
 * index.
 */
#include "engine/TablePreparer.h"

#include "database/common/dialect/DatabaseDialect.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/TransactionSteps.h"
#include "engine/CopyPhaseHooks.h"
#include "engine/CopyRunState.h"
#include "engine/CopyTaskConfig.h"
#include "engine/TableExistenceChecker.h"
#include "logging/Log.h"

#include <algorithm>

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
    return table.isPrimaryKeyIndex(index);
}

// How a dependent is named to the user.
QString describe(const DatabaseDialect::Dependent &dependent) {
    // planTargetChanges() also uses this text to weed out duplicates, so a foreign key names its
    // table besides itself. A view listed once for each of two tables gives two texts, as onTable
    // differs.
    if (dependent.kind == QLatin1String("FOREIGN KEY"))
        return QStringLiteral("foreign key %1 of table %2.%3 (references %4)")
            .arg(dependent.name, dependent.schema, dependent.table, dependent.onTable);
    return QStringLiteral("%1 %2.%3 (over %4)")
        .arg(dependent.kind.toLower(), dependent.schema, dependent.name, dependent.onTable);
}

QString errorText(const std::exception &e) {
    const auto *db = dynamic_cast<const db::DbError *>(&e);
    return db ? db->message() : QString::fromUtf8(e.what());
}

// The statement ended so that another can follow it in the same text.
QString terminated(const QString &sql) {
    const QString trimmed = sql.trimmed();
    // The semicolon goes on a line of its own, so that a trailing line comment in the statement
    // cannot swallow it; a statement that already ends with one gets just the line break.
    return trimmed + (trimmed.endsWith(QLatin1Char(';')) ? QStringLiteral("\n") : QStringLiteral("\n;\n"));
}

} // namespace

TablePreparer::TablePreparer(CopyRunState &run, CopyPhaseHooks &engine, db::Connection &source, db::Connection &target)
    : m_run(run), m_engine(engine), m_source(source), m_target(target) {}

void TablePreparer::callCreateTable(const TableMetadata &table) {
    const CopyTaskConfig &config = m_run.task;
    m_engine.executeCreateTable(m_source, m_target, *m_run.sourceDialect, *m_run.targetDialect,
                                config.getSourceConfig().getSchemaName(), config.getTargetConfig().getSchemaName(),
                                table);
}

// Raises when the source dialect has a reason not to copy this kind of table, after logging it.
// planTargetChanges() turns the error into a refused entry, while prepareForDefinitionPhase() lets
// it through.
void TablePreparer::refuseUnsupported(const TableMetadata &table) {
    const DatabaseDialect &sourceDialect = *m_run.sourceDialect;
    // Between different engines the table is built from its metadata and not from the source's own
    // definition, so no refusal is looked up.
    if (sourceDialect.getDatabaseType() != m_run.targetDialect->getDatabaseType())
        return;
    QString reason;
    try {
        const SourceTableDefinitions &definitions = m_run.sourceDefinitions;
        reason = definitions.covers(table.getTableName())
                     ? definitions.refusedReason(table.getTableName())
                     : sourceDialect.refusedTableReason(m_source, m_run.task.getSourceConfig().getSchemaName(),
                                                        table.getTableName());
    } catch (const db::DbError &e) {
        // Not knowing is no reason to refuse: the copy goes on as for any table.
        qCDebug(logEngine).noquote()
            << QStringLiteral("Could not check the kind of table %1: %2").arg(table.getTableName(), e.message());
    }
    // Null means no objection. A failed check also ends here with a null reason, as the assignment
    // was not reached.
    if (reason.isNull())
        return;
    m_engine.emitLog(QStringLiteral("Warning: ") + reason);
    throw db::DbError(reason, QStringLiteral("0A000"));
}

// Answers from the best listing at hand: m_targetKinds compares names exactly, m_targetRelations
// without regard to case, and without either the engine is asked about this one table. With dup on
// the target, Dup is absent by the first and present by the second. Both listings can hold views
// too.
bool TablePreparer::existsOnTarget(const QString &table) {
    if (m_targetKinds)
        return m_targetKinds->contains(table);
    if (m_targetRelations)
        return m_targetRelations->contains(table.toCaseFolded());
    return m_engine.checkTableExists(m_target, m_run.task.getTargetConfig().getSchemaName(), table);
}

// A view counts as made again when views are copied, it lies in the target schema (not checked
// when that is blank) and it is selected, where no selection stands for all views. The selection
// is compared with regard to case, so a view spelled otherwise counts as outside the run.
bool TablePreparer::runRecreatesView(const QString &schema, const QString &view) const {
    const CopyTaskConfig &config = m_run.task;
    const QString targetSchema = config.getTargetConfig().getSchemaName().trimmed();
    if (!config.isCopyViews())
        return false;
    if (!targetSchema.isEmpty() && schema.compare(targetSchema, Qt::CaseInsensitive) != 0)
        return false;
    const std::optional<QStringList> &selected = config.getSelectedViews();
    return !selected || selected->contains(view);
}

// Only reads the target; the changes are left to dropTables() and emptyTables(). Tables end up in
// refused, toDrop, toEmpty or none of them, and then the dependents of the tables to be changed
// are checked. Refused tables are returned in the plan and not raised, whereas unreadable or
// disallowed dependents raise and so end the planning with the target untouched.
TablePreparer::TargetPlan
TablePreparer::planTargetChanges(const QList<TableMetadata> &tables,
                                 const std::function<bool(const TableMetadata &)> &dataSkipped) {
    const CopyTaskConfig &config = m_run.task;
    const QString targetSchema = config.getTargetConfig().getSchemaName();
    const DatabaseDialect &dialect = *m_run.targetDialect;
    TargetPlan plan;
    try {
        m_targetKinds = dialect.listRelationKinds(m_target, targetSchema);
    } catch (const db::DbError &e) {
        qCDebug(logEngine).noquote() << QStringLiteral("Listing the target's relations failed: %1").arg(e.message());
        m_targetKinds.reset();
    }
    if (!m_targetKinds && tables.size() > 1)
        m_targetRelations = TableExistenceChecker::listRelations(m_target, targetSchema);
    // Ends the transaction the listings may have opened, and clears it if one of them failed, so
    // that the next statements do not start in a broken one.
    rollbackQuietly(m_target);

    const bool structure = config.isCopySchemaStructures();
    const ConflictMode mode = config.getConflictMode();
    if (!structure && !tables.isEmpty())
        m_engine.emitLog(QStringLiteral("Copy structure is off: no target table is created, dropped or emptied; rows "
                                        "are added to the tables as they are."));
    for (const TableMetadata &table : tables) {
        const QString &name = table.getTableName();
        // A table that cannot be copied faithfully (partitioned, inherited) is left out before its namesake
        // on the target is dropped or emptied.
        try {
            if (structure || config.isCopyData())
                refuseUnsupported(table);
        } catch (const db::DbError &e) {
            plan.refused.append(FailedObjectEntry(name, QStringLiteral("TABLE_DDL"), QStringLiteral("DDL"), e.message(),
                                                  e.sqlState(), QString(), 0));
            continue;
        }
        // A partition or an inheriting child is created under its parent: without the parent in the run or
        // on the target it cannot be made, and its namesake there is not dropped or emptied for nothing.
        if (structure) {
            // Take a partition sales_1 whose parent is sales: it passes if sales is among the
            // run's tables under exactly that name or is found on the target, and is refused
            // otherwise.
            QStringList absentParents;
            for (const QString &parent : table.getParentTables()) {
                const bool inRun = std::any_of(tables.begin(), tables.end(), [&](const TableMetadata &other) {
                    return other.getTableName() == parent;
                });
                if (!inRun && !existsOnTarget(parent))
                    absentParents.append(parent);
            }
            if (!absentParents.isEmpty()) {
                const QString message = QStringLiteral("Table %1 is a partition or child of %2, which is neither in "
                                                       "the run nor on the target: select it with its parent")
                                            .arg(name, absentParents.join(QStringLiteral(", ")));
                m_engine.emitLog(QStringLiteral("Warning: ") + message);
                plan.refused.append(FailedObjectEntry(name, QStringLiteral("TABLE_DDL"), QStringLiteral("DDL"), message,
                                                      QString(), QString(), 0));
                continue;
            }
        }
        // An empty kind means that the listing lacks the name or was not made, and lets the table
        // pass. For a view the drop or load meant for a table would hit the wrong object, so the
        // name is refused.
        const QString kind = m_targetKinds ? m_targetKinds->value(name) : QString();
        if (!kind.isEmpty() && kind != QLatin1String("TABLE")) {
            const QString message = QStringLiteral("The target's %1 is a %2, not a table: the run neither prepares it "
                                                   "nor writes rows into it")
                                        .arg(name, kind.toLower());
            m_engine.emitLog(QStringLiteral("Warning: ") + message);
            plan.refused.append(FailedObjectEntry(name, QStringLiteral("TABLE_DDL"), QStringLiteral("DDL"), message,
                                                  QString(), QString(), 0));
            continue;
        }
        const bool exists = existsOnTarget(name);
        // Without structure copying an existing table is taken as it is. A missing one is a
        // failure when rows are to be copied, filed under DATA because it is the rows that find no
        // place.
        if (!structure) {
            if (!exists && config.isCopyData()) {
                const QString message = QStringLiteral("Table %1 does not exist on the target; copy structure is off, "
                                                       "so the run does not create it")
                                            .arg(name);
                m_engine.emitLog(QStringLiteral("Warning: ") + message);
                plan.refused.append(FailedObjectEntry(name, QStringLiteral("TABLE_DATA"), QStringLiteral("DATA"),
                                                      message, QString(), QString(), 0));
            }
            continue;
        }
        if (!exists)
            continue;
        // In TRUNCATE_ONLY mode a table whose rows the filter rules skip is not emptied while data
        // is copied, since nothing would fill it again. With data copying off, the rules are not
        // asked and every existing table that got this far is emptied.
        if (mode == ConflictMode::DROP_AND_RECREATE) {
            plan.toDrop.append(name);
        } else if (mode == ConflictMode::TRUNCATE_ONLY && (!config.isCopyData() || !dataSkipped(table))) {
            plan.toEmpty.append(name);
        }
    }

    const bool dropping = !plan.toDrop.isEmpty();
    // The conflict mode is the same for the whole run, so at most one of the two lists has names
    // in it.
    const QStringList &changed = dropping ? plan.toDrop : plan.toEmpty;
    if (changed.isEmpty())
        return plan;
    std::optional<QList<DatabaseDialect::Dependent>> dependents;
    try {
        dependents = dialect.listDependents(m_target, targetSchema, changed, dropping);
    } catch (const db::DbError &e) {
        rollbackQuietly(m_target);
        // Not knowing what rests on the tables is no ground to change them.
        throw db::DbError(QStringLiteral("Stopped before changing the target: could not read what depends on the "
                                         "tables the run would %1: %2")
                              .arg(dropping ? QStringLiteral("drop") : QStringLiteral("empty"), e.message()),
                          e.sqlState());
    }
    // No list, unlike an empty one, means the dialect cannot name dependents; the plan is then
    // returned without the check.
    if (!dependents)
        return plan;
    QStringList outside;
    QStringList recreated;
    for (const DatabaseDialect::Dependent &dependent : *dependents) {
        const bool view = dependent.kind != QLatin1String("FOREIGN KEY");
        const QString text = describe(dependent);
        if (view && runRecreatesView(dependent.schema, dependent.name)) {
            if (!recreated.contains(text)) {
                recreated.append(text);
                plan.recreatedViews.append(dependent);
            }
        } else if (!outside.contains(text)) {
            outside.append(text);
        }
    }
    const QString verb = dropping ? QStringLiteral("drop") : QStringLiteral("empty");
    if (!outside.isEmpty()) {
        if (!config.isAllowDependents()) {
            // 2BP01 is PostgreSQL's SQLSTATE for objects that still depend on another. Nothing has
            // been changed at this point.
            throw db::DbError(
                QStringLiteral(
                    "Stopped before changing the target: objects outside the run rest on tables it would %1: "
                    "%2. Add them to the run, or allow it (palvorenth-cli run --allow-dependents, or "
                    "<AllowDependents>true</AllowDependents> in the profile)")
                    .arg(verb, outside.join(QStringLiteral("; "))),
                QStringLiteral("2BP01"));
        }
        m_engine.emitLog(QStringLiteral("Warning: objects outside the run rest on tables it will %1 (allowed): %2")
                             .arg(verb, outside.join(QStringLiteral("; "))));
        // Cascade is asked for when outside objects may go too. Views the run recreates do not
        // need it, as dropTables() drops them by name.
        plan.cascade = true;
    }
    if (!recreated.isEmpty()) {
        m_engine.emitLog(QStringLiteral("Views the run recreates are dropped with their tables: %1")
                             .arg(recreated.join(QStringLiteral("; "))));
    }
    return plan;
}

// Runs and commits the statements one at a time and returns the tables that failed with their
// messages. As many statements as tables means the two lists pair up by position; three tables
// with three statements, the second failing, give one failure and the third still runs. Three
// tables with one statement that fails give three failures, because nothing tells which table was
// at fault.
QList<std::pair<QString, QString>> TablePreparer::runForTables(const QStringList &statements,
                                                               const QStringList &tables) {
    QList<std::pair<QString, QString>> failed;
    const bool perTable = statements.size() == tables.size();
    for (qsizetype i = 0; i < statements.size(); ++i) {
        try {
            execute(m_target, statements[i]);
            commitIfManual(m_target);
        } catch (const db::DbError &e) {
            rollbackQuietly(m_target);
            m_run.lastAttemptedTableDdl = statements[i];
            if (!perTable) {
                for (const QString &table : tables)
                    failed.append({table, e.message()});
                return failed;
            }
            failed.append({tables[i], e.message()});
        }
    }
    return failed;
}

// Drops the recreated views, then the tables, and returns the tables that could not be dropped.
// Each statement is committed on its own, so views already gone stay gone when a later step fails.
QStringList TablePreparer::dropTables(const TargetPlan &plan) {
    if (plan.toDrop.isEmpty())
        return {};
    const QString targetSchema = m_run.task.getTargetConfig().getSchemaName();
    const DatabaseDialect &dialect = *m_run.targetDialect;
    // The views the run recreates go first, each by name, so that the tables need no cascade; a view over
    // another goes before it (passes until none is left, or none of the rest can go).
    QList<std::pair<QString, QString>> failures;
    QList<DatabaseDialect::Dependent> views = plan.recreatedViews;
    QString lastError;
    // If view b reads from view a, the first pass fails on a and drops b, and the second drops a.
    // A pass that drops nothing ends the loop, so views that cannot go do not keep it running.
    for (bool progress = true; progress && !views.isEmpty();) {
        progress = false;
        for (auto it = views.begin(); it != views.end();) {
            const QString statement =
                QStringLiteral("DROP %1 IF EXISTS %2").arg(it->kind, dialect.qualify(it->schema, it->name));
            try {
                execute(m_target, statement);
                commitIfManual(m_target);
                it = views.erase(it);
                progress = true;
            } catch (const db::DbError &e) {
                rollbackQuietly(m_target);
                m_run.lastAttemptedTableDdl = statement;
                lastError = e.message();
                ++it;
            }
        }
    }
    // A view that stayed may still rest on the tables, so none of them is tried and all are
    // reported with the last error met.
    if (!views.isEmpty()) {
        for (const QString &table : plan.toDrop)
            failures.append({table, lastError});
    }
    if (failures.isEmpty())
        failures = runForTables(dialect.getDropTablesSql(targetSchema, plan.toDrop, plan.cascade), plan.toDrop);
    QStringList failed;
    for (const auto &[table, message] : failures) {
        failed.append(table);
        m_engine.emitLog(QStringLiteral("Notice: Drop table %1: %2").arg(table, message));
        m_engine.recordFailure(FailedObjectEntry(table, QStringLiteral("TABLE_DDL"), QStringLiteral("DDL"),
                                                 QStringLiteral("Could not drop the table: %1").arg(message), QString(),
                                                 m_run.lastAttemptedTableDdl, 0));
    }
    for (const QString &table : plan.toDrop) {
        if (failed.contains(table))
            continue;
        // Otherwise existsOnTarget() would go on reporting the table, and its definition step
        // would drop it a second time or planDefinition() decline it.
        if (m_targetKinds)
            m_targetKinds->remove(table);
        if (m_targetRelations)
            m_targetRelations->remove(table.toCaseFolded());
        m_engine.emitLog(QStringLiteral("Dropped table on target: %1").arg(table));
    }
    return failed;
}

// Empties the tables with TRUNCATE and falls back to DELETE for the refused ones; returns those
// that could not be emptied. No rows should be loaded into these, as they would mix with the old
// ones.
QStringList TablePreparer::emptyTables(const TargetPlan &plan) {
    if (plan.toEmpty.isEmpty())
        return {};
    const QString targetSchema = m_run.task.getTargetConfig().getSchemaName();
    const DatabaseDialect &dialect = *m_run.targetDialect;
    const QList<std::pair<QString, QString>> refused =
        runForTables(dialect.getTruncateTablesSql(targetSchema, plan.toEmpty, plan.cascade), plan.toEmpty);
    QStringList truncateFailed;
    for (const auto &entry : refused) {
        truncateFailed.append(entry.first);
        qCWarning(logEngine).noquote()
            << QStringLiteral("TRUNCATE failed on %1, falling back to DELETE: %2").arg(entry.first, entry.second);
    }
    // The tables TRUNCATE refused are emptied with DELETE, children before their parents (the reverse of
    // the load order), all in one transaction: all of them are emptied, or none is.
    QStringList failed;
    if (!truncateFailed.isEmpty()) {
        const bool wasAutoCommit = m_target.getAutoCommit();
        QString statement;
        try {
            if (wasAutoCommit)
                m_target.setAutoCommit(false);
            // Walking backwards puts children first: for customers, orders, where orders refers to
            // customers, the rows of orders go first and the foreign key is not violated.
            for (auto it = truncateFailed.crbegin(); it != truncateFailed.crend(); ++it) {
                statement = QStringLiteral("DELETE FROM ") + dialect.qualify(targetSchema, *it);
                execute(m_target, statement);
            }
            m_target.commit();
            for (const QString &table : std::as_const(truncateFailed))
                m_engine.emitLog(
                    QStringLiteral("Deleted existing rows from table on target (fallback): %1").arg(table));
        } catch (const std::exception &e) {
            // The rollback undoes the deletes of the other tables too, so every table in the list
            // is reported, with the statement last prepared.
            rollbackQuietly(m_target);
            for (const QString &table : std::as_const(truncateFailed)) {
                failed.append(table);
                m_engine.recordFailure(FailedObjectEntry(
                    table, QStringLiteral("TABLE_DATA"), QStringLiteral("DATA"),
                    QStringLiteral("Could not empty the table before loading it; no rows were copied: %1")
                        .arg(errorText(e)),
                    QString(), statement, 0));
            }
        }
        try {
            if (wasAutoCommit)
                m_target.setAutoCommit(true);
        } catch (const db::DbError &) {
        }
    }
    for (const QString &table : plan.toEmpty) {
        if (!truncateFailed.contains(table))
            m_engine.emitLog(QStringLiteral("Truncated table on target: %1").arg(table));
    }
    return failed;
}

void TablePreparer::prepareForDefinitionPhase(const TableMetadata &table) {
    refuseUnsupported(table);
    const CopyTaskConfig &config = m_run.task;
    const QString &name = table.getTableName();
    // Read before the name is entered below, or every table would seem to exist already.
    const bool exists = existsOnTarget(name);
    // A table selected twice (the same name from two source schemas) finds the first one's table.
    if (m_targetRelations)
        m_targetRelations->insert(name.toCaseFolded());
    if (m_targetKinds)
        m_targetKinds->insert(name, QStringLiteral("TABLE"));
    // Cleared so that a failure before the next statement is not reported with the previous
    // table's.
    m_run.lastAttemptedTableDdl = QString();
    const ConflictMode mode = config.getConflictMode();

    if (mode == ConflictMode::DROP_AND_RECREATE) {
        // The run dropped its existing tables before the definitions. A name the listing still matches only
        // without regard to case (Dup for dup) is another table, which the exact name leaves alone.
        if (exists) {
            const QString targetSchema = config.getTargetConfig().getSchemaName();
            try {
                // A failed drop is merely noted: if the table is still in the way, the creation
                // that follows fails and raises the error itself.
                execute(m_target, m_run.targetDialect->getDropTableSql(targetSchema, name));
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
        m_engine.emitLog(QStringLiteral("Table exists on target (will be truncated before loading): %1").arg(name));
        return;
    }
    m_engine.emitLog(QStringLiteral("Table already exists on target (Skipping DDL): %1").arg(name));
}

// Composes the creation of a table and, if wanted, its indexes as one text without sending it.
// Nothing is returned when the table does not qualify, and it then has to go through
// prepareForDefinitionPhase(). The log lines wait in the plan until completeDefinition() is
// called.
std::optional<TablePreparer::DefinitionPlan> TablePreparer::planDefinition(const TableMetadata &table,
                                                                           bool withIndexes) {
    const DatabaseDialect &sourceDialect = *m_run.sourceDialect;
    const DatabaseDialect &targetDialect = *m_run.targetDialect;
    const SourceTableDefinitions &definitions = m_run.sourceDefinitions;
    const QString &name = table.getTableName();
    // The text is sent as a whole, so the target must run it as one transaction of its own: a
    // failing index then takes the table with it and nothing is half made. It also uses the
    // source's own definition, which calls for the same engine on both sides and for definitions
    // that cover the table. A table with a refusal is left to refuseUnsupported() to report.
    if (!m_targetRelations || !targetDialect.runsStatementTextAsOneTransaction() || !m_target.getAutoCommit() ||
        sourceDialect.getDatabaseType() != targetDialect.getDatabaseType() || !definitions.covers(name) ||
        !definitions.refusedReason(name).isNull())
        return std::nullopt;
    const CopyTaskConfig &config = m_run.task;
    const ConflictMode mode = config.getConflictMode();
    // Existing tables were dropped (drop mode) or stay as they are; only a missing table is created here.
    if (m_targetRelations->contains(name.toCaseFolded()))
        return std::nullopt;
    const QString native = definitions.ddl(name);
    if (DatabaseDialect::isMissingDdl(native))
        return std::nullopt;
    const QString sourceSchema = config.getSourceConfig().getSchemaName();
    const QString targetSchema = config.getTargetConfig().getSchemaName();
    const QString ddl = m_engine.adjustCreateTableDdl(m_engine.adaptNativeTableDdl(native, sourceSchema, targetSchema));
    if (ddl.trimmed().isEmpty())
        return std::nullopt;

    DefinitionPlan plan{name, QString(), {}};
    if (mode != ConflictMode::DROP_AND_RECREATE) {
        plan.logs.append(QStringLiteral("Table not found on target, creating table: %1").arg(name));
    }
    plan.sql += terminated(m_engine.cleanDdlForExecution(ddl, QStringLiteral("TABLE")));
    plan.logs.append(QStringLiteral("Created table DDL on target: %1").arg(name));
    if (withIndexes) {
        // Set even for a table without indexes, so that the index step does not look for them
        // again. A table with two indexes gives a text of three statements.
        plan.withIndexes = true;
        for (const DatabaseDialect::IndexDefinition &index : definitions.indexes(name)) {
            plan.sql += terminated(m_engine.cleanDdlForExecution(
                m_engine.adaptNativeTableDdl(index.ddl, sourceSchema, targetSchema), QStringLiteral("INDEX")));
            plan.logs.append(QStringLiteral("Created index [%1] on target table: %2").arg(index.name, name));
        }
    }
    return plan;
}

// To be called once the plan's text has run. Entering the table in createdTables makes it one
// whose indexes the run may build, and tablesCreatedWithIndexes tells createIndexes() that they
// are there already.
void TablePreparer::completeDefinition(const DefinitionPlan &plan) {
    if (m_targetRelations)
        m_targetRelations->insert(plan.table.toCaseFolded());
    m_run.createdTables.insert(plan.table);
    if (plan.withIndexes)
        m_run.tablesCreatedWithIndexes.insert(plan.table);
    for (const QString &line : plan.logs)
        m_engine.emitLog(line);
}

// Creates the table from the source's own definition where both sides are the same engine, and
// from a generated one otherwise or when the first is missing or fails. A failure of both raises
// the first error; no definition at all only gives a warning.
void TablePreparer::createTable(const DatabaseDialect &sourceDialect, const DatabaseDialect &targetDialect,
                                const QString &sourceSchema, const QString &targetSchema, const TableMetadata &table) {
    const QString &name = table.getTableName();
    const bool sameEngine = sourceDialect.getDatabaseType() == targetDialect.getDatabaseType();
    QString ddl;
    bool fromNative = false;
    if (sameEngine) {
        try {
            const SourceTableDefinitions &definitions = m_run.sourceDefinitions;
            const QString native =
                definitions.covers(name)
                    ? definitions.ddl(name)
                    : sourceDialect.extractObjectDdl(m_source, sourceSchema, name, QStringLiteral("TABLE"));
            if (!DatabaseDialect::isMissingDdl(native))
                ddl = m_engine.adaptNativeTableDdl(native, sourceSchema, targetSchema);
        } catch (const std::exception &e) {
            qCDebug(logEngine).noquote() << QStringLiteral("Native DDL extraction failed for table %1: %2")
                                                .arg(name, QString::fromUtf8(e.what()));
            // The empty text leads to the generated definition below, so a failed extraction does
            // not stop the table.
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
    m_run.lastAttemptedTableDdl = cleaned;
    try {
        execute(m_target, cleaned);
        // Entered after the statement has succeeded, as createIndexes() takes this set for the
        // tables the run may index.
        m_run.createdTables.insert(name);
        if (fromNative && targetDialect.nativeTableDdlCarriesIndexes())
            m_run.tablesCreatedWithIndexes.insert(name);
        m_engine.emitLog(QStringLiteral("Created table DDL on target: %1").arg(name));
        return;
    } catch (const db::DbError &first) {
        // Between different engines the generated definition is the one that failed, so there is
        // nothing else to try.
        if (sameEngine) {
            const QString fallback =
                m_engine.adjustCreateTableDdl(targetDialect.generateCreateTableDdl(table, targetSchema));
            // Equal texts mean the generated definition has failed already, and sending it again
            // would fail the same way.
            if (!fallback.trimmed().isEmpty() && fallback != ddl) {
                const QString cleanedFallback = m_engine.cleanDdlForExecution(fallback, QStringLiteral("TABLE"));
                m_run.lastAttemptedTableDdl = cleanedFallback;
                try {
                    // Outside auto-commit the failed creation may have left the transaction
                    // unusable; the second attempt needs a new one.
                    rollbackQuietly(m_target);
                    execute(m_target, cleanedFallback);
                    m_run.createdTables.insert(name);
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
                    m_run.lastAttemptedTableDdl = cleaned;
                    return;
                } catch (const db::DbError &second) {
                    qCWarning(logEngine).noquote()
                        << QStringLiteral("Fallback DDL creation also failed for %1: %2").arg(name, second.message());
                }
            }
        }
        // The failure carries the error of the first statement: that statement is the one reported.
        m_run.lastAttemptedTableDdl = cleaned;
        m_engine.emitLog(QStringLiteral("Warning: Failed to create table DDL for %1: %2").arg(name, first.message()));
        // The handler of the second error has ended, so this raises the first one again.
        throw;
    }
}

// Picks one way per table, in this order: nothing for a table the run did not create, the missing
// ones for a table created earlier, nothing where the definition brought them, the source's own
// index definitions, and last statements put together from the metadata. Failed indexes are
// recorded by executeIndex() and do not stop the others.
void TablePreparer::createIndexes(const CopyRunState &run, CopyPhaseHooks &engine, db::Connection *source,
                                  db::Connection &target, const DatabaseDialect &targetDialect,
                                  const QString &targetSchema, const TableMetadata &table) {
    // A table the run did not create keeps the indexes it has: none is dropped, rebuilt or added. A table
    // the run being repaired created gets those it still lacks.
    const QString &name = table.getTableName();
    // A table created now and also earlier counts as created now, since a new table has none of
    // the old indexes.
    const bool createdEarlier = run.tablesCreatedEarlier.contains(name) && !run.createdTables.contains(name);
    if (!run.createdTables.contains(name) && !createdEarlier)
        return;
    if (createdEarlier) {
        createMissingIndexes(run, engine, source, target, targetDialect, targetSchema, table);
        return;
    }
    // A table this run created from a definition that carried its indexes has them all already.
    if (run.tablesCreatedWithIndexes.contains(table.getTableName()))
        return;
    // True also when the source has no indexes, which keeps the metadata from being used as well.
    if (createNativeIndexes(run, engine, source, target, targetDialect, targetSchema, table))
        return;
    for (const IndexMetadata &index : table.getIndexes()) {
        // An index without listed columns cannot be written in this form, and the primary key's
        // index came with the table.
        if (index.getColumns().isEmpty() || isPrimaryKeyIndex(table, index))
            continue;
        QStringList columns;
        for (const QString &column : index.getColumns())
            columns << targetDialect.quoteIdentifier(column);
        // This form keeps the index's name, uniqueness and column order, and nothing else the
        // source's definition may say.
        createIndex(engine, target, targetDialect, targetSchema, table, index.getName(),
                    QStringLiteral("CREATE ") + (index.isUnique() ? QStringLiteral("UNIQUE ") : QString()) +
                        engine.generateIndexTargetClause(targetDialect, targetSchema, index.getName()) +
                        QStringLiteral(" ON ") + targetDialect.qualify(targetSchema, table.getTableName()) +
                        QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }
}

// Compares the index names of source and target and creates those the target lacks: with ix_a and
// ix_b on the source and ix_a on the target, ix_b is made. Names are compared exactly, and an
// index of the same name but another definition is left alone. It needs the same engine on both
// sides, as the source's statements are reused.
void TablePreparer::createMissingIndexes(const CopyRunState &run, CopyPhaseHooks &engine, db::Connection *source,
                                         db::Connection &target, const DatabaseDialect &targetDialect,
                                         const QString &targetSchema, const TableMetadata &table) {
    const DatabaseDialect *sourceDialect = run.sourceDialect;
    if (!source || !sourceDialect || sourceDialect->getDatabaseType() != targetDialect.getDatabaseType())
        return;
    const QString sourceSchema = run.task.getSourceConfig().getSchemaName();
    std::optional<QList<DatabaseDialect::IndexDefinition>> wanted;
    std::optional<QList<DatabaseDialect::IndexDefinition>> present;
    try {
        wanted = sourceDialect->extractIndexDdl(*source, sourceSchema, table.getTableName());
        present = targetDialect.extractIndexDdl(target, targetSchema, table.getTableName());
        rollbackQuietly(target);
    } catch (const db::DbError &e) {
        rollbackQuietly(target);
        qCDebug(logEngine).noquote()
            << QStringLiteral("Could not compare the indexes of %1: %2").arg(table.getTableName(), e.message());
        return;
    }
    // Without both lists nothing tells which index is missing: none is guessed at.
    if (!wanted || !present)
        return;
    QSet<QString> names;
    for (const DatabaseDialect::IndexDefinition &index : *present)
        names.insert(index.name);
    for (const DatabaseDialect::IndexDefinition &index : *wanted) {
        if (names.contains(index.name))
            continue;
        createIndex(engine, target, targetDialect, targetSchema, table, index.name,
                    engine.adaptNativeTableDdl(index.ddl, sourceSchema, targetSchema));
    }
}

// Builds the indexes from the source's own definitions. False sends createIndexes() on to the
// metadata; true means the definitions were known, not that every index was built, since
// buildIndexes() has failures recorded itself.
bool TablePreparer::createNativeIndexes(const CopyRunState &run, CopyPhaseHooks &engine, db::Connection *source,
                                        db::Connection &target, const DatabaseDialect &targetDialect,
                                        const QString &targetSchema, const TableMetadata &table) {
    const DatabaseDialect *sourceDialect = run.sourceDialect;
    if (!source || !sourceDialect || sourceDialect->getDatabaseType() != targetDialect.getDatabaseType())
        return false;
    const QString sourceSchema = run.task.getSourceConfig().getSchemaName();
    std::optional<QList<DatabaseDialect::IndexDefinition>> indexes;
    try {
        const SourceTableDefinitions &definitions = run.sourceDefinitions;
        indexes = definitions.covers(table.getTableName())
                      ? definitions.indexes(table.getTableName())
                      : sourceDialect->extractIndexDdl(*source, sourceSchema, table.getTableName());
    } catch (const db::DbError &e) {
        qCDebug(logEngine).noquote()
            << QStringLiteral("Native index extraction failed for table %1: %2").arg(table.getTableName(), e.message());
        return false;
    }
    // No list means the dialect has no definitions to give, while an empty list is a valid answer
    // that builds nothing.
    if (!indexes)
        return false;
    buildIndexes(engine, target, targetDialect,
                 nativeIndexStatements(engine, sourceSchema, targetSchema, table, *indexes));
    return true;
}

TablePreparer::IndexStatements
TablePreparer::nativeIndexStatements(CopyPhaseHooks &engine, const QString &sourceSchema, const QString &targetSchema,
                                     const TableMetadata &table,
                                     const QList<DatabaseDialect::IndexDefinition> &indexes) {
    IndexStatements statements;
    statements.table = table.getTableName();
    for (const DatabaseDialect::IndexDefinition &index : indexes)
        statements.indexes.append(
            {index.name,
             engine.cleanDdlForExecution(engine.adaptNativeTableDdl(index.ddl, sourceSchema, targetSchema),
                                         QStringLiteral("INDEX")),
             index.buildsBesideOthers});
    return statements;
}

// Gives the statements createNativeIndexes() would run, but from the run's definitions alone and
// without a connection, so that they can be shared out with split() beforehand. Nothing is
// returned for a table that does not qualify, which createIndexes() then has to decide on.
std::optional<TablePreparer::IndexStatements> TablePreparer::plannedNativeIndexes(const CopyRunState &run,
                                                                                  CopyPhaseHooks &engine,
                                                                                  const DatabaseDialect &targetDialect,
                                                                                  const QString &targetSchema,
                                                                                  const TableMetadata &table) {
    const QString &name = table.getTableName();
    const DatabaseDialect *sourceDialect = run.sourceDialect;
    if (!run.createdTables.contains(name) || run.tablesCreatedWithIndexes.contains(name) || !sourceDialect ||
        sourceDialect->getDatabaseType() != targetDialect.getDatabaseType() || !run.sourceDefinitions.covers(name))
        return std::nullopt;
    const std::optional<QList<DatabaseDialect::IndexDefinition>> indexes = run.sourceDefinitions.indexes(name);
    if (!indexes)
        return std::nullopt;
    return nativeIndexStatements(engine, run.task.getSourceConfig().getSchemaName(), targetSchema, table, *indexes);
}

// An index the target refuses is recorded by executeIndex() rather than raised, and the rest go
// on. A single index is sent directly, since sending it in a joint text first would gain nothing.
void TablePreparer::buildIndexes(CopyPhaseHooks &engine, db::Connection &target, const DatabaseDialect &targetDialect,
                                 const IndexStatements &statements) {
    // Where the target runs a text of several statements as one transaction, the table's indexes go in one
    // round trip; when that fails nothing of it is left, and each is sent again on its own so that the
    // failure names its index.
    if (statements.indexes.size() > 1 && targetDialect.runsStatementTextAsOneTransaction()) {
        QString sql;
        for (const auto &index : statements.indexes)
            sql += terminated(index.sql);
        try {
            execute(target, sql);
            commitIfManual(target);
            for (const auto &index : statements.indexes)
                engine.emitLog(
                    QStringLiteral("Created index [%1] on target table: %2").arg(index.name, statements.table));
            return;
        } catch (const db::DbError &e) {
            rollbackQuietly(target);
            qCDebug(logEngine).noquote() << QStringLiteral("The indexes of %1 together failed, sending them one by "
                                                           "one: %2")
                                                .arg(statements.table, e.message());
        }
    }
    for (const auto &index : statements.indexes)
        executeIndex(engine, target, statements.table, index.name, index.sql);
}

// Shares the statements out over sessions. Those that cannot be built beside others stay together
// in the first part; the rest fill the remaining sessions in turn. With four sessions, A alone and
// B to F beside others, besideParts is 3 and the parts are A, then B and E, then C and F, then D.
QList<TablePreparer::IndexStatements> TablePreparer::IndexStatements::split(int sessions) const {
    IndexStatements alone{table, {}};
    for (const Statement &statement : indexes) {
        if (!statement.buildsBesideOthers)
            alone.indexes.append(statement);
    }
    QList<IndexStatements> parts;
    if (!alone.indexes.isEmpty())
        parts.append(alone);
    // At least one, so that the remainder below is not taken by zero; with one session the parts
    // are dropped again in favour of the whole.
    const int besideParts = std::max(1, sessions - static_cast<int>(parts.size()));
    const qsizetype firstBeside = parts.size();
    int next = 0;
    for (const Statement &statement : indexes) {
        if (!statement.buildsBesideOthers)
            continue;
        if (parts.size() - firstBeside < besideParts)
            parts.append(IndexStatements{table, {statement}});
        else
            parts[firstBeside + next++ % besideParts].indexes.append(statement);
    }
    // One session takes everything where there is but one, or nothing to send beside another.
    if (sessions <= 1 || parts.size() <= 1)
        return indexes.isEmpty() ? QList<IndexStatements>{} : QList<IndexStatements>{*this};
    return parts;
}

void TablePreparer::createIndex(CopyPhaseHooks &engine, db::Connection &target, const DatabaseDialect &,
                                const QString &, const TableMetadata &table, const QString &indexName,
                                const QString &ddl) {
    executeIndex(engine, target, table.getTableName(), indexName,
                 engine.cleanDdlForExecution(ddl, QStringLiteral("INDEX")));
}

// Failure is logged and recorded here and not raised, so that the loops calling this go on with
// the next index.
void TablePreparer::executeIndex(CopyPhaseHooks &engine, db::Connection &target, const QString &table,
                                 const QString &indexName, const QString &sql) {
    try {
        execute(target, sql);
        commitIfManual(target);
        engine.emitLog(QStringLiteral("Created index [%1] on target table: %2").arg(indexName, table));
    } catch (const db::DbError &e) {
        rollbackQuietly(target);
        const QString text = QStringLiteral("Could not create index [%1] on %2: %3").arg(indexName, table, e.message());
        engine.emitLog(QStringLiteral("Warning: ") + text);
        qCWarning(logEngine).noquote() << text;
        // The table is part of the recorded name, as on some engines index names repeat from table
        // to table.
        engine.recordFailure(FailedObjectEntry(QStringLiteral("%1 (%2)").arg(indexName, table), QStringLiteral("INDEX"),
                                               QStringLiteral("INDEXES"), e.message(), e.sqlState(), sql, 0));
    }
}

} // namespace palvorenth
