/*
 * Gives the MySQL and MariaDB side of the dialect: it builds statements, reads the catalogue
 * through information_schema and takes object definitions from SHOW CREATE. Catalogue queries
 * first turn a blank schema into the connection's current database, while generated statements go
 * through the quoting and qualifying helpers. For a load, foreign key checks are switched per
 * session, and triggers are covered by a plan of drop and restore statements that is only
 * collected here, not run. Definitions are read with their definers removed, except in that plan,
 * which has to put back the same trigger.
 */
#include "database/mysql/dialect/MySqlDialect.h"

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "metadata/TriggerName.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <optional>

namespace palvorenth {

MySqlDialect::MySqlDialect() : BaseDialect("palvorenth.dialect.MySqlDialect") {}

QString MySqlDialect::quoteIdentifier(const QString &identifier) const {
    if (identifier.isNull()) {
        return QStringLiteral("");
    }
    return wrapQuoted(identifier, QLatin1Char('`'), QLatin1Char('`'));
}

// MySQL by default reads a backslash inside a text as an escape, so each one is doubled before the
// base class quotes the text: C:\new goes on as C:\\new, where otherwise \n would become a line
// break.
QString MySqlDialect::stringLiteral(const QString &text) const {
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return BaseDialect::stringLiteral(escaped);
}

DatabaseDialect::SchemaLocation MySqlDialect::locateSchema(db::Connection &connection, const QString &schema) const {
    // Host name, port and data directory are readable by every account and name the server process the
    // same way whatever address reached it. The schema is the database; it is compared in lower case
    // where the server stores names so.
    const QStringList row =
        queryRows(connection, QStringLiteral("SELECT @@hostname, CAST(@@port AS CHAR), @@datadir, DATABASE(), "
                                             "CAST(@@lower_case_table_names AS CHAR)"))
            .value(0);
    // A blank schema means the database the session is in. The name serves both for display and
    // for comparison, so it must be settled before the lower-case step.
    QString name = schema.trimmed().isEmpty() ? row.value(3) : schema.trimmed();
    // The setting is 0 where names are case-sensitive. With 1 or 2 the server compares them in
    // lower case, so Shop and shop must end up as the same location: both become shop.
    if (row.value(4) != QLatin1String("0"))
        name = name.toLower();
    return {QStringLiteral("MySQL server %1:%2 (%3)").arg(row.value(0), row.value(1), row.value(2)), name, name};
}

QStringList MySqlDialect::schemaNames(db::Connection &connection) const {
    return queryColumn(connection,
                       QStringLiteral("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA ORDER BY SCHEMA_NAME"));
}

bool MySqlDialect::schemaExists(db::Connection &connection, const QString &schema) const {
    // A blank schema stands for the connection's own database and counts as existing without a
    // query.
    if (schema.trimmed().isEmpty())
        return true;
    return !queryRows(connection, QStringLiteral("SELECT 1 FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = ?"),
                      {schema.trimmed()})
                .isEmpty();
}

// The table options are appended to the base class's text, so that text has to end with the
// closing parenthesis of the column list and carry no semicolon.
QString MySqlDialect::generateCreateTableDdl(const TableMetadata &table, const QString &targetSchema) const {
    return BaseDialect::generateCreateTableDdl(table, targetSchema) +
           QStringLiteral(" ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
}

// Index names are unique only within their table in MySQL, so the statement has to name the table
// as well.
QString MySqlDialect::getDropIndexSql(const QString &schema, const QString &indexName, const QString &tableName) const {
    return QStringLiteral("DROP INDEX ") + quoteIdentifier(indexName) + QStringLiteral(" ON ") +
           qualify(schema, tableName);
}

// CREATE INDEX takes a bare index name here, because the index belongs to the table named after
// ON; the schema is therefore ignored.
QString MySqlDialect::createIndexName(const QString &, const QString &indexName) const {
    return quoteIdentifier(indexName);
}

std::optional<DatabaseDialect::GeneratedColumnsQuery> MySqlDialect::generatedColumnsQuery() const {
    // The placeholders are the schema, then the table. An ordinary column has an empty
    // GENERATION_EXPRESSION on MySQL but NULL on MariaDB, which is why that column is tested for
    // both.
    return GeneratedColumnsQuery{
        QStringLiteral("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = ? AND TABLE_NAME = ? "
                       "AND (EXTRA LIKE '%GENERATED%' OR (GENERATION_EXPRESSION IS NOT NULL AND "
                       "GENERATION_EXPRESSION != ''))"),
        GeneratedColumnsQuery::NameCase::Unchanged, QStringLiteral("COLUMN_NAME"),
        QStringLiteral("Detected MySQL generated column: %1.%2"),
        QStringLiteral("Failed to check MySQL generated columns dynamically: %1")};
}

// MySQL refuses to truncate a table that another table's foreign key references while
// FOREIGN_KEY_CHECKS is 1 on the session. TRUNCATE also commits implicitly, so it cannot be rolled
// back.
QString MySqlDialect::getTruncateTableSql(const QString &schema, const QString &tableName) const {
    return QStringLiteral("TRUNCATE TABLE ") + qualify(schema, tableName);
}

QString MySqlDialect::getDropTableSql(const QString &schema, const QString &tableName) const {
    return QStringLiteral("DROP TABLE IF EXISTS ") + qualify(schema, tableName);
}

QStringList MySqlDialect::getDropTablesSql(const QString &schema, const QStringList &tables, bool) const {
    // Without this check an empty list would give DROP TABLE IF EXISTS with no name, which is a
    // syntax error. Otherwise the tables share one statement, their names separated by commas.
    if (tables.isEmpty())
        return {};
    QStringList names;
    for (const QString &table : tables)
        names.append(qualify(schema, table));
    return {QStringLiteral("DROP TABLE IF EXISTS ") + names.join(QStringLiteral(", "))};
}

std::optional<QHash<QString, QString>> MySqlDialect::listRelationKinds(db::Connection &connection,
                                                                       const QString &schema) const {
    QHash<QString, QString> kinds;
    // MariaDB reports system-versioned tables under a type of their own; they are folded into
    // TABLE. Other types, such as VIEW or SEQUENCE, pass through as the server names them.
    for (const QStringList &row : queryRows(
             connection,
             QStringLiteral("SELECT TABLE_NAME, CASE TABLE_TYPE WHEN 'BASE TABLE' THEN 'TABLE' WHEN 'SYSTEM VERSIONED' "
                            "THEN 'TABLE' ELSE TABLE_TYPE END FROM information_schema.TABLES WHERE TABLE_SCHEMA = ?"),
             {catalogueSchema(connection, schema)}))
        kinds.insert(row.value(0), row.value(1));
    return kinds;
}

std::optional<QList<DatabaseDialect::Dependent>> MySqlDialect::listDependents(db::Connection &connection,
                                                                              const QString &schema,
                                                                              const QStringList &tables,
                                                                              bool dropping) const {
    const QString database = catalogueSchema(connection, schema);
    const QSet<QString> chosen(tables.begin(), tables.end());
    QList<Dependent> dependents;
    for (const QStringList &row :
         queryRows(connection,
                   QStringLiteral("SELECT CONSTRAINT_NAME, CONSTRAINT_SCHEMA, TABLE_NAME, REFERENCED_TABLE_NAME FROM "
                                  "information_schema.REFERENTIAL_CONSTRAINTS WHERE UNIQUE_CONSTRAINT_SCHEMA = ? "
                                  "ORDER BY CONSTRAINT_SCHEMA, TABLE_NAME, CONSTRAINT_NAME"),
                   {database})) {
        // A key is inside when its own table is among the chosen ones in this same database. With
        // orders and items chosen, a key from items to orders is skipped, one from invoices to
        // orders is reported, and so is one from a table called items in another database.
        const bool inside = row.value(1) == database && chosen.contains(row.value(2));
        if (chosen.contains(row.value(3)) && !inside)
            dependents.append({QStringLiteral("FOREIGN KEY"), row.value(0), row.value(1), row.value(2), row.value(3)});
    }
    // Views are looked up only for a drop, so other callers get foreign keys alone.
    if (!dropping)
        return dependents;
    for (const QStringList &row :
         queryRows(connection, QStringLiteral("SELECT TABLE_SCHEMA, TABLE_NAME, VIEW_DEFINITION FROM "
                                              "information_schema.VIEWS ORDER BY TABLE_SCHEMA, TABLE_NAME"))) {
        for (const QString &table : tables) {
            // The server stores a view's text with its tables written out as quoted database and
            // table names, so a plain text search finds them. A view that uses two of the tables
            // is listed twice, once for each.
            if (row.value(2).contains(qualify(database, table)))
                dependents.append({QStringLiteral("VIEW"), row.value(1), row.value(0), row.value(1), table});
        }
    }
    return dependents;
}

namespace {

// Where the parenthesis opening at `open` closes, skipping quoted names and texts; -1 when it does not.
qsizetype closingParenthesis(const QString &text, qsizetype open) {
    // Holds the number of parentheses open so far, while quote holds the quote character being
    // skipped, or null outside quotes. A doubled quote closes and reopens at once, so it needs no
    // case of its own.
    int depth = 0;
    QChar quote;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('`') || c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('(')) {
            // For (`a`(10),`b`) the depth goes 1, 2, back to 1 after the prefix length, and
            // reaches 0 at index 12, which is the result.
            ++depth;
        } else if (c == QLatin1Char(')') && --depth == 0) {
            return i;
        }
    }
    return -1;
}

} // namespace

QList<DatabaseDialect::IndexDefinition> MySqlDialect::indexesOfCreateTable(const QString &createTable,
                                                                           const QString &qualifiedTable) {
    // Works on the line layout of SHOW CREATE TABLE, one key to a line. PRIMARY KEY and CONSTRAINT
    // lines do not match. The lookahead leaves the parenthesis unread, so the end of the match is
    // exactly its position.
    static const QRegularExpression keyLine(
        QStringLiteral("^\\s*(UNIQUE |FULLTEXT |SPATIAL )?(?:KEY|INDEX) (`(?:[^`]|``)+`) (?=\\()"));
    QList<IndexDefinition> indexes;
    for (const QString &line : createTable.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = keyLine.match(line);
        if (!match.hasMatch())
            continue;
        const qsizetype open = match.capturedEnd(0);
        const qsizetype close = closingParenthesis(line, open);
        if (close < 0)
            continue;
        // What follows the column list is kept as index options, such as USING BTREE. The comma
        // that separates the line from the next one must go, or the CREATE INDEX would not parse.
        QString rest = line.mid(close + 1).trimmed();
        if (rest.endsWith(QLatin1Char(',')))
            rest.chop(1);
        const QString quotedName = match.captured(2);
        // The plain name loses its outer backquotes and has doubled ones halved: `a``b` becomes
        // a`b. The statement below keeps the quoted form.
        const QString name =
            quotedName.mid(1, quotedName.size() - 2).replace(QStringLiteral("``"), QStringLiteral("`"));
        // The first group carries its own trailing blank, or is empty for a plain key. The line
        // UNIQUE KEY `k` (`a`,`b`(10)) USING BTREE, becomes CREATE UNIQUE INDEX `k` ON the table,
        // followed by (`a`,`b`(10)) USING BTREE.
        indexes.append({name, QStringLiteral("CREATE ") + match.captured(1) + QStringLiteral("INDEX ") + quotedName +
                                  QStringLiteral(" ON ") + qualifiedTable + QLatin1Char(' ') +
                                  line.mid(open, close - open + 1) +
                                  (rest.isEmpty() ? QString() : QLatin1Char(' ') + rest.trimmed())});
    }
    return indexes;
}

std::optional<QList<DatabaseDialect::IndexDefinition>>
MySqlDialect::extractIndexDdl(db::Connection &connection, const QString &schema, const QString &tableName) const {
    const QString ddl = extractObjectDdl(connection, schema, tableName, QStringLiteral("TABLE"));
    // No value means that the table's definition could not be read, whereas an empty list means
    // that it was read and has no secondary index.
    if (isMissingDdl(ddl))
        return std::nullopt;
    return indexesOfCreateTable(ddl, qualify(schema, tableName));
}

QString MySqlDialect::useSchemaSql(const QString &schema) const {
    return schema.trimmed().isEmpty() ? QString() : QStringLiteral("USE ") + quoteIdentifier(schema.trimmed());
}

QString MySqlDialect::sessionForeignKeyChecksSql(bool on) const {
    return on ? QStringLiteral("SET FOREIGN_KEY_CHECKS = 1;") : QStringLiteral("SET FOREIGN_KEY_CHECKS = 0;");
}

// The setting belongs to the session, so it covers every schema and table at once but only this
// connection: the load has to run on the same one. Triggers are dealt with by the statements of
// planTargetSwitches.
void MySqlDialect::disableConstraintsAndTriggers(db::Connection &connection, const QString &,
                                                 const QList<TableMetadata> &) const {
    executeStatements(connection, {sessionForeignKeyChecksSql(false)});
}

// Turning the checks on again does not examine rows that were written while they were off.
void MySqlDialect::enableConstraintsAndTriggers(db::Connection &connection, const QString &,
                                                const QList<TableMetadata> &) const {
    executeStatements(connection, {sessionForeignKeyChecksSql(true)});
}

// Collects, for each trigger on the wanted tables, the statement that drops it and the list that
// puts it back. Nothing is changed on the server here; only the session's settings and the trigger
// definitions are read.
DatabaseDialect::TargetSwitchPlan MySqlDialect::planTargetSwitches(db::Connection &connection, const QString &schema,
                                                                   const QStringList &tables) const {
    TargetSwitchPlan plan;
    const QString database = catalogueSchema(connection, schema);
    const QSet<QString> wanted(tables.cbegin(), tables.cend());
    const QStringList session =
        queryRows(connection, QStringLiteral("SELECT @@SESSION.sql_mode, @@SESSION.collation_connection, DATABASE()"))
            .value(0);
    // Each trigger is created again in its own database, under the settings it was defined with; the
    // session gets its own settings and database back afterwards.
    QStringList back{QStringLiteral("SET SESSION sql_mode = ") + stringLiteral(session.value(0)),
                     QStringLiteral("SET SESSION collation_connection = ") + stringLiteral(session.value(1))};
    // DATABASE() is NULL when the session has no database selected, and USE cannot express that
    // state, so no statement is added then.
    if (!session.value(2).isNull())
        back.append(QStringLiteral("USE ") + quoteIdentifier(session.value(2)));
    // The order is the one in which triggers of the same event and timing fire. MySQL puts a new
    // trigger after the existing ones, so restoring them in list order keeps their firing order.
    const QList<QStringList> rows = queryRows(
        connection,
        QStringLiteral(
            "SELECT EVENT_OBJECT_TABLE, TRIGGER_NAME, DEFINER, CURRENT_USER() FROM information_schema.TRIGGERS "
            "WHERE TRIGGER_SCHEMA = ? ORDER BY EVENT_OBJECT_TABLE, EVENT_MANIPULATION, ACTION_TIMING, "
            "ACTION_ORDER"),
        {database});
    // A trigger is created again under its own definer, which takes SUPER (or SET USER) when that is another
    // account: without it a trigger set aside could not be put back, so its table is refused first.
    std::optional<bool> mayNameDefiners;
    QSet<QString> refused;
    for (const QStringList &row : rows) {
        const QString &table = row.value(0);
        if (!wanted.contains(table))
            continue;
        // Both sides have the form user@host. A trigger of the current account needs no extra
        // privilege, so the lookup below is skipped for it.
        if (row.value(2) != row.value(3)) {
            if (!mayNameDefiners) {
                // Asked at most once, at the first trigger of another definer. GRANTEE holds
                // quoted parts, so the account app@% has to be rebuilt as 'app'@'%' before it can
                // match.
                mayNameDefiners =
                    !queryRows(connection,
                               QStringLiteral("SELECT 1 FROM information_schema.USER_PRIVILEGES WHERE GRANTEE = "
                                              "CONCAT('''', SUBSTRING_INDEX(CURRENT_USER(), '@', 1), '''@''', "
                                              "SUBSTRING_INDEX(CURRENT_USER(), '@', -1), '''') AND PRIVILEGE_TYPE IN "
                                              "('SUPER', 'SET USER')"))
                         .isEmpty();
            }
            if (!*mayNameDefiners) {
                // A table is refused once, with its first such trigger as the reason; further ones
                // are passed over without a message.
                if (!refused.contains(table)) {
                    refused.insert(table);
                    plan.refusedTables.append(
                        QStringLiteral("%1: its trigger %2 runs as %3, and the target account may not create a trigger "
                                       "for another definer (it needs SUPER or SET USER) to put it back after the load")
                            .arg(table, row.value(1), row.value(2)));
                }
                continue;
            }
        }
        const QString trigger = quoteIdentifier(database) + QLatin1Char('.') + quoteIdentifier(row.value(1));
        auto statement = connection.createStatement();
        auto shown = statement->executeQuery(QStringLiteral("SHOW CREATE TRIGGER ") + trigger);
        // An unreadable definition ends the whole plan with an exception. As the plan only gathers
        // statements, no trigger has been dropped at that point.
        if (!shown->next() || shown->getValue(3).isNull()) {
            throw db::DbError(QStringLiteral("The definition of trigger %1 on %2 cannot be read (SHOW CREATE TRIGGER "
                                             "gave none): it could not be put back after the load")
                                  .arg(row.value(1), table));
        }
        // SHOW CREATE TRIGGER answers with the trigger's sql_mode in column 2, its statement in
        // column 3 and its collation_connection in column 5. The statement is kept with its
        // definer, unlike the text from extractObjectDdl.
        const QString sqlMode = shown->getValue(2).toString();
        const QString collation = shown->getValue(5).toString();
        const QString definition = shown->getValue(3).toString();
        // The order matters: the server stores the session's current sql_mode and collation with a
        // new trigger, so both must be set before the definition runs, and USE lets an unqualified
        // table name resolve. DROP TRIGGER IF EXISTS allows the list to run even when the trigger
        // is still there.
        QStringList restore{
            QStringLiteral("DROP TRIGGER IF EXISTS ") + trigger, QStringLiteral("USE ") + quoteIdentifier(database),
            QStringLiteral("SET SESSION sql_mode = ") + stringLiteral(sqlMode),
            QStringLiteral("SET SESSION collation_connection = ") + stringLiteral(collation), definition};
        // Comes after the definition, so that the session's own settings do not end up stored with
        // the trigger.
        restore += back;
        plan.switches.append(
            {table, row.value(1), QStringLiteral("TRIGGER"), {QStringLiteral("DROP TRIGGER ") + trigger}, restore, {}});
    }
    return plan;
}

// Builds a script for the mysql command-line client. DELIMITER is a command of that client and not
// SQL, so the result cannot be sent through a connection.
QString MySqlDialect::sqlScript(const QStringList &statements) const {
    QString delimiter = QStringLiteral("$$");
    for (const QString &candidate :
         {QStringLiteral("$$"), QStringLiteral(";;"), QStringLiteral("//"), QStringLiteral("@@palvorenth@@")}) {
        // Routine bodies contain semicolons, so another mark has to end each statement. The first
        // candidate found in no statement wins: if one body contains $$ and none contains ;; the
        // script uses ;; instead.
        delimiter = candidate;
        if (std::none_of(statements.cbegin(), statements.cend(),
                         [&](const QString &statement) { return statement.contains(candidate); }))
            break;
    }
    // The script is UTF-8 text, which the client must read as such.
    QString script = QStringLiteral("SET NAMES utf8mb4;\nDELIMITER ") + delimiter + QLatin1Char('\n');
    for (const QString &statement : statements)
        script += statement + delimiter + QLatin1Char('\n');
    return script + QStringLiteral("DELIMITER ;\n");
}

// Resolves the schema for catalogue queries, which compare it as a value: a blank one would match
// no row, so the connection's current database takes its place.
QString MySqlDialect::catalogueSchema(db::Connection &connection, const QString &schema) {
    const QString trimmed = schema.trimmed();
    return trimmed.isEmpty() ? connection.getCatalog() : trimmed;
}

QStringList MySqlDialect::listViews(db::Connection &connection, const QString &schema) const {
    return queryColumn(connection,
                       QStringLiteral("SELECT table_name FROM information_schema.views WHERE table_schema = ?"),
                       {catalogueSchema(connection, schema)});
}

QStringList MySqlDialect::listTriggers(db::Connection &connection, const QString &schema) const {
    // Named by table and name, as on every engine whose listing knows the table.
    QStringList names;
    for (const QStringList &row :
         queryRows(connection,
                   QStringLiteral("SELECT event_object_table, trigger_name FROM information_schema.triggers WHERE "
                                  "trigger_schema = ? ORDER BY event_object_table, action_order"),
                   {catalogueSchema(connection, schema)})) {
        names.append(TriggerName(row.value(0), row.value(1)).text());
    }
    return names;
}

QList<DatabaseDialect::SchemaObject> MySqlDialect::listDetailedRoutines(db::Connection &connection,
                                                                        const QString &schema) const {
    QList<SchemaObject> routines;
    for (const QStringList &row :
         queryRows(connection,
                   QStringLiteral("SELECT routine_name, routine_type FROM information_schema.routines WHERE "
                                  "routine_schema = ?"),
                   {catalogueSchema(connection, schema)})) {
        // The type is kept with the name because MySQL lets a procedure and a function share one
        // name in a schema.
        routines.append(SchemaObject(row.value(0), row.value(1)));
    }
    return routines;
}

QStringList MySqlDialect::listProceduresAndFunctions(db::Connection &connection, const QString &schema) const {
    return namesOf(listDetailedRoutines(connection, schema));
}

// Removes the clause so that the object is created under the account that runs the statement.
// CREATE DEFINER=`app`@`%` VIEW v becomes CREATE VIEW v with two blanks after CREATE, which SQL
// ignores.
QString MySqlDialect::removeDefiners(const QString &ddl) {
    static const QRegularExpression DEFINER(
        QStringLiteral("\\bDEFINER\\s*=\\s*(?:`[^`]+`|[^\\s@]+)(?:@(?:`[^`]+`|[^\\s]+))?"),
        QRegularExpression::CaseInsensitiveOption);
    QString text = ddl;
    return text.replace(DEFINER, QString());
}

// A failed query is logged and gives an empty kind instead of an exception; extractObjectDdl then
// goes on with PROCEDURE.
QString MySqlDialect::routineKind(db::Connection &connection, const QString &schema, const QString &name) const {
    try {
        return queryFirstValue(
            connection,
            QStringLiteral("SELECT routine_type FROM information_schema.routines WHERE routine_schema = ? AND "
                           "routine_name = ?"),
            {catalogueSchema(connection, schema), name});
    } catch (const db::DbError &error) {
        qCDebug(log()).noquote()
            << QStringLiteral("Failed querying routine_type for %1: %2").arg(name, error.message());
        return {};
    }
}

QString MySqlDialect::extractObjectDdl(db::Connection &connection, const QString &schema, const QString &objectName,
                                       const QString &objectType) const {
    QString kind = objectType.trimmed().toUpper();
    if (kind == QLatin1String("SEQUENCE")) {
        return extractSequenceDdl(connection, schema, objectName);
    }
    if (kind == QLatin1String("ROUTINE")) {
        // Anything but FUNCTION is tried as a procedure. If no such routine exists, SHOW CREATE
        // fails below and the caller gets the not-extracted text.
        kind = routineKind(connection, schema, objectName).compare(QLatin1String("FUNCTION"), Qt::CaseInsensitive) == 0
                   ? QStringLiteral("FUNCTION")
                   : QStringLiteral("PROCEDURE");
    }
    // The column of SHOW CREATE that holds the statement: tables and views answer with the name
    // and then the statement, while triggers and routines have sql_mode in between. Zero marks a
    // kind that is not supported.
    const int column =
        kind == QLatin1String("TABLE") || kind == QLatin1String("VIEW") ? 2
        : kind == QLatin1String("TRIGGER") || kind == QLatin1String("PROCEDURE") || kind == QLatin1String("FUNCTION")
            ? 3
            : 0;
    if (column == 0) {
        return notExtractedDdl(objectType, objectName);
    }
    // A trigger's name is unique in its schema; its table is not part of the statement.
    const QString name = kind == QLatin1String("TRIGGER") ? TriggerName::parse(objectName).name() : objectName;
    // The kind is joined into the SQL as it stands, which is acceptable only because the column
    // check has narrowed it to five fixed words.
    const QString sql = QStringLiteral("SHOW CREATE ") + kind + QLatin1Char(' ') + qualify(schema, name);
    const std::unique_ptr<db::Statement> statement = connection.createStatement();
    try {
        const std::unique_ptr<db::ResultSet> rows = statement->executeQuery(sql);
        if (!rows->next()) {
            return notExtractedDdl(objectType, objectName);
        }
        const db::Value &value = rows->getValue(column);
        // The server gives NULL for a routine body that the account may not see. That becomes a
        // null string, distinct from the not-extracted text.
        return value.isNull() ? QString() : removeDefiners(value.toString());
    } catch (const db::DbError &error) {
        qCWarning(log()).noquote()
            << QStringLiteral("SHOW CREATE failed for %1 %2: %3").arg(kind, objectName, error.message());
        return notExtractedDdl(objectType, objectName);
    }
}

namespace {

// The session variables the copy sets around a definition; nothing else is ever read or written by name.
bool isKnownSetting(const QString &name) {
    return name == QLatin1String("sql_mode");
}

} // namespace

// Finds the sql_mode under which a trigger or routine was defined, since that mode decides how its
// body is parsed, for example whether double quotes enclose a name or a text. Other kinds give an
// empty list.
QList<DatabaseDialect::SessionSetting> MySqlDialect::definitionSettings(db::Connection &connection,
                                                                        const QString &schema,
                                                                        const QString &objectName,
                                                                        const QString &objectType) const {
    const QString kind = objectType.trimmed().toUpper();
    QString mode;
    if (kind == QLatin1String("TRIGGER")) {
        mode = queryFirstValue(connection,
                               QStringLiteral("SELECT sql_mode FROM information_schema.triggers WHERE trigger_schema = "
                                              "? AND trigger_name = ?"),
                               {catalogueSchema(connection, schema), TriggerName::parse(objectName).name()});
    } else if (kind == QLatin1String("ROUTINE") || kind == QLatin1String("PROCEDURE") ||
               kind == QLatin1String("FUNCTION")) {
        // The kind is bound twice: ROUTINE switches the type test off, while PROCEDURE or FUNCTION
        // must equal the routine's type. If ROUTINE matches two routines of one name, the function
        // comes first.
        mode = queryFirstValue(connection,
                               QStringLiteral("SELECT sql_mode FROM information_schema.routines WHERE routine_schema = "
                                              "? AND routine_name = ? AND (? = 'ROUTINE' OR routine_type = ?) "
                                              "ORDER BY routine_type"),
                               {catalogueSchema(connection, schema), objectName, kind, kind});
    }
    // An empty mode is a real one, with no flag set, and is returned as a setting; only null
    // counts as not found.
    if (mode.isNull())
        return {};
    return {{QStringLiteral("sql_mode"), mode}};
}

QString MySqlDialect::currentSessionSetting(db::Connection &connection, const QString &name) const {
    // A variable's name cannot be bound as a parameter and is joined into the SQL, so this check
    // has to come before the query is built. An unknown name gives a null string.
    if (!isKnownSetting(name))
        return {};
    return queryFirstValue(connection, QStringLiteral("SELECT @@SESSION.") + name);
}

QString MySqlDialect::sessionSettingSql(const SessionSetting &setting) const {
    // The same name check as for reading; an unknown name gives no statement at all. The value is
    // a quoted literal, so a list of modes with commas stays one text.
    if (!isKnownSetting(setting.name))
        return {};
    return QStringLiteral("SET SESSION ") + setting.name + QStringLiteral(" = ") + stringLiteral(setting.value);
}

// Sequences exist in MariaDB, which lists them among the tables; MySQL has none, so the result
// there is empty.
QStringList MySqlDialect::listSequences(db::Connection &connection, const QString &schema) const {
    return queryColumn(connection,
                       QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = ? AND "
                                      "table_type = 'SEQUENCE' ORDER BY table_name"),
                       {catalogueSchema(connection, schema)});
}

// Returns up to two statements in one text: the CREATE SEQUENCE and, when the position can be
// read, a SELECT SETVAL that moves the copy on to it. A database error is logged and gives the
// not-extracted text.
QString MySqlDialect::extractSequenceDdl(db::Connection &connection, const QString &schema, const QString &name) const {
    const QString sequence = qualify(schema, name);
    try {
        const std::unique_ptr<db::Statement> statement = connection.createStatement();
        QString definition;
        {
            // The inner block closes this result set before the same statement runs the second
            // query.
            const std::unique_ptr<db::ResultSet> rows =
                statement->executeQuery(QStringLiteral("SHOW CREATE SEQUENCE ") + sequence);
            if (!rows->next())
                return notExtractedDdl(QStringLiteral("SEQUENCE"), name);
            definition = rows->getValue(2).toString();
        }
        // The server names the sequence bare; the copy needs it qualified, so that it lands in the
        // target schema, and tolerated when it already exists there.
        static const QRegularExpression head(QStringLiteral("^\\s*CREATE\\s+SEQUENCE\\s+(`(?:[^`]|``)*`|\\S+)"),
                                             QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = head.match(definition);
        if (!match.hasMatch())
            return notExtractedDdl(QStringLiteral("SEQUENCE"), name);
        // Only the head is replaced, and the options after the name are kept: CREATE SEQUENCE `s`
        // start with 1 keeps its start with 1 after the new qualified name.
        QString ddl = QStringLiteral("CREATE SEQUENCE IF NOT EXISTS ") + sequence +
                      definition.mid(match.capturedEnd()) + QStringLiteral(";\n");
        // The first value not yet handed out (cached values included), so the target never repeats one.
        const std::unique_ptr<db::ResultSet> position =
            statement->executeQuery(QStringLiteral("SELECT next_not_cached_value FROM ") + sequence);
        if (position->next()) {
            // The last argument 0 marks the value as not yet used, so with a position of 1001 the
            // copy hands out 1001 next. SETVAL never moves a sequence backwards, so one that is
            // already further on keeps its place.
            ddl += QStringLiteral("SELECT SETVAL(") + sequence + QStringLiteral(", ") +
                   position->getValue(1).toString() + QStringLiteral(", 0);");
        }
        return ddl;
    } catch (const db::DbError &error) {
        qCWarning(log()).noquote() << QStringLiteral("SHOW CREATE failed for %1 %2: %3")
                                          .arg(QStringLiteral("SEQUENCE"), name, error.message());
        return notExtractedDdl(QStringLiteral("SEQUENCE"), name);
    }
}

QList<DatabaseDialect::ForeignKey> MySqlDialect::extractForeignKeys(db::Connection &connection, const QString &schema,
                                                                    const QString &tableName) const {
    QList<ForeignKey> keys;
    // The catalogue gives one row for each column of a key. Primary and unique keys have no
    // referenced table, so the NULL test leaves them out.
    for (const QStringList &row : queryRows(
             connection,
             QStringLiteral("SELECT constraint_name, column_name, referenced_table_schema, referenced_table_name, "
                            "referenced_column_name FROM information_schema.key_column_usage WHERE table_schema = ? "
                            "AND table_name = ? AND referenced_table_name IS NOT NULL "
                            "ORDER BY constraint_name, ordinal_position"),
             {catalogueSchema(connection, schema), tableName})) {
        // A new key starts when the constraint name changes, which works only because the query
        // sorts by that name. Two rows of fk1, a to x and b to y, become one key with the columns
        // a, b and x, y.
        if (keys.isEmpty() || keys.last().name != row.value(0)) {
            ForeignKey key;
            key.name = row.value(0);
            key.childTable = tableName;
            key.parentSchema = row.value(2);
            key.parentTable = row.value(3);
            keys.append(key);
        }
        // Both lists grow together in ordinal order, so the same index in each gives a matching
        // pair of child and parent columns.
        keys.last().childColumns.append(row.value(1));
        keys.last().parentColumns.append(row.value(4));
    }
    return keys;
}

} // namespace palvorenth
