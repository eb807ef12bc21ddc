#pragma once

#include "cli/CliCommand.h"
#include "cli/VerifyReport.h"
#include "engine/verify/CopyVerifier.h"

namespace palvorenth {
class CopyTaskConfig;
}

namespace palvorenth::cli {

// Compares the target with what the profile's rules select on the source, table by table, by counts and
// checksums the servers compute, and names the keys that differ.
class VerifyCommand : public CliCommand {
public:
    QString name() const override { return QStringLiteral("verify"); }
    QString summary() const override {
        return QStringLiteral("Check that the target holds exactly the rows the profile selects on the source.");
    }

    // Compares the task's tables (jobs at a time) with the status line showing how far it got; prints
    // nothing else. Raises CliError (exit 2) when the engine cannot be verified or the target cannot be
    // reached.
    // runSnapshot: sessions of the copy run's source snapshot, where the source is to be read as the run read
    // it; without it the source is read as it is now.
    static VerifyReport verifyTask(const CopyTaskConfig &task, int jobs,
                                   const CopyVerifier::SourceSessions &runSnapshot = {});
    // The report's lines on standard output.
    static void print(const VerifyReport &report);
    // Adds the verification as a section of a run's HTML report (written anew, atomically); a report that
    // cannot be read or written is a warning on standard error.
    static void addToHtmlReport(const VerifyReport &report, const QString &reportFile);
    // The value of --jobs (CliError when it is not a number from 1 to CopyVerifier::MAX_PARALLEL_TABLES).
    static int jobsOption(const QCommandLineParser &parser);
    static QCommandLineOption jobsOptionDefinition();
    QList<Example> examples() const override {
        return {{{QStringLiteral("verify"), QStringLiteral("task.quorel")},
                 QStringLiteral("after a run: compares the target with the rows the profile selects")}};
    }

    bool takesJson() const override { return true; }
    QJsonObject errorDocument(const QString &message) const override;

protected:
    void configure(QCommandLineParser &parser) const override;
    QString helpDetails() const override;
    int run(const QCommandLineParser &parser) override;
};

} // namespace palvorenth::cli
