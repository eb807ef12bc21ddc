#pragma once

#include <QString>
#include <QStringList>

namespace palvorenth {

// One secondary index of a table, with its key columns in key order.
class IndexMetadata {
public:
    IndexMetadata() = default;
    IndexMetadata(const QString &name, const QString &tableName, bool unique);

    const QString &getName() const { return m_name; }
    void setName(const QString &value) { m_name = value; }
    const QString &getTableName() const { return m_tableName; }
    void setTableName(const QString &value) { m_tableName = value; }
    bool isUnique() const { return m_unique; }
    void setUnique(bool value) { m_unique = value; }
    const QStringList &getColumns() const { return m_columns; }
    void setColumns(const QStringList &value) { m_columns = value; }

    // Appends the name as the catalogue spells it; a null or blank name is ignored.
    void addColumn(const QString &columnName);

    bool operator==(const IndexMetadata &) const = default;

private:
    QString m_name;
    QString m_tableName;
    bool m_unique = false;
    QStringList m_columns;
};

} // namespace palvorenth
