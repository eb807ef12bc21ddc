#pragma once

#include "database/common/dialect/DatabaseDialect.h"
#include "model/ConstraintNotRevalidated.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace palvorenth {

namespace db {
class Connection;
}

// The run's hold on the state of the target's triggers and constraints. Before anything is switched off
// it records, from the target's catalogue, what each trigger and constraint of the run's tables was; it
// restores exactly that on every way out: explicitly with a reported outcome, or, should the run leave
// any other way, when it is destroyed (never raising). Objects that were already off stay off.
//
// While objects are switched off, a recovery script (plain SQL for the engine's own client) lies in the
// report folder: it restores the recorded state if the run cannot, because the target was lost or the
// process was killed. It is removed once everything is restored, and kept (and named) otherwise.
class TargetSession {
public:
    using Announce = std::function<void(const QString &)>;

    struct RestoreOutcome {
        bool complete = true;
        // Objects left as the run had switched them, with the database's refusal.
        struct Unrestored {
            QString table;
            QString name;
            QString kind;
            QString message;
        };
        QList<Unrestored> unrestored;
        QList<ConstraintNotRevalidated> notRevalidated;
        // The recovery script kept because something is not restored; null otherwise.
        QString recoveryScriptFile;
    };

    TargetSession(db::Connection &target, const DatabaseDialect &dialect, QString schema, QString recoveryScriptFile,
                  Announce announce);
    ~TargetSession();
    TargetSession(const TargetSession &) = delete;
    TargetSession &operator=(const TargetSession &) = delete;

    // Raises, before anything on the target changes, when the account could not keep the target's
    // triggers from firing on the copied rows of some tables; the message names them. A catalogue that
    // cannot be read is left to switchOff.
    void refuseWhatCannotBeSwitched(const QStringList &tables) const;
    // Records the state, writes the recovery script, then switches off. A failure to read the catalogue
    // switches nothing off; a switch the target refuses is reported and left out of the restore.
    void switchOff(const QStringList &tables);
    // Puts back what switchOff changed, each object on its own; idempotent. Never raises.
    RestoreOutcome restore();

    bool isSwitchedOff() const { return m_switchedOff; }
    // While switched off: the session settings that switched this session's checks off (PostgreSQL's
    // replica role), which every other session loading rows for the run must take too. They end with
    // their session.
    QStringList sessionOffStatements() const { return m_switchedOff ? m_sessionOffSql : QStringList(); }
    // The recovery script while it lies on disk (objects are switched off, or could not be restored); null
    // otherwise.
    QString recoveryScriptOnDisk() const { return m_scriptWritten ? m_recoveryScriptFile : QString(); }
    // The outcome of the last restore (complete when nothing was switched off).
    const RestoreOutcome &lastOutcome() const { return m_outcome; }

private:
    void writeRecoveryScript(const QList<DatabaseDialect::TargetSwitch> &switches);
    void execute(const QString &sql);

    db::Connection &m_target;
    const DatabaseDialect &m_dialect;
    QString m_schema;
    QString m_recoveryScriptFile;
    Announce m_announce;
    bool m_switchedOff = false;
    bool m_scriptWritten = false;
    QStringList m_sessionOnSql;
    QStringList m_sessionOffSql; // those of the plan that took effect
    QList<DatabaseDialect::TargetSwitch> m_switched;
    RestoreOutcome m_outcome;
};

} // namespace palvorenth
