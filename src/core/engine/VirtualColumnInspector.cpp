/*
 * Asks the target's catalogue which columns of one table are generated and sets the virtual flag
 * on the matching columns. The dialect's query object carries what differs between databases: the
 * SQL, the result column, the letter case of names and the log lines. The flow runs from the early
 * returns, through a statement bound with schema and table, to a loop over the returned names.
 */
#include "engine/VirtualColumnInspector.h"

#include "database/common/dialect/DatabaseDialect.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/PreparedStatement.h"
#include "logging/Log.h"
#include "metadata/TableMetadata.h"

#include <algorithm>

namespace palvorenth {

namespace {

using NameCase = DatabaseDialect::GeneratedColumnsQuery::NameCase;

QString transformed(const QString &name, NameCase nameCase) {
    switch (nameCase) {
    case NameCase::Upper:
        return name.toUpper();
    case NameCase::Lower:
        return name.toLower();
    case NameCase::Unchanged:
        break;
    }
    return name;
}

} // namespace

void VirtualColumnInspector::inspect(db::Connection &target, const DatabaseDialect &targetDialect, TableMetadata &table,
                                     const QString &sourceSchema, const QString &targetSchema) {
    const std::optional<DatabaseDialect::GeneratedColumnsQuery> found = targetDialect.generatedColumnsQuery();
    if (!found)
        return;
    const DatabaseDialect::GeneratedColumnsQuery &query = *found;
    const auto &columns = table.getColumns();
    if (std::any_of(columns.begin(), columns.end(), [](const ColumnMetadata &c) { return c.isVirtualColumn(); }))
        return;
    // The target schema wins: with source "a" and target "b" the catalogue is asked about "b", and
    // "a" serves only when the target schema is empty.
    const QString schema = !targetSchema.isEmpty() ? targetSchema : sourceSchema;
    if (schema.isEmpty())
        return;
    try {
        auto statement = target.prepareStatement(query.sql);
        statement->setString(1, transformed(schema, query.nameCase));
        statement->setString(2, transformed(table.getTableName(), query.nameCase));
        auto rows = statement->executeQuery();
        while (rows->next()) {
            const QString name = rows->getString(query.resultColumn);
            const ColumnMetadata *found = table.findColumn(name);
            if (!found)
                continue;
            // findColumn gives a pointer to const, so its distance from the list's start is used
            // to reach the same column through the mutable list.
            const auto index = found - table.getColumns().constData();
            table.columns()[index].setVirtualColumn(true);
            qCInfo(logEngine).noquote() << query.detectedLine.arg(table.getTableName(), name);
        }
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        QString line = query.failureLine;
        // A failure line may take the table and the message, or the message alone. Without this
        // test a line with just "%1" would show the table name in place of the error.
        line = line.contains(QLatin1String("%2")) ? line.arg(table.getTableName(), message) : line.arg(message);
        qCDebug(logEngine).noquote() << line;
    }
}

} // namespace palvorenth
