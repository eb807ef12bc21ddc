#pragma once

#include "database/common/dialect/BaseDialect.h"

namespace palvorenth {

// The dialect for PostgreSQL. Names are written bare only when PostgreSQL reads them back unchanged
// (lower case, starting with a letter or "_", not a reserved keyword); everything else is double-quoted.
class PostgresDialect : public BaseDialect {
public:
    PostgresDialect();

    DatabaseType getDatabaseType() const override { return DatabaseType::POSTGRESQL; }
    QString quoteIdentifier(const QString &identifier) const override;

    QString getDropIndexSql(const QString &schema, const QString &indexName, const QString &tableName) const override;
    // The index lives in its table's schema; CREATE INDEX takes no schema before its name.
    QString createIndexName(const QString &schema, const QString &indexName) const override;
    QString getTruncateTableSql(const QString &schema, const QString &tableName) const override;
    QString getDropTableSql(const QString &schema, const QString &tableName) const override;

    // The session's replication role: "replica" fires no ordinary triggers and no foreign-key checks.
    void disableConstraintsAndTriggers(db::Connection &connection, const QString &schema,
                                       const QList<TableMetadata> &tables) const override;
    void enableConstraintsAndTriggers(db::Connection &connection, const QString &schema,
                                      const QList<TableMetadata> &tables) const override;

    // Lower-case ASCII letters, digits, "_" and "$", starting with a letter or "_", not reserved.
    static bool isBareIdentifier(const QString &name);
    // Keywords the server reserves (fully reserved, and reserved except as function or type names).
    static bool isReservedWord(const QString &lowerName);
};

} // namespace palvorenth
