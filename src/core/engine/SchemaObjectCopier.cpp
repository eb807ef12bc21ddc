/*
 * Recreates the source schema's sequences, routines, views and triggers on the target, one phase
 * for each kind. A phase hands its selection, a listing call and a function for one object to
 * runPhase(), which orders the names, attempts them, retries and reports. The function for one
 * object reads the definition from the source, adapts it to the target schema and runs it through
 * executeMain(). Failures travel back to runPhase() as db::DbError, with m_lastStatement holding
 * the text that was being executed. The phases share both connections and the dependencies read
 * from the source.
 */
#include "engine/SchemaObjectCopier.h"

#include "database/common/cleaner/DdlCleaner.h"
#include "database/common/dialect/DatabaseDialect.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Statement.h"
#include "db/TransactionSteps.h"
#include "engine/CopyPhaseHooks.h"
#include "engine/CopyProgressEvent.h"
#include "engine/CopyRunState.h"
#include "engine/CopyTaskConfig.h"
#include "engine/SchemaObjectOrder.h"
#include "logging/Log.h"
#include "metadata/TriggerName.h"

#include <QRegularExpression>
#include <algorithm>
#include <utility>

namespace palvorenth {

namespace {

const QString SEQUENCE = QStringLiteral("SEQUENCE");
const QString ROUTINE = QStringLiteral("ROUTINE");
const QString VIEW = QStringLiteral("VIEW");
const QString TRIGGER = QStringLiteral("TRIGGER");

} // namespace

SchemaObjectCopier::SchemaObjectCopier(CopyRunState &run, CopyPhaseHooks &engine, db::Connection &source,
                                       db::Connection &target, const DatabaseDialect &sourceDialect,
                                       const DatabaseDialect &targetDialect)
    : m_run(run), m_engine(engine), m_source(source), m_target(target), m_sourceDialect(sourceDialect),
      m_targetDialect(targetDialect), m_sourceSchema(run.task.getSourceConfig().getSchemaName()),
      m_targetSchema(run.task.getTargetConfig().getSchemaName()) {}

// A text that opens with an SQL comment counts as no definition, just as a null or blank one does,
// so a usable definition must not start with "--".
bool SchemaObjectCopier::isUsable(const QString &ddl) {
    return !ddl.isNull() && !ddl.trimmed().isEmpty() && !ddl.startsWith(QLatin1String("--"));
}

// Called before any drop on the target: an object the source cannot define then leaves the
// target's object of that name in place. The error raised reaches runPhase(), which records it
// against the name.
void SchemaObjectCopier::requireDefinition(const QString &ddl, const QString &type, const QString &name) const {
    // An object the source does not define (a name from another schema or a stale profile) is a failure of
    // that object, never a silent skip that the run would count as copied.
    if (!isUsable(ddl)) {
        throw db::DbError(QStringLiteral("%1 %2 was not found in source schema %3: no definition to copy")
                              .arg(type, name, m_sourceSchema));
    }
}

// Changes the head and takes out the population clause: "CREATE MATERIALIZED VIEW v AS SELECT 1
// WITH NO DATA" becomes "CREATE OR REPLACE VIEW v AS SELECT 1 ".
QString SchemaObjectCopier::asPlainView(const QString &ddl) {
    static const QRegularExpression create(QStringLiteral("\\bCREATE\\s+MATERIALIZED\\s+VIEW\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression withData(QStringLiteral("\\bWITH\\s+(NO\\s+)?DATA\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString out = ddl;
    out.replace(create, QStringLiteral("CREATE OR REPLACE VIEW"));
    out.replace(withData, QString());
    return out;
}

// Undoes replaceableTrigger() for targets too old for the replace form. Only the first match is
// changed, and a text without that form comes back as it was.
QString SchemaObjectCopier::withoutReplaceTrigger(const QString &ddl) {
    static const QRegularExpression replaceForm(QStringLiteral("\\bCREATE\\s+OR\\s+REPLACE\\s+TRIGGER\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = replaceForm.match(ddl);
    if (!match.hasMatch())
        return ddl;
    QString out = ddl;
    return out.replace(match.capturedStart(), match.capturedLength(), QStringLiteral("CREATE TRIGGER"));
}

// Anchored to the start of the text, so the same words further down, in a body say, are left
// alone; \1 puts the leading blanks back. A text that already has the replace form does not match
// and stays unchanged.
QString SchemaObjectCopier::replaceableTrigger(const QString &ddl) {
    static const QRegularExpression plainForm(QStringLiteral("^(\\s*)CREATE\\s+TRIGGER\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString out = ddl;
    return out.replace(plainForm, QStringLiteral("\\1CREATE OR REPLACE TRIGGER"));
}

// The dot also matches line breaks, so ALTER TRIGGER and DISABLE may stand on different lines. The
// text is put in upper case first because the pattern itself is case-sensitive.
bool SchemaObjectCopier::saysDisabled(const QString &ddl) {
    static const QRegularExpression disabled(QStringLiteral("\\bALTER\\s+TRIGGER\\b.*\\bDISABLE\\b"),
                                             QRegularExpression::DotMatchesEverythingOption);
    return disabled.match(ddl.toUpper()).hasMatch();
}

// ---- The phases ----

void SchemaObjectCopier::copySequences(int &completedActions) {
    runPhase(
        {SEQUENCE, QStringLiteral("Sequence"), QStringLiteral("sequences")}, m_run.task.getSelectedSequences(),
        [this] { return m_sourceDialect.listSequences(m_source, m_sourceSchema); },
        [this](const QString &name) { copySequence(name); }, 0, completedActions);
}

void SchemaObjectCopier::copyRoutines(int &completedActions) {
    runPhase(
        {ROUTINE, QStringLiteral("Routine"), QStringLiteral("routines")}, m_run.task.getSelectedRoutines(),
        [this] { return m_sourceDialect.listProceduresAndFunctions(m_source, m_sourceSchema); },
        [this](const QString &name) { copyRoutine(name); }, m_run.totalCopiedRows, completedActions);
}

void SchemaObjectCopier::copyViews(int &completedActions) {
    runPhase(
        {VIEW, QStringLiteral("View"), QStringLiteral("views")}, m_run.task.getSelectedViews(),
        [this] { return m_sourceDialect.listViews(m_source, m_sourceSchema); },
        [this](const QString &name) { copyView(name); }, m_run.totalCopiedRows, completedActions);
}

void SchemaObjectCopier::copyTriggers(int &completedActions) {
    std::optional<QStringList> selected = m_run.task.getSelectedTriggers();
    if (selected) {
        // A trigger selected by its name alone (older profiles) stands for every trigger of that name.
        const bool bare = std::any_of(selected->begin(), selected->end(),
                                      [](const QString &text) { return !TriggerName::parse(text).hasTable(); });
        if (bare) {
            try {
                const QStringList resolved =
                    TriggerName::resolve(*selected, m_sourceDialect.listTriggers(m_source, m_sourceSchema));
                // One bare name may stand for several triggers, and runPhase() counts one action
                // for each name: 2 selected names that resolve to 5 triggers add 3 to the total,
                // which keeps the progress fraction right. When the listing fails, the selection
                // stays as it was.
                m_run.totalActions += static_cast<int>(resolved.size() - selected->size());
                selected = resolved;
            } catch (const db::DbError &e) {
                qCWarning(logEngine).noquote()
                    << QStringLiteral("Could not list the source's triggers to find their tables: %1").arg(e.message());
            }
        }
    }
    runPhase(
        {TRIGGER, QStringLiteral("Trigger"), QStringLiteral("triggers")}, selected,
        [this] { return m_sourceDialect.listTriggers(m_source, m_sourceSchema); },
        [this](const QString &name) { copyTrigger(name); }, m_run.totalCopiedRows, completedActions);
}

void SchemaObjectCopier::runPhase(const Kind &kind, const std::optional<QStringList> &selected,
                                  const std::function<QStringList()> &listNames,
                                  const std::function<void(const QString &)> &work, qint64 rowTotal,
                                  int &completedActions) {
    QStringList names;
    try {
        // A selection, even an empty one, is taken as it is; the source is asked for its names
        // only when the task holds none. A failed listing ends the phase with a log line and no
        // failed object.
        names = selected ? *selected : listNames();
    } catch (const db::DbError &e) {
        m_engine.emitLog(QStringLiteral("Warning listing %1: %2").arg(kind.listingWord, e.message()));
        return;
    }
    // Routines and views are created after what they use, as far as the source tells.
    if (kind.objectType == ROUTINE || kind.objectType == VIEW)
        names = SchemaObjectOrder::order(names, dependencies());

    // The statement is kept with its failure because m_lastStatement is overwritten by the next
    // attempt.
    struct Failure {
        QString name;
        db::DbError error;
        QString statement;
    };
    QList<Failure> failures;
    const auto attempt = [&](const QString &name) {
        // Cleared so that an object failing before it has executed anything is not reported with
        // the previous object's statement. Only db::DbError is caught below; other exceptions
        // leave the phase.
        m_lastStatement.clear();
        try {
            work(name);
            return true;
        } catch (const db::DbError &e) {
            failures.append({name, e, m_lastStatement});
            return false;
        }
    };
    const int total = static_cast<int>(names.size());
    bool created = false;
    for (int i = 0; i < total; ++i) {
        const QString &name = names[i];
        m_engine.checkCancellation();
        m_engine.waitIfPaused();
        const QString text = QStringLiteral("Creating %1 (%2/%3): %4").arg(kind.label).arg(i + 1).arg(total).arg(name);
        m_engine.emitEvent(CopyProgressEvent(CopyProgressEvent::EventType::OBJECTS_STEP, name, i + 1, total, 0, 0,
                                             rowTotal, text, nullptr, m_run.progressFraction(completedActions), text,
                                             m_engine.getFailedObjects()));
        // attempt() runs for every name, as |= does not short-circuit the way || does; created
        // ends up true if at least one object was made.
        created |= attempt(name);
        // A failed attempt counts as done too, and the retries below count nothing, so each name
        // moves the progress by one.
        ++completedActions;
    }
    // What failed may have needed an object that came later (dependencies the source does not record, or
    // a source that records none): it is tried again for as long as another attempt creates something.
    while (created && !failures.isEmpty()) {
        // Say A needs B, B needs C, and they are attempted in that order with no dependencies
        // recorded. The first pass creates only C, the first retry round B, the second A. A
        // further round needs at least one success in the one before, which also shortened the
        // list, so the loop ends.
        created = false;
        // Moves the list out and leaves it empty: attempt() fills it again with this round's
        // failures while the old ones are being walked through.
        const QList<Failure> previous = std::exchange(failures, {});
        for (const Failure &failure : previous) {
            m_engine.checkCancellation();
            m_engine.waitIfPaused();
            qCDebug(logEngine).noquote() << QStringLiteral("Trying %1 %2 again after the objects created since: %3")
                                                .arg(kind.label, failure.name, failure.error.message());
            created |= attempt(failure.name);
        }
    }
    // Failures are reported only now, when no retry can help any more, so an object that succeeded
    // at a later attempt never shows up as failed.
    QStringList failedNames;
    for (const Failure &failure : failures)
        failedNames.append(failure.name);
    for (const Failure &failure : failures) {
        // An object that needs another one that failed is reported with that cause.
        const QStringList missing = SchemaObjectOrder::neededAmong(failure.name, dependencies(), failedNames);
        const QString message = missing.isEmpty()
                                    ? failure.error.message()
                                    : QStringLiteral("Needs %1, which could not be created: %2")
                                          .arg(missing.join(QStringLiteral(", ")), failure.error.message());
        const FailedObjectEntry entry(failure.name, kind.objectType, QStringLiteral("OBJECTS"), message,
                                      failure.error.sqlState(), failure.statement, 0);
        if (m_engine.handleFailure(entry) == ErrorResolution::CANCEL) {
            m_engine.cancel();
            return;
        }
    }
}

const QHash<QString, QStringList> &SchemaObjectCopier::dependencies() {
    // The hash is put in place before the query, so a failed read leaves it empty and is not
    // repeated. Objects are then attempted without known dependencies, and the retries in
    // runPhase() have to make up for it.
    if (!m_dependencies) {
        m_dependencies.emplace();
        try {
            *m_dependencies = m_sourceDialect.objectDependencies(m_source, m_sourceSchema);
        } catch (const db::DbError &e) {
            qCWarning(logEngine).noquote()
                << QStringLiteral("Could not read the source objects' dependencies: %1").arg(e.message());
        }
    }
    return *m_dependencies;
}

// ---- One object of each kind ----

void SchemaObjectCopier::copySequence(const QString &name) {
    const QString ddl = m_sourceDialect.extractObjectDdl(m_source, m_sourceSchema, name, SEQUENCE);
    requireDefinition(ddl, SEQUENCE, name);
    // Sequences are cleaned by the default rules whatever the target.
    executeMain(
        DdlCleaner::cleanForExecution(m_engine.adaptNativeTableDdl(ddl, m_sourceSchema, m_targetSchema), SEQUENCE));
    m_engine.emitLog(QStringLiteral("Copied Sequence: %1").arg(name));
}

// Replaces an existing routine in one of two ways, as the target dialect tells: drop it first and
// send a plain create, or turn the text into a create-or-replace.
void SchemaObjectCopier::copyRoutine(const QString &name) {
    const QString ddl = m_sourceDialect.extractObjectDdl(m_source, m_sourceSchema, name, ROUTINE);
    requireDefinition(ddl, ROUTINE, name);
    QString statement = m_engine.adaptNativeTableDdl(ddl, m_sourceSchema, m_targetSchema);
    const DatabaseType target = m_targetDialect.getDatabaseType();
    const DatabaseDialect::ObjectReplacement replacement = m_targetDialect.objectReplacement();
    const QString qualified = m_targetDialect.qualify(m_targetSchema, name);
    if (replacement.dropsFirst) {
        if (replacement.selectsSchemaFirst)
            useTargetDatabase();
        // A routine may exist as the other kind under the same name: both go.
        executeIgnoringErrors({QStringLiteral("DROP PROCEDURE IF EXISTS ") + qualified,
                               QStringLiteral("DROP FUNCTION IF EXISTS ") + qualified});
    } else {
        statement = DdlCleaner::ensureCreateOrReplace(statement, target);
    }
    underDefinitionSettings(name, ROUTINE,
                            [&] { executeMain(DdlCleaner::cleanForExecution(statement, ROUTINE, target)); });
    m_engine.emitLog(QStringLiteral("Copied Routine: %1").arg(name));
}

void SchemaObjectCopier::copyView(const QString &name) {
    const QString ddl = m_sourceDialect.extractObjectDdl(m_source, m_sourceSchema, name, VIEW);
    requireDefinition(ddl, VIEW, name);
    // Decided on the source's own text, before any rewriting. A materialized view is either turned
    // into a plain one or dropped first; it does not go through the create-or-replace step of
    // plain views.
    const bool materialized = DdlCleaner::isMaterializedView(ddl);
    QString statement = m_engine.adaptNativeTableDdl(ddl, m_sourceSchema, m_targetSchema);
    const DatabaseType target = m_targetDialect.getDatabaseType();
    const DatabaseDialect::ObjectReplacement replacement = m_targetDialect.objectReplacement();
    const QString qualified = m_targetDialect.qualify(m_targetSchema, name);
    if (materialized) {
        if (replacement.materializedViewsAsPlainViews)
            statement = asPlainView(statement);
        else
            dropExistingMaterializedView(name);
    } else if (replacement.dropsFirst) {
        if (replacement.selectsSchemaFirst)
            useTargetDatabase();
        executeIgnoringErrors({QStringLiteral("DROP VIEW IF EXISTS ") + qualified});
    } else {
        statement = DdlCleaner::ensureCreateOrReplace(statement, target);
    }
    executeMain(
        DdlCleaner::cleanForExecution(statement, materialized ? QStringLiteral("MATERIALIZED_VIEW") : VIEW, target));
    m_engine.emitLog(QStringLiteral("Copied %1: %2")
                         .arg(materialized ? QStringLiteral("Materialized View") : QStringLiteral("View"), name));
}

// A null statement means the dialect has no such drop. A drop that fails is only logged at debug
// level, as the create that follows will raise its own error if the old view is in the way.
void SchemaObjectCopier::dropExistingMaterializedView(const QString &viewName) {
    const QString sql =
        m_targetDialect.dropMaterializedViewIfExistsSql(m_targetDialect.qualify(m_targetSchema, viewName));
    if (sql.isNull())
        return;
    try {
        m_target.createStatement()->execute(sql);
    } catch (const db::DbError &e) {
        qCDebug(logEngine).noquote() << QStringLiteral("Drop existing materialized view %1.%2 ignored: %3")
                                            .arg(m_targetSchema, viewName, e.message());
    }
}

// The trigger function comes first because the trigger's definition may refer to it. The disabled
// state is read from the source's text and applied in a statement of its own once the trigger
// exists, so the create does not have to carry it.
void SchemaObjectCopier::copyTrigger(const QString &name) {
    createTriggerFunction(name);
    const QString ddl = m_sourceDialect.extractObjectDdl(m_source, m_sourceSchema, name, TRIGGER);
    requireDefinition(ddl, TRIGGER, name);
    const bool disabled = saysDisabled(ddl);
    QString statement = m_engine.adaptNativeTableDdl(ddl, m_sourceSchema, m_targetSchema);
    const DatabaseType target = m_targetDialect.getDatabaseType();
    const DatabaseDialect::ObjectReplacement replacement = m_targetDialect.objectReplacement();
    // The name may carry the trigger's table as well; only the trigger's own part goes into the
    // DROP and ALTER statements.
    const QString qualified = m_targetDialect.qualify(m_targetSchema, TriggerName::parse(name).name());
    if (replacement.dropsFirst) {
        executeIgnoringErrors({QStringLiteral("DROP TRIGGER IF EXISTS ") + qualified});
    } else {
        statement = DdlCleaner::ensureCreateOrReplace(statement, target);
    }
    if (replacement.replaceTriggerSinceVersion > 0) {
        // The cleaner makes routines and views replaceable but leaves a trigger a plain create, which fails
        // when the trigger is already there (a repeated run, or a table definition that brought it along).
        statement = replaceableTrigger(statement);
        // With a limit of 14, a target of version 13 gets the plain CREATE TRIGGER back, while
        // version 14 keeps the replace form.
        try {
            if (m_target.getDatabaseMajorVersion() < replacement.replaceTriggerSinceVersion)
                statement = withoutReplaceTrigger(statement);
        } catch (const db::DbError &) {
            // Without the version the text is sent as it is.
        }
    }
    underDefinitionSettings(name, TRIGGER,
                            [&] { executeMain(DdlCleaner::cleanForExecution(statement, TRIGGER, target)); });
    if (disabled) {
        try {
            m_target.createStatement()->execute(QStringLiteral("ALTER TRIGGER %1 DISABLE").arg(qualified));
        } catch (const db::DbError &e) {
            qCWarning(logEngine).noquote()
                << QStringLiteral("Could not disable trigger after creation: %1").arg(e.message());
        }
    }
    // executeMain() has already committed the create; this commit is for the ALTER TRIGGER after
    // it.
    commitIfManual();
    m_engine.emitLog(QStringLiteral("Copied Trigger: %1").arg(name));
}

// Raises no standard exception of its own: a failure is logged, and if the function is really
// missing, the trigger's create fails and is reported instead. The statement is not put in
// m_lastStatement, so such a report does not show the function's text as the trigger's.
void SchemaObjectCopier::createTriggerFunction(const QString &triggerName) {
    try {
        const QString ddl = m_sourceDialect.extractTriggerFunctionDdl(m_source, m_sourceSchema, triggerName);
        if (!isUsable(ddl))
            return;
        const QString statement = DdlCleaner::cleanForExecution(
            DdlCleaner::ensureCreateOrReplace(m_engine.adaptNativeTableDdl(ddl, m_sourceSchema, m_targetSchema)),
            ROUTINE);
        m_target.createStatement()->execute(statement);
        commitIfManual();
        qCInfo(logEngine).noquote() << QStringLiteral("Auto-ensured trigger function for trigger: %1").arg(triggerName);
    } catch (const std::exception &e) {
        const auto *db = dynamic_cast<const db::DbError *>(&e);
        qCWarning(logEngine).noquote() << QStringLiteral("Could not pre-create trigger function for trigger %1: %2")
                                              .arg(triggerName, db ? db->message() : QString::fromUtf8(e.what()));
    }
}

// ---- Statements ----

void SchemaObjectCopier::underDefinitionSettings(const QString &name, const QString &objectType,
                                                 const std::function<void()> &create) {
    // Settings are read only when source and target are the same kind of database, as their names
    // and values need not mean anything elsewhere. Otherwise the list stays empty and create()
    // runs under the session as it is.
    QList<DatabaseDialect::SessionSetting> settings;
    if (m_sourceDialect.getDatabaseType() == m_targetDialect.getDatabaseType()) {
        try {
            settings = m_sourceDialect.definitionSettings(m_source, m_sourceSchema, name, objectType);
        } catch (const db::DbError &e) {
            qCWarning(logEngine).noquote()
                << QStringLiteral("Could not read the settings %1 was defined under: %2").arg(name, e.message());
        }
    }
    // The session's own values, put back on every way out.
    QList<DatabaseDialect::SessionSetting> previous;
    // Each setting has its own try, so one that cannot be put back does not keep the others from
    // being restored.
    const auto restore = [&] {
        for (const DatabaseDialect::SessionSetting &setting : std::as_const(previous)) {
            try {
                m_target.createStatement()->execute(m_targetDialect.sessionSettingSql(setting));
            } catch (const db::DbError &e) {
                qCWarning(logEngine).noquote()
                    << QStringLiteral("Could not restore the session's %1: %2").arg(setting.name, e.message());
            }
        }
    };
    try {
        for (const DatabaseDialect::SessionSetting &setting : settings) {
            const QString sql = m_targetDialect.sessionSettingSql(setting);
            if (sql.isEmpty())
                continue;
            const QString current = m_targetDialect.currentSessionSetting(m_target, setting.name);
            // A value that cannot be read could not be put back.
            if (current.isNull() || current == setting.value)
                continue;
            // Recorded before it runs, so that a setting the target refuses appears in the failure
            // report as the statement at fault.
            m_lastStatement = sql;
            m_target.createStatement()->execute(sql);
            // Added only after the change succeeded, so restore() touches nothing else. If X is
            // wanted as a and is a already, and Y is wanted as b but is c, only Y is changed and
            // only Y=c is remembered.
            previous.append({setting.name, current});
        }
        create();
    } catch (...) {
        // Rethrown unchanged after restoring, so attempt() in runPhase() still sees the error of
        // the create itself.
        restore();
        throw;
    }
    restore();
}

void SchemaObjectCopier::useTargetDatabase() {
    if (m_targetSchema.trimmed().isEmpty())
        return;
    try {
        m_target.setCatalog(m_targetSchema);
    } catch (const db::DbError &) {
        // The qualified names below do not depend on it.
    }
}

// The IF EXISTS forms passed here make a missing object no error; the first statement that does
// fail ends the list. Nothing is recorded in m_lastStatement or committed here: the create that
// follows in executeMain() does both.
void SchemaObjectCopier::executeIgnoringErrors(const QStringList &statements) {
    try {
        auto statement = m_target.createStatement();
        for (const QString &sql : statements)
            statement->execute(sql);
    } catch (const db::DbError &) {
        // A drop that fails leaves the create to say whether the object can be made.
    }
}

// The text is stored before execution, because a throw would otherwise leave runPhase() without
// the statement that failed. Committing after each object keeps it whatever happens to the next
// one.
void SchemaObjectCopier::executeMain(const QString &sql) {
    m_lastStatement = sql;
    m_target.createStatement()->execute(sql);
    commitIfManual();
}

void SchemaObjectCopier::commitIfManual() {
    // The db:: prefix is needed: inside the class the member of the same name hides the free
    // function.
    db::commitIfManual(m_target);
}

} // namespace palvorenth
