#pragma once

#include "model/RowErrorMode.h"
#include "rule/FollowKeysMode.h"

#include <QCommandLineParser>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace palvorenth::cli {

// One sub-command of palvorenth-cli. The base parses the arguments, answers --help and turns usage faults
// into exit status 2; a command only declares its options and does its work.
class CliCommand {
public:
    virtual ~CliCommand() = default;
    virtual QString name() const = 0;
    virtual QString summary() const = 0;

    // arguments: the command's own words, the command name first.
    int execute(const QStringList &arguments);

    // A command line shown in --help under "Examples", with what it does. Tests run every one of them.
    struct Example {
        QStringList arguments; // after the program's name, the command name first
        QString does;
    };
    virtual QList<Example> examples() const { return {}; }
    // Whether the command takes --json; then its document for an ending before its work (see JsonOutput).
    virtual bool takesJson() const { return false; }
    virtual QJsonObject errorDocument(const QString &message) const;

    // The example as the user types it into a shell.
    static QString commandLine(const Example &example);

protected:
    virtual void configure(QCommandLineParser &parser) const = 0;
    // Text shown after the options in --help: what the command writes, where, and what it means.
    virtual QString helpDetails() const { return QString(); }
    virtual int run(const QCommandLineParser &parser) = 0;

    // The positional argument at index; a CliError naming it when it is missing.
    static QString positional(const QCommandLineParser &parser, int index, const QString &what);
    // The --on-row-error option's mode (skip or table), none when it is not given; a CliError for another word.
    static std::optional<RowErrorMode> rowErrorMode(const QCommandLineParser &parser);
    // --follow-keys off|children|both; `scope` ends the help text (what the choice applies to).
    static void addFollowKeysOption(QCommandLineParser &parser, const QString &scope);
    // The --follow-keys option's choice, none when it is not given; a CliError for another word.
    static std::optional<FollowKeysMode> followKeysMode(const QCommandLineParser &parser);
    // --jobs N: how many workers copy the rows; nothing when the option is not given.
    static std::optional<int> jobs(const QCommandLineParser &parser);
};

} // namespace palvorenth::cli
