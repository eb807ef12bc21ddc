#pragma once

#include "cli/CliCommand.h"

namespace palvorenth::cli {

// Lists the source tables of a profile with columns, keys and row estimates.
class TablesCommand : public CliCommand {
public:
    QString name() const override { return QStringLiteral("tables"); }
    QString summary() const override {
        return QStringLiteral("List the source tables of a profile with columns, keys and row estimates.");
    }
    QList<Example> examples() const override {
        return {{{QStringLiteral("tables"), QStringLiteral("task.quorel")},
                 QStringLiteral("lists the source schema's tables, the selected ones marked")}};
    }

protected:
    void configure(QCommandLineParser &parser) const override;
    int run(const QCommandLineParser &parser) override;
};

} // namespace palvorenth::cli
