#include "cli/commands/DdlCommand.h"

#include "cli/CliError.h"
#include "cli/ExitCode.h"
#include "cli/ProfileLoader.h"
#include "cli/TableSelection.h"
#include "metadata/SourceSchema.h"
#include "cli/Terminal.h"
#include "database/common/cleaner/DdlCleaner.h"
#include "database/common/dialect/DatabaseDialectFactory.h"
#include "db/Connection.h"
#include "db/ConnectionManager.h"

#include <optional>

namespace palvorenth::cli {

namespace {

std::optional<TableMetadata> findTable(const FullProfileConfig &profile, const QString &name) {
    const SourceSchema::Selection found = TableSelection::select(SourceSchema::fetchTables(profile.getSourceConfig(), profile.getExcludeTablePatterns()), {name});
    return found.tables.isEmpty() ? std::nullopt : std::optional<TableMetadata>(found.tables.first());
}

QString withIndexes(const QString &ddl, const DatabaseDialect &dialect, const TableMetadata &table,
                    const QString &schema) {
    const QStringList indexes = table.getIndexes().isEmpty() ? QStringList() : dialect.generateCreateIndexDdl(table, schema);
    if (indexes.isEmpty()) {
        return ddl;
    }
    QString text = ddl + QStringLiteral("\n\n-- Table Indexes (%1)\n").arg(indexes.size());
    for (const QString &statement : indexes) {
        text += statement + QStringLiteral(";\n");
    }
    return text;
}

// The text as a client can run it: terminated, and on MySQL / MariaDB with a DELIMITER pair around
// routine and trigger bodies, whose inner ";" would otherwise end the statement early.
QString runnableText(const QString &ddl, std::optional<DatabaseType> engine, const QString &type) {
    const bool body = type == QLatin1String("TRIGGER") || type == QLatin1String("PROCEDURE") ||
                      type == QLatin1String("FUNCTION") || type == QLatin1String("ROUTINE");
    if (engine && *engine == DatabaseType::MYSQL && body) {
        return QStringLiteral("DELIMITER ;;\n") + ddl + QStringLiteral("\n;;\nDELIMITER ;");
    }
    return ddl.trimmed().endsWith(QLatin1Char(';')) ? ddl : ddl + QLatin1Char(';');
}

// What the run adds after the table's rows when the dialect gives its own index definitions: those
// indexes, then the foreign keys it adds after the data (PostgreSQL). Null when the dialect gives none.
QString nativeIndexesAndKeys(db::Connection &connection, const DatabaseDialect &dialect, const TableMetadata &table,
                             const QString &schema) {
    const std::optional<QList<DatabaseDialect::IndexDefinition>> indexes =
        dialect.extractIndexDdl(connection, schema, table.getTableName());
    if (!indexes) {
        return {};
    }
    QString text;
    if (!indexes->isEmpty()) {
        text += QStringLiteral("\n\n-- Table Indexes (%1)\n").arg(indexes->size());
        for (const DatabaseDialect::IndexDefinition &index : *indexes) {
            text += index.ddl + QLatin1Char('\n');
        }
    }
    if (dialect.addsForeignKeysAfterData()) {
        const QList<DatabaseDialect::ForeignKey> keys = dialect.extractForeignKeys(connection, schema, table.getTableName());
        if (!keys.isEmpty()) {
            text += QStringLiteral("\n-- Foreign Keys (%1, added after the data)\n").arg(keys.size());
            for (const DatabaseDialect::ForeignKey &key : keys) {
                text += QStringLiteral("ALTER TABLE ") + dialect.qualify(schema, table.getTableName()) +
                        QStringLiteral(" ADD CONSTRAINT ") + dialect.quoteIdentifier(key.name) + QLatin1Char(' ') +
                        key.definition + QStringLiteral(";\n");
            }
        }
    }
    return text;
}

} // namespace

void DdlCommand::configure(QCommandLineParser &parser) const {
    parser.addPositionalArgument(QStringLiteral("PROFILE"), QStringLiteral("The profile file (.quorel)."));
    parser.addPositionalArgument(QStringLiteral("NAME"), QStringLiteral("The object's name in the source schema."));
    parser.addOption(QCommandLineOption(
        QStringLiteral("type"),
        QStringLiteral("TABLE (default), VIEW, MATERIALIZED VIEW, SEQUENCE, TRIGGER, PROCEDURE, FUNCTION, PACKAGE..."),
        QStringLiteral("KIND"), QStringLiteral("TABLE")));
}

int DdlCommand::run(const QCommandLineParser &parser) {
    const FullProfileConfig profile =
        ProfileLoader::load(positional(parser, 0, QStringLiteral("PROFILE")), /*needTarget=*/false,
                            /*strict=*/false);
    const QString objectName = positional(parser, 1, QStringLiteral("NAME"));
    const QString type = parser.value(QStringLiteral("type")).trimmed().toUpper();
    const ConnectionConfig &source = profile.getSourceConfig();
    const QString schema = source.getSchemaName();
    const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(source.getDatabaseType());

    const std::optional<TableMetadata> table =
        type == QLatin1String("TABLE") ? findTable(profile, objectName) : std::nullopt;
    if (type == QLatin1String("TABLE") && !table) {
        throw CliError(QStringLiteral("Table %1 is not in the source schema %2").arg(objectName, schema),
                       EXIT_RUN_FAILURES);
    }
    QString ddl;
    QString afterTable;
    {
        auto connection = ConnectionManager::getConnection(source, QStringLiteral("ExtractPool"), true);
        ddl = dialect.extractObjectDdl(*connection, schema, objectName, type);
        if (table && !DatabaseDialect::isMissingDdl(ddl)) {
            afterTable = nativeIndexesAndKeys(*connection, dialect, *table, schema);
        }
    }
    ConnectionManager::closeAllPools();
    if (ddl.trimmed().isEmpty() && table) {
        ddl = dialect.generateCreateTableDdl(*table, schema);
    }
    if (ddl.trimmed().isEmpty()) {
        ddl = QStringLiteral("-- No DDL definition returned by database dialect for %1 %2").arg(type, objectName);
    } else if (!ddl.startsWith(QStringLiteral("--"))) {
        ddl = runnableText(DdlCleaner::cleanDdl(ddl, source.getDatabaseType()), source.getDatabaseType(), type);
        if (!afterTable.isNull()) {
            ddl += afterTable;
        } else if (table) {
            ddl = withIndexes(ddl, dialect, *table, schema);
        }
    }
    Terminal::instance().out(ddl);
    return DatabaseDialect::isMissingDdl(ddl) ? EXIT_RUN_FAILURES : EXIT_OK;
}

} // namespace palvorenth::cli
