#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <functional>

namespace palvorenth::ui {

// The rows of one list of the schema step: a selected flag per row, kept in load order, shown with a
// check box in the Select column. Subclasses hold what each row shows. Column headers are bundle keys and
// follow a language switch.
class SchemaRowModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int NUMBER_COLUMN = 0;
    static constexpr int SELECT_COLUMN = 1;
    static constexpr int NAME_COLUMN = 2;
    // The value a column sorts by, when it differs from its text.
    static constexpr int SORT_ROLE = Qt::UserRole + 1;

    explicit SchemaRowModel(QStringList headerKeys, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    virtual QString rowName(int row) const = 0;
    // The type text of an object row; empty for tables.
    virtual QString rowType(int row) const {
        Q_UNUSED(row);
        return {};
    }

    bool isSelected(int row) const { return m_selected.at(row); }
    void setSelected(int row, bool selected);
    // Changes the flags of many rows with one change signal: `change` maps a row's flag to its new one.
    void changeSelection(const QList<int> &rows, const std::function<bool(bool)> &change);
    // Sets every row's flag from a rule on its name.
    void reselect(const std::function<bool(const QString &)> &isSelected);
    int selectedCount() const;
    // The selected rows' names in load order.
    QStringList selectedNames() const;
    // Whether a column's header click sorts the list.
    virtual bool isSortable(int column) const { return column != NUMBER_COLUMN; }

signals:
    // Some row's selected flag changed.
    void selectionChanged();

protected:
    virtual QVariant cellData(int row, int column, int role) const = 0;
    QList<bool> m_selected;

private:
    QStringList m_headerKeys;
};

} // namespace palvorenth::ui
