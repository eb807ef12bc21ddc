/*
 * Holds an editable list of filter conditions in memory and presents it to Qt views as a flat
 * table. Conditions enter and leave as rule objects through the Item conversions, while the row
 * operations change m_items and send the matching model signals, so attached views stay in step.
 * Inserting, removing and moving leave the stored priorities alone; renumber() has to follow when
 * they should match the row order again.
 */
#include "ui/wizard/RuleConditionModel.h"

#include "i18n/I18n.h"

namespace palvorenth::ui {

RuleConditionModel::Item RuleConditionModel::Item::fromModel(const RuleCondition &condition) {
    Item item;
    item.enabled = condition.isEnabled();
    item.columnName = condition.getColumnName();
    item.op = condition.getOperator();
    item.value = condition.getValue();
    item.priority = condition.getPriority();
    return item;
}

// The constructor takes no enabled flag, so it is set afterwards; without that step a switched-off
// row would lose its state on the way back.
RuleCondition RuleConditionModel::Item::toModel() const {
    RuleCondition condition(columnName, op, value, priority);
    condition.setEnabled(enabled);
    return condition;
}

// Header texts are looked up on each headerData() call, so announcing all sections as changed is
// enough to make views fetch them in the new language.
RuleConditionModel::RuleConditionModel(QObject *parent) : QAbstractTableModel(parent) {
    connect(I18n::localeProperty(), &LocaleNotifier::localeChanged, this,
            [this] { emit headerDataChanged(Qt::Horizontal, 0, COLUMN_COUNT - 1); });
}

int RuleConditionModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

int RuleConditionModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant RuleConditionModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_items.size()) {
        return {};
    }
    const Item &item = m_items.at(index.row());
    // Answered before the role filter below, which would otherwise drop the check state and leave
    // the column without a box.
    if (role == Qt::CheckStateRole && index.column() == ENABLED) {
        return static_cast<int>(item.enabled ? Qt::Checked : Qt::Unchecked);
    }
    if (role == Qt::TextAlignmentRole && (index.column() == NUMBER || index.column() == PRIORITY)) {
        return int(Qt::AlignCenter);
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    switch (index.column()) {
    case NUMBER:
        return index.row() + 1;
    case COLUMN_NAME:
        return item.columnName;
    case OPERATOR:
        // The operator is optional; a row without one shows an empty cell, and the dereference
        // stays behind this test.
        return item.op ? RuleCondition::operatorDisplayText(*item.op) : QString();
    case VALUE:
        return item.value;
    case PRIORITY:
        return item.priority;
    default:
        return {};
    }
}

// Accepts just the check state of the Enabled column; the other cells change through replace().
// enabledToggled follows dataChanged and is sent from here alone, so changes made by code through
// setItems() or replace() do not raise it.
bool RuleConditionModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid() || index.column() != ENABLED || role != Qt::CheckStateRole) {
        return false;
    }
    const bool enabled = value.toInt() == Qt::Checked;
    Item &item = m_items[index.row()];
    // An unchanged state counts as success but sends no signals, so listeners react to real
    // changes only.
    if (item.enabled == enabled) {
        return true;
    }
    item.enabled = enabled;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit enabledToggled(index.row());
    return true;
}

Qt::ItemFlags RuleConditionModel::flags(const QModelIndex &index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.column() == ENABLED) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

QVariant RuleConditionModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
    case NUMBER:
        return QStringLiteral("#");
    case ENABLED:
        return I18n::get(QStringLiteral("rule.col.enabled"));
    case COLUMN_NAME:
        return I18n::get(QStringLiteral("rule.col.column_name"));
    case OPERATOR:
        return I18n::get(QStringLiteral("rule.col.operator"));
    case VALUE:
        return I18n::get(QStringLiteral("rule.col.value"));
    case PRIORITY:
        return I18n::get(QStringLiteral("rule.col.priority"));
    default:
        return {};
    }
}

void RuleConditionModel::setItems(const QList<Item> &items) {
    beginResetModel();
    m_items = items;
    endResetModel();
}

void RuleConditionModel::append(const Item &item) {
    const int row = static_cast<int>(m_items.size());
    beginInsertRows({}, row, row);
    m_items.append(item);
    endInsertRows();
}

void RuleConditionModel::replace(int row, const Item &item) {
    m_items[row] = item;
    emit dataChanged(index(row, 0), index(row, COLUMN_COUNT - 1));
}

void RuleConditionModel::remove(int row) {
    beginRemoveRows({}, row, row);
    m_items.removeAt(row);
    endRemoveRows();
}

void RuleConditionModel::move(int from, int to) {
    if (from == to) {
        return;
    }
    // beginMoveRows counts the destination before the move: moving down lands one row further.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    // QList::move takes the final index, unlike beginMoveRows: moving row 0 to 1 announces
    // destination 2 but passes 1 here.
    m_items.move(from, to);
    endMoveRows();
}

void RuleConditionModel::clear() {
    setItems({});
}

// Rewrites the priorities from the current order: after the first of three rows is removed, the
// remaining 2 and 3 become 1 and 2.
void RuleConditionModel::renumber() {
    for (int row = 0; row < m_items.size(); ++row) {
        m_items[row].priority = row + 1;
    }
    // With no rows the last row would be -1, which gives no valid index to report.
    if (!m_items.isEmpty()) {
        emit dataChanged(index(0, NUMBER), index(static_cast<int>(m_items.size()) - 1, PRIORITY));
    }
}

int RuleConditionModel::enabledCount() const {
    int count = 0;
    for (const Item &item : m_items) {
        count += item.enabled ? 1 : 0;
    }
    return count;
}

} // namespace palvorenth::ui
