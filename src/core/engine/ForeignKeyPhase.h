#pragma once

#include "database/common/dialect/DatabaseDialect.h"
#include "model/ForeignKeyOrphans.h"

#include <QList>
#include <QSet>
#include <QString>

namespace palvorenth {

namespace db {
class Connection;
}
class AbstractCopyEngine;
class TableMetadata;

// Runs after the data phase. Where the native table definitions leave the foreign keys out (PostgreSQL),
// it adds the source's keys between copied tables under their own names, actions and deferrability, so
// that table order and cycles never matter. Then it counts, on the target, the orphan rows of every
// foreign key between copied tables: each non-zero count is reported, and on PostgreSQL such a key is
// left NOT VALID rather than claiming to hold; a key without orphans is validated.
class ForeignKeyPhase {
public:
    ForeignKeyPhase(AbstractCopyEngine &engine, db::Connection &source, db::Connection &target);

    // The keys found with orphans, in table order.
    QList<ForeignKeyOrphans> run(const QList<TableMetadata> &tables);

    // SELECT COUNT(*) of the child rows whose key columns are all set and match no parent row.
    static QString orphanCountSql(const DatabaseDialect &dialect, const QString &schema,
                                  const DatabaseDialect::ForeignKey &key);

private:
    void addSourceKeys(const TableMetadata &table);
    void countOrphans(const TableMetadata &table, QList<ForeignKeyOrphans> &found);
    bool isCopiedParent(const DatabaseDialect::ForeignKey &key, const QString &schema) const;
    QString keyClause(const DatabaseDialect::ForeignKey &key, const QString &definition) const;
    void execute(const QString &sql);

    AbstractCopyEngine &m_engine;
    db::Connection &m_source;
    db::Connection &m_target;
    const DatabaseDialect &m_sourceDialect;
    const DatabaseDialect &m_targetDialect;
    QString m_sourceSchema;
    QString m_targetSchema;
    QSet<QString> m_tableNames;
    // Keys this phase added NOT VALID that hold on the source, "table\nname": validated when orphan-free.
    QSet<QString> m_toValidate;
};

} // namespace palvorenth
