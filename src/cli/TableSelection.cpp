/*
 * Reads the source's tables, matches the profile's names against them and prints what did not fit.
 * Both readSelected forms resolve the source schema, fetch the tables, then run select and
 * warnMissing; they differ in whether the fetch goes through a snapshot session that the caller's
 * run can use afterwards. Failures to read and ambiguous names leave as CliError, while everything
 * milder is a yellow line on standard error.
 */
#include "cli/TableSelection.h"

#include "cli/CliError.h"
#include "cli/SchemaReadStatus.h"
#include "cli/Terminal.h"
#include "database/common/dialect/DatabaseDialect.h"
#include "database/common/dialect/DatabaseDialectFactory.h"
#include "db/Connection.h"
#include "db/ConnectionManager.h"
#include "engine/SourceSchemaResolver.h"
#include "engine/SourceSnapshot.h"
#include "engine/SourceSnapshotOpener.h"
#include "metadata/SchemaExtractor.h"
#include "rule/RuleEngine.h"

#include <stdexcept>

namespace palvorenth::cli {

SourceSchema::Selection TableSelection::readSelected(FullProfileConfig &profile) {
    QList<TableMetadata> fetched;
    try {
        // The resolved configuration replaces the profile's before the fetch, which reads from the
        // profile again.
        profile.sourceConfig() = SourceSchemaResolver::resolve(profile.getSourceConfig());
        // Declared inside the try so that its destructor erases the status line before any warning
        // is printed, also when the fetch throws.
        SchemaReadStatus status;
        fetched = SourceSchema::fetchTables(profile.getSourceConfig(), profile.getExcludeTablePatterns(), &status);
    } catch (const std::exception &e) {
        ConnectionManager::closeAllPools();
        throw CliError(QStringLiteral("Cannot read the source schema: %1").arg(QString::fromUtf8(e.what())));
    }
    // Outside the try, so a CliError from select keeps its own text instead of being wrapped as a
    // failure to read the source.
    const SourceSchema::Selection selection = select(fetched, profile.getSelectedTableNames());
    warnMissing(selection.missing);
    return selection;
}

SourceSchema::Selection TableSelection::readSelected(FullProfileConfig &profile, int jobs,
                                                     std::shared_ptr<SourceSnapshot> &snapshot) {
    QList<TableMetadata> fetched;
    try {
        profile.sourceConfig() = SourceSchemaResolver::resolve(profile.getSourceConfig());
        const ConnectionConfig &source = profile.getSourceConfig();
        // The type handed over is the one the dialect reports, not the configured one directly.
        snapshot = SourceSnapshotOpener::open(
            source, DatabaseDialectFactory::getDialect(source.getDatabaseType()).getDatabaseType(), jobs);
        std::unique_ptr<db::Connection> session = snapshot->takeSession();
        // Thrown inside the try, so it gets the same cleanup and message as a failed read.
        if (!session)
            throw std::runtime_error("no session of the source snapshot could be opened");
        SchemaReadStatus status;
        fetched = SchemaExtractor::extractTables(*session, source, profile.getExcludeTablePatterns(), &status);
        // The run's own session from here on, still in the snapshot the tables were read from.
        snapshot->giveBack(std::move(session));
    } catch (const std::exception &e) {
        // The snapshot is let go before the pools are closed, and the caller is left with a null
        // pointer rather than a snapshot of a failed read.
        snapshot.reset();
        ConnectionManager::closeAllPools();
        throw CliError(QStringLiteral("Cannot read the source schema: %1").arg(QString::fromUtf8(e.what())));
    }
    const SourceSchema::Selection selection = select(fetched, profile.getSelectedTableNames());
    warnMissing(selection.missing);
    return selection;
}

void TableSelection::warnMissing(const QStringList &missing) {
    Terminal &term = Terminal::instance();
    // With 12 missing names, ten are named and the closing line says 2 more, 12 in all; with
    // exactly ten there is no closing line.
    for (qsizetype i = 0; i < missing.size() && i < MISSING_NAMED; ++i) {
        term.err(term.paint(QStringLiteral("warning: selected table %1 is not in the source schema").arg(missing[i]),
                            Terminal::Colour::YELLOW));
    }
    if (missing.size() > MISSING_NAMED) {
        term.err(term.paint(QStringLiteral("warning: ... and %1 more selected tables are not in the source schema "
                                           "(%2 in all)")
                                .arg(missing.size() - MISSING_NAMED)
                                .arg(missing.size()),
                            Terminal::Colour::YELLOW));
    }
}

SourceSchema::Selection TableSelection::select(const QList<TableMetadata> &fetched, const QStringList &selectedNames) {
    const SourceSchema::Selection selection = SourceSchema::selectTables(fetched, selectedNames);
    // Checked before the notes are printed, so an ambiguous selection ends with the error alone.
    const QString problem = SourceSchema::ambiguityProblem(selection);
    if (!problem.isEmpty()) {
        throw CliError(problem);
    }
    Terminal &term = Terminal::instance();
    for (const QString &note : SourceSchema::caseMatchNotes(selection)) {
        term.err(term.paint(QStringLiteral("note: ") + note, Terminal::Colour::YELLOW));
    }
    return selection;
}

void TableSelection::warnUnmatchedRuleColumns(const FullProfileConfig &profile, const QList<TableMetadata> &tables) {
    const RuleEngine rules(profile.getRuleProfile(), nullptr);
    // The fallback belongs to the whole rule profile, so it is read once and words each warning:
    // unmatched tables are copied whole, or copy no rows.
    const bool copyAll = rules.getProfile()->isFallbackCopyAll();
    Terminal &term = Terminal::instance();
    for (const QString &column : rules.unmatchedColumns(tables)) {
        term.err(
            term.paint(QStringLiteral("warning: rule column %1 is in none of the selected tables; tables that "
                                      "no rule matches %2")
                           .arg(column, copyAll ? QStringLiteral("are copied whole") : QStringLiteral("copy no rows")),
                       Terminal::Colour::YELLOW));
    }
}

} // namespace palvorenth::cli
