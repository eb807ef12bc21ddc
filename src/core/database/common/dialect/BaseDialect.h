#pragma once

#include "database/common/dialect/DatabaseDialect.h"

#include <QLoggingCategory>

namespace palvorenth {

// What every engine's dialect shares: the generic CREATE TABLE / CREATE INDEX / DROP INDEX generators,
// the type mapping, empty object listings, the "not extracted" DDL text and the runner for batches of
// management statements. Each engine dialect derives from it.
class BaseDialect : public DatabaseDialect {
public:
    QString generateCreateTableDdl(const TableMetadata &table, const QString &targetSchema) const override;
    QStringList generateCreateIndexDdl(const TableMetadata &table, const QString &targetSchema) const override;
    QString getDropIndexSql(const QString &schema, const QString &indexName, const QString &tableName) const override;

    QStringList listViews(db::Connection &connection, const QString &schema) const override;
    QStringList listSequences(db::Connection &connection, const QString &schema) const override;
    QStringList listTriggers(db::Connection &connection, const QString &schema) const override;
    QStringList listProceduresAndFunctions(db::Connection &connection, const QString &schema) const override;

    // "-- DDL not extracted for <type> <name>", which every caller reads as "no native DDL".
    QString extractObjectDdl(db::Connection &connection, const QString &schema, const QString &objectName,
                             const QString &objectType) const override;

    // The column's type as written into generated CREATE TABLE statements.
    virtual QString mapColumnType(const ColumnMetadata &column) const;

    // How CREATE INDEX names the new index. Oracle takes "schema.index"; the engines that always create an
    // index in its table's schema reject a qualified name and override this with the bare quoted name.
    virtual QString createIndexName(const QString &schema, const QString &indexName) const;
    // "INDEX" and createIndexName.
    QString indexTargetClause(const QString &schema, const QString &indexName) const override;

    // How a generated CREATE TABLE writes a computed column: with its type and "AS (expr)" (Oracle,
    // MySQL), with its type and "GENERATED ALWAYS AS (expr) STORED" (PostgreSQL), or as "name AS expr"
    // alone, without type or nullability (SQL Server).
    enum class ComputedColumnForm { TypedAs, TypedGeneratedStored, UntypedAs };
    virtual ComputedColumnForm computedColumnForm() const { return ComputedColumnForm::TypedAs; }

    // Runs every statement in order on one statement object of the connection. A statement the database
    // rejects is logged as a warning and skipped; only failing to create the statement object raises.
    void executeStatements(db::Connection &connection, const QStringList &statements) const;

    // The "not extracted" text for an object type and name as given.
    static QString notExtractedDdl(const QString &objectType, const QString &objectName);
    // Whether a column counts as computed: its flag, or a default that reads like a generation expression.
    static bool isVirtual(const ColumnMetadata &column);
    // The upper-cased type name without its parenthesised part (first "(" to last ")"), trimmed.
    static QString baseTypeName(const QString &typeName);

protected:
    // categoryName must outlive the dialect (a string literal): "palvorenth.dialect.<ConcreteClass>".
    explicit BaseDialect(const char *categoryName);

    const QLoggingCategory &log() const { return m_log; }

    // The text between the quote characters, every closing quote character inside it doubled, so the
    // name can never end the quotes early.
    static QString wrapQuoted(const QString &text, QChar open, QChar close);
    // The trimmed name as it stands when the engine takes it bare, otherwise in double quotes (inner
    // double quotes doubled); the empty text for a null name.
    static QString doubleQuotedUnlessBare(const QString &identifier, bool (*isBare)(const QString &));

    // Runs a prepared query with the texts bound in order (a null text is bound as NULL) and gives every
    // row's values as texts, a NULL value as a null QString. Database errors propagate.
    static QList<QStringList> queryRows(db::Connection &connection, const QString &sql,
                                        const QStringList &parameters = {});
    // The first column of every row of queryRows.
    static QStringList queryColumn(db::Connection &connection, const QString &sql, const QStringList &parameters = {});
    // Puts each name with the kind into the list: in the place of a same-named object, else at the end.
    static void putInPlace(QList<SchemaObject> &objects, const QStringList &names, const QString &kind);
    // The objects' names in order.
    static QStringList namesOf(const QList<SchemaObject> &objects);
    // The first row's first value, or a null QString when there is no row.
    static QString queryFirstValue(db::Connection &connection, const QString &sql, const QStringList &parameters = {});

private:
    QString columnDefinition(const ColumnMetadata &column) const;

    QLoggingCategory m_log;
};

} // namespace palvorenth
