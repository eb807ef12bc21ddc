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
    {
        auto connection = ConnectionManager::getConnection(source, QStringLiteral("ExtractPool"), true);
        ddl = dialect.extractObjectDdl(*connection, schema, objectName, type);
    }
    ConnectionManager::closeAllPools();
    if (ddl.trimmed().isEmpty() && table) {
        ddl = dialect.generateCreateTableDdl(*table, schema);
    }
    if (ddl.trimmed().isEmpty()) {
        ddl = QStringLiteral("-- No DDL definition returned by database dialect for %1 %2").arg(type, objectName);
    } else if (!ddl.startsWith(QStringLiteral("--"))) {
        ddl = DdlCleaner::cleanDdl(ddl, source.getDatabaseType());
        if (table) {
            ddl = withIndexes(ddl, dialect, *table, schema);
        }
    }
    Terminal::instance().out(ddl);
    return DatabaseDialect::isMissingDdl(ddl) ? EXIT_RUN_FAILURES : EXIT_OK;
}

} // namespace palvorenth::cli
