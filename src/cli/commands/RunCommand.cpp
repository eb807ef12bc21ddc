#include "cli/commands/RunCommand.h"

#include "cli/CliError.h"
#include "cli/CliResolutionHandler.h"
#include "cli/CredentialStoreNotice.h"
#include "cli/InterruptWatcher.h"
#include "cli/ProfileLoader.h"
#include "cli/RunProgressView.h"
#include "cli/RunSummary.h"
#include "cli/SchemaReadStatus.h"
#include "cli/ShellWords.h"
#include "cli/TableSelection.h"
#include "metadata/SourceSchema.h"
#include "engine/TaskAssembler.h"
#include "cli/Terminal.h"
#include "cli/TlsOptions.h"
#include "db/ConnectionManager.h"
#include "engine/CopyEngine.h"
#include "engine/CopyEngineFactory.h"
#include "engine/CopyEngineWorker.h"
#include "database/common/dialect/DatabaseDialectFactory.h"
#include "rule/RuleEngine.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QThread>
#include <exception>
#include <mutex>

namespace palvorenth::cli {

namespace {

// Keeps the run's last COMPLETED or FAILED event; written on the engine thread, read after it ends.
class FinalEventRecorder {
public:
    void offer(const CopyProgressEvent &event) {
        using Type = CopyProgressEvent::EventType;
        if (event.getType() == Type::COMPLETED || event.getType() == Type::FAILED) {
            std::lock_guard lock(m_mutex);
            m_event = event;
        }
    }
    std::optional<CopyProgressEvent> get() {
        std::lock_guard lock(m_mutex);
        return m_event;
    }

private:
    std::mutex m_mutex;
    std::optional<CopyProgressEvent> m_event;
};

std::optional<ErrorResolution> resolutionMode(const QCommandLineParser &parser) {
    const bool interactive = Terminal::instance().stdinIsTerminal() && Terminal::instance().stderrIsTerminal();
    const QString mode = parser.isSet(QStringLiteral("on-error")) ? parser.value(QStringLiteral("on-error"))
                                                                  : (interactive ? QStringLiteral("ask") : QStringLiteral("ignore"));
    std::optional<ErrorResolution> answer;
    if (!CliResolutionHandler::parseMode(mode, answer)) {
        throw CliError(QStringLiteral("--on-error takes ask, ignore, ignore-all or cancel, not %1").arg(mode));
    }
    if (!answer && !interactive) {
        throw CliError(QStringLiteral("--on-error ask needs a terminal; use ignore, ignore-all or cancel"));
    }
    return answer;
}

// What each table is expected to deliver, as far as known without counting: nothing for a table whose data
// is skipped, its estimate for a table copied whole, unknown for a filtered one (only a count would tell).
QHash<QString, qint64> expectedRows(const FullProfileConfig &profile, const QList<TableMetadata> &tables) {
    QHash<QString, qint64> expected;
    const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(profile.getSourceConfig().getDatabaseType());
    const RuleEngine rules(profile.getRuleProfile(), &dialect);
    for (const TableMetadata &table : tables) {
        const RuleEngine::EvaluationResult evaluation = rules.evaluateTable(table);
        qint64 rows = RunProgressView::UNKNOWN;
        if (!profile.isCopyData() || evaluation.isSkipData()) {
            rows = 0;
        } else if (evaluation.getWhereClause().isEmpty() && table.getEstimatedRowCount() > 0) {
            rows = table.getEstimatedRowCount();
        }
        expected.insert(table.getTableName(), rows);
    }
    return expected;
}

} // namespace

void RunCommand::configure(QCommandLineParser &parser) const {
    parser.addPositionalArgument(QStringLiteral("PROFILE"), QStringLiteral("The profile file (.quorel)."));
    parser.addOption(QCommandLineOption(
        QStringLiteral("on-error"),
        QStringLiteral("What to do about a failed object: ask (default on a terminal), ignore (default otherwise), "
                       "ignore-all or cancel."),
        QStringLiteral("MODE")));
    TlsOptions::add(parser);
    parser.addOption(QCommandLineOption(QStringLiteral("json"),
                                        QStringLiteral("Print a machine-readable summary on standard output.")));
}

QString RunCommand::helpDetails() const {
    return QStringLiteral(
        "Existing target tables, by the profile's conflict mode (init --conflict):\n"
        "  drop      drops each selected table and recreates it from the source's definition, then copies;\n"
        "            on PostgreSQL the drop is CASCADE: views, foreign keys and other objects of the target\n"
        "            that depend on the table are dropped with it.\n"
        "  truncate  empties each selected table (its definition stays), then copies.\n"
        "  skip      leaves each existing table and its rows as they are and adds the copied rows to them.\n"
        "  In every mode a missing table is created; tables that are not selected are never touched.\n\n"
        "Files: when tables fail, a report (NAME_error_report_TIME.html) and a rerun profile\n"
        "(NAME_rerun_TIME.quorel, truncate mode, only the failed and unfinished tables) are written beside\n"
        "the profile. Run the rerun profile like any other: palvorenth-cli run FILE.\n\n"
        "Environment: PALVORENTH_SOURCE_PASSWORD, PALVORENTH_TARGET_PASSWORD (passwords, when the system\n"
        "credential store has none for the profile; otherwise they are asked for on the terminal);\n"
        "PALVORENTH_ODBC_ORACLE_DRIVER, PALVORENTH_ODBC_SQLSERVER_DRIVER (the name of the ODBC driver to use\n"
        "for those engines).\n\n"
        "Progress: on a terminal, a status line on standard error redrawn in place; elsewhere one line per\n"
        "step. --json prints only the summary on standard output, one JSON object:\n"
        "  outcome          \"success\", \"failures\", \"cancelled\" or \"error\"\n"
        "  message          the run's last message\n"
        "  rowsCopied, tablesProcessed, tablesTotal, durationSeconds   numbers\n"
        "  errorReportFile, rerunProfileFile   absolute paths, or null when none was written\n"
        "  failures         a list; each failure has:\n"
        "    name           the object's name\n"
        "    type           TABLE_DATA, TABLE_DDL, INDEX, VIEW, SEQUENCE, TRIGGER, ...\n"
        "    phase          DDL, DATA, INDEXES or OBJECTS\n"
        "    error          the database's message;  sqlState  its SQLSTATE, or null\n"
        "    side           \"source\" or \"target\": the connection it happened on, or null when unknown\n"
        "    address        that side's connection address (never a password), or null\n"
        "    failedSql      the statement that failed, as the report shows it, or null; for a refused row\n"
        "                   the insert followed by the row's position in its batch and its values\n"
        "                   (long texts cut after 200 characters, binary values after 32 bytes)\n"
        "    rowsCopiedBeforeFailure   rows the run had copied when it failed\n\n"
        "Exit status: 0 success; 1 the run ended with failures, also when a connection was lost during\n"
        "the run (the failures name the side; the rerun profile covers what was not finished); 2 bad\n"
        "arguments or profile, or a connection that cannot be opened, before anything is copied;\n"
        "130 interrupted.");
}

int RunCommand::run(const QCommandLineParser &parser) {
    const QString profileFile = positional(parser, 0, QStringLiteral("PROFILE"));
    const std::optional<ErrorResolution> fixedAnswer = resolutionMode(parser);
    const bool json = parser.isSet(QStringLiteral("json"));
    Terminal &term = Terminal::instance();

    const FullProfileConfig profile = TlsOptions::applied(parser, ProfileLoader::load(profileFile));
    QList<TableMetadata> fetched;
    try {
        SchemaReadStatus status;
        fetched = SourceSchema::fetchTables(profile.getSourceConfig(), profile.getExcludeTablePatterns(), &status);
    } catch (const std::exception &e) {
        ConnectionManager::closeAllPools();
        throw CliError(QStringLiteral("Cannot read the source schema: %1").arg(QString::fromUtf8(e.what())));
    }
    const SourceSchema::Selection selection = TableSelection::select(fetched, profile.getSelectedTableNames());
    for (const QString &missing : selection.missing) {
        term.err(term.paint(QStringLiteral("warning: selected table %1 is not in the source schema").arg(missing),
                            Terminal::Colour::YELLOW));
    }
    if (profile.isCopyData()) {
        TableSelection::warnUnmatchedRuleColumns(profile, selection.tables);
    }
    const QString problem = TaskAssembler::scopeProblem(profile, static_cast<int>(selection.tables.size()));
    if (!problem.isEmpty()) {
        ConnectionManager::closeAllPools();
        throw CliError(problem);
    }

    CopyTaskConfig task = TaskAssembler::build(profile, profileFile, selection.tables);
    task.setMissingTables(selection.missing);
    RunProgressView view(json, expectedRows(profile, selection.tables));
    FinalEventRecorder finalEvent;
    auto handler = std::make_shared<CliResolutionHandler>(
        fixedAnswer, [&view](const FailedObjectEntry &entry) { view.onFailure(entry); });
    std::shared_ptr<CopyEngine> engine = CopyEngineFactory::createEngine(
        &task,
        [&](const CopyProgressEvent &event) {
            view.onEvent(event);
            finalEvent.offer(event);
        },
        handler);

    QElapsedTimer clock;
    clock.start();
    InterruptWatcher interrupts([&] {
        term.err(term.paint(QStringLiteral("Interrupted: stopping after the current step (Ctrl-C again to quit now)..."),
                            Terminal::Colour::YELLOW));
        engine->cancel();
        engine->setPaused(false);
    });
    std::unique_ptr<QThread> worker = CopyEngineWorker::start(engine);
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    if (!worker->isFinished()) {
        loop.exec();
    }
    worker->wait();
    term.clearStatus();

    RunSummary summary = RunSummary::fromFinalEvent(finalEvent.get(), engine->getFailedObjects(),
                                                    interrupts.wasInterrupted());
    summary.durationSeconds = clock.elapsed() / 1000;
    summary.errorReportFile = engine->getAutoSavedErrorReportFile();
    summary.rerunProfileFile = engine->getAutoSavedRerunProfileFile();
    summary.foreignKeyOrphans = engine->getForeignKeyOrphans();
    if (json) {
        term.out(QString::fromUtf8(QJsonDocument(summary.toJson()).toJson(QJsonDocument::Indented)).trimmed());
    } else if (!summary.failures.isEmpty()) {
        term.out(QStringLiteral("%1 failure(s):").arg(summary.failures.size()));
        for (const FailedObjectEntry &f : summary.failures) {
            const QString where = f.locationText();
            term.out(QStringLiteral("  [%1] %2 %3%4: %5")
                         .arg(f.getPhase(), f.getObjectType(), f.getObjectName(),
                              where.isEmpty() ? QString() : QLatin1Char(' ') + where, f.getErrorMessage()));
        }
        if (!summary.errorReportFile.isEmpty()) {
            term.out(QStringLiteral("Report:        %1").arg(summary.errorReportFile));
        }
        if (!summary.rerunProfileFile.isEmpty()) {
            term.out(QStringLiteral("Rerun profile: %1").arg(summary.rerunProfileFile));
            term.out(QStringLiteral("Run it with:   %1 run %2")
                         .arg(ShellWords::self(), ShellWords::quote(summary.rerunProfileFile)));
            if (CredentialStoreNotice::storeUnavailable()) {
                term.out(QStringLiteral("               (with PALVORENTH_SOURCE_PASSWORD and "
                                        "PALVORENTH_TARGET_PASSWORD set, as for this run)"));
            }
        }
    }
    return summary.exitCode();
}

} // namespace palvorenth::cli
