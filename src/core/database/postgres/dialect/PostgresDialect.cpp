#include "database/postgres/dialect/PostgresDialect.h"

#include <QRegularExpression>
#include <QSet>

namespace palvorenth {

namespace {

// pg_get_keywords() categories R and T; "system_user" became reserved in release 16.
const QSet<QString> &reservedWords() {
    static const QSet<QString> words = [] {
        const char *const list[] = {
            "all", "analyse", "analyze", "and", "any", "array", "as", "asc", "asymmetric", "both", "case", "cast",
            "check", "collate", "column", "constraint", "create", "current_catalog", "current_date",
            "current_role", "current_time", "current_timestamp", "current_user", "default", "deferrable", "desc",
            "distinct", "do", "else", "end", "except", "false", "fetch", "for", "foreign", "from", "grant",
            "group", "having", "in", "initially", "intersect", "into", "lateral", "leading", "limit", "localtime",
            "localtimestamp", "not", "null", "offset", "on", "only", "or", "order", "placing", "primary",
            "references", "returning", "select", "session_user", "some", "symmetric", "system_user", "table",
            "then", "to", "trailing", "true", "union", "unique", "user", "using", "variadic", "when", "where",
            "window", "with",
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

} // namespace

PostgresDialect::PostgresDialect() : BaseDialect("palvorenth.dialect.PostgresDialect") {}

bool PostgresDialect::isReservedWord(const QString &lowerName) { return reservedWords().contains(lowerName); }

bool PostgresDialect::isBareIdentifier(const QString &name) {
    static const QRegularExpression BARE(QStringLiteral("^[a-z_][a-z0-9_$]*$"));
    return BARE.match(name).hasMatch() && !isReservedWord(name);
}

QString PostgresDialect::quoteIdentifier(const QString &identifier) const {
    if (identifier.isNull()) {
        return QStringLiteral("");
    }
    const QString name = identifier.trimmed();
    if (isBareIdentifier(name)) {
        return name;
    }
    return wrapQuoted(name, QLatin1Char('"'), QLatin1Char('"'));
}

QString PostgresDialect::getDropIndexSql(const QString &schema, const QString &indexName, const QString &) const {
    return QStringLiteral("DROP INDEX IF EXISTS ") + qualify(schema, indexName) + QStringLiteral(" CASCADE");
}

QString PostgresDialect::createIndexName(const QString &, const QString &indexName) const {
    return quoteIdentifier(indexName);
}

QString PostgresDialect::getTruncateTableSql(const QString &schema, const QString &tableName) const {
    return QStringLiteral("TRUNCATE TABLE ") + qualify(schema, tableName) + QStringLiteral(" CASCADE");
}

QString PostgresDialect::getDropTableSql(const QString &schema, const QString &tableName) const {
    return QStringLiteral("DROP TABLE IF EXISTS ") + qualify(schema, tableName) + QStringLiteral(" CASCADE");
}

void PostgresDialect::disableConstraintsAndTriggers(db::Connection &connection, const QString &,
                                                    const QList<TableMetadata> &) const {
    executeStatements(connection, {QStringLiteral("SET session_replication_role = 'replica';")});
}

void PostgresDialect::enableConstraintsAndTriggers(db::Connection &connection, const QString &,
                                                   const QList<TableMetadata> &) const {
    executeStatements(connection, {QStringLiteral("SET session_replication_role = 'origin';")});
}

} // namespace palvorenth
