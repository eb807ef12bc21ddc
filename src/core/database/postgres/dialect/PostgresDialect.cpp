/*
 * Answers what a schema and data copy needs to know from PostgreSQL: it lists objects from the
 * system catalogues, rebuilds their CREATE statements and writes the SQL for emptying, dropping
 * and loading tables. The listing methods hand out names that extractObjectDdl takes back, so
 * trigger names and routine signatures must keep the same form on both sides. Catalogue lookups
 * mostly bind effectiveSchema, which reads a blank schema as public, while generated names mostly
 * keep the schema as the caller gave it. Tables, indexes, foreign keys and user types are
 * delegated to PostgresTableDefinition. The session role set before a load lives in the
 * connection, not in this object.
 */
#include "database/postgres/dialect/PostgresDialect.h"

#include "database/postgres/dialect/PostgresTableDefinition.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "metadata/TriggerName.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

namespace palvorenth {

namespace {

// A trigger's table as a bound text that is never NULL: empty when the name has no table.
QString tableOrEmpty(const TriggerName &trigger) {
    // The trigger queries compare this value with = to decide whether the table filter applies. A
    // NULL bound there would make both comparisons unknown, and no trigger would match.
    return trigger.hasTable() ? trigger.table() : QStringLiteral("");
}

} // namespace

namespace {

// pg_get_keywords() categories R and T; "system_user" became reserved in release 16.
const QSet<QString> &reservedWords() {
    // The lambda fills the set on the first call and the static keeps it for the rest of the
    // program; C++ runs such an initialisation once even when several threads arrive together.
    static const QSet<QString> words = [] {
        const char *const list[] = {
            "all", "analyse", "analyze", "and", "any", "array", "as", "asc", "asymmetric", "both", "case", "cast",
            "check", "collate", "column", "constraint", "create", "current_catalog", "current_date", "current_role",
            "current_time", "current_timestamp", "current_user", "default", "deferrable", "desc", "distinct", "do",
            "else", "end", "except", "false", "fetch", "for", "foreign", "from", "grant", "group", "having", "in",
            "initially", "intersect", "into", "lateral", "leading", "limit", "localtime", "localtimestamp", "not",
            "null", "offset", "on", "only", "or", "order", "placing", "primary", "references", "returning", "select",
            "session_user", "some", "symmetric", "system_user", "table", "then", "to", "trailing", "true", "union",
            "unique", "user", "using", "variadic", "when", "where", "window", "with",
            // reserved except as function or type names
            "authorization", "binary", "collation", "concurrently", "cross", "current_schema", "freeze", "full",
            "ilike", "inner", "is", "isnull", "join", "left", "like", "natural", "notnull", "outer", "overlaps",
            "right", "similar", "tablesample", "verbose"};
        QSet<QString> set;
        for (const char *word : list) {
            set.insert(QString::fromLatin1(word));
        }
        return set;
    }();
    return words;
}

// SQL fragment that names a routine by its identity, such as add(a integer, b integer), so that
// overloads stay apart. It expects pg_proc under the alias p. The routine listings, the lookup in
// extractObjectDdl and the names in objectDependencies all use it, which is what lets a listed
// name be found again.
const QString ROUTINE_SIGNATURE =
    QStringLiteral("p.proname || '(' || pg_get_function_identity_arguments(p.oid) || ')'");

// The definition trimmed with ";" appended, or null when it is blank.
QString terminated(const QString &definition) {
    const QString trimmed = definition.trimmed();
    if (trimmed.isEmpty()) {
        // Null rather than empty matters here: extractObjectDdl tests isNull to notice an object
        // without a definition, and an empty non-null text would pass as a result.
        return {};
    }
    return trimmed.endsWith(QLatin1Char(';')) ? trimmed : trimmed + QLatin1Char(';');
}

} // namespace

PostgresDialect::PostgresDialect() : BaseDialect("palvorenth.dialect.PostgresDialect") {}

// The lookup is case-sensitive and the set holds lower-case words, so the caller has to pass the
// name in lower case; ORDER would come back as not reserved.
bool PostgresDialect::isReservedWord(const QString &lowerName) {
    return reservedWords().contains(lowerName);
}

// A name may go unquoted if the server reads it back unchanged: it has to be lower case, because
// unquoted names are folded, and must not be reserved. So order_items stays bare, while
// OrderItems, 2nd_item and order do not pass.
bool PostgresDialect::isBareIdentifier(const QString &name) {
    static const QRegularExpression BARE(QStringLiteral("^[a-z_][a-z0-9_$]*$"));
    return BARE.match(name).hasMatch() && !isReservedWord(name);
}

QString PostgresDialect::quoteIdentifier(const QString &identifier) const {
    return doubleQuotedUnlessBare(identifier, &PostgresDialect::isBareIdentifier);
}

// Describes where a schema lives as cluster, database and schema. A blank schema is resolved to
// the session's own current_schema() here, unlike effectiveSchema, which takes public. If the
// query gives no row, value(0) is an empty list and the later lookups yield empty strings instead
// of failing.
DatabaseDialect::SchemaLocation PostgresDialect::locateSchema(db::Connection &connection, const QString &schema) const {
    // The postmaster's start time (as epoch seconds, free of the session's time zone) and port tell one
    // running cluster from another for every account; the cluster's system identifier needs a privileged
    // role, and the server address differs between 127.0.0.1, ::1 and a socket.
    const QStringList row =
        queryRows(connection, QStringLiteral("SELECT extract(epoch FROM pg_postmaster_start_time())::text, "
                                             "current_setting('port'), current_database(), current_schema()"))
            .value(0);
    const QString name = schema.trimmed();
    // Shown to the user: the start time as a UTC date and time, with the server's full fraction of a second
    // so that two clusters never read as one.
    const QString epoch = row.value(0);
    // A text such as 1700000000.123456 is split at the point: 1700000000 is parsed and formatted
    // to the second, and .123456 is appended as text, so no digit is rounded away. Without a point
    // the whole text is parsed, and a text that is not a number is shown as it came.
    const qsizetype point = epoch.indexOf(QLatin1Char('.'));
    bool ok = false;
    const qint64 seconds = epoch.left(point < 0 ? epoch.size() : point).toLongLong(&ok);
    const QString started =
        ok ? QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                 (point < 0 ? QString() : epoch.mid(point)) + QStringLiteral(" UTC")
           : epoch;
    return {QStringLiteral("PostgreSQL cluster on port %1 started at %2").arg(row.value(1), started), row.value(2),
            name.isEmpty() ? row.value(3) : name};
}

// No filter is applied, so the server's own schemas, such as pg_catalog and information_schema,
// are in the list too.
QStringList PostgresDialect::schemaNames(db::Connection &connection) const {
    return queryColumn(connection, QStringLiteral("SELECT nspname FROM pg_namespace ORDER BY nspname"));
}

bool PostgresDialect::schemaExists(db::Connection &connection, const QString &schema) const {
    // A blank schema counts as existing without asking the server.
    if (schema.trimmed().isEmpty())
        return true;
    // The bound name is compared exactly with the stored one, so Sales does not find a schema
    // stored as sales.
    return !queryRows(connection, QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = ?"), {schema.trimmed()})
                .isEmpty();
}

// Splits a table into conditions on ctid, a row's physical address as (page,row), so that each
// condition covers its own stretch of pages. The list is empty when fewer than two ranges would
// result. Servers before 14 have no range scan on ctid, so there each condition would read the
// whole table and splitting would multiply the work.
QStringList PostgresDialect::physicalRowRanges(db::Connection &connection, const QString &schema, const QString &table,
                                               int parts) const {
    if (parts < 2 || connection.getDatabaseMajorVersion() < 14)
        return {};
    const QList<QStringList> rows = queryRows(
        connection,
        QStringLiteral("SELECT pg_relation_size(c.oid) / current_setting('block_size')::bigint FROM pg_class c "
                       "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = ? AND c.relname = ?"),
        {effectiveSchema(schema), table});
    // An unknown table counts as 0 pages and gives no ranges. A small table gets at most one range
    // per page: 3 pages and 8 parts make a count of 3.
    const qint64 pages = rows.isEmpty() ? 0 : rows.first().value(0).toLongLong();
    const qint64 count = std::min<qint64>(parts, pages);
    if (count < 2)
        return {};
    // Rounded up so that the ranges reach the end of the table. With 10 pages and 4 parts the
    // width is 3, and the bounds lie at pages 3, 6 and 9. With 5 pages and 4 parts the width is 2
    // and the last range starts at page 6: it may find nothing, but no page is left out.
    const qint64 width = (pages + count - 1) / count;
    const auto tid = [](qint64 page) { return QStringLiteral("'(%1,0)'::tid").arg(page); };
    // Open below and above: a row written past the last page read here still belongs to one range.
    QStringList ranges{QStringLiteral("ctid < ") + tid(width)};
    // Makes the middle ranges, each starting at the page where the one before it stops, so no row
    // is read twice. With a count of 2 the loop does not run and the two open-ended ranges meet at
    // the same page.
    for (qint64 i = 1; i + 1 < count; ++i)
        ranges.append(QStringLiteral("ctid >= %1 AND ctid < %2").arg(tid(i * width), tid((i + 1) * width)));
    ranges.append(QStringLiteral("ctid >= ") + tid((count - 1) * width));
    return ranges;
}

QString PostgresDialect::getDropIndexSql(const QString &schema, const QString &indexName, const QString &) const {
    // Without CASCADE: a foreign key resting on the index is never dropped with it.
    return QStringLiteral("DROP INDEX IF EXISTS ") + qualify(schema, indexName);
}

// The index name carries no schema because CREATE INDEX does not accept one: PostgreSQL places an
// index in the schema of its table. DROP INDEX does accept a schema, and getDropIndexSql gives it
// one.
QString PostgresDialect::indexTargetClause(const QString &, const QString &indexName) const {
    return QStringLiteral("INDEX IF NOT EXISTS ") + quoteIdentifier(indexName);
}

// The name is inserted as it stands, so the caller has to quote and qualify it first. CASCADE also
// drops objects that rest on the materialized view, such as other views that read it.
QString PostgresDialect::dropMaterializedViewIfExistsSql(const QString &qualifiedName) const {
    return QStringLiteral("DROP MATERIALIZED VIEW IF EXISTS %1 CASCADE").arg(qualifiedName);
}

// The placeholders take the schema first and the table second. A stored generated column is marked
// 's' in attgenerated; the server computes its value and rejects an explicit one in an INSERT. The
// attisdropped test is needed because pg_attribute keeps a row for a column after it has been
// dropped.
std::optional<DatabaseDialect::GeneratedColumnsQuery> PostgresDialect::generatedColumnsQuery() const {
    return GeneratedColumnsQuery{
        QStringLiteral("SELECT a.attname FROM pg_attribute a JOIN pg_class c ON a.attrelid = c.oid JOIN pg_namespace "
                       "n ON c.relnamespace = n.oid WHERE n.nspname = ? AND c.relname = ? AND a.attgenerated = 's' "
                       "AND NOT a.attisdropped"),
        GeneratedColumnsQuery::NameCase::Lower, QStringLiteral("attname"),
        QStringLiteral("Detected PostgreSQL generated column: %1.%2"),
        QStringLiteral("Failed to check PostgreSQL generated columns dynamically: %1")};
}

QString PostgresDialect::createIndexName(const QString &, const QString &indexName) const {
    return quoteIdentifier(indexName);
}

// Without CASCADE: what else rests on the table is refused by the server rather than emptied or dropped.
QString PostgresDialect::getTruncateTableSql(const QString &schema, const QString &tableName) const {
    return QStringLiteral("TRUNCATE TABLE ") + qualify(schema, tableName);
}

// Builds one statement that reports the positions of the tables without rows. For a list of a, b
// and c where b alone has rows, it returns 0 and 2, which the caller maps back to names by index.
// NOT EXISTS can stop at the first row found instead of counting. The position is filled in before
// the relation text, so a percent sign in a table name is not taken for a placeholder. An empty
// list gives an empty text, not a runnable query.
QString PostgresDialect::tablesWithoutOwnRowsQuery(const QString &schema, const QStringList &tables) const {
    QStringList probes;
    probes.reserve(tables.size());
    for (qsizetype i = 0; i < tables.size(); ++i)
        probes.append(
            QStringLiteral("SELECT %1 WHERE NOT EXISTS (SELECT 1 FROM %2)").arg(i).arg(ownRowsOf(schema, tables[i])));
    return probes.join(QStringLiteral(" UNION ALL "));
}

// AccessExclusiveLock is the one table lock mode that blocks a plain SELECT. The query does not
// test whether a lock has been granted, so a waiting request counts as well; new readers queue
// behind it just the same. Locks of this session are left out because a session does not block
// itself. The answer holds for the moment of the query and can change right after it.
std::optional<QSet<QString>> PostgresDialect::tablesLockedAgainstReads(db::Connection &connection,
                                                                       const QString &schema) const {
    const QStringList names = queryColumn(
        connection,
        QStringLiteral("SELECT DISTINCT c.relname FROM pg_catalog.pg_locks l JOIN pg_catalog.pg_class c ON c.oid = "
                       "l.relation JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = ? AND "
                       "l.locktype = 'relation' AND l.mode = 'AccessExclusiveLock' AND l.pid <> pg_backend_pid()"),
        {effectiveSchema(schema)});
    return QSet<QString>(names.begin(), names.end());
}

// Without CASCADE, the server refuses the drop while a view or another table's foreign key still
// rests on the table. getDropTablesSql is the form that can cascade.
QString PostgresDialect::getDropTableSql(const QString &schema, const QString &tableName) const {
    return QStringLiteral("DROP TABLE IF EXISTS ") + qualify(schema, tableName);
}

namespace {

QString qualifiedList(const PostgresDialect &dialect, const QString &schema, const QStringList &tables) {
    QStringList names;
    for (const QString &table : tables)
        names.append(dialect.qualify(schema, table));
    return names.join(QStringLiteral(", "));
}

} // namespace

// All tables go into one statement because PostgreSQL refuses to truncate a table referenced by a
// foreign key unless the referencing table is in the same TRUNCATE. Without cascade, a referencing
// table outside the list makes the whole statement fail. An empty list gives no statement, since
// TRUNCATE needs at least one name.
QStringList PostgresDialect::getTruncateTablesSql(const QString &schema, const QStringList &tables,
                                                  bool cascade) const {
    if (tables.isEmpty())
        return {};
    return {QStringLiteral("TRUNCATE TABLE ") + qualifiedList(*this, schema, tables) +
            (cascade ? QStringLiteral(" CASCADE") : QString())};
}

QStringList PostgresDialect::getDropTablesSql(const QString &schema, const QStringList &tables, bool cascade) const {
    if (tables.isEmpty())
        return {};
    // Named together, the tables can be dropped whatever the order of the foreign keys among them,
    // so CASCADE matters for keys and views outside the list.
    return {QStringLiteral("DROP TABLE IF EXISTS ") + qualifiedList(*this, schema, tables) +
            (cascade ? QStringLiteral(" CASCADE") : QString())};
}

// Ordinary and partitioned tables are both reported as TABLE. These kinds share one namespace
// within a PostgreSQL schema, so a name stands for a single relation and no entry of the hash
// overwrites another.
std::optional<QHash<QString, QString>> PostgresDialect::listRelationKinds(db::Connection &connection,
                                                                          const QString &schema) const {
    QHash<QString, QString> kinds;
    for (const QStringList &row : queryRows(
             connection,
             QStringLiteral("SELECT c.relname, CASE c.relkind WHEN 'r' THEN 'TABLE' WHEN 'p' THEN 'TABLE' "
                            "WHEN 'v' THEN 'VIEW' WHEN 'm' THEN 'MATERIALIZED VIEW' WHEN 'f' THEN 'FOREIGN TABLE' "
                            "WHEN 'S' THEN 'SEQUENCE' ELSE 'OTHER' END FROM pg_catalog.pg_class c "
                            "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = ? "
                            "AND c.relkind IN ('r', 'p', 'v', 'm', 'f', 'S')"),
             {effectiveSchema(schema)}))
        kinds.insert(row.value(0), row.value(1));
    return kinds;
}

// Lists what a cascading statement on the given tables would touch outside them: foreign keys in
// both cases, and views as well when dropping. A row holds the kind, the object's name, its
// schema, the table or view it belongs to, and the relation it rests on.
std::optional<QList<DatabaseDialect::Dependent>> PostgresDialect::listDependents(db::Connection &connection,
                                                                                 const QString &schema,
                                                                                 const QStringList &tables,
                                                                                 bool dropping) const {
    // `chosen` are the tables themselves; `reached` what emptying them reaches: a TRUNCATE ... CASCADE also
    // empties every table whose foreign key references a reached table, while a DROP ... CASCADE only drops
    // the keys (and the views, over views too).
    const QString reached =
        dropping
            ? QStringLiteral("reached(oid) AS (SELECT oid FROM chosen)")
            : QStringLiteral("reached(oid) AS (SELECT oid FROM chosen UNION SELECT k.conrelid FROM "
                             "pg_catalog.pg_constraint k JOIN reached r ON k.confrelid = r.oid WHERE k.contype = 'f')");
    // Suppose orders references customers and lines references orders. Emptying customers makes
    // reached grow to all three tables, so the keys of orders and of lines are reported; dropping
    // customers reports just the key of orders. UNION discards oids already found, which ends the
    // recursion when tables reference each other in a circle. A key whose own table is in chosen
    // is left out, because the caller already named that table.
    QString sql =
        QStringLiteral(
            "WITH RECURSIVE chosen(oid) AS (SELECT c.oid FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON "
            "n.oid = c.relnamespace WHERE n.nspname = ? AND c.relname = ANY(?::text[])), %1 "
            "SELECT 'FOREIGN KEY', k.conname, cn.nspname, cc.relname, pc.relname FROM pg_catalog.pg_constraint k "
            "JOIN reached r ON k.confrelid = r.oid JOIN pg_catalog.pg_class cc ON cc.oid = k.conrelid "
            "JOIN pg_catalog.pg_namespace cn ON cn.oid = cc.relnamespace JOIN pg_catalog.pg_class pc ON pc.oid = "
            "k.confrelid "
            "WHERE k.contype = 'f' AND k.conrelid NOT IN (SELECT oid FROM chosen)")
            .arg(reached);
    // A view depends on a relation through its rewrite rule: pg_depend links the rule to the
    // relation, and ev_class in pg_rewrite names the view. The recursion starts at the chosen
    // tables and repeats the step from each view found, so a view over another view is listed with
    // the inner view as what it rests on. A rule also refers to its own view, and the test
    // ev_class <> refobjid keeps that link out.
    if (dropping) {
        sql += QStringLiteral(
            " UNION ALL SELECT * FROM (WITH RECURSIVE viewed(oid, on_oid) AS ("
            "SELECT DISTINCT w.ev_class, d.refobjid FROM pg_catalog.pg_depend d JOIN pg_catalog.pg_rewrite w ON "
            "w.oid = d.objid WHERE d.classid = 'pg_catalog.pg_rewrite'::regclass AND d.refclassid = "
            "'pg_catalog.pg_class'::regclass AND d.refobjid IN (SELECT oid FROM chosen) AND w.ev_class <> d.refobjid "
            "UNION SELECT w.ev_class, d.refobjid FROM viewed v JOIN pg_catalog.pg_depend d ON d.refobjid = v.oid AND "
            "d.refclassid = 'pg_catalog.pg_class'::regclass AND d.classid = 'pg_catalog.pg_rewrite'::regclass "
            "JOIN pg_catalog.pg_rewrite w ON w.oid = d.objid WHERE w.ev_class <> d.refobjid) "
            "SELECT DISTINCT CASE c.relkind WHEN 'm' THEN 'MATERIALIZED VIEW' ELSE 'VIEW' END, c.relname, n.nspname, "
            "c.relname, o.relname FROM viewed v JOIN pg_catalog.pg_class c ON c.oid = v.oid JOIN "
            "pg_catalog.pg_namespace n ON n.oid = c.relnamespace JOIN pg_catalog.pg_class o ON o.oid = v.on_oid "
            "WHERE v.oid NOT IN (SELECT oid FROM chosen)) views");
    }
    // Sorts the combined result by column position: kind, schema, table, name, then the relation
    // it rests on. The SELECT column order must keep matching the fields of Dependent filled
    // below.
    sql += QStringLiteral(" ORDER BY 1, 3, 4, 2, 5");
    QList<Dependent> dependents;
    // textArray packs all table names into a single value for ANY(?::text[]), so the statement has
    // two placeholders however many tables are passed.
    for (const QStringList &row :
         queryRows(connection, sql, {effectiveSchema(schema), PostgresTableDefinition::textArray(tables)}))
        dependents.append({row.value(0), row.value(1), row.value(2), row.value(3), row.value(4)});
    return dependents;
}

// In the replica role ordinary triggers do not fire, including the internal ones that check
// foreign keys. The setting covers the whole session, which is why the schema and the tables are
// not used, and it has no effect on other connections. Rows written in this state are not checked
// later, so the loaded data itself has to be consistent.
void PostgresDialect::disableConstraintsAndTriggers(db::Connection &connection, const QString &,
                                                    const QList<TableMetadata> &) const {
    executeStatements(connection, {QStringLiteral("SET session_replication_role = 'replica';")});
}

// Has to run on the connection that disableConstraintsAndTriggers changed. It sets origin, the
// server's default role, whatever the role was before, and does not check the rows that were
// loaded in between.
void PostgresDialect::enableConstraintsAndTriggers(db::Connection &connection, const QString &,
                                                   const QList<TableMetadata> &) const {
    executeStatements(connection, {QStringLiteral("SET session_replication_role = 'origin';")});
}

// Works out how to keep triggers and foreign keys from acting on a load, without changing anything
// yet. A superuser gets statements that switch the session role, plus an off and on pair for each
// trigger that would fire in spite of it. For another account, each enabled trigger on an owned
// table gets such a pair, and a table it does not own goes to refusedTables.
DatabaseDialect::TargetSwitchPlan PostgresDialect::planTargetSwitches(db::Connection &connection, const QString &schema,
                                                                      const QStringList &tables) const {
    TargetSwitchPlan plan;
    const bool superuser =
        queryFirstValue(connection, QStringLiteral("SELECT current_setting('is_superuser')")) == QLatin1String("on");
    if (superuser) {
        plan.sessionOffSql = {QStringLiteral("SET session_replication_role = 'replica'")};
        plan.sessionOnSql = {QStringLiteral("SET session_replication_role = 'origin'")};
    } else {
        plan.notes.append(QStringLiteral("The target account is not a superuser: foreign keys of tables that already "
                                         "exist on the target stay checked during the load, and triggers are "
                                         "switched off one by one on the tables it owns"));
    }
    // The query below returns the triggers of the whole schema; this set narrows them to the
    // tables being loaded by an exact, case-sensitive comparison.
    const QSet<QString> wanted(tables.cbegin(), tables.cend());
    // Internal triggers (those behind foreign keys) follow the session role; disabled ones stay as they are.
    const QList<QStringList> rows =
        queryRows(connection,
                  QStringLiteral(
                      "SELECT c.relname, t.tgname, t.tgenabled, pg_has_role(c.relowner, 'USAGE') FROM pg_trigger t "
                      "JOIN pg_class c ON c.oid = t.tgrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
                      "WHERE n.nspname = ? AND NOT t.tgisinternal AND t.tgenabled <> 'D' ORDER BY c.relname, t.tgname"),
                  {effectiveSchema(schema)});
    QSet<QString> refused;
    for (const QStringList &row : rows) {
        const QString &table = row.value(0);
        if (!wanted.contains(table))
            continue;
        // O fires in the normal role, R in the replica role and A in both; D is disabled and
        // already filtered out by the query. The replica role therefore silences O but lets A and
        // R fire, so a superuser still needs to switch those two off one by one.
        const QString state = row.value(2);
        // In the replica role only ALWAYS and REPLICA triggers fire.
        if (superuser && state == QLatin1String("O"))
            continue;
        // A boolean is accepted as t or true. Any other text counts as not owned, so a doubtful
        // answer leads to a refusal and not to an ALTER TABLE that the server would reject during
        // the load.
        const bool owned = row.value(3) == QLatin1String("true") || row.value(3) == QLatin1String("t");
        if (!superuser && !owned) {
            // Remembers the tables already reported, so a table with five triggers is refused with
            // one message.
            if (!refused.contains(table)) {
                refused.insert(table);
                plan.refusedTables.append(
                    QStringLiteral("%1: its triggers would fire on the copied rows, and only its owner or a superuser "
                                   "may switch them off")
                        .arg(table));
            }
            continue;
        }
        const QString alter = QStringLiteral("ALTER TABLE ") + qualify(schema, table);
        const QString trigger = quoteIdentifier(row.value(1));
        // The trigger has to return to the mode it had: a plain ENABLE TRIGGER would turn an A
        // trigger into an O trigger. A trigger named audit in state A is paired with DISABLE
        // TRIGGER audit and ENABLE ALWAYS TRIGGER audit.
        const QString enable = state == QLatin1String("A")   ? QStringLiteral(" ENABLE ALWAYS TRIGGER ")
                               : state == QLatin1String("R") ? QStringLiteral(" ENABLE REPLICA TRIGGER ")
                                                             : QStringLiteral(" ENABLE TRIGGER ");
        plan.switches.append({table,
                              row.value(1),
                              QStringLiteral("TRIGGER"),
                              {alter + QStringLiteral(" DISABLE TRIGGER ") + trigger},
                              {alter + enable + trigger},
                              {}});
    }
    return plan;
}

// A blank schema means public here whatever the session's search_path says. The letter case is
// kept, because the catalogue queries that bind this value compare it exactly with the stored
// name.
QString PostgresDialect::effectiveSchema(const QString &schema) {
    const QString trimmed = schema.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("public") : trimmed;
}

// Includes materialized views, because the names are taken from listDetailedViews.
QStringList PostgresDialect::listViews(db::Connection &connection, const QString &schema) const {
    return namesOf(listDetailedViews(connection, schema));
}

QList<DatabaseDialect::SchemaObject> PostgresDialect::listDetailedViews(db::Connection &connection,
                                                                        const QString &schema) const {
    const QString owner = effectiveSchema(schema);
    QList<SchemaObject> views;
    // Materialized views do not appear in information_schema.views and need a query of their own.
    // Each query has its own try block, so a failure in one is logged and the views found by the
    // other are still returned.
    try {
        putInPlace(views,
                   queryColumn(connection,
                               QStringLiteral("SELECT table_name FROM information_schema.views WHERE table_schema = ? "
                                              "ORDER BY table_name"),
                               {owner}),
                   QStringLiteral("VIEW"));
    } catch (const db::DbError &error) {
        qCWarning(log()).noquote()
            << QStringLiteral("Failed querying information_schema.views: %1").arg(error.message());
    }
    try {
        putInPlace(
            views,
            queryColumn(connection,
                        QStringLiteral("SELECT matviewname FROM pg_matviews WHERE schemaname = ? ORDER BY matviewname"),
                        {owner}),
            QStringLiteral("MATERIALIZED VIEW"));
    } catch (const db::DbError &error) {
        qCWarning(log()).noquote() << QStringLiteral("Failed querying pg_matviews: %1").arg(error.message());
    }
    return views;
}

// PostgreSQL records an identity column's sequence as an internal dependency, deptype 'i', and
// those are filtered out. The sequence behind a serial column has an automatic dependency instead,
// so it stays in the list and is created separately.
QStringList PostgresDialect::listSequences(db::Connection &connection, const QString &schema) const {
    // An identity column's sequence is part of its table and is created with it.
    return queryColumn(
        connection,
        QStringLiteral("SELECT sequence_name FROM information_schema.sequences s WHERE sequence_schema = ? "
                       "AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_depend d JOIN pg_catalog.pg_class c "
                       "ON c.oid = d.objid JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                       "WHERE d.classid = 'pg_catalog.pg_class'::regclass AND d.deptype = 'i' AND "
                       "n.nspname = s.sequence_schema AND c.relname = s.sequence_name)"),
        {effectiveSchema(schema)});
}

QStringList PostgresDialect::listTriggers(db::Connection &connection, const QString &schema) const {
    // pg_trigger has one row per trigger (information_schema.triggers one per event), and the same trigger
    // name may stand on several tables: each is named by its table. The copies that a partitioned table's
    // trigger makes on its partitions come with the partitions.
    // (Servers before 13 mark those copies internal and have no tgparentid.)
    int major = 0;
    try {
        major = connection.getDatabaseMajorVersion();
    } catch (const db::DbError &) {
        // Read as an old server: the filter below then needs no newer column.
    }
    QStringList names;
    for (const QStringList &row :
         queryRows(connection,
                   QStringLiteral("SELECT c.relname, t.tgname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                                  "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = ? AND NOT "
                                  "t.tgisinternal") +
                       (major >= 13 ? QStringLiteral(" AND t.tgparentid = 0") : QString()) +
                       QStringLiteral(" ORDER BY c.relname, t.tgname"),
                   {effectiveSchema(schema)})) {
        // The text joins table and trigger name; TriggerName::parse takes it apart again in
        // extractObjectDdl and extractTriggerFunctionDdl.
        names.append(TriggerName(row.value(0), row.value(1)).text());
    }
    return names;
}

// Gives one entry per overload, and includes aggregates because pg_proc holds them too.
// listDetailedRoutines falls back on this query for servers without prokind, so it must not use
// that column.
QStringList PostgresDialect::listProceduresAndFunctions(db::Connection &connection, const QString &schema) const {
    return queryColumn(connection,
                       QStringLiteral("SELECT ") + ROUTINE_SIGNATURE +
                           QStringLiteral(" AS routine_sig FROM pg_proc p JOIN pg_namespace n ON n.oid = "
                                          "p.pronamespace WHERE n.nspname = ? ORDER BY p.proname"),
                       {effectiveSchema(schema)});
}

QList<DatabaseDialect::SchemaObject> PostgresDialect::listDetailedRoutines(db::Connection &connection,
                                                                           const QString &schema) const {
    QList<SchemaObject> routines;
    // The prokind column and procedures both arrived in release 11. On an older server this query
    // fails, and labelling each routine FUNCTION in the fallback is right there, since no
    // procedures can exist. Where prokind is present, aggregates and window functions are labelled
    // FUNCTION as well.
    try {
        const QList<QStringList> rows = queryRows(
            connection,
            QStringLiteral("SELECT ") + ROUTINE_SIGNATURE +
                QStringLiteral(" AS routine_sig, CASE WHEN p.prokind = 'p' THEN 'PROCEDURE' ELSE 'FUNCTION' END AS "
                               "routine_type FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE "
                               "n.nspname = ? ORDER BY p.proname"),
            {effectiveSchema(schema)});
        for (const QStringList &row : rows) {
            routines.append(SchemaObject(row.value(0), row.value(1)));
        }
        return routines;
    } catch (const db::DbError &error) {
        qCWarning(log()).noquote() << QStringLiteral(
                                          "pg_proc.prokind query failed (%1), falling back to standard routine listing")
                                          .arg(error.message());
    }
    for (const QString &signature : listProceduresAndFunctions(connection, schema)) {
        routines.append(SchemaObject(signature, QStringLiteral("FUNCTION")));
    }
    return routines;
}

// CREATE DOMAIN has no IF NOT EXISTS, so each statement is wrapped in a DO block that ignores
// duplicate_object; a domain that already exists stays as it is. format_type receives the type
// modifier, so a base type keeps its size, as in numeric(10,2). Unlike most DDL here, the name is
// qualified with the effective schema, so a blank one yields public.
QStringList PostgresDialect::extractDomains(db::Connection &connection, const QString &schema) const {
    const QString owner = effectiveSchema(schema);
    QStringList statements;
    const QList<QStringList> rows = queryRows(
        connection,
        QStringLiteral("SELECT t.typname, pg_catalog.format_type(t.typbasetype, t.typtypmod) AS base_type FROM "
                       "pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace WHERE t.typtype = 'd' AND "
                       "n.nspname = ?"),
        {owner});
    for (const QStringList &row : rows) {
        statements.append(QStringLiteral("DO $$ BEGIN CREATE DOMAIN ") + qualify(owner, row.value(0)) +
                          QStringLiteral(" AS ") + row.value(1) +
                          QStringLiteral("; EXCEPTION WHEN duplicate_object THEN NULL; END $$;"));
    }
    return statements;
}

// Supplies the indexes that extractViewDdl appends to a materialized view. A failed read is logged
// at debug level and gives an empty list, so the view's own definition is still produced.
QStringList PostgresDialect::relationIndexes(db::Connection &connection, const QString &schema,
                                             const QString &relation) const {
    const QString owner = effectiveSchema(schema);
    QStringList definitions;
    try {
        for (const QString &definition : queryColumn(
                 connection, QStringLiteral("SELECT indexdef FROM pg_indexes WHERE schemaname = ? AND tablename = ?"),
                 {owner, relation})) {
            if (!definition.trimmed().isEmpty()) {
                definitions.append(definition.trimmed());
            }
        }
    } catch (const db::DbError &error) {
        qCDebug(log()).noquote()
            << QStringLiteral("Failed to extract indexes for relation %1.%2: %3").arg(owner, relation, error.message());
        return {};
    }
    return definitions;
}

QString PostgresDialect::extractViewDdl(db::Connection &connection, const QString &schema, const QString &name) const {
    const QString owner = effectiveSchema(schema);
    const QList<QStringList> rows = queryRows(
        connection,
        QStringLiteral("SELECT pg_get_viewdef(c.oid, true), c.relkind, c.relispopulated FROM pg_class c JOIN "
                       "pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = ? AND c.relname = ? AND c.relkind "
                       "IN ('v', 'm')"),
        {owner, name});
    if (!rows.isEmpty() && !rows.first().value(0).trimmed().isEmpty()) {
        const QString definition = rows.first().value(0).trimmed();
        // CREATE OR REPLACE does not exist for materialized views, so this branch uses IF NOT
        // EXISTS: a view that is already there keeps its old definition.
        if (rows.first().value(1) == QLatin1String("m")) {
            // Populated where the source is, left unpopulated (unreadable until refreshed) where it is not.
            QString query = definition;
            // pg_get_viewdef ends its text with a semicolon, which has to go before WITH NO DATA
            // can follow the query. SELECT 1; thus becomes SELECT 1, and the statement's own
            // ending is added afterwards.
            while (query.endsWith(QLatin1Char(';')))
                query.chop(1);
            // Just an explicit f or false counts as unpopulated; a missing or unexpected value
            // gives a view that is filled on creation.
            const bool populated =
                rows.first().value(2) != QLatin1String("f") && rows.first().value(2) != QLatin1String("false");
            QString ddl = QStringLiteral("CREATE MATERIALIZED VIEW IF NOT EXISTS ") + qualify(schema, name) +
                          QStringLiteral(" AS\n") + query.trimmed() +
                          (populated ? QStringLiteral(";") : QStringLiteral("\nWITH NO DATA;"));
            // The indexes come after the view because they need it to exist. indexdef has no
            // closing semicolon, so terminated adds one to keep the statements apart.
            for (const QString &index : relationIndexes(connection, schema, name)) {
                ddl += QLatin1Char('\n') + terminated(index);
            }
            return ddl;
        }
        // No semicolon is added, since the text from pg_get_viewdef already ends with one.
        return QStringLiteral("CREATE OR REPLACE VIEW ") + qualify(schema, name) + QStringLiteral(" AS\n") + definition;
    }
    const QString definition = queryFirstValue(
        connection,
        QStringLiteral(
            "SELECT view_definition FROM information_schema.views WHERE table_schema = ? AND table_name = ?"),
        {owner, name});
    if (!definition.trimmed().isEmpty()) {
        return QStringLiteral("CREATE OR REPLACE VIEW ") + qualify(schema, name) + QStringLiteral(" AS\n") + definition;
    }
    return {};
}

// Produces two statements: the first creates the sequence if it is missing, the second sets its
// position. An unknown sequence gives null. The row is read by position, so the indexes below must
// follow the order of the SELECT list.
QString PostgresDialect::extractSequenceDdl(db::Connection &connection, const QString &schema,
                                            const QString &name) const {
    const QList<QStringList> rows = queryRows(
        connection,
        QStringLiteral("SELECT sequencename, data_type, start_value, min_value, max_value, increment_by, cycle, "
                       "cache_size, last_value FROM pg_sequences WHERE schemaname = ? AND sequencename = ?"),
        {effectiveSchema(schema), name});
    if (rows.isEmpty()) {
        return {};
    }
    const QStringList &row = rows.first();
    // Passing the text through a 64-bit integer covers the range of bigint and lets nothing but a
    // number into the statement; text that does not parse becomes 0.
    const auto number = [](const QString &text) { return QString::number(text.toLongLong()); };
    // last_value is null for a sequence that has not handed out a value yet. This flag later picks
    // both the number given to setval and its third argument.
    const bool used = !row.value(8).isNull();
    // PostgreSQL requires a cache of at least 1, so a zero or unreadable size is written as CACHE
    // 1.
    const qint64 cache = row.value(7).toLongLong();
    const QString sequence = qualify(schema, row.value(0));
    const bool cycle = row.value(6) == QLatin1String("true") || row.value(6) == QLatin1String("t");
    // The sequence as the source defined it (its own start), then moved to where the source's stands: after
    // its last value when it has handed one out, else back at its start, also when it already existed.
    QString ddl = QStringLiteral("CREATE SEQUENCE IF NOT EXISTS ") + sequence + QStringLiteral(" AS ") + row.value(1) +
                  QStringLiteral(" INCREMENT BY ") + number(row.value(5)) + QStringLiteral(" MINVALUE ") +
                  number(row.value(3)) + QStringLiteral(" MAXVALUE ") + number(row.value(4)) +
                  QStringLiteral(" START WITH ") + number(row.value(2)) + QStringLiteral(" CACHE ") +
                  QString::number(cache > 0 ? cache : 1) +
                  (cycle ? QStringLiteral(" CYCLE") : QStringLiteral(" NO CYCLE")) + QStringLiteral(";\n");
    // The name sits inside a string literal: a quote in it is doubled so the literal cannot end early.
    QString literal = sequence;
    literal.replace(QLatin1Char('\''), QStringLiteral("''"));
    // The third argument of setval says whether the number has been used. A source that last gave
    // 41 yields 41 with true, so with an increment of 1 the next value is 42. An unused source
    // that starts at 100 yields 100 with false, so the next value is 100 itself.
    ddl += QStringLiteral("SELECT setval('") + literal + QStringLiteral("', ") +
           number(used ? row.value(8) : row.value(2)) +
           (used ? QStringLiteral(", true);") : QStringLiteral(", false);"));
    return ddl;
}

// Rebuilds CREATE AGGREGATE from one joined row of pg_proc and pg_aggregate. The columns are read
// by position, 0 to 22, so a column added in the middle of the SELECT shifts each later index; a
// new one is best put at the end. The caller passes the oid as text, which the query casts, and an
// oid that is not an aggregate gives null.
QString PostgresDialect::extractAggregateDdl(db::Connection &connection, const QString &schema,
                                             const QString &oid) const {
    // A function of the aggregate, schema-qualified (the copy moves the source schema's to the target's).
    const auto function = [](const char *column) {
        // pg_aggregate stores 0 where a support function is not set. The subquery then finds no
        // row and returns NULL, which the isNull tests below turn into an omitted option.
        return QStringLiteral("(SELECT quote_ident(fn.nspname) || '.' || quote_ident(f.proname) FROM pg_proc f JOIN "
                              "pg_namespace fn ON fn.oid = f.pronamespace WHERE f.oid = a.%1)")
            .arg(QLatin1String(column));
    };
    const QStringList row =
        queryRows(connection,
                  QStringLiteral("SELECT p.proname, pg_get_function_arguments(p.oid), a.aggkind, ") +
                      function("aggtransfn") +
                      QStringLiteral(", format_type(a.aggtranstype, NULL), a.aggtransspace::text, ") +
                      function("aggfinalfn") + QStringLiteral(", a.aggfinalextra::text, a.aggfinalmodify::text, ") +
                      function("aggcombinefn") + QStringLiteral(", ") + function("aggserialfn") + QStringLiteral(", ") +
                      function("aggdeserialfn") + QStringLiteral(", ") + function("aggmtransfn") +
                      QStringLiteral(", CASE WHEN a.aggmtranstype <> 0 THEN format_type(a.aggmtranstype, NULL) END, "
                                     "a.aggmtransspace::text, ") +
                      function("aggminvtransfn") + QStringLiteral(", ") + function("aggmfinalfn") +
                      QStringLiteral(
                          ", a.aggmfinalextra::text, a.aggmfinalmodify::text, a.agginitval, a.aggminitval, CASE WHEN "
                          "a.aggsortop <> 0 THEN (SELECT 'OPERATOR(' || quote_ident(onp.nspname) || '.' || o.oprname "
                          "|| ')' FROM pg_operator o JOIN pg_namespace onp ON onp.oid = o.oprnamespace WHERE o.oid = "
                          "a.aggsortop) END, p.proparallel FROM pg_proc p JOIN pg_aggregate a ON a.aggfnoid = p.oid "
                          "WHERE p.oid = ?::oid"),
                  {oid})
            .value(0);
    if (row.isEmpty())
        return {};
    const auto isTrue = [](const QString &value) {
        return value == QLatin1String("t") || value == QLatin1String("true");
    };
    // The mode is written out whenever there is a final function, because the server's default
    // depends on the kind of aggregate: READ_ONLY for ordinary ones and READ_WRITE for ordered-set
    // ones. Leaving it out could change the behaviour of the copy.
    const auto modify = [](const QString &code) {
        return code == QLatin1String("s")   ? QStringLiteral("SHAREABLE")
               : code == QLatin1String("w") ? QStringLiteral("READ_WRITE")
                                            : QStringLiteral("READ_ONLY");
    };
    // CREATE AGGREGATE requires SFUNC and STYPE, so they are written without a test. A state size
    // of 0 means that the server uses its own estimate, and SSPACE is left out.
    QStringList options{QStringLiteral("SFUNC = ") + row.value(3), QStringLiteral("STYPE = ") + row.value(4)};
    if (row.value(5).toLongLong() > 0)
        options << QStringLiteral("SSPACE = ") + row.value(5);
    if (!row.value(6).isNull()) {
        options << QStringLiteral("FINALFUNC = ") + row.value(6);
        if (isTrue(row.value(7)))
            options << QStringLiteral("FINALFUNC_EXTRA");
        options << QStringLiteral("FINALFUNC_MODIFY = ") + modify(row.value(8));
    }
    if (!row.value(9).isNull())
        options << QStringLiteral("COMBINEFUNC = ") + row.value(9);
    if (!row.value(10).isNull())
        options << QStringLiteral("SERIALFUNC = ") + row.value(10);
    if (!row.value(11).isNull())
        options << QStringLiteral("DESERIALFUNC = ") + row.value(11);
    // A null initial value means that the state starts as NULL, which is expressed by leaving the
    // option out. An empty text is not null and is therefore still written.
    if (!row.value(19).isNull())
        options << QStringLiteral("INITCOND = ") + stringLiteral(row.value(19));
    // These options describe the moving-window form of the aggregate. PostgreSQL requires MSFUNC,
    // MINVFUNC and MSTYPE together, so one test on the first decides for all three, and the
    // further options are considered just inside this block.
    if (!row.value(12).isNull()) {
        options << QStringLiteral("MSFUNC = ") + row.value(12) << QStringLiteral("MINVFUNC = ") + row.value(15)
                << QStringLiteral("MSTYPE = ") + row.value(13);
        if (row.value(14).toLongLong() > 0)
            options << QStringLiteral("MSSPACE = ") + row.value(14);
        if (!row.value(16).isNull()) {
            options << QStringLiteral("MFINALFUNC = ") + row.value(16);
            if (isTrue(row.value(17)))
                options << QStringLiteral("MFINALFUNC_EXTRA");
            options << QStringLiteral("MFINALFUNC_MODIFY = ") + modify(row.value(18));
        }
        if (!row.value(20).isNull())
            options << QStringLiteral("MINITCOND = ") + stringLiteral(row.value(20));
    }
    if (!row.value(21).isNull())
        options << QStringLiteral("SORTOP = ") + row.value(21);
    // aggkind is h for a hypothetical-set aggregate. It has to be stated, because the argument
    // list looks the same as that of an ordinary ordered-set aggregate.
    if (row.value(2) == QLatin1String("h"))
        options << QStringLiteral("HYPOTHETICAL");
    // The remaining code, u, means unsafe, which is what CREATE AGGREGATE assumes when PARALLEL is
    // absent.
    const QString parallel = row.value(22);
    if (parallel == QLatin1String("s"))
        options << QStringLiteral("PARALLEL = SAFE");
    if (parallel == QLatin1String("r"))
        options << QStringLiteral("PARALLEL = RESTRICTED");
    // An aggregate without arguments must be declared with an asterisk, as in tally(*), because
    // CREATE AGGREGATE does not accept empty parentheses in this form.
    return QStringLiteral("CREATE AGGREGATE ") + qualify(schema, row.value(0)) + QLatin1Char('(') +
           (row.value(1).isEmpty() ? QStringLiteral("*") : row.value(1)) + QStringLiteral(") (\n    ") +
           options.join(QStringLiteral(",\n    ")) + QStringLiteral("\n);");
}

// Picks the extraction by object type, compared without regard to case or surrounding blanks. The
// catalogue is searched with owner, while view, sequence and aggregate names are written with the
// schema as given. An unknown type or an object that is not found leaves ddl null, and the last
// line then returns the text of notExtractedDdl instead.
QString PostgresDialect::extractObjectDdl(db::Connection &connection, const QString &schema, const QString &objectName,
                                          const QString &objectType) const {
    const QString kind = objectType.trimmed().toUpper();
    const QString owner = effectiveSchema(schema);
    QString ddl;
    if (kind == QLatin1String("VIEW") || kind == QLatin1String("MATERIALIZED VIEW") ||
        kind == QLatin1String("MATERIALIZED_VIEW") || kind == QLatin1String("MVIEW")) {
        ddl = extractViewDdl(connection, schema, objectName);
    } else if (kind == QLatin1String("SEQUENCE")) {
        ddl = extractSequenceDdl(connection, schema, objectName);
    } else if (kind == QLatin1String("TABLE")) {
        // With a blank schema the catalogue is read in "public" while the names stay unqualified. As the run
        // creates it: a large table's primary key comes with its indexes (extractIndexDdl).
        ddl = PostgresTableDefinition(*this, !schema.trimmed().isEmpty(), true).tableDdl(connection, owner, objectName);
    } else if (kind == QLatin1String("TRIGGER")) {
        // The name may come with or without its table. With a table, that table's trigger is
        // taken; without one, the filter is off and the first table by name that has such a
        // trigger wins. The table is bound twice because the condition has two placeholders for
        // it.
        const TriggerName trigger = TriggerName::parse(objectName);
        ddl = terminated(queryFirstValue(
            connection,
            QStringLiteral("SELECT pg_get_triggerdef(t.oid, true) FROM pg_trigger t JOIN pg_class c ON c.oid = "
                           "t.tgrelid JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = ? AND t.tgname "
                           "= ? AND (? = '' OR c.relname = ?) AND NOT t.tgisinternal ORDER BY c.relname LIMIT 1"),
            {owner, trigger.name(), tableOrEmpty(trigger), tableOrEmpty(trigger)}));
    } else if (kind == QLatin1String("ROUTINE") || kind == QLatin1String("PROCEDURE") ||
               kind == QLatin1String("FUNCTION")) {
        // pg_get_functiondef refuses aggregates: theirs is rebuilt from pg_aggregate.
        const QStringList row =
            queryRows(connection,
                      QStringLiteral("SELECT CASE WHEN a.aggfnoid IS NOT NULL THEN NULL ELSE pg_get_functiondef(p.oid) "
                                     "END, CASE WHEN a.aggfnoid IS NOT NULL THEN 'a' ELSE 'f' END, p.oid::text FROM "
                                     "pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace LEFT JOIN pg_aggregate a "
                                     "ON a.aggfnoid = p.oid WHERE n.nspname = ? AND (  (") +
                          ROUTINE_SIGNATURE + QStringLiteral(") = ? OR p.proname = ?) LIMIT 1"),
                      {owner, objectName, objectName})
                .value(0);
        // The second column says how to go on: a marks an aggregate, rebuilt from its oid, and f a
        // routine whose full definition is already in the first column. The query accepts a
        // signature or a bare name; for an overloaded bare name it takes whichever row the server
        // returns first, so a particular overload has to be asked for by signature. With no row,
        // terminated receives an empty text and returns null.
        ddl = row.value(1) == QLatin1String("a") ? extractAggregateDdl(connection, schema, row.value(2))
                                                 : terminated(row.value(0));
    }
    return ddl.isNull() ? notExtractedDdl(objectType, objectName) : ddl;
}

// A trigger definition merely names the function it calls, and that function must exist before
// CREATE TRIGGER can succeed; this returns the function's own definition. The trigger is looked up
// by the same table rule as in extractObjectDdl, but a miss comes back as null, without a
// substitute text.
QString PostgresDialect::extractTriggerFunctionDdl(db::Connection &connection, const QString &schema,
                                                   const QString &triggerName) const {
    const TriggerName trigger = TriggerName::parse(triggerName);
    return terminated(queryFirstValue(
        connection,
        QStringLiteral("SELECT pg_get_functiondef(t.tgfoid) FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                       "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = ? AND t.tgname = ? AND (? = '' "
                       "OR c.relname = ?) AND NOT t.tgisinternal AND t.tgfoid > 0 ORDER BY c.relname LIMIT 1"),
        {effectiveSchema(schema), trigger.name(), tableOrEmpty(trigger), tableOrEmpty(trigger)}));
}

// Maps each view or routine to the views and routines of the same schema that it needs. A view's
// dependencies are recorded on its rewrite rule, so uses replaces the rule with the view from
// ev_class before matching. If the view totals reads the view daily and calls tax(amount numeric),
// its entry holds those two names. PostgreSQL does not record calls inside a routine body kept as
// a string, so those do not show up here.
QHash<QString, QStringList> PostgresDialect::objectDependencies(db::Connection &connection,
                                                                const QString &schema) const {
    QHash<QString, QStringList> needs;
    const QList<QStringList> rows = queryRows(
        connection,
        QStringLiteral(
            "WITH objects AS (SELECT 'pg_class'::regclass AS classid, c.oid AS objid, c.relname::text AS name FROM "
            "pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = ? AND c.relkind IN ('v', 'm') "
            "UNION ALL SELECT 'pg_proc'::regclass, p.oid, ") +
            ROUTINE_SIGNATURE +
            QStringLiteral(
                " FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = ?), "
                "uses AS (SELECT CASE WHEN d.classid = 'pg_rewrite'::regclass THEN 'pg_class'::regclass ELSE d.classid "
                "END AS classid, COALESCE(r.ev_class, d.objid) AS objid, d.refclassid, d.refobjid FROM pg_depend d "
                "LEFT JOIN pg_rewrite r ON d.classid = 'pg_rewrite'::regclass AND r.oid = d.objid WHERE d.deptype = "
                "'n') SELECT DISTINCT a.name, b.name FROM uses u JOIN objects a ON a.classid = u.classid AND a.objid = "
                "u.objid JOIN objects b ON b.classid = u.refclassid AND b.objid = u.refobjid WHERE a.objid <> b.objid "
                "ORDER BY 1, 2"),
        {effectiveSchema(schema), effectiveSchema(schema)});
    // The query sorts by both names, so each list is in order and, being DISTINCT over names, free
    // of repeats. An object that needs nothing gets no entry.
    for (const QStringList &row : rows)
        needs[row.value(0)].append(row.value(1));
    return needs;
}

std::optional<QList<DatabaseDialect::IndexDefinition>>
PostgresDialect::extractIndexDdl(db::Connection &connection, const QString &schema, const QString &tableName) const {
    return PostgresTableDefinition(*this).indexes(connection, effectiveSchema(schema), tableName);
}

QList<DatabaseDialect::ForeignKey>
PostgresDialect::extractForeignKeys(db::Connection &connection, const QString &schema, const QString &tableName) const {
    return PostgresTableDefinition(*this).foreignKeys(connection, effectiveSchema(schema), tableName);
}

// Fetches the definitions and indexes of many tables by passing the whole list to
// PostgresTableDefinition, where extractObjectDdl and extractIndexDdl handle one table per call.
std::optional<DatabaseDialect::TableDefinitions>
PostgresDialect::extractTableDefinitions(db::Connection &connection, const QString &schema,
                                         const QStringList &tables) const {
    const QString owner = effectiveSchema(schema);
    TableDefinitions definitions;
    // As extractObjectDdl: with a blank schema the catalogue is read in "public" while the names stay unqualified.
    // A run creates a large plain table without its primary key and adds the key with the indexes, once the
    // rows are in.
    definitions.ddl =
        PostgresTableDefinition(*this, !schema.trimmed().isEmpty(), true).tableDdls(connection, owner, tables);
    // Indexes are read through an instance with default settings, as in extractIndexDdl, so both
    // routes write them in the same form.
    const PostgresTableDefinition qualifying(*this);
    definitions.indexes = qualifying.indexes(connection, owner, tables);
    return definitions;
}

std::optional<QHash<QString, QList<DatabaseDialect::ForeignKey>>>
PostgresDialect::extractForeignKeysOf(db::Connection &connection, const QString &schema,
                                      const QStringList &tables) const {
    // Takes the whole list in one call and returns the keys grouped in a hash, where
    // extractForeignKeys returns the plain list for one table.
    return PostgresTableDefinition(*this).foreignKeys(connection, effectiveSchema(schema), tables);
}

QList<PostgresTableDefinition::UserType> PostgresDialect::listUserTypes(db::Connection &connection,
                                                                        const QString &schema) const {
    // The flag is false for a blank schema, matching the table DDL: the types are read from
    // public, but their names stay unqualified.
    return PostgresTableDefinition(*this, !schema.trimmed().isEmpty()).userTypes(connection, effectiveSchema(schema));
}

} // namespace palvorenth
