/*
 * Turns the state and result of each compared table into the texts and colours of a two-column
 * list. A row moves from waiting through running to done, and each change is announced for that
 * row with dataChanged. resultText gives the short line and detailText the longer text; both ask
 * the bundle on every call, so refresh only has to make the views ask again. The methods that
 * change a row ignore numbers outside the list, while resultText needs a valid one.
 */
#include "ui/wizard/VerificationResultModel.h"

#include "i18n/I18n.h"
#include "ui/style/ThemeManager.h"

#include <QColor>

namespace palvorenth::ui {

namespace {

using Outcome = TableVerification::Outcome;

// An error shares the red of a difference. Cancelled leaves the switch for the grey at the end,
// which data() also uses for rows that are not done.
QColor outcomeColour(Outcome outcome) {
    const bool dark = ThemeManager::instance()->isDarkMode();
    switch (outcome) {
    case Outcome::EQUAL:
        return dark ? QColor(0x3f, 0xb9, 0x50) : QColor(0x1a, 0x7f, 0x37);
    case Outcome::DIFFERS:
    case Outcome::ERROR:
        return dark ? QColor(0xf8, 0x51, 0x49) : QColor(0xcf, 0x22, 0x2e);
    case Outcome::CANCELLED:
        break;
    }
    return dark ? QColor(0x8d, 0x96, 0xa0) : QColor(0x59, 0x63, 0x6e);
}

// "id = 5", or "order_id = 7, line = 2" for a key of several columns.
QString keyText(const QStringList &columns, const QStringList &values) {
    QStringList parts;
    for (qsizetype i = 0; i < values.size(); ++i) {
        // A value without a column name is labelled with its position counted from 1: the column
        // id with the values 5 and 9 gives "id = 5, 2 = 9".
        const QString column = i < columns.size() ? columns.at(i) : QString::number(i + 1);
        parts.append(column + QStringLiteral(" = ") + values.at(i));
    }
    return parts.join(QStringLiteral(", "));
}

// count is the full number and keys may hold fewer: a count of 120 with 50 keys lists 50 lines and
// then reports 70 more. A count of 0 adds nothing, not even the heading.
void appendKeys(QStringList &lines, const QString &headingKey, const QStringList &columns,
                const QList<QStringList> &keys, qint64 count) {
    if (count == 0) {
        return;
    }
    if (!lines.isEmpty()) {
        lines.append(QString());
    }
    lines.append(I18n::get(headingKey, count));
    for (const QStringList &key : keys) {
        lines.append(QStringLiteral("  ") + keyText(columns, key));
    }
    if (count > keys.size()) {
        lines.append(QStringLiteral("  ") + I18n::get(QStringLiteral("ending.verify.keys.more"), count - keys.size()));
    }
}

} // namespace

VerificationResultModel::VerificationResultModel(QObject *parent) : QAbstractTableModel(parent) {}

void VerificationResultModel::reset(const QStringList &tables) {
    beginResetModel();
    m_rows.clear();
    for (const QString &table : tables) {
        Row row;
        // The name is stored in the still empty result, so that the table column and
        // markUnfinishedCancelled can read it in any state.
        row.result.tableName = table;
        m_rows.append(row);
    }
    endResetModel();
}

void VerificationResultModel::setRunning(int row) {
    // A row that is done stays so: a start notice that comes late must not take its result away.
    if (row < 0 || row >= m_rows.size() || m_rows[row].state == State::DONE) {
        return;
    }
    m_rows[row].state = State::RUNNING;
    emit dataChanged(index(row, 0), index(row, COLUMN_COUNT - 1));
}

void VerificationResultModel::setResult(int row, const TableVerification &result) {
    if (row < 0 || row >= m_rows.size()) {
        return;
    }
    // A row that already has a result takes the new one, so the same result may be set twice.
    m_rows[row].state = State::DONE;
    m_rows[row].result = result;
    emit dataChanged(index(row, 0), index(row, COLUMN_COUNT - 1));
}

void VerificationResultModel::markUnfinishedCancelled() {
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row].state != State::DONE) {
            // Starts from a fresh result and carries over just the name.
            TableVerification cancelled;
            cancelled.tableName = m_rows[row].result.tableName;
            cancelled.outcome = Outcome::CANCELLED;
            setResult(row, cancelled);
        }
    }
}

void VerificationResultModel::refresh() {
    // An empty list has no last row, and the range would end at row -1.
    if (!m_rows.isEmpty()) {
        emit dataChanged(index(0, 0), index(static_cast<int>(m_rows.size()) - 1, COLUMN_COUNT - 1));
    }
    emit headerDataChanged(Qt::Horizontal, 0, COLUMN_COUNT - 1);
}

QString VerificationResultModel::resultText(int row) const {
    const Row &r = m_rows.at(row);
    if (r.state == State::WAITING) {
        return I18n::get(QStringLiteral("ending.verify.result.waiting"));
    }
    if (r.state == State::RUNNING) {
        return I18n::get(QStringLiteral("ending.verify.result.running"));
    }
    const TableVerification &t = r.result;
    QString text;
    switch (t.outcome) {
    case Outcome::EQUAL:
        text = I18n::get(QStringLiteral("ending.verify.result.equal"), t.sourceRows);
        break;
    case Outcome::DIFFERS:
        // With a key the rows can be matched, so there are three counts; without one there are
        // just the two row totals.
        text = t.isKeyed()
                   ? I18n::get(QStringLiteral("ending.verify.result.differs"), t.missing, t.extra, t.different)
                   : I18n::get(QStringLiteral("ending.verify.result.differs_no_key"), t.sourceRows, t.targetRows);
        break;
    case Outcome::ERROR:
        // One line in the list; the whole message is in the details.
        return I18n::get(QStringLiteral("ending.verify.result.error"), t.error.section(QLatin1Char('\n'), 0, 0));
    case Outcome::CANCELLED:
        return I18n::get(QStringLiteral("ending.verify.result.cancelled"));
    }
    // Only equal and differing tables get here, since errors and cancelled ones have returned
    // above.
    if (!t.isKeyed()) {
        text += QStringLiteral(" · ") + I18n::get(QStringLiteral("ending.verify.result.no_key"));
    }
    if (t.dataSkipped) {
        text += QStringLiteral(" · ") + I18n::get(QStringLiteral("ending.verify.result.data_skipped"));
    }
    return text;
}

QString VerificationResultModel::detailText(int row) const {
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).state != State::DONE) {
        return I18n::get(QStringLiteral("ending.verify.keys.hint"));
    }
    const TableVerification &t = m_rows.at(row).result;
    QStringList lines{t.tableName};
    switch (t.outcome) {
    case Outcome::EQUAL:
        lines.append(I18n::get(QStringLiteral("ending.verify.keys.equal")));
        break;
    case Outcome::ERROR:
        // Puts the side in front of the message when it is known, and keeps all lines of the
        // message, unlike the list's single line.
        lines.append(t.errorSide.isEmpty() ? t.error : t.errorSide + QStringLiteral(": ") + t.error);
        break;
    case Outcome::CANCELLED:
        lines.append(resultText(row));
        break;
    case Outcome::DIFFERS:
        if (!t.isKeyed()) {
            lines.append(resultText(row));
            lines.append(I18n::get(QStringLiteral("ending.verify.keys.no_key")));
            break;
        }
        lines.append(QString());
        // appendKeys puts a blank line before a heading when its list already has lines. The
        // blocks are therefore gathered in a list of their own; with lines itself, a second blank
        // line would follow the table name.
        QStringList keys;
        appendKeys(keys, QStringLiteral("ending.verify.keys.missing"), t.keyColumns, t.missingKeys, t.missing);
        appendKeys(keys, QStringLiteral("ending.verify.keys.extra"), t.keyColumns, t.extraKeys, t.extra);
        appendKeys(keys, QStringLiteral("ending.verify.keys.different"), t.keyColumns, t.differentKeys, t.different);
        lines.append(keys);
        break;
    }
    return lines.join(QLatin1Char('\n'));
}

int VerificationResultModel::rowCount(const QModelIndex &parent) const {
    // The rows have no children, so a valid parent has to give 0.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int VerificationResultModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant VerificationResultModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    const Row &r = m_rows.at(index.row());
    if (role == Qt::DisplayRole) {
        return index.column() == TABLE ? r.result.tableName : resultText(index.row());
    }
    if (role == Qt::ForegroundRole && index.column() == RESULT) {
        // The outcome of a row that is not done says nothing yet, so waiting and running rows take
        // the grey of cancelled ones.
        return r.state == State::DONE ? outcomeColour(r.result.outcome) : outcomeColour(Outcome::CANCELLED);
    }
    return {};
}

QVariant VerificationResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    return I18n::get(section == TABLE ? QStringLiteral("ending.verify.col.table")
                                      : QStringLiteral("ending.verify.col.result"));
}

} // namespace palvorenth::ui
