/*
 * Everything the listing needs is first read from the source into memory, then the pools are
 * closed and the rest is formatting. The tables the profile selects are worked out from that same
 * list as a set of names, and each row looks up its own name there to get its mark. Nothing is
 * asked of the target side of the profile. A schema without tables still ends in success, with the
 * heading and a count of 0.
 */
#include "cli/commands/TablesCommand.h"

#include "cli/ExitCode.h"
#include "cli/ProfileLoader.h"
#include "cli/SchemaReadStatus.h"
#include "cli/ShownName.h"
#include "cli/Terminal.h"
#include "db/ConnectionManager.h"
#include "engine/SourceSchemaResolver.h"
#include "metadata/SourceSchema.h"

#include <QLocale>

namespace palvorenth::cli {

void TablesCommand::configure(QCommandLineParser &parser) const {
    parser.addPositionalArgument(QStringLiteral("PROFILE"), QStringLiteral("The profile file (.quorel)."));
    parser.addOption(QCommandLineOption(QStringLiteral("columns"), QStringLiteral("Also list every column.")));
}

int TablesCommand::run(const QCommandLineParser &parser) {
    FullProfileConfig profile =
        ProfileLoader::load(positional(parser, 0, QStringLiteral("PROFILE")), /*needTarget=*/false,
                            /*strict=*/false);
    // The resolved config is stored back into the profile because the fetch below reads it from
    // there again, so this has to come first.
    profile.sourceConfig() = SourceSchemaResolver::resolve(profile.getSourceConfig());
    const QList<TableMetadata> tables = [&] {
        SchemaReadStatus status;
        return SourceSchema::fetchTables(profile.getSourceConfig(), profile.getExcludeTablePatterns(), &status);
    }();
    ConnectionManager::closeAllPools();

    Terminal &term = Terminal::instance();
    // Marked as a run would select them: exact names, else the one case-insensitive twin.
    const QSet<QString> selected = [&] {
        QSet<QString> names;
        // The set takes the schema's spelling, not the profile's: with orders in the profile and
        // only Orders in the schema, Orders goes in, and the exact lookup further down finds it.
        for (const TableMetadata &table : SourceSchema::selectTables(tables, profile.getSelectedTableNames()).tables) {
            names.insert(table.getTableName());
        }
        return names;
    }();
    const QLocale locale;
    // Heading and rows share one pattern and the widths 32, 12, 5 and 24, so a width changed here
    // must change below too.
    term.out(QStringLiteral("%1  %2 %3 %4  %5  %6")
                 .arg(QStringLiteral(" "), QStringLiteral("TABLE").leftJustified(32),
                      QStringLiteral("ROWS (est.)").rightJustified(12), QStringLiteral("COLS").rightJustified(5),
                      QStringLiteral("PRIMARY KEY").leftJustified(24), QStringLiteral("REFERENCES")));
    for (const TableMetadata &table : tables) {
        QStringList references;
        for (const auto &reference : table.getForeignKeyReferences()) {
            references.append(ShownName::of(reference.first) + QStringLiteral("→") + ShownName::of(reference.second));
        }
        // The lookup needs the raw name; the form from ShownName::of is for printing.
        const QString mark = selected.contains(table.getTableName()) ? QStringLiteral("*") : QStringLiteral(" ");
        term.out(QStringLiteral("%1  %2 %3 %4  %5  %6")
                     .arg(mark, Terminal::padRight(ShownName::of(table.getTableName()), 32),
                          locale.toString(table.getEstimatedRowCount()).rightJustified(12),
                          QString::number(table.getColumns().size()).rightJustified(5),
                          Terminal::padRight(table.getPrimaryKeys().join(QLatin1Char(',')), 24),
                          references.join(QStringLiteral(", "))));
        if (parser.isSet(QStringLiteral("columns"))) {
            for (const ColumnMetadata &column : table.getColumns()) {
                term.out(
                    QStringLiteral("      %1 %2").arg(Terminal::padRight(column.getName(), 30), column.getTypeName()));
            }
        }
    }
    term.out(QStringLiteral("%1 tables (* = selected in the profile)").arg(tables.size()));
    return EXIT_OK;
}

} // namespace palvorenth::cli
