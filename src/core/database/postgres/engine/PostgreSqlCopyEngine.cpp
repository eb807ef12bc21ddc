/*
 * Adds three PostgreSQL steps to the base copy run. The target session is told how to treat
 * function bodies and unqualified names, the source schema's own types are created, and triggers
 * disabled on the source are disabled on the target once the base class has copied them. The steps
 * read schema names from the task's configuration and share no state of their own. A database
 * error in one of them becomes a logged warning, so the copy goes on without it.
 */
#include "database/postgres/engine/PostgreSqlCopyEngine.h"

#include "database/common/cleaner/DdlCleaner.h"
#include "database/common/dialect/DatabaseDialect.h"
#include "database/postgres/dialect/PostgresDialect.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "logging/Log.h"
#include "metadata/TriggerName.h"

#include <QHash>
#include <algorithm>

namespace palvorenth {

PostgreSqlCopyEngine::PostgreSqlCopyEngine(const CopyTaskConfig &config, ProgressCallback progressListener,
                                           std::shared_ptr<ErrorResolutionHandler> errorResolutionHandler,
                                           CopyRunServices services)
    : AbstractCopyEngine(config, std::move(progressListener), std::move(errorResolutionHandler), std::move(services)) {}

void PostgreSqlCopyEngine::configureSession(db::Connection &target, const DatabaseDialect &targetDialect) {
    // As the server's own dump does: a function body is checked when it runs, not when it is created, so
    // that a function calling another one can be created before it.
    try {
        // This has a try of its own, so a failure here still lets the search path below be set.
        target.createStatement()->execute(QStringLiteral("SET check_function_bodies = off"));
    } catch (const db::DbError &e) {
        qCWarning(logEngine).noquote() << QStringLiteral("Could not switch off function body checks on target "
                                                         "PostgreSQL: %1")
                                              .arg(e.message());
    }
    const QString schema = getConfig().getTargetConfig().getSchemaName();
    // A blank target schema keeps the session's own search path.
    if (schema.trimmed().isEmpty())
        return;
    try {
        // The target schema comes first, so an unqualified name found in both places resolves
        // there. Naming public keeps what is installed in it within reach, since SET replaces the
        // whole path.
        target.createStatement()->execute(
            QStringLiteral("SET search_path TO %1, public").arg(targetDialect.quoteIdentifier(schema.trimmed())));
    } catch (const db::DbError &e) {
        qCWarning(logEngine).noquote()
            << QStringLiteral("Could not set the search path on target PostgreSQL: %1").arg(e.message());
    }
}

void PostgreSqlCopyEngine::copyTriggers(db::Connection &source, db::Connection &target,
                                        const DatabaseDialect &sourceDialect, const DatabaseDialect &targetDialect,
                                        int &completedActions) {
    // The base class runs first because DISABLE TRIGGER fails on a trigger that does not exist
    // yet. The counter goes to that call alone, so the disabling below adds nothing to the
    // completed actions.
    AbstractCopyEngine::copyTriggers(source, target, sourceDialect, targetDialect, completedActions);
    if (isCancelled())
        return;
    const QString sourceSchema = getConfig().getSourceConfig().getSchemaName();
    const QString targetSchema = getConfig().getTargetConfig().getSchemaName();
    const std::optional<QStringList> &selected = getConfig().getSelectedTriggers();
    try {
        // A tgenabled of 'D' means disabled. Internal triggers are left out because the server
        // makes them itself, for instance to enforce foreign keys.
        auto query = source.prepareStatement(
            QStringLiteral("SELECT t.tgname, c.relname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid JOIN "
                           "pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = ? AND t.tgenabled = 'D' AND "
                           "NOT t.tgisinternal ORDER BY t.tgname"));
        query->setString(1, sourceSchema);
        auto rows = query->executeQuery();
        while (rows->next()) {
            const QString trigger = rows->getString(1);
            const TriggerName listed(rows->getString(2), trigger);
            // Without a selection each disabled trigger is handled, while a selection that is
            // present but empty skips them all. An entry counts when its parsed form covers this
            // table and trigger, or when its text is exactly the trigger's name, whatever parse
            // makes of it.
            if (selected && std::none_of(selected->begin(), selected->end(), [&](const QString &text) {
                    return TriggerName::parse(text).covers(listed) || text == trigger;
                }))
                continue;
            // The inner try keeps one failing trigger, such as one that was never created on the
            // target, from ending the loop for the rest.
            try {
                target.createStatement()->execute(QStringLiteral("ALTER TABLE %1 DISABLE TRIGGER %2")
                                                      .arg(targetDialect.qualify(targetSchema, rows->getString(2)),
                                                           targetDialect.quoteIdentifier(trigger)));
                // Committing trigger by trigger keeps those already disabled whatever happens to a
                // later one.
                if (!target.getAutoCommit())
                    target.commit();
            } catch (const db::DbError &e) {
                qCWarning(logEngine).noquote()
                    << QStringLiteral("Could not disable trigger after creation: %1").arg(e.message());
            }
        }
    } catch (const db::DbError &e) {
        qCWarning(logEngine).noquote()
            << QStringLiteral("Could not read disabled triggers on the source: %1").arg(e.message());
    }
}

void PostgreSqlCopyEngine::preExecutePipeline(db::Connection &source, db::Connection &target,
                                              const DatabaseDialect &sourceDialect, const DatabaseDialect &) {
    // The types are read through PostgresDialect, so with another kind of source the cast gives
    // null and there is nothing to do.
    const auto *postgres = dynamic_cast<const PostgresDialect *>(&sourceDialect);
    if (!postgres)
        return;
    try {
        copyUserTypes(source, target, *postgres);
        if (!target.getAutoCommit())
            target.commit();
    } catch (const std::exception &e) {
        // The handler takes any standard exception, and the cast picks out DbError, whose own
        // message is logged instead of what().
        const auto *db = dynamic_cast<const db::DbError *>(&e);
        qCWarning(logEngine).noquote() << QStringLiteral("Could not pre-apply PostgreSQL types: %1")
                                              .arg(db ? db->message() : QString::fromUtf8(e.what()));
    }
}

// Works in three steps: read the types of both schemas, queue those whose name the target lacks,
// then run the queue repeatedly until it is empty or a whole pass creates nothing.
void PostgreSqlCopyEngine::copyUserTypes(db::Connection &source, db::Connection &target,
                                         const PostgresDialect &dialect) {
    const QString sourceSchema = getConfig().getSourceConfig().getSchemaName();
    const QString targetSchema = getConfig().getTargetConfig().getSchemaName();
    const QList<PostgresTableDefinition::UserType> types = dialect.listUserTypes(source, sourceSchema);
    if (types.isEmpty())
        return;
    // The count serves the log line alone; enums and composites are created by the same loop
    // without being announced here.
    const qsizetype domains =
        std::count_if(types.begin(), types.end(), [](const auto &type) { return type.kind == QLatin1Char('d'); });
    if (domains > 0)
        emitLog(QStringLiteral("Pre-applying %1 PostgreSQL User-Defined Domains to target...").arg(domains));

    // Compared without the target schema's prefix: each side's catalogue writes its own names its own way.
    const auto comparable = [&targetSchema](const QString &ddl) {
        return DdlCleaner::adaptSchema(ddl, targetSchema, QString(), DatabaseType::POSTGRESQL);
    };
    // Keyed by name alone, so a type of another kind under the same name also counts as existing,
    // and its differing statement leads to the warning.
    QHash<QString, QString> existing;
    for (const auto &type : dialect.listUserTypes(target, targetSchema))
        existing.insert(type.name, comparable(type.ddl));

    QList<std::pair<QString, QString>> pending;
    for (const auto &type : types) {
        // The statement is moved to the target schema before it is compared or run, so both sides
        // of the comparison start from target names.
        const QString ddl = DdlCleaner::adaptSchema(type.ddl, sourceSchema, targetSchema, DatabaseType::POSTGRESQL);
        if (!existing.contains(type.name)) {
            pending.append({type.name, ddl});
        } else if (existing.value(type.name) != comparable(ddl)) {
            emitLog(QStringLiteral("Warning: Type %1 already exists on target with another definition; it is left "
                                   "as it is (source: %2)")
                        .arg(type.name, ddl));
        }
    }
    // Types may use each other (a domain over an enum, a composite of domains): what fails for want of
    // another type is tried again once that one exists.
    auto statement = target.createStatement();
    QHash<QString, QString> lastError;
    // With a composite over a domain over an enum queued in that order, pass one creates the enum,
    // pass two the domain and pass three the composite. Each pass that goes on has removed at
    // least one entry, so n types take at most n passes, and a type that can never be created ends
    // the loop.
    for (bool progress = true; progress && !pending.isEmpty();) {
        progress = false;
        for (auto it = pending.begin(); it != pending.end();) {
            try {
                statement->execute(it->second);
                emitLog(QStringLiteral("Created type on target: %1").arg(it->first));
                // erase returns the following entry, so the iterator is advanced by hand only
                // after a failure.
                it = pending.erase(it);
                progress = true;
            } catch (const db::DbError &e) {
                // A later attempt overwrites the message, so the final warning gives the reason
                // that still held in the last pass.
                lastError.insert(it->first, e.message());
                ++it;
            }
        }
    }
    for (const auto &[name, ddl] : pending) {
        emitLog(QStringLiteral("Warning: Could not create type %1 on target: %2").arg(name, lastError.value(name)));
        qCDebug(logEngine).noquote() << QStringLiteral("Type statement that failed: %1").arg(ddl);
    }
}

} // namespace palvorenth
