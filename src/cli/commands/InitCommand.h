#pragma once

#include "cli/CliCommand.h"
#include "rule/RuleCondition.h"

namespace palvorenth::cli {

// Writes a profile (.quorel) from command-line options, so that nobody has to write the XML by hand.
// Passwords never come from the command line: PALVORENTH_SOURCE_PASSWORD / PALVORENTH_TARGET_PASSWORD, when
// set, go to the credential store with the profile; otherwise they are asked for when the profile is used.
class InitCommand : public CliCommand {
public:
    QString name() const override { return QStringLiteral("init"); }
    QString summary() const override { return QStringLiteral("Write a new profile from options."); }

    // "COLUMN OPERATOR [VALUE]", the operator as SQL (LIKE, =, <>, IN, >, >=, <, <=, IS NULL, IS NOT NULL)
    // or by name (EQUALS, RAW_EXPRESSION...). Raises CliError for anything else.
    static RuleCondition parseRule(const QString &text, int priority);
    // The operators parseRule takes, for its refusal: "LIKE, = (EQUALS), ...".
    static QString validOperators();

    QList<Example> examples() const override;

protected:
    void configure(QCommandLineParser &parser) const override;
    QString helpDetails() const override;
    int run(const QCommandLineParser &parser) override;
};

} // namespace palvorenth::cli
