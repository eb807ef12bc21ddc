#include "database/mysql/engine/MySqlCopyEngine.h"

#include "database/common/dialect/DatabaseDialect.h"
#include "engine/VirtualColumnInspector.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Statement.h"
#include "logging/Log.h"

namespace palvorenth {

namespace {

// Both statements on the target session, one after the other; the first error stops them.
void runBoth(db::Connection &target, const QString &first, const QString &second) {
    auto statement = target.createStatement();
    statement->execute(first);
    statement->execute(second);
    if (!target.getAutoCommit()) target.commit();
}

} // namespace

MySqlCopyEngine::MySqlCopyEngine(const CopyTaskConfig &config, ProgressCallback progressListener,
                               std::shared_ptr<ErrorResolutionHandler> errorResolutionHandler,
                               CopyRunServices services)
    : AbstractCopyEngine(config, std::move(progressListener), std::move(errorResolutionHandler), std::move(services)) {}

void MySqlCopyEngine::configureSession(db::Connection &target, const DatabaseDialect &) {
    try {
        target.createStatement()->execute(QStringLiteral("SET FOREIGN_KEY_CHECKS = 0;"));
    } catch (const db::DbError &e) {
        qCWarning(logEngine).noquote() << QStringLiteral("Could not disable FK checks on MySQL: %1").arg(e.message());
    }
}

void MySqlCopyEngine::disableConstraints(db::Connection &target, const DatabaseDialect &, const QString &,
                                         const QList<TableMetadata> &) {
    emitLog(QStringLiteral("Disabling FOREIGN_KEY_CHECKS on Target MySQL (UNIQUE_CHECKS only while loading tables "
                           "this run created)..."));
    try {
        auto statement = target.createStatement();
        statement->execute(QStringLiteral("SET FOREIGN_KEY_CHECKS = 0;"));
        if (!target.getAutoCommit()) target.commit();
    } catch (const db::DbError &e) {
        emitLog(QStringLiteral("Warning: Could not disable foreign key checks on MySQL target: %1").arg(e.message()));
        qCWarning(logEngine).noquote() << QStringLiteral("Could not disable FK checks on MySQL: %1").arg(e.message());
    }
}

void MySqlCopyEngine::enableConstraints(db::Connection &target, const DatabaseDialect &, const QString &,
                                        const QList<TableMetadata> &) {
    emitLog(QStringLiteral("Re-enabling FOREIGN_KEY_CHECKS and UNIQUE_CHECKS on Target MySQL..."));
    try {
        runBoth(target, QStringLiteral("SET FOREIGN_KEY_CHECKS = 1;"), QStringLiteral("SET UNIQUE_CHECKS = 1;"));
    } catch (const db::DbError &e) {
        emitLog(QStringLiteral("Warning: Could not re-enable foreign key checks on MySQL target: %1").arg(e.message()));
        qCWarning(logEngine).noquote() << QStringLiteral("Could not re-enable FK checks on MySQL: %1").arg(e.message());
    }
}

void MySqlCopyEngine::prepareSessionForLoad(db::Connection &target, const TableMetadata &table) {
    const bool created = isKnownEmptyOnTarget(table.getTableName());
    // Set for every table: the setting stays in the session from one table to the next.
    target.createStatement()->execute(created ? QStringLiteral("SET UNIQUE_CHECKS = 0;")
                                              : QStringLiteral("SET UNIQUE_CHECKS = 1;"));
}

QString MySqlCopyEngine::generateIndexTargetClause(const DatabaseDialect &targetDialect, const QString &,
                                                   const QString &indexName) const {
    return QStringLiteral("INDEX ") + targetDialect.quoteIdentifier(indexName);
}

void MySqlCopyEngine::inspectVirtualColumns(db::Connection &, db::Connection &target, const DatabaseDialect &,
                                            const DatabaseDialect &, TableMetadata &table,
                                            const QString &sourceSchema, const QString &targetSchema) {
    VirtualColumnInspector::inspect(
        target, table, sourceSchema, targetSchema,
        {QStringLiteral("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = ? AND TABLE_NAME = ? "
                        "AND (EXTRA LIKE '%GENERATED%' OR (GENERATION_EXPRESSION IS NOT NULL AND "
                        "GENERATION_EXPRESSION != ''))"),
         VirtualColumnInspector::NameCase::Unchanged, QStringLiteral("COLUMN_NAME"),
         QStringLiteral("Detected MySQL generated column: %1.%2"),
         QStringLiteral("Failed to check MySQL generated columns dynamically: %1")});
}

} // namespace palvorenth
