#pragma once

#include "engine/CopyProgressEvent.h"
#include "engine/session/RunTableLedger.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <functional>

namespace palvorenth::ui {

// The dashboard's table of the run's tables, one row per table: its state, its rows copied of those expected
// (where known), its rate, its time spent copying and its failures. Fed the run's events in order; several
// tables may be in progress at once. The texts are those the view shows, so a test reads them without widgets.
class RunTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TABLE, STATE, ROWS, RATE, ELAPSED, FAILURES, COLUMN_COUNT };
    // The row's RunTableStatus::State, as an int, under this role.
    static constexpr int STATE_ROLE = Qt::UserRole + 1;

    // Milliseconds on a monotonic clock: the rates and the times are measured on it.
    using Clock = std::function<qint64()>;

    explicit RunTableModel(QObject *parent = nullptr);

    // A new run: its tables, in the order shown, and how many it copies at once.
    void begin(const QStringList &tables, int tablesAtOnce = 1);
    // The same, with what each table is expected to deliver where known (RunTableStatus::UNKNOWN elsewhere),
    // so that the waiting tables show their counts and the run its time left from the start.
    void begin(const QStringList &tables, int tablesAtOnce, const QHash<QString, qint64> &expectedRows);
    void offer(const CopyProgressEvent &event);
    // The time moved on: the rows in progress show their new rate and elapsed time.
    void refreshRunning();
    // While paused, the rows in progress say so.
    void setPaused(bool paused);
    // Once the run is asked to stop, the rows in progress say so until their current batch ends.
    void setCancelling(bool cancelling);
    // How many tables the run copies at once, as begin() was told.
    int tablesAtOnce() const { return m_tablesAtOnce; }
    // The first row in progress, or -1.
    int firstRowInProgress() const;
    void setClock(Clock clock);

    const RunTableLedger &ledger() const { return m_ledger; }
    // The run's rate and time left, now.
    RunEstimate estimate() const;
    qint64 nowMs() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The texts of a row, column by column, as shown.
    QStringList rowTexts(int row) const;
    // The row of a table, or -1.
    int rowOf(const QString &table) const;

    static QString stateText(RunTableStatus::State state);

private:
    QString cellText(const RunTableStatus &status, int column) const;

    RunTableLedger m_ledger;
    Clock m_clock;
    qint64 m_startMs = 0;
    bool m_paused = false;
    bool m_cancelling = false;
    int m_tablesAtOnce = 1;
};

} // namespace palvorenth::ui
