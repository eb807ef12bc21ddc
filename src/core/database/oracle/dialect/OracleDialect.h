#pragma once

#include "database/common/dialect/BaseDialect.h"

namespace palvorenth {

// The dialect for Oracle. Names are written bare only when Oracle reads them back unchanged (upper
// case, starting with a letter, not a reserved word); everything else is double-quoted.
class OracleDialect : public BaseDialect {
public:
    OracleDialect();

    DatabaseType getDatabaseType() const override { return DatabaseType::ORACLE; }
    QString quoteIdentifier(const QString &identifier) const override;
    // Oracle folds a bare schema to upper case and every dictionary query binds the upper-cased owner,
    // so the schema a user typed is upper-cased before it is quoted.
    QString qualify(const QString &schema, const QString &name) const override;

    QString getTruncateTableSql(const QString &schema, const QString &tableName) const override;
    QString getDropTableSql(const QString &schema, const QString &tableName) const override;

    void disableConstraintsAndTriggers(db::Connection &connection, const QString &schema,
                                       const QList<TableMetadata> &tables) const override;
    void enableConstraintsAndTriggers(db::Connection &connection, const QString &schema,
                                      const QList<TableMetadata> &tables) const override;

    // Whether the name can stand without quotes and still mean exactly itself: upper-case ASCII letters,
    // digits, "_", "#" and "$", starting with a letter, and not a reserved word.
    static bool isBareIdentifier(const QString &name);
    // Oracle's reserved words (upper case), which are never valid as bare names.
    static bool isReservedWord(const QString &upperName);

private:
    void switchConstraintsAndTriggers(db::Connection &connection, const QString &schema,
                                      const QList<TableMetadata> &tables, bool enable) const;
};

} // namespace palvorenth
