#include "database/mysql/dialect/MySqlDialect.h"

#include "db/Connection.h"
#include "db/DbError.h"

#include <QRegularExpression>
#include <QSet>

namespace palvorenth {

MySqlDialect::MySqlDialect() : BaseDialect("palvorenth.dialect.MySqlDialect") {}

QString MySqlDialect::quoteIdentifier(const QString &identifier) const {
    if (identifier.isNull()) {
        return QStringLiteral("");
    }
    return wrapQuoted(identifier.trimmed(), QLatin1Char('`'), QLatin1Char('`'));
}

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
    QString name = schema.trimmed().isEmpty() ? row.value(3) : schema.trimmed();
    if (row.value(4) != QLatin1String("0")) name = name.toLower();
    return {QStringLiteral("MySQL server %1:%2 (%3)").arg(row.value(0), row.value(1), row.value(2)), name, name};
}

bool MySqlDialect::schemaExists(db::Connection &connection, const QString &schema) const {
    if (schema.trimmed().isEmpty()) return true;
    return !queryRows(connection, QStringLiteral("SELECT 1 FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = ?"),
                      {schema.trimmed()})
                .isEmpty();
}

QString MySqlDialect::generateCreateTableDdl(const TableMetadata &table, const QString &targetSchema) const {
    return BaseDialect::generateCreateTableDdl(table, targetSchema) +
           QStringLiteral(" ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
}

QString MySqlDialect::getDropIndexSql(const QString &schema, const QString &indexName,
                                      const QString &tableName) const {
    return QStringLiteral("DROP INDEX ") + quoteIdentifier(indexName) + QStringLiteral(" ON ") +
           qualify(schema, tableName);
}

QString MySqlDialect::createIndexName(const QString &, const QString &indexName) const {
    return quoteIdentifier(indexName);
}

QString MySqlDialect::getTruncateTableSql(const QString &schema, const QString &tableName) const {
    return QStringLiteral("TRUNCATE TABLE ") + qualify(schema, tableName);
}

QString MySqlDialect::getDropTableSql(const QString &schema, const QString &tableName) const {
    return QStringLiteral("DROP TABLE IF EXISTS ") + qualify(schema, tableName);
}

QStringList MySqlDialect::getDropTablesSql(const QString &schema, const QStringList &tables, bool) const {
    if (tables.isEmpty()) return {};
    QStringList names;
    for (const QString &table : tables) names.append(qualify(schema, table));
    return {QStringLiteral("DROP TABLE IF EXISTS ") + names.join(QStringLiteral(", "))};
}

std::optional<QHash<QString, QString>> MySqlDialect::listRelationKinds(db::Connection &connection,
                                                                       const QString &schema) const {
    QHash<QString, QString> kinds;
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
    for (const QStringList &row : queryRows(
             connection,
             QStringLiteral("SELECT CONSTRAINT_NAME, CONSTRAINT_SCHEMA, TABLE_NAME, REFERENCED_TABLE_NAME FROM "
                            "information_schema.REFERENTIAL_CONSTRAINTS WHERE UNIQUE_CONSTRAINT_SCHEMA = ? "
                            "ORDER BY CONSTRAINT_SCHEMA, TABLE_NAME, CONSTRAINT_NAME"),
             {database})) {
        const bool inside = row.value(1) == database && chosen.contains(row.value(2));
        if (chosen.contains(row.value(3)) && !inside)
            dependents.append({QStringLiteral("FOREIGN KEY"), row.value(0), row.value(1), row.value(2), row.value(3)});
    }
    if (!dropping) return dependents;
    for (const QStringList &row :
         queryRows(connection, QStringLiteral("SELECT TABLE_SCHEMA, TABLE_NAME, VIEW_DEFINITION FROM "
                                              "information_schema.VIEWS ORDER BY TABLE_SCHEMA, TABLE_NAME"))) {
        for (const QString &table : tables) {
            if (row.value(2).contains(qualify(database, table)))
                dependents.append({QStringLiteral("VIEW"), row.value(1), row.value(0), row.value(1), table});
        }
    }
    return dependents;
}

namespace {

// Where the parenthesis opening at `open` closes, skipping quoted names and texts; -1 when it does not.
qsizetype closingParenthesis(const QString &text, qsizetype open) {
    int depth = 0;
    QChar quote;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            continue;
        }
        if (c == QLatin1Char('`') || c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('(')) {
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
    static const QRegularExpression keyLine(
        QStringLiteral("^\\s*(UNIQUE |FULLTEXT |SPATIAL )?(?:KEY|INDEX) (`(?:[^`]|``)+`) (?=\\()"));
    QList<IndexDefinition> indexes;
    for (const QString &line : createTable.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = keyLine.match(line);
        if (!match.hasMatch()) continue;
        const qsizetype open = match.capturedEnd(0);
        const qsizetype close = closingParenthesis(line, open);
        if (close < 0) continue;
        QString rest = line.mid(close + 1).trimmed();
        if (rest.endsWith(QLatin1Char(','))) rest.chop(1);
        const QString quotedName = match.captured(2);
        const QString name = quotedName.mid(1, quotedName.size() - 2).replace(QStringLiteral("``"), QStringLiteral("`"));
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
    if (isMissingDdl(ddl)) return std::nullopt;
    return indexesOfCreateTable(ddl, qualify(schema, tableName));
}

void MySqlDialect::disableConstraintsAndTriggers(db::Connection &connection, const QString &,
                                                 const QList<TableMetadata> &) const {
    executeStatements(connection, {QStringLiteral("SET FOREIGN_KEY_CHECKS = 0;")});
}

void MySqlDialect::enableConstraintsAndTriggers(db::Connection &connection, const QString &,
                                                const QList<TableMetadata> &) const {
    executeStatements(connection, {QStringLiteral("SET FOREIGN_KEY_CHECKS = 1;")});
}

QString MySqlDialect::catalogueSchema(db::Connection &connection, const QString &schema) {
    const QString trimmed = schema.trimmed();
    return trimmed.isEmpty() ? connection.getCatalog() : trimmed;
}

QStringList MySqlDialect::listViews(db::Connection &connection, const QString &schema) const {
    return queryColumn(connection, QStringLiteral("SELECT table_name FROM information_schema.views WHERE table_schema = ?"),
                       {catalogueSchema(connection, schema)});
}

QStringList MySqlDialect::listTriggers(db::Connection &connection, const QString &schema) const {
    return queryColumn(connection,
                       QStringLiteral("SELECT trigger_name FROM information_schema.triggers WHERE trigger_schema = ?"),
                       {catalogueSchema(connection, schema)});
}

QList<DatabaseDialect::SchemaObject> MySqlDialect::listDetailedRoutines(db::Connection &connection,
                                                                        const QString &schema) const {
    QList<SchemaObject> routines;
    for (const QStringList &row :
         queryRows(connection,
                   QStringLiteral("SELECT routine_name, routine_type FROM information_schema.routines WHERE "
                                  "routine_schema = ?"),
                   {catalogueSchema(connection, schema)})) {
        routines.append(SchemaObject(row.value(0), row.value(1)));
    }
    return routines;
}

QStringList MySqlDialect::listProceduresAndFunctions(db::Connection &connection, const QString &schema) const {
    return namesOf(listDetailedRoutines(connection, schema));
}

QString MySqlDialect::removeDefiners(const QString &ddl) {
    static const QRegularExpression DEFINER(
        QStringLiteral("\\bDEFINER\\s*=\\s*(?:`[^`]+`|[^\\s@]+)(?:@(?:`[^`]+`|[^\\s]+))?"),
        QRegularExpression::CaseInsensitiveOption);
    QString text = ddl;
    return text.replace(DEFINER, QString());
}

QString MySqlDialect::routineKind(db::Connection &connection, const QString &schema, const QString &name) const {
    try {
        return queryFirstValue(
            connection,
            QStringLiteral("SELECT routine_type FROM information_schema.routines WHERE routine_schema = ? AND "
                           "routine_name = ?"),
            {catalogueSchema(connection, schema), name});
    } catch (const db::DbError &error) {
        qCDebug(log()).noquote() << QStringLiteral("Failed querying routine_type for %1: %2").arg(name, error.message());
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
        kind = routineKind(connection, schema, objectName).compare(QLatin1String("FUNCTION"), Qt::CaseInsensitive) == 0
                   ? QStringLiteral("FUNCTION")
                   : QStringLiteral("PROCEDURE");
    }
    const int column = kind == QLatin1String("TABLE") || kind == QLatin1String("VIEW") ? 2
                       : kind == QLatin1String("TRIGGER") || kind == QLatin1String("PROCEDURE") ||
                               kind == QLatin1String("FUNCTION")
                           ? 3
                           : 0;
    if (column == 0) {
        return notExtractedDdl(objectType, objectName);
    }
    const QString sql = QStringLiteral("SHOW CREATE ") + kind + QLatin1Char(' ') + qualify(schema, objectName);
    const std::unique_ptr<db::Statement> statement = connection.createStatement();
    try {
        const std::unique_ptr<db::ResultSet> rows = statement->executeQuery(sql);
        if (!rows->next()) {
            return notExtractedDdl(objectType, objectName);
        }
        const db::Value &value = rows->getValue(column);
        return value.isNull() ? QString() : removeDefiners(value.toString());
    } catch (const db::DbError &error) {
        qCWarning(log()).noquote()
            << QStringLiteral("SHOW CREATE failed for %1 %2: %3").arg(kind, objectName, error.message());
        return notExtractedDdl(objectType, objectName);
    }
}

QStringList MySqlDialect::listSequences(db::Connection &connection, const QString &schema) const {
    return queryColumn(connection,
                       QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = ? AND "
                                      "table_type = 'SEQUENCE' ORDER BY table_name"),
                       {catalogueSchema(connection, schema)});
}

QString MySqlDialect::extractSequenceDdl(db::Connection &connection, const QString &schema,
                                         const QString &name) const {
    const QString sequence = qualify(schema, name);
    try {
        const std::unique_ptr<db::Statement> statement = connection.createStatement();
        QString definition;
        {
            const std::unique_ptr<db::ResultSet> rows = statement->executeQuery(QStringLiteral("SHOW CREATE SEQUENCE ") + sequence);
            if (!rows->next()) return notExtractedDdl(QStringLiteral("SEQUENCE"), name);
            definition = rows->getValue(2).toString();
        }
        // The server names the sequence bare; the copy needs it qualified, so that it lands in the
        // target schema, and tolerated when it already exists there.
        static const QRegularExpression head(QStringLiteral("^\\s*CREATE\\s+SEQUENCE\\s+(`(?:[^`]|``)*`|\\S+)"),
                                             QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = head.match(definition);
        if (!match.hasMatch()) return notExtractedDdl(QStringLiteral("SEQUENCE"), name);
        QString ddl = QStringLiteral("CREATE SEQUENCE IF NOT EXISTS ") + sequence +
                      definition.mid(match.capturedEnd()) + QStringLiteral(";\n");
        // The first value not yet handed out (cached values included), so the target never repeats one.
        const std::unique_ptr<db::ResultSet> position =
            statement->executeQuery(QStringLiteral("SELECT next_not_cached_value FROM ") + sequence);
        if (position->next()) {
            ddl += QStringLiteral("SELECT SETVAL(") + sequence + QStringLiteral(", ") + position->getValue(1).toString() +
                   QStringLiteral(", 0);");
        }
        return ddl;
    } catch (const db::DbError &error) {
        qCWarning(log()).noquote()
            << QStringLiteral("SHOW CREATE failed for %1 %2: %3").arg(QStringLiteral("SEQUENCE"), name, error.message());
        return notExtractedDdl(QStringLiteral("SEQUENCE"), name);
    }
}

QList<DatabaseDialect::ForeignKey> MySqlDialect::extractForeignKeys(db::Connection &connection, const QString &schema,
                                                                    const QString &tableName) const {
    QList<ForeignKey> keys;
    for (const QStringList &row :
         queryRows(connection,
                   QStringLiteral("SELECT constraint_name, column_name, referenced_table_schema, referenced_table_name, "
                                  "referenced_column_name FROM information_schema.key_column_usage WHERE table_schema = ? "
                                  "AND table_name = ? AND referenced_table_name IS NOT NULL "
                                  "ORDER BY constraint_name, ordinal_position"),
                   {catalogueSchema(connection, schema), tableName})) {
        if (keys.isEmpty() || keys.last().name != row.value(0)) {
            ForeignKey key;
            key.name = row.value(0);
            key.childTable = tableName;
            key.parentSchema = row.value(2);
            key.parentTable = row.value(3);
            keys.append(key);
        }
        keys.last().childColumns.append(row.value(1));
        keys.last().parentColumns.append(row.value(4));
    }
    return keys;
}

} // namespace palvorenth
