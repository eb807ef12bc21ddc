/*
 * Holds what is known of one table and answers lookups on its columns, keys and identity. Foreign
 * keys are kept in two independent forms: whole constraints, built up column by column, and a flat
 * list that maps a column to one referenced table. Filling one does not fill the other.
 */
#include "metadata/TableMetadata.h"

namespace palvorenth {

// Equal columns must also be in the same order. The name is checked even when the key columns are
// known but differ, so an index called PK_X counts whatever it covers.
bool TableMetadata::isPrimaryKeyIndex(const IndexMetadata &index) const {
    if (!m_primaryKeys.isEmpty() && index.getColumns() == m_primaryKeys)
        return true;
    const QString lower = index.getName().toLower();
    return lower == QLatin1String("primary") || lower.endsWith(QLatin1String("_pkey")) ||
           lower.startsWith(QLatin1String("pk_"));
}

TableMetadata::TableMetadata(const QString &schema, const QString &tableName)
    : m_schema(schema), m_tableName(tableName) {}

QStringList TableMetadata::getColumnNames() const {
    QStringList names;
    names.reserve(m_columns.size());
    for (const ColumnMetadata &column : m_columns) {
        names.append(column.getName());
    }
    return names;
}

// Going through putForeignKeyReference keeps one entry per column; for a repeated column the last
// table wins.
void TableMetadata::setForeignKeyReferences(const ForeignKeyReferences &value) {
    m_foreignKeyReferences.clear();
    for (const auto &[column, table] : value) {
        putForeignKeyReference(column, table);
    }
}

// Call once per column, in key order: adding a to x and then b to y under one name and table gives
// columns {a, b} and referencedColumns {x, y}, paired by position.
void TableMetadata::addForeignKeyColumn(const QString &name, const QString &column, const QString &referencedTable,
                                        const QString &referencedColumn) {
    for (ForeignKeyConstraint &key : m_foreignKeys) {
        if (key.name == name && key.referencedTable == referencedTable) {
            key.columns.append(column);
            key.referencedColumns.append(referencedColumn);
            return;
        }
    }
    m_foreignKeys.append(ForeignKeyConstraint{name, {column}, referencedTable, {referencedColumn}});
}

void TableMetadata::putForeignKeyReference(const QString &columnName, const QString &referencedTable) {
    for (auto &entry : m_foreignKeyReferences) {
        if (entry.first == columnName) {
            entry.second = referencedTable;
            return;
        }
    }
    m_foreignKeyReferences.append({columnName, referencedTable});
}

QString TableMetadata::getReferencedTable(const QString &columnName) const {
    for (const auto &[column, table] : m_foreignKeyReferences) {
        if (column == columnName) {
            return table;
        }
    }
    return {};
}

// Returns the first match in column order, ignoring case and outer blanks. The pointer leads into
// m_columns and must not outlive a change to that list.
const ColumnMetadata *TableMetadata::findColumn(const QString &name) const {
    if (name.isNull()) {
        return nullptr;
    }
    const QString wanted = name.trimmed().toUpper();
    for (const ColumnMetadata &column : m_columns) {
        if (column.getName().trimmed().toUpper() == wanted) {
            return &column;
        }
    }
    return nullptr;
}

QString TableMetadata::getFullQualifiedName() const {
    const QString schema = m_schema.trimmed();
    if (!schema.isEmpty()) {
        return schema + QLatin1Char('.') + m_tableName;
    }
    return m_tableName;
}

namespace {
// QString's == treats null and empty as equal, so nullness is compared separately.
bool sameText(const QString &a, const QString &b) {
    return a.isNull() == b.isNull() && a == b;
}
} // namespace

bool TableMetadata::operator==(const TableMetadata &other) const {
    return sameText(m_schema, other.m_schema) && sameText(m_tableName, other.m_tableName);
}

// Uses the same two fields as operator==, so equal tables hash alike, as QSet and QHash require.
size_t qHash(const TableMetadata &table, size_t seed) noexcept {
    return qHashMulti(seed, table.getSchema(), table.getTableName());
}

} // namespace palvorenth
