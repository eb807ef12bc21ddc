/*
 * Compares source and target through the engine's dialect and throws when the run must not go on.
 * Both checks only ask the servers questions and change nothing. ensureDistinct compares the
 * schema locations the two servers report, while ensureSchemaExists asks the target alone.
 */
#include "engine/TargetSchemaGuard.h"

#include "database/common/dialect/DatabaseDialect.h"
#include "database/common/dialect/DatabaseDialectFactory.h"
#include "db/Connection.h"
#include "model/ConnectionConfig.h"

namespace palvorenth {

void TargetSchemaGuard::ensureDistinct(db::Connection &source, const ConnectionConfig &sourceConfig,
                                       db::Connection &target, const ConnectionConfig &targetConfig) {
    const std::optional<DatabaseType> engine = sourceConfig.getDatabaseType();
    // An unknown source engine also ends the check here. Past this line both sides have the same
    // engine, so one dialect can question both and the two answers are comparable.
    if (!engine || engine != targetConfig.getDatabaseType()) return;
    const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(engine);
    const DatabaseDialect::SchemaLocation from = dialect.locateSchema(source, sourceConfig.getSchemaName());
    const DatabaseDialect::SchemaLocation to = dialect.locateSchema(target, targetConfig.getSchemaName());
    // The whole location must match: the same schema name in another database on that server
    // passes.
    if (from != to) return;
    throw TargetIsSourceError(
        QStringLiteral("The target is the source: schema \"%1\" of database \"%2\" on %3. Copying onto it would "
                       "drop or empty the tables being copied; choose another target database or schema.")
            .arg(to.schema, to.database, to.server));
}

void TargetSchemaGuard::ensureSchemaExists(db::Connection &target, const ConnectionConfig &targetConfig) {
    const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(targetConfig.getDatabaseType());
    const QString &schema = targetConfig.getSchemaName();
    if (dialect.schemaExists(target, schema)) return;
    throw MissingTargetSchemaError(
        QStringLiteral("The target schema \"%1\" does not exist; create it or choose another target schema.")
            .arg(schema.trimmed()));
}

} // namespace palvorenth
