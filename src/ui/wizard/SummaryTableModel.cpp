/*
 * Feeds the summary step's lists to Qt views: one model for the chosen tables and their dry-run
 * counts, a proxy that narrows those rows by name, and a smaller model for other selected objects.
 * Rows arrive in bulk through setItems, after which setDryRunCount can change a single cell.
 * Negative counts are states rather than numbers, and text, font and colour each test for them
 * separately, so a new state has to be handled in all three places. Colours depend on the theme at
 * the moment a view asks, which is why the table model offers refreshStyles.
 */
#include "ui/wizard/SummaryTableModel.h"

#include "i18n/I18n.h"
#include "ui/style/FontRegistry.h"
#include "ui/style/ThemeManager.h"
#include "ui/util/NumberText.h"

#include <QColor>
#include <QFont>

namespace palvorenth::ui {

namespace {

enum class Tone { Success, Danger, Accent, Muted };

// Asks for the theme on each call and caches nothing, so a repaint is enough to pick up a switch
// between light and dark. Muted breaks out of the switch and shares the last return, which also
// covers the end of the function.
QColor toneColour(Tone tone) {
    const bool dark = ThemeManager::instance()->isDarkMode();
    switch (tone) {
    case Tone::Success:
        return dark ? QColor(0x3f, 0xb9, 0x50) : QColor(0x1a, 0x7f, 0x37);
    case Tone::Danger:
        return dark ? QColor(0xf8, 0x51, 0x49) : QColor(0xcf, 0x22, 0x2e);
    case Tone::Accent:
        return dark ? QColor(0x58, 0xa6, 0xff) : QColor(0x09, 0x69, 0xda);
    case Tone::Muted:
        break;
    }
    return dark ? QColor(0x8d, 0x96, 0xa0) : QColor(0x59, 0x63, 0x6e);
}

QFont monoFont(bool bold, int pixelSize) {
    QFont font;
    font.setFamilies(FontRegistry::monoFamilies());
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QFont boldFont() {
    QFont font;
    font.setBold(true);
    return font;
}

} // namespace

SummaryTableModel::SummaryTableModel(QObject *parent) : QAbstractTableModel(parent) {
    // Header titles are looked up in headerData when a view asks for them, so a language change
    // only has to make views ask again. The last section is inclusive, hence COLUMN_COUNT - 1,
    // which is 5.
    connect(I18n::localeProperty(), &LocaleNotifier::localeChanged, this,
            [this] { emit headerDataChanged(Qt::Horizontal, 0, COLUMN_COUNT - 1); });
}

int SummaryTableModel::rowCount(const QModelIndex &parent) const {
    // A valid parent is a cell, and cells of a flat table have no children. Returning the real
    // count there would make the model look like an endless tree.
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

int SummaryTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

QString SummaryTableModel::dryRunText(qint64 count) {
    if (count == COUNTING) {
        return QStringLiteral("Running...");
    }
    if (count == FAILED) {
        return QStringLiteral("ERROR");
    }
    // The two named states must be tested before this general check: -3 and -2 have left by now,
    // so -1 and any other negative value show as a dash, while 0 is a real result and is formatted
    // as a number.
    if (count < 0) {
        return QStringLiteral("-");
    }
    return NumberText::format(count);
}

QVariant SummaryTableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_items.size()) {
        return {};
    }
    const Item &item = m_items.at(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case NUMBER:
            return index.row() + 1;
        case TABLE:
            return item.tableName;
        case ESTIMATE:
            return NumberText::format(item.estimatedRows);
        case DRY_RUN:
            return dryRunText(item.dryRunCount);
        case STATUS:
            return item.ruleStatus;
        case QUERY:
            return item.queryPreview;
        default:
            return {};
        }
    case Qt::ToolTipRole:
        // Repeats the cell's own text by calling data once more with the display role, which never
        // calls back, so the recursion is one level deep.
        return column == QUERY || column == TABLE ? QVariant(data(index, Qt::DisplayRole)) : QVariant();
    case Qt::TextAlignmentRole:
        if (column == ESTIMATE || column == DRY_RUN) {
            return int(Qt::AlignRight | Qt::AlignVCenter);
        }
        return column == NUMBER ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::FontRole:
        if (column == TABLE) {
            return monoFont(true, 13);
        }
        if (column == QUERY) {
            return monoFont(false, 12);
        }
        if (column == DRY_RUN) {
            // Three looks for one column: a count of 0 or more is bold monospace, a failure is
            // bold in the default font, and the waiting and running states use the plain default
            // font.
            return item.dryRunCount >= 0 ? monoFont(true, 13) : (item.dryRunCount == FAILED ? boldFont() : QFont());
        }
        if (column == STATUS && item.isFiltered) {
            return boldFont();
        }
        return {};
    case Qt::ForegroundRole:
        if (column == DRY_RUN) {
            if (item.dryRunCount >= 0) {
                return toneColour(Tone::Success);
            }
            if (item.dryRunCount == FAILED) {
                return toneColour(Tone::Danger);
            }
            return item.dryRunCount == COUNTING ? toneColour(Tone::Accent) : toneColour(Tone::Muted);
        }
        if (column == STATUS) {
            // The filter flag wins: a row with both isFiltered and isSkipData set gets the accent
            // colour, not the danger one.
            return item.isFiltered ? toneColour(Tone::Accent)
                                   : (item.isSkipData ? toneColour(Tone::Danger) : toneColour(Tone::Muted));
        }
        if (column == QUERY || column == NUMBER) {
            return toneColour(Tone::Muted);
        }
        return {};
    default:
        return {};
    }
}

QVariant SummaryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
    case NUMBER:
        return QStringLiteral("#");
    case TABLE:
        return I18n::get(QStringLiteral("summary.col.table"));
    case ESTIMATE:
        return I18n::get(QStringLiteral("summary.col.rows"));
    case DRY_RUN:
        return I18n::get(QStringLiteral("summary.col.dry_run"));
    case STATUS:
        return I18n::get(QStringLiteral("summary.col.status"));
    case QUERY:
        return QStringLiteral("Replication Query / WHERE");
    default:
        return {};
    }
}

void SummaryTableModel::setItems(const QList<Item> &items) {
    // The reset brackets the swap because row count and contents change together. Views drop their
    // selection and their indexes into the old rows.
    beginResetModel();
    m_items = items;
    endResetModel();
}

void SummaryTableModel::setDryRunCount(int row, qint64 count) {
    // The row is a position in m_items, not in a filtered view, so proxy rows must be mapped
    // first. Rows out of range are ignored, and an unchanged count sends no signal.
    if (row < 0 || row >= m_items.size() || m_items[row].dryRunCount == count) {
        return;
    }
    m_items[row].dryRunCount = count;
    const QModelIndex cell = index(row, DRY_RUN);
    emit dataChanged(cell, cell);
}

void SummaryTableModel::refreshStyles() {
    if (!m_items.isEmpty()) {
        // Limited to the two roles that depend on styling, so texts need not be read again. An
        // empty list is skipped because its last row would be -1, which gives no valid index.
        emit dataChanged(index(0, 0), index(static_cast<int>(m_items.size()) - 1, COLUMN_COUNT - 1),
                         {Qt::ForegroundRole, Qt::FontRole});
    }
}

void SummaryTableFilter::setSearch(const QString &search) {
    m_search = search;
    invalidateRowsFilter();
}

bool SummaryTableFilter::matches(const QString &tableName, const QString &search) {
    // The search " ord " becomes "ORD" and matches "Sales_Orders". A search of blanks only becomes
    // empty and lets every table through.
    const QString needle = search.trimmed().toUpper();
    return needle.isEmpty() || tableName.toUpper().contains(needle);
}

bool SummaryTableFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const {
    const auto *model = qobject_cast<const SummaryTableModel *>(sourceModel());
    // Accepts the row when there is nothing to judge it by: the source is another kind of model,
    // or the row lies past its list.
    return !model || sourceRow >= model->items().size() || matches(model->items().at(sourceRow).tableName, m_search);
}

int SummaryObjectModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

int SummaryObjectModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant SummaryObjectModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_items.size()) {
        return {};
    }
    const Item &item = m_items.at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0:
            return index.row() + 1;
        case 1:
            return item.name;
        case 2:
            return item.type;
        default:
            return {};
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() == 0) {
        return int(Qt::AlignCenter);
    }
    if (role == Qt::FontRole && index.column() == 1) {
        return monoFont(true, 13);
    }
    if (role == Qt::ForegroundRole && index.column() != 1) {
        return toneColour(Tone::Muted);
    }
    return {};
}

QVariant SummaryObjectModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    // Built once on the first call. These titles are fixed text, so unlike the table model this
    // one needs no reaction to a language change.
    static const QStringList headers = {QStringLiteral("#"), QStringLiteral("Object Name"),
                                        QStringLiteral("Object Type")};
    return section >= 0 && section < headers.size() ? QVariant(headers.at(section)) : QVariant();
}

void SummaryObjectModel::setItems(const QList<Item> &items) {
    beginResetModel();
    m_items = items;
    endResetModel();
}

} // namespace palvorenth::ui
