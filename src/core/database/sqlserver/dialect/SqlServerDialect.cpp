/*
 * Supplies the SQL Server side of the dialect: quoting, catalogue queries, drop and truncate
 * statements, column types, and the switching of constraints and triggers around a load. The
 * listing methods build their query through one helper that adds the schema filter when a schema
 * is given, and the plain name lists are taken from the detailed ones. Constraints and triggers
 * can be switched in two ways, from a plan that looks at what is enabled now, or with blanket
 * statements for whole tables. The dialect keeps no state of its own here; callers pass in the
 * connection.
 */
#include "database/sqlserver/dialect/SqlServerDialect.h"

#include <QSet>
#include <algorithm>

namespace palvorenth {

namespace {

// The query's text with the schema filter piece in place when the schema is given, and its parameters.
struct FilteredQuery {
    QString sql;
    QStringList parameters;
};

// The pieces are joined as they are, so each must bring its own spaces, and the filter must hold
// exactly one placeholder for the one parameter. For listSequences, schema " dbo " gives "...
// WHERE s.name = ? ORDER BY seq.name" with "dbo" bound, and a blank schema gives the same text
// without the WHERE and binds nothing.
FilteredQuery filtered(const QString &head, const QString &filter, const QString &tail, const QString &schema) {
    const QString trimmed = schema.trimmed();
    if (trimmed.isEmpty()) {
        return {head + tail, {}};
    }
    return {head + filter + tail, {trimmed}};
}

} // namespace

SqlServerDialect::SqlServerDialect() : BaseDialect("palvorenth.dialect.SqlServerDialect") {}

QString SqlServerDialect::quoteIdentifier(const QString &identifier) const {
    // A null name gives empty text instead of a pair of brackets.
    if (identifier.isNull()) {
        return QStringLiteral("");
    }
    return wrapQuoted(identifier, QLatin1Char('['), QLatin1Char(']'));
}

DatabaseDialect::SchemaLocation SqlServerDialect::locateSchema(db::Connection &connection,
                                                               const QString &schema) const {
    // The server reports its own name, so the location does not depend on the address used to
    // connect. The value calls give empty strings when no row comes back.
    const QStringList row =
        queryRows(connection, QStringLiteral("SELECT @@SERVERNAME, DB_NAME(), SCHEMA_NAME()")).value(0);
    // Names are compared as the usual case-insensitive collations do.
    const QString name = schema.trimmed().isEmpty() ? row.value(2) : schema.trimmed();
    return {QStringLiteral("SQL Server %1").arg(row.value(0)), row.value(1).toLower(), name.toLower()};
}

bool SqlServerDialect::schemaExists(db::Connection &connection, const QString &schema) const {
    // A blank schema stands for the user's default one, so there is no name to look up.
    if (schema.trimmed().isEmpty())
        return true;
    return !queryRows(connection, QStringLiteral("SELECT 1 FROM sys.schemas WHERE name = ?"), {schema.trimmed()})
                .isEmpty();
}

QString SqlServerDialect::getDropIndexSql(const QString &schema, const QString &indexName,
                                          const QString &tableName) const {
    // Index names are unique within a table, not within a schema, so the statement has to name the
    // table too.
    return QStringLiteral("DROP INDEX IF EXISTS ") + quoteIdentifier(indexName) + QStringLiteral(" ON ") +
           qualify(schema, tableName);
}

std::optional<DatabaseDialect::GeneratedColumnsQuery> SqlServerDialect::generatedColumnsQuery() const {
    // The placeholders take the schema first and the table second. Computed columns matter to a
    // copy because SQL Server refuses explicit values for them.
    return GeneratedColumnsQuery{
        QStringLiteral(
            "SELECT c.name FROM sys.computed_columns cc JOIN sys.columns c ON cc.object_id = c.object_id AND "
            "cc.column_id = c.column_id JOIN sys.tables t ON c.object_id = t.object_id JOIN sys.schemas s "
            "ON t.schema_id = s.schema_id WHERE s.name = ? AND t.name = ?"),
        GeneratedColumnsQuery::NameCase::Unchanged, QStringLiteral("name"),
        QStringLiteral("Detected SQL Server computed column: %1.%2"),
        QStringLiteral("Failed to check SQL Server computed columns dynamically: %1")};
}

QString SqlServerDialect::createIndexName(const QString &, const QString &indexName) const {
    // CREATE INDEX accepts no schema before the index name, so the schema argument is left unused.
    return quoteIdentifier(indexName);
}

QString SqlServerDialect::getTruncateTableSql(const QString &schema, const QString &tableName) const {
    // SQL Server refuses TRUNCATE on a table that another table's foreign key references, even
    // while that key is disabled.
    return QStringLiteral("TRUNCATE TABLE ") + qualify(schema, tableName);
}

QString SqlServerDialect::getDropTableSql(const QString &schema, const QString &tableName) const {
    return QStringLiteral("DROP TABLE IF EXISTS ") + qualify(schema, tableName);
}

// Collects, for the wanted tables, the constraints and triggers that are enabled now, with the
// statements that switch each off and on again. It only reads the catalogue; running the plan is
// left to the caller.
DatabaseDialect::TargetSwitchPlan SqlServerDialect::planTargetSwitches(db::Connection &connection,
                                                                       const QString &schema,
                                                                       const QStringList &tables) const {
    TargetSwitchPlan plan;
    // The set compares names exactly, including case, so the tables must be spelled as the
    // catalogue has them.
    const QSet<QString> wanted(tables.cbegin(), tables.cend());
    // A blank schema is the user's default schema, where the run's unqualified names lead.
    const QStringList schemaParameter{schema.trimmed()};
    // NULLIF turns an empty parameter into NULL and COALESCE then falls back to SCHEMA_NAME(),
    // while "dbo" passes through unchanged. Both queries below can therefore bind the same single
    // parameter.
    const QString schemaFilter = QStringLiteral("s.name = COALESCE(NULLIF(?, ''), SCHEMA_NAME())");
    // The row layout is table, constraint, kind, disabled, not trusted; the code below reads the
    // columns by these positions.
    const QList<QStringList> constraints = queryRows(
        connection,
        QStringLiteral("SELECT t.name, k.name, k.kind, k.is_disabled, k.is_not_trusted FROM (SELECT name, "
                       "parent_object_id, 'FOREIGN KEY' AS kind, is_disabled, is_not_trusted FROM sys.foreign_keys "
                       "UNION ALL SELECT name, parent_object_id, 'CHECK', is_disabled, is_not_trusted FROM "
                       "sys.check_constraints) k JOIN sys.tables t ON k.parent_object_id = t.object_id JOIN "
                       "sys.schemas s ON t.schema_id = s.schema_id WHERE ") +
            schemaFilter + QStringLiteral(" ORDER BY t.name, k.name"),
        schemaParameter);
    // Bit columns arrive as text, and both the numeric and the word form count as set.
    const auto isTrue = [](const QString &value) {
        return value == QLatin1String("1") || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    };
    for (const QStringList &row : constraints) {
        // A constraint that is already disabled gets no switch, as the statement to switch it back
        // on would change the state the target had.
        if (!wanted.contains(row.value(0)) || isTrue(row.value(3)))
            continue;
        const QString alter = QStringLiteral("ALTER TABLE ") + qualify(schema, row.value(0));
        const QString name = quoteIdentifier(row.value(1));
        // Plain CHECK CONSTRAINT enables the constraint for later changes without looking at the
        // rows already there, which leaves it untrusted.
        const QString enableUnchecked = alter + QStringLiteral(" CHECK CONSTRAINT ") + name;
        const bool trusted = !isTrue(row.value(4));
        // A trusted constraint is enabled WITH CHECK, which verifies the existing rows and is what
        // makes the server trust it again; the unchecked form goes along in the last list. An
        // untrusted one gets the unchecked form directly, since it was not vouching for its rows
        // before, and its last list stays empty.
        plan.switches.append(
            {row.value(0),
             row.value(1),
             row.value(2),
             {alter + QStringLiteral(" NOCHECK CONSTRAINT ") + name},
             {trusted ? alter + QStringLiteral(" WITH CHECK CHECK CONSTRAINT ") + name : enableUnchecked},
             trusted ? QStringList{enableUnchecked} : QStringList{}});
    }
    // Disabled triggers are filtered out in the query itself, so they stay disabled like the
    // constraints skipped above.
    const QList<QStringList> triggers = queryRows(
        connection,
        QStringLiteral("SELECT t.name, tr.name FROM sys.triggers tr JOIN sys.tables t ON tr.parent_id = t.object_id "
                       "JOIN sys.schemas s ON t.schema_id = s.schema_id WHERE tr.is_disabled = 0 AND ") +
            schemaFilter + QStringLiteral(" ORDER BY t.name, tr.name"),
        schemaParameter);
    for (const QStringList &row : triggers) {
        if (!wanted.contains(row.value(0)))
            continue;
        const QString alter = QStringLiteral("ALTER TABLE ") + qualify(schema, row.value(0));
        const QString name = quoteIdentifier(row.value(1));
        // Enabling a trigger checks no rows, so there is no second form to offer and the last list
        // is empty.
        plan.switches.append({row.value(0),
                              row.value(1),
                              QStringLiteral("TRIGGER"),
                              {alter + QStringLiteral(" DISABLE TRIGGER ") + name},
                              {alter + QStringLiteral(" ENABLE TRIGGER ") + name},
                              {}});
    }
    return plan;
}

QString SqlServerDialect::sqlScript(const QStringList &statements) const {
    QString script;
    // GO is a batch separator understood by client tools, not by the server, and must stand on its
    // own line. It lets statements such as CREATE PROCEDURE, which must open a batch, follow
    // others: A and B become "A;\nGO\nB;\nGO\n".
    for (const QString &statement : statements)
        script += statement + QStringLiteral(";\nGO\n");
    return script;
}

// ALL covers foreign keys and CHECK constraints, but primary key and unique constraints stay in
// force. It goes by table and ignores the state of the single constraint or trigger, which
// planTargetSwitches does look at.
void SqlServerDialect::disableConstraintsAndTriggers(db::Connection &connection, const QString &schema,
                                                     const QList<TableMetadata> &tables) const {
    QStringList statements;
    for (const TableMetadata &table : tables) {
        const QString qualified = qualify(schema, table.getTableName());
        statements.append(QStringLiteral("ALTER TABLE ") + qualified + QStringLiteral(" NOCHECK CONSTRAINT ALL;"));
        statements.append(QStringLiteral("ALTER TABLE ") + qualified + QStringLiteral(" DISABLE TRIGGER ALL;"));
    }
    executeStatements(connection, statements);
}

void SqlServerDialect::enableConstraintsAndTriggers(db::Connection &connection, const QString &schema,
                                                    const QList<TableMetadata> &tables) const {
    QStringList statements;
    for (const TableMetadata &table : tables) {
        const QString qualified = qualify(schema, table.getTableName());
        // The first CHECK belongs to WITH CHECK and verifies the existing rows; the second enables
        // the constraints. Rows of referenced tables must be loaded by then, or the foreign key
        // check fails.
        statements.append(QStringLiteral("ALTER TABLE ") + qualified +
                          QStringLiteral(" WITH CHECK CHECK CONSTRAINT ALL;"));
        statements.append(QStringLiteral("ALTER TABLE ") + qualified + QStringLiteral(" ENABLE TRIGGER ALL;"));
    }
    executeStatements(connection, statements);
}

QList<DatabaseDialect::SchemaObject> SqlServerDialect::listDetailedViews(db::Connection &connection,
                                                                         const QString &schema) const {
    // An index of type 1 is a clustered one, and a view that has it stores its rows, so it is
    // reported as an INDEXED VIEW.
    const FilteredQuery query = filtered(
        QStringLiteral("SELECT v.name, CASE WHEN EXISTS (SELECT 1 FROM sys.indexes i WHERE i.object_id = v.object_id "
                       "AND i.type = 1) THEN 'INDEXED VIEW' ELSE 'VIEW' END AS view_type FROM sys.views v INNER JOIN "
                       "sys.schemas s ON v.schema_id = s.schema_id "),
        QStringLiteral("WHERE s.name = ? "), QStringLiteral("ORDER BY v.name"), schema);
    QList<SchemaObject> views;
    for (const QStringList &row : queryRows(connection, query.sql, query.parameters)) {
        views.append(SchemaObject(row.value(0), row.value(1)));
    }
    return views;
}

QStringList SqlServerDialect::listViews(db::Connection &connection, const QString &schema) const {
    // Taking the names from the detailed list keeps both lists the same in content and order.
    return namesOf(listDetailedViews(connection, schema));
}

QStringList SqlServerDialect::listSequences(db::Connection &connection, const QString &schema) const {
    const FilteredQuery query =
        filtered(QStringLiteral(
                     "SELECT seq.name FROM sys.sequences seq INNER JOIN sys.schemas s ON seq.schema_id = s.schema_id "),
                 QStringLiteral("WHERE s.name = ? "), QStringLiteral("ORDER BY seq.name"), schema);
    return queryColumn(connection, query.sql, query.parameters);
}

QStringList SqlServerDialect::listTriggers(db::Connection &connection, const QString &schema) const {
    // The join to sys.tables leaves out triggers on views and on the database itself. The head
    // already has its WHERE, so the filter starts with AND.
    const FilteredQuery query = filtered(
        QStringLiteral("SELECT tr.name FROM sys.triggers tr INNER JOIN sys.tables t ON tr.parent_id = t.object_id "
                       "INNER JOIN sys.schemas s ON t.schema_id = s.schema_id WHERE tr.is_ms_shipped = 0 "),
        QStringLiteral("AND s.name = ? "), QStringLiteral("ORDER BY tr.name"), schema);
    return queryColumn(connection, query.sql, query.parameters);
}

QList<DatabaseDialect::SchemaObject> SqlServerDialect::listDetailedRoutines(db::Connection &connection,
                                                                            const QString &schema) const {
    // P is a procedure; FN, IF and TF are scalar, inline table-valued and multi-statement
    // table-valued functions. CLR routines have other type codes and are not listed.
    const FilteredQuery query = filtered(
        QStringLiteral("SELECT obj.name, CASE WHEN obj.type = 'P' THEN 'PROCEDURE' ELSE 'FUNCTION' END AS "
                       "routine_type FROM sys.objects obj INNER JOIN sys.schemas s ON obj.schema_id = s.schema_id "
                       "WHERE obj.type IN ('P', 'FN', 'IF', 'TF') AND obj.is_ms_shipped = 0 "),
        QStringLiteral("AND s.name = ? "), QStringLiteral("ORDER BY obj.name"), schema);
    QList<SchemaObject> routines;
    for (const QStringList &row : queryRows(connection, query.sql, query.parameters)) {
        routines.append(SchemaObject(row.value(0), row.value(1)));
    }
    return routines;
}

QStringList SqlServerDialect::listProceduresAndFunctions(db::Connection &connection, const QString &schema) const {
    return namesOf(listDetailedRoutines(connection, schema));
}

QString SqlServerDialect::extractObjectDdl(db::Connection &connection, const QString &schema, const QString &objectName,
                                           const QString &objectType) const {
    // The object type does not narrow the search; it goes only into the substitute text.
    QString sql =
        QStringLiteral("SELECT OBJECT_DEFINITION(obj.object_id) FROM sys.objects obj INNER JOIN sys.schemas s "
                       "ON obj.schema_id = s.schema_id WHERE obj.name = ?");
    QStringList parameters{objectName};
    if (!schema.trimmed().isEmpty()) {
        sql += QStringLiteral(" AND s.name = ?");
        parameters.append(schema.trimmed());
    }
    const QString definition = queryFirstValue(connection, sql, parameters).trimmed();
    // OBJECT_DEFINITION gives NULL for an encrypted module, for example, and the caller then
    // receives the substitute from notExtractedDdl instead of an empty statement.
    return definition.isEmpty() ? notExtractedDdl(objectType, objectName) : definition;
}

QString SqlServerDialect::mapColumnType(const ColumnMetadata &column) const {
    if (column.getTypeName().isNull()) {
        return QStringLiteral("NVARCHAR(255)");
    }
    const QString base = baseTypeName(column.getTypeName());
    const int size = column.getColumnSize();
    const auto sized = [](const QString &type, int length, int limit) {
        // A missing or oversized length becomes MAX: with a limit of 4000, 4000 stays (4000),
        // while 4001 and 0 both give (MAX).
        if (length <= 0 || length > limit) {
            return type + QStringLiteral("(MAX)");
        }
        return type + QLatin1Char('(') + QString::number(length) + QLatin1Char(')');
    };
    // NVARCHAR takes a declared length of at most 4000, half that of VARCHAR, as it stores
    // two-byte units. NTEXT, like TEXT and IMAGE below, is written as its variable-length
    // successor.
    if (base == QLatin1String("NVARCHAR") || base == QLatin1String("NTEXT")) {
        return sized(QStringLiteral("NVARCHAR"), size, 4000);
    }
    if (base == QLatin1String("VARCHAR") || base == QLatin1String("TEXT")) {
        return sized(QStringLiteral("VARCHAR"), size, 8000);
    }
    if (base == QLatin1String("VARBINARY") || base == QLatin1String("IMAGE")) {
        return sized(QStringLiteral("VARBINARY"), size, 8000);
    }
    if (base == QLatin1String("DECIMAL") || base == QLatin1String("NUMERIC")) {
        // Precision defaults to 18 and stops at 38, the server's maximum. Scale may not exceed
        // precision, so size 10 with 12 digits gives (10, 10), and negative digits count as 0.
        const int precision = std::min(size > 0 ? size : 18, 38);
        const int scale = std::min({column.getDecimalDigits() >= 0 ? column.getDecimalDigits() : 0, 38, precision});
        return base + QLatin1Char('(') + QString::number(precision) + QStringLiteral(", ") + QString::number(scale) +
               QLatin1Char(')');
    }
    return BaseDialect::mapColumnType(column);
}

} // namespace palvorenth
