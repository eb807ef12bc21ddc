#pragma once

#include "database/common/dialect/DatabaseDialect.h"
#include "model/ForeignKeyOrphans.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace palvorenth {

namespace db {
class Connection;
}
class CopyPhaseHooks;
struct CopyRunState;
class TableMetadata;

// Runs after the data phase. Where the native table definitions leave the foreign keys out (PostgreSQL),
// it adds the source's keys between copied tables under their own names, actions and deferrability, so
// that table order and cycles never matter. Then it counts, on the target, the orphan rows of every
// foreign key between copied tables: each non-zero count is reported, and on PostgreSQL such a key is
// left NOT VALID rather than claiming to hold; a key without orphans is validated. A table this run
// created and loaded no row into (a structure-only run, a table whose rows the rules skip) has no
// orphans: its keys are added checked straight away and it is not counted. The keys of all the tables
// are read at once where the dialect can, and added in groups where the target runs a group as one
// transaction.
class ForeignKeyPhase {
public:
    ForeignKeyPhase(CopyRunState &run, CopyPhaseHooks &engine, db::Connection &source, db::Connection &target);

    // The keys found with orphans, in table order.
    QList<ForeignKeyOrphans> run(const QList<TableMetadata> &tables);

    // Checks the tables' keys on up to `jobs` target connections of their own at once, opened (on the
    // calling thread) through openTarget.
    void checkWith(int jobs, std::function<std::unique_ptr<db::Connection>(int worker)> openTarget) {
        m_jobs = jobs;
        m_openTarget = std::move(openTarget);
    }

    // SELECT COUNT(*) of the child rows whose key columns are all set and match no parent row.
    static QString orphanCountSql(const DatabaseDialect &dialect, const QString &schema,
                                  const DatabaseDialect::ForeignKey &key);

private:
    using KeysByTable = QHash<QString, QList<DatabaseDialect::ForeignKey>>;
    // A key to add on the target: its ALTER TABLE, and whether it is to be validated after the count.
    struct NewKey {
        QString table;
        QString name;
        QString sql;
        bool validateLater = false;
    };
    static constexpr qsizetype KEYS_PER_GROUP = 100;

    // The keys of the tables read at once where the dialect can, else nothing (then read per table).
    std::optional<KeysByTable> keysOf(const DatabaseDialect &dialect, db::Connection &connection, const QString &schema,
                                      const QStringList &tables) const;
    void planSourceKeys(const TableMetadata &table, const std::optional<KeysByTable> &sourceKeys,
                        const std::optional<KeysByTable> &targetKeys, QList<NewKey> &added);
    void addKeysInGroups(const QList<NewKey> &keys);
    // One key on its own; a failure becomes a FOREIGN_KEY entry naming it.
    void addKey(const NewKey &key);
    void keyAdded(const NewKey &key);
    void countOrphans(db::Connection &target, CopyPhaseHooks &hooks, const TableMetadata &table,
                      const std::optional<KeysByTable> &targetKeys, QList<ForeignKeyOrphans> &found) const;
    QList<ForeignKeyOrphans> checkInParallel(const QList<TableMetadata> &tables,
                                             const std::optional<KeysByTable> &targetKeys);
    bool isCopiedParent(const DatabaseDialect::ForeignKey &key, const QString &schema) const;
    QString keyClause(const DatabaseDialect::ForeignKey &key, const QString &definition) const;
    void execute(const QString &sql);
    static void execute(db::Connection &target, const QString &sql);

    CopyRunState &m_run;
    CopyPhaseHooks &m_engine;
    db::Connection &m_source;
    db::Connection &m_target;
    const DatabaseDialect &m_sourceDialect;
    const DatabaseDialect &m_targetDialect;
    QString m_sourceSchema;
    QString m_targetSchema;
    QSet<QString> m_tableNames;
    // Keys this phase added NOT VALID that hold on the source, "table\nname": validated when orphan-free.
    QSet<QString> m_toValidate;
    int m_jobs = 1;
    std::function<std::unique_ptr<db::Connection>(int)> m_openTarget;
};

} // namespace palvorenth
