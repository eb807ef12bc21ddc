/*
 * Supplies the name and type cells of an object list and its rows' starting selection. setRows
 * replaces the rows and the inherited selection flags together; cellData and types then read the
 * rows. Flag n belongs to row n, so both lists must change within one reset.
 */
#include "ui/wizard/ObjectListModel.h"

#include "ui/style/FontRegistry.h"

#include <QFont>
#include <QSet>
#include <algorithm>

namespace palvorenth::ui {

ObjectListModel::ObjectListModel(QObject *parent)
    : SchemaRowModel({QStringLiteral("schema.col.index"), QStringLiteral("schema.col.select"),
                      QStringLiteral("schema.col.object_name"), QStringLiteral("schema.col.object_type")},
                     parent) {}

void ObjectListModel::setRows(const QList<Row> &rows) {
    beginResetModel();
    m_rows = rows;
    m_selected.clear();
    for (const Row &row : rows) {
        m_selected.append(row.selected);
    }
    endResetModel();
    // Sent after the reset has ended, so listeners read the new rows and flags.
    emit selectionChanged();
}

QStringList ObjectListModel::types() const {
    QSet<QString> seen;
    QStringList types;
    for (const Row &row : m_rows) {
        // Trimming only tests for blankness; texts are compared as stored, so "VIEW" and "view"
        // give two entries.
        if (!row.type.trimmed().isEmpty() && !seen.contains(row.type)) {
            seen.insert(row.type);
            types.append(row.type);
        }
    }
    std::sort(types.begin(), types.end());
    return types;
}

QVariant ObjectListModel::cellData(int row, int column, int role) const {
    const Row &item = m_rows.at(row);
    // TYPE_ROLE follows the column as well: on Name it returns the name, so a type must be read
    // from the Type column.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == SORT_ROLE || role == TYPE_ROLE) {
        if (column == Name) {
            return item.name;
        }
        if (column == Type) {
            return item.type;
        }
        return {};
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

} // namespace palvorenth::ui
