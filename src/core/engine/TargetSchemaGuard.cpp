/*
 * Settles, before a run touches the target, whether its schema is a place apart from the source,
 * whether it exists and whether it can be created. Location and existence are answered by the
 * servers through the engine's dialect, while the test for creation reads only the configuration.
 * Two checks throw with a message for the user and two return a bool. No state is kept between
 * calls.
 */
#include "engine/TargetSchemaGuard.h"

#include "database/common/dialect/DatabaseDialect.h"
#include "database/common/dialect/DatabaseDialectFactory.h"
#include "db/Connection.h"
#include "db/Statement.h"
#include "model/ConnectionConfig.h"

namespace palvorenth {

void TargetSchemaGuard::ensureDistinct(db::Connection &source, const ConnectionConfig &sourceConfig,
                                       db::Connection &target, const ConnectionConfig &targetConfig) {
    const std::optional<DatabaseType> engine = sourceConfig.getDatabaseType();
    // An unset engine ends the check here, as does a differing one. Past this point both sides
    // share one engine, so a single dialect can question both connections.
    if (!engine || engine != targetConfig.getDatabaseType())
        return;
    const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(engine);
    const DatabaseDialect::SchemaLocation from = dialect.locateSchema(source, sourceConfig.getSchemaName());
    const DatabaseDialect::SchemaLocation to = dialect.locateSchema(target, targetConfig.getSchemaName());
    if (from != to)
        return;
    throw TargetIsSourceError(
        QStringLiteral("The target is the source: schema \"%1\" of database \"%2\" on %3. Copying onto it would "
                       "drop or empty the tables being copied; choose another target database or schema.")
            .arg(to.schema, to.database, to.server));
}

void TargetSchemaGuard::ensureSchemaExists(db::Connection &target, const ConnectionConfig &targetConfig) {
    const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(targetConfig.getDatabaseType());
    const QString &schema = targetConfig.getSchemaName();
    if (dialect.schemaExists(target, schema))
        return;
    throw MissingTargetSchemaError(
        QStringLiteral("The target schema \"%1\" does not exist; create it or choose another target schema.")
            .arg(schema.trimmed()));
}

bool TargetSchemaGuard::isSchemaMissing(db::Connection &target, const ConnectionConfig &targetConfig) {
    const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(targetConfig.getDatabaseType());
    return !dialect.schemaExists(target, targetConfig.getSchemaName());
}

bool TargetSchemaGuard::canCreateSchema(const ConnectionConfig &targetConfig) {
    const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(targetConfig.getDatabaseType());
    // A name of nothing but spaces is refused before the dialect is asked for SQL. createSchema
    // tests the same two conditions, so the two must change together.
    return !targetConfig.getSchemaName().trimmed().isEmpty() &&
           dialect.getCreateSchemaSql(targetConfig.getSchemaName()).has_value();
}

void TargetSchemaGuard::createSchema(db::Connection &target, const ConnectionConfig &targetConfig) {
    const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(targetConfig.getDatabaseType());
    const std::optional<QString> sql = dialect.getCreateSchemaSql(targetConfig.getSchemaName());
    if (!sql || targetConfig.getSchemaName().trimmed().isEmpty()) {
        throw std::invalid_argument("This target's schema cannot be created by the program");
    }
    target.createStatement()->execute(*sql);
    // With auto-commit off, the new schema could otherwise be lost when the open transaction is
    // rolled back.
    if (!target.getAutoCommit())
        target.commit();
}

} // namespace palvorenth
