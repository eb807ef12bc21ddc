#pragma once

#include "database/common/dialect/BaseDialect.h"
#include "database/mysql/rule/MySqlKeyFollowingSyntax.h"

namespace palvorenth {

// The dialect for MySQL and MariaDB: names in backticks, tables created as InnoDB with utf8mb4.
class MySqlDialect : public BaseDialect {
public:
    const KeyFollowingSyntax &keyFollowingSyntax() const override { return MYSQL_KEY_FOLLOWING_SYNTAX; }
    MySqlDialect();

    DatabaseType getDatabaseType() const override { return DatabaseType::MYSQL; }
    // The name as it is in backticks, a backtick inside it doubled.
    QString quoteIdentifier(const QString &identifier) const override;
    // The server, database and schema the name leads to (see DatabaseDialect).
    SchemaLocation locateSchema(db::Connection &connection, const QString &schema) const override;
    bool schemaExists(db::Connection &connection, const QString &schema) const override;
    QStringList schemaNames(db::Connection &connection) const override;
    // Backslashes doubled too: the server reads a backslash in a literal as an escape, so a text ending in
    // one would otherwise swallow the closing quote.
    QString stringLiteral(const QString &text) const override;

    QString generateCreateTableDdl(const TableMetadata &table, const QString &targetSchema) const override;
    QString getDropIndexSql(const QString &schema, const QString &indexName, const QString &tableName) const override;
    // The index lives in its table's schema; CREATE INDEX takes no schema before its name.
    QString createIndexName(const QString &schema, const QString &indexName) const override;
    // Routines, views and triggers are dropped and created again, inside the target database; there are
    // no materialised views.
    ObjectReplacement objectReplacement() const override { return {true, true, true, 0}; }
    bool schemaIsDatabase() const override { return true; }
    // NO_BACKSLASH_ESCAPES decides, per server.
    LiteralReading literalReading() const override { return LiteralReading::BackslashEscapes; }
    // FOREIGN_KEY_CHECKS.
    QString sessionForeignKeyChecksSql(bool on) const override;
    // Generated columns from information_schema.COLUMNS.
    std::optional<GeneratedColumnsQuery> generatedColumnsQuery() const override;
    // "USE" and the database.
    QString useSchemaSql(const QString &schema) const override;
    // The mysql client reads a routine or trigger body between DELIMITER lines.
    bool scriptDelimitsBodies() const override { return true; }
    QString getTruncateTableSql(const QString &schema, const QString &tableName) const override;
    QString getDropTableSql(const QString &schema, const QString &tableName) const override;
    // One DROP TABLE for all the tables (TRUNCATE takes one table at a time). The server has no cascade:
    // what rests on the tables stays, so `cascade` changes nothing.
    QStringList getDropTablesSql(const QString &schema, const QStringList &tables, bool cascade) const override;
    std::optional<QHash<QString, QString>> listRelationKinds(db::Connection &connection,
                                                             const QString &schema) const override;
    // Foreign keys from information_schema.REFERENTIAL_CONSTRAINTS; views (when dropping) found by the
    // tables' qualified names in the views' definitions, which the server always writes qualified.
    std::optional<QList<Dependent>> listDependents(db::Connection &connection, const QString &schema,
                                                   const QStringList &tables, bool dropping) const override;

    // FOREIGN_KEY_CHECKS for the session; triggers are not touched.
    void disableConstraintsAndTriggers(db::Connection &connection, const QString &schema,
                                       const QList<TableMetadata> &tables) const override;
    void enableConstraintsAndTriggers(db::Connection &connection, const QString &schema,
                                      const QList<TableMetadata> &tables) const override;

    // MySQL has no session switch for triggers: each trigger of the tables is set aside (dropped) for the
    // load and created again afterwards from SHOW CREATE TRIGGER, with its definer, its sql_mode and its
    // collation, in its original order. Foreign-key checks are the copy engine's session setting.
    TargetSwitchPlan planTargetSwitches(db::Connection &connection, const QString &schema,
                                        const QStringList &tables) const override;
    // Statements between DELIMITER lines, so that trigger bodies keep their semicolons for the mysql client.
    QString sqlScript(const QStringList &statements) const override;

    // Catalogue listings of the schema, or of the connection's current database when the schema is blank.
    QStringList listViews(db::Connection &connection, const QString &schema) const override;
    QStringList listTriggers(db::Connection &connection, const QString &schema) const override;
    // MariaDB's sequences (MySQL has none, and gives an empty list).
    QStringList listSequences(db::Connection &connection, const QString &schema) const override;
    // The foreign keys whose child is the table, from information_schema (definition left empty: the
    // native table definition carries them).
    QList<ForeignKey> extractForeignKeys(db::Connection &connection, const QString &schema,
                                         const QString &tableName) const override;
    QStringList listProceduresAndFunctions(db::Connection &connection, const QString &schema) const override;
    // Each routine with the kind the server reports ("PROCEDURE" or "FUNCTION").
    QList<SchemaObject> listDetailedRoutines(db::Connection &connection, const QString &schema) const override;

    // The server's own SHOW CREATE text with every DEFINER clause removed. A failing SHOW CREATE or a
    // missing object gives the "not extracted" text; a body hidden for lack of privilege gives null.
    QString extractObjectDdl(db::Connection &connection, const QString &schema, const QString &objectName,
                             const QString &objectType) const override;
    // The sql_mode a trigger, procedure or function was created under (information_schema).
    QList<SessionSetting> definitionSettings(db::Connection &connection, const QString &schema,
                                             const QString &objectName, const QString &objectType) const override;
    QString currentSessionSetting(db::Connection &connection, const QString &name) const override;
    QString sessionSettingSql(const SessionSetting &setting) const override;
    // SHOW CREATE TABLE lists every KEY of the table.
    bool nativeTableDdlCarriesIndexes() const override { return true; }
    // The secondary KEY lines of SHOW CREATE TABLE, each as CREATE INDEX with everything the server wrote
    // for it (FULLTEXT, SPATIAL, prefix lengths, DESC parts, USING, WITH PARSER, COMMENT, IGNORED).
    std::optional<QList<IndexDefinition>> extractIndexDdl(db::Connection &connection, const QString &schema,
                                                          const QString &tableName) const override;
    // The same from a CREATE TABLE text, for the table named `qualifiedTable` in the statements.
    static QList<IndexDefinition> indexesOfCreateTable(const QString &createTable, const QString &qualifiedTable);

    // The DDL with every "DEFINER = user[@host]" clause removed (SQL SECURITY DEFINER stays).
    static QString removeDefiners(const QString &ddl);
    // The schema the catalogue queries are bound to: the trimmed schema, or the current database.
    static QString catalogueSchema(db::Connection &connection, const QString &schema);

private:
    QString extractSequenceDdl(db::Connection &connection, const QString &schema, const QString &name) const;
    QString routineKind(db::Connection &connection, const QString &schema, const QString &name) const;
};

} // namespace palvorenth
