#pragma once

#include "cli/CliCommand.h"

namespace palvorenth::cli {

// Prints one source object's native definition, as the schema step's DDL pane shows it.
class DdlCommand : public CliCommand {
public:
    QString name() const override { return QStringLiteral("ddl"); }
    QString summary() const override {
        return QStringLiteral("Print the native DDL of a source table, view, sequence, trigger or routine.");
    }
    QList<Example> examples() const override {
        return {{{QStringLiteral("ddl"), QStringLiteral("task.quorel"), QStringLiteral("customers")},
                 QStringLiteral("prints the statements that create table customers on the target")}};
    }

protected:
    void configure(QCommandLineParser &parser) const override;
    int run(const QCommandLineParser &parser) override;
};

} // namespace palvorenth::cli
