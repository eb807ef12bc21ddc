#pragma once

#include "metadata/TableMetadata.h"
#include "model/DatabaseType.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace palvorenth::db {
class Connection;
}

namespace palvorenth {

struct KeyFollowingSyntax;

// Everything engine-specific about SQL text and catalogue reading. One shared, stateless instance per
// engine (DatabaseDialectFactory); every call that reads the database works on the caller's connection.
// A null QString stands for an absent text, both in arguments and results.
class DatabaseDialect {
public:
    // An object of the schema other than a table, with its kind in upper case ("VIEW", "SEQUENCE",
    // "MATERIALIZED VIEW", "PROCEDURE" ...). Immutable.
    class SchemaObject {
    public:
        SchemaObject(const QString &name, const QString &type) : m_name(name), m_type(type) {}
        const QString &getName() const { return m_name; }
        const QString &getType() const { return m_type; }
        bool operator==(const SchemaObject &) const = default;

    private:
        QString m_name;
        QString m_type;
    };

    // A foreign key as the catalogue reports it. The definition is the text after
    // "ADD CONSTRAINT name" ("FOREIGN KEY (...) REFERENCES ..." with actions and deferrability).
    struct ForeignKey {
        QString name;
        QString childTable;
        QStringList childColumns;
        QString parentSchema;
        QString parentTable;
        QStringList parentColumns;
        QString definition;
        bool validated = true;
    };

    // A secondary index (one that backs no constraint) with the statement that recreates it, or another
    // object built on the table once its rows are in (a CHECK kept NOT VALID, a rule). They are built only on
    // tables the run created, so nothing of their name is dropped first.
    struct IndexDefinition {
        QString name;
        QString ddl;
        // The statement only builds an index, which keeps out writes but not other such builds: several of a
        // table's may run at the same time, each on its own session.
        bool buildsBesideOthers = false;
    };

    // An object of the target that rests on a table the run would empty or drop: a foreign key of another
    // table that references it, or a view over it. `table` is the table holding the key (for a view, the
    // view itself), `schema` that table's or view's schema, `onTable` the emptied or dropped table.
    struct Dependent {
        QString kind; // "FOREIGN KEY", "VIEW", "MATERIALIZED VIEW"
        QString name;
        QString schema;
        QString table;
        QString onTable;
        bool operator==(const Dependent &) const = default;
    };

    DatabaseDialect() = default;
    DatabaseDialect(const DatabaseDialect &) = delete;
    DatabaseDialect &operator=(const DatabaseDialect &) = delete;
    virtual ~DatabaseDialect() = default;

    virtual DatabaseType getDatabaseType() const = 0;

    // The identifier, blanks and all, in the form the engine reads back as exactly that name: bare when the
    // engine would not change it, otherwise in the engine's quotes with embedded quote characters
    // doubled. A null identifier gives the empty string.
    virtual QString quoteIdentifier(const QString &identifier) const = 0;

    // "schema.name", each part through quoteIdentifier (the schema trimmed, the name as it is), or just the
    // quoted name when the schema is null or blank. How the program writes schema-qualified names into its own SQL.
    virtual QString qualify(const QString &schema, const QString &name) const;

    // How a query names the table to read the rows it holds itself, not those of the tables that inherit
    // from it or are its partitions. Default: qualify.
    virtual QString ownRowsOf(const QString &schema, const QString &table) const { return qualify(schema, table); }

    // A query whose rows are the positions (0 for the first) of those of the tables that hold no row of their
    // own (as ownRowsOf reads them) in the session's view of the database; it asks each table for one row at
    // most. Empty where the engine has no such query. Default: empty.
    virtual QString tablesWithoutOwnRowsQuery(const QString &schema, const QStringList &tables) const {
        (void)schema;
        (void)tables;
        return {};
    }
    // The schema's tables (exact names) that a reader would wait for now: another session holds or awaits a
    // lock that keeps reads out. Nothing where the engine cannot tell; a caller that would read many tables
    // at once then reads none that way. Default: nothing.
    virtual std::optional<QSet<QString>> tablesLockedAgainstReads(db::Connection &connection,
                                                                  const QString &schema) const {
        (void)connection;
        (void)schema;
        return std::nullopt;
    }

    // The text as a string literal the engine reads back as exactly that text: in single quotes, each
    // single quote doubled.
    virtual QString stringLiteral(const QString &text) const;

    // One CREATE TABLE statement without a terminator, naming the table as qualify(targetSchema, name).
    virtual QString generateCreateTableDdl(const TableMetadata &table, const QString &targetSchema) const = 0;
    // One CREATE INDEX statement per index that has columns, in the table's index order.
    virtual QStringList generateCreateIndexDdl(const TableMetadata &table, const QString &targetSchema) const = 0;
    virtual QString getDropIndexSql(const QString &schema, const QString &indexName,
                                    const QString &tableName) const = 0;
    virtual QString getTruncateTableSql(const QString &schema, const QString &tableName) const = 0;
    virtual QString getDropTableSql(const QString &schema, const QString &tableName) const = 0;

    // The statements that empty (drop) all the tables at once, in as few statements as the engine takes: one
    // where it empties several tables together, which then may reference each other in any direction.
    // `cascade` also empties (drops) what depends on them, where the engine can; without it nothing outside
    // the tables is touched. Default: the single-table statement for each table, in the given order.
    virtual QStringList getTruncateTablesSql(const QString &schema, const QStringList &tables, bool cascade) const;
    virtual QStringList getDropTablesSql(const QString &schema, const QStringList &tables, bool cascade) const;

    // Switch foreign keys and triggers off before the data copy and on again after it. A statement the
    // database rejects is logged and skipped; these never fail because of one statement.
    virtual void disableConstraintsAndTriggers(db::Connection &connection, const QString &schema,
                                               const QList<TableMetadata> &tables) const = 0;
    virtual void enableConstraintsAndTriggers(db::Connection &connection, const QString &schema,
                                              const QList<TableMetadata> &tables) const = 0;

    // One trigger or constraint of the target that a run switches off for its load, as the catalogue
    // showed it before the run: the statements that switch it off and those that put it back exactly as it
    // was. A constraint that was checked over its rows may fail to be checked again (rows without a parent
    // came in): its uncheckedRestoreSql then switches it back on without checking the rows already there.
    struct TargetSwitch {
        QString table;
        QString name;
        QString kind; // "TRIGGER", "FOREIGN KEY", "CHECK"
        QStringList offSql;
        QStringList restoreSql;
        QStringList uncheckedRestoreSql;
    };
    // What a run may switch off on the target and how: session settings (which end with the session and
    // so need no restoring), the objects to switch one by one, the tables whose triggers the account may
    // not switch off ("table: reason"), and notes for the user on what stays on.
    struct TargetSwitchPlan {
        QStringList sessionOffSql;
        QStringList sessionOnSql;
        QList<TargetSwitch> switches;
        QStringList refusedTables;
        QStringList notes;
    };
    // Reads, on the target, the state of the triggers and constraints of these tables that the load would
    // otherwise set off or be stopped by, and plans switching them off and back. Raises DbError when the
    // catalogue cannot be read. Default: nothing to switch.
    virtual TargetSwitchPlan planTargetSwitches(db::Connection &connection, const QString &schema,
                                                const QStringList &tables) const;
    // A plain SQL script for the engine's own command-line client that runs these statements in order.
    // Default: each statement followed by ";" on its own line.
    virtual QString sqlScript(const QStringList &statements) const;

    virtual QStringList listViews(db::Connection &connection, const QString &schema) const = 0;
    // Default: the names of listViews with kind "VIEW".
    virtual QList<SchemaObject> listDetailedViews(db::Connection &connection, const QString &schema) const;
    virtual QStringList listSequences(db::Connection &connection, const QString &schema) const = 0;
    // Default: the names of listSequences with kind "SEQUENCE".
    virtual QList<SchemaObject> listDetailedSequences(db::Connection &connection, const QString &schema) const;
    virtual QStringList listTriggers(db::Connection &connection, const QString &schema) const = 0;
    // Default: the names of listTriggers with kind "TRIGGER".
    virtual QList<SchemaObject> listDetailedTriggers(db::Connection &connection, const QString &schema) const;
    virtual QStringList listProceduresAndFunctions(db::Connection &connection, const QString &schema) const = 0;
    // Default: the names of listProceduresAndFunctions with kind "ROUTINE".
    virtual QList<SchemaObject> listDetailedRoutines(db::Connection &connection, const QString &schema) const;

    // The object's native CREATE statement(s). A result that is null, blank or starts with "--" means
    // that no native DDL is available (see isMissingDdl).
    virtual QString extractObjectDdl(db::Connection &connection, const QString &schema, const QString &objectName,
                                     const QString &objectType) const = 0;
    // What each view, materialised view and routine of the schema needs to exist before it can be created:
    // object name (as the listings give it) -> names of the objects of the schema it uses. Default: nothing
    // known (the objects are then created in listing order, and what fails is tried again after the rest).
    virtual QHash<QString, QStringList> objectDependencies(db::Connection &connection, const QString &schema) const;
    // A session setting that the engine records with an object and that shapes what the object does (MySQL's
    // sql_mode of a routine or trigger). The copy sets it on the target around the object's CREATE and puts
    // the session's own value back afterwards.
    struct SessionSetting {
        QString name;
        QString value;
        bool operator==(const SessionSetting &) const = default;
    };
    // The settings the object was defined under. Default: none (the definition carries everything).
    virtual QList<SessionSetting> definitionSettings(db::Connection &connection, const QString &schema,
                                                     const QString &objectName, const QString &objectType) const;
    // The session's current value of a setting that definitionSettings gives. Default: null.
    virtual QString currentSessionSetting(db::Connection &connection, const QString &name) const;
    // The statement that gives the session the setting. Default: null (the engine has none to set).
    virtual QString sessionSettingSql(const SessionSetting &setting) const;

    // DDL of a separate function that a trigger calls and that must exist first; null when the engine
    // has no such thing. Default: null.
    virtual QString extractTriggerFunctionDdl(db::Connection &connection, const QString &schema,
                                              const QString &triggerName) const;

    // Where a schema name leads on the connection's server: the server as the engine itself names it (the
    // same text however the server was addressed: host name, IP address or socket), the database, and the
    // schema the name resolves to there (the connection's current one when the name is blank). Two equal
    // locations are one schema: whatever is written through one is read through the other.
    struct SchemaLocation {
        QString server;
        QString database;
        QString schema;
        bool operator==(const SchemaLocation &) const = default;
    };
    virtual SchemaLocation locateSchema(db::Connection &connection, const QString &schema) const = 0;
    // Whether the server has the schema (on MySQL: the database) as the program's SQL names it. A blank
    // name stands for the connection's current schema, which exists.
    virtual bool schemaExists(db::Connection &connection, const QString &schema) const = 0;
    // The statement that creates an empty schema of that name, or nothing where a schema is not created on
    // its own (an Oracle schema is a user). Default: "CREATE SCHEMA" with the quoted name.
    virtual std::optional<QString> getCreateSchemaSql(const QString &schema) const;
    // The names of the server's schemas (on MySQL: databases), to suggest when a name is not one of them.
    // Default: none known.
    virtual QStringList schemaNames(db::Connection &connection) const;
    // Why the table cannot be copied faithfully (a partitioned or inherited table, for one), or null when
    // it can. Default: null.
    virtual QString refusedTableReason(db::Connection &connection, const QString &schema,
                                       const QString &tableName) const;
    // The table's secondary indexes in the engine's own form, or nothing when the engine has none to give
    // (the indexes are then rebuilt from the table metadata). Default: nothing.
    virtual std::optional<QList<IndexDefinition>> extractIndexDdl(db::Connection &connection, const QString &schema,
                                                                  const QString &tableName) const;
    // The foreign keys whose child is the table. Default: none known.
    virtual QList<ForeignKey> extractForeignKeys(db::Connection &connection, const QString &schema,
                                                 const QString &tableName) const;
    // What extractObjectDdl (kind TABLE), refusedTableReason and extractIndexDdl give, for many tables at once
    // (exact names) where the engine reads them in a few catalogue queries, by table name; a definition may
    // leave a key that is cheaper to build over the loaded rows to the indexes (PostgreSQL's primary key of a
    // plain table), so the indexes of a table created from it are built once its rows are in. A table without
    // a ddl entry has no native definition, one without a reason entry is not refused, one without an
    // indexes entry has no secondary index.
    struct TableDefinitions {
        QHash<QString, QString> ddl;
        QHash<QString, QString> refusedReasons;
        QHash<QString, QList<IndexDefinition>> indexes;
    };
    // Nothing where the engine reads them table by table only. Default: nothing.
    virtual std::optional<TableDefinitions> extractTableDefinitions(db::Connection &connection, const QString &schema,
                                                                    const QStringList &tables) const;
    // The foreign keys of many child tables at once, by child table name; nothing where the engine reads
    // them table by table only. Default: nothing.
    virtual std::optional<QHash<QString, QList<ForeignKey>>>
    extractForeignKeysOf(db::Connection &connection, const QString &schema, const QStringList &tables) const;
    // Words placed between the column list and VALUES of the copy's INSERT, so that the source's values
    // also reach columns the target would otherwise fill itself (identity columns). Default: none.
    virtual QString insertOverrideClause() const { return {}; }
    // Whether the native table definition leaves the foreign keys out, so that the copy adds them after
    // the data (order and cycles then never matter). Default: false.
    virtual bool addsForeignKeysAfterData() const { return false; }
    // Predicates over the table's own rows (they may name what only the table has, not a column the copy
    // reads) that cut it by where its rows lie into at most `parts` ranges covering every row once, so that
    // several workers read one table at the same time, each its own part of it and no more. Empty where
    // the engine cannot read a part of a table that way (the copy then cuts by the integer key). Default:
    // empty.
    virtual QStringList physicalRowRanges(db::Connection &connection, const QString &schema, const QString &table,
                                          int parts) const {
        (void)connection;
        (void)schema;
        (void)table;
        (void)parts;
        return {};
    }
    // Whether the native table definition carries the table's secondary indexes, so that a table created
    // from it needs none recreated. Default: false.
    virtual bool nativeTableDdlCarriesIndexes() const { return false; }
    // Whether several statements sent as one text in auto-commit mode run as one transaction: either all
    // take effect or none does. Definitions can then be sent several at a time and, when one of them
    // fails, sent again one by one without anything left over. Default: false.
    virtual bool runsStatementTextAsOneTransaction() const { return false; }
    // Whether a loaded table's indexes may be built on a second session of the target while the run's
    // session loads the next table (the build locks only its own table). Default: false.
    virtual bool buildsIndexesBesideTheLoad() const { return false; }

    // What each relation of the schema is, by exact name: "TABLE" for a table rows can be written to,
    // otherwise the kind ("VIEW", "MATERIALIZED VIEW", "SEQUENCE", "FOREIGN TABLE", ...). Nothing where the
    // engine cannot tell in one query. Default: nothing.
    virtual std::optional<QHash<QString, QString>> listRelationKinds(db::Connection &connection,
                                                                     const QString &schema) const;
    // The objects outside the tables (exact names, all in the schema) that rest on them: emptying them
    // (`dropping` false) concerns the foreign keys of other tables that reference them, directly or through
    // tables a cascade would empty too; dropping them also concerns the views over them (and over those
    // views). Nothing where the engine cannot tell. Default: nothing.
    virtual std::optional<QList<Dependent>> listDependents(db::Connection &connection, const QString &schema,
                                                           const QStringList &tables, bool dropping) const;

    // ---- What the copy of schema objects and tables needs to know of the target engine ----

    // How the engine takes a new definition of a routine, view or trigger over one of the same name.
    struct ObjectReplacement {
        // The old object is dropped first ("DROP ... IF EXISTS"); otherwise the definition is written as
        // CREATE OR REPLACE.
        bool dropsFirst = false;
        // The session is switched to the target schema (a database) before a routine or view is created,
        // since the engine resolves the names inside its body there.
        bool selectsSchemaFirst = false;
        // The engine has no materialised views: they are created as plain views.
        bool materializedViewsAsPlainViews = false;
        // From this server major version on a trigger is written CREATE OR REPLACE TRIGGER (plain CREATE
        // before it); 0 leaves the trigger's text as the cleaner gives it.
        int replaceTriggerSinceVersion = 0;
    };
    // The session statement that switches the foreign-key checks on or off for the whole session; null
    // where the engine has none (its keys are switched one by one). Default: null.
    virtual QString sessionForeignKeyChecksSql(bool on) const;
    // Default: CREATE OR REPLACE, materialised views kept, triggers as cleaned.
    virtual ObjectReplacement objectReplacement() const { return {}; }
    // The statement that drops the materialised view (qualified name) when it exists and does nothing
    // otherwise; null where the engine has none. Default: null.
    virtual QString dropMaterializedViewIfExistsSql(const QString &qualifiedName) const;
    // Whether a schema is a database of the server (MySQL): a blank schema then stands for the
    // connection's current database, and catalogue lookups may need the name as their catalogue argument.
    // Default: false.
    virtual bool schemaIsDatabase() const { return false; }
    // The words of a generated CREATE INDEX between "CREATE [UNIQUE]" and "ON". Default: "INDEX" and the
    // qualified index name.
    virtual QString indexTargetClause(const QString &schema, const QString &indexName) const;
    // The catalogue query that names the table's generated (virtual, stored or computed) columns, so that
    // the insert leaves them out. Nothing where the engine cannot tell. Default: nothing.
    struct GeneratedColumnsQuery {
        enum class NameCase { Unchanged, Upper, Lower };
        QString sql;          // two text parameters: schema, table
        NameCase nameCase;    // how both parameters are transformed first
        QString resultColumn; // the column holding a generated column's name
        QString detectedLine; // information line; %1 table, %2 column
        QString failureLine;  // debug line on an error; %1 table, %2 message (either may be left out)
    };
    virtual std::optional<GeneratedColumnsQuery> generatedColumnsQuery() const { return std::nullopt; }
    // The statement that makes the schema the session's current one, for a script whose definitions name
    // their objects without a schema (MySQL's own definitions do); null where the definitions name it
    // themselves. Default: null.
    virtual QString useSchemaSql(const QString &schema) const;
    // How the engine reads a string literal: a doubled quote for a quote and a backslash as itself
    // (Standard); the same except in E'...' strings, where a backslash escapes (EscapeStrings); with or
    // without backslash escapes as the server's mode says (BackslashEscapes). Default: Standard.
    enum class LiteralReading { Standard, EscapeStrings, BackslashEscapes };
    virtual LiteralReading literalReading() const { return LiteralReading::Standard; }
    // Whether the engine's command-line client needs a DELIMITER pair around a routine or trigger body,
    // whose inner ";" would otherwise end the statement early. Default: false.
    virtual bool scriptDelimitsBodies() const { return false; }
    // Whether character column lengths are counted in bytes or characters as the session chooses (Oracle's
    // NLS_LENGTH_SEMANTICS), so that a run can write them in the semantics the user picks. Default: false.
    virtual bool hasCharacterLengthSemantics() const { return false; }
    // The words of the queries that follow foreign keys (recursive WITH, casts, cycle clause).
    virtual const KeyFollowingSyntax &keyFollowingSyntax() const = 0;
    // Whether the engine's accounts can be held read-only only by their grants, never by the session
    // itself, so a user is told to use an account with read rights only. Default: false.
    virtual bool readOnlyOnlyByGrants() const { return false; }

    // Whether a result of extractObjectDdl stands for "no native DDL": null, blank or starting with "--".
    static bool isMissingDdl(const QString &ddl);
};

} // namespace palvorenth
