#pragma once

#include "database/common/dialect/BaseDialect.h"
#include "database/oracle/rule/OracleKeyFollowingSyntax.h"

#include <QMutex>

namespace palvorenth {

// The dialect for Oracle. Names are written bare only when Oracle reads them back unchanged (upper
// case, starting with a letter, not a reserved word); everything else is double-quoted.
class OracleDialect : public BaseDialect {
public:
    const KeyFollowingSyntax &keyFollowingSyntax() const override { return ORACLE_KEY_FOLLOWING_SYNTAX; }
    OracleDialect();

    DatabaseType getDatabaseType() const override { return DatabaseType::ORACLE; }
    QString quoteIdentifier(const QString &identifier) const override;
    // A PL/SQL block that drops the materialised view and ignores its absence.
    QString dropMaterializedViewIfExistsSql(const QString &qualifiedName) const override;
    // Virtual columns from ALL_TAB_COLS (names in upper case).
    std::optional<GeneratedColumnsQuery> generatedColumnsQuery() const override;
    // NLS_LENGTH_SEMANTICS: BYTE or CHAR.
    bool hasCharacterLengthSemantics() const override { return true; }
    // A read-only transaction lasts one transaction only: the login's rights keep a source safe.
    bool readOnlyOnlyByGrants() const override { return true; }
    // The server, database and schema the name leads to (see DatabaseDialect).
    SchemaLocation locateSchema(db::Connection &connection, const QString &schema) const override;
    bool schemaExists(db::Connection &connection, const QString &schema) const override;
    // An Oracle schema is a user, made with its password and rights by the DBA.
    std::optional<QString> getCreateSchemaSql(const QString &) const override { return std::nullopt; }
    // Oracle folds a bare schema to upper case and every dictionary query binds the upper-cased owner,
    // so the schema a user typed is upper-cased before it is quoted.
    QString qualify(const QString &schema, const QString &name) const override;

    QString getTruncateTableSql(const QString &schema, const QString &tableName) const override;
    QString getDropTableSql(const QString &schema, const QString &tableName) const override;

    // Each enabled foreign key and trigger of the tables, disabled by name and enabled again as it was: a
    // validated key ENABLE VALIDATE (and, when rows without a parent came in, ENABLE NOVALIDATE), one
    // that was not validated ENABLE NOVALIDATE; what was disabled stays disabled.
    TargetSwitchPlan planTargetSwitches(db::Connection &connection, const QString &schema,
                                        const QStringList &tables) const override;
    void disableConstraintsAndTriggers(db::Connection &connection, const QString &schema,
                                       const QList<TableMetadata> &tables) const override;
    void enableConstraintsAndTriggers(db::Connection &connection, const QString &schema,
                                      const QList<TableMetadata> &tables) const override;

    // Views, then materialised views (a materialised view takes the place of a same-named view).
    QList<SchemaObject> listDetailedViews(db::Connection &connection, const QString &schema) const override;
    QStringList listViews(db::Connection &connection, const QString &schema) const override;
    QStringList listSequences(db::Connection &connection, const QString &schema) const override;
    QStringList listTriggers(db::Connection &connection, const QString &schema) const override;
    // Procedures, functions, packages, Java sources and types; bodies come with their specifications.
    QList<SchemaObject> listDetailedRoutines(db::Connection &connection, const QString &schema) const override;
    QStringList listProceduresAndFunctions(db::Connection &connection, const QString &schema) const override;

    // DBMS_METADATA first, then ALL_SOURCE for stored code; every text comes back with its characters
    // repaired for the database character set and cleaned. Never fails for lack of DDL: the last resort
    // is the "not extracted" text.
    QString extractObjectDdl(db::Connection &connection, const QString &schema, const QString &objectName,
                             const QString &objectType) const override;

    // The database character set, read once from the first connection that can tell it; null until then.
    QString databaseCharset(db::Connection &connection) const;

    // Whether the name can stand without quotes and still mean exactly itself: upper-case ASCII letters,
    // digits, "_", "#" and "$", starting with a letter, and not a reserved word.
    static bool isBareIdentifier(const QString &name);
    // Oracle's reserved words (upper case), which are never valid as bare names.
    static bool isReservedWord(const QString &upperName);

private:
    QString fetchMetadataDdl(db::Connection &connection, const QString &owner, const QString &name,
                             const QString &metadataKind) const;
    QString fetchMetadataDdlEitherCase(db::Connection &connection, const QString &owner, const QString &name,
                                       const QString &metadataKind) const;
    QString javaSourceText(db::Connection &connection, const QString &owner, const QString &name) const;
    QString allSourceText(db::Connection &connection, const QString &owner, const QString &name,
                          const QString &kind) const;
    QString detectKind(db::Connection &connection, const QString &owner, const QString &name,
                       const QString &kind) const;

    void switchConstraintsAndTriggers(db::Connection &connection, const QString &schema,
                                      const QList<TableMetadata> &tables, bool enable) const;

    mutable QMutex m_lock;
    mutable QString m_databaseCharset;
};

} // namespace palvorenth
