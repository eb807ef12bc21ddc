/*
 * Presents a run's ledger as a Qt table: begin() fills the ledger, offer() hands each event to it
 * and tells the views which rows were added or changed, and cells are worked out from the ledger's
 * statuses whenever a view asks for them. No cell text is stored, so rates and elapsed times move
 * on only when something makes the views ask again, which is the job of refreshRunning(). The
 * paused and cancelling flags are kept here, not in the ledger, and alter only how rows in
 * progress look. Events and cells share one time scale, the milliseconds since m_startMs.
 */
#include "ui/wizard/RunTableModel.h"

#include "i18n/I18n.h"
#include "ui/style/FontRegistry.h"
#include "ui/style/ThemeManager.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QLocale>
#include <algorithm>

namespace palvorenth::ui {

using State = RunTableStatus::State;

namespace {

// The locale is fixed to English, so 1234567 reads "1,234,567" whatever the system's language is.
QString grouped(qint64 value) {
    return QLocale(QLocale::English).toString(value);
}

// The theme is asked on each call, so a repaint after a theme change picks up the other shade.
// WAITING and SKIPPED leave the switch and share the neutral grey below it.
QColor stateColour(State state) {
    const bool dark = ThemeManager::instance()->isDarkMode();
    switch (state) {
    case State::DONE:
        return dark ? QColor(0x3f, 0xb9, 0x50) : QColor(0x1a, 0x7f, 0x37);
    case State::FAILED:
        return dark ? QColor(0xf8, 0x51, 0x49) : QColor(0xcf, 0x22, 0x2e);
    case State::COPYING:
        return dark ? QColor(0x58, 0xa6, 0xff) : QColor(0x09, 0x69, 0xda);
    case State::NOT_FINISHED:
        return dark ? QColor(0xd2, 0x99, 0x22) : QColor(0x9a, 0x67, 0x00);
    case State::WAITING:
    case State::SKIPPED:
        break;
    }
    return dark ? QColor(0x8d, 0x96, 0xa0) : QColor(0x59, 0x63, 0x6e);
}

// std::function copies what it holds, so the timer sits behind a shared pointer: each copy of the
// clock reads the same running timer.
RunTableModel::Clock steadyClock() {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}

} // namespace

RunTableModel::RunTableModel(QObject *parent) : QAbstractTableModel(parent), m_clock(steadyClock()) {}

// The clock is called at once, so it must not be empty. The start is read again because two clocks
// need not share a zero; times already in the ledger are not converted.
void RunTableModel::setClock(Clock clock) {
    m_clock = std::move(clock);
    m_startMs = m_clock();
}

qint64 RunTableModel::nowMs() const {
    return m_clock() - m_startMs;
}

void RunTableModel::begin(const QStringList &tables, int tablesAtOnce) {
    begin(tables, tablesAtOnce, {});
}

void RunTableModel::begin(const QStringList &tables, int tablesAtOnce, const QHash<QString, qint64> &expectedRows) {
    beginResetModel();
    m_ledger = RunTableLedger(tablesAtOnce);
    // Zero or a negative number is reported by tablesAtOnce() as 1.
    m_tablesAtOnce = std::max(1, tablesAtOnce);
    for (const QString &table : tables) {
        const auto expected = expectedRows.constFind(table);
        // An entry holding UNKNOWN is treated like a missing one. An expected count of 0 is a
        // known count and is passed on.
        if (expected != expectedRows.constEnd() && *expected != RunTableStatus::UNKNOWN)
            m_ledger.expect(table, *expected);
        else
            m_ledger.expect(table);
    }
    m_startMs = m_clock();
    // Both flags belong to one run; left set, they would label the next run's first tables as
    // paused or cancelling.
    m_paused = false;
    m_cancelling = false;
    endResetModel();
}

void RunTableModel::offer(const CopyProgressEvent &event) {
    const qsizetype before = m_ledger.tables().size();
    const QList<int> changed = m_ledger.offer(event, nowMs());
    const qsizetype after = m_ledger.tables().size();
    if (after > before) {
        beginInsertRows({}, static_cast<int>(before), static_cast<int>(after - 1));
        endInsertRows();
    }
    for (const int row : changed) {
        // Rows the event added were announced by the insertion above. With 3 rows before and 4
        // after, row 3 is inserted, and only changed rows 0 to 2 are reported here.
        if (row < before)
            emit dataChanged(index(row, 0), index(row, COLUMN_COUNT - 1));
    }
}

// Covers STATE to ELAPSED, the cells that depend on the clock or on the two flags. The signal
// names no roles, so colour and font are read again along with the text.
void RunTableModel::refreshRunning() {
    for (int row = 0; row < m_ledger.tables().size(); ++row) {
        if (m_ledger.tables()[row].isInProgress())
            emit dataChanged(index(row, STATE), index(row, ELAPSED));
    }
}

void RunTableModel::setPaused(bool paused) {
    if (m_paused == paused)
        return;
    m_paused = paused;
    refreshRunning();
}

void RunTableModel::setCancelling(bool cancelling) {
    if (m_cancelling == cancelling)
        return;
    m_cancelling = cancelling;
    refreshRunning();
}

int RunTableModel::firstRowInProgress() const {
    for (int row = 0; row < m_ledger.tables().size(); ++row) {
        if (m_ledger.tables()[row].isInProgress())
            return row;
    }
    return -1;
}

RunEstimate RunTableModel::estimate() const {
    // With one table in progress, a run of unknown size still has that table's time left.
    QString focus;
    for (const RunTableStatus &status : m_ledger.tables()) {
        if (status.isInProgress()) {
            // A second row in progress ends the search, and the estimate is made without a focus
            // table. With no row in progress the focus stays empty.
            if (!focus.isEmpty())
                return m_ledger.estimate(nowMs());
            focus = status.table;
        }
    }
    return m_ledger.estimate(nowMs(), focus);
}

int RunTableModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_ledger.tables().size());
}

int RunTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

QString RunTableModel::stateText(State state) {
    switch (state) {
    case State::WAITING:
        return I18n::get(QStringLiteral("dash.tables.state.waiting"));
    case State::COPYING:
        return I18n::get(QStringLiteral("dash.tables.state.copying"));
    case State::DONE:
        return I18n::get(QStringLiteral("dash.tables.state.done"));
    case State::SKIPPED:
        return I18n::get(QStringLiteral("dash.tables.state.skipped"));
    case State::FAILED:
        return I18n::get(QStringLiteral("dash.tables.state.failed"));
    case State::NOT_FINISHED:
        return I18n::get(QStringLiteral("dash.tables.state.not_finished"));
    }
    return {};
}

QString RunTableModel::cellText(const RunTableStatus &status, int column) const {
    // Read once, so that whichever cell is asked for uses a single moment.
    const qint64 now = nowMs();
    switch (column) {
    case TABLE:
        return status.table;
    case STATE:
        // Cancelling is tested before paused, so a run stopped during a pause reads as cancelling.
        // The colours in data() keep the same order.
        if (status.isInProgress() && m_cancelling)
            return I18n::get(QStringLiteral("dash.tables.state.cancelling"));
        if (status.isInProgress() && m_paused)
            return I18n::get(QStringLiteral("dash.tables.state.paused"));
        return stateText(status.state);
    case ROWS:
        // A waiting table expected to deliver 12000 rows reads "– / 12,000"; with no positive
        // count the cell is blank. Once it has left WAITING, the copied count replaces the dash,
        // as in "3,400 / 12,000", or stands alone.
        if (status.state == State::WAITING)
            return status.rowsExpected > 0 ? QStringLiteral("– / ") + grouped(status.rowsExpected) : QString();
        if (status.rowsExpected > 0)
            return grouped(status.rowsCopied) + QStringLiteral(" / ") + grouped(status.rowsExpected);
        return grouped(status.rowsCopied);
    case RATE: {
        const double rate = status.rowsPerSecond(now);
        return rate > 0 ? I18n::get(QStringLiteral("dash.tables.rate"), grouped(qRound64(rate))) : QString();
    }
    case ELAPSED:
        // A start of 0 is valid, since times count from the beginning of the run; only a negative
        // start means there is no time to show.
        return status.startedMs >= 0 ? RunEstimate::formatSeconds(status.elapsedMs(now) / 1000) : QString();
    case FAILURES:
        return status.failures > 0 ? grouped(status.failures) : QString();
    default:
        return {};
    }
}

QVariant RunTableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_ledger.tables().size())
        return {};
    const RunTableStatus &status = m_ledger.tables()[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return cellText(status, index.column());
    // The ledger's own state: unlike the text and the colour, it does not change when the run is
    // paused or being cancelled.
    case STATE_ROLE:
        return static_cast<int>(status.state);
    case Qt::TextAlignmentRole:
        if (index.column() == ROWS || index.column() == RATE || index.column() == ELAPSED || index.column() == FAILURES)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        if (index.column() == STATE && status.isInProgress() && m_cancelling)
            return stateColour(State::FAILED);
        if (index.column() == STATE)
            return stateColour(status.isInProgress() && m_paused ? State::NOT_FINISHED : status.state);
        if (index.column() == FAILURES && status.failures > 0)
            return stateColour(State::FAILED);
        return {};
    case Qt::FontRole:
        // Digits of equal width keep these figures lined up while they change.
        if (index.column() == ROWS || index.column() == RATE || index.column() == ELAPSED) {
            QFont font;
            font.setFamilies(FontRegistry::monoFamilies());
            font.setStyleHint(QFont::Monospace);
            return font;
        }
        if (index.column() == STATE && status.isInProgress()) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    default:
        return {};
    }
}

QVariant RunTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The base class answers for the vertical header, numbering the rows from 1.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The keys must stand in the order of the Column enum. A column added there without a key here
    // would get a null entry.
    static const char *const keys[COLUMN_COUNT] = {"dash.tables.col.table",   "dash.tables.col.state",
                                                   "dash.tables.col.rows",    "dash.tables.col.rate",
                                                   "dash.tables.col.elapsed", "dash.tables.col.failures"};
    return section >= 0 && section < COLUMN_COUNT ? I18n::get(QString::fromLatin1(keys[section])) : QVariant();
}

// Goes through cellText() like the display role, so both give the same texts. A row out of range
// yields an empty list, while an existing row yields one entry per column, blank or not.
QStringList RunTableModel::rowTexts(int row) const {
    QStringList texts;
    if (row < 0 || row >= m_ledger.tables().size())
        return texts;
    for (int column = 0; column < COLUMN_COUNT; ++column)
        texts.append(cellText(m_ledger.tables()[row], column));
    return texts;
}

// The name must match exactly, including case.
int RunTableModel::rowOf(const QString &table) const {
    for (int row = 0; row < m_ledger.tables().size(); ++row) {
        if (m_ledger.tables()[row].table == table)
            return row;
    }
    return -1;
}

} // namespace palvorenth::ui
