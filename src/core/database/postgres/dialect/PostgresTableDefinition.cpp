/*
 * Rebuilds the DDL of PostgreSQL tables, their indexes, rules, foreign keys and a schema's user
 * types by querying the system catalogue. tableDdls() finds the tables' oids, fetches sequences,
 * columns and constraints for the whole batch, and hands each table's share to assembleDdl(),
 * which writes one script. indexes() supplies what follows the rows: larger primary keys, other
 * indexes, NOT VALID checks and rules. A key or check that assembleDdl() leaves out is expected
 * from indexes(), so their conditions must change together. Catalogue rows travel as lists of
 * texts read by position, which ties the column order of a SELECT to the code that consumes it.
 */
#include "database/postgres/dialect/PostgresTableDefinition.h"

#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/SqlType.h"
#include "db/Value.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace palvorenth {

namespace {

// Every row of a prepared catalogue query as texts, NULL as a null QString.
QList<QStringList> rowsOf(db::Connection &connection, const QString &sql, const QStringList &parameters) {
    // The statement is declared before its result set, so it is destroyed after it: the rows are
    // never left open on a statement that is already gone.
    const std::unique_ptr<db::PreparedStatement> statement = connection.prepareStatement(sql);
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        // JDBC-style parameters count from 1 while the list counts from 0: parameters[0] fills the
        // first question mark. The list must therefore follow the order of the question marks in
        // the SQL.
        statement->setString(static_cast<int>(i + 1), parameters[i]);
    }
    const std::unique_ptr<db::ResultSet> rows = statement->executeQuery();
    QList<QStringList> result;
    const int columns = rows->getColumnCount();
    while (rows->next()) {
        QStringList row;
        for (int column = 1; column <= columns; ++column) {
            const db::Value &value = rows->getValue(column);
            // The null QString matters to the callers: they test isNull() to decide whether a
            // clause such as DEFAULT, COLLATE or COMMENT is written at all. Turning NULL into
            // ordinary text here would make them write that clause with nothing behind it.
            row.append(value.isNull() ? QString() : value.toString());
        }
        result.append(row);
    }
    return result;
}

// Reads a JSON array of names as foreignKeys() gets it from array_to_json. JSON keeps names with
// commas, quotes or spaces apart, which a plain joined list could not. Text that is null or not a
// JSON array gives an empty list, since Qt then returns an empty document or array instead of
// failing.
QStringList jsonNames(const QString &json) {
    QStringList names;
    for (const QJsonValue &value : QJsonDocument::fromJson(json.toUtf8()).array()) {
        names.append(value.toString());
    }
    return names;
}

// The tables' oids and kinds, looked up by exact names (a text array), with their names first.
// From this size of the source table up, its primary key is built once the rows are in: below it, the key
// costs the load next to nothing and adding it later would cost a round trip of its own. The size is the one
// the catalogue holds (relpages, kept by VACUUM, ANALYZE and index builds): measuring the file would take a
// lock on the table, and wait behind whoever holds one.
#define KEY_AFTER_ROWS_MIN_BYTES "1048576"

// assembleDdl() reads these columns by position: 0 name, 1 oid, 2 kind, 3 persistence, 4 partition
// or not, 5 parents, 6 number of children, 7 comment, 8 partition key, 9 partition bound, 10 size
// flag. A new column belongs at the end, or the indexes there shift. With 8192-byte blocks, 128
// pages make 1048576 bytes and give Y, 127 pages make 1040384 and give N. The bigint casts are
// needed because 262144 such pages already exceed a 32-bit integer. Views and other kinds are
// filtered out, so asking for one yields no row.
const QString TABLE_QUERY = QStringLiteral(
    "SELECT c.relname, c.oid::text, c.relkind::text, c.relpersistence::text, "
    "CASE WHEN c.relispartition THEN 'Y' ELSE 'N' END, "
    "(SELECT string_agg(quote_ident(pn.nspname) || '.' || quote_ident(p.relname), ', ' ORDER BY i.inhseqno) "
    " FROM pg_catalog.pg_inherits i JOIN pg_catalog.pg_class p ON p.oid = i.inhparent "
    " JOIN pg_catalog.pg_namespace pn ON pn.oid = p.relnamespace WHERE i.inhrelid = c.oid), "
    "(SELECT count(*) FROM pg_catalog.pg_inherits i WHERE i.inhparent = c.oid)::text, "
    "quote_literal(pg_catalog.obj_description(c.oid, 'pg_class')), "
    "CASE WHEN c.relkind = 'p' THEN pg_catalog.pg_get_partkeydef(c.oid) END, "
    "pg_catalog.pg_get_expr(c.relpartbound, c.oid), "
    "CASE WHEN c.relpages::bigint * current_setting('block_size')::bigint >= " KEY_AFTER_ROWS_MIN_BYTES
    " THEN 'Y' ELSE 'N' END "
    "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
    "WHERE n.nspname = ? AND c.relname = ANY(?::text[]) AND c.relkind IN ('r', 'p')");

// A text array literal of the names, each quoted so that no character of a name means anything to the
// array syntax; it travels as a bound parameter.
QString arrayLiteral(const QStringList &items) {
    // An empty list becomes {}, which = ANY() matches with nothing, so the queries return no rows
    // instead of failing. Quoting also keeps a table called null a name: unquoted, the array
    // syntax would read it as NULL.
    QStringList quoted;
    for (QString item : items) {
        // Backslashes have to be doubled before quotes are escaped. The other way round, the
        // backslash just put before a quote would be doubled too, and the quote would end the
        // element early. The name a"b\c comes out as "a\"b\\c".
        item.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        item.replace(QLatin1Char('"'), QStringLiteral("\\\""));
        quoted.append(QLatin1Char('"') + item + QLatin1Char('"'));
    }
    return QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}');
}

// The rows of a query whose first column names the table (or oid) they belong to, by that column, the
// rest of each row in the query's order.
QHash<QString, QList<QStringList>> grouped(const QList<QStringList> &rows) {
    // The leading column is cut off, so positions in a grouped row are one lower than in its
    // SELECT: the column query's attname is its second column but value(0) of the row. Appending
    // keeps the ORDER BY within a group, which column order and constraint order rely on; the hash
    // itself has no order between groups.
    QHash<QString, QList<QStringList>> groups;
    for (const QStringList &row : rows)
        groups[row.value(0)].append(row.mid(1));
    return groups;
}

// Writes the options from six consecutive values that begin at position first. The row holds the
// maximum before the minimum, hence first + 3 for MINVALUE and first + 2 for MAXVALUE. Values 1,
// 1, 100, 1, 1, N give START WITH 1 INCREMENT BY 1 MINVALUE 1 MAXVALUE 100 CACHE 1 NO CYCLE.
QString sequenceOptions(const QStringList &row, int first) {
    // start, increment, max, min, cache, cycle
    return QStringLiteral("START WITH %1 INCREMENT BY %2 MINVALUE %3 MAXVALUE %4 CACHE %5%6")
        .arg(row.value(first), row.value(first + 1), row.value(first + 3), row.value(first + 2), row.value(first + 4),
             row.value(first + 5) == QLatin1String("Y") ? QStringLiteral(" CYCLE") : QStringLiteral(" NO CYCLE"));
}

// Makes an SQL string literal of a text by doubling its single quotes. sequenceStatements() needs
// it because setval() takes the sequence as a string that itself holds an already quoted
// identifier, so a name with an apostrophe has to survive both levels: "s"."it's" becomes
// '"s"."it''s"'.
QString stringLiteral(const QString &text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

} // namespace

// Splits a table's sequences over three places. The returned text has to run before CREATE TABLE,
// because a serial column's default calls nextval() on a sequence that must exist by then. What is
// appended to afterTable needs the table: OWNED BY names its column, and an identity sequence
// comes into being with the table. identityOptions, keyed by the unquoted column name, goes into
// the column's own line in assembleDdl(). Row positions: 0 column, 1 dependency type, 2 schema, 3
// sequence, 4 data type, 5 to 10 options, 11 last value.
QString PostgresTableDefinition::sequenceStatements(const QList<QStringList> &rows, const QString &schema,
                                                    const QString &table, QString &afterTable,
                                                    QHash<QString, QString> &identityOptions) const {
    QString before;
    for (const QStringList &row : rows) {
        // A sequence in another schema stays there: only the table's own schema is moved by the copy.
        const QString sequence =
            row.value(2) == schema ? qualified(schema, row.value(3)) : m_dialect.qualify(row.value(2), row.value(3));
        // An identity column creates its sequence itself, so a CREATE SEQUENCE here would collide
        // with it. Naming the sequence in the options keeps the source's name, which the setval()
        // below depends on.
        if (row.value(1) == QLatin1String("i")) {
            identityOptions.insert(row.value(0), QStringLiteral("SEQUENCE NAME ") + sequence + QLatin1Char(' ') +
                                                     sequenceOptions(row, 5));
        } else {
            // IF NOT EXISTS leaves a sequence that is already there with its own options; the
            // OWNED BY and setval() statements still apply to it.
            before += QStringLiteral("CREATE SEQUENCE IF NOT EXISTS ") + sequence + QStringLiteral(" AS ") +
                      row.value(4) + QLatin1Char(' ') + sequenceOptions(row, 5) + QStringLiteral(";\n");
            afterTable += QStringLiteral("ALTER SEQUENCE ") + sequence + QStringLiteral(" OWNED BY ") +
                          qualified(schema, table) + QLatin1Char('.') + m_dialect.quoteIdentifier(row.value(0)) +
                          QStringLiteral(";\n");
        }
        // The last value is NULL when the sequence has handed out nothing yet or when the role may
        // not read it; no setval() is written then and the sequence begins at its START value.
        // With a value, the true argument marks it as used: after setval(..., 41, true) an
        // increment of 1 makes the next value 42.
        if (!row.value(11).isNull()) {
            // The copied rows carry their key values, so the sequence continues where the source's stands.
            afterTable += QStringLiteral("SELECT pg_catalog.setval(") + stringLiteral(sequence) + QStringLiteral(", ") +
                          row.value(11) + QStringLiteral(", true);\n");
        }
    }
    return before;
}

QString PostgresTableDefinition::tableDdl(db::Connection &connection, const QString &schema,
                                          const QString &table) const {
    // A name that matches no ordinary or partitioned table of the schema is not in the hash, so
    // the caller gets a null string and no error.
    return tableDdls(connection, schema, {table}).value(table);
}

QHash<QString, QString> PostgresTableDefinition::tableDdls(db::Connection &connection, const QString &schema,
                                                           const QStringList &tables) const {
    // One query per kind for all the tables, each row led by the oid of the table it belongs to.
    QStringList oids;
    // The info rows are kept in a list next to the oids because the queries below are bound by
    // oid, while the result is keyed by table name: info carries both and joins the two.
    QList<QStringList> infos;
    for (const QStringList &row : rowsOf(connection, TABLE_QUERY, {schema, arrayLiteral(tables)})) {
        oids.append(row.value(1));
        infos.append(row);
    }
    QHash<QString, QString> result;
    // With no table found, the three catalogue queries below would only be asked about an empty
    // array, so the round trips are saved. Requested names that were not found are simply absent
    // from the result.
    if (oids.isEmpty())
        return result;
    // The oids need none of the quoting of arrayLiteral(): they come from the catalogue as plain
    // digits, giving for example {16384,16390}.
    const QString oidArray = QLatin1Char('{') + oids.join(QLatin1Char(',')) + QLatin1Char('}');

    // Sequences owned by a column: 'a' for serial columns (a sequence of their own), 'i' for identity.
    const QHash<QString, QList<QStringList>> sequences = grouped(rowsOf(
        connection,
        QStringLiteral(
            "SELECT d.refobjid::text, a.attname, d.deptype::text, sn.nspname, s.relname, "
            "pg_catalog.format_type(q.seqtypid, NULL), q.seqstart::text, q.seqincrement::text, q.seqmax::text, "
            "q.seqmin::text, q.seqcache::text, CASE WHEN q.seqcycle THEN 'Y' ELSE 'N' END, "
            // Only these sequences' values: the pg_sequences view would lock every sequence of the database
            // for as long as the reading transaction lasts.
            "CASE WHEN pg_catalog.has_sequence_privilege(s.oid, 'SELECT,USAGE') "
            "THEN pg_catalog.pg_sequence_last_value(s.oid)::text END "
            "FROM pg_catalog.pg_depend d JOIN pg_catalog.pg_class s ON s.oid = d.objid AND s.relkind = 'S' "
            "JOIN pg_catalog.pg_namespace sn ON sn.oid = s.relnamespace "
            "JOIN pg_catalog.pg_sequence q ON q.seqrelid = s.oid "
            "JOIN pg_catalog.pg_attribute a ON a.attrelid = d.refobjid AND a.attnum = d.refobjsubid "
            "WHERE d.classid = 'pg_catalog.pg_class'::regclass AND d.refclassid = 'pg_catalog.pg_class'::regclass "
            "AND d.refobjid = ANY(?::oid[]) AND d.deptype IN ('a', 'i') ORDER BY d.refobjid, s.relname"),
        {oidArray}));
    // After grouping, the positions are 0 name, 1 type, 2 not null, 3 default or generating
    // expression, 4 identity, 5 generated, 6 collation, 7 comment, 8 local. The collation is
    // filled only where it differs from the type's own, so ordinary text columns get no COLLATE.
    // Dropped columns stay in pg_attribute and system columns have negative numbers, hence both
    // filters; ordering by attnum keeps the source's column order.
    const QHash<QString, QList<QStringList>> columns = grouped(rowsOf(
        connection,
        QStringLiteral(
            "SELECT a.attrelid::text, a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod), "
            "CASE WHEN a.attnotnull THEN 'Y' ELSE 'N' END, pg_catalog.pg_get_expr(d.adbin, d.adrelid), "
            "a.attidentity::text, a.attgenerated::text, "
            "CASE WHEN a.attcollation <> 0 AND a.attcollation <> t.typcollation "
            "THEN quote_ident(cn.nspname) || '.' || quote_ident(co.collname) END, "
            "quote_literal(pg_catalog.col_description(a.attrelid, a.attnum)), "
            "CASE WHEN a.attislocal THEN 'Y' ELSE 'N' END "
            "FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_type t ON t.oid = a.atttypid "
            "LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
            "LEFT JOIN pg_catalog.pg_collation co ON co.oid = a.attcollation "
            "LEFT JOIN pg_catalog.pg_namespace cn ON cn.oid = co.collnamespace "
            "WHERE a.attrelid = ANY(?::oid[]) AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attrelid, a.attnum"),
        {oidArray}));
    // Constraints other than foreign keys, under their own names; a CHECK left unvalidated on the source
    // is added after the rows instead (indexes()).
    const QHash<QString, QList<QStringList>> constraints = grouped(rowsOf(
        connection,
        QStringLiteral("SELECT conrelid::text, conname, contype::text, pg_catalog.pg_get_constraintdef(oid), "
                       "CASE WHEN convalidated THEN 'Y' ELSE 'N' END, "
                       "quote_literal(pg_catalog.obj_description(oid, 'pg_constraint')) "
                       "FROM pg_catalog.pg_constraint WHERE conrelid = ANY(?::oid[]) "
                       "AND contype IN ('p', 'u', 'x', 'c') AND conislocal "
                       "ORDER BY conrelid, CASE contype WHEN 'p' THEN 0 WHEN 'u' THEN 1 WHEN 'x' THEN 2 ELSE 3 END, "
                       "conname"),
        {oidArray}));
    // value() gives an empty list for an oid without an entry, so a table without sequences or
    // constraints needs no case of its own.
    for (const QStringList &info : std::as_const(infos)) {
        const QString &oid = info.value(1);
        result.insert(info.value(0),
                      assembleDdl(schema, info, sequences.value(oid), columns.value(oid), constraints.value(oid)));
    }
    return result;
}

// Puts one table's script together in an order its statements depend on: sequences, CREATE TABLE,
// a partition's constraints, comments, then sequence ownership and positions. Everything comes
// from the rows passed in; no query runs here. Constraint rows hold 0 name, 1 type, 2 definition,
// 3 validated, 4 comment.
QString PostgresTableDefinition::assembleDdl(const QString &schema, const QStringList &info,
                                             const QList<QStringList> &sequenceRows, const QList<QStringList> &columns,
                                             const QList<QStringList> &constraints) const {
    const QString &table = info.value(0);
    const QString name = qualified(schema, table);
    QString afterTable;
    QHash<QString, QString> identityOptions;
    QString ddl = sequenceStatements(sequenceRows, schema, table, afterTable, identityOptions);

    // A partition takes its columns from its parent; an inheriting child lists only the columns of its own.
    const bool partition = info.value(4) == QLatin1String("Y");
    // For a partition this is its one parent. For plain inheritance it may list several, ordered
    // by inhseqno because the order of parents decides the order of the merged columns. Without a
    // parent string_agg returns NULL, and isEmpty() holds.
    const QString parents = info.value(5);
    QStringList lines;
    QString comments;
    for (const QStringList &column : columns) {
        const QString columnName = m_dialect.quoteIdentifier(column.value(0));
        // Collected before the skip below, so a column that a partition or child takes from its
        // parent still gets the comment it has on this table. The text is already a quoted literal
        // from quote_literal(), which also gives NULL for a missing comment, and so must not be
        // quoted again.
        if (!column.value(7).isNull()) {
            comments += QStringLiteral("COMMENT ON COLUMN ") + name + QLatin1Char('.') + columnName +
                        QStringLiteral(" IS ") + column.value(7) + QStringLiteral(";\n");
        }
        if (partition || (!parents.isEmpty() && column.value(8) == QLatin1String("N")))
            continue;
        QString line = QStringLiteral("    ") + columnName + QLatin1Char(' ') + column.value(1);
        if (!column.value(6).isNull())
            line += QStringLiteral(" COLLATE ") + column.value(6);
        const QString identity = column.value(4);
        // The catalogue keeps a generating expression in the same place as a default, so the
        // generated mark has to be tested first. Otherwise a stored column price * 2 would be
        // written as DEFAULT (price * 2), which PostgreSQL rejects because a default cannot refer
        // to another column.
        if (column.value(5) == QLatin1String("s")) {
            line += QStringLiteral(" GENERATED ALWAYS AS (") + column.value(3) + QStringLiteral(") STORED");
        } else if (!column.value(3).isNull()) {
            line += QStringLiteral(" DEFAULT ") + column.value(3);
        }
        if (column.value(2) == QLatin1String("Y"))
            line += QStringLiteral(" NOT NULL");
        if (identity == QLatin1String("a") || identity == QLatin1String("d")) {
            line += identity == QLatin1String("a") ? QStringLiteral(" GENERATED ALWAYS AS IDENTITY")
                                                   : QStringLiteral(" GENERATED BY DEFAULT AS IDENTITY");
            // Looked up by the raw name, as sequenceStatements() stored it, not by the quoted
            // columnName. Where no sequence row was found the column stays an identity with the
            // server's default options.
            const QString options = identityOptions.value(column.value(0));
            if (!options.isEmpty())
                line += QStringLiteral(" (") + options + QLatin1Char(')');
        }
        lines.append(line);
    }

    // A plain table's primary key can wait for the rows (see indexes()).
    const bool keyAfterRows = m_primaryKeyAfterRows && info.value(2) == QLatin1String("r") && !partition &&
                              parents.isEmpty() && info.value(6) == QLatin1String("0") &&
                              info.value(10) == QLatin1String("Y");
    // PARTITION OF is written here without a list of columns and constraints, so a partition's own
    // constraints cannot go into lines; they become ALTER TABLE statements placed right after the
    // CREATE TABLE. Those inherited from the parent are not among the rows, as the query asks for
    // conislocal.
    QString partitionConstraints;
    for (const QStringList &constraint : constraints) {
        // A CHECK the source keeps NOT VALID holds rows that break it: it comes after the rows, with the
        // indexes (see indexes()).
        if (constraint.value(3) == QLatin1String("N"))
            continue;
        // The tests behind keyAfterRows mirror the first query of indexes(): an ordinary table, no
        // partition, no parents, no children, and the same size limit. Widening them here alone
        // would leave a key in neither script. The skip also passes over the constraint's comment,
        // which would fail while the constraint does not exist; indexes() writes it with the key.
        if (keyAfterRows && constraint.value(1) == QLatin1String("p"))
            continue;
        const QString clause = QStringLiteral("CONSTRAINT ") + m_dialect.quoteIdentifier(constraint.value(0)) +
                               QLatin1Char(' ') + constraint.value(2);
        if (partition) {
            partitionConstraints +=
                QStringLiteral("ALTER TABLE ") + name + QStringLiteral(" ADD ") + clause + QStringLiteral(";\n");
        } else {
            lines.append(QStringLiteral("    ") + clause);
        }
        if (!constraint.value(4).isNull()) {
            comments += QStringLiteral("COMMENT ON CONSTRAINT ") + m_dialect.quoteIdentifier(constraint.value(0)) +
                        QStringLiteral(" ON ") + name + QStringLiteral(" IS ") + constraint.value(4) +
                        QStringLiteral(";\n");
        }
    }

    ddl += QStringLiteral("CREATE ") + (info.value(3) == QLatin1String("u") ? QStringLiteral("UNLOGGED ") : QString()) +
           QStringLiteral("TABLE ") + name;
    // The bound is ready text from the catalogue, such as FOR VALUES FROM (1) TO (100) or DEFAULT,
    // and follows the parent directly. The parent must exist before this statement runs.
    if (partition) {
        ddl += QStringLiteral(" PARTITION OF ") + parents + QLatin1Char(' ') + info.value(9);
    } else {
        // A child that adds no column or constraint of its own leaves lines empty. The parentheses
        // are written all the same, because CREATE TABLE requires them before INHERITS even with
        // nothing inside.
        ddl += QStringLiteral(" (\n") + lines.join(QStringLiteral(",\n")) + QStringLiteral("\n)");
        if (!parents.isEmpty())
            ddl += QStringLiteral(" INHERITS (") + parents + QLatin1Char(')');
    }
    // Stands outside the branch above because a partition can itself be partitioned: it then
    // carries both PARTITION OF with its bound and PARTITION BY with a key such as RANGE (day).
    if (!info.value(8).isNull())
        ddl += QStringLiteral(" PARTITION BY ") + info.value(8);
    ddl += QStringLiteral(";\n") + partitionConstraints;
    if (!info.value(7).isNull()) {
        ddl +=
            QStringLiteral("COMMENT ON TABLE ") + name + QStringLiteral(" IS ") + info.value(7) + QStringLiteral(";\n");
    }
    // Comments on constraints may refer to those added through partitionConstraints, so they
    // follow them. afterTable comes last, when the table and its identity sequences exist.
    ddl += comments + afterTable;
    return ddl.trimmed();
}

QList<DatabaseDialect::IndexDefinition>
PostgresTableDefinition::indexes(db::Connection &connection, const QString &schema, const QString &table) const {
    // The inner braces around table matter: they pass a list of one name and so pick the batch
    // overload. A table with nothing to add yields an empty list.
    return indexes(connection, schema, QStringList{table}).value(table);
}

QHash<QString, QList<DatabaseDialect::IndexDefinition>>
PostgresTableDefinition::indexes(db::Connection &connection, const QString &schema, const QStringList &tables) const {
    // Each table's list is filled in a fixed order: primary key, indexes, NOT VALID checks, rules.
    // Within a kind the entries are sorted by name. Tables without any entry have no key in the
    // hash.
    QHash<QString, QList<DatabaseDialect::IndexDefinition>> result;
    // The primary key of a plain table of some size, the same tables whose definition may leave it out. It is added
    // only where the table has none: one created with its key (or a generic definition with a key of its own) keeps it,
    // while rows that break the key fail the statement and name the key.
    const QList<QStringList> keys =
        rowsOf(connection,
               QStringLiteral("SELECT c.relname, k.conname, pg_catalog.pg_get_constraintdef(k.oid), "
                              "quote_literal(pg_catalog.obj_description(k.oid, 'pg_constraint')), "
                              "pg_catalog.pg_get_indexdef(k.conindid), CASE WHEN k.condeferrable THEN 'Y' ELSE 'N' END "
                              "FROM pg_catalog.pg_constraint k JOIN pg_catalog.pg_class c ON c.oid = k.conrelid "
                              "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                              "WHERE n.nspname = ? AND c.relname = ANY(?::text[]) AND k.contype = 'p' AND "
                              "c.relkind = 'r' AND NOT c.relispartition AND NOT EXISTS (SELECT 1 FROM "
                              "pg_catalog.pg_inherits i WHERE i.inhrelid = c.oid OR i.inhparent = c.oid) AND "
                              "c.relpages::bigint * current_setting('block_size')::bigint >= " KEY_AFTER_ROWS_MIN_BYTES
                              " ORDER BY c.relname"),
               {schema, arrayLiteral(tables)});
    // For an ordinary key the two statements read like CREATE UNIQUE INDEX t_pkey ON s.t USING
    // btree (id); ALTER TABLE s.t ADD CONSTRAINT t_pkey PRIMARY KEY USING INDEX t_pkey. The
    // constraint's name can stand for the index because PostgreSQL keeps a key and its index under
    // one name.
    for (const QStringList &row : keys) {
        const QString table = qualified(schema, row.value(0));
        const QString constraint = m_dialect.quoteIdentifier(row.value(1));
        // The key's index is built as a unique index first, which keeps out only writes, so the table's other
        // indexes can be built beside it; the key then takes it over. A deferrable key needs an index of its own
        // kind and is added as it is.
        const QString addKey = row.value(5) == QLatin1String("Y") || row.value(4).isEmpty()
                                   ? QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD CONSTRAINT ") +
                                         constraint + QLatin1Char(' ') + row.value(2)
                                   : row.value(4) + QStringLiteral("; ALTER TABLE ") + table +
                                         QStringLiteral(" ADD CONSTRAINT ") + constraint +
                                         QStringLiteral(" PRIMARY KEY USING INDEX ") + constraint;
        QString ddl = QStringLiteral("DO $palvorenth$ BEGIN ") + addKey +
                      QStringLiteral("; EXCEPTION WHEN invalid_table_definition THEN NULL; END $palvorenth$;");
        if (!row.value(3).isNull()) {
            ddl += QStringLiteral("\nCOMMENT ON CONSTRAINT ") + constraint + QStringLiteral(" ON ") + table +
                   QStringLiteral(" IS ") + row.value(3) + QLatin1Char(';');
        }
        result[row.value(0)].append({row.value(1), ddl});
    }
    // Indexes behind primary key, unique and exclusion constraints are left out, since the
    // constraint's own definition creates them. The contype filter is needed there: a foreign key
    // also records in conindid the index it relies on, and must not make a plain unique index
    // disappear from this list.
    const QList<QStringList> rows = rowsOf(
        connection,
        QStringLiteral("SELECT c.relname, ic.relname, pg_catalog.pg_get_indexdef(i.indexrelid), "
                       "quote_literal(pg_catalog.obj_description(i.indexrelid, 'pg_class')), "
                       "(SELECT quote_ident(pn.nspname) || '.' || quote_ident(pi.relname) FROM pg_catalog.pg_inherits "
                       "ii JOIN pg_catalog.pg_class pi ON pi.oid = ii.inhparent JOIN pg_catalog.pg_namespace pn ON "
                       "pn.oid = pi.relnamespace WHERE ii.inhrelid = i.indexrelid) "
                       "FROM pg_catalog.pg_index i JOIN pg_catalog.pg_class ic ON ic.oid = i.indexrelid "
                       "JOIN pg_catalog.pg_class c ON c.oid = i.indrelid "
                       "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                       "WHERE n.nspname = ? AND c.relname = ANY(?::text[]) AND NOT EXISTS (SELECT 1 FROM "
                       "pg_catalog.pg_constraint k WHERE k.conindid = i.indexrelid AND k.conrelid = i.indrelid AND "
                       "k.contype IN ('p', 'u', 'x')) ORDER BY c.relname, ic.relname"),
        {schema, arrayLiteral(tables)});
    for (const QStringList &row : rows) {
        QString ddl = row.value(2) + QLatin1Char(';');
        // A partition's part of its parent's partitioned index is attached to it, as on the source.
        if (!row.value(4).isNull()) {
            // The parent's index has to exist when this runs, so the parent table's definitions
            // must be applied before those of its partitions.
            ddl += QStringLiteral("\nALTER INDEX ") + row.value(4) + QStringLiteral(" ATTACH PARTITION ") +
                   qualified(schema, row.value(1)) + QLatin1Char(';');
        }
        if (!row.value(3).isNull()) {
            ddl += QStringLiteral("\nCOMMENT ON INDEX ") + qualified(schema, row.value(1)) + QStringLiteral(" IS ") +
                   row.value(3) + QLatin1Char(';');
        }
        // A plain index keeps out only writes: other plain indexes of the table can be built at the same time.
        result[row.value(0)].append({row.value(1), ddl, row.value(4).isNull()});
    }
    // CHECK constraints the source keeps NOT VALID: added once the rows are in, NOT VALID as there, since
    // the rows may break them; left alone where the target already has one of that name.
    const QList<QStringList> checks = rowsOf(
        connection,
        QStringLiteral("SELECT c.relname, k.conname, pg_catalog.pg_get_constraintdef(k.oid), "
                       "quote_literal(pg_catalog.obj_description(k.oid, 'pg_constraint')) "
                       "FROM pg_catalog.pg_constraint k JOIN pg_catalog.pg_class c ON c.oid = k.conrelid "
                       "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                       "WHERE n.nspname = ? AND c.relname = ANY(?::text[]) AND k.contype = 'c' AND k.conislocal AND "
                       "NOT k.convalidated ORDER BY c.relname, k.conname"),
        {schema, arrayLiteral(tables)});
    for (const QStringList &row : checks) {
        const QString table = qualified(schema, row.value(0));
        const QString constraint = m_dialect.quoteIdentifier(row.value(1));
        // pg_get_constraintdef() writes NOT VALID itself for an unvalidated constraint, so nothing
        // is appended here. The body is quoted with a named dollar tag, because a CHECK expression
        // may hold single quotes of its own. An existing constraint of that name raises
        // duplicate_object, which ends the block quietly.
        QString ddl = QStringLiteral("DO $palvorenth$ BEGIN ALTER TABLE ") + table +
                      QStringLiteral(" ADD CONSTRAINT ") + constraint + QLatin1Char(' ') + row.value(2) +
                      QStringLiteral("; EXCEPTION WHEN duplicate_object THEN NULL; END $palvorenth$;");
        // Outside the DO block on purpose of effect: the comment is also set where the constraint
        // was already there.
        if (!row.value(3).isNull()) {
            ddl += QStringLiteral("\nCOMMENT ON CONSTRAINT ") + constraint + QStringLiteral(" ON ") + table +
                   QStringLiteral(" IS ") + row.value(3) + QLatin1Char(';');
        }
        result[row.value(0)].append({row.value(1), ddl});
    }
    // The table's rules (a view's own _RETURN rule is part of the view), each replacing one of its name.
    const QList<QStringList> rules =
        rowsOf(connection,
               QStringLiteral("SELECT c.relname, r.rulename, pg_catalog.pg_get_ruledef(r.oid), r.ev_enabled::text "
                              "FROM pg_catalog.pg_rewrite r JOIN pg_catalog.pg_class c ON c.oid = r.ev_class "
                              "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                              "WHERE n.nspname = ? AND c.relname = ANY(?::text[]) AND r.rulename <> '_RETURN' "
                              "ORDER BY c.relname, r.rulename"),
               {schema, arrayLiteral(tables)});
    // A rule belongs behind the rows: one already in place would rewrite INSERT statements that
    // fill the table.
    for (const QStringList &row : rules) {
        static const QRegularExpression CREATE_RULE(QStringLiteral("^CREATE RULE\\b"));
        QString ddl = row.value(2).trimmed();
        // The pattern is anchored, hence the trimming before it, so only the leading words change
        // and the same words inside the rule's action or a string stay untouched. CREATE RULE r AS
        // ON INSERT becomes CREATE OR REPLACE RULE r AS ON INSERT.
        ddl.replace(CREATE_RULE, QStringLiteral("CREATE OR REPLACE RULE"));
        if (!ddl.endsWith(QLatin1Char(';')))
            ddl += QLatin1Char(';');
        // A new rule starts in the ordinary enabled state, so that state maps to a null string and
        // no ALTER TABLE is written; the other three have to be set after the rule exists.
        const QString state = row.value(3) == QLatin1String("D")   ? QStringLiteral("DISABLE RULE")
                              : row.value(3) == QLatin1String("A") ? QStringLiteral("ENABLE ALWAYS RULE")
                              : row.value(3) == QLatin1String("R") ? QStringLiteral("ENABLE REPLICA RULE")
                                                                   : QString();
        if (!state.isEmpty()) {
            ddl += QStringLiteral("\nALTER TABLE ") + qualified(schema, row.value(0)) + QLatin1Char(' ') + state +
                   QLatin1Char(' ') + m_dialect.quoteIdentifier(row.value(1)) + QLatin1Char(';');
        }
        result[row.value(0)].append({row.value(1), ddl});
    }
    return result;
}

// Gives code outside this unit the same array quoting the queries here use for their text[]
// parameters.
QString PostgresTableDefinition::textArray(const QStringList &names) {
    return arrayLiteral(names);
}

QList<DatabaseDialect::ForeignKey>
PostgresTableDefinition::foreignKeys(db::Connection &connection, const QString &schema, const QString &table) const {
    return foreignKeys(connection, schema, QStringList{table}).value(table);
}

QHash<QString, QList<DatabaseDialect::ForeignKey>>
PostgresTableDefinition::foreignKeys(db::Connection &connection, const QString &schema,
                                     const QStringList &tables) const {
    QHash<QString, QList<DatabaseDialect::ForeignKey>> result;
    // Column numbers are resolved to names with their place in conkey and confkey kept by WITH
    // ORDINALITY. Ordering by attnum instead would break the pairing: for FOREIGN KEY (b, a)
    // REFERENCES p (x, y) the lists must be b, a and x, y, so that entry i of one refers to entry
    // i of the other. The parent is reported with its own schema and need not be among the
    // requested tables.
    const QList<QStringList> rows = rowsOf(
        connection,
        QStringLiteral(
            "SELECT c.relname, k.conname, pn.nspname, pc.relname, pg_catalog.pg_get_constraintdef(k.oid), "
            "CASE WHEN k.convalidated THEN 'Y' ELSE 'N' END, "
            "(SELECT array_to_json(array_agg(a.attname ORDER BY u.ord))::text FROM unnest(k.conkey) WITH ORDINALITY "
            " u(num, ord) JOIN pg_catalog.pg_attribute a ON a.attrelid = k.conrelid AND a.attnum = u.num), "
            "(SELECT array_to_json(array_agg(a.attname ORDER BY u.ord))::text FROM unnest(k.confkey) WITH ORDINALITY "
            " u(num, ord) JOIN pg_catalog.pg_attribute a ON a.attrelid = k.confrelid AND a.attnum = u.num) "
            "FROM pg_catalog.pg_constraint k JOIN pg_catalog.pg_class c ON c.oid = k.conrelid "
            "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
            "JOIN pg_catalog.pg_class pc ON pc.oid = k.confrelid "
            "JOIN pg_catalog.pg_namespace pn ON pn.oid = pc.relnamespace "
            "WHERE k.contype = 'f' AND k.conislocal AND n.nspname = ? AND c.relname = ANY(?::text[]) "
            "ORDER BY c.relname, k.conname"),
        {schema, arrayLiteral(tables)});
    for (const QStringList &row : rows) {
        DatabaseDialect::ForeignKey key;
        key.childTable = row.value(0);
        key.name = row.value(1);
        key.parentSchema = row.value(2);
        key.parentTable = row.value(3);
        key.definition = row.value(4);
        // For a key that is not validated the definition text already ends in NOT VALID; the flag
        // tells the caller so without parsing it.
        key.validated = row.value(5) == QLatin1String("Y");
        key.childColumns = jsonNames(row.value(6));
        key.parentColumns = jsonNames(row.value(7));
        result[key.childTable].append(key);
    }
    return result;
}

// Lists the schema's enums, then domains, then composite types, each group by oid, which usually
// follows the order of creation. An entry holds the name, a kind letter (e, d or c) and a CREATE
// statement without a closing semicolon, unlike the scripts from indexes().
QList<PostgresTableDefinition::UserType> PostgresTableDefinition::userTypes(db::Connection &connection,
                                                                            const QString &schema) const {
    QList<UserType> types;
    for (const QStringList &row : rowsOf(
             connection,
             QStringLiteral("SELECT t.typname, string_agg(quote_literal(e.enumlabel), ', ' ORDER BY e.enumsortorder) "
                            "FROM pg_catalog.pg_type t JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace "
                            "JOIN pg_catalog.pg_enum e ON e.enumtypid = t.oid WHERE n.nspname = ? "
                            "GROUP BY t.oid, t.typname ORDER BY t.oid"),
             {schema})) {
        // The labels arrive quoted and in enumsortorder, which is the order PostgreSQL compares
        // them by: sad, ok, happy give AS ENUM ('sad', 'ok', 'happy'), with sad the smallest.
        types.append({row.value(0), QLatin1Char('e'),
                      QStringLiteral("CREATE TYPE ") + qualified(schema, row.value(0)) + QStringLiteral(" AS ENUM (") +
                          row.value(1) + QLatin1Char(')')});
    }
    for (const QStringList &row :
         rowsOf(connection,
                QStringLiteral(
                    "SELECT t.typname, pg_catalog.format_type(t.typbasetype, t.typtypmod), "
                    "CASE WHEN t.typcollation <> 0 AND t.typcollation <> b.typcollation "
                    "THEN quote_ident(cn.nspname) || '.' || quote_ident(co.collname) END, t.typdefault, "
                    "CASE WHEN t.typnotnull THEN 'Y' ELSE 'N' END, "
                    "(SELECT string_agg('CONSTRAINT ' || quote_ident(k.conname) || ' ' || "
                    " pg_catalog.pg_get_constraintdef(k.oid), ' ' ORDER BY k.conname) FROM pg_catalog.pg_constraint k "
                    " WHERE k.contypid = t.oid AND k.contype = 'c') "
                    "FROM pg_catalog.pg_type t JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace "
                    "JOIN pg_catalog.pg_type b ON b.oid = t.typbasetype "
                    "LEFT JOIN pg_catalog.pg_collation co ON co.oid = t.typcollation "
                    "LEFT JOIN pg_catalog.pg_namespace cn ON cn.oid = co.collnamespace "
                    "WHERE t.typtype = 'd' AND n.nspname = ? ORDER BY t.oid"),
                {schema})) {
        // The parts are added only where the catalogue has them. A domain's checks come as one
        // text, each with its CONSTRAINT name and joined by spaces, since CREATE DOMAIN takes them
        // one after another without commas.
        QString ddl =
            QStringLiteral("CREATE DOMAIN ") + qualified(schema, row.value(0)) + QStringLiteral(" AS ") + row.value(1);
        if (!row.value(2).isNull())
            ddl += QStringLiteral(" COLLATE ") + row.value(2);
        if (!row.value(3).isNull())
            ddl += QStringLiteral(" DEFAULT ") + row.value(3);
        if (row.value(4) == QLatin1String("Y"))
            ddl += QStringLiteral(" NOT NULL");
        if (!row.value(5).isNull())
            ddl += QLatin1Char(' ') + row.value(5);
        types.append({row.value(0), QLatin1Char('d'), ddl});
    }
    // Every table also has a composite type for its rows. The join on relkind 'c' keeps only the
    // free-standing ones, so that no CREATE TYPE is written under the name of a table.
    for (const QStringList &row :
         rowsOf(connection,
                QStringLiteral(
                    "SELECT t.typname, string_agg(quote_ident(a.attname) || ' ' || "
                    "pg_catalog.format_type(a.atttypid, a.atttypmod) || CASE WHEN a.attcollation <> 0 AND "
                    "a.attcollation <> at.typcollation THEN ' COLLATE ' || quote_ident(cn.nspname) || '.' || "
                    "quote_ident(co.collname) ELSE '' END, ', ' ORDER BY a.attnum) "
                    "FROM pg_catalog.pg_type t JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace "
                    "JOIN pg_catalog.pg_class c ON c.oid = t.typrelid AND c.relkind = 'c' "
                    "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
                    "JOIN pg_catalog.pg_type at ON at.oid = a.atttypid "
                    "LEFT JOIN pg_catalog.pg_collation co ON co.oid = a.attcollation "
                    "LEFT JOIN pg_catalog.pg_namespace cn ON cn.oid = co.collnamespace "
                    "WHERE t.typtype = 'c' AND n.nspname = ? GROUP BY t.oid, t.typname ORDER BY t.oid"),
                {schema})) {
        types.append({row.value(0), QLatin1Char('c'),
                      QStringLiteral("CREATE TYPE ") + qualified(schema, row.value(0)) + QStringLiteral(" AS (") +
                          row.value(1) + QLatin1Char(')')});
    }
    return types;
}

} // namespace palvorenth
