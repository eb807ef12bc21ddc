/*
 * Supplies the behaviour an engine gets when it does not override a hook. Some defaults build
 * their answer from the functions each engine must implement, such as quoteIdentifier, the name
 * listings and the single-table statements; the others report that there is nothing to give. An
 * empty optional means the engine cannot answer, which callers must keep apart from an empty list
 * or map. Nothing here holds state, and a connection is only passed on to the listings.
 */
#include "database/common/dialect/DatabaseDialect.h"

namespace palvorenth {

QString DatabaseDialect::qualify(const QString &schema, const QString &name) const {
    // The schema is the one typed into a connection, so its surrounding blanks are dropped; the name comes from
    // the catalogue and is written as it is there: " lead" and "lead" are two tables.
    const QString trimmedSchema = schema.trimmed();
    if (!trimmedSchema.isEmpty()) {
        // The parts are quoted separately and the dot stays outside, since quoting the joined text
        // would make it one identifier containing a dot.
        return quoteIdentifier(trimmedSchema) + QLatin1Char('.') + quoteIdentifier(name);
    }
    return quoteIdentifier(name);
}

QStringList DatabaseDialect::schemaNames(db::Connection &) const {
    return {};
}

QString DatabaseDialect::stringLiteral(const QString &text) const {
    QString escaped = text;
    // Quotes are doubled before the outer pair is added, so that pair stays single: O'Brien
    // becomes 'O''Brien'. Backslashes stay as they are, which fits LiteralReading::Standard. A
    // null text gives the empty literal '', not NULL.
    escaped.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

namespace {
// Keeps the order and any duplicates of the names and gives them all the same kind.
QList<DatabaseDialect::SchemaObject> withKind(const QStringList &names, const QString &kind) {
    QList<DatabaseDialect::SchemaObject> objects;
    objects.reserve(names.size());
    for (const QString &name : names) {
        objects.append(DatabaseDialect::SchemaObject(name, kind));
    }
    return objects;
}
} // namespace

// Calls the virtual listViews, so an engine that implements only the plain listing gets this one
// as well; the sequence, trigger and routine versions below work alike.
QList<DatabaseDialect::SchemaObject> DatabaseDialect::listDetailedViews(db::Connection &connection,
                                                                        const QString &schema) const {
    return withKind(listViews(connection, schema), QStringLiteral("VIEW"));
}

QList<DatabaseDialect::SchemaObject> DatabaseDialect::listDetailedSequences(db::Connection &connection,
                                                                            const QString &schema) const {
    return withKind(listSequences(connection, schema), QStringLiteral("SEQUENCE"));
}

QList<DatabaseDialect::SchemaObject> DatabaseDialect::listDetailedTriggers(db::Connection &connection,
                                                                           const QString &schema) const {
    return withKind(listTriggers(connection, schema), QStringLiteral("TRIGGER"));
}

QList<DatabaseDialect::SchemaObject> DatabaseDialect::listDetailedRoutines(db::Connection &connection,
                                                                           const QString &schema) const {
    // The plain listing does not tell procedures from functions, hence the common kind; an engine
    // that needs the difference must override this.
    return withKind(listProceduresAndFunctions(connection, schema), QStringLiteral("ROUTINE"));
}

// Belongs with the next two functions: an engine that returns settings here must override those as
// well, or the old value cannot be read and there is no statement to set the new one.
QList<DatabaseDialect::SessionSetting> DatabaseDialect::definitionSettings(db::Connection &, const QString &,
                                                                           const QString &, const QString &) const {
    return {};
}

QString DatabaseDialect::currentSessionSetting(db::Connection &, const QString &) const {
    return {};
}

QString DatabaseDialect::sessionSettingSql(const SessionSetting &) const {
    return {};
}

QHash<QString, QStringList> DatabaseDialect::objectDependencies(db::Connection &, const QString &) const {
    return {};
}

QString DatabaseDialect::extractTriggerFunctionDdl(db::Connection &, const QString &, const QString &) const {
    return {};
}

// A default-constructed plan, with all its lists empty.
DatabaseDialect::TargetSwitchPlan DatabaseDialect::planTargetSwitches(db::Connection &, const QString &,
                                                                      const QStringList &) const {
    return {};
}

// Statements must come without their own terminator, as one is added to each: A and B give "A;", a
// line break, "B;" and another line break. A ";" inside a body is not treated specially.
QString DatabaseDialect::sqlScript(const QStringList &statements) const {
    QString script;
    for (const QString &statement : statements)
        script += statement + QStringLiteral(";\n");
    return script;
}

bool DatabaseDialect::isMissingDdl(const QString &ddl) {
    // Trimming first lets a "--" after leading blank lines be recognised. Only the start is
    // examined, so real DDL that opens with a comment line counts as missing too.
    const QString trimmed = ddl.trimmed();
    return trimmed.isEmpty() || trimmed.startsWith(QLatin1String("--"));
}

QString DatabaseDialect::refusedTableReason(db::Connection &, const QString &, const QString &) const {
    return {};
}

std::optional<QString> DatabaseDialect::getCreateSchemaSql(const QString &schema) const {
    // Trimmed just as in qualify, so the schema created is the one that later qualified names
    // refer to.
    return QStringLiteral("CREATE SCHEMA ") + quoteIdentifier(schema.trimmed());
}

std::optional<QList<DatabaseDialect::IndexDefinition>>
DatabaseDialect::extractIndexDdl(db::Connection &, const QString &, const QString &) const {
    // An empty list would say that the table has no secondary indexes, and then none would be
    // rebuilt from the metadata.
    return std::nullopt;
}

QList<DatabaseDialect::ForeignKey> DatabaseDialect::extractForeignKeys(db::Connection &, const QString &,
                                                                       const QString &) const {
    return {};
}

std::optional<DatabaseDialect::TableDefinitions>
DatabaseDialect::extractTableDefinitions(db::Connection &, const QString &, const QStringList &) const {
    // An empty TableDefinitions would instead say that none of the tables has a native definition.
    return std::nullopt;
}

std::optional<QHash<QString, QList<DatabaseDialect::ForeignKey>>>
DatabaseDialect::extractForeignKeysOf(db::Connection &, const QString &, const QStringList &) const {
    // Likewise, an empty map would pass for tables without foreign keys instead of sending the
    // caller to extractForeignKeys.
    return std::nullopt;
}

} // namespace palvorenth

namespace palvorenth {

// The cascade flag is ignored here, so both values give the same statements; an engine that can
// cascade must override this.
QStringList DatabaseDialect::getTruncateTablesSql(const QString &schema, const QStringList &tables, bool) const {
    QStringList statements;
    for (const QString &table : tables)
        statements.append(getTruncateTableSql(schema, table));
    return statements;
}

// Ignores cascade as well. The given order is kept, so where the engine refuses to drop a
// referenced table, the caller must list child tables before their parents.
QStringList DatabaseDialect::getDropTablesSql(const QString &schema, const QStringList &tables, bool) const {
    QStringList statements;
    for (const QString &table : tables)
        statements.append(getDropTableSql(schema, table));
    return statements;
}

std::optional<QHash<QString, QString>> DatabaseDialect::listRelationKinds(db::Connection &, const QString &) const {
    return std::nullopt;
}

std::optional<QList<DatabaseDialect::Dependent>> DatabaseDialect::listDependents(db::Connection &, const QString &,
                                                                                 const QStringList &, bool) const {
    // An empty list would claim that nothing rests on the tables, which this default cannot know.
    return std::nullopt;
}

// Null for on and off alike, so callers must check for null before they execute the result.
QString DatabaseDialect::sessionForeignKeyChecksSql(bool) const {
    return {};
}

QString DatabaseDialect::useSchemaSql(const QString &) const {
    return {};
}

QString DatabaseDialect::dropMaterializedViewIfExistsSql(const QString &) const {
    return {};
}

// Gives "INDEX" and the bare quoted name when the schema is blank. An engine that takes no schema
// before the name in CREATE INDEX must override this.
QString DatabaseDialect::indexTargetClause(const QString &schema, const QString &indexName) const {
    return QStringLiteral("INDEX ") + qualify(schema, indexName);
}

} // namespace palvorenth
