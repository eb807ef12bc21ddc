#pragma once

#include "metadata/TableMetadata.h"
#include "ui/wizard/SchemaRowModel.h"

#include <QHash>

namespace palvorenth::ui {

// The table rows of the schema step: each row's metadata, shown as name, row estimate, column count,
// primary key and the tables its foreign keys reference.
class TableListModel : public SchemaRowModel {
    Q_OBJECT
public:
    enum Column { Number, Select, Name, Rows, Columns, PrimaryKey, ForeignKeys, ColumnCount };

    explicit TableListModel(QObject *parent = nullptr);

    QString rowName(int row) const override { return m_tables.at(row).getTableName(); }
    const TableMetadata &table(int row) const { return m_tables.at(row); }
    const QList<TableMetadata> &tables() const { return m_tables; }
    QList<TableMetadata> selectedTables() const;
    // The row of the table with exactly that name, or -1.
    int rowOf(const QString &tableName) const;

    void append(const TableMetadata &table, bool selected);
    // Puts newer metadata of a listed table in place (same name); the selection stays. Unknown tables are
    // ignored.
    void replace(const TableMetadata &table);
    void clear();

    // The estimate as shown: digits grouped by thousands with a comma, whatever the language.
    static QString formatEstimate(qint64 rows);

protected:
    QVariant cellData(int row, int column, int role) const override;

private:
    QList<TableMetadata> m_tables;
    // Name -> row, so that thousands of announced tables are checked for repeats without a scan each.
    QHash<QString, int> m_rowsByName;
};

} // namespace palvorenth::ui
