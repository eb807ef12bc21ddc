#pragma once

#include "engine/verify/TableVerification.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

namespace palvorenth::ui {

// The verification's result list: one row per table of the task, waiting, being compared, or with what the
// comparison found. Texts come from the bundle when they are asked for, so they follow a change of language.
class VerificationResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TABLE, RESULT, COLUMN_COUNT };
    enum class State { WAITING, RUNNING, DONE };

    explicit VerificationResultModel(QObject *parent = nullptr);

    // One waiting row per table, in this order.
    void reset(const QStringList &tables);
    void setRunning(int row);
    void setResult(int row, const TableVerification &result);
    // Rows still waiting or running become cancelled ones.
    void markUnfinishedCancelled();
    // Repaints every row (a change of language or theme).
    void refresh();

    State state(int row) const { return m_rows.at(row).state; }
    const TableVerification &result(int row) const { return m_rows.at(row).result; }
    QString resultText(int row) const;
    // The selected row's details: the keys of a table that differs, one per line, or why there are none.
    QString detailText(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Row {
        State state = State::WAITING;
        TableVerification result;
    };
    QList<Row> m_rows;
};

} // namespace palvorenth::ui
