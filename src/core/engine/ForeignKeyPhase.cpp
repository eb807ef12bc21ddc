/*
 * Adds the source's foreign keys to the target after the data is there, then finds the child rows
 * whose parent is missing. Adding has two steps: planSourceKeys builds the ALTER TABLE statements
 * for all tables, and addKeysInGroups runs them, noting in m_toValidate the keys that still need
 * validation. The target's keys are then read again, and countOrphans validates or counts each
 * one, on the main connection or on several through checkInParallel. The order matters:
 * m_tableNames must be filled before any parent is judged, and m_toValidate must be complete
 * before checking starts, because the workers only read it.
 */
#include "engine/ForeignKeyPhase.h"

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "engine/CoordinatorQueue.h"
#include "engine/CopyPhaseHooks.h"
#include "engine/CopyRunState.h"
#include "engine/CopyTaskConfig.h"
#include "engine/WorkerPhaseHooks.h"
#include "logging/Log.h"
#include "metadata/TableMetadata.h"

#include <QRegularExpression>
#include <atomic>
#include <thread>
#include <vector>

namespace palvorenth {

namespace {

// The line break keeps the two parts apart: without it, table "ab" with key "c" and table "a" with
// key "bc" would give the same entry.
QString pairKey(const QString &table, const QString &name) {
    return table + QLatin1Char('\n') + name;
}

// Matches whole words in either case with any white space between them, so "not  valid" counts but
// "NOT VALIDATED" does not.
bool saysNotValid(const QString &definition) {
    static const QRegularExpression notValid(QStringLiteral("\\bNOT\\s+VALID\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    return notValid.match(definition).hasMatch();
}

} // namespace

// The run state, hooks, connections and dialects are kept as references and must outlive the
// phase. Both dialect pointers of the run must be set, as they are dereferenced here.
ForeignKeyPhase::ForeignKeyPhase(CopyRunState &run, CopyPhaseHooks &engine, db::Connection &source,
                                 db::Connection &target)
    : m_run(run), m_engine(engine), m_source(source), m_target(target), m_sourceDialect(*run.sourceDialect),
      m_targetDialect(*run.targetDialect), m_sourceSchema(run.task.getSourceConfig().getSchemaName()),
      m_targetSchema(run.task.getTargetConfig().getSchemaName()) {}

// For child columns a, b and parent columns x, y the condition reads, with names quoted: c.a IS
// NOT NULL AND c.b IS NOT NULL AND NOT EXISTS (SELECT 1 FROM parent p WHERE p.x = c.a AND p.y =
// c.b). The key needs at least one column, and equally many on both sides; countOrphans checks
// this first. Both tables are looked up in the given schema, not in the key's own parent schema.
QString ForeignKeyPhase::orphanCountSql(const DatabaseDialect &dialect, const QString &schema,
                                        const DatabaseDialect::ForeignKey &key) {
    QStringList set;
    QStringList match;
    for (qsizetype i = 0; i < key.childColumns.size(); ++i) {
        const QString child = QStringLiteral("c.") + dialect.quoteIdentifier(key.childColumns[i]);
        set.append(child + QStringLiteral(" IS NOT NULL"));
        match.append(QStringLiteral("p.") + dialect.quoteIdentifier(key.parentColumns.value(i)) +
                     QStringLiteral(" = ") + child);
    }
    // A key with a NULL column is not checked by the database either (MATCH SIMPLE).
    return QStringLiteral("SELECT COUNT(*) FROM ") + dialect.qualify(schema, key.childTable) +
           QStringLiteral(" c WHERE ") + set.join(QStringLiteral(" AND ")) +
           QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM ") + dialect.qualify(schema, key.parentTable) +
           QStringLiteral(" p WHERE ") + match.join(QStringLiteral(" AND ")) + QLatin1Char(')');
}

QList<ForeignKeyOrphans> ForeignKeyPhase::run(const QList<TableMetadata> &given) {
    const CopyTaskConfig &config = m_run.task;
    // A rerun also owes the keys of the tables the run it repairs copied (that run may have stopped before
    // adding or validating them): they are added where missing and checked like the rerun's own.
    QList<TableMetadata> tables = given;
    QStringList names;
    for (const TableMetadata &table : given)
        names.append(table.getTableName());
    for (const QString &table : config.getTablesCopiedEarlier()) {
        if (names.contains(table))
            continue;
        // Name and schema are enough here, since this phase reads nothing but the table name from
        // the metadata.
        tables.append(TableMetadata(m_targetSchema, table));
        names.append(table);
    }
    for (const QString &name : std::as_const(names))
        m_tableNames.insert(name);
    // The key definitions are the source's own SQL text, so they are only reused on a target of
    // the same database type.
    const bool addKeys = config.isCopySchemaStructures() && m_targetDialect.addsForeignKeysAfterData() &&
                         m_sourceDialect.getDatabaseType() == m_targetDialect.getDatabaseType();
    if (addKeys) {
        m_engine.emitLog(QStringLiteral("Creating foreign keys on target..."));
        const auto sourceKeys = keysOf(m_sourceDialect, m_source, m_sourceSchema, names);
        const auto targetKeys = keysOf(m_targetDialect, m_target, m_targetSchema, names);
        QList<NewKey> added;
        // Every table is planned before the first key is added, so the comparison with the
        // target's existing keys is not disturbed by this run's own additions.
        for (const TableMetadata &table : tables) {
            m_engine.checkCancellation();
            planSourceKeys(table, sourceKeys, targetKeys, added);
        }
        addKeysInGroups(added);
    }
    QList<ForeignKeyOrphans> found;
    // Without copied data and without keys added here, this run has changed nothing that a check
    // could judge.
    if (!config.isCopyData() && !addKeys)
        return found;
    // A table this run created and loaded no row into has no orphans, whatever its parent holds.
    QStringList mayHoldRows;
    for (const QString &name : std::as_const(names)) {
        if (!m_run.isKnownEmptyOnTarget(name))
            mayHoldRows.append(name);
    }
    if (mayHoldRows.isEmpty())
        return found;
    m_engine.emitLog(QStringLiteral("Checking foreign keys on target for orphan rows..."));
    // Read afresh, because the keys added above must appear here along with their validated state.
    const auto targetKeys = keysOf(m_targetDialect, m_target, m_targetSchema, mayHoldRows);
    QList<TableMetadata> checked;
    for (const TableMetadata &table : tables) {
        if (!m_run.isKnownEmptyOnTarget(table.getTableName()))
            checked.append(table);
    }
    // Parallel checking needs more than one job, more than one table and a way to open
    // connections; otherwise the main connection checks the tables one after another.
    if (m_jobs > 1 && checked.size() > 1 && m_openTarget)
        return checkInParallel(checked, targetKeys);
    for (const TableMetadata &table : std::as_const(checked)) {
        m_engine.checkCancellation();
        countOrphans(m_target, m_engine, table, targetKeys, found);
    }
    return found;
}

QList<ForeignKeyOrphans> ForeignKeyPhase::checkInParallel(const QList<TableMetadata> &tables,
                                                          const std::optional<KeysByTable> &targetKeys) {
    // One table's keys at a time on each connection: two checks of one table would wait for each other.
    const int workers = std::min(m_jobs, static_cast<int>(tables.size()));
    std::vector<std::unique_ptr<db::Connection>> connections;
    const auto closeAll = [&] {
        for (auto &connection : connections) {
            try {
                connection->close();
            } catch (const std::exception &e) {
                qCWarning(logEngine).noquote() << "Closing a worker's connection failed:" << e.what();
            }
        }
    };
    // All connections are opened before any thread starts, so a failure here only has to close
    // those already open.
    try {
        for (int i = 0; i < workers; ++i)
            connections.push_back(m_openTarget(i + 1));
    } catch (...) {
        closeAll();
        throw;
    }
    CoordinatorQueue queue;
    const std::atomic<bool> noQuestion{false};
    std::atomic<qsizetype> next{0};
    // One slot per table, allocated up front. Each slot is written only by the worker that drew
    // its table, so no lock is needed.
    std::vector<QList<ForeignKeyOrphans>> foundByTable(static_cast<size_t>(tables.size()));
    int running = workers;
    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i) {
        // The thread gets a plain pointer; the vector above keeps ownership and closes the
        // connection only after the join.
        threads.emplace_back([&, connection = connections[static_cast<size_t>(i)].get()] {
            WorkerPhaseHooks hooks(
                m_engine, queue, [](int, qint64) {}, noQuestion);
            try {
                // Each fetch of next hands out an index once. With 3 tables and 2 workers, the
                // workers draw 0 and 1, the first to finish draws 2, and the draws of 3 and 4 end
                // both loops.
                for (qsizetype t = next++; t < tables.size() && !m_engine.isCancelled(); t = next++)
                    countOrphans(*connection, hooks, tables[t], targetKeys, foundByTable[static_cast<size_t>(t)]);
            } catch (...) {
                // An exception leaving a thread function would end the process, so it is carried
                // over and thrown again from the posted task.
                queue.post([error = std::current_exception()] { std::rethrow_exception(error); });
            }
            // Posted after success and failure alike, as the wait below ends only when running
            // reaches 0. The worker does not touch the plain int itself; only posted tasks change
            // it.
            queue.post([&running] { --running; });
        });
    }
    std::exception_ptr failure;
    try {
        queue.runUntil([&running] { return running == 0; }, [this] { m_engine.cancel(); });
    } catch (...) {
        // Held back until the threads are joined and the connections closed. Destroying a thread
        // that is still joinable would end the process.
        failure = std::current_exception();
    }
    for (std::thread &thread : threads)
        thread.join();
    closeAll();
    if (failure)
        std::rethrow_exception(failure);
    // A cancel makes the workers leave their loops quietly, so it is checked here before possibly
    // partial lists are joined.
    m_engine.checkCancellation();
    // In the tables' order, as one connection finds them.
    QList<ForeignKeyOrphans> found;
    for (const QList<ForeignKeyOrphans> &table : foundByTable)
        found += table;
    return found;
}

// An absent result tells the caller to read table by table, whereas a table missing from a present
// result counts as having no keys. A single table gains nothing from a joint read, so it is left
// to the per-table path.
std::optional<QHash<QString, QList<DatabaseDialect::ForeignKey>>>
ForeignKeyPhase::keysOf(const DatabaseDialect &dialect, db::Connection &connection, const QString &schema,
                        const QStringList &tables) const {
    if (tables.size() < 2)
        return std::nullopt;
    try {
        return dialect.extractForeignKeysOf(connection, schema, tables);
    } catch (const db::DbError &e) {
        // Read table by table instead.
        qCDebug(logEngine).noquote() << QStringLiteral("Reading the foreign keys at once failed: %1").arg(e.message());
        return std::nullopt;
    }
}

// The schema is compared without regard to case or outer blanks, so "Sales " accepts a parent in
// "sales", and a blank schema accepts any. The table name has to match exactly. Tables copied by
// an earlier run count as copied too.
bool ForeignKeyPhase::isCopiedParent(const DatabaseDialect::ForeignKey &key, const QString &schema) const {
    const bool sameSchema =
        schema.trimmed().isEmpty() || key.parentSchema.compare(schema.trimmed(), Qt::CaseInsensitive) == 0;
    return sameSchema && m_tableNames.contains(key.parentTable);
}

// Adds NOT VALID unless the definition already carries it: FOREIGN KEY (a) REFERENCES p (id) gets
// the suffix, while the same text ending in NOT VALID stays as it is, since a second one would be
// a syntax error.
QString ForeignKeyPhase::keyClause(const DatabaseDialect::ForeignKey &key, const QString &definition) const {
    return QStringLiteral("ADD CONSTRAINT ") + m_targetDialect.quoteIdentifier(key.name) + QLatin1Char(' ') +
           definition + (saysNotValid(definition) ? QString() : QStringLiteral(" NOT VALID"));
}

void ForeignKeyPhase::execute(const QString &sql) {
    execute(m_target, sql);
}

void ForeignKeyPhase::execute(db::Connection &target, const QString &sql) {
    auto statement = target.createStatement();
    statement->execute(sql);
    // Without auto-commit each statement is committed at once, so a later rollback after a failing
    // key cannot undo keys already added.
    if (!target.getAutoCommit())
        target.commit();
}

// Only collects statements in added and changes nothing on the target. Keys that are already
// there, or whose parent is outside the copy, are passed over.
void ForeignKeyPhase::planSourceKeys(const TableMetadata &table, const std::optional<KeysByTable> &sourceKeys,
                                     const std::optional<KeysByTable> &targetKeys, QList<NewKey> &added) {
    const QString &name = table.getTableName();
    QList<DatabaseDialect::ForeignKey> keys;
    QSet<QString> existing;
    try {
        keys =
            sourceKeys ? sourceKeys->value(name) : m_sourceDialect.extractForeignKeys(m_source, m_sourceSchema, name);
        const QList<DatabaseDialect::ForeignKey> onTarget =
            targetKeys ? targetKeys->value(name) : m_targetDialect.extractForeignKeys(m_target, m_targetSchema, name);
        // Existing keys are matched by name alone, so a key of the same name is left as it is,
        // whatever its definition. This also keeps a rerun from adding a key twice.
        for (const DatabaseDialect::ForeignKey &key : onTarget)
            existing.insert(key.name);
    } catch (const db::DbError &e) {
        // The keys then stay as the table definition left them; nothing on the target is changed.
        qCWarning(logEngine).noquote()
            << QStringLiteral("Could not read the foreign keys of %1: %2").arg(name, e.message());
        return;
    }
    // On a table without rows a key is checked as it is added, at no cost: it needs no later validation.
    const bool empty = m_run.isKnownEmptyOnTarget(name);
    for (const DatabaseDialect::ForeignKey &key : keys) {
        if (existing.contains(key.name))
            continue;
        if (!isCopiedParent(key, m_sourceSchema)) {
            m_engine.emitLog(QStringLiteral("Foreign key %1 on %2 not created: its parent table %3 is not part of "
                                            "the copy")
                                 .arg(key.name, name, key.parentTable));
            // Kept in the run state as left out, not recorded as a failure.
            m_run.foreignKeysLeftOut.append({key.name, name, key.parentTable});
            continue;
        }
        // Elsewhere added without checking the rows; validated once the orphan count has shown that it holds.
        const bool checkedNow = empty && key.validated;
        // The source's text can name the source schema, so it is adapted to the target schema
        // before use.
        const QString definition = m_engine.adaptNativeTableDdl(key.definition, m_sourceSchema, m_targetSchema);
        const QString sql = QStringLiteral("ALTER TABLE ") + m_targetDialect.qualify(m_targetSchema, name) +
                            QLatin1Char(' ') +
                            (checkedNow ? QStringLiteral("ADD CONSTRAINT ") +
                                              m_targetDialect.quoteIdentifier(key.name) + QLatin1Char(' ') + definition
                                        : keyClause(key, definition));
        // A key validated on the source is added checked on a table known to be empty, and
        // otherwise added NOT VALID with validateLater set. A key not validated on the source is
        // added NOT VALID and never marked for validation, so the target claims no more than the
        // source did.
        added.append({name, key.name, sql, key.validated && !checkedNow});
    }
}

void ForeignKeyPhase::addKeysInGroups(const QList<NewKey> &keys) {
    // Grouping relies on a failed text leaving none of its keys behind. Otherwise the one-by-one
    // retry would meet keys that already exist.
    const bool grouped = m_targetDialect.runsStatementTextAsOneTransaction() && m_target.getAutoCommit();
    // With 250 keys the groups hold 100, 100 and 50.
    for (qsizetype first = 0; first < keys.size(); first += KEYS_PER_GROUP) {
        m_engine.checkCancellation();
        const QList<NewKey> group = keys.mid(first, KEYS_PER_GROUP);
        if (grouped && group.size() > 1) {
            // All the group's keys in one round trip, as one transaction; after a failure each is added on
            // its own, so that the failing one is named.
            QString sql;
            for (const NewKey &key : group)
                sql += key.sql + QStringLiteral(";\n");
            try {
                execute(sql);
                // Logged and marked for validation only once the whole group has gone through.
                for (const NewKey &key : group)
                    keyAdded(key);
                continue;
            } catch (const db::DbError &e) {
                qCDebug(logEngine).noquote()
                    << QStringLiteral("Adding %1 foreign keys at once failed, adding them one by one: %2")
                           .arg(group.size())
                           .arg(e.message());
            }
        }
        // Reached when grouping is not possible, when the group holds a single key, and after a
        // group has failed.
        for (const NewKey &key : group)
            addKey(key);
    }
}

// To be called only after the ALTER TABLE succeeded, since countOrphans takes an entry in
// m_toValidate as a key this run added.
void ForeignKeyPhase::keyAdded(const NewKey &key) {
    if (key.validateLater)
        m_toValidate.insert(pairKey(key.table, key.name));
    m_engine.emitLog(QStringLiteral("Created foreign key [%1] on target table: %2").arg(key.name, key.table));
}

void ForeignKeyPhase::addKey(const NewKey &key) {
    try {
        execute(key.sql);
        keyAdded(key);
    } catch (const db::DbError &e) {
        try {
            // Ends the failed transaction so that the next key can be tried. An error from the
            // rollback itself is dropped, which leaves the first error as the one reported.
            if (!m_target.getAutoCommit())
                m_target.rollback();
        } catch (...) {
        }
        const QString text =
            QStringLiteral("Could not create foreign key [%1] on %2: %3").arg(key.name, key.table, e.message());
        m_engine.emitLog(QStringLiteral("Warning: ") + text);
        qCWarning(logEngine).noquote() << text;
        m_engine.recordFailure(FailedObjectEntry(QStringLiteral("%1 (%2)").arg(key.name, key.table),
                                                 QStringLiteral("FOREIGN_KEY"), QStringLiteral("CONSTRAINTS"),
                                                 e.message(), e.sqlState(), key.sql, 0));
    }
}

// Also runs on worker threads, so it logs through the hooks it is given and collects into the
// caller's own list. A key ends up validated without a count, counted as free of orphans, or added
// to found; errors on one key are logged and the next key follows.
void ForeignKeyPhase::countOrphans(db::Connection &target, CopyPhaseHooks &hooks, const TableMetadata &table,
                                   const std::optional<KeysByTable> &targetKeys,
                                   QList<ForeignKeyOrphans> &found) const {
    const QString &name = table.getTableName();
    QList<DatabaseDialect::ForeignKey> keys;
    try {
        keys = targetKeys ? targetKeys->value(name) : m_targetDialect.extractForeignKeys(target, m_targetSchema, name);
    } catch (const db::DbError &e) {
        qCWarning(logEngine).noquote()
            << QStringLiteral("Could not read the foreign keys of %1 on target: %2").arg(name, e.message());
        return;
    }
    for (const DatabaseDialect::ForeignKey &key : keys) {
        // Parents outside the copy are not this run's concern, and uneven or missing column lists
        // could not be turned into a valid query.
        if (!isCopiedParent(key, m_targetSchema) || key.childColumns.isEmpty() ||
            key.childColumns.size() != key.parentColumns.size())
            continue;
        const bool canMarkNotValid = m_targetDialect.addsForeignKeysAfterData();
        // A key the run added unchecked is checked once, by the server: VALIDATE reads the rows anyway, so
        // the orphans are counted only where it finds some (or cannot tell).
        if (canMarkNotValid && !key.validated && m_toValidate.contains(pairKey(name, key.name))) {
            try {
                execute(target, QStringLiteral("ALTER TABLE ") + m_targetDialect.qualify(m_targetSchema, name) +
                                    QStringLiteral(" VALIDATE CONSTRAINT ") +
                                    m_targetDialect.quoteIdentifier(key.name));
                // A successful VALIDATE proves that there are no orphans, so no count is needed.
                continue;
            } catch (const db::DbError &e) {
                try {
                    if (!m_target.getAutoCommit())
                        m_target.rollback();
                } catch (...) {
                }
                // 23503 is the SQLSTATE for a foreign key violation, the expected answer when
                // orphans exist, so only other errors are logged. Either way the count below
                // follows.
                if (e.sqlState() != QLatin1String("23503"))
                    hooks.emitLog(QStringLiteral("Warning: Could not validate foreign key %1 on %2: %3")
                                      .arg(key.name, name, e.message()));
            }
        }
        qint64 orphans = 0;
        try {
            auto statement = target.createStatement();
            auto rows = statement->executeQuery(orphanCountSql(m_targetDialect, m_targetSchema, key));
            if (rows->next())
                orphans = rows->getValue(1).toString().toLongLong();
        } catch (const db::DbError &e) {
            hooks.emitLog(QStringLiteral("Warning: Could not count the orphan rows of foreign key %1 on %2: %3")
                              .arg(key.name, name, e.message()));
            // An unknown count is not reported as zero or as orphans; the key is just left out of
            // found.
            continue;
        }
        if (orphans == 0)
            continue;
        found.append({key.name, name, orphans});
        QString text = QStringLiteral("Warning: Foreign key %1 on %2 has %3 orphan row(s) whose parent row is not on "
                                      "the target")
                           .arg(key.name, name)
                           .arg(orphans);
        if (canMarkNotValid && key.validated) {
            // A key that claims to hold over rows it does not hold for is replaced by an unvalidated one.
            try {
                // Dropping and adding in one ALTER TABLE means that on PostgreSQL either both take
                // effect or neither, so a failure leaves the old key in place. The definition was
                // read from the target and needs no schema change.
                execute(target, QStringLiteral("ALTER TABLE ") + m_targetDialect.qualify(m_targetSchema, name) +
                                    QStringLiteral(" DROP CONSTRAINT ") + m_targetDialect.quoteIdentifier(key.name) +
                                    QStringLiteral(", ") + keyClause(key, key.definition));
            } catch (const db::DbError &e) {
                hooks.emitLog(QStringLiteral("Warning: Could not mark foreign key %1 on %2 NOT VALID: %3")
                                  .arg(key.name, name, e.message()));
            }
        }
        if (canMarkNotValid)
            text += QStringLiteral(" (left NOT VALID)");
        hooks.emitLog(text);
        qCWarning(logEngine).noquote() << text;
    }
}

} // namespace palvorenth
