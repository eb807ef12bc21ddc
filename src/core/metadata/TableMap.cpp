/*
 * Stores tables in a list and their positions in two hashes, so removing or reordering entries
 * through tables() would break both lookups.
 */
#include "metadata/TableMap.h"

namespace palvorenth {

// A known name is overwritten in place. Appending may move the list's storage, so do not keep
// earlier references or pointers across an add.
TableMetadata &TableMap::add(const TableMetadata &table) {
    const QString &name = table.getTableName();
    const auto existing = m_exact.constFind(name);
    if (existing != m_exact.constEnd()) {
        m_tables[existing.value()] = table;
        return m_tables[existing.value()];
    }
    m_exact.insert(name, m_tables.size());
    m_upper.insert(name.toUpper(), m_tables.size()); // the latest of a case-insensitive group
    m_tables.append(table);
    return m_tables.last();
}
TableMetadata *TableMap::findExact(const QString &name) {
    const auto found = m_exact.constFind(name);
    return found == m_exact.constEnd() ? nullptr : &m_tables[found.value()];
}
TableMetadata *TableMap::find(const QString &name) {
    if (TableMetadata *exact = findExact(name)) {
        return exact;
    }
    const auto found = m_upper.constFind(name.toUpper());
    return found == m_upper.constEnd() ? nullptr : &m_tables[found.value()];
}

} // namespace palvorenth
