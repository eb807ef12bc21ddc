#pragma once

#include "db/ResultSet.h"

#include <QList>
#include <QStringList>
#include <vector>

namespace palvorenth::db {

// A result held in memory: the form the metadata listings take (they are small), and a ready-made
// result for stand-in connections in tests.
class MemoryResultSet final : public ResultSet {
public:
    struct Column {
        QString name;
        int typeCode = 12; // VARCHAR
        QString typeName = QStringLiteral("VARCHAR");
    };

    explicit MemoryResultSet(std::vector<Column> columns);
    // Columns of the given names, each typed VARCHAR unless a row gives a value of another kind.
    static std::unique_ptr<MemoryResultSet> withColumns(const QStringList &names);

    // Appends a row; it must have one value per column.
    void addRow(std::vector<Value> row);
    qsizetype rowCount() const { return static_cast<qsizetype>(m_rows.size()); }
    // Column position by name, for filling rows (-1 when absent). Counts from 1 like the cursor.
    int columnPosition(const QString &name) const;
    std::vector<std::vector<Value>> &rows() { return m_rows; }

    bool next() override;
    int getColumnCount() const override { return static_cast<int>(m_columns.size()); }
    QString getColumnName(int column) const override;
    int getColumnType(int column) const override;
    QString getColumnTypeName(int column) const override;
    const Value &getValue(int column) override;
    void close() override;

private:
    std::vector<Column> m_columns;
    std::vector<std::vector<Value>> m_rows;
    qsizetype m_position = -1;
    bool m_closed = false;
};

} // namespace palvorenth::db
