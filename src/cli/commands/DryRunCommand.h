#pragma once

#include "cli/CliCommand.h"

namespace palvorenth::cli {

// Counts, per selected table, the rows the profile's rules would copy, as the summary step's dry run does:
// up to 16 counts at a time, each with a 10-second time-out.
class DryRunCommand : public CliCommand {
public:
    QString name() const override { return QStringLiteral("dry-run"); }
    QString summary() const override {
        return QStringLiteral("Count the rows the profile's rules would copy from each selected table.");
    }
    QList<Example> examples() const override {
        return {{{QStringLiteral("dry-run"), QStringLiteral("task.quorel")},
                 QStringLiteral("counts the rows the rules would copy from each selected table; changes nothing")}};
    }

    bool takesJson() const override { return true; }
    QJsonObject errorDocument(const QString &message) const override;

protected:
    QString helpDetails() const override;
    void configure(QCommandLineParser &parser) const override;
    int run(const QCommandLineParser &parser) override;
};

} // namespace palvorenth::cli
