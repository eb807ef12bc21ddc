#pragma once

#include "cli/CliCommand.h"

#include <memory>
#include <vector>

namespace palvorenth::cli {

// palvorenth-cli: global options, the list of commands, and the one place that turns failures into
// messages and exit statuses (never a stack trace).
class CliApplication {
public:
    CliApplication();
    int run(const QStringList &arguments);
    QString usage() const;

private:
    int dispatch(const QStringList &arguments);
    CliCommand *findCommand(const QString &name);

    std::vector<std::unique_ptr<CliCommand>> m_commands;
};

} // namespace palvorenth::cli
