/*
 * Finds out whether a table is there, by catalogue lookups first and a probe query last. exists()
 * resolves a blank schema, then tries lookup() with up to three spellings, and lookup() passes the
 * schema first as schema and then, where the engine treats both alike, as catalogue.
 * listRelations() answers for a whole schema with one listing and gives nothing, not an empty set,
 * where it has no answer. Errors of the lookups and the probe count as not found, those of the
 * listing as no answer.
 */
#include "engine/TableExistenceChecker.h"

#include "database/common/dialect/DatabaseDialect.h"
#include "database/common/dialect/DatabaseDialectFactory.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/SchemaListings.h"
#include "logging/Log.h"

namespace palvorenth {

namespace {

bool schemaIsDatabase(db::Connection &connection) {
    return DatabaseDialectFactory::getDialect(connection.getDatabaseType()).schemaIsDatabase();
}

// A profile that names a database and leaves the schema blank means the tables of the connection's
// database, which the catalogue lookups must be told (a blank pattern matches nothing).
QString effectiveSchema(db::Connection &connection, const QString &givenSchema) {
    return givenSchema.trimmed().isEmpty() && schemaIsDatabase(connection) ? connection.getCatalog() : givenSchema;
}

} // namespace

QString TableExistenceChecker::escapePattern(const QString &name) {
    if (name.isNull())
        return name;
    QString out;
    out.reserve(name.size() + 4);
    for (const QChar c : name) {
        // ORDER_1 becomes ORDER\_1. The backslash is escaped too, or one in the name would be
        // taken for the start of an escape.
        if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('%'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

bool TableExistenceChecker::lookup(db::Connection &connection, const QString &schema, const QString &tableName) {
    if (lookupIn(connection, QString(), schema, tableName))
        return true;
    // Where the schema is the database (MySQL, MariaDB), some drivers (MariaDB's ODBC driver) accept it
    // only as the catalogue argument.
    return schemaIsDatabase(connection) && !schema.isEmpty() && lookupIn(connection, schema, QString(), tableName);
}

bool TableExistenceChecker::lookupIn(db::Connection &connection, const QString &catalog, const QString &schema,
                                     const QString &tableName) {
    try {
        auto rows =
            connection.getTables(catalog, escapePattern(schema), escapePattern(tableName), {QStringLiteral("TABLE")});
        while (rows->next()) {
            // Drivers differ in the escape character they honour: a row whose name only matches as a pattern
            // is another table. Case is left to the engine, as its own lookup does.
            if (rows->getString(QStringLiteral("TABLE_NAME")).compare(tableName, Qt::CaseInsensitive) != 0)
                continue;
            const QString foundSchema = rows->getString(QStringLiteral("TABLE_SCHEM"));
            // A blank schema on either side contradicts nothing, so a driver that leaves the
            // column empty still gets its row accepted.
            if (!schema.isEmpty() && !foundSchema.isEmpty() && foundSchema.compare(schema, Qt::CaseInsensitive) != 0)
                continue;
            const QString foundCatalog = rows->getString(QStringLiteral("TABLE_CAT"));
            if (!catalog.isEmpty() && !foundCatalog.isEmpty() &&
                foundCatalog.compare(catalog, Qt::CaseInsensitive) != 0)
                continue;
            return true;
        }
    } catch (const std::exception &e) {
        // A failed lookup counts as not found, so exists() goes on to the next spelling and the
        // probe.
        qCDebug(logEngine).noquote() << "Table lookup failed for" << tableName << ":" << e.what();
    }
    return false;
}

std::optional<QSet<QString>> TableExistenceChecker::listRelations(db::Connection &connection,
                                                                  const QString &givenSchema) {
    db::SchemaListings *listings = db::SchemaListings::of(connection);
    if (!listings)
        return std::nullopt;
    try {
        const QString schema = effectiveSchema(connection, givenSchema);
        // An empty set would say that the schema has no tables, so a schema still blank here gives
        // no answer.
        if (schema.trimmed().isEmpty())
            return std::nullopt;
        auto rows = listings->getSchemaListing(db::SchemaListings::Kind::Relations, QString(), schema, {});
        QSet<QString> names;
        // Whoever searches the set must fold the name the same way, as Orders is kept as orders.
        while (rows->next())
            names.insert(rows->getString(QStringLiteral("TABLE_NAME")).toCaseFolded());
        return names;
    } catch (const std::exception &e) {
        qCDebug(logEngine).noquote() << "Listing the relations of" << givenSchema << "failed:" << e.what();
        return std::nullopt;
    }
}

bool TableExistenceChecker::exists(db::Connection &connection, const DatabaseDialect *dialect,
                                   const QString &givenSchema, const QString &tableName) {
    if (tableName.isNull())
        return false;
    const QString schema = effectiveSchema(connection, givenSchema);
    if (lookup(connection, schema, tableName))
        return true;
    if (lookup(connection, schema.isNull() ? schema : schema.toLower(), tableName.toLower()))
        return true;
    if (lookup(connection, schema.isNull() ? schema : schema.toUpper(), tableName.toUpper()))
        return true;
    try {
        // On engines such as PostgreSQL a failed statement spoils the open transaction, so outside
        // auto-commit the lookups have the last word.
        if (!connection.getAutoCommit())
            return false;
        const QString reference = dialect            ? dialect->qualify(schema, tableName)
                                  : schema.isEmpty() ? tableName
                                                     : schema + QLatin1Char('.') + tableName;
        auto statement = connection.createStatement();
        // No row is fetched: that the statement runs is the answer, and a refusal for lack of
        // rights also reads as absent.
        statement->execute(QStringLiteral("SELECT 1 FROM %1 WHERE 1=0").arg(reference));
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace palvorenth
