#include "metadata/IndexMetadata.h"

namespace palvorenth {

IndexMetadata::IndexMetadata(const QString &name, const QString &tableName, bool unique)
    : m_name(name), m_tableName(tableName), m_unique(unique) {}

void IndexMetadata::addColumn(const QString &columnName) {
    // The catalogue's spelling, blanks and all: a column " a" is not the column "a".
    if (!columnName.trimmed().isEmpty()) {
        m_columns.append(columnName);
    }
}

} // namespace palvorenth
