/*
 * Copies the tables a profile selects from its source to its target and reports how that went, as
 * text or as one JSON object. Options are checked first; then the profile is loaded, the selected
 * tables are read through a source snapshot, and a copy task is built from both and handed to a
 * RunSession. While run() waits for the session, its events pass through one sink to the silence
 * watch and the progress view. An ordinary ending yields a summary, an optional verification and
 * an exit code. A second Ctrl-C or a lost connection takes another way out, which prints a summary
 * of what is known so far and ends the process. The handlers for both must be in place before the
 * session starts.
 */
#include "cli/commands/RunCommand.h"

#include "cli/CliError.h"
#include "cli/CliResolutionHandler.h"
#include "cli/ConnectionTimeouts.h"
#include "cli/CredentialStoreNotice.h"
#include "cli/InterruptWatcher.h"
#include "cli/JsonOutput.h"
#include "cli/ProfileLoader.h"
#include "cli/RunProgressView.h"
#include "cli/RunSummary.h"
#include "cli/ShellWords.h"
#include "cli/SilenceWatch.h"
#include "cli/TableSelection.h"
#include "cli/Terminal.h"
#include "cli/TlsOptions.h"
#include "cli/commands/VerifyCommand.h"
#include "db/ConnectionAddress.h"
#include "db/ConnectionManager.h"
#include "engine/SourceSnapshot.h"
#include "engine/TaskAssembler.h"
#include "engine/session/RunExpectedRows.h"
#include "engine/session/RunSession.h"
#include "engine/verify/CopyVerifier.h"
#include "metadata/SourceSchema.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTimer>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <unistd.h>

namespace palvorenth::cli {

namespace {

// How often the status line is brought up to date while the run goes on without drawing it.
constexpr int STATUS_REFRESH_MS = 250;

// A recovery script left behind means the target is not as it was before the run: said on standard error
// whatever --json asks of standard output.
void warnOfRecoveryScript(const QString &scriptFile) {
    // An empty path means that there is no script to run, so callers pass the field on without
    // testing it.
    if (scriptFile.isEmpty())
        return;
    Terminal &term = Terminal::instance();
    term.err(term.paint(QStringLiteral("warning: the target's triggers and constraints are not all restored; run "
                                       "this script on the target: %1")
                            .arg(scriptFile),
                        Terminal::Colour::YELLOW));
}

// The run's summary: the JSON document (with the verification, when there was one), or the failures and the
// files written for them.
void printSummary(const RunSummary &summary, bool json, const VerifyReport *verification = nullptr,
                  bool verifyFailed = false) {
    // Both endings of a run come through here. The leaving path passes no verification, so the
    // defaults apply and the exit code shown is the summary's own.
    Terminal &term = Terminal::instance();
    // The JSON branch returns before any text is written, which keeps standard output to a single
    // document.
    if (json) {
        QJsonObject document = summary.toJson();
        if (verification)
            document.insert(QStringLiteral("verification"), verification->toJson());
        // The exit code in the document comes from the same exitCodeOf() that run() returns, so
        // what a script reads in the JSON and what the shell sees agree.
        JsonOutput::print(document, QStringLiteral("run"), RunCommand::exitCodeOf(summary, verification, verifyFailed));
        return;
    }
    if (!summary.sourceSnapshot.isEmpty())
        term.out(QStringLiteral("Source reads:  %1").arg(summary.sourceSnapshot));
    // Without failures the text form ends here, so the report and rerun lines below appear only
    // under a list of failures.
    if (summary.failures.isEmpty())
        return;
    term.out(QStringLiteral("%1 failure(s):").arg(summary.failures.size()));
    for (const FailedObjectEntry &f : summary.failures) {
        // Location and SQLSTATE are optional parts that bring their own separator, so leaving one
        // out leaves no stray blank or bracket. A failure in phase DATA of type TABLE_DATA on
        // "orders" with code 23505 and no location prints as "[DATA] TABLE_DATA orders: message
        // [SQLSTATE 23505]".
        const QString where = f.locationText();
        const QString state =
            f.getErrorCode().isEmpty() ? QString() : QStringLiteral(" [SQLSTATE %1]").arg(f.getErrorCode());
        // The values go into one arg() call with several arguments, which fills the places in a
        // single pass. Chained arg() calls would look for place markers again in text already
        // filled in, and a database message holding "%2" would be garbled.
        term.out(QStringLiteral("  [%1] %2 %3%4: %5%6")
                     .arg(f.getPhase(), f.getObjectType(), f.getObjectName(),
                          where.isEmpty() ? QString() : QLatin1Char(' ') + where, f.getErrorMessage(), state));
    }
    if (!summary.errorReportFile.isEmpty()) {
        term.out(QStringLiteral("Report:        %1").arg(summary.errorReportFile));
    }
    if (!summary.rerunProfileFile.isEmpty()) {
        term.out(QStringLiteral("Rerun profile: %1").arg(summary.rerunProfileFile));
        // The file name is quoted for the shell so that the printed line can be pasted as it
        // stands.
        term.out(QStringLiteral("Run it with:   %1 run %2")
                     .arg(ShellWords::self(), ShellWords::quote(summary.rerunProfileFile)));
        // A rerun in this situation cannot count on stored passwords, so the hint names the
        // variables to set again.
        if (CredentialStoreNotice::storeUnavailable()) {
            term.out(QStringLiteral("               (with PALVORENTH_SOURCE_PASSWORD and "
                                    "PALVORENTH_TARGET_PASSWORD set, as for this run)"));
        }
    }
}

// Turns --on-error into a fixed answer, or into an empty optional that means "ask at each
// failure". run() calls it before loading the profile, so a bad value is refused before any
// connection is opened.
std::optional<ErrorResolution> resolutionMode(const QCommandLineParser &parser) {
    // Asking needs both ends: the answer is read from standard input and the question must be
    // visible on standard error. Standard output does not count, so "run p.quorel > log" on a
    // terminal still asks.
    const bool interactive = Terminal::instance().stdinIsTerminal() && Terminal::instance().stderrIsTerminal();
    const QString mode = parser.isSet(QStringLiteral("on-error"))
                             ? parser.value(QStringLiteral("on-error"))
                             : (interactive ? QStringLiteral("ask") : QStringLiteral("ignore"));
    std::optional<ErrorResolution> answer;
    // The return value tells whether the word was understood, the answer holds what it means. They
    // are kept apart because an empty answer is a valid result, the one for "ask".
    if (!CliResolutionHandler::parseMode(mode, answer)) {
        throw CliError(QStringLiteral("--on-error takes ask, ignore, ignore-all or cancel, not %1").arg(mode));
    }
    // Reached only when "ask" was given explicitly, since the default without a terminal is
    // "ignore". Refusing here avoids a run that would wait for an answer nobody can type.
    if (!answer && !interactive) {
        throw CliError(QStringLiteral("--on-error ask needs a terminal; use ignore, ignore-all or cancel"));
    }
    return answer;
}

// What each table is expected to deliver, as far as known without counting.
QHash<QString, qint64> expectedRows(const FullProfileConfig &profile, const QList<TableMetadata> &tables) {
    // The figures are an estimate for the progress view. They depend on the rules, the source's
    // type and schema, and on whether rows are copied at all, so they must be taken after the
    // options have changed the profile.
    return RunExpectedRows::of(RunExpectedRows::Inputs{profile.getRuleProfile(),
                                                       profile.getSourceConfig().getDatabaseType(),
                                                       profile.getSourceConfig().getSchemaName(),
                                                       profile.isCopyData(),
                                                       {}},
                               tables);
}

} // namespace

// The names declared here are looked up again as plain strings in run() and resolutionMode().
// Renaming one means changing both places: QCommandLineParser does not fail on an undeclared name,
// it warns and reports the option as not set.
void RunCommand::configure(QCommandLineParser &parser) const {
    parser.addPositionalArgument(QStringLiteral("PROFILE"), QStringLiteral("The profile file (.quorel)."));
    // No default value is declared, because the default depends on the terminal and is chosen in
    // resolutionMode().
    parser.addOption(QCommandLineOption(
        QStringLiteral("on-error"),
        QStringLiteral("What to do about a failed object: ask (default on a terminal), ignore (default otherwise), "
                       "ignore-all or cancel."),
        QStringLiteral("MODE")));
    // Declared without a default value, so that an option left out can be told from one that was
    // given; run() then leaves the profile's choice in the task.
    parser.addOption(QCommandLineOption(
        QStringLiteral("on-row-error"),
        QStringLiteral("What a row the target refuses costs, for this run (the profile's choice otherwise): table "
                       "stops that table's copy there; skip leaves the row out, copies the rest of the table and "
                       "writes the refused rows to a reject file beside the report."),
        QStringLiteral("MODE")));
    addFollowKeysOption(parser, QStringLiteral("For this run (the profile's choice otherwise)."));
    // As with --on-row-error, leaving the option out must stay visible to run(), which otherwise
    // could not fall back on the profile's number of workers.
    parser.addOption(QCommandLineOption(
        QStringLiteral("jobs"),
        QStringLiteral("How many workers copy the rows at once, each on a source and a target connection of its own, "
                       "for this run (the profile's <Jobs> otherwise, 1 without it): 1 to 16."),
        QStringLiteral("N")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("allow-dependents"),
        QStringLiteral(
            "Go on although views or other tables' foreign keys outside the run rest on tables it empties "
            "or drops (PostgreSQL empties or drops them too; MariaDB/MySQL leaves them as they are). "
            "Without it the run stops first and names them. The profile's <AllowDependents> does the same.")));
    // The counterpart is TlsOptions::applied() in run(), which puts these options over the loaded
    // profile.
    TlsOptions::add(parser);
    parser.addOption(QCommandLineOption(QStringLiteral("json"),
                                        QStringLiteral("Print a machine-readable summary on standard output.")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("verify"),
        QStringLiteral("After the run, compare the target with the source as the verify command does.")));
}

// The text is in two parts because the JSON fields common to the commands are inserted between
// them, in the middle of the field list. It promises behaviour coded in this class, such as the
// exit statuses, the steps of Ctrl-C and when --verify is left out, so a change to run() or
// exitCodeOf() has to be carried over here.
QString RunCommand::helpDetails() const {
    return QStringLiteral(
               "Existing target tables, by the profile's conflict mode (init --conflict):\n"
               "  drop      drops the selected tables and recreates them from the source's definition, then copies.\n"
               "  truncate  empties the selected tables (their definitions and indexes stay) before any row is\n"
               "            copied, then copies.\n"
               "  skip      leaves each existing table and its rows as they are and adds the copied rows to them.\n"
               "  In every mode a missing table is created; tables that are not selected are never touched. When\n"
               "  views or other tables' foreign keys outside the run rest on a table that would be dropped or\n"
               "  emptied, the run stops before changing anything and names them (see --allow-dependents). A\n"
               "  target view or other object named like a selected table is refused by name. Without structure\n"
               "  (init --no-structure) nothing is created, dropped or emptied: rows are added to the existing\n"
               "  tables, and a table missing on the target is a failure.\n\n"
               "Refused rows (init --on-row-error, or --on-row-error here): table (default) stops a table's copy at\n"
               "  the first row the target refuses; the table's earlier batches stay. skip leaves each refused row\n"
               "  out, copies the table's other rows, and writes the refused rows to NAME_rejects_TABLE_TIME.csv\n"
               "  beside the report (owner-only): a header of the columns, then reject_sqlstate and reject_reason;\n"
               "  a null is an empty field, an empty text \"\", bytes \\x and hex. Mend the rows, drop the last\n"
               "  two columns and load the file again (e.g. psql \\copy ... CSV HEADER).\n\n"
               "Files: when tables fail, a report (NAME_error_report_TIME.html) and a rerun profile\n"
               "(NAME_rerun_TIME.quorel) are written beside the profile, both owner-only; a run that ends in the\n"
               "same second as another adds _2, _3 ... to its names. The rerun profile holds the failed and\n"
               "unfinished tables (and, where it empties tables, those of the run that reference them), keeps the\n"
               "conflict mode (drop becomes truncate), and builds what the run still owed: the indexes of the\n"
               "tables it created and the foreign keys of the tables it copied. The run says what the rerun will\n"
               "empty. Run the rerun profile like any other: palvorenth-cli run FILE.\n\n"
               "Environment: PALVORENTH_SOURCE_PASSWORD, PALVORENTH_TARGET_PASSWORD (passwords, when the system\n"
               "credential store has none for the profile; otherwise they are asked for on the terminal);\n"
               "PALVORENTH_ODBC_ORACLE_DRIVER, PALVORENTH_ODBC_SQLSERVER_DRIVER (the name of the ODBC driver to use\n"
               "for those engines).\n\n"
               "Progress: on a terminal, a status line on standard error redrawn in place; elsewhere one line per\n"
               "step. --json prints only the summary on standard output, one JSON object, the same fields\n"
               "whatever the ending (a run refused before it starts: outcome \"error\", figures 0, lists empty):\n") +
           JsonOutput::commonFieldsHelp() +
           QStringLiteral(
               "\n"
               "                   (outcome: \"success\", \"failures\", \"cancelled\" or \"error\")\n"
               "  rowsCopied       rows committed on the target, those of a table left partly loaded included\n"
               "  rowsRefused      rows the target refused that the run went on without (--on-row-error skip);\n"
               "                   each table with such rows is a failure of type TABLE_ROWS whose failedSql is\n"
               "                   its reject file\n"
               "  tablesTotal      the run's tables; each is exactly one of:\n"
               "    tablesProcessed    done: all their work, without a failure of their own\n"
               "    tablesFailed       a failure of their own (tablesRefusedBeforeData of them got no row at all)\n"
               "    tablesNotFinished  left undone by an interrupt or a stop, the one being copied included\n"
               "  durationSeconds  a number\n"
               "  errorReportFile, rerunProfileFile   absolute paths, or null when none was written\n"
               "  recoveryScriptFile   a SQL script that puts the target's triggers and constraints back as they\n"
               "                   were before the run, when the run could not (the target was lost); else null\n"
               "  constraintsNotRevalidated   constraints enabled again without checking the target's rows\n"
               "                   (constraint, table, type, error)\n"
               "  sourceSnapshot   \"one snapshot\" when every read of the source saw one consistent state of it,\n"
               "                   else \"no shared snapshot: \" and why; null when the source was not reached\n"
               "  failures         a list; each failure has:\n"
               "    name           the object's name\n"
               "    type           TABLE_DATA, TABLE_DDL, INDEX, VIEW, SEQUENCE, TRIGGER, ...\n"
               "    phase          DDL, DATA, INDEXES, CONSTRAINTS or OBJECTS\n"
               "    error          the database's message;  sqlState  its SQLSTATE, or null\n"
               "    side           \"source\" or \"target\": the connection it happened on, or null when unknown\n"
               "    address        that side's connection address (never a password), or null\n"
               "    failedSql      the statement that failed, as the report shows it, or null; for a refused row\n"
               "                   the insert followed by the row's position in its batch and its values\n"
               "                   (long texts cut after 200 characters, binary values after 32 bytes)\n"
               "    rowsCopiedBeforeFailure   rows of that table committed on the target before it failed (0 for\n"
               "                   other objects)\n"
               "  foreignKeyOrphans   foreign keys whose child rows reference parent rows the run did not copy\n"
               "                   (constraint, childTable, count)\n"
               "  foreignKeysNotCreated   foreign keys of copied tables left out because the table they\n"
               "                   reference is not selected (constraint, table, parentTable)\n"
               "  verification     with --verify, what 'verify --json' prints (see verify --help)\n\n"
               "--verify compares the target with the source once the run has ended (not after a cancel), as the\n"
               "verify command does; a table that differs makes the exit status 1. A report the run wrote gets\n"
               "the verification as a section of its own. Where the run's source snapshot is still open at the\n"
               "end (PostgreSQL), the source is read in it, so that rows written there during the run do not\n"
               "count as differences; verification.sourceCompared says what the source was read as.\n\n"
               "Exit status: 0 success; 1 the run ended with failures, also when a connection was lost during\n"
               "the run (the failures name the side; the rerun profile covers what was not finished); 2 bad\n"
               "arguments or profile, or a connection that cannot be opened, before anything is copied;\n"
               "130 interrupted.\n\n"
               "Ctrl-C: the run stops after the batch being sent (what is committed stays), writes the report and\n"
               "the rerun profile (the interrupted table included) and prints the summary. A second Ctrl-C leaves\n"
               "without waiting for the target (a statement may hang on a lock): the report and rerun profile are\n"
               "written from what the run has told so far, or it says that none was written. A third quits at once.");
}

// Builds the document from RunSummary::toJson(), as printSummary() does, so a field added there
// shows up in refusals too without a second list to maintain. It only builds the document and
// prints nothing.
QJsonObject RunCommand::errorDocument(const QString &message) const {
    // A run refused before it starts still has the summary's every field, zero or empty.
    RunSummary summary;
    summary.outcome = RunSummary::Outcome::ERROR;
    summary.message = message;
    return summary.toJson();
}

// Verification can only turn a success into a failure. A summary with exit code 0 and a differing
// table gives EXIT_RUN_FAILURES, while an interrupted or failed run keeps its own code whatever
// the comparison found. A null verification counts as equal unless verifyFailed says that the
// comparison was tried and broke off.
int RunCommand::exitCodeOf(const RunSummary &summary, const VerifyReport *verification, bool verifyFailed) {
    const bool verifiedEqual = !verifyFailed && (!verification || verification->allEqual());
    if (summary.exitCode() == EXIT_OK && !verifiedEqual)
        return EXIT_RUN_FAILURES;
    return summary.exitCode();
}

// The order matters throughout: options, profile, snapshot and tables, task, handlers, start,
// wait, summary, verification. Up to the start a problem can still be raised as a CliError; from
// then on it has to end up in the summary.
int RunCommand::run(const QCommandLineParser &parser) {
    const QString profileFile = positional(parser, 0, QStringLiteral("PROFILE"));
    const std::optional<ErrorResolution> fixedAnswer = resolutionMode(parser);
    const std::optional<RowErrorMode> rowErrorMode = CliCommand::rowErrorMode(parser);
    const std::optional<int> jobs = CliCommand::jobs(parser);
    const bool json = parser.isSet(QStringLiteral("json"));
    const bool verify = parser.isSet(QStringLiteral("verify"));
    Terminal &term = Terminal::instance();

    // The TLS options have to be in the profile before the tables are read below, since that step
    // already connects to the source.
    FullProfileConfig profile = TlsOptions::applied(parser, ProfileLoader::load(profileFile));
    // Written into the profile rather than into the task, because the choice must be known when
    // the tables are selected, before a task exists.
    if (const std::optional<FollowKeysMode> followKeys = followKeysMode(parser))
        profile.getRuleProfile()->setFollowKeys(*followKeys);
    // The tables are read through the snapshot the run then copies from: a table created or rows written
    // on the source between this read and the copy change neither.
    std::shared_ptr<SourceSnapshot> sourceSnapshot;
    // The task that will carry the number of workers is not built yet, so it is worked out here:
    // --jobs 4 over a profile with 1 gives 4, and without the option the profile's 1 is used. The
    // call also fills sourceSnapshot, which stays shared between this method and the task.
    const SourceSchema::Selection selection =
        TableSelection::readSelected(profile, jobs.value_or(profile.getJobs()), sourceSnapshot);
    // Rule columns decide which rows are copied, so the warning is left out when the profile
    // copies structure only.
    if (profile.isCopyData()) {
        TableSelection::warnUnmatchedRuleColumns(profile, selection.tables);
    }
    // Last check before a task is built. A non-empty text is the reason for refusing the run,
    // which ends it as a CliError with nothing started.
    const QString problem = TaskAssembler::scopeProblem(profile, static_cast<int>(selection.tables.size()));
    if (!problem.isEmpty()) {
        // The snapshot hands out source sessions, so it is let go before the pools are closed; the
        // end of a verification keeps the same order.
        sourceSnapshot.reset();
        ConnectionManager::closeAllPools();
        throw CliError(problem);
    }

    // Options that concern this run alone are laid over the task after it is built, since build()
    // takes its values from the profile. The overrides must be finished before the session is
    // created, which receives a copy: a later change to this object would not reach the run.
    CopyTaskConfig task = TaskAssembler::build(profile, profileFile, selection.tables);
    if (rowErrorMode)
        task.setRowErrorMode(*rowErrorMode);
    if (jobs)
        task.setJobs(*jobs);
    // Selected tables that the source does not have travel with the task, so that the run can
    // account for them as well.
    task.setMissingTables(selection.missing);
    task.setSourceSnapshot(sourceSnapshot);
    // The option can only switch the permission on. Without it the value from the profile stands,
    // so it must not be set to false here.
    if (parser.isSet(QStringLiteral("allow-dependents")))
        task.setAllowDependents(true);
    // With --on-error cancel the run stops because it was told to stop at the first failure, not because
    // somebody stopped it: its ending says so.
    const bool cancelByPolicy = fixedAnswer == ErrorResolution::CANCEL;
    // Atomic because the interrupt handler sets it while the event sink reads it, and the two need
    // not be on the same thread.
    std::atomic<bool> stoppedByInterrupt{false};
    // Rewords the event that ends a run stopped by --on-error cancel and hands any other event
    // back unchanged. After a Ctrl-C the original wording is true and stays. The match is on the
    // beginning of the message, so the constant must remain the exact text the run sends.
    const auto byPolicy = [cancelByPolicy, &stoppedByInterrupt](const CopyProgressEvent &event) {
        static const QString stoppedByUser = QStringLiteral("Replication process stopped by user.");
        if (!cancelByPolicy || stoppedByInterrupt.load() || event.getType() != CopyProgressEvent::EventType::FAILED ||
            !event.getMessage().startsWith(stoppedByUser))
            return event;
        // What follows the fixed sentence is kept: "Replication process stopped by user. Rest"
        // becomes "Stopped at the first failure, as --on-error cancel asks. Rest".
        return event.withMessage(QStringLiteral("Stopped at the first failure, as --on-error cancel asks.") +
                                 event.getMessage().mid(stoppedByUser.size()));
    };
    // The view is told of at least one worker, even if the task's number were 0.
    RunProgressView view(json, expectedRows(profile, selection.tables), std::max(1, task.getJobs()));
    const auto announce = [&view](const FailedObjectEntry &entry) { view.onFailure(entry); };
    // The session gets its own constant copy of the task, while the local one goes on serving the
    // silence watch, the leaving path and --verify. Either relay announces failures to the view;
    // they differ in whether the answer is fixed or asked for on the terminal.
    auto session = std::make_shared<RunSession>(
        std::make_shared<const CopyTaskConfig>(task),
        fixedAnswer ? RunQuestionRelay::fixed(*fixedAnswer, announce)
                    : RunQuestionRelay::onRunThread(&CliResolutionHandler::askOnTerminal, announce));
    // Set once the run's leaving path exists (below); the watch calls it only while the run is waited for.
    std::function<void(const QString &, const QString &)> onSideLost;
    // The callback looks onSideLost up when it fires, not now, which allows the watch to be
    // created before the leaving path that it needs.
    SilenceWatch silence(task.getSourceConfig(), task.getTargetConfig(), ConnectionTimeouts::current().silenceSeconds,
                         [&](const QString &side, const QString &reason) { onSideLost(side, reason); });
    // Each event counts as a sign of life and resets the watch's view of the run before anything
    // is drawn. The sink refers to locals of this method, so the method must not return while the
    // session can still send events.
    session->setEventSink([&](const CopyProgressEvent &event) {
        silence.notifyActivity();
        view.onEvent(byPolicy(event));
    });

    // Two clocks for two uses: the elapsed timer measures the duration and does not follow changes
    // of the system time, while startedAt is the time of day handed to the session when the run is
    // left early.
    QElapsedTimer clock;
    clock.start();
    const qint64 startedAt = QDateTime::currentMSecsSinceEpoch();
    // Holds the selected tables and those missing on the source. With A and B found and C missing,
    // the list is A, B, C, so that leaving early can account for C too.
    QStringList runTables;
    for (const TableMetadata &table : std::as_const(selection.tables))
        runTables.append(table.getTableName());
    runTables.append(selection.missing);
    // The run is left without waiting for it: after a second Ctrl-C (it may be stuck in a statement on the
    // server) or when a side stopped answering. The report and the rerun profile are written from what the
    // run has told so far; every table not known to be done is recorded as unfinished, with the side at
    // fault when there is one.
    const auto leaveWithoutWaiting = [&](const QString &reason, const QString &side) {
        // An empty side marks the user's own decision; otherwise it names the connection that was
        // lost. This lambda does not return to its caller, as it ends the process.
        const bool byUser = side.isEmpty();
        RunSession::LeftSide lost;
        // The side is either "source" or anything else, which is taken as the target. The address
        // is redacted before it is handed over, because it is recorded in files that outlive the
        // run.
        if (!byUser) {
            const ConnectionConfig &config =
                side == QLatin1String("source") ? task.getSourceConfig() : task.getTargetConfig();
            lost = {side, db::ConnectionAddress::redact(config.getEffectiveConnectionUrl()), reason};
        }
        const RunSession::Ending left = session->leaveWithoutWaiting(
            runTables, startedAt, [&term](const QString &line) { term.err(line); }, lost);
        RunSummary summary;
        // With leftOutcome the run was still going and the summary is put together from the
        // figures known so far. Without it the final event is used, as on the ordinary path.
        if (left.leftOutcome) {
            summary = RunSummary::fromOutcome(*left.leftOutcome,
                                              byUser ? QStringLiteral("Process interrupted by user.")
                                                     : QStringLiteral("Execution failed: ") + reason,
                                              left.failures, byUser);
            // Goes to standard error so that the JSON document stays alone on standard output.
            term.err(left.leftOutcome->figuresText());
        } else {
            summary = RunSummary::fromFinalEvent(left.finalEvent, left.failures, byUser);
        }
        summary.errorReportFile = left.errorReportFile;
        summary.rerunProfileFile = left.rerunProfileFile;
        // Integer division cuts to whole seconds: 12900 ms gives 12.
        summary.durationSeconds = clock.elapsed() / 1000;
        summary.recoveryScriptFile = left.recoveryScriptFile;
        warnOfRecoveryScript(summary.recoveryScriptFile);
        if (summary.rerunProfileFile.isEmpty()) {
            term.err(term.paint(QStringLiteral("No rerun profile was written."), Terminal::Colour::RED));
        }
        // No verification is passed on: --verify is not carried out when the run is left this way.
        printSummary(summary, json);
        // _exit() does not write out buffered output, so the summary just printed could be lost
        // without this flush. It also skips destructors, which is what lets the process end while
        // a worker is still stuck in a statement.
        std::fflush(nullptr);
        // The open transaction on the target is rolled back by the server with the lost session.
        _exit(summary.exitCode());
    };
    const auto leaveNow = [&] {
        // The status line is redrawn in place, so it is cleared first; otherwise the message would
        // be appended to it.
        term.clearStatus();
        term.err(term.paint(QStringLiteral("Interrupted again: leaving without waiting for the run (Ctrl-C once more "
                                           "to quit at once)..."),
                            Terminal::Colour::YELLOW));
        leaveWithoutWaiting(QString(), QString());
    };
    // Until this assignment the function is empty and calling it would throw
    // std::bad_function_call, so it has to happen before the session is started.
    onSideLost = [&](const QString &side, const QString &reason) {
        term.clearStatus();
        term.err(term.paint(QStringLiteral("Connection lost: %1; leaving without waiting for the run.").arg(reason),
                            Terminal::Colour::RED));
        // The arguments are in the opposite order to this lambda's own. Both are strings, so the
        // compiler would not notice a swap, and the reason would be taken for the side.
        leaveWithoutWaiting(reason, side);
    };
    // The first handler asks the run to stop and lets it finish its step; the second is leaveNow.
    // Only the first sets the flag, as a second Ctrl-C cannot come without it.
    InterruptWatcher interrupts(
        [&] {
            term.err(term.paint(QStringLiteral("Interrupted: stopping after the current step (Ctrl-C again to leave "
                                               "without waiting)..."),
                                Terminal::Colour::YELLOW));
            // A script is pending while the target's triggers and constraints are off. It is named
            // now because a user who goes on to quit would otherwise not learn how to put them
            // back.
            const QString pending = session->pendingRecoveryScriptFile();
            if (!pending.isEmpty()) {
                term.err(term.paint(QStringLiteral("The target's triggers and constraints are switched off for the "
                                                   "load; if you quit now, this script puts them back: %1")
                                        .arg(pending),
                                    Terminal::Colour::YELLOW));
            }
            // The flag is set before the cancel: the run's last event may follow at once, and
            // byPolicy() would otherwise blame --on-error cancel for it.
            stoppedByInterrupt = true;
            session->cancel();
            // The pause is lifted after the cancel has been requested, so that a run held in a
            // pause finds the request when it goes on instead of starting new work.
            session->setPaused(false);
        },
        leaveNow);
    // Batches that came too close together to be drawn, and the elapsed time, reach the status line while
    // the run waits (every worker may be waiting on the target at once).
    QTimer statusRefresh;
    // A QTimer fires only while its thread's event loop runs, so these refreshes depend on
    // waitForEnd() processing events rather than blocking the thread.
    QObject::connect(&statusRefresh, &QTimer::timeout, [&view] { view.refresh(); });
    statusRefresh.start(STATUS_REFRESH_MS);
    // Started last, once the event sink, the silence watch, the interrupt handlers and the refresh
    // timer are all ready; an early event or a quick Ctrl-C finds them in place.
    session->start();
    session->waitForEnd();
    statusRefresh.stop();
    // The run has taken its sessions and, having ended, let them go: the snapshot's holder goes now, or after
    // --verify has read the source in it.
    const bool verifyInSnapshot = verify && !interrupts.wasInterrupted();
    // The outcome is not known yet, so this decides on the interrupt alone. A snapshot kept here
    // for a verification that is then skipped is released further down.
    if (!verifyInSnapshot)
        sourceSnapshot.reset();
    // From here on no events arrive, and the silence during a long verification would look like a
    // lost connection. The watch's callback also uses locals declared after the watch, which are
    // destroyed before it.
    silence.stop();
    term.clearStatus();

    const RunSession::Ending ending = session->ending();
    // The final event gets the same rewording as the events shown during the run, so that the
    // summary and the progress output give the same reason for the ending.
    const std::optional<CopyProgressEvent> finalEvent =
        ending.finalEvent ? std::optional<CopyProgressEvent>(byPolicy(*ending.finalEvent)) : std::nullopt;
    RunSummary summary = RunSummary::fromFinalEvent(finalEvent, ending.failures, interrupts.wasInterrupted());
    if (cancelByPolicy && !stoppedByInterrupt.load()) {
        // The tables the run never reached were left by --on-error cancel, not by somebody.
        static const QString byUser = QStringLiteral("Cancelled by user");
        // Matches on the beginning of the message and keeps the rest: "Cancelled by user: x"
        // becomes "Stopped by --on-error cancel: x". Failures with another text are left alone.
        for (FailedObjectEntry &failure : summary.failures) {
            if (failure.getErrorMessage().startsWith(byUser))
                failure.setErrorMessage(QStringLiteral("Stopped by --on-error cancel") +
                                        failure.getErrorMessage().mid(byUser.size()));
        }
    }
    // Taken before the verification, so the duration covers the run without the time spent
    // comparing.
    summary.durationSeconds = clock.elapsed() / 1000;
    summary.errorReportFile = ending.errorReportFile;
    summary.rerunProfileFile = ending.rerunProfileFile;
    summary.foreignKeyOrphans = ending.foreignKeyOrphans;
    summary.foreignKeysNotCreated = ending.foreignKeysNotCreated;
    summary.constraintsNotRevalidated = ending.constraintsNotRevalidated;
    summary.recoveryScriptFile = ending.recoveryScriptFile;
    // Said before the verification starts, so that the warning is not held back by a comparison
    // that may take long.
    warnOfRecoveryScript(summary.recoveryScriptFile);
    // --verify: the copy is compared once the run has ended, unless it was stopped.
    std::optional<VerifyReport> verification;
    QString verifyError;
    // Two tests, as they catch different cases: the outcome covers a run that was cancelled
    // without Ctrl-C, the watcher an interrupt that came after the run had ended.
    if (verify && summary.outcome != RunSummary::Outcome::CANCELLED && !interrupts.wasInterrupted()) {
        try {
            // The source as the run read it: rows written there since are not what the run was asked to copy.
            std::mutex sessionsLock;
            // Hands the verifier source sessions that belong to the run's snapshot. The verifier
            // works on several tables in parallel and may ask from several threads, hence the
            // lock. A null result means that there is no snapshot to read in.
            const auto runSnapshot = [&]() -> std::unique_ptr<db::Connection> {
                const std::lock_guard lock(sessionsLock);
                return sourceSnapshot ? sourceSnapshot->takeSession() : nullptr;
            };
            verification = VerifyCommand::verifyTask(task, CopyVerifier::DEFAULT_PARALLEL_TABLES, runSnapshot);
            // The report exists only if the run wrote one. Should adding the section throw, the
            // verification result is already stored, so the JSON document still contains it
            // alongside the failed status.
            if (!summary.errorReportFile.isEmpty())
                VerifyCommand::addToHtmlReport(*verification, summary.errorReportFile);
        } catch (const std::exception &e) {
            // Caught here so that a comparison that breaks off does not cost the user the summary
            // of a run that has already ended.
            verifyError = QString::fromUtf8(e.what());
        }
        sourceSnapshot.reset();
        ConnectionManager::closeAllPools();
    }
    // Covers the paths that skipped the verification with the snapshot still held; after a
    // verification the pointer is already empty and this does nothing.
    sourceSnapshot.reset();
    // The summary comes first and the comparison after it in text form. In JSON form the
    // verification is part of this one document.
    printSummary(summary, json, verification ? &*verification : nullptr, !verifyError.isEmpty());
    if (!verifyError.isEmpty()) {
        // A verification error goes to standard error in both forms and takes the place of the
        // printed comparison. With --json the comparison is not printed again, since it would
        // follow the document on standard output and break it for a parser.
        term.err(term.paint(QStringLiteral("verify: %1").arg(verifyError), Terminal::Colour::RED));
    } else if (verification && !json) {
        VerifyCommand::print(*verification);
    }
    // Takes the same arguments as printSummary() above, so the status returned is the one the JSON
    // document states.
    return exitCodeOf(summary, verification ? &*verification : nullptr, !verifyError.isEmpty());
}

} // namespace palvorenth::cli
