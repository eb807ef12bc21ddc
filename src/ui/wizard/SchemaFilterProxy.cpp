/*
 * Decides which rows of a list are shown, in what order and with what number, without changing the
 * rows themselves. The setters normalise and store one criterion each and re-run the filter only
 * when the stored value really changes. The filter then reads names, types and flags straight from
 * the row model by source row, while other callers translate shown rows back to source rows.
 */
#include "ui/wizard/SchemaFilterProxy.h"

#include "metadata/SchemaExtractor.h"
#include "ui/wizard/SchemaRowModel.h"

namespace palvorenth::ui {

SchemaFilterProxy::SchemaFilterProxy(SchemaRowModel *rows, bool searchTypes, QObject *parent)
    : QSortFilterProxyModel(parent), m_rows(rows), m_searchTypes(searchTypes) {
    setSourceModel(rows);
    setSortRole(SchemaRowModel::SORT_ROLE);
    setSortCaseSensitivity(Qt::CaseInsensitive);
    // A changed check box re-runs the filter at once, so a row leaves a "Selected" view as soon as it is
    // unticked.
    setDynamicSortFilter(true);
}

void SchemaFilterProxy::setSearchText(const QString &text) {
    // Trimming and upper-casing first means that typing "emp", "EMP" or "emp " gives one search,
    // so the later edits cost no new filter run.
    const QString search = text.trimmed().toUpper();
    if (search != m_search) {
        m_search = search;
        invalidateRowsFilter();
    }
}

void SchemaFilterProxy::setExclusionText(const QString &text) {
    const QStringList patterns = SchemaExtractor::parsePatterns(text);
    if (patterns != m_patterns) {
        m_patterns = patterns;
        invalidateRowsFilter();
    }
}

void SchemaFilterProxy::setTypeChoice(const QString &type) {
    if (type != m_type) {
        m_type = type;
        invalidateRowsFilter();
    }
}

void SchemaFilterProxy::setSegment(Segment segment) {
    if (segment != m_segment) {
        m_segment = segment;
        invalidateRowsFilter();
    }
}

// The tests are joined by "and", so the first failure hides the row. The parent is ignored because
// the rows form a flat list.
bool SchemaFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const {
    Q_UNUSED(sourceParent);
    const QString name = m_rows->rowName(sourceRow);
    if (!m_patterns.isEmpty() && SchemaExtractor::isExcluded(name, m_patterns)) {
        return false;
    }
    const QString type = m_rows->rowType(sourceRow);
    if (!m_search.isEmpty() && !name.toUpper().contains(m_search) &&
        !(m_searchTypes && type.toUpper().contains(m_search))) {
        return false;
    }
    if (!m_type.isEmpty() && type.compare(m_type, Qt::CaseInsensitive) != 0) {
        return false;
    }
    switch (m_segment) {
    case Segment::Selected:
        return m_rows->isSelected(sourceRow);
    case Segment::NotSelected:
        return !m_rows->isSelected(sourceRow);
    case Segment::All:
        break;
    }
    return true;
}

// If either value is a string, both are compared as text without case; otherwise they are compared
// as integers, so 9 comes before 10, where text order would put "10" first.
bool SchemaFilterProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const {
    const QVariant a = left.data(SchemaRowModel::SORT_ROLE);
    const QVariant b = right.data(SchemaRowModel::SORT_ROLE);
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString) {
        return a.toString().compare(b.toString(), Qt::CaseInsensitive) < 0;
    }
    return a.toLongLong() < b.toLongLong();
}

void SchemaFilterProxy::sort(int column, Qt::SortOrder order) {
    // A negative column is let through because Qt uses it to return to the source order; an
    // unsortable column leaves the present order alone.
    if (column < 0 || m_rows->isSortable(column)) {
        QSortFilterProxyModel::sort(column, order);
    }
}

QVariant SchemaFilterProxy::data(const QModelIndex &index, int role) const {
    // The number comes from the proxy row, not the source row, so it stays 1, 2, 3 after filtering
    // or sorting.
    if (index.isValid() && index.column() == SchemaRowModel::NUMBER_COLUMN) {
        if (role == Qt::DisplayRole) {
            return QString::number(index.row() + 1);
        }
        if (role == Qt::TextAlignmentRole) {
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    return QSortFilterProxyModel::data(index, role);
}

// Returns a copy of the row numbers, so the list stays valid while later changes filter rows away.
QList<int> SchemaFilterProxy::visibleSourceRows() const {
    QList<int> rows;
    rows.reserve(rowCount());
    for (int row = 0; row < rowCount(); ++row) {
        rows.append(mapToSource(index(row, 0)).row());
    }
    return rows;
}

bool SchemaFilterProxy::hidesRows() const {
    return rowCount() < m_rows->rowCount();
}

} // namespace palvorenth::ui
