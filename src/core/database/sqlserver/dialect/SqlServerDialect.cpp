#include "database/sqlserver/dialect/SqlServerDialect.h"

#include <algorithm>

namespace palvorenth {

SqlServerDialect::SqlServerDialect() : BaseDialect("palvorenth.dialect.SqlServerDialect") {}

QString SqlServerDialect::quoteIdentifier(const QString &identifier) const {
    if (identifier.isNull()) {
        return QStringLiteral("");
    }
    return wrapQuoted(identifier.trimmed(), QLatin1Char('['), QLatin1Char(']'));
}

QString SqlServerDialect::getDropIndexSql(const QString &schema, const QString &indexName,
                                          const QString &tableName) const {
    return QStringLiteral("DROP INDEX IF EXISTS ") + quoteIdentifier(indexName) + QStringLiteral(" ON ") +
           qualify(schema, tableName);
}

QString SqlServerDialect::createIndexName(const QString &, const QString &indexName) const {
    return quoteIdentifier(indexName);
}

QString SqlServerDialect::getTruncateTableSql(const QString &schema, const QString &tableName) const {
    return QStringLiteral("TRUNCATE TABLE ") + qualify(schema, tableName);
}

QString SqlServerDialect::getDropTableSql(const QString &schema, const QString &tableName) const {
    return QStringLiteral("DROP TABLE IF EXISTS ") + qualify(schema, tableName);
}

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
        statements.append(QStringLiteral("ALTER TABLE ") + qualified +
                          QStringLiteral(" WITH CHECK CHECK CONSTRAINT ALL;"));
        statements.append(QStringLiteral("ALTER TABLE ") + qualified + QStringLiteral(" ENABLE TRIGGER ALL;"));
    }
    executeStatements(connection, statements);
}

QString SqlServerDialect::mapColumnType(const ColumnMetadata &column) const {
    if (column.getTypeName().isNull()) {
        return QStringLiteral("NVARCHAR(255)");
    }
    const QString base = baseTypeName(column.getTypeName());
    const int size = column.getColumnSize();
    const auto sized = [](const QString &type, int length, int limit) {
        if (length <= 0 || length > limit) {
            return type + QStringLiteral("(MAX)");
        }
        return type + QLatin1Char('(') + QString::number(length) + QLatin1Char(')');
    };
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
        const int precision = std::min(size > 0 ? size : 18, 38);
        const int scale = std::min({column.getDecimalDigits() >= 0 ? column.getDecimalDigits() : 0, 38, precision});
        return base + QLatin1Char('(') + QString::number(precision) + QStringLiteral(", ") + QString::number(scale) +
               QLatin1Char(')');
    }
    return BaseDialect::mapColumnType(column);
}

} // namespace palvorenth
