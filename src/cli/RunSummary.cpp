/*
 * Condenses the end of a copy run into one outcome with its counts and failures, from which the
 * exit status and the JSON report are derived. fromFinalEvent is the way in: it hands over to
 * fromOutcome when the event carries a structured outcome, and otherwise judges by the event's
 * type, message and error. Both test for success first, then cancellation, then error, and take
 * what is left as failures. Neither sets the duration, the foreign key and constraint lists or the
 * report file paths, so these must be filled in before toJson is called.
 */
#include "cli/RunSummary.h"

#include "cli/ExitCode.h"

#include <QJsonArray>

namespace palvorenth::cli {

namespace {
// A default-constructed QJsonValue is JSON null, so the key stays in the document and a reader can
// tell "none" from a text.
QJsonValue textOrNull(const QString &text) {
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}
} // namespace

RunSummary RunSummary::fromFinalEvent(const std::optional<CopyProgressEvent> &finalEvent,
                                      const QList<FailedObjectEntry> &engineFailures, bool interrupted) {
    RunSummary summary;
    // With no event to judge by, only the message and the failures are filled in; the outcome and
    // the counts keep their initial values.
    if (!finalEvent) {
        summary.message = QStringLiteral("The run ended without a final event.");
        summary.failures = engineFailures;
        return summary;
    }
    const CopyProgressEvent &event = *finalEvent;
    // The engine's own failure list takes precedence and the event's list serves only when that
    // one is empty. The two are not merged, so a failure present in both is not reported twice.
    if (event.getOutcome()) {
        return fromOutcome(*event.getOutcome(), event.getMessage(),
                           !engineFailures.isEmpty() ? engineFailures : event.getFailedObjects(), interrupted);
    }
    summary.message = event.getMessage();
    summary.rowsCopied = event.getOverallCopiedRows();
    // Without a structured outcome the position of the current table stands in for the number
    // processed, and the refused, failed and unfinished counts keep their initial values.
    summary.tablesProcessed = event.getCurrentTableIndex();
    summary.tablesTotal = event.getTotalTables();
    summary.failures = !engineFailures.isEmpty() ? engineFailures : event.getFailedObjects();
    // COMPLETED alone is not enough: with two failures listed and no interruption, the run falls
    // through to FAILURES. Because this test comes first, an interruption that arrives too late to
    // stop a clean run still gives SUCCESS.
    if (event.getType() == CopyProgressEvent::EventType::COMPLETED && summary.failures.isEmpty()) {
        summary.outcome = Outcome::SUCCESS;
    } else if (interrupted || event.getMessage() == QLatin1String("Process cancelled by user.")) {
        summary.outcome = Outcome::CANCELLED;
    } else if (event.getError() && event.getTotalTables() == 0 && summary.failures.isEmpty()) {
        // The run stopped before it had a table count or a failed object to show. The same error
        // with a total of 5 tables gives FAILURES instead.
        summary.outcome = Outcome::ERROR;
    } else {
        summary.outcome = Outcome::FAILURES;
    }
    return summary;
}

RunSummary RunSummary::fromOutcome(const CopyRunOutcome &outcome, const QString &message,
                                   const QList<FailedObjectEntry> &failures, bool interrupted) {
    using Kind = CopyRunOutcome::Kind;
    RunSummary summary;
    summary.message = message;
    summary.failures = failures;
    summary.rowsCopied = outcome.rowsCopied;
    summary.rowsRefused = outcome.rowsRefused;
    summary.tablesProcessed = outcome.tablesDone;
    summary.tablesTotal = outcome.tablesTotal;
    summary.tablesFailed = outcome.tablesFailed;
    summary.tablesRefusedBeforeData = outcome.tablesRefusedBeforeData;
    summary.tablesNotFinished = outcome.tablesNotFinished;
    summary.sourceSnapshot = outcome.sourceSnapshot;
    // Both conditions must hold: an outcome that reports success but comes with a listed failure
    // ends as FAILURES, or as CANCELLED when interrupted. The cancel message below is compared as
    // a whole, so it must stay identical to the text the engine sends.
    if (outcome.isSuccess() && failures.isEmpty()) {
        summary.outcome = Outcome::SUCCESS;
    } else if (interrupted || message == QLatin1String("Process cancelled by user.")) {
        // Stopped by Ctrl-C. A CANCEL answer to a failure stops the run too, but ends with that failure.
        summary.outcome = Outcome::CANCELLED;
    } else if (outcome.kind == Kind::STOPPED_BY_ERROR && failures.isEmpty()) {
        // The table count plays no part here, unlike in fromFinalEvent: STOPPED_BY_ERROR with 5
        // tables in total and no listed failure is still ERROR, and one listed failure makes it
        // FAILURES.
        summary.outcome = Outcome::ERROR;
    } else {
        summary.outcome = Outcome::FAILURES;
    }
    return summary;
}

QString RunSummary::outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::SUCCESS:
        return QStringLiteral("success");
    case Outcome::FAILURES:
        return QStringLiteral("failures");
    case Outcome::CANCELLED:
        return QStringLiteral("cancelled");
    case Outcome::ERROR:
        return QStringLiteral("error");
    }
    // Reached only by a value outside the enumerators. With no default label, a compiler that
    // checks switches can point out an enumerator added later and not handled here.
    return QStringLiteral("error");
}

int RunSummary::exitCode() const {
    switch (outcome) {
    case Outcome::SUCCESS:
        return EXIT_OK;
    case Outcome::FAILURES:
        return EXIT_RUN_FAILURES;
    case Outcome::CANCELLED:
        return EXIT_INTERRUPTED;
    case Outcome::ERROR:
        return EXIT_USAGE;
    }
    // Agrees with the fallback of outcomeName: what is named "error" also exits with EXIT_USAGE.
    return EXIT_USAGE;
}

QJsonObject RunSummary::toJson() const {
    QJsonArray failureList;
    for (const FailedObjectEntry &f : failures) {
        // The failed SQL is trimmed only for the test, so blank text becomes null while real SQL
        // keeps its original spacing and line breaks.
        failureList.append(
            QJsonObject{{QStringLiteral("phase"), f.getPhase()},
                        {QStringLiteral("type"), f.getObjectType()},
                        {QStringLiteral("name"), f.getObjectName()},
                        {QStringLiteral("error"), f.getErrorMessage()},
                        {QStringLiteral("sqlState"), textOrNull(f.getErrorCode())},
                        {QStringLiteral("side"), textOrNull(f.getSide())},
                        {QStringLiteral("address"), textOrNull(f.getAddress())},
                        {QStringLiteral("failedSql"),
                         f.getFailedSql().trimmed().isEmpty() ? QJsonValue() : QJsonValue(f.getFailedSql())},
                        {QStringLiteral("rowsCopiedBeforeFailure"), f.getRowsCopiedBeforeFailure()}});
    }
    QJsonArray orphanList;
    for (const ForeignKeyOrphans &o : foreignKeyOrphans) {
        orphanList.append(QJsonObject{{QStringLiteral("constraint"), o.constraintName},
                                      {QStringLiteral("childTable"), o.childTable},
                                      {QStringLiteral("count"), o.count}});
    }
    QJsonArray notCreated;
    for (const ForeignKeyLeftOut &k : foreignKeysNotCreated) {
        notCreated.append(QJsonObject{{QStringLiteral("constraint"), k.constraintName},
                                      {QStringLiteral("table"), k.childTable},
                                      {QStringLiteral("parentTable"), k.parentTable}});
    }
    QJsonArray notRevalidated;
    for (const ConstraintNotRevalidated &c : constraintsNotRevalidated) {
        notRevalidated.append(QJsonObject{{QStringLiteral("constraint"), c.constraintName},
                                          {QStringLiteral("table"), c.table},
                                          {QStringLiteral("type"), c.kind},
                                          {QStringLiteral("error"), c.message}});
    }
    // QJsonObject keeps its keys sorted, so the order written here does not show in the output.
    // Lists without entries appear as empty arrays, not null. The command and exitCode fields are
    // left to JsonOutput::print.
    return QJsonObject{{QStringLiteral("outcome"), outcomeName(outcome)},
                       {QStringLiteral("message"), message},
                       {QStringLiteral("rowsCopied"), rowsCopied},
                       {QStringLiteral("rowsRefused"), rowsRefused},
                       {QStringLiteral("tablesProcessed"), tablesProcessed},
                       {QStringLiteral("tablesTotal"), tablesTotal},
                       {QStringLiteral("tablesFailed"), tablesFailed},
                       {QStringLiteral("tablesRefusedBeforeData"), tablesRefusedBeforeData},
                       {QStringLiteral("tablesNotFinished"), tablesNotFinished},
                       {QStringLiteral("durationSeconds"), durationSeconds},
                       {QStringLiteral("failures"), failureList},
                       {QStringLiteral("foreignKeyOrphans"), orphanList},
                       {QStringLiteral("foreignKeysNotCreated"), notCreated},
                       {QStringLiteral("constraintsNotRevalidated"), notRevalidated},
                       {QStringLiteral("recoveryScriptFile"), textOrNull(recoveryScriptFile)},
                       {QStringLiteral("errorReportFile"), textOrNull(errorReportFile)},
                       {QStringLiteral("rerunProfileFile"), textOrNull(rerunProfileFile)},
                       {QStringLiteral("sourceSnapshot"), textOrNull(sourceSnapshot)}};
}

} // namespace palvorenth::cli
