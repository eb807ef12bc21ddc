#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace palvorenth {

namespace db {
class Connection;
}
class CopyPhaseHooks;
struct CopyRunState;
class DatabaseDialect;

// Recreates the source schema's sequences, routines, views (plain and materialised) and triggers on the
// target, one object at a time, each in its engine's native form: fetched through the source dialect,
// moved to the target schema, cleaned, made replaceable and executed. Routines and views come after what
// they use; an object that fails is tried again once others have been created, and what still fails at
// the end of its phase is recorded; only a CANCEL answer ends a phase early.
class SchemaObjectCopier {
public:
    SchemaObjectCopier(CopyRunState &run, CopyPhaseHooks &engine, db::Connection &source, db::Connection &target,
                       const DatabaseDialect &sourceDialect, const DatabaseDialect &targetDialect);

    void copySequences(int &completedActions);
    void copyRoutines(int &completedActions);
    void copyViews(int &completedActions);
    void copyTriggers(int &completedActions);

    // Whether a fetched definition can be executed at all: present, not blank, not a "--" placeholder.
    static bool isUsable(const QString &ddl);
    // Throws the failure of an object whose source definition is missing.
    void requireDefinition(const QString &ddl, const QString &type, const QString &name) const;
    // A materialised view definition as a plain, replaceable view (for targets without materialised views).
    static QString asPlainView(const QString &ddl);
    // CREATE OR REPLACE TRIGGER as plain CREATE TRIGGER (servers that lack the replace form).
    static QString withoutReplaceTrigger(const QString &ddl);
    // A leading plain CREATE TRIGGER as CREATE OR REPLACE TRIGGER.
    static QString replaceableTrigger(const QString &ddl);
    // Whether a trigger definition says that the trigger is disabled.
    static bool saysDisabled(const QString &ddl);

private:
    struct Kind {
        QString objectType;  // failure entry type and extraction type
        QString label;       // in the step text
        QString listingWord; // in the listing warning
    };
    void runPhase(const Kind &kind, const std::optional<QStringList> &selected,
                  const std::function<QStringList()> &listNames, const std::function<void(const QString &)> &work,
                  qint64 rowTotal, int &completedActions);

    // What the source's routines and views need, read once per run.
    const QHash<QString, QStringList> &dependencies();

    void copySequence(const QString &name);
    void copyRoutine(const QString &name);
    void copyView(const QString &name);
    void copyTrigger(const QString &name);
    void createTriggerFunction(const QString &triggerName);
    void dropExistingMaterializedView(const QString &viewName);
    void useTargetDatabase();
    // Runs the creation of a routine or trigger under the session settings the source defined it under.
    void underDefinitionSettings(const QString &name, const QString &objectType, const std::function<void()> &create);
    // Runs the statements in order; the first error ends them silently.
    void executeIgnoringErrors(const QStringList &statements);
    // Runs the object's main statement, remembered as the statement last built for it.
    void executeMain(const QString &sql);
    void commitIfManual();

    CopyRunState &m_run;
    CopyPhaseHooks &m_engine;
    db::Connection &m_source;
    db::Connection &m_target;
    const DatabaseDialect &m_sourceDialect;
    const DatabaseDialect &m_targetDialect;
    QString m_sourceSchema;
    QString m_targetSchema;
    QString m_lastStatement;
    std::optional<QHash<QString, QStringList>> m_dependencies;
};

} // namespace palvorenth
