#include "cli/commands/DryRunCommand.h"

#include "engine/SourceSchemaResolver.h"
#include "cli/CliError.h"
#include "cli/ExitCode.h"
#include "cli/ProfileLoader.h"
#include "cli/TableSelection.h"
#include "cli/Terminal.h"
#include "cli/TlsOptions.h"
#include "db/Connection.h"
#include "db/ConnectionManager.h"
#include "engine/FilteredRowCounter.h"
#include "engine/TargetSchemaGuard.h"
#include "metadata/SourceSchema.h"

#include <QLocale>
#include <exception>

namespace palvorenth::cli {

namespace {

// A dry run of a profile whose target is its source must fail as the run would. The target is asked only
// when it can be reached without a prompt; otherwise the run itself will check.
void refuseTargetThatIsSource(const FullProfileConfig &profile) {
    ConnectionConfig target = profile.getTargetConfig();
    if (target.getHost().isEmpty() && target.getCustomConnectionUrl().isEmpty()) return;
    ProfileLoader::completePasswordFromEnvironment(target, ProfileLoader::TARGET_PASSWORD_VARIABLE);
    std::unique_ptr<db::Connection> source;
    std::unique_ptr<db::Connection> targetConnection;
    try {
        source = ConnectionManager::testConnection(profile.getSourceConfig());
        targetConnection = ConnectionManager::testConnection(target);
    } catch (const std::exception &) {
        return;
    }
    TargetSchemaGuard::ensureDistinct(*source, profile.getSourceConfig(), *targetConnection, target);
}

} // namespace

void DryRunCommand::configure(QCommandLineParser &parser) const {
    parser.addPositionalArgument(QStringLiteral("PROFILE"), QStringLiteral("The profile file (.quorel)."));
    TlsOptions::add(parser);
}

int DryRunCommand::run(const QCommandLineParser &parser) {
    FullProfileConfig profile = TlsOptions::applied(
        parser, ProfileLoader::load(positional(parser, 0, QStringLiteral("PROFILE")), /*needTarget=*/false));
    profile.sourceConfig() = SourceSchemaResolver::resolve(profile.getSourceConfig());
    const ConnectionConfig &source = profile.getSourceConfig();
    const SourceSchema::Selection selection =
        TableSelection::select(SourceSchema::fetchTables(profile.getSourceConfig(), profile.getExcludeTablePatterns()), profile.getSelectedTableNames());
    Terminal &term = Terminal::instance();
    for (const QString &missing : selection.missing) {
        term.err(term.paint(QStringLiteral("warning: selected table %1 is not in the source schema").arg(missing),
                            Terminal::Colour::YELLOW));
    }

    // Counting nothing is no answer: say why there is nothing to count.
    if (selection.tables.isEmpty()) {
        ConnectionManager::closeAllPools();
        throw CliError(profile.getSelectedTableNames().isEmpty()
                           ? QStringLiteral("The profile selects no table; a dry run counts the rows of tables.")
                           : QStringLiteral("The profile selects no table that the source has; nothing to count."));
    }
    TableSelection::warnUnmatchedRuleColumns(profile, selection.tables);
    try {
        refuseTargetThatIsSource(profile);
    } catch (const TargetIsSourceError &e) {
        term.err(term.paint(QStringLiteral("error: %1").arg(QString::fromUtf8(e.what())), Terminal::Colour::RED));
        ConnectionManager::closeAllPools();
        return EXIT_USAGE;
    }

    const FilteredRowCounter counter(source, profile.getRuleProfile());
    const QList<FilteredRowCounter::Count> rows = counter.countAll(selection.tables, [&term](int done, int total) {
        term.status(QStringLiteral("Counting records (%1/%2 tables)...").arg(done).arg(total));
    });
    ConnectionManager::closeAllPools();
    term.clearStatus();

    const QLocale locale;
    qint64 total = 0;
    int errors = 0;
    for (const FilteredRowCounter::Count &row : rows) {
        QString status;
        if (row.evaluation.isRefused()) {
            status = QStringLiteral("refused");
        } else if (row.evaluation.isSkipData()) {
            status = QStringLiteral("skip data");
        } else if (!row.evaluation.getWhereClause().isEmpty()) {
            status = QStringLiteral("filtered: ") + row.evaluation.getWhereClause();
        } else {
            status = QStringLiteral("copy all");
        }
        QString countText;
        if (!row.error.isEmpty()) {
            ++errors;
            countText = term.paint(QStringLiteral("ERROR").rightJustified(14), Terminal::Colour::RED, false);
            status += QStringLiteral("  (") + row.error + QLatin1Char(')');
        } else {
            total += row.rows;
            countText = locale.toString(row.rows).rightJustified(14);
        }
        term.out(QStringLiteral("%1 %2  %3").arg(Terminal::padRight(row.table.getTableName(), 32), countText, status));
    }
    term.out(QStringLiteral("Dry-Run finished for %1 tables. Verified %2 records.")
                 .arg(rows.size())
                 .arg(locale.toString(total)));
    return errors == 0 ? EXIT_OK : EXIT_RUN_FAILURES;
}

} // namespace palvorenth::cli
