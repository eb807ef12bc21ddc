/*
 * Holds what the commands share. execute() fixes the sequence: it builds a new parser, lets the
 * command declare its options in configure(), answers --help itself and otherwise returns what the
 * command's run() returns. The static helpers serve the commands from inside those two hooks; they
 * turn option text into typed values, give an empty optional for an option that was not given, and
 * raise CliError for a bad value.
 */
#include "cli/CliCommand.h"

#include "cli/CliError.h"
#include "cli/JsonOutput.h"
#include "cli/ShellWords.h"
#include "cli/Terminal.h"
#include "profile/FullProfileConfig.h"

#include <QRegularExpression>

namespace palvorenth::cli {

int CliCommand::execute(const QStringList &arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(summary());
    // With this mode -jobs is read as --jobs and not as the bundled short options -j, -o, -b and
    // -s.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    parser.addOption(help);
    configure(parser);
    // parse() treats the first word as the program name, so the command name does not show up
    // among the positional arguments. It also only returns false on a fault, where process() would
    // print and end the program itself; the throw leaves message, JSON document and status to the
    // application.
    if (!parser.parse(arguments)) {
        throw CliError(parser.errorText() + QStringLiteral(" (see: palvorenth-cli %1 --help)").arg(name()));
    }
    // Reached only when the whole line parsed, so an unknown option beside --help is still
    // reported as a fault.
    if (parser.isSet(help)) {
        QString text = parser.helpText();
        // The parser names the program by the path it was started with; the user knows it by its name.
        static const QRegularExpression usage(QStringLiteral("^Usage: \\S+"));
        // "Usage: /opt/bin/palvorenth-cli [options]" becomes "Usage: palvorenth-cli run [options]"
        // for a command named run.
        text.replace(usage, QStringLiteral("Usage: palvorenth-cli ") + name());
        QString details = helpDetails();
        const QList<Example> shown = examples();
        if (!shown.isEmpty()) {
            QString lines = QStringLiteral("Examples:");
            for (const Example &example : shown) {
                lines += QStringLiteral("\n  ") + commandLine(example) + QStringLiteral("\n      ") + example.does;
            }
            details = details.isEmpty() ? lines : details + QStringLiteral("\n\n") + lines;
        }
        // Trimming drops the line break that ends the parser's text, so exactly one blank line
        // stands before the details.
        Terminal::instance().out(details.isEmpty() ? text.trimmed()
                                                   : text.trimmed() + QStringLiteral("\n\n") + details);
        return EXIT_OK;
    }
    return run(parser);
}

QJsonObject CliCommand::errorDocument(const QString &message) const {
    return JsonOutput::errorDocument(message);
}

// Each argument is quoted on its own before joining, so the blanks added by join() are the only
// ones that separate words.
QString CliCommand::commandLine(const Example &example) {
    QStringList words{QStringLiteral("palvorenth-cli")};
    for (const QString &word : example.arguments)
        words.append(ShellWords::quote(word));
    return words.join(QLatin1Char(' '));
}

// The empty result keeps "not given" apart from an explicit choice and leaves the default to the
// caller. Case and outer blanks do not matter: " Skip " is read as skip.
std::optional<RowErrorMode> CliCommand::rowErrorMode(const QCommandLineParser &parser) {
    if (!parser.isSet(QStringLiteral("on-row-error")))
        return std::nullopt;
    const QString word = parser.value(QStringLiteral("on-row-error")).trimmed().toLower();
    const std::optional<RowErrorMode> mode = RowErrorMode::fromOption(word);
    if (!mode)
        throw CliError(QStringLiteral("--on-row-error takes skip or table, not %1").arg(word));
    return mode;
}

void CliCommand::addFollowKeysOption(QCommandLineParser &parser, const QString &scope) {
    parser.addOption(QCommandLineOption(
        QStringLiteral("follow-keys"),
        QStringLiteral("Whether the copied rows follow the foreign keys among the selected tables: off copies what "
                       "the rules select; children copies a row only if the rows it references are copied too; "
                       "both also adds the rows that copied rows reference, so no copied row loses its parent. ") +
            scope,
        QStringLiteral("MODE")));
}

// The refusal lists the words from followKeysModeOptions(), so the message needs no edit when that
// list changes.
std::optional<FollowKeysMode> CliCommand::followKeysMode(const QCommandLineParser &parser) {
    if (!parser.isSet(QStringLiteral("follow-keys")))
        return std::nullopt;
    const QString word = parser.value(QStringLiteral("follow-keys")).trimmed().toLower();
    const std::optional<FollowKeysMode> mode = followKeysModeFromOption(word);
    if (!mode)
        throw CliError(QStringLiteral("--follow-keys takes %1, not %2")
                           .arg(followKeysModeOptions().join(QStringLiteral(", ")), word));
    return mode;
}

std::optional<int> CliCommand::jobs(const QCommandLineParser &parser) {
    if (!parser.isSet(QStringLiteral("jobs")))
        return std::nullopt;
    const QString word = parser.value(QStringLiteral("jobs")).trimmed();
    bool ok = false;
    const int jobs = word.toInt(&ok);
    // toInt() clears ok for "abc", "2.5" and numbers too large for an int; 0 and negative numbers
    // fail the range test. The typed word is filled in last, so a percent sign in it cannot
    // disturb the other placeholder.
    if (!ok || jobs < 1 || jobs > FullProfileConfig::MAX_JOBS)
        throw CliError(QStringLiteral("--jobs takes a whole number from 1 to %1, not %2")
                           .arg(FullProfileConfig::MAX_JOBS)
                           .arg(word));
    return jobs;
}

QString CliCommand::positional(const QCommandLineParser &parser, int index, const QString &what) {
    const QStringList args = parser.positionalArguments();
    // index counts from 0 after the command name. An argument given as an empty string counts as
    // missing.
    if (index >= args.size() || args[index].isEmpty()) {
        throw CliError(QStringLiteral("Missing %1 (see: palvorenth-cli --help)").arg(what));
    }
    return args[index];
}

} // namespace palvorenth::cli
