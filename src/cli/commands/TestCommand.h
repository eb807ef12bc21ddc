#pragma once

#include "cli/CliCommand.h"

namespace palvorenth::cli {

// Tests both connections of a profile as the connection step does and prints product and version.
class TestCommand : public CliCommand {
public:
    QString name() const override { return QStringLiteral("test"); }
    QString summary() const override { return QStringLiteral("Test the source and target connections of a profile."); }
    QList<Example> examples() const override {
        return {{{QStringLiteral("test"), QStringLiteral("task.quorel")},
                 QStringLiteral("opens both connections and says what each one reached")}};
    }

protected:
    void configure(QCommandLineParser &parser) const override;
    int run(const QCommandLineParser &parser) override;
};

} // namespace palvorenth::cli
