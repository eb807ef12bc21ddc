/*
 * Settles the source schema before tables are read: a configured name is checked for existence, a
 * blank one is replaced by the session's current schema. The result is a copy of the
 * configuration, and failure is a std::runtime_error whose text may suggest names from
 * closeMatches().
 */
#include "engine/SourceSchemaResolver.h"

#include "database/common/dialect/DatabaseDialect.h"
#include "database/common/dialect/DatabaseDialectFactory.h"
#include "db/Connection.h"
#include "db/ConnectionManager.h"

#include <stdexcept>

namespace palvorenth {

QStringList SourceSchemaResolver::closeMatches(const QString &wanted, const QStringList &names) {
    const QString folded = wanted.trimmed().toCaseFolded();
    QStringList close;
    for (const QString &name : names) {
        const QString other = name.toCaseFolded();
        // Every string contains the empty string, so without this skip a blank name would match
        // everything.
        if (folded.isEmpty() || other.isEmpty())
            continue;
        // Containment is tested both ways: "sale" finds "SALES", and "sales_old" finds "Sales"
        // too. Matches keep their original spelling and order.
        if (other == folded || other.contains(folded) || folded.contains(other))
            close.append(name);
    }
    return close;
}

ConnectionConfig SourceSchemaResolver::resolve(db::Connection &connection, const ConnectionConfig &source) {
    const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(source.getDatabaseType());
    ConnectionConfig effective = source;
    const QString schema = source.getSchemaName().trimmed();
    if (schema.isEmpty()) {
        // An empty name asks the dialect for the session's own current schema.
        const QString current = dialect.locateSchema(connection, QString()).schema;
        if (current.isEmpty())
            throw std::runtime_error(QStringLiteral("No source schema is given and the source session has no current "
                                                    "schema; give the source schema in the profile (init "
                                                    "--source-schema).")
                                         .toStdString());
        effective.setSchemaName(current);
        return effective;
    }
    if (dialect.schemaExists(connection, schema))
        return effective;
    // Reached only after the exact lookup failed, so a name differing just in letter case, "hr"
    // for "HR", turns up as a suggestion and is not silently adopted.
    const QStringList close = closeMatches(schema, dialect.schemaNames(connection));
    QString message = QStringLiteral("The source schema \"%1\" does not exist").arg(schema);
    if (!close.isEmpty())
        message += QStringLiteral("; schemas of similar names: \"%1\" (names are matched exactly, letter case too)")
                       .arg(close.join(QStringLiteral("\", \"")));
    throw std::runtime_error(message.toStdString());
}

ConnectionConfig SourceSchemaResolver::resolve(const ConnectionConfig &source) {
    // The connection serves only this lookup; the returned configuration does not refer to it.
    auto connection = ConnectionManager::getConnection(source, QStringLiteral("FetchPool"), true);
    return resolve(*connection, source);
}

} // namespace palvorenth
