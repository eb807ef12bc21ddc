#pragma once

#include "database/common/dialect/BaseDialect.h"
#include "database/sqlserver/rule/SqlServerKeyFollowingSyntax.h"

namespace palvorenth {

// The dialect for Microsoft SQL Server: names in square brackets, its own column type mapping.
class SqlServerDialect : public BaseDialect {
public:
    const KeyFollowingSyntax &keyFollowingSyntax() const override { return SQLSERVER_KEY_FOLLOWING_SYNTAX; }
    SqlServerDialect();

    DatabaseType getDatabaseType() const override { return DatabaseType::SQL_SERVER; }
    // "[" + name + "]", a "]" inside it doubled.
    QString quoteIdentifier(const QString &identifier) const override;
    // The server, database and schema the name leads to (see DatabaseDialect).
    SchemaLocation locateSchema(db::Connection &connection, const QString &schema) const override;
    bool schemaExists(db::Connection &connection, const QString &schema) const override;

    QString getDropIndexSql(const QString &schema, const QString &indexName, const QString &tableName) const override;
    // The index lives in its table's schema; CREATE INDEX takes no schema before its name.
    QString createIndexName(const QString &schema, const QString &indexName) const override;
    // A computed column is "name AS expr", without type or nullability.
    ComputedColumnForm computedColumnForm() const override { return ComputedColumnForm::UntypedAs; }
    // Routines, views and triggers are dropped and created again.
    ObjectReplacement objectReplacement() const override { return {true, false, false, 0}; }
    // Computed columns from sys.computed_columns.
    std::optional<GeneratedColumnsQuery> generatedColumnsQuery() const override;
    // No session the server holds read-only: only the login's rights keep a source safe.
    bool readOnlyOnlyByGrants() const override { return true; }
    QString getTruncateTableSql(const QString &schema, const QString &tableName) const override;
    QString getDropTableSql(const QString &schema, const QString &tableName) const override;

    // NOCHECK CONSTRAINT ALL / DISABLE TRIGGER ALL per table, and back with WITH CHECK CHECK CONSTRAINT ALL.
    // Each enabled trigger and each enabled foreign key or check constraint of the tables, switched off by
    // name and back to exactly its state: a trusted constraint is checked over the rows again (WITH
    // CHECK), an untrusted one only enabled; a trigger or constraint that was off stays off.
    TargetSwitchPlan planTargetSwitches(db::Connection &connection, const QString &schema,
                                        const QStringList &tables) const override;
    // Each statement followed by a GO line, as sqlcmd reads batches.
    QString sqlScript(const QStringList &statements) const override;
    void disableConstraintsAndTriggers(db::Connection &connection, const QString &schema,
                                       const QList<TableMetadata> &tables) const override;
    void enableConstraintsAndTriggers(db::Connection &connection, const QString &schema,
                                      const QList<TableMetadata> &tables) const override;

    // Catalogue listings, sorted by name on the server; a blank schema lists every schema.
    QList<SchemaObject> listDetailedViews(db::Connection &connection, const QString &schema) const override;
    QStringList listViews(db::Connection &connection, const QString &schema) const override;
    QStringList listSequences(db::Connection &connection, const QString &schema) const override;
    // Triggers that belong to tables (not those on views or the database).
    QStringList listTriggers(db::Connection &connection, const QString &schema) const override;
    QList<SchemaObject> listDetailedRoutines(db::Connection &connection, const QString &schema) const override;
    QStringList listProceduresAndFunctions(db::Connection &connection, const QString &schema) const override;

    // The module's OBJECT_DEFINITION; tables, sequences and unknown names get the "not extracted" text.
    QString extractObjectDdl(db::Connection &connection, const QString &schema, const QString &objectName,
                             const QString &objectType) const override;

    // Sizes limited to what the server accepts, TEXT/NTEXT/IMAGE as the MAX forms of current types.
    QString mapColumnType(const ColumnMetadata &column) const override;
};

} // namespace palvorenth
