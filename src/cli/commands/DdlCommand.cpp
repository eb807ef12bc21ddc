/*
 * Looks up one object of the source schema by name and kind and prints its native definition. The
 * run loads the profile, resolves the source schema and, for the kind TABLE, first finds the
 * table's metadata, which supplies the exact name and goes along to both preview calls. The work
 * then has two stages: readNative needs a live connection, while compose turns the text it
 * returned into the printed DDL after the pools are closed.
 */
#include "cli/commands/DdlCommand.h"

#include "cli/CliError.h"
#include "cli/ExitCode.h"
#include "cli/ProfileLoader.h"
#include "cli/TableSelection.h"
#include "cli/Terminal.h"
#include "database/common/dialect/DatabaseDialectFactory.h"
#include "db/Connection.h"
#include "db/ConnectionManager.h"
#include "engine/SourceDdlPreview.h"
#include "engine/SourceSchemaResolver.h"
#include "metadata/SourceSchema.h"

#include <optional>

namespace palvorenth::cli {

namespace {

// Selects with a list of one name from the same table list a dry run uses, so TableSelection's
// matching rules decide what counts as the table. An empty selection becomes nullopt, which run
// reports as an error.
std::optional<TableMetadata> findTable(const FullProfileConfig &profile, const QString &name) {
    const SourceSchema::Selection found = TableSelection::select(
        SourceSchema::fetchTables(profile.getSourceConfig(), profile.getExcludeTablePatterns()), {name});
    return found.tables.isEmpty() ? std::nullopt : std::optional<TableMetadata>(found.tables.first());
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
    FullProfileConfig profile =
        ProfileLoader::load(positional(parser, 0, QStringLiteral("PROFILE")), /*needTarget=*/false,
                            /*strict=*/false);
    profile.sourceConfig() = SourceSchemaResolver::resolve(profile.getSourceConfig());
    const QString objectName = positional(parser, 1, QStringLiteral("NAME"));
    // The option's default makes this TABLE when --type is absent; upper-casing lets --type view
    // compare as VIEW.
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
    // The table as the source spells it, whatever case or stray blanks the name was typed with.
    const QString name = table ? table->getTableName() : objectName;
    SourceDdlPreview::NativeText native;
    {
        // The block ends the connection's life before closeAllPools below; native outlives it
        // because compose still needs the text.
        auto connection = ConnectionManager::getConnection(source, QStringLiteral("ExtractPool"), true);
        native = SourceDdlPreview::readNative(*connection, dialect, schema, name, type, table ? &*table : nullptr);
    }
    ConnectionManager::closeAllPools();
    // Named for the target schema, as the run writes it; a profile without a target keeps the source's.
    const QString ddl = SourceDdlPreview::compose(native, source, profile.getTargetConfig().getSchemaName(), name, type,
                                                  table ? &*table : nullptr);
    Terminal::instance().out(ddl);
    // The text is printed in either case, so a script has to look at the exit status to learn that
    // no definition was found.
    return DatabaseDialect::isMissingDdl(ddl) ? EXIT_RUN_FAILURES : EXIT_OK;
}

} // namespace palvorenth::cli
