#pragma once

#include "database/common/dialect/BaseDialect.h"

namespace palvorenth {

// The dialect for MySQL and MariaDB: names in backticks, tables created as InnoDB with utf8mb4.
class MySqlDialect : public BaseDialect {
public:
    MySqlDialect();

    DatabaseType getDatabaseType() const override { return DatabaseType::MYSQL; }
    // The trimmed name in backticks, a backtick inside it doubled.
    QString quoteIdentifier(const QString &identifier) const override;

    QString generateCreateTableDdl(const TableMetadata &table, const QString &targetSchema) const override;
    QString getDropIndexSql(const QString &schema, const QString &indexName, const QString &tableName) const override;
    // The index lives in its table's schema; CREATE INDEX takes no schema before its name.
    QString createIndexName(const QString &schema, const QString &indexName) const override;
    QString getTruncateTableSql(const QString &schema, const QString &tableName) const override;
    QString getDropTableSql(const QString &schema, const QString &tableName) const override;

    // FOREIGN_KEY_CHECKS for the session; triggers are not touched.
    void disableConstraintsAndTriggers(db::Connection &connection, const QString &schema,
                                       const QList<TableMetadata> &tables) const override;
    void enableConstraintsAndTriggers(db::Connection &connection, const QString &schema,
                                      const QList<TableMetadata> &tables) const override;
};

} // namespace palvorenth
