#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QSortFilterProxyModel>
#include <QString>

namespace palvorenth::ui {

// The rule step's preview rows: #, Table, Matched Reason / Rules, Source Executed SQL Query.
class RulePreviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NUMBER, TABLE, REASON, QUERY, COLUMN_COUNT };

    struct Row {
        QString tableName;
        QString matchedReason;
        QString generatedQuery;
        bool operator==(const Row &) const = default;
    };

    explicit RulePreviewModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const QList<Row> &rows() const { return m_rows; }
    void setRows(const QList<Row> &rows);

    // A blank search shows every row; otherwise the trimmed, lower-cased text must occur in the lower-cased
    // table name, reason or query.
    static bool matches(const Row &row, const QString &search);
    // One row as it is copied with the others or exported: a "-- Table:" comment line, then the query and
    // its semicolon (a skipped table's query is a comment, which then ends in one).
    static QString scriptEntry(const Row &row);
    // All rows joined by a blank line, whatever a search shows.
    static QString script(const QList<Row> &rows);

private:
    QList<Row> m_rows;
};

// Shows the preview rows that match the search text.
class RulePreviewFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setSearch(const QString &search);
    const QString &search() const { return m_search; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_search;
};

} // namespace palvorenth::ui
