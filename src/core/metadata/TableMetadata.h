#pragma once

#include "metadata/ColumnMetadata.h"
#include "metadata/ForeignKeyConstraint.h"
#include "metadata/IndexMetadata.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace palvorenth {

// Everything the program knows about one source table: columns, primary key, foreign-key references,
// secondary indexes and a row estimate. A null schema stands for an absent one.
class TableMetadata {
public:
    // Foreign-key column → referenced table, in insertion order; one entry per column.
    using ForeignKeyReferences = QList<std::pair<QString, QString>>;

    TableMetadata() = default;
    TableMetadata(const QString &schema, const QString &tableName);

    const QString &getSchema() const { return m_schema; }
    void setSchema(const QString &value) { m_schema = value; }
    const QString &getTableName() const { return m_tableName; }
    void setTableName(const QString &value) { m_tableName = value; }
    // From statistics; never negative (a negative value is stored as 0).
    qint64 getEstimatedRowCount() const { return m_estimatedRowCount; }
    void setEstimatedRowCount(qint64 value) { m_estimatedRowCount = value < 0 ? 0 : value; }

    const QList<ColumnMetadata> &getColumns() const { return m_columns; }
    QList<ColumnMetadata> &columns() { return m_columns; }
    void setColumns(const QList<ColumnMetadata> &value) { m_columns = value; }
    void addColumn(const ColumnMetadata &column) { m_columns.append(column); }
    QStringList getColumnNames() const;

    const QStringList &getPrimaryKeys() const { return m_primaryKeys; }
    // Whether the index is the one behind the primary key (its columns, or a name the engines give such an
    // index: PRIMARY, *_pkey, PK_*), which a table definition with its primary key already creates.
    bool isPrimaryKeyIndex(const IndexMetadata &index) const;
    void setPrimaryKeys(const QStringList &value) { m_primaryKeys = value; }
    void addPrimaryKey(const QString &columnName) { m_primaryKeys.append(columnName); }

    const ForeignKeyReferences &getForeignKeyReferences() const { return m_foreignKeyReferences; }
    void setForeignKeyReferences(const ForeignKeyReferences &value);
    // Enters or replaces (in its place) the referenced table of a foreign-key column.
    void putForeignKeyReference(const QString &columnName, const QString &referencedTable);
    // The referenced table of a column (exact name), or a null QString.
    QString getReferencedTable(const QString &columnName) const;

    // The table's foreign keys, whole (several columns each where the key has several), in catalogue order.
    const QList<ForeignKeyConstraint> &getForeignKeys() const { return m_foreignKeys; }
    void setForeignKeys(const QList<ForeignKeyConstraint> &value) { m_foreignKeys = value; }
    // Adds one column pair of the key `name` (a new key at its first pair); pairs come in key order.
    void addForeignKeyColumn(const QString &name, const QString &column, const QString &referencedTable,
                             const QString &referencedColumn);

    // The tables this one is a partition or an inheriting child of (PostgreSQL), in the schema; they are
    // created before it. Empty for every other table.
    const QStringList &getParentTables() const { return m_parentTables; }
    void setParentTables(const QStringList &value) { m_parentTables = value; }

    const QList<IndexMetadata> &getIndexes() const { return m_indexes; }
    QList<IndexMetadata> &indexes() { return m_indexes; }
    void setIndexes(const QList<IndexMetadata> &value) { m_indexes = value; }
    void addIndex(const IndexMetadata &index) { m_indexes.append(index); }

    // The first column whose trimmed, upper-cased name equals the given one trimmed and upper-cased;
    // nullptr when there is none or the name is null. Valid until the columns change.
    const ColumnMetadata *findColumn(const QString &name) const;
    bool hasColumn(const QString &name) const { return findColumn(name) != nullptr; }

    // "schema.table" when the schema is present and not blank (schema trimmed), else the table name.
    QString getFullQualifiedName() const;
    QString toString() const { return getFullQualifiedName(); }

    // Identity is schema and table name, compared exactly (absent equals absent only).
    bool operator==(const TableMetadata &other) const;
    bool operator!=(const TableMetadata &other) const { return !(*this == other); }

private:
    QString m_schema;
    QString m_tableName;
    qint64 m_estimatedRowCount = 0;
    QList<ColumnMetadata> m_columns;
    QStringList m_primaryKeys;
    ForeignKeyReferences m_foreignKeyReferences;
    QList<ForeignKeyConstraint> m_foreignKeys;
    QStringList m_parentTables;
    QList<IndexMetadata> m_indexes;
};

size_t qHash(const TableMetadata &table, size_t seed = 0) noexcept;

} // namespace palvorenth

template <> struct std::hash<palvorenth::TableMetadata> {
    size_t operator()(const palvorenth::TableMetadata &table) const noexcept { return palvorenth::qHash(table); }
};
