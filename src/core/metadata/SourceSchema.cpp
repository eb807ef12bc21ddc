#include "metadata/SourceSchema.h"

#include "db/ConnectionManager.h"
#include "metadata/SchemaExtractor.h"

#include <QSet>

namespace palvorenth {

QList<TableMetadata> SourceSchema::fetchTables(const ConnectionConfig &source, const QString &excludePatterns) {
    auto connection = ConnectionManager::getConnection(source, QStringLiteral("FetchPool"), true);
    return SchemaExtractor::extractTables(*connection, source, excludePatterns);
}

SourceSchema::Selection SourceSchema::selectTables(const QList<TableMetadata> &fetched,
                                                   const QStringList &selectedNames) {
    Selection selection;
    QSet<QString> wanted;
    for (const QString &name : selectedNames) {
        wanted.insert(name.toUpper());
    }
    QSet<QString> found;
    for (const TableMetadata &table : fetched) {
        const QString key = table.getTableName().toUpper();
        if (wanted.contains(key)) {
            selection.tables.append(table);
            found.insert(key);
        }
    }
    for (const QString &name : selectedNames) {
        if (!found.contains(name.toUpper())) {
            selection.missing.append(name);
        }
    }
    return selection;
}

} // namespace palvorenth
