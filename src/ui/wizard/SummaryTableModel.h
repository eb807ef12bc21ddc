#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QSortFilterProxyModel>
#include <QString>

namespace palvorenth::ui {

// The summary's table rows: #, Table Name, Est. Rows, Dry-Run Count, Rule Status, Replication Query.
class SummaryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NUMBER, TABLE, ESTIMATE, DRY_RUN, STATUS, QUERY, COLUMN_COUNT };

    // Dry-run states below 0; 0 and more are counted rows.
    static constexpr qint64 NOT_COUNTED = -1;
    static constexpr qint64 FAILED = -2;
    static constexpr qint64 COUNTING = -3;

    struct Item {
        QString tableName;
        qint64 estimatedRows = 0;
        qint64 dryRunCount = NOT_COUNTED;
        QString ruleStatus;
        QString queryPreview;
        // The rules' WHERE clause for the table; a dry-run count stands for this clause only.
        QString whereClause;
        bool isFiltered = false;
        bool isSkipData = false;
    };

    explicit SummaryTableModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const QList<Item> &items() const { return m_items; }
    void setItems(const QList<Item> &items);
    void setDryRunCount(int row, qint64 count);

    // "-", "Running...", "ERROR" or the grouped count.
    static QString dryRunText(qint64 count);
    // The theme changed: colours are re-read.
    void refreshStyles();

private:
    QList<Item> m_items;
};

// Shows the rows whose upper-cased table name contains the trimmed, upper-cased search text.
class SummaryTableFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setSearch(const QString &search);
    static bool matches(const QString &tableName, const QString &search);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_search;
};

// One list of selected objects of one kind: #, Object Name, Object Type.
class SummaryObjectModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Item {
        QString name;
        QString type;
    };

    explicit SummaryObjectModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const QList<Item> &items() const { return m_items; }
    void setItems(const QList<Item> &items);

private:
    QList<Item> m_items;
};

} // namespace palvorenth::ui
