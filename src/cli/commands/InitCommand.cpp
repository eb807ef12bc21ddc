/*
 * Builds a copy profile from command-line options and two password variables and writes it to a
 * file. The options are declared in configure and read back in run by the same names; listOption,
 * connectionFrom and parseRule turn their text into name lists, connections and rule conditions.
 * The source connection is made first because the target takes its unset values from it. Bad input
 * throws CliError before saveProfile is reached, so a rejected command line leaves an existing
 * file as it was.
 */
#include "cli/commands/InitCommand.h"

#include "cli/CliError.h"
#include "cli/ProfileLoader.h"
#include "cli/ShellWords.h"
#include "cli/Terminal.h"
#include "cli/TlsOptions.h"
#include "profile/FullProfileConfig.h"
#include "profile/ProfileXmlManager.h"
#include "rule/FilterRuleProfile.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <exception>

namespace palvorenth::cli {

namespace {

// Accepts an engine's own name or a common alias, in any case and with hyphens for underscores:
// "sql-server" becomes SQL_SERVER and goes to fromName, while "mssql" is found among the aliases.
// An empty result makes run report the engine as unknown.
std::optional<DatabaseType> engineFromText(const QString &text) {
    const QString key = text.trimmed().toUpper().replace(QLatin1Char('-'), QLatin1Char('_'));
    // Keys must be upper case with underscores, since the text is brought to that form before the
    // lookup.
    static const QHash<QString, DatabaseType::Value> aliases = {
        {QStringLiteral("POSTGRES"), DatabaseType::POSTGRESQL},  {QStringLiteral("PG"), DatabaseType::POSTGRESQL},
        {QStringLiteral("MARIADB"), DatabaseType::MYSQL},        {QStringLiteral("MSSQL"), DatabaseType::SQL_SERVER},
        {QStringLiteral("SQLSERVER"), DatabaseType::SQL_SERVER},
    };
    if (aliases.contains(key)) {
        return DatabaseType(aliases.value(key));
    }
    return DatabaseType::fromName(key);
}

// The names of a list option (--tables a,b c) followed by those of its one-name form (--table "a b"), which
// takes any name as it is spelled, commas and blanks included.
QStringList listOption(const QCommandLineParser &parser, const QString &listName, const QString &singleName) {
    QStringList items;
    for (const QString &value : parser.values(listName)) {
        // Semicolons separate too, and empty parts are dropped: "a,,b; c" gives a, b and c. A list
        // of separators alone adds no name and is no error, unlike an empty one-name option.
        for (const QString &item : value.split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts)) {
            items.append(item);
        }
    }
    for (const QString &value : parser.values(singleName)) {
        if (value.isEmpty()) {
            throw CliError(QStringLiteral("--%1 needs a name").arg(singleName));
        }
        items.append(value);
    }
    // Keeps the first of equal names, so a name given in both forms is selected once. The
    // comparison is by exact case: Orders and orders both stay.
    items.removeDuplicates();
    return items;
}

// Reads one side's options, named by the side and a suffix as in source-host. The fallback is null
// for the source, which then gets localhost, the engine's port and empty names; for the target it
// is the source, so each option left out repeats the source's value. Passwords and TLS settings
// are not set here; run adds them to the profile afterwards.
ConnectionConfig connectionFrom(const QCommandLineParser &parser, const QString &side, DatabaseType engine,
                                const ConnectionConfig *fallback) {
    const auto option = [&](const char *name) { return side + QLatin1Char('-') + QLatin1String(name); };
    const auto value = [&](const char *name, const QString &otherwise) {
        // Tests whether the option was given, not whether it has text, so an explicitly empty
        // --target-schema overrides the source's schema instead of inheriting it.
        return parser.isSet(option(name)) ? parser.value(option(name)) : otherwise;
    };
    ConnectionConfig config;
    config.setDatabaseType(engine);
    config.setHost(value("host", fallback ? fallback->getHost() : QStringLiteral("localhost")));
    bool portOk = true;
    const QString portText = value("port", fallback ? QString::number(fallback->getPort()) : QStringLiteral("0"));
    const int port = portText.toInt(&portOk);
    // Text that is no number fails through portOk, and 70000 or -1 through the range.
    if (!portOk || port < 0 || port > 65535) {
        throw CliError(QStringLiteral("--%1 must be a port number, not %2").arg(option("port"), portText));
    }
    // 0 stands for the engine's default port. It comes from a source without --source-port, but
    // may also be typed: --target-port 0 gives the default even when the source uses another port.
    config.setPort(port <= 0 ? engine.getDefaultPort() : port);
    config.setDatabaseName(value("database", fallback ? fallback->getDatabaseName() : QString()));
    config.setSchemaName(value("schema", fallback ? fallback->getSchemaName() : QString()));
    config.setUsername(value("user", fallback ? fallback->getUsername() : QString()));
    return config;
}

} // namespace

// Lists the operators for the error message in parseRule, each as its SQL token with the name in
// brackets, such as "= (EQUALS)". The list is made from RuleCondition::operators(), so a new
// operator shows up by itself.
QString InitCommand::validOperators() {
    QStringList names;
    for (const RuleCondition::Operator op : RuleCondition::operators()) {
        const QString token = RuleCondition::sqlToken(op);
        const QString name = RuleCondition::operatorName(op);
        // RAW_EXPRESSION is listed by name alone, and so is an operator whose token and name are
        // the same, which would otherwise appear twice.
        if (op == RuleCondition::Operator::RAW_EXPRESSION || token == name)
            names.append(name);
        else if (op == RuleCondition::Operator::NOT_EQUALS)
            names.append(QStringLiteral("%1 (!=, %2)").arg(token, name));
        else
            names.append(QStringLiteral("%1 (%2)").arg(token, name));
    }
    return names.join(QStringLiteral(", "));
}

// Splits one --rule text into column, operator and value and checks the operator and the presence
// of a value; whether the column exists is not looked at here. "RECV_NO LIKE %/2026%" gives the
// column RECV_NO, the operator LIKE and the value %/2026%. The column is the first word without
// blanks, so a column name with a blank in it cannot be given. Throws CliError when the text does
// not fit.
RuleCondition InitCommand::parseRule(const QString &text, int priority) {
    // The IS forms stand before \w+, or "X IS NOT NULL" would give the operator IS with the value
    // "NOT NULL". Blanks are required around the operator: "QTY >= 5" matches, "QTY >=5" does not.
    // Blanks before the value are swallowed by the separator, those after it belong to the third
    // group.
    static const QRegularExpression shape(
        QStringLiteral("^\\s*(\\S+)\\s+(IS\\s+NOT\\s+NULL|IS\\s+NULL|>=|<=|<>|!=|=|>|<|\\w+)(?:\\s+(.*))?$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = shape.match(text);
    if (!match.hasMatch()) {
        throw CliError(
            QStringLiteral("--rule wants COLUMN OPERATOR VALUE, for example \"RECV_NO LIKE %/2026%\"; got: %1")
                .arg(text));
    }
    // Upper-casing and folding blanks lets "is   not  null" equal the token IS NOT NULL.
    const QString opText = match.captured(2).toUpper().simplified();
    std::optional<RuleCondition::Operator> op;
    for (const RuleCondition::Operator candidate : RuleCondition::operators()) {
        // Either spelling is taken, the SQL token or the operator's name, so IS_NULL, which the
        // pattern reads as one word, works as well as IS NULL.
        if (opText == RuleCondition::sqlToken(candidate) || opText == RuleCondition::operatorName(candidate)) {
            op = candidate;
        }
    }
    // An extra spelling of NOT_EQUALS that validOperators also names; keep the two in step.
    if (opText == QLatin1String("!=")) {
        op = RuleCondition::Operator::NOT_EQUALS;
    }
    if (!op) {
        // One arg call fills all three markers, so a %1 inside the rule's own text is left as
        // typed.
        throw CliError(QStringLiteral("Unknown rule operator %1 in: %2\nValid operators: %3")
                           .arg(match.captured(2), text, validOperators()));
    }
    // The two null tests take no value, and any text after them is not passed on. For the other
    // operators a value made of blanks alone counts as missing.
    const bool needsValue = *op != RuleCondition::Operator::IS_NULL && *op != RuleCondition::Operator::IS_NOT_NULL;
    if (needsValue && match.captured(3).trimmed().isEmpty()) {
        throw CliError(QStringLiteral("The rule needs a value: %1").arg(text));
    }
    // Blanks after the value are kept: 'abc ' and 'abc' are different texts.
    return RuleCondition(match.captured(1), op, needsValue ? match.captured(3) : QString(), priority);
}

// Declares the options that run reads back by name, so a name changed here must be changed there
// too. Values are not checked here; that happens in run and its helpers.
void InitCommand::configure(QCommandLineParser &parser) const {
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The profile file to write (.quorel)."));
    // An option added without a value name is a plain switch, such as --force; one with a value
    // name expects a value after it.
    const auto add = [&](const QString &name, const QString &help, const QString &valueName = QString()) {
        parser.addOption(QCommandLineOption(name, help, valueName));
    };
    add(QStringLiteral("engine"), QStringLiteral("oracle, postgresql, mysql (MariaDB too) or sqlserver."),
        QStringLiteral("ENGINE"));
    add(QStringLiteral("name"), QStringLiteral("The profile's name."), QStringLiteral("TEXT"));
    add(QStringLiteral("description"), QStringLiteral("A description."), QStringLiteral("TEXT"));
    // Declares the same five options for both sides. Their names must equal what connectionFrom
    // puts together from the side, a hyphen and host, port, database, schema or user.
    for (const QString &side : {QStringLiteral("source"), QStringLiteral("target")}) {
        const QString fallbackNote =
            side == QLatin1String("target") ? QStringLiteral(" (default: the source's)") : QString();
        add(side + QStringLiteral("-host"),
            QStringLiteral("Host of the %1 server: a name, an IPv4 or IPv6 address (::1), or a Unix-domain socket "
                           "given as a path (PostgreSQL: the socket's folder; MySQL/MariaDB: the socket file).")
                    .arg(side) +
                fallbackNote,
            QStringLiteral("HOST"));
        add(side + QStringLiteral("-port"), QStringLiteral("Port (default: the engine's).") + fallbackNote,
            QStringLiteral("PORT"));
        add(side + QStringLiteral("-database"), QStringLiteral("Database or service name.") + fallbackNote,
            QStringLiteral("NAME"));
        add(side + QStringLiteral("-schema"), QStringLiteral("Schema (Oracle: owner).") + fallbackNote,
            QStringLiteral("NAME"));
        add(side + QStringLiteral("-user"), QStringLiteral("Login user.") + fallbackNote, QStringLiteral("USER"));
    }
    TlsOptions::add(parser);
    add(QStringLiteral("tables"),
        QStringLiteral("Tables to copy, separated by commas or blanks (repeatable). Names match exactly as the "
                       "source spells them; a name that matches only without regard to case is taken when exactly "
                       "one table matches so, and refused when several do. Without --tables or --table the "
                       "profile selects no table."),
        QStringLiteral("LIST"));
    add(QStringLiteral("table"),
        QStringLiteral("One table to copy, the name taken whole (for names with blanks or commas; repeatable)."),
        QStringLiteral("NAME"));
    add(QStringLiteral("exclude"), QStringLiteral("Table name patterns to leave out (* and ?)."),
        QStringLiteral("PATTERNS"));
    add(QStringLiteral("views"), QStringLiteral("Views to copy, as a list like --tables."), QStringLiteral("LIST"));
    add(QStringLiteral("view"), QStringLiteral("One view to copy, the name taken whole (repeatable)."),
        QStringLiteral("NAME"));
    add(QStringLiteral("sequences"), QStringLiteral("Sequences to copy, as a list."), QStringLiteral("LIST"));
    add(QStringLiteral("sequence"), QStringLiteral("One sequence, the name taken whole (repeatable)."),
        QStringLiteral("NAME"));
    add(QStringLiteral("triggers"), QStringLiteral("Triggers to copy, as a list."), QStringLiteral("LIST"));
    add(QStringLiteral("trigger"), QStringLiteral("One trigger, the name taken whole (repeatable)."),
        QStringLiteral("NAME"));
    add(QStringLiteral("routines"), QStringLiteral("Procedures and functions to copy, as a list."),
        QStringLiteral("LIST"));
    add(QStringLiteral("routine"), QStringLiteral("One procedure or function, the name taken whole (repeatable)."),
        QStringLiteral("NAME"));
    // No default is registered with the parser, so an absent --conflict reads as empty text and
    // run leaves the profile's initial mode in place.
    add(QStringLiteral("conflict"),
        QStringLiteral("What happens to target tables that exist already: drop (default) drops and recreates them "
                       "from the source's definition (on PostgreSQL with CASCADE: views, foreign keys and other "
                       "objects of the target that depend on them go too); truncate empties them and keeps their "
                       "definition; skip keeps them and their rows and adds the copied rows to them. Missing "
                       "tables are created in every mode."),
        QStringLiteral("MODE"));
    add(QStringLiteral("on-row-error"),
        QStringLiteral("What a row the target refuses (a value too long, a constraint) costs: table (default) stops "
                       "that table's copy there, keeping its earlier batches, and reports the table as failed; skip "
                       "leaves the row out, copies the table's other rows, and writes every refused row with the "
                       "database's reason to a reject file (CSV) beside the report."),
        QStringLiteral("MODE"));
    addFollowKeysOption(parser, QStringLiteral("Default: off."));
    add(QStringLiteral("jobs"),
        QStringLiteral("How many workers copy the rows at once, each on a source and a target connection of its own "
                       "(1 to 16, default 1); tables of 500,000 rows or more with an integer primary key are cut "
                       "into key ranges copied at the same time."),
        QStringLiteral("N"));
    add(QStringLiteral("no-structure"), QStringLiteral("Do not create or prepare target tables."));
    add(QStringLiteral("no-data"), QStringLiteral("Do not copy rows."));
    add(QStringLiteral("rule"),
        QStringLiteral("A filter rule \"COLUMN OPERATOR VALUE\", e.g. \"RECV_NO LIKE %/2026%\" (repeatable, first "
                       "has the highest priority)."),
        QStringLiteral("RULE"));
    add(QStringLiteral("combine"), QStringLiteral("How matching rules combine: and (default) or or."),
        QStringLiteral("OP"));
    add(QStringLiteral("no-fallback"),
        QStringLiteral("Tables that no rule matches copy no rows (default: they are copied whole)."));
    add(QStringLiteral("force"), QStringLiteral("Overwrite an existing file."));
}

QList<CliCommand::Example> InitCommand::examples() const {
    // The options shared by the examples. The only target option is --target-schema, so the target
    // inherits host db1, port 5432, database shop and user copier and differs from the source by
    // its schema alone, which is enough to pass the check in run.
    const QStringList connection{QStringLiteral("--engine"),          QStringLiteral("postgresql"),
                                 QStringLiteral("--source-host"),     QStringLiteral("db1"),
                                 QStringLiteral("--source-port"),     QStringLiteral("5432"),
                                 QStringLiteral("--source-database"), QStringLiteral("shop"),
                                 QStringLiteral("--source-schema"),   QStringLiteral("app"),
                                 QStringLiteral("--source-user"),     QStringLiteral("copier"),
                                 QStringLiteral("--target-schema"),   QStringLiteral("app_test")};
    // With --force the examples also work when task.quorel exists already.
    const QStringList start{QStringLiteral("init"), QStringLiteral("task.quorel"), QStringLiteral("--force")};
    return {
        {start + connection +
             QStringList{QStringLiteral("--tables"), QStringLiteral("orders,customers"), QStringLiteral("--rule"),
                         QStringLiteral("RECV_NO LIKE %/2026%")},
         QStringLiteral("copies orders and customers from schema app to app_test on the same server; of a table with "
                        "a RECV_NO column only the rows whose RECV_NO contains /2026, the others whole")},
        {start + connection +
             QStringList{QStringLiteral("--table"), QStringLiteral("order lines"), QStringLiteral("--table"),
                         QStringLiteral("a,b"), QStringLiteral("--rule"),
                         QStringLiteral("QTY RAW_EXPRESSION qty > 0 OR qty IS NULL")},
         QStringLiteral("tables with a blank or a comma in their names; of a table with a QTY column only the rows "
                        "with a positive or no qty")},
        {start + connection +
             QStringList{QStringLiteral("--tables"), QStringLiteral("customers"), QStringLiteral("--rule"),
                         QStringLiteral("STATUS IN A,B"), QStringLiteral("--rule"), QStringLiteral("NAME = O'Brien"),
                         QStringLiteral("--combine"), QStringLiteral("or")},
         QStringLiteral("the customers whose STATUS is the text A or B, or whose NAME is O'Brien")},
    };
}

QString InitCommand::helpDetails() const {
    // The text goes through arg for the TLS help, so a percent sign directly followed by a digit
    // would be taken for a place marker; the ones in the rule examples are followed by other
    // characters.
    return QStringLiteral(
               "Rules (--rule \"COLUMN OPERATOR VALUE\"):\n"
               "  A rule applies to every selected table that has a column of that name (any case); the matching\n"
               "  rules of a table are combined with --combine. Tables no rule matches are copied whole, or not at\n"
               "  all with --no-fallback. dry-run and run warn about a rule column that no selected table has.\n"
               "  Operators: LIKE (% any text, _ one character), = , <> (or !=), >, >=, <, <=, IN, IS NULL,\n"
               "  IS NOT NULL, RAW_EXPRESSION; the names EQUALS, NOT_EQUALS, GREATER_THAN, GREATER_OR_EQUAL,\n"
               "  LESS_THAN, LESS_OR_EQUAL, IS_NULL, IS_NOT_NULL work too.\n"
               "  Values: a number is written as it is (42, -3.5, 1e3); other text is quoted for you, single quotes\n"
               "  doubled (O'Brien -> 'O''Brien'); a value already in single quotes is used as written; blanks\n"
               "  after a text value are part of it. On a text column a number is text too (007 matches '007'\n"
               "  only). IN takes a comma list, each item a value as above: \"STATUS IN A,B\" (a comma inside\n"
               "  an item: \"STATUS IN 'A,1',B\").\n"
               "  IS NULL and IS NOT NULL take no value. RAW_EXPRESSION takes an SQL condition used as written;\n"
               "  like every rule it applies to the tables that have its column, so name the column it tests:\n"
               "  \"QTY RAW_EXPRESSION qty > 0 OR qty IS NULL\".\n"
               "  Quote each rule for the shell as one word, as in the examples.\n\n"
               "Names: --tables, --views, --sequences, --triggers and --routines take lists separated by commas\n"
               "or blanks. A name with a comma or a blank in it is given whole with the one-name form, once per\n"
               "name: --table \"order lines\" --table \"a,b\". Both forms can be mixed and repeated.\n\n"
               "%1\n"
               "Passwords are never options: PALVORENTH_SOURCE_PASSWORD and PALVORENTH_TARGET_PASSWORD, when set,\n"
               "are kept in the system credential store with the profile (where there is one); otherwise they are\n"
               "asked for, or read from the same variables, whenever the profile is used.")
        .arg(TlsOptions::helpText());
}

// Checks the file and the engine first, then fills the profile, and writes it only at the end. The
// returned status is EXIT_OK; failures found here leave as CliError.
int InitCommand::run(const QCommandLineParser &parser) {
    const QString file = positional(parser, 0, QStringLiteral("FILE"));
    // Tested before any other option is read, so an existing file is refused whatever else is on
    // the command line.
    if (QFileInfo::exists(file) && !parser.isSet(QStringLiteral("force"))) {
        throw CliError(QStringLiteral("%1 exists already; add --force to overwrite it").arg(file));
    }
    if (!parser.isSet(QStringLiteral("engine"))) {
        throw CliError(QStringLiteral("--engine is required (oracle, postgresql, mysql or sqlserver)"));
    }
    const auto engine = engineFromText(parser.value(QStringLiteral("engine")));
    if (!engine) {
        throw CliError(QStringLiteral("Unknown engine %1; use oracle, postgresql, mysql or sqlserver")
                           .arg(parser.value(QStringLiteral("engine"))));
    }

    FullProfileConfig profile;
    // Set only when given, which keeps the profile's own initial name otherwise; an absent
    // description simply becomes empty.
    if (parser.isSet(QStringLiteral("name"))) {
        profile.setProfileName(parser.value(QStringLiteral("name")));
    }
    profile.setDescription(parser.value(QStringLiteral("description")));
    profile.setDatabaseType(*engine);
    const ConnectionConfig source = connectionFrom(parser, QStringLiteral("source"), *engine, nullptr);
    // One engine serves both sides, and the source is passed as the fallback for what the target
    // options leave out.
    const ConnectionConfig target = connectionFrom(parser, QStringLiteral("target"), *engine, &source);
    // This narrower case must be tested before the general one below: a command line with neither
    // database nor schema would otherwise be told only that the target is the source, not that the
    // source itself is still unnamed.
    if (source == target && source.getDatabaseName().trimmed().isEmpty() &&
        source.getSchemaName().trimmed().isEmpty()) {
        throw CliError(QStringLiteral("No database or schema is given: --source-database (and --source-schema) name "
                                      "what to copy, --target-database or --target-schema where to."));
    }
    // This is what happens when no --target- option is given, since every value is then inherited.
    // The comparison takes place before TLS settings and passwords are filled in, so it rests on
    // what connectionFrom set.
    if (source == target) {
        throw CliError(QStringLiteral("The target is the source itself; give another --target-database, "
                                      "--target-schema or --target-host"));
    }
    profile.setSourceConfig(source);
    profile.setTargetConfig(target);
    TlsOptions::apply(parser, profile);
    // Each side has its own variable, and the source's password is not carried over to the target
    // even when both name the same server and user.
    ProfileLoader::completePasswordFromEnvironment(profile.sourceConfig(), ProfileLoader::SOURCE_PASSWORD_VARIABLE);
    ProfileLoader::completePasswordFromEnvironment(profile.targetConfig(), ProfileLoader::TARGET_PASSWORD_VARIABLE);

    // An absent option, an empty value and drop all fall through without setting a mode; any other
    // word is an error, so a typing mistake cannot end in a mode the user did not ask for.
    const QString conflict = parser.value(QStringLiteral("conflict")).trimmed().toLower();
    if (conflict == QLatin1String("truncate")) {
        profile.setConflictMode(ConflictMode::TRUNCATE_ONLY);
    } else if (conflict == QLatin1String("skip")) {
        profile.setConflictMode(ConflictMode::SKIP_EXISTING);
    } else if (!conflict.isEmpty() && conflict != QLatin1String("drop")) {
        throw CliError(QStringLiteral("--conflict takes drop, truncate or skip, not %1").arg(conflict));
    }
    // Like --jobs below, this changes the profile only when the option was given.
    if (const std::optional<RowErrorMode> mode = rowErrorMode(parser))
        profile.setRowErrorMode(*mode);
    if (const std::optional<int> workers = jobs(parser))
        profile.setJobs(*workers);
    profile.setCopyStructure(!parser.isSet(QStringLiteral("no-structure")));
    profile.setCopyData(!parser.isSet(QStringLiteral("no-data")));
    // Names are stored as typed; they are not compared with the source here.
    profile.setSelectedTableNames(listOption(parser, QStringLiteral("tables"), QStringLiteral("table")));
    profile.setExcludeTablePatterns(parser.value(QStringLiteral("exclude")));
    profile.setSelectedViews(listOption(parser, QStringLiteral("views"), QStringLiteral("view")));
    // For views, sequences, triggers and routines the copy switch follows the list: naming one
    // object turns the kind on, and no name leaves it off. Tables differ, as their structure and
    // rows have the switches --no-structure and --no-data.
    profile.setCopyViews(!profile.getSelectedViews().isEmpty());
    profile.setSelectedSequences(listOption(parser, QStringLiteral("sequences"), QStringLiteral("sequence")));
    profile.setCopySequences(!profile.getSelectedSequences().isEmpty());
    profile.setSelectedTriggers(listOption(parser, QStringLiteral("triggers"), QStringLiteral("trigger")));
    profile.setCopyTriggers(!profile.getSelectedTriggers().isEmpty());
    profile.setSelectedRoutines(listOption(parser, QStringLiteral("routines"), QStringLiteral("routine")));
    profile.setCopyRoutines(!profile.getSelectedRoutines().isEmpty());

    auto rules = std::make_shared<FilterRuleProfile>();
    const QStringList ruleTexts = parser.values(QStringLiteral("rule"));
    for (int i = 0; i < ruleTexts.size(); ++i) {
        // The first rule given gets the highest priority.
        rules->addCondition(parseRule(ruleTexts[i], static_cast<int>(ruleTexts.size()) - i));
    }
    const QString combine = parser.value(QStringLiteral("combine")).trimmed().toUpper();
    // Without the option the rule profile keeps its initial operator, which the help gives as and.
    if (!combine.isEmpty()) {
        const auto op = FilterRuleProfile::logicalOperatorFromName(combine);
        if (!op) {
            throw CliError(QStringLiteral("--combine takes and or or, not %1").arg(combine));
        }
        rules->setCombineOperator(op);
    }
    rules->setFallbackCopyAll(!parser.isSet(QStringLiteral("no-fallback")));
    // A new profile has no earlier choice to keep, so an absent option is written as OFF; dry-run,
    // by contrast, then leaves the loaded value alone.
    rules->setFollowKeys(followKeysMode(parser).value_or(FollowKeysMode::OFF));
    profile.setRuleProfile(rules);

    // Turns any failure to save into a CliError that names the file.
    try {
        ProfileXmlManager::saveProfile(&profile, file);
    } catch (const std::exception &e) {
        throw CliError(QStringLiteral("Cannot write %1: %2").arg(file, QString::fromUtf8(e.what())));
    }
    Terminal &term = Terminal::instance();
    term.out(QStringLiteral("Profile written: %1").arg(QFileInfo(file).absoluteFilePath()));
    // A warning and not an error: the profile is already written and the status stays EXIT_OK. It
    // is left out when both --no-structure and --no-data are given, since such a profile asks
    // nothing of tables.
    if (profile.getSelectedTableNames().isEmpty() && (profile.isCopyStructure() || profile.isCopyData())) {
        term.err(term.paint(QStringLiteral("warning: no table selected (--tables or --table): a run of this profile "
                                           "copies no table. See the source's tables with: %1 tables %2")
                                .arg(ShellWords::self(), ShellWords::quote(file)),
                            Terminal::Colour::YELLOW));
    }
    return EXIT_OK;
}

} // namespace palvorenth::cli
