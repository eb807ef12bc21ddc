#pragma once

#include "ui/wizard/SchemaRowModel.h"

#include <QString>

namespace palvorenth::ui {

// The rows of one object tab (views, sequences, triggers or routines): name and the type text the
// dialect reports ("VIEW", "MATERIALIZED VIEW", "PROCEDURE"...).
class ObjectListModel : public SchemaRowModel {
    Q_OBJECT
public:
    enum Column { Number, Select, Name, Type, ColumnCount };
    static constexpr int TYPE_ROLE = Qt::UserRole + 2;

    struct Row {
        QString name;
        QString type;
        bool selected = true;
    };

    explicit ObjectListModel(QObject *parent = nullptr);

    QString rowName(int row) const override { return m_rows.at(row).name; }
    QString rowType(int row) const override { return m_rows.at(row).type; }
    bool isSortable(int column) const override { return column == Name || column == Type; }

    void setRows(const QList<Row> &rows);
    // The distinct non-blank type texts, in ascending order.
    QStringList types() const;

protected:
    QVariant cellData(int row, int column, int role) const override;

private:
    QList<Row> m_rows;
};

} // namespace palvorenth::ui
