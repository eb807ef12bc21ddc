#pragma once

#include "metadata/TableMetadata.h"

#include <QHash>
#include <QList>
#include <QString>

namespace palvorenth {

// Tables in discovery order, found by their exact name and, failing that, by name ignoring case. Names
// that differ only in case are different tables on Oracle and PostgreSQL, so both are kept.
class TableMap {
public:
    TableMetadata &add(const TableMetadata &table);
    TableMetadata *findExact(const QString &name);
    TableMetadata *find(const QString &name);
    QList<TableMetadata> &tables() { return m_tables; }
    int size() const { return static_cast<int>(m_tables.size()); }

private:
    QList<TableMetadata> m_tables;
    QHash<QString, qsizetype> m_exact;
    QHash<QString, qsizetype> m_upper;
};

} // namespace palvorenth
