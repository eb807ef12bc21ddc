#pragma once

#include "cli/CliCommand.h"
#include "cli/RunSummary.h"
#include "cli/VerifyReport.h"

namespace palvorenth::cli {

// Runs the copy a profile describes, as the execution dashboard's Start does.
class RunCommand : public CliCommand {
public:
    QString name() const override { return QStringLiteral("run"); }
    QString summary() const override { return QStringLiteral("Run the copy that a profile describes."); }
    QList<Example> examples() const override {
        return {{{QStringLiteral("run"), QStringLiteral("task.quorel")},
                 QStringLiteral("copies what the profile selects, with a progress line and a summary")},
                {{QStringLiteral("run"), QStringLiteral("task.quorel"), QStringLiteral("--json")},
                 QStringLiteral("the same, with the summary as one JSON document on standard output")}};
    }

    bool takesJson() const override { return true; }
    QJsonObject errorDocument(const QString &message) const override;
    // The exit status of a run with that summary and, with --verify, that comparison (null: none).
    static int exitCodeOf(const RunSummary &summary, const VerifyReport *verification, bool verifyFailed = false);

protected:
    void configure(QCommandLineParser &parser) const override;
    QString helpDetails() const override;
    int run(const QCommandLineParser &parser) override;
};

} // namespace palvorenth::cli
