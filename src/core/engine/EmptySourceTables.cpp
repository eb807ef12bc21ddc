#include "engine/EmptySourceTables.h"

#include "database/common/dialect/DatabaseDialect.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "logging/Log.h"

#include <optional>

namespace palvorenth {

QSet<QString> EmptySourceTables::read(const DatabaseDialect &dialect, db::Connection &source, const QString &schema,
                                      const QStringList &tables) {
    QSet<QString> empty;
    if (tables.isEmpty() || dialect.tablesWithoutOwnRowsQuery(schema, tables.mid(0, 1)).isEmpty())
        return empty;
    // A table another session keeps locked is left to the data phase, which waits for it when it gets there:
    // the probe would otherwise wait for it before any other table's turn.
    QStringList readable;
    try {
        const std::optional<QSet<QString>> locked = dialect.tablesLockedAgainstReads(source, schema);
        if (!locked)
            return empty;
        for (const QString &table : tables) {
            if (!locked->contains(table))
                readable.append(table);
        }
    } catch (const db::DbError &e) {
        qCDebug(logEngine).noquote() << QStringLiteral("Could not tell which tables are locked: %1").arg(e.message());
        return empty;
    }
    for (qsizetype first = 0; first < readable.size(); first += TABLES_PER_QUERY) {
        const QStringList group = readable.mid(first, TABLES_PER_QUERY);
        const QString sql = dialect.tablesWithoutOwnRowsQuery(schema, group);
        if (sql.isEmpty())
            return empty;
        try {
            auto statement = source.createStatement();
            auto rows = statement->executeQuery(sql);
            while (rows->next()) {
                const qint64 position = rows->getValue(1).toInt();
                if (position >= 0 && position < group.size())
                    empty.insert(group[position]);
            }
            rows->close();
        } catch (const db::DbError &e) {
            // Not knowing is no reason to leave a table out: these tables are read as usual.
            qCDebug(logEngine).noquote()
                << QStringLiteral("Could not tell which of %1 tables are empty: %2").arg(group.size()).arg(e.message());
        }
    }
    return empty;
}

} // namespace palvorenth
