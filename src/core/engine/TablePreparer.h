#pragma once

#include "database/common/dialect/DatabaseDialect.h"
#include "model/FailedObjectEntry.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace palvorenth {

namespace db {
class Connection;
}
class CopyPhaseHooks;
struct CopyRunState;

// Brings the target tables into the state the conflict mode asks for. Before anything on the target changes it
// decides, from the catalogue, which existing tables the run drops or empties and which selected names it
// refuses (a view or other object that is not a table; a missing table when no structure is copied), and
// stops when objects outside the run rest on a table it would drop or empty. The existing tables are then
// dropped together before the definitions, or emptied together before the first row; each table is created
// (native DDL first, generated DDL as fallback) where missing. Secondary indexes are built only on tables
// the run created.
class TablePreparer {
public:
    TablePreparer(CopyRunState &run, CopyPhaseHooks &engine, db::Connection &source, db::Connection &target);

    // The target schema's relations as one listing gave them (case-folded names): the definition phase
    // and the emptying before a load then take a table's existence from it instead of asking the
    // catalogue per table. Tables this preparer creates are added to it. Nothing keeps asking per table.
    void useTargetRelations(std::optional<QSet<QString>> names) { m_targetRelations = std::move(names); }

    // What the run does to the target's existing tables, decided before anything there changes.
    struct TargetPlan {
        // Selected tables the run leaves alone entirely, each with its failure.
        QList<FailedObjectEntry> refused;
        // Existing tables dropped together before the definitions (drop and recreate).
        QStringList toDrop;
        // Existing tables emptied together before the first row is loaded (truncate).
        QStringList toEmpty;
        // Views over the tables that the run recreates itself: dropped just before the tables, by name.
        QList<DatabaseDialect::Dependent> recreatedViews;
        // The statements take along what rests on the tables (dependents allowed).
        bool cascade = false;
    };
    // Raises a DbError naming the dependents outside the run when there are any and the task does not allow
    // them. `dataSkipped` tells which tables the rules copy no rows of (truncate mode leaves them as they are).
    TargetPlan planTargetChanges(const QList<TableMetadata> &tables,
                                 const std::function<bool(const TableMetadata &)> &dataSkipped);
    // Drop or empty the plan's tables in as few statements as the engine takes. Each table that could not be
    // dropped or emptied gets a failure and is returned: it must get no rows.
    QStringList dropTables(const TargetPlan &plan);
    QStringList emptyTables(const TargetPlan &plan);

    // Raises the error of a table that could not be created.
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
        // The text builds the table's secondary indexes too.
        bool withIndexes = false;
    };
    std::optional<DefinitionPlan> planDefinition(const TableMetadata &table, bool withIndexes);
    // Books a plan whose text ran: the table exists, was created by this run, and its log lines are sent.
    void completeDefinition(const DefinitionPlan &plan);
    // Raises, with the source dialect's reason, for a table that cannot be copied faithfully (a
    // partitioned or inherited table), before anything on the target is touched.
    void refuseUnsupported(const TableMetadata &table);

    void createTable(const DatabaseDialect &sourceDialect, const DatabaseDialect &targetDialect,
                     const QString &sourceSchema, const QString &targetSchema, const TableMetadata &table);

    // A table's index statements as they are executed, each with the index it builds: made where the run's
    // state is read, sent from any thread with nothing of that state.
    struct IndexStatements {
        struct Statement {
            QString name;
            QString sql;
            // Builds an index and no more: it may run beside the table's other such statements.
            bool buildsBesideOthers = false;
        };
        QString table;
        QList<Statement> indexes;
        // At most `sessions` parts that may be sent at the same time, each on its own session: the statements
        // that may not run beside others, in their order, then those that may, shared out over the rest.
        QList<IndexStatements> split(int sessions) const;
    };
    // The source's own index statements for a table this run created without them, when the definitions
    // the run read of the source give them, so nothing has to be asked of the source to build them. None
    // when the table needs createIndexes (not created by this run, created earlier, no definitions).
    static std::optional<IndexStatements> plannedNativeIndexes(const CopyRunState &run, CopyPhaseHooks &engine,
                                                               const DatabaseDialect &targetDialect,
                                                               const QString &targetSchema, const TableMetadata &table);
    // Sends the statements on target: in one round trip where the target runs a text of several statements
    // as one transaction, else (or when that fails, leaving nothing) one by one, each failure an INDEX entry.
    static void buildIndexes(CopyPhaseHooks &engine, db::Connection &target, const DatabaseDialect &targetDialect,
                             const IndexStatements &statements);

    // The source's index definitions are read on source (the run's connection, or a worker's).
    static void createIndexes(const CopyRunState &run, CopyPhaseHooks &engine, db::Connection *source,
                              db::Connection &target, const DatabaseDialect &targetDialect, const QString &targetSchema,
                              const TableMetadata &table);

private:
    // On a table an earlier run created: the source's indexes the target table does not have by name.
    static void createMissingIndexes(const CopyRunState &run, CopyPhaseHooks &engine, db::Connection *source,
                                     db::Connection &target, const DatabaseDialect &targetDialect,
                                     const QString &targetSchema, const TableMetadata &table);
    // The source's own index definitions, when its dialect gives them; false when it gives none.
    static bool createNativeIndexes(const CopyRunState &run, CopyPhaseHooks &engine, db::Connection *source,
                                    db::Connection &target, const DatabaseDialect &targetDialect,
                                    const QString &targetSchema, const TableMetadata &table);
    static IndexStatements nativeIndexStatements(CopyPhaseHooks &engine, const QString &sourceSchema,
                                                 const QString &targetSchema, const TableMetadata &table,
                                                 const QList<DatabaseDialect::IndexDefinition> &indexes);
    // Creates the index on a table the run created; a failure becomes an INDEX entry.
    static void createIndex(CopyPhaseHooks &engine, db::Connection &target, const DatabaseDialect &targetDialect,
                            const QString &targetSchema, const TableMetadata &table, const QString &indexName,
                            const QString &ddl);
    // Executes one index statement as it is given; a failure becomes an INDEX entry.
    static void executeIndex(CopyPhaseHooks &engine, db::Connection &target, const QString &table,
                             const QString &indexName, const QString &sql);
    void callCreateTable(const TableMetadata &table);
    bool existsOnTarget(const QString &table);
    // Whether the run recreates the view itself (copy views, and the view among those selected).
    bool runRecreatesView(const QString &schema, const QString &view) const;
    // Runs the statements for the tables; one failing statement fails all its tables (or, one statement per
    // table, just its own). Returns the tables whose statement failed, with the error of each.
    QList<std::pair<QString, QString>> runForTables(const QStringList &statements, const QStringList &tables);

    CopyRunState &m_run;
    CopyPhaseHooks &m_engine;
    db::Connection &m_source;
    db::Connection &m_target;
    std::optional<QSet<QString>> m_targetRelations;
    // Kinds of the target's relations, by exact name, when the dialect lists them.
    std::optional<QHash<QString, QString>> m_targetKinds;
};

} // namespace palvorenth
