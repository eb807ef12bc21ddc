/*
 * Switches the target's triggers and constraints off for a load and puts them back afterwards,
 * working from a plan that the dialect reads from the target. switchOff stores the plan's way back
 * in memory and in a recovery script, and restore replays it object by object and then deletes or
 * shortens the script. One flag, m_switchedOff, ties the two together: it makes a second switchOff
 * or restore do nothing, and lets the destructor call restore in any case. The refusal check is
 * separate, changes nothing and belongs before switchOff.
 */
#include "engine/TargetSession.h"

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Statement.h"
#include "db/TransactionSteps.h"
#include "io/AtomicFileWriter.h"
#include "logging/Log.h"

#include <QDateTime>
#include <QFile>
#include <stdexcept>

namespace palvorenth {

namespace {

// Gives, for kind TRIGGER, name audit and table orders, the text "trigger audit on orders".
// Messages, log lines and the script's listing share it.
QString describe(const DatabaseDialect::TargetSwitch &object) {
    return QStringLiteral("%1 %2 on %3").arg(object.kind.toLower(), object.name, object.table);
}

QString messageOf(const std::exception &e) {
    if (const auto *db = dynamic_cast<const db::DbError *>(&e))
        return db->message();
    return QString::fromUtf8(e.what());
}

} // namespace

// The connection and the dialect are held by reference and the destructor may still use them, so
// both must outlive this object, as must whatever the announce callback captures.
TargetSession::TargetSession(db::Connection &target, const DatabaseDialect &dialect, QString schema,
                             QString recoveryScriptFile, Announce announce)
    : m_target(target), m_dialect(dialect), m_schema(std::move(schema)),
      m_recoveryScriptFile(std::move(recoveryScriptFile)), m_announce(std::move(announce)) {}

TargetSession::~TargetSession() {
    try {
        restore();
    } catch (...) {
        // restore() reports its own failures; nothing may leave a destructor.
    }
}

// Both paths roll back, so the catalogue reading leaves no transaction open on the target. A
// failed reading is only logged here, because switchOff reads the plan again and announces the
// failure itself.
void TargetSession::refuseWhatCannotBeSwitched(const QStringList &tables) const {
    DatabaseDialect::TargetSwitchPlan plan;
    try {
        plan = m_dialect.planTargetSwitches(m_target, m_schema, tables);
        db::rollbackQuietly(m_target);
    } catch (const std::exception &e) {
        db::rollbackQuietly(m_target);
        qCDebug(logEngine).noquote()
            << QStringLiteral("Reading what the target account may switch off failed: %1").arg(messageOf(e));
        return;
    }
    if (plan.refusedTables.isEmpty())
        return;
    throw std::runtime_error(
        QStringLiteral("The target's triggers of %1 table(s) would fire on the copied rows and the target account "
                       "may not switch them off; nothing on the target was changed. Run as the owner of these "
                       "tables or as a superuser, or leave them out of the selection: %2")
            .arg(plan.refusedTables.size())
            .arg(plan.refusedTables.join(QStringLiteral("; ")))
            .toStdString());
}

// Commits after each statement when the connection is in manual mode, so a later rollback undoes
// only the statement that failed and not the switches before it.
void TargetSession::execute(const QString &sql) {
    m_target.createStatement()->execute(sql);
    db::commitIfManual(m_target);
}

void TargetSession::switchOff(const QStringList &tables) {
    if (m_switchedOff)
        return;
    DatabaseDialect::TargetSwitchPlan plan;
    try {
        plan = m_dialect.planTargetSwitches(m_target, m_schema, tables);
        db::commitIfManual(m_target);
    } catch (const std::exception &e) {
        db::rollbackQuietly(m_target);
        m_announce(QStringLiteral("Warning: Could not read the state of the target's triggers and constraints, so "
                                  "none is switched off: %1")
                       .arg(messageOf(e)));
        // m_switchedOff is still false here, so restore has nothing to do and a later switchOff
        // may try again.
        return;
    }
    for (const QString &note : std::as_const(plan.notes))
        m_announce(QStringLiteral("Notice: ") + note);
    // Set before the script is written and before any change, so that an exception from here on
    // still leads the destructor into a real restore. If writing the script fails, the recorded
    // lists are still empty and that restore changes no trigger or constraint.
    m_switchedOff = true;
    m_outcome = {};
    // Written before the first change: whatever ends the run from here on, the way back is on disk.
    if (!plan.switches.isEmpty())
        writeRecoveryScript(plan.switches);

    // Recorded before the first session statement runs. The restore replays the whole list, even
    // if some of the statements below are refused.
    m_sessionOnSql = plan.sessionOnSql;
    m_sessionOffSql.clear();
    for (const QString &sql : std::as_const(plan.sessionOffSql)) {
        try {
            execute(sql);
            // Reached only when the statement succeeded, so sessionOffStatements hands other
            // sessions just the settings that worked here.
            m_sessionOffSql.append(sql);
        } catch (const db::DbError &e) {
            db::rollbackQuietly(m_target);
            m_announce(QStringLiteral("Warning: Could not disable constraints on target: %1").arg(e.message()));
        }
    }
    for (const DatabaseDialect::TargetSwitch &object : std::as_const(plan.switches)) {
        try {
            for (const QString &sql : object.offSql)
                execute(sql);
            m_switched.append(object);
            qCDebug(logEngine).noquote() << QStringLiteral("Switched off for the load: %1").arg(describe(object));
        } catch (const db::DbError &e) {
            db::rollbackQuietly(m_target);
            // A statement of several may have taken effect (a trigger dropped before a refused step): the
            // restore puts it back all the same, which is harmless where nothing changed.
            m_switched.append(object);
            // Both values go into one arg() call, which fills the places in a single pass: a "%2"
            // inside an object's name stays plain text.
            m_announce(
                QStringLiteral("Warning: Could not switch off %1 on target: %2").arg(describe(object), e.message()));
        }
    }
    if (!m_switched.isEmpty()) {
        m_announce(QStringLiteral("Switched off %1 trigger(s) and constraint(s) of the target for the load; they are "
                                  "put back as they were at the end of the run")
                       .arg(m_switched.size()));
    }
}

// Each object is tried with its normal statements, then with the unchecked ones if it has any, and
// is otherwise kept as still owed. With five objects, one enabled unchecked and one refused
// altogether, four count as put back, notRevalidated and unrestored hold one entry each, and
// complete is false.
TargetSession::RestoreOutcome TargetSession::restore() {
    if (!m_switchedOff)
        return m_outcome;
    // Cleared first, so a second call, such as the destructor's, returns the stored outcome and
    // does not retry what failed.
    m_switchedOff = false;
    RestoreOutcome outcome;
    // The transaction a failure may have left open is not ours to keep.
    db::rollbackQuietly(m_target);
    try {
        // Auto-commit lets each statement below stand on its own. If the change of mode fails, the
        // restore goes on, since execute commits by itself in manual mode.
        if (!m_target.getAutoCommit())
            m_target.setAutoCommit(true);
    } catch (const std::exception &e) {
        qCDebug(logEngine).noquote()
            << QStringLiteral("Could not switch the target to auto-commit: %1").arg(messageOf(e));
    }
    for (const QString &sql : std::as_const(m_sessionOnSql)) {
        try {
            execute(sql);
        } catch (const std::exception &e) {
            // A session setting ends with the session: nothing outlives the connection.
            m_announce(QStringLiteral("Warning: Could not re-enable constraints on target: %1").arg(messageOf(e)));
        }
    }
    m_sessionOnSql.clear();
    QList<DatabaseDialect::TargetSwitch> left;
    for (const DatabaseDialect::TargetSwitch &object : std::as_const(m_switched)) {
        QString failure;
        try {
            for (const QString &sql : object.restoreSql)
                execute(sql);
            continue;
        } catch (const std::exception &e) {
            db::rollbackQuietly(m_target);
            failure = messageOf(e);
        }
        // The fallback enables the constraint without checking existing rows. It counts as
        // restored and does not keep the script, but the reason the checked attempt failed is
        // passed on in notRevalidated.
        if (!object.uncheckedRestoreSql.isEmpty()) {
            try {
                for (const QString &sql : object.uncheckedRestoreSql)
                    execute(sql);
                outcome.notRevalidated.append({object.name, object.table, object.kind, failure});
                const QString text = QStringLiteral("Warning: Constraint %1 on %2 could not be checked again over the "
                                                    "target's rows and is enabled without checking them: %3")
                                         .arg(object.name, object.table, failure);
                m_announce(text);
                qCWarning(logEngine).noquote() << text;
                continue;
            } catch (const std::exception &e) {
                db::rollbackQuietly(m_target);
                // Replaces the first error, so the report names the refusal of the last attempt.
                failure = messageOf(e);
            }
        }
        left.append(object);
        outcome.unrestored.append({object.table, object.name, object.kind, failure});
        const QString text =
            QStringLiteral("Warning: Could not restore %1 on target: %2").arg(describe(object), failure);
        m_announce(text);
        qCWarning(logEngine).noquote() << text;
    }
    const qsizetype restored = m_switched.size() - left.size();
    m_switched.clear();
    outcome.complete = left.isEmpty();
    if (restored > 0) {
        m_announce(QStringLiteral("Put back %1 trigger(s) and constraint(s) of the target as they were before the run")
                       .arg(restored));
    }
    if (!outcome.complete) {
        // Only what is still owed, so that the script does nothing twice.
        try {
            writeRecoveryScript(left);
        } catch (const std::exception &e) {
            qCWarning(logEngine).noquote()
                << QStringLiteral("Could not rewrite the recovery script: %1").arg(messageOf(e));
        }
        // If the rewrite above failed, m_scriptWritten still holds its value from switchOff, so
        // the file written then is the one named.
        outcome.recoveryScriptFile = m_scriptWritten ? m_recoveryScriptFile : QString();
        m_announce(QStringLiteral("Warning: %1 trigger(s) and constraint(s) of the target are not as they were before "
                                  "the run. Recovery script that restores them: %2")
                       .arg(left.size())
                       .arg(outcome.recoveryScriptFile.isEmpty() ? QStringLiteral("(could not be written)")
                                                                 : outcome.recoveryScriptFile));
    } else if (m_scriptWritten) {
        // Removed only when nothing is owed; clearing the flag makes recoveryScriptOnDisk return
        // null again.
        QFile::remove(m_recoveryScriptFile);
        m_scriptWritten = false;
    }
    m_outcome = outcome;
    return outcome;
}

// Called with all planned switches before the load and with only the unrestored ones after it. The
// script holds the normal restore statements, not the unchecked ones, in the order of the list.
void TargetSession::writeRecoveryScript(const QList<DatabaseDialect::TargetSwitch> &switches) {
    if (m_recoveryScriptFile.isEmpty()) {
        // In switchOff this stops the run's switching before the first statement; in restore the
        // caller catches it and logs it.
        throw std::runtime_error("No folder for the target's recovery script: nothing is switched off without one");
    }
    QStringList statements;
    QString listing;
    for (const DatabaseDialect::TargetSwitch &object : switches) {
        statements += object.restoreSql;
        listing += QStringLiteral("--   ") + describe(object) + QLatin1Char('\n');
    }
    const QString header =
        QStringLiteral("-- Puts the target's triggers and constraints back as they were before the copy run that\n"
                       "-- switched them off (written %1). Run it on the target database with the engine's own\n"
                       "-- client if the run could not restore them itself:\n%2\n")
            .arg(QDateTime::currentDateTime().toString(Qt::ISODate), listing);
    // A failure here raises before anything is switched off.
    AtomicFileWriter::write(m_recoveryScriptFile, (header + m_dialect.sqlScript(statements)).toUtf8());
    // Set only once the write has returned, so a failed first write never leads to a script being
    // named or removed.
    m_scriptWritten = true;
}

} // namespace palvorenth
