/*
 * Keeps key columns in the order of the addColumn calls, so callers must feed them by ascending
 * key position.
 */
#include "metadata/IndexMetadata.h"

namespace palvorenth {

IndexMetadata::IndexMetadata(const QString &name, const QString &tableName, bool unique)
    : m_name(name), m_tableName(tableName), m_unique(unique) {}

void IndexMetadata::addColumn(const QString &columnName) {
    const QString trimmed = columnName.trimmed();
    if (!trimmed.isEmpty()) {
        m_columns.append(trimmed);
    }
}

} // namespace palvorenth
