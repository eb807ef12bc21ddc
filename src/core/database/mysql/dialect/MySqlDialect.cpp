#include "database/mysql/dialect/MySqlDialect.h"

namespace palvorenth {

MySqlDialect::MySqlDialect() : BaseDialect("palvorenth.dialect.MySqlDialect") {}

QString MySqlDialect::quoteIdentifier(const QString &identifier) const {
    if (identifier.isNull()) {
        return QStringLiteral("");
    }
    return wrapQuoted(identifier.trimmed(), QLatin1Char('`'), QLatin1Char('`'));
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

void MySqlDialect::disableConstraintsAndTriggers(db::Connection &connection, const QString &,
                                                 const QList<TableMetadata> &) const {
    executeStatements(connection, {QStringLiteral("SET FOREIGN_KEY_CHECKS = 0;")});
}

void MySqlDialect::enableConstraintsAndTriggers(db::Connection &connection, const QString &,
                                                const QList<TableMetadata> &) const {
    executeStatements(connection, {QStringLiteral("SET FOREIGN_KEY_CHECKS = 1;")});
}

} // namespace palvorenth
