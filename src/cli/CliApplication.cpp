/*
 * Turns the program's argument list into the run of one command and an exit status. run() wraps
 * dispatch(), which takes the global options out of the list, sets up logging and notices, and
 * then either answers a global request itself or passes the remaining words to the command named
 * by the first. Failures meet in one lambda that prints a red line and, with --json, a document as
 * well. The order of the set-up counts: the global options must be gone before the first word can
 * be read as the command name.
 */
#include "cli/CliApplication.h"

#include "Version.h"
#include "cli/CliError.h"
#include "cli/ConnectionTimeouts.h"
#include "cli/CredentialStoreNotice.h"
#include "cli/JsonOutput.h"
#include "cli/Terminal.h"
#include "cli/commands/DdlCommand.h"
#include "cli/commands/DryRunCommand.h"
#include "cli/commands/InitCommand.h"
#include "cli/commands/RunCommand.h"
#include "cli/commands/TablesCommand.h"
#include "cli/commands/TestCommand.h"
#include "cli/commands/VerifyCommand.h"
#include "logging/ConsoleLogger.h"
#include "logging/DiagnosticLog.h"

#include <QLoggingCategory>
#include <cstdio>
#include <exception>

namespace palvorenth::cli {

CliApplication::CliApplication() {
    // usage() lists the commands in this order. Lookup goes by name, so the order has no other
    // effect as long as the names differ.
    m_commands.push_back(std::make_unique<RunCommand>());
    m_commands.push_back(std::make_unique<TestCommand>());
    m_commands.push_back(std::make_unique<TablesCommand>());
    m_commands.push_back(std::make_unique<DryRunCommand>());
    m_commands.push_back(std::make_unique<VerifyCommand>());
    m_commands.push_back(std::make_unique<DdlCommand>());
    m_commands.push_back(std::make_unique<InitCommand>());
}

QString CliApplication::usage() const {
    QString text =
        QStringLiteral("Usage: palvorenth-cli [--verbose] COMMAND [OPTIONS] ...\n\n"
                       "Copies a database schema and a rule-filtered selection of its data from a source database\n"
                       "to a target database of the same engine (Oracle, PostgreSQL, MySQL/MariaDB, SQL Server),\n"
                       "as described by a profile (.quorel) saved by the desktop program or written by 'init'.\n\n"
                       "Commands:\n");
    for (const auto &command : m_commands) {
        // Names are padded to ten characters so that the summaries line up: a three-letter name
        // gets seven blanks. A name of ten or more characters would run straight into its summary.
        text += QStringLiteral("  %1%2\n").arg(command->name().leftJustified(10), command->summary());
    }
    text += QStringLiteral(
        "\nGlobal options:\n"
        "  --verbose  write the diagnostic log to standard error\n"
        "  --help     show this text; COMMAND --help shows a command's options\n"
        "  --version  print the version\n"
        "  --login-timeout SECONDS    how long a login may take before the server counts as unreachable\n"
        "                             (default 15)\n"
        "  --silence-timeout SECONDS  how long a run waits without a word from a server before it checks\n"
        "                             that the server still answers; a side that accepts no new login then\n"
        "                             is lost and the run ends with exit status 1, naming it (default 120)\n\n"
        "Passwords come from the profile's credential store entries, the environment variables\n"
        "PALVORENTH_SOURCE_PASSWORD and PALVORENTH_TARGET_PASSWORD, or a prompt on the terminal;\n"
        "never from the command line. PALVORENTH_ODBC_ORACLE_DRIVER and PALVORENTH_ODBC_SQLSERVER_DRIVER\n"
        "name the ODBC driver for those engines.\n\n"
        "'init --help' lists the rule operators and how names and values are given; 'run --help' what\n"
        "each conflict mode does to existing tables, where the report and rerun profile are written, and\n"
        "the fields of --json; 'verify --help' how the target is compared with the source.\n\n"
        "Exit status: 0 success; 1 the run ended with failures, also when a connection was lost during\n"
        "the run (verify: something differs); 2 bad arguments or profile, or a connection that cannot be\n"
        "opened before the copy; 130 interrupted.");
    return text;
}

int CliApplication::run(const QStringList &arguments) {
    const int status = dispatch(arguments);
    // Console messages wait for the event loop, which only some commands run: whatever is still queued
    // (a credential store that could not keep the passwords, say) is written before the program exits.
    ConsoleLogger::deliverPending();
    return status;
}

// The match is exact and case-sensitive. m_commands keeps ownership, so the pointer is valid as
// long as this object; an unknown name gives nullptr.
CliCommand *CliApplication::findCommand(const QString &name) {
    for (const auto &command : m_commands) {
        if (command->name() == name)
            return command.get();
    }
    return nullptr;
}

int CliApplication::dispatch(const QStringList &arguments) {
    Terminal &term = Terminal::instance();
    QStringList args = arguments.mid(1);
    // Removed wherever it stands, also after the command name, so no command has to declare it.
    // --json below is only looked for and stays in the list for the command's own parser.
    const bool verbose = args.removeAll(QStringLiteral("--verbose")) > 0;
    // --json asks for the one document whatever happens, a usage fault included.
    const bool json = args.contains(QStringLiteral("--json"));
    // Returns the status it was given, so a caller can report and leave in one statement. With an
    // owner the JSON document comes from that command's errorDocument(), otherwise from the
    // general one. An empty command name drops out of the prefix: "palvorenth-cli: no command
    // given" as against "palvorenth-cli run: ...".
    const auto fail = [&](const QString &command, const QString &message, int status,
                          const CliCommand *owner = nullptr) {
        term.err(term.paint(command.isEmpty() ? QStringLiteral("palvorenth-cli: %1").arg(message)
                                              : QStringLiteral("palvorenth-cli %1: %2").arg(command, message),
                            Terminal::Colour::RED));
        if (json)
            JsonOutput::print(owner ? owner->errorDocument(message) : JsonOutput::errorDocument(message), command,
                              status);
        return status;
    };
    try {
        // takeFrom() shortens args in place, so everything below sees the list without the
        // time-outs.
        ConnectionTimeouts::install(ConnectionTimeouts::takeFrom(args));
    } catch (const CliError &e) {
        // A refused option is still in the list at this point. In "run --login-timeout x" the
        // first word is the command, which then supplies the error document; in "--login-timeout x
        // run" it is the option, findCommand() gives nullptr and the general document is used.
        return fail(args.value(0), e.message(), e.exitCode(), findCommand(args.value(0)));
    }
    DiagnosticLog::install(stderr, term.stderrIsTerminal());
    if (!verbose) {
        // Only the user's own output unless asked: diagnostics would drown it (and --json).
        QLoggingCategory::setFilterRules(
            QStringLiteral("*.debug=false\n*.info=false\n*.warning=false\n*.critical=false\n"));
    }
    // The console log is what the desktop program shows the user; here its warnings and errors go to
    // standard error (everything with --verbose).
    ConsoleLogger::addRecordListener([verbose, &term](const ConsoleLogger::LogRecord &record) {
        using Level = ConsoleLogger::Level;
        // The listener outlives this call, because run() delivers queued messages after dispatch()
        // has returned. That is why verbose is captured by value; term refers to the shared
        // Terminal instance, not to a local object.
        if (verbose || record.level == Level::WARN || record.level == Level::ERROR) {
            const auto colour = record.level == Level::ERROR  ? Terminal::Colour::RED
                                : record.level == Level::WARN ? Terminal::Colour::YELLOW
                                                              : Terminal::Colour::GREY;
            term.err(term.paint(record.message, colour));
        }
    });
    // A leading --json is not skipped in search of a command: "--json run" ends here, while "run
    // --json" reaches the command.
    if (args.isEmpty() || (json && args.first() == QLatin1String("--json"))) {
        CredentialStoreNotice::install(verbose, false);
        if (json)
            return fail(QString(), QStringLiteral("no command given (see: palvorenth-cli --help)"), EXIT_USAGE);
        term.err(usage());
        return EXIT_USAGE;
    }
    const QString first = args.first();
    // Said where it changes what happens: a run (its rerun profile) and init (the profile it writes).
    CredentialStoreNotice::install(verbose, first == QLatin1String("run") || first == QLatin1String("init"));
    // The words tested from here on count only in first place. In "run --help" the first word is
    // run, so the command's parser answers.
    if (first == QLatin1String("--version")) {
        term.out(QStringLiteral("%1 %2").arg(QLatin1String(APP_NAME), QLatin1String(APP_VERSION)));
        return EXIT_OK;
    }
    if (first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help")) {
        // Help that was asked for goes to the normal output and is a success; the same text after
        // a fault goes to the error output with EXIT_USAGE.
        term.out(usage());
        return EXIT_OK;
    }
    if (CliCommand *command = findCommand(first)) {
        try {
            // args still starts with the command name, as execute() expects.
            return command->execute(args);
        } catch (const CliError &e) {
            // CliError derives from std::runtime_error, so it has to be caught before
            // std::exception; in the other order its own exit code would be lost and EXIT_USAGE
            // returned instead.
            return fail(first, e.message(), e.exitCode(), command);
        } catch (const std::exception &e) {
            return fail(first, QString::fromUtf8(e.what()), EXIT_USAGE, command);
        }
    }
    if (json)
        return fail(first, QStringLiteral("unknown command '%1' (see: palvorenth-cli --help)").arg(first), EXIT_USAGE);
    // The name is filled in before usage() is appended, so arg() never searches the usage text for
    // placeholders.
    term.err(QStringLiteral("palvorenth-cli: unknown command '%1'\n\n").arg(first) + usage());
    return EXIT_USAGE;
}

} // namespace palvorenth::cli
