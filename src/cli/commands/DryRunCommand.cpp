/*
 * Counts the rows a profile's rules select in each chosen table and reports them as text lines or
 * as one JSON document. The run narrows the source's tables to the profile's selection, refuses a
 * target that is the source, and then hands the tables to FilteredRowCounter, whose hooks feed the
 * status line and the snapshot text. One loop over the results fills both forms of output and sums
 * the totals. The success, failure and error documents come from the same builder, so their fields
 * stay alike.
 */
#include "cli/commands/DryRunCommand.h"

#include "cli/CliError.h"
#include "cli/ExitCode.h"
#include "cli/JsonOutput.h"
#include "cli/ProfileLoader.h"
#include "cli/ShownName.h"
#include "cli/TableSelection.h"
#include "cli/Terminal.h"
#include "cli/TlsOptions.h"
#include "db/Connection.h"
#include "db/ConnectionManager.h"
#include "engine/FilteredRowCounter.h"
#include "engine/SourceSchemaResolver.h"
#include "engine/TargetSchemaGuard.h"
#include "metadata/SourceSchema.h"

#include <QJsonArray>
#include <QLocale>
#include <exception>

namespace palvorenth::cli {

namespace {

// A dry run of a profile whose target is its source must fail as the run would. The target is asked only
// when it can be reached without a prompt; otherwise the run itself will check.
void refuseTargetThatIsSource(const FullProfileConfig &profile) {
    // A copy, so that the password filled in below does not reach the caller's profile.
    ConnectionConfig target = profile.getTargetConfig();
    // With neither a host nor a connection URL the profile names no target yet, and there is
    // nothing to compare.
    if (target.getHost().isEmpty() && target.getCustomConnectionUrl().isEmpty())
        return;
    ProfileLoader::completePasswordFromEnvironment(target, ProfileLoader::TARGET_PASSWORD_VARIABLE);
    // Declared outside the try block because ensureDistinct needs both connections open after it.
    std::unique_ptr<db::Connection> source;
    std::unique_ptr<db::Connection> targetConnection;
    try {
        source = ConnectionManager::testConnection(profile.getSourceConfig());
        targetConnection = ConnectionManager::testConnection(target);
    } catch (const std::exception &) {
        // Either side failing to connect ends the check without a word; the counts go ahead.
        return;
    }
    // Kept outside the try block: the catch above would swallow the TargetIsSourceError that run
    // waits for.
    TargetSchemaGuard::ensureDistinct(*source, profile.getSourceConfig(), *targetConnection, target);
}

} // namespace

void DryRunCommand::configure(QCommandLineParser &parser) const {
    parser.addPositionalArgument(QStringLiteral("PROFILE"), QStringLiteral("The profile file (.quorel)."));
    addFollowKeysOption(parser, QStringLiteral("For this count (the profile's choice otherwise)."));
    TlsOptions::add(parser);
    parser.addOption(QCommandLineOption(QStringLiteral("json"),
                                        QStringLiteral("Print the counts as one JSON document on standard output.")));
}

QString DryRunCommand::helpDetails() const {
    // The limit is filled into each of the two literals by its own arg call, so the common fields'
    // text between them is not searched for place markers.
    return QStringLiteral("Output: one line per selected table with the rows the rules select and how (copy all,\n"
                          "filtered: the WHERE clause, skip data, refused), then the total. Names the source lacks\n"
                          "are warnings on standard error: the first %1, then how many more.\n"
                          "--json prints one JSON object on standard output instead, the same fields whatever the\n"
                          "ending:\n")
               .arg(TableSelection::MISSING_NAMED) +
           JsonOutput::commonFieldsHelp() +
           QStringLiteral("\n"
                          "                   (outcome: \"success\", \"failures\" when a count failed, or \"error\")\n"
                          "  tablesTotal      the tables counted;  tablesFailed  those whose count failed\n"
                          "  rowsTotal        the rows the rules select in all the tables counted\n"
                          "  tables           a list; each has table, rows (null when the count failed), status\n"
                          "                   (\"copy all\", \"filtered\", \"skip data\" or \"refused\"), whereClause\n"
                          "                   (empty when none) and error (null, or why the count failed)\n"
                          "  missingTables    the profile's names the source lacks (the first %1)\n"
                          "  missingTablesCount   how many names the source lacks in all\n"
                          "  sourceSnapshot   \"one snapshot\" when every count read one consistent state of the\n"
                          "                   source, else \"no shared snapshot: \" and why; null when not counted\n\n"
                          "Exit status: 0 every table counted; 1 a count failed; 2 bad arguments or profile, a\n"
                          "source that cannot be reached, or no table to count.")
               .arg(TableSelection::MISSING_NAMED);
}

namespace {

// Builds the document for every ending. tablesTotal is the length of the tables list, so failed
// tables are included in it; an empty sourceSnapshot becomes JSON null. missingTables is cut to
// MISSING_NAMED names while missingTablesCount keeps the full number, so a reader can tell that
// names were left out.
QJsonObject dryRunDocument(const QString &outcome, const QString &message, const QJsonArray &tables, qint64 rowsTotal,
                           int tablesFailed, const QStringList &missing, const QString &sourceSnapshot = QString()) {
    return QJsonObject{
        {QStringLiteral("sourceSnapshot"), sourceSnapshot.isEmpty() ? QJsonValue() : QJsonValue(sourceSnapshot)},
        {QStringLiteral("outcome"), outcome},
        {QStringLiteral("message"), message},
        {QStringLiteral("tablesTotal"), tables.size()},
        {QStringLiteral("tablesFailed"), tablesFailed},
        {QStringLiteral("rowsTotal"), rowsTotal},
        {QStringLiteral("tables"), tables},
        {QStringLiteral("missingTables"), QJsonArray::fromStringList(missing.mid(0, TableSelection::MISSING_NAMED))},
        {QStringLiteral("missingTablesCount"), missing.size()},
    };
}

} // namespace

// Has the fields of a finished count, with an empty table list, zero totals and a null snapshot.
QJsonObject DryRunCommand::errorDocument(const QString &message) const {
    return dryRunDocument(QStringLiteral("error"), message, {}, 0, 0, {});
}

int DryRunCommand::run(const QCommandLineParser &parser) {
    FullProfileConfig profile = TlsOptions::applied(
        parser, ProfileLoader::load(positional(parser, 0, QStringLiteral("PROFILE")), /*needTarget=*/false));
    // Replaces the profile's choice in memory for this count; without the option the loaded value
    // stays.
    if (const std::optional<FollowKeysMode> followKeys = followKeysMode(parser))
        profile.getRuleProfile()->setFollowKeys(*followKeys);
    // Must come before the table list is fetched and the counter is built, as both work from the
    // resolved source.
    profile.sourceConfig() = SourceSchemaResolver::resolve(profile.getSourceConfig());
    const ConnectionConfig &source = profile.getSourceConfig();
    const SourceSchema::Selection selection =
        TableSelection::select(SourceSchema::fetchTables(profile.getSourceConfig(), profile.getExcludeTablePatterns()),
                               profile.getSelectedTableNames());
    Terminal &term = Terminal::instance();
    const bool json = parser.isSet(QStringLiteral("json"));
    TableSelection::warnMissing(selection.missing);

    // Counting nothing is no answer: say why there is nothing to count.
    if (selection.tables.isEmpty()) {
        ConnectionManager::closeAllPools();
        // Tells an empty selection in the profile apart from selected names that the source does
        // not have.
        throw CliError(profile.getSelectedTableNames().isEmpty()
                           ? QStringLiteral("The profile selects no table; a dry run counts the rows of tables.")
                           : QStringLiteral("The profile selects no table that the source has; nothing to count."));
    }
    TableSelection::warnUnmatchedRuleColumns(profile, selection.tables);
    try {
        // Done before counting, so a profile that the run would refuse costs no count queries.
        refuseTargetThatIsSource(profile);
    } catch (const TargetIsSourceError &e) {
        term.err(term.paint(QStringLiteral("error: %1").arg(QString::fromUtf8(e.what())), Terminal::Colour::RED));
        ConnectionManager::closeAllPools();
        // The message has already gone to standard error; with --json standard output still gets
        // its one document.
        if (json)
            JsonOutput::print(errorDocument(QString::fromUtf8(e.what())), name(), EXIT_USAGE);
        return EXIT_USAGE;
    }

    const FilteredRowCounter counter(source, profile.getRuleProfile());
    FilteredRowCounter::Hooks hooks;
    hooks.progress = [&term](int done, int total) {
        term.status(QStringLiteral("Counting records (%1/%2 tables)...").arg(done).arg(total));
    };
    QString sourceSnapshot;
    // Runs during countAll and writes into the local above; if it is not called, the text stays
    // empty and the JSON shows null.
    hooks.snapshot = [&sourceSnapshot](const SnapshotGuarantee &guarantee) { sourceSnapshot = guarantee.text(); };
    const QList<FilteredRowCounter::Count> rows = counter.countAll(selection.tables, hooks);
    // The results are held in rows by now, so the connections can go before any output is
    // formatted.
    ConnectionManager::closeAllPools();
    term.clearStatus();

    const QLocale locale;
    qint64 total = 0;
    int errors = 0;
    QJsonArray tableList;
    for (const FilteredRowCounter::Count &row : rows) {
        QString kind;
        // The order decides the label: a refused or skipped table is shown as such even if its
        // evaluation also carries a WHERE clause.
        if (row.evaluation.isRefused()) {
            kind = QStringLiteral("refused");
        } else if (row.evaluation.isSkipData()) {
            kind = QStringLiteral("skip data");
        } else if (!row.evaluation.getWhereClause().isEmpty()) {
            kind = QStringLiteral("filtered");
        } else {
            kind = QStringLiteral("copy all");
        }
        // The text line gets the clause as well, as in "filtered: QTY > 0", while the JSON status
        // stays the bare word and has the clause in a field of its own.
        QString status =
            kind == QLatin1String("filtered") ? kind + QStringLiteral(": ") + row.evaluation.getWhereClause() : kind;
        // A failed count gives null rows, which keeps it distinct from a table where the rules
        // select 0 rows.
        tableList.append(QJsonObject{
            {QStringLiteral("table"), row.table.getTableName()},
            {QStringLiteral("rows"), row.error.isEmpty() ? QJsonValue(row.rows) : QJsonValue()},
            {QStringLiteral("status"), kind},
            {QStringLiteral("whereClause"), row.evaluation.getWhereClause()},
            {QStringLiteral("error"), row.error.isEmpty() ? QJsonValue() : QJsonValue(row.error)},
        });
        QString countText;
        if (!row.error.isEmpty()) {
            ++errors;
            // Padded to 14 characters before it is painted, because colour codes would otherwise
            // count towards the width and shift the column.
            countText = term.paint(QStringLiteral("ERROR").rightJustified(14), Terminal::Colour::RED, false);
            status += QStringLiteral("  (") + row.error + QLatin1Char(')');
        } else {
            // Only successful counts add to the total; a failed table raises errors instead and
            // the loop goes on.
            total += row.rows;
            countText = locale.toString(row.rows).rightJustified(14);
        }
        // The three values go in with one arg call, so a clause such as LIKE '%1%' is not mistaken
        // for a place marker.
        if (!json)
            term.out(QStringLiteral("%1 %2  %3")
                         .arg(Terminal::padRight(ShownName::of(row.table.getTableName()), 32), countText, status));
    }
    // Used by both outputs. The total here is written in the locale's form, for example 1,234,567,
    // whereas rowsTotal in the JSON is a plain number.
    const QString message = QStringLiteral("Dry-Run finished for %1 tables. Verified %2 records.")
                                .arg(rows.size())
                                .arg(locale.toString(total));
    // One failed count is enough for the failure status, though the other tables' counts are still
    // reported.
    const int status = errors == 0 ? EXIT_OK : EXIT_RUN_FAILURES;
    if (json) {
        JsonOutput::print(dryRunDocument(errors == 0 ? QStringLiteral("success") : QStringLiteral("failures"), message,
                                         tableList, total, errors, selection.missing, sourceSnapshot),
                          name(), status);
    } else {
        term.out(message);
        term.out(QStringLiteral("Source reads: %1").arg(sourceSnapshot));
    }
    return status;
}

} // namespace palvorenth::cli
