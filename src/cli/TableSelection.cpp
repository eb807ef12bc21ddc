/*
 * Matches table names against tables already fetched and tells the user on standard error what
 * needs attention. An ambiguous name ends in a CliError before a note is printed. Names without a
 * match raise nothing here: the caller finds them in the returned selection's missing list and
 * decides what to do.
 */
#include "cli/TableSelection.h"

#include "cli/CliError.h"
#include "cli/Terminal.h"
#include "rule/RuleEngine.h"

namespace palvorenth::cli {

SourceSchema::Selection TableSelection::select(const QList<TableMetadata> &fetched, const QStringList &selectedNames) {
    const SourceSchema::Selection selection = SourceSchema::selectTables(fetched, selectedNames);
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
    const bool copyAll = rules.getProfile()->isFallbackCopyAll();
    Terminal &term = Terminal::instance();
    for (const QString &column : rules.unmatchedColumns(tables)) {
        // Both values go into one arg call, so a %2 inside a column name is not taken for a
        // placeholder.
        term.err(
            term.paint(QStringLiteral("warning: rule column %1 is in none of the selected tables; tables that "
                                      "no rule matches %2")
                           .arg(column, copyAll ? QStringLiteral("are copied whole") : QStringLiteral("copy no rows")),
                       Terminal::Colour::YELLOW));
    }
}

} // namespace palvorenth::cli
