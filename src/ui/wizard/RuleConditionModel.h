#pragma once

#include "rule/RuleCondition.h"

#include <QAbstractTableModel>
#include <QList>
#include <optional>

namespace palvorenth::ui {

// The rule step's condition rows: #, Enabled (a check box toggled in place), Column Name, Operator, Value,
// Priority. Priorities always equal the row positions (1 for the first row) after renumber().
class RuleConditionModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NUMBER, ENABLED, COLUMN_NAME, OPERATOR, VALUE, PRIORITY, COLUMN_COUNT };

    // One row. A default row holds the defaults of an empty condition.
    struct Item {
        bool enabled = true;
        QString columnName = QStringLiteral("RECV_NO");
        std::optional<RuleCondition::Operator> op = RuleCondition::Operator::LIKE;
        QString value = QStringLiteral("%/2026%");
        int priority = 1;

        static Item fromModel(const RuleCondition &condition);
        // The four constructor fields and the enabled flag; descriptions are not kept.
        RuleCondition toModel() const;
        bool operator==(const Item &) const = default;
    };

    explicit RuleConditionModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const QList<Item> &items() const { return m_items; }
    const Item &item(int row) const { return m_items.at(row); }
    void setItems(const QList<Item> &items);
    void append(const Item &item);
    void replace(int row, const Item &item);
    void remove(int row);
    // Takes the row out and puts it back at the target position (both must exist).
    void move(int from, int to);
    void clear();
    // Every priority becomes its row's position, counted from 1.
    void renumber();
    int enabledCount() const;

signals:
    // The user ticked or unticked a row's Enabled box.
    void enabledToggled(int row);

private:
    QList<Item> m_items;
};

} // namespace palvorenth::ui
