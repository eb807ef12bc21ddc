/*
 * Holds the fetched tables as model rows and turns their metadata into cell values. The tables,
 * their selection flags and a name-to-row map run in parallel: position n in the first two
 * describes row n, and the map leads from a table name back to n. Rows are appended at the end or
 * cleared all at once, never moved, so the stored row numbers stay valid. Metadata can be swapped
 * in place later without touching the selection.
 */
#include "ui/wizard/TableListModel.h"

#include "ui/style/FontRegistry.h"

#include <QFont>
#include <QLocale>
#include <QSet>

namespace palvorenth::ui {

namespace {

// The list keeps the order of first appearance and the set only answers whether a name was seen,
// so references to A, B and A give A, B.
QStringList referencedTables(const TableMetadata &table) {
    QStringList names;
    QSet<QString> seen;
    for (const auto &[column, referenced] : table.getForeignKeyReferences()) {
        Q_UNUSED(column);
        if (!seen.contains(referenced)) {
            seen.insert(referenced);
            names.append(referenced);
        }
    }
    return names;
}

} // namespace

TableListModel::TableListModel(QObject *parent)
    : SchemaRowModel({QStringLiteral("schema.col.index"), QStringLiteral("schema.col.select"),
                      QStringLiteral("schema.col.table_name"), QStringLiteral("schema.col.rows"),
                      QStringLiteral("schema.col.columns"), QStringLiteral("schema.col.pk"),
                      QStringLiteral("schema.col.fk")},
                     parent) {}

QString TableListModel::formatEstimate(qint64 rows) {
    // Grouped the same way in every language: the Thai locale would otherwise be free to pick its own digits.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(rows);
}

QVariant TableListModel::cellData(int row, int column, int role) const {
    const TableMetadata &table = m_tables.at(row);
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == SORT_ROLE) {
        switch (column) {
        case Name:
            return table.getTableName();
        case Rows:
            // Sorting needs the raw number: as text, "1,000" would come before "999".
            return role == SORT_ROLE ? QVariant(table.getEstimatedRowCount())
                                     : QVariant(formatEstimate(table.getEstimatedRowCount()));
        case Columns:
            return role == SORT_ROLE ? QVariant(static_cast<int>(table.getColumns().size()))
                                     : QVariant(QString::number(table.getColumns().size()));
        case PrimaryKey:
            return table.getPrimaryKeys().join(QStringLiteral(", "));
        case ForeignKeys:
            return referencedTables(table).join(QStringLiteral(", "));
        default:
            return {};
        }
    }
    if (role == Qt::TextAlignmentRole && (column == Rows || column == Columns)) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (role == Qt::FontRole && column == Name) {
        // The whole monospaced list, Thai faces included: a Thai name falls back to one of ours, not to
        // whatever small face the system offers.
        QFont font;
        font.setFamilies(FontRegistry::monoFamilies());
        font.setStyleHint(QFont::Monospace);
        font.setBold(true);
        return font;
    }
    return {};
}

QList<TableMetadata> TableListModel::selectedTables() const {
    QList<TableMetadata> tables;
    for (int row = 0; row < m_tables.size(); ++row) {
        if (m_selected.at(row)) {
            tables.append(m_tables.at(row));
        }
    }
    return tables;
}

int TableListModel::rowOf(const QString &tableName) const {
    return m_rowsByName.value(tableName, -1);
}

// The size before the append is the new row's index. All three containers must grow between the
// begin and end calls, since views may read the row as soon as the insertion ends.
void TableListModel::append(const TableMetadata &table, bool selected) {
    const int row = static_cast<int>(m_tables.size());
    beginInsertRows({}, row, row);
    m_tables.append(table);
    m_selected.append(selected);
    m_rowsByName.insert(table.getTableName(), row);
    endInsertRows();
}

// The lookup goes by name, so the row keeps its place, its flag and its map entry; a table that
// isn't listed is ignored.
void TableListModel::replace(const TableMetadata &table) {
    const int row = rowOf(table.getTableName());
    if (row < 0) {
        return;
    }
    m_tables[row] = table;
    emit dataChanged(index(row, Name), index(row, ForeignKeys));
}

// An already empty model sends neither a reset nor selectionChanged. Otherwise the signal follows
// the reset, so listeners that count the selection find it empty.
void TableListModel::clear() {
    if (m_tables.isEmpty()) {
        return;
    }
    beginResetModel();
    m_tables.clear();
    m_selected.clear();
    m_rowsByName.clear();
    endResetModel();
    emit selectionChanged();
}

} // namespace palvorenth::ui
