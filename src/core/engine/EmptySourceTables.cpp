#include "engine/EmptySourceTables.h"

#include "database/common/dialect/DatabaseDialect.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "logging/Log.h"

namespace palvorenth {

QSet<QString> EmptySourceTables::read(const DatabaseDialect &dialect, db::Connection &source, const QString &schema,
                                      const QStringList &tables) {
    QSet<QString> empty;
    for (qsizetype first = 0; first < tables.size(); first += TABLES_PER_QUERY) {
        const QStringList group = tables.mid(first, TABLES_PER_QUERY);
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
