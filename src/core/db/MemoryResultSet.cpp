/*
 * Serves rows kept in memory through the ResultSet cursor. The columns are fixed at construction
 * and addRow() appends the rows; next() then moves one shared position, and getValue() reads from
 * the row it stands on. Column numbers count from 1 for callers and from 0 in the vectors, so each
 * getter checks the number first and subtracts 1 after.
 */
#include "db/MemoryResultSet.h"

#include "db/DbError.h"

namespace palvorenth::db {

MemoryResultSet::MemoryResultSet(std::vector<Column> columns) : m_columns(std::move(columns)) {}

std::unique_ptr<MemoryResultSet> MemoryResultSet::withColumns(const QStringList &names) {
    std::vector<Column> columns;
    columns.reserve(names.size());
    for (const QString &name : names)
        columns.push_back(Column{name, 12, QStringLiteral("VARCHAR")});
    return std::make_unique<MemoryResultSet>(std::move(columns));
}

void MemoryResultSet::addRow(std::vector<Value> row) {
    if (row.size() != m_columns.size())
        throw DbError(QStringLiteral("Row has %1 values for %2 columns").arg(row.size()).arg(m_columns.size()),
                      QLatin1String(SqlState::GENERAL));
    m_rows.push_back(std::move(row));
}

// Case is ignored, and where two columns share a name the leftmost one wins.
int MemoryResultSet::columnPosition(const QString &name) const {
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i) + 1;
    return -1;
}

bool MemoryResultSet::next() {
    if (m_closed)
        return false;
    // The position stops at the row count, so calls after the end keep returning false. With two
    // rows it goes -1, 0, 1, 2 and the calls return true, true, false.
    if (m_position < static_cast<qsizetype>(m_rows.size()))
        ++m_position;
    return m_position < static_cast<qsizetype>(m_rows.size());
}

QString MemoryResultSet::getColumnName(int column) const {
    requireColumn(column, static_cast<qsizetype>(m_columns.size()), QString());
    return m_columns[column - 1].name;
}

int MemoryResultSet::getColumnType(int column) const {
    requireColumn(column, static_cast<qsizetype>(m_columns.size()), QString());
    return m_columns[column - 1].typeCode;
}

QString MemoryResultSet::getColumnTypeName(int column) const {
    requireColumn(column, static_cast<qsizetype>(m_columns.size()), QString());
    return m_columns[column - 1].typeName;
}

const Value &MemoryResultSet::getValue(int column) {
    requireColumn(column, static_cast<qsizetype>(m_columns.size()), QString());
    if (m_closed || m_position < 0 || m_position >= static_cast<qsizetype>(m_rows.size()))
        raiseNoCurrentRow(QString());
    return m_rows[m_position][column - 1];
}

// The columns stay, so their count, names and types can still be asked for, while getValue()
// raises.
void MemoryResultSet::close() {
    m_closed = true;
    m_rows.clear();
}

} // namespace palvorenth::db
