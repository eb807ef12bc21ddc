/*
 * Compares a profile's selected tables and schema objects with the target and reports the outcome
 * as lines, JSON or a section of an HTML report. The command itself goes from arguments to
 * profile, table selection and task, then hands the task to verifyTask, which does the comparing
 * and returns a VerifyReport. The static methods need no command object, so a caller that already
 * has a task can verify, print and extend its report without going through run. verifyTask leaves
 * the connection pools open; run closes them on each of its ways out after the selection has been
 * read.
 */
#include "cli/commands/VerifyCommand.h"

#include "cli/CliError.h"
#include "cli/JsonOutput.h"
#include "cli/ProfileLoader.h"
#include "cli/TableSelection.h"
#include "cli/Terminal.h"
#include "db/Connection.h"
#include "db/ConnectionManager.h"
#include "engine/TaskAssembler.h"
#include "engine/verify/CopyVerifier.h"
#include "engine/verify/SchemaObjectVerifier.h"
#include "engine/verify/VerificationHtmlSection.h"
#include "io/AtomicFileWriter.h"
#include "metadata/SourceSchema.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <exception>

namespace palvorenth::cli {

// The value name N is what makes the parser expect an argument after --jobs. The limits in the
// text come from the constants that jobsOption checks against, so help and check agree.
QCommandLineOption VerifyCommand::jobsOptionDefinition() {
    return QCommandLineOption(QStringLiteral("jobs"),
                              QStringLiteral("Tables compared at the same time (1 to %1, default %2).")
                                  .arg(CopyVerifier::MAX_PARALLEL_TABLES)
                                  .arg(CopyVerifier::DEFAULT_PARALLEL_TABLES),
                              QStringLiteral("N"));
}

int VerifyCommand::jobsOption(const QCommandLineParser &parser) {
    if (!parser.isSet(QStringLiteral("jobs")))
        return CopyVerifier::DEFAULT_PARALLEL_TABLES;
    bool ok = false;
    const int jobs = parser.value(QStringLiteral("jobs")).toInt(&ok);
    // The flag catches what is not a whole number, such as 4x or an empty value, and the range
    // catches numbers such as 0 or -1. The message quotes the text as typed, since the converted
    // number would be 0 for 4x.
    if (!ok || jobs < 1 || jobs > CopyVerifier::MAX_PARALLEL_TABLES) {
        throw CliError(QStringLiteral("--jobs takes a number from 1 to %1, not %2")
                           .arg(CopyVerifier::MAX_PARALLEL_TABLES)
                           .arg(parser.value(QStringLiteral("jobs"))));
    }
    return jobs;
}

void VerifyCommand::configure(QCommandLineParser &parser) const {
    parser.addPositionalArgument(QStringLiteral("PROFILE"), QStringLiteral("The profile file (.quorel)."));
    parser.addOption(QCommandLineOption(QStringLiteral("json"),
                                        QStringLiteral("Print a machine-readable result on standard output.")));
    parser.addOption(jobsOptionDefinition());
}

QString VerifyCommand::helpDetails() const {
    // The JSON fields are described by JsonOutput and VerifyReport and joined in here, while the
    // exit statuses and environment variables are written out by hand and have to be kept in step
    // with the code.
    return QStringLiteral(
               "For every selected table, the rows the profile's rules select on the source (the same WHERE\n"
               "clause a run uses; none where the rules skip the table's data) are compared with the whole\n"
               "table on the target: the row count and a checksum over the exact text of every column,\n"
               "generated columns included, both computed by the servers, so a matching table never crosses\n"
               "the network. Where a table with a key (primary key, else a unique key of NOT NULL columns)\n"
               "differs, key ranges are compared down to a small range and the keys that are missing from\n"
               "the target, extra on it or different are named (the first 100 of each kind; the counts are\n"
               "complete). A table without a key is compared by count and checksum only, and says so.\n"
               "The views, sequences and routines the profile copies are checked by name and definition (a\n"
               "sequence's definition carries its position).\n"
               "Each table is read in one snapshot per side (a big table that is compared in parts while\n"
               "fewer tables than --jobs remain: one per part); nothing is written on either side.\n\n"
               "Output: one line per table: \"equal\", or \"differs: n missing, n extra, n different\" with the\n"
               "first keys, or the error that kept it from being compared. --json prints one JSON object\n"
               "on standard output instead:\n") +
           JsonOutput::commonFieldsHelp() + QStringLiteral("\n") + VerifyReport::jsonFieldsHelp() +
           QStringLiteral(
               "\n\nEnvironment: PALVORENTH_SOURCE_PASSWORD, PALVORENTH_TARGET_PASSWORD (passwords, when the system\n"
               "credential store has none for the profile; otherwise they are asked for on the terminal).\n\n"
               "Supported engines: PostgreSQL and MySQL/MariaDB.\n\n"
               "Exit status: 0 everything matches; 1 a table or object differs or could not be compared;\n"
               "2 bad arguments or profile, an engine that cannot be verified, or a connection that cannot be\n"
               "opened.");
}

VerifyReport VerifyCommand::verifyTask(const CopyTaskConfig &task, int jobs,
                                       const CopyVerifier::SourceSessions &runSnapshot) {
    const QString unsupported = CopyVerifier::unsupportedReason(task);
    // An empty reason means the task can be verified. Otherwise its first letter is raised, so
    // that a reason written as a clause reads as a sentence.
    if (!unsupported.isEmpty())
        throw CliError(unsupported.left(1).toUpper() + unsupported.mid(1));
    // Opening and closing one connection first turns an unreachable target into a single CliError
    // before any table is started.
    try {
        ConnectionManager::testConnection(task.getTargetConfig())->close();
    } catch (const std::exception &e) {
        throw CliError(QStringLiteral("Cannot connect to the target: %1").arg(QString::fromUtf8(e.what())));
    }
    Terminal &term = Terminal::instance();
    // A task without a table list counts as 0 tables here.
    const int total = static_cast<int>(task.getSelectedTables().value_or(QList<TableMetadata>()).size());
    term.status(QStringLiteral("Verifying (0/%1 tables)...").arg(total));
    CopyVerifier::Hooks hooks;
    hooks.started = [&term, total](int, const QString &table) {
        // The table name is filled in last, because a name containing %1 or %2 would otherwise be
        // taken for a placeholder by the next arg call.
        term.status(QStringLiteral("Verifying (%1 tables): %2").arg(total).arg(table));
    };
    hooks.finished = [&term](int done, int all, const TableVerification &result) {
        // Name and outcome go into one arg call, which replaces both in a single pass, so a
        // percent sign in the name cannot disturb the outcome.
        term.status(QStringLiteral("Verifying (%1/%2 tables): %3 %4")
                        .arg(done)
                        .arg(all)
                        .arg(result.tableName, TableVerification::outcomeName(result.outcome)));
    };
    // Started after the connection test, so the reported duration covers the tables and the schema
    // objects but not that test.
    QElapsedTimer clock;
    clock.start();
    VerifyReport report;
    CopyVerifier verifier(task, jobs);
    // This has to be set before verifyAll, which does the reading; the empty default skips it.
    if (runSnapshot)
        verifier.readSourceIn(runSnapshot);
    report.tables = verifier.verifyAll(hooks);
    term.status(QStringLiteral("Verifying views, sequences and routines..."));
    report.objects = SchemaObjectVerifier(task).verifyAll();
    report.durationMs = clock.elapsed();
    term.clearStatus();
    return report;
}

void VerifyCommand::addToHtmlReport(const VerifyReport &report, const QString &reportFile) {
    Terminal &term = Terminal::instance();
    // Opened without text mode, so line endings are read as they are and the rest of the report
    // goes back unchanged around the new section. Both failures end in a warning and a normal
    // return: the caller's exit status does not depend on this step.
    QFile file(reportFile);
    if (!file.open(QIODevice::ReadOnly)) {
        term.err(
            term.paint(QStringLiteral("warning: cannot read the report %1 to add the verification").arg(reportFile),
                       Terminal::Colour::YELLOW));
        return;
    }
    const QString html = QString::fromUtf8(file.readAll());
    file.close();
    const QString section = VerificationHtmlSection::render(report.tables, report.objects);
    try {
        AtomicFileWriter::write(reportFile, VerificationHtmlSection::insertInto(html, section).toUtf8());
    } catch (const std::exception &e) {
        term.err(term.paint(QStringLiteral("warning: the verification was not added to the report: %1")
                                .arg(QString::fromUtf8(e.what())),
                            Terminal::Colour::YELLOW));
    }
}

void VerifyCommand::print(const VerifyReport &report) {
    Terminal &term = Terminal::instance();
    for (const QString &line : report.lines())
        term.out(line);
}

QJsonObject VerifyCommand::errorDocument(const QString &message) const {
    // Starting from an empty report gives an error the same fields as a result, so a reader of the
    // JSON finds one shape. The two inserts replace a value that is already there.
    QJsonObject document = VerifyReport().toJson();
    document.insert(QStringLiteral("outcome"), QStringLiteral("error"));
    document.insert(QStringLiteral("message"), message);
    return document;
}

int VerifyCommand::run(const QCommandLineParser &parser) {
    const QString profileFile = positional(parser, 0, QStringLiteral("PROFILE"));
    const bool json = parser.isSet(QStringLiteral("json"));
    // Read before the profile is loaded, so a bad --jobs value is refused before any connection is
    // opened.
    const int jobs = jobsOption(parser);

    FullProfileConfig profile = ProfileLoader::load(profileFile);
    const SourceSchema::Selection selection = TableSelection::readSelected(profile);
    // Reading the selection may have opened pools, so they are closed before the error is raised.
    if (selection.tables.isEmpty()) {
        ConnectionManager::closeAllPools();
        throw CliError(QStringLiteral("The profile selects no table of the source schema: nothing to verify"));
    }
    const CopyTaskConfig task = TaskAssembler::build(profile, profileFile, selection.tables);
    VerifyReport report;
    // Catches everything just to close the pools; the bare throw passes on the same exception, so
    // a CliError keeps its type and message.
    try {
        report = verifyTask(task, jobs);
    } catch (...) {
        ConnectionManager::closeAllPools();
        throw;
    }
    ConnectionManager::closeAllPools();
    if (json) {
        QJsonObject document = report.toJson();
        // The message is the last of the lines that the plain output would print. With no lines
        // the index is -1, for which value returns an empty string instead of failing.
        document.insert(QStringLiteral("message"), report.lines().value(report.lines().size() - 1));
        JsonOutput::print(document, name(), report.exitCode());
    } else {
        print(report);
    }
    return report.exitCode();
}

} // namespace palvorenth::cli
