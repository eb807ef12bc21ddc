/*
 * Prepares the target session of a MySQL copy and restores it afterwards, by switching foreign key
 * and unique checks as session variables that outlast each statement. It also finds the database
 * behind a side configured without a schema: preExecutePipeline stores both names, and
 * adaptNativeTableDdl reads them, so the former has to run first. A database error while switching
 * foreign key checks is logged and the run goes on, but one in prepareSessionForLoad reaches the
 * caller.
 */
#include "database/mysql/engine/MySqlCopyEngine.h"

#include "database/common/dialect/DatabaseDialect.h"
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
    // With auto-commit off, this commit ends whatever transaction is open on the session, earlier
    // uncommitted rows included.
    if (!target.getAutoCommit())
        target.commit();
}

} // namespace

MySqlCopyEngine::MySqlCopyEngine(const CopyTaskConfig &config, ProgressCallback progressListener,
                                 std::shared_ptr<ErrorResolutionHandler> errorResolutionHandler,
                                 CopyRunServices services)
    : AbstractCopyEngine(config, std::move(progressListener), std::move(errorResolutionHandler), std::move(services)) {}

// No commit is needed for the setting to work: a session variable takes effect at once. A failure
// goes to the log alone, not to emitLog.
void MySqlCopyEngine::configureSession(db::Connection &target, const DatabaseDialect &targetDialect) {
    try {
        target.createStatement()->execute(targetDialect.sessionForeignKeyChecksSql(false));
    } catch (const db::DbError &e) {
        qCWarning(logEngine).noquote() << QStringLiteral("Could not disable FK checks on MySQL: %1").arg(e.message());
    }
}

// Repeats the statement of configureSession, which changes nothing if the checks are already off.
// The error is caught before the triggers are handled, so they are set aside even when the checks
// could not be switched.
void MySqlCopyEngine::disableConstraints(db::Connection &target, const DatabaseDialect &targetDialect, const QString &,
                                         const QList<TableMetadata> &tables) {
    emitLog(QStringLiteral("Disabling FOREIGN_KEY_CHECKS on Target MySQL (UNIQUE_CHECKS only while loading tables "
                           "this run created)..."));
    try {
        auto statement = target.createStatement();
        statement->execute(targetDialect.sessionForeignKeyChecksSql(false));
        if (!target.getAutoCommit())
            target.commit();
    } catch (const db::DbError &e) {
        emitLog(QStringLiteral("Warning: Could not disable foreign key checks on MySQL target: %1").arg(e.message()));
        qCWarning(logEngine).noquote() << QStringLiteral("Could not disable FK checks on MySQL: %1").arg(e.message());
    }
    // MySQL has no session switch for triggers: the run's target session sets those of its tables aside.
    switchOffTargetObjects(tables);
}

// The target state is restored first, while foreign key checks are still as the load left them.
// UNIQUE_CHECKS must return to 1 here because prepareSessionForLoad may have left it at 0 after
// the last table.
void MySqlCopyEngine::enableConstraints(db::Connection &target, const DatabaseDialect &targetDialect, const QString &,
                                        const QList<TableMetadata> &) {
    restoreTargetState();
    emitLog(QStringLiteral("Re-enabling FOREIGN_KEY_CHECKS and UNIQUE_CHECKS on Target MySQL..."));
    try {
        runBoth(target, targetDialect.sessionForeignKeyChecksSql(true), QStringLiteral("SET UNIQUE_CHECKS = 1;"));
    } catch (const db::DbError &e) {
        emitLog(QStringLiteral("Warning: Could not re-enable foreign key checks on MySQL target: %1").arg(e.message()));
        qCWarning(logEngine).noquote() << QStringLiteral("Could not re-enable FK checks on MySQL: %1").arg(e.message());
    }
}

// If a table known to be empty is followed by one that is not, the session goes from 0 to 1 before
// the second load.
void MySqlCopyEngine::prepareSessionForLoad(db::Connection &target, const TableMetadata &table) {
    const bool created = isKnownEmptyOnTarget(table.getTableName());
    // Set for every table: the setting stays in the session from one table to the next.
    target.createStatement()->execute(created ? QStringLiteral("SET UNIQUE_CHECKS = 0;")
                                              : QStringLiteral("SET UNIQUE_CHECKS = 1;"));
}

void MySqlCopyEngine::preExecutePipeline(db::Connection &source, db::Connection &target,
                                         const DatabaseDialect &sourceDialect, const DatabaseDialect &targetDialect) {
    AbstractCopyEngine::preExecutePipeline(source, target, sourceDialect, targetDialect);
    // A schema of " shop " gives "shop"; a blank one gives the connection's current database, or a
    // null string if that cannot be read.
    const auto databaseOf = [](db::Connection &connection, const QString &schema) {
        if (!schema.trimmed().isEmpty())
            return schema.trimmed();
        try {
            return connection.getCatalog();
        } catch (const db::DbError &e) {
            qCWarning(logEngine).noquote()
                << QStringLiteral("Could not read the current database: %1").arg(e.message());
            return QString();
        }
    };
    m_sourceDatabase = databaseOf(source, getConfig().getSourceConfig().getSchemaName());
    m_targetDatabase = databaseOf(target, getConfig().getTargetConfig().getSchemaName());
}

// With a blank source schema on database "shop" and target schema "archive", the base class
// receives "shop" and "archive". A schema that is not blank is passed on untrimmed.
QString MySqlCopyEngine::adaptNativeTableDdl(const QString &ddl, const QString &sourceSchema,
                                             const QString &targetSchema) const {
    return AbstractCopyEngine::adaptNativeTableDdl(ddl,
                                                   sourceSchema.trimmed().isEmpty() ? m_sourceDatabase : sourceSchema,
                                                   targetSchema.trimmed().isEmpty() ? m_targetDatabase : targetSchema);
}

} // namespace palvorenth
