/*
 * Keeps the generated preview queries as read-only table rows, filters them by a search text and
 * turns them into SQL script text. New results replace the whole list through setRows(), and
 * RulePreviewFilter sits between model and view, asking matches() about each source row. The
 * script functions work on the rows they are given, so the search has no effect on them.
 */
#include "ui/wizard/RulePreviewModel.h"

#include "i18n/I18n.h"

namespace palvorenth::ui {

RulePreviewModel::RulePreviewModel(QObject *parent) : QAbstractTableModel(parent) {
    connect(I18n::localeProperty(), &LocaleNotifier::localeChanged, this,
            [this] { emit headerDataChanged(Qt::Horizontal, 0, COLUMN_COUNT - 1); });
}

int RulePreviewModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int RulePreviewModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant RulePreviewModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    const Row &row = m_rows.at(index.row());
    if (role == Qt::TextAlignmentRole && index.column() == NUMBER) {
        return int(Qt::AlignCenter);
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    switch (index.column()) {
    case NUMBER:
        // The number comes from the source row, so a filtered view keeps the original numbering:
        // if rows 1 and 3 match, they still show 1 and 3. The tooltip is left out here.
        return role == Qt::DisplayRole ? QVariant(index.row() + 1) : QVariant();
    case TABLE:
        return row.tableName;
    case REASON:
        return row.matchedReason;
    case QUERY:
        return row.generatedQuery;
    default:
        return {};
    }
}

QVariant RulePreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
    case NUMBER:
        return QStringLiteral("#");
    case TABLE:
        return I18n::get(QStringLiteral("rule.preview.col.table"));
    case REASON:
        return I18n::get(QStringLiteral("rule.preview.col.reason"));
    case QUERY:
        return I18n::get(QStringLiteral("rule.preview.col.query"));
    default:
        return {};
    }
}

void RulePreviewModel::setRows(const QList<Row> &rows) {
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

bool RulePreviewModel::matches(const Row &row, const QString &search) {
    const QString needle = search.trimmed().toLower();
    if (needle.isEmpty()) {
        return true;
    }
    return row.tableName.toLower().contains(needle) || row.matchedReason.toLower().contains(needle) ||
           row.generatedQuery.toLower().contains(needle);
}

QString RulePreviewModel::scriptEntry(const Row &row) {
    // The three-argument arg() fills all places in one pass, so a percent sign followed by digits
    // inside a reason or query, as in a LIKE pattern, is not taken for a placeholder.
    return QStringLiteral("-- Table: %1 (%2)\n%3;\n").arg(row.tableName, row.matchedReason, row.generatedQuery);
}

QString RulePreviewModel::script(const QList<Row> &rows) {
    QStringList entries;
    entries.reserve(rows.size());
    for (const Row &row : rows) {
        entries.append(scriptEntry(row));
    }
    // Every entry already ends in a line break, so one more between entries makes the blank line;
    // an empty list gives an empty string.
    return entries.join(QLatin1Char('\n'));
}

void RulePreviewFilter::setSearch(const QString &search) {
    m_search = search;
    // Makes the proxy run filterAcceptsRow() again; storing the text alone would leave the visible
    // rows as they were.
    invalidateRowsFilter();
}

bool RulePreviewFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const {
    const auto *preview = qobject_cast<const RulePreviewModel *>(sourceModel());
    // A source of another type, or a row beyond the list, is accepted rather than hidden; the
    // range test must come before at().
    return !preview || sourceRow >= preview->rows().size() ||
           RulePreviewModel::matches(preview->rows().at(sourceRow), m_search);
}

} // namespace palvorenth::ui
