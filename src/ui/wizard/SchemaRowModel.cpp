/*
 * Keeps one selected flag per row and serves it to item views as a check box column, leaving the
 * other columns to a subclass through cellData and rowName. A click arrives in setData and ends in
 * setSelected, while bulk edits go through changeSelection or reselect. These paths write
 * m_selected first and then emit dataChanged followed by selectionChanged, so a listener that
 * counts rows sees the new flags.
 */
#include "ui/wizard/SchemaRowModel.h"

#include "i18n/I18n.h"

#include <algorithm>

namespace palvorenth::ui {

SchemaRowModel::SchemaRowModel(QStringList headerKeys, QObject *parent)
    : QAbstractTableModel(parent), m_headerKeys(std::move(headerKeys)) {
    // Header texts are looked up whenever a view asks for them, so after a language switch this
    // signal is enough to make views ask again.
    connect(I18n::localeProperty(), &LocaleNotifier::localeChanged, this,
            [this] { emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1); });
}

int SchemaRowModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_selected.size());
}

int SchemaRowModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_headerKeys.size());
}

QVariant SchemaRowModel::data(const QModelIndex &index, int role) const {
    // An index can outlive its row when the list shrinks, so the row is checked besides validity.
    if (!index.isValid() || index.row() >= m_selected.size()) {
        return {};
    }
    if (index.column() == SELECT_COLUMN) {
        if (role == Qt::CheckStateRole) {
            return m_selected.at(index.row()) ? Qt::Checked : Qt::Unchecked;
        }
        if (role == SORT_ROLE) {
            return m_selected.at(index.row()) ? 1 : 0;
        }
        return {};
    }
    return cellData(index.row(), index.column(), role);
}

bool SchemaRowModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid() || index.column() != SELECT_COLUMN || role != Qt::CheckStateRole) {
        return false;
    }
    // Qt::PartiallyChecked counts as not selected. The caller gets true even when the flag already
    // had this value.
    setSelected(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags SchemaRowModel::flags(const QModelIndex &index) const {
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == SELECT_COLUMN) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

QVariant SchemaRowModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_headerKeys.size()) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role == Qt::DisplayRole) {
        return I18n::get(m_headerKeys.at(section));
    }
    return {};
}

void SchemaRowModel::setSelected(int row, bool selected) {
    // An unchanged flag emits nothing, so a listener that sets flags in reply cannot loop.
    if (row < 0 || row >= m_selected.size() || m_selected.at(row) == selected) {
        return;
    }
    m_selected[row] = selected;
    const QModelIndex cell = index(row, SELECT_COLUMN);
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
    emit selectionChanged();
}

void SchemaRowModel::changeSelection(const QList<int> &rows, const std::function<bool(bool)> &change) {
    int first = -1;
    int last = -1;
    for (const int row : rows) {
        if (row < 0 || row >= m_selected.size()) {
            continue;
        }
        const bool next = change(m_selected.at(row));
        if (next == m_selected.at(row)) {
            continue;
        }
        m_selected[row] = next;
        // One range spans the changed rows: changes in rows 7, 2 and 5 give first 2 and last 7,
        // and unchanged rows in between are announced too. A row listed twice passes through
        // change again with its new flag.
        first = first < 0 ? row : std::min(first, row);
        last = std::max(last, row);
    }
    if (first >= 0) {
        emit dataChanged(index(first, SELECT_COLUMN), index(last, SELECT_COLUMN), {Qt::CheckStateRole});
        emit selectionChanged();
    }
}

void SchemaRowModel::reselect(const std::function<bool(const QString &)> &isSelected) {
    bool changed = false;
    for (int row = 0; row < m_selected.size(); ++row) {
        const bool next = isSelected(rowName(row));
        changed = changed || next != m_selected.at(row);
        m_selected[row] = next;
    }
    if (changed) {
        // The whole column is announced even for a single changed flag. An empty list never sets
        // changed, so no index for row -1 is built.
        emit dataChanged(index(0, SELECT_COLUMN), index(rowCount() - 1, SELECT_COLUMN), {Qt::CheckStateRole});
        emit selectionChanged();
    }
}

int SchemaRowModel::selectedCount() const {
    return static_cast<int>(std::count(m_selected.begin(), m_selected.end(), true));
}

QStringList SchemaRowModel::selectedNames() const {
    QStringList names;
    for (int row = 0; row < m_selected.size(); ++row) {
        if (m_selected.at(row)) {
            names.append(rowName(row));
        }
    }
    return names;
}

} // namespace palvorenth::ui
