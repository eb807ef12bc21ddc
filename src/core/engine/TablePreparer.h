#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace palvorenth {

namespace db {
class Connection;
}
class AbstractCopyEngine;
class DatabaseDialect;
class TableMetadata;

// Brings one target table into the state the conflict mode asks for: in the table definition phase (drop
// and create, truncate, skip or create) and again just before its rows are loaded (empty it or create it).
// Also creates a table from native or generated DDL, and recreates a table's secondary indexes.
class TablePreparer {
public:
    TablePreparer(AbstractCopyEngine &engine, db::Connection &source, db::Connection &target);

    // The target schema's relations as one listing gave them (case-folded names): the definition phase
    // and the emptying before a load then take a table's existence from it instead of asking the
    // catalogue per table. Tables this preparer creates are added to it. Nothing keeps asking per table.
    void useTargetRelations(std::optional<QSet<QString>> names) { m_targetRelations = std::move(names); }

    // Raises the error of a table that could not be created; drop and truncate problems are only logged.
    void prepareForDefinitionPhase(const TableMetadata &table);

    // What prepareForDefinitionPhase (and, with indexes, createIndexes) sends for a table, as one text to
    // be sent together with other tables' texts: given only where the target runs such a text as one
    // transaction, nothing has to be read per table (source definitions loaded, target relations listed)
    // and the table is created from its native definition (drop and recreate, or not on the target).
    // Whoever sends it falls back to prepareForDefinitionPhase when the text fails.
    struct DefinitionPlan {
        QString table;
        QString sql;
        QStringList logs;
    };
    std::optional<DefinitionPlan> planDefinition(const TableMetadata &table, bool withIndexes);
    // Books a plan whose text ran: the table exists, was created by this run, and its log lines are sent.
    void completeDefinition(const DefinitionPlan &plan);
    // Never raises: every problem becomes a warning log event and the copy goes on.
    void prepareBeforeLoad(const TableMetadata &table);
    // Raises, with the source dialect's reason, for a table that cannot be copied faithfully (a
    // partitioned or inherited table), before anything on the target is touched.
    void refuseUnsupported(const TableMetadata &table);

    void createTable(const DatabaseDialect &sourceDialect, const DatabaseDialect &targetDialect,
                     const QString &sourceSchema, const QString &targetSchema, const TableMetadata &table);

    static void createIndexes(AbstractCopyEngine &engine, db::Connection &target, const DatabaseDialect &targetDialect,
                              const QString &targetSchema, const TableMetadata &table);

private:
    // The source's own index definitions, when its dialect gives them; false when it gives none.
    static bool createNativeIndexes(AbstractCopyEngine &engine, db::Connection &target,
                                    const DatabaseDialect &targetDialect, const QString &targetSchema,
                                    const TableMetadata &table);
    // Drops the index if present (ignoring failure) and creates it; a failure becomes an INDEX entry.
    static void createIndex(AbstractCopyEngine &engine, db::Connection &target, const DatabaseDialect &targetDialect,
                            const QString &targetSchema, const TableMetadata &table, const QString &indexName,
                            const QString &ddl, bool dropFirst = true);
    void callCreateTable(const TableMetadata &table);
    void emptyBeforeLoad(const TableMetadata &table);

    AbstractCopyEngine &m_engine;
    db::Connection &m_source;
    db::Connection &m_target;
    std::optional<QSet<QString>> m_targetRelations;
};

} // namespace palvorenth
