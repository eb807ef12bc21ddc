#include "cli/commands/RunCommand.h"

#include "cli/CliError.h"
#include "cli/CliResolutionHandler.h"
#include "cli/InterruptWatcher.h"
#include "cli/ProfileLoader.h"
#include "cli/RunProgressView.h"
#include "cli/RunSummary.h"
#include "metadata/SourceSchema.h"
#include "engine/TaskAssembler.h"
#include "cli/Terminal.h"
#include "db/ConnectionManager.h"
#include "engine/CopyEngine.h"
#include "engine/CopyEngineFactory.h"
#include "engine/CopyEngineWorker.h"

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

} // namespace

void RunCommand::configure(QCommandLineParser &parser) const {
    parser.addPositionalArgument(QStringLiteral("PROFILE"), QStringLiteral("The profile file (.quorel)."));
    parser.addOption(QCommandLineOption(
        QStringLiteral("on-error"),
        QStringLiteral("What to do about a failed object: ask (default on a terminal), ignore (default otherwise), "
                       "ignore-all or cancel."),
        QStringLiteral("MODE")));
    parser.addOption(QCommandLineOption(QStringLiteral("json"),
                                        QStringLiteral("Print a machine-readable summary on standard output.")));
}

int RunCommand::run(const QCommandLineParser &parser) {
    const QString profileFile = positional(parser, 0, QStringLiteral("PROFILE"));
    const std::optional<ErrorResolution> fixedAnswer = resolutionMode(parser);
    const bool json = parser.isSet(QStringLiteral("json"));
    Terminal &term = Terminal::instance();

    const FullProfileConfig profile = ProfileLoader::load(profileFile);
    SourceSchema::Selection selection;
    try {
        selection = SourceSchema::selectTables(SourceSchema::fetchTables(profile.getSourceConfig(), profile.getExcludeTablePatterns()), profile.getSelectedTableNames());
    } catch (const std::exception &e) {
        ConnectionManager::closeAllPools();
        throw CliError(QStringLiteral("Cannot read the source schema: %1").arg(QString::fromUtf8(e.what())));
    }
    for (const QString &missing : selection.missing) {
        term.err(term.paint(QStringLiteral("warning: selected table %1 is not in the source schema").arg(missing),
                            Terminal::Colour::YELLOW));
    }
    const QString problem = TaskAssembler::scopeProblem(profile, static_cast<int>(selection.tables.size()));
    if (!problem.isEmpty()) {
        ConnectionManager::closeAllPools();
        throw CliError(problem);
    }

    const CopyTaskConfig task = TaskAssembler::build(profile, profileFile, selection.tables);
    RunProgressView view(json);
    FinalEventRecorder finalEvent;
    auto handler = std::make_shared<CliResolutionHandler>(fixedAnswer);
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
            term.out(QStringLiteral("  [%1] %2 %3: %4").arg(f.getPhase(), f.getObjectType(), f.getObjectName(),
                                                           f.getErrorMessage()));
        }
        if (!summary.errorReportFile.isEmpty()) {
            term.out(QStringLiteral("Report:        %1").arg(summary.errorReportFile));
        }
        if (!summary.rerunProfileFile.isEmpty()) {
            term.out(QStringLiteral("Rerun profile: %1").arg(summary.rerunProfileFile));
        }
    }
    return summary.exitCode();
}

} // namespace palvorenth::cli
