#pragma once

#include "database/common/dialect/BaseDialect.h"
#include "database/postgres/dialect/PostgresTableDefinition.h"
#include "database/postgres/rule/PostgresKeyFollowingSyntax.h"

namespace palvorenth {

// The dialect for PostgreSQL. Names are written bare only when PostgreSQL reads them back unchanged
// (lower case, starting with a letter or "_", not a reserved keyword); everything else is double-quoted.
class PostgresDialect : public BaseDialect {
public:
    const KeyFollowingSyntax &keyFollowingSyntax() const override { return POSTGRES_KEY_FOLLOWING_SYNTAX; }
    PostgresDialect();

    DatabaseType getDatabaseType() const override { return DatabaseType::POSTGRESQL; }
    QString quoteIdentifier(const QString &identifier) const override;
    // The server, database and schema the name leads to (see DatabaseDialect).
    SchemaLocation locateSchema(db::Connection &connection, const QString &schema) const override;
    bool schemaExists(db::Connection &connection, const QString &schema) const override;
    QStringList schemaNames(db::Connection &connection) const override;

    QString getDropIndexSql(const QString &schema, const QString &indexName, const QString &tableName) const override;
    // The index lives in its table's schema; CREATE INDEX takes no schema before its name.
    QString createIndexName(const QString &schema, const QString &indexName) const override;
    // "INDEX IF NOT EXISTS" and the bare name: a table definition may already have brought the index.
    QString indexTargetClause(const QString &schema, const QString &indexName) const override;
    // Backslash escapes in E'...' strings only.
    LiteralReading literalReading() const override { return LiteralReading::EscapeStrings; }
    // A computed column is "GENERATED ALWAYS AS (expr) STORED".
    ComputedColumnForm computedColumnForm() const override { return ComputedColumnForm::TypedGeneratedStored; }
    // CREATE OR REPLACE TRIGGER exists from server version 14 on.
    ObjectReplacement objectReplacement() const override { return {false, false, false, 14}; }
    // "DROP MATERIALIZED VIEW IF EXISTS ... CASCADE".
    QString dropMaterializedViewIfExistsSql(const QString &qualifiedName) const override;
    // Stored generated columns from pg_attribute.
    std::optional<GeneratedColumnsQuery> generatedColumnsQuery() const override;
    QString getTruncateTableSql(const QString &schema, const QString &tableName) const override;
    // "ONLY table": a parent's own rows, without its children's (a partitioned table has none of its own).
    QString ownRowsOf(const QString &schema, const QString &table) const override {
        return QStringLiteral("ONLY ") + qualify(schema, table);
    }
    // One NOT EXISTS probe of each table's own rows, joined by UNION ALL.
    QString tablesWithoutOwnRowsQuery(const QString &schema, const QStringList &tables) const override;
    // From pg_locks: an ACCESS EXCLUSIVE lock, held or awaited, is the one that keeps a reader out.
    std::optional<QSet<QString>> tablesLockedAgainstReads(db::Connection &connection,
                                                          const QString &schema) const override;
    QString getDropTableSql(const QString &schema, const QString &tableName) const override;
    // One statement for all the tables, so that they may reference each other in any direction.
    QStringList getTruncateTablesSql(const QString &schema, const QStringList &tables, bool cascade) const override;
    QStringList getDropTablesSql(const QString &schema, const QStringList &tables, bool cascade) const override;
    std::optional<QHash<QString, QString>> listRelationKinds(db::Connection &connection,
                                                             const QString &schema) const override;
    // From pg_constraint (foreign keys; for emptying, also those of the tables a cascade would reach) and
    // pg_depend through the views' rewrite rules (views over the tables and over those views).
    std::optional<QList<Dependent>> listDependents(db::Connection &connection, const QString &schema,
                                                   const QStringList &tables, bool dropping) const override;

    // The session's replication role: "replica" fires no ordinary triggers and no foreign-key checks.
    void disableConstraintsAndTriggers(db::Connection &connection, const QString &schema,
                                       const QList<TableMetadata> &tables) const override;
    void enableConstraintsAndTriggers(db::Connection &connection, const QString &schema,
                                      const QList<TableMetadata> &tables) const override;

    // A superuser's session fires no ordinary trigger and checks no foreign key in the "replica" role;
    // triggers that fire in that role too (ENABLE ALWAYS, ENABLE REPLICA) are switched off one by one. Any
    // other account switches the enabled triggers of the tables it owns off one by one, and cannot switch
    // those of tables it does not own, nor foreign-key checks.
    TargetSwitchPlan planTargetSwitches(db::Connection &connection, const QString &schema,
                                        const QStringList &tables) const override;

    QStringList listViews(db::Connection &connection, const QString &schema) const override;
    // Views, then materialised views (a materialised view takes the place of a same-named view).
    QList<SchemaObject> listDetailedViews(db::Connection &connection, const QString &schema) const override;
    QStringList listSequences(db::Connection &connection, const QString &schema) const override;
    // Every trigger once, named by its table (TriggerName's text form), in table and name order.
    QStringList listTriggers(db::Connection &connection, const QString &schema) const override;
    // Routine signatures: name(identity arguments).
    QStringList listProceduresAndFunctions(db::Connection &connection, const QString &schema) const override;
    QList<SchemaObject> listDetailedRoutines(db::Connection &connection, const QString &schema) const override;

    // The schema's enums, domains and composite types, each with the statement that creates it.
    QList<PostgresTableDefinition::UserType> listUserTypes(db::Connection &connection, const QString &schema) const;

    // One ready-to-run statement per domain of the schema, leaving an existing domain alone.
    QStringList extractDomains(db::Connection &connection, const QString &schema) const;

    // Views (with the indexes of a materialised view), sequences (their own start, then positioned where the
    // source's stands),
    // triggers and routines; tables and other kinds get the "not extracted" text.
    QString extractObjectDdl(db::Connection &connection, const QString &schema, const QString &objectName,
                             const QString &objectType) const override;
    QString extractTriggerFunctionDdl(db::Connection &connection, const QString &schema,
                                      const QString &triggerName) const override;
    // From pg_depend: a view on the views, materialised views and functions its query uses (through its
    // rewrite rule), an aggregate on its support functions, a function on what its body records.
    QHash<QString, QStringList> objectDependencies(db::Connection &connection, const QString &schema) const override;

    // Every index that backs no constraint, from pg_get_indexdef (expressions, predicates, INCLUDE,
    // method and operator classes kept), then the CHECK constraints the source keeps NOT VALID, which can
    // only come after the rows that break them.
    std::optional<QList<IndexDefinition>> extractIndexDdl(db::Connection &connection, const QString &schema,
                                                          const QString &tableName) const override;
    QList<ForeignKey> extractForeignKeys(db::Connection &connection, const QString &schema,
                                         const QString &tableName) const override;
    std::optional<TableDefinitions> extractTableDefinitions(db::Connection &connection, const QString &schema,
                                                            const QStringList &tables) const override;
    std::optional<QHash<QString, QList<ForeignKey>>>
    extractForeignKeysOf(db::Connection &connection, const QString &schema, const QStringList &tables) const override;
    bool addsForeignKeysAfterData() const override { return true; }
    // ctid ranges by page, which the server reads as TID range scans from version 14 on (none before).
    QStringList physicalRowRanges(db::Connection &connection, const QString &schema, const QString &table,
                                  int parts) const override;
    // A simple query of several statements is one implicit transaction.
    bool runsStatementTextAsOneTransaction() const override { return true; }
    // CREATE INDEX takes a SHARE lock on its table alone; the load of another table goes on beside it.
    bool buildsIndexesBesideTheLoad() const override { return true; }
    // A GENERATED ALWAYS identity column takes the source's value only when the INSERT says so; on other
    // tables the clause changes nothing.
    QString insertOverrideClause() const override { return QStringLiteral("OVERRIDING SYSTEM VALUE"); }

    // The schema every catalogue query is bound to: the trimmed schema, or "public" when blank.
    static QString effectiveSchema(const QString &schema);

    // Lower-case ASCII letters, digits, "_" and "$", starting with a letter or "_", not reserved.
    static bool isBareIdentifier(const QString &name);
    // Keywords the server reserves (fully reserved, and reserved except as function or type names).
    static bool isReservedWord(const QString &lowerName);

private:
    QString extractViewDdl(db::Connection &connection, const QString &schema, const QString &name) const;
    QString extractSequenceDdl(db::Connection &connection, const QString &schema, const QString &name) const;
    // CREATE AGGREGATE for the aggregate with that oid, from pg_aggregate.
    QString extractAggregateDdl(db::Connection &connection, const QString &schema, const QString &oid) const;
    QStringList relationIndexes(db::Connection &connection, const QString &schema, const QString &relation) const;
};

} // namespace palvorenth
