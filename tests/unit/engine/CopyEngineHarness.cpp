/*
 * Supplies the copy engine tests with a ready configuration, source tables with predictable rows,
 * and services that hand out fake connections instead of real ones. A test adds source tables and
 * adjusts the public fields, then makeEngine wires the engine to those services and to a listener
 * that records progress events. After the run the test reads the events back, filtered by type if
 * needed. The engine's callbacks hold the harness's address, so the harness must outlive the
 * engine.
 */
#include "CopyEngineHarness.h"

#include "db/DbError.h"
#include "db/SqlType.h"
#include "metadata/TableDependencySorter.h"

namespace palvorenth::test {

CopyEngineHarness::CopyEngineHarness() {
    config.setSourceConfig(ConnectionConfig(DatabaseType::POSTGRESQL, QStringLiteral("localhost"), 5432,
                                            QStringLiteral("src"), QStringLiteral("src"), QStringLiteral("u"),
                                            QStringLiteral("secret")));
    config.setTargetConfig(ConnectionConfig(DatabaseType::POSTGRESQL, QStringLiteral("localhost"), 5432,
                                            QStringLiteral("tgt"), QStringLiteral("eng"), QStringLiteral("u"),
                                            QStringLiteral("secret")));
    config.setCopyViews(false);
    config.setCopySequences(false);
    config.setCopyTriggers(false);
    config.setCopyProcedures(false);
    // The rerun profile and error report are expected next to this file, so a temporary folder
    // keeps them apart from other tests and removes them afterwards.
    config.setOriginProfileFile(folder.filePath(QStringLiteral("origin.quorel")));
}

TableMetadata CopyEngineHarness::addSourceTable(const QString &name, int rowCount, const QStringList &textColumns) {
    TableMetadata table(QStringLiteral("src"), name);
    table.addColumn(ColumnMetadata(QStringLiteral("id"), QStringLiteral("int4"), db::SqlType::INTEGER, 10, 0, false,
                                   QString(), QString()));
    for (const QString &c : textColumns)
        table.addColumn(
            ColumnMetadata(c, QStringLiteral("varchar"), db::SqlType::VARCHAR, 100, 0, true, QString(), QString()));
    table.addPrimaryKey(QStringLiteral("id"));
    table.setEstimatedRowCount(rowCount);
    QStringList columns{QStringLiteral("id")};
    columns << textColumns;
    source.createTable(name, columns);
    for (int i = 1; i <= rowCount; ++i) {
        std::vector<db::Value> row{db::Value::fromInt(i)};
        // The first text column is null in every tenth row, so copies meet nulls too: row 9 of
        // "orders" holds "orders-9", row 10 holds null. A test that rejects by name must pick a
        // row number not divisible by ten.
        for (qsizetype c = 0; c < textColumns.size(); ++c)
            row.push_back(c == 0 && i % 10 == 0 ? db::Value()
                                                : db::Value::text(QStringLiteral("%1-%2").arg(name).arg(i)));
        source.addRow(name, std::move(row));
    }
    tables.append(table);
    // Each call selects all tables added so far, in that order. A test wanting another order or
    // changed metadata must set the selection after its last call, since the returned table is a
    // copy.
    config.setSelectedTables(tables);
    return table;
}

CopyRunServices CopyEngineHarness::services() {
    CopyRunServices s;
    s.openConnection = [this](const ConnectionConfig &, const QString &pool, bool) {
        // The pool name alone decides the side. A set unreachableMessage therefore fails target
        // connections only, and source connections still open.
        if (pool.startsWith(QLatin1String("SourcePool"))) // the run's own and each worker's
            return source.connect();
        if (!unreachableMessage.isEmpty())
            throw db::DbError(unreachableMessage, QStringLiteral("08001"));
        return target.connect();
    };
    s.closeRunPools = [this] { ++poolsClosed; };
    s.sortForInsert = [](const QList<TableMetadata> &t) { return TableDependencySorter::sortForInsert(t); };
    s.createRuleEvaluator = [this](const CopyTaskConfig &, const DatabaseDialect &) {
        // The evaluator takes its own copy of the scripted results when it is created, so entries
        // added to evaluations later do not reach it. A table without an entry is copied whole.
        return CopyRunServices::RuleEvaluator([scripted = evaluations](const TableMetadata &table) {
            const auto found = scripted.constFind(table.getTableName());
            return found != scripted.constEnd()
                       ? *found
                       : RuleEngine::EvaluationResult(false, QString(), QStringLiteral("All rows"), {});
        });
    };
    return s;
}

std::unique_ptr<PostgreSqlCopyEngine> CopyEngineHarness::makeEngine(std::shared_ptr<ErrorResolutionHandler> handler) {
    return std::make_unique<PostgreSqlCopyEngine>(
        config,
        [this](const CopyProgressEvent &event) {
            {
                const QMutexLocker lock(&m_mutex);
                m_events.append(event);
            }
            // Called after the lock is released, because the mutex is not recursive and a hook
            // that reads events() would otherwise deadlock.
            if (onEvent)
                onEvent(event);
        },
        std::move(handler), services());
}

QList<CopyProgressEvent> CopyEngineHarness::events() const {
    const QMutexLocker lock(&m_mutex);
    return m_events;
}

QList<CopyProgressEvent> CopyEngineHarness::eventsOfType(CopyProgressEvent::EventType type) const {
    QList<CopyProgressEvent> out;
    // Walks a snapshot, so the lock is not held while filtering and the engine may go on
    // recording.
    for (const auto &e : events())
        if (e.getType() == type)
            out.append(e);
    return out;
}

QStringList CopyEngineHarness::logLines() const {
    QStringList out;
    for (const auto &e : eventsOfType(CopyProgressEvent::EventType::LOG_MESSAGE))
        out << e.getMessage();
    return out;
}

const CopyProgressEvent &CopyEngineHarness::finalEvent() const {
    const QMutexLocker lock(&m_mutex);
    // The event is copied out so that the returned reference survives growth of the list. The next
    // call overwrites it, and at least one event must have been recorded.
    m_last = m_events.last();
    return m_last;
}

} // namespace palvorenth::test
