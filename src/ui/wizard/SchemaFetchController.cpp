/*
 * Lists the tables, views, sequences, triggers and routines of a source schema on background tasks
 * and fills the list models from what they find. A fetch first takes a token from
 * beginOperation(), which supersedes the earlier owners of its kinds; the task then reads through
 * a connection and delivers closures that check ownership before they change a list. Cancelling
 * and superseding differ: a cancelled fetch still owns its kinds and finishes its bookkeeping,
 * while a superseded one may change nothing. m_activeFetch separately marks the fetch that the
 * shared progress window belongs to. New rows take their selection from the remembered profile.
 */
#include "ui/wizard/SchemaFetchController.h"

#include "database/common/dialect/DatabaseDialect.h"
#include "database/common/dialect/DatabaseDialectFactory.h"
#include "db/ConnectionManager.h"
#include "i18n/I18n.h"
#include "logging/ConsoleLogger.h"
#include "logging/Log.h"
#include "metadata/SchemaExtractor.h"
#include "ui/util/BackgroundTasks.h"
#include "ui/util/ErrorText.h"
#include "ui/wizard/ObjectListModel.h"
#include "ui/wizard/ProgressController.h"
#include "ui/wizard/TableListModel.h"

#include <QPointer>
#include <QSet>
#include <functional>

namespace palvorenth::ui {

namespace {

// Hands the extractor's calls on to callbacks.
class CallbackListener : public SchemaExtractor::SchemaExtractionListener {
public:
    // The overrides below call these without testing them, and an empty std::function throws when
    // called, so set all three before the listener goes to the extractor.
    std::function<void(const QString &, int, int, const QString &)> progress;
    std::function<void(const TableMetadata &)> discovered;
    std::function<void(const TableMetadata &)> updated;

    void onProgress(const QString &stage, int current, int total, const QString &currentName) override {
        progress(stage, current, total, currentName);
    }
    void onTableDiscovered(const TableMetadata &table) override { discovered(table); }
    void onTableUpdated(const TableMetadata &table) override { updated(table); }
};

// Reduces the dialect's objects to pairs of name and type, in the order the dialect returned them.
QList<std::pair<QString, QString>> listObjects(SchemaKind kind, db::Connection &connection,
                                               const DatabaseDialect &dialect, const QString &schema) {
    QList<DatabaseDialect::SchemaObject> found;
    switch (kind) {
    case SchemaKind::Views:
        found = dialect.listDetailedViews(connection, schema);
        break;
    case SchemaKind::Sequences:
        found = dialect.listDetailedSequences(connection, schema);
        break;
    case SchemaKind::Triggers:
        found = dialect.listDetailedTriggers(connection, schema);
        break;
    case SchemaKind::Routines:
        found = dialect.listDetailedRoutines(connection, schema);
        break;
    // Tables are read by SchemaExtractor together with their metadata, so this kind gives an empty
    // list here.
    case SchemaKind::Tables:
        break;
    }
    QList<std::pair<QString, QString>> objects;
    objects.reserve(found.size());
    for (const DatabaseDialect::SchemaObject &object : found) {
        objects.append({object.getName(), object.getType()});
    }
    return objects;
}

// What decides which objects a fetch lists: another engine, server, database, schema or login lists others.
QString sourceIdentity(const ConnectionConfig &source) {
    // The separator keeps neighbouring fields apart: joined without it, host "db1" with port 521
    // and host "db" with port 1521 would both read "db1521". A missing database type counts as an
    // empty name.
    return QStringList{source.getDatabaseType() ? source.getDatabaseType()->name() : QString(),
                       source.getHost(),
                       QString::number(source.getPort()),
                       source.getDatabaseName(),
                       source.getSchemaName(),
                       source.getUsername()}
        .join(QChar(0x1f));
}

// For example, stage "Columns" with 3, 40 and "ORDERS" gives "Columns: [3/40] ORDERS".
QString progressText(const QString &stage, int current, int total, const QString &name) {
    return QStringLiteral("%1: [%2/%3] %4").arg(stage).arg(current).arg(total).arg(name);
}

} // namespace

SchemaFetchController::SchemaFetchController(QObject *parent)
    : QObject(parent), m_tasks(new BackgroundTasks(TASK_NAME, this)), m_tables(new TableListModel(this)) {
    // Tables have their own model in m_tables; the other lists sit in m_objects at the index of
    // their kind. The controller is the parent of the models and so deletes them.
    for (SchemaKind kind : OBJECT_SCHEMA_KINDS) {
        m_objects[indexOf(kind)] = new ObjectListModel(this);
    }
}

// The tasks helper, a child, supersedes whatever still runs: nothing it delivers is applied.
SchemaFetchController::~SchemaFetchController() = default;

// The count goes by thread name, not by controller, so it also covers tasks that another instance
// started.
int SchemaFetchController::runningTasks() {
    return BackgroundTasks::runningNamed(TASK_NAME);
}

// Two conditions must hold: the kind is copied at all, and the profile selects the name. The table
// paths skip the first and ask the profile directly.
bool SchemaFetchController::isSelectedByRule(SchemaKind kind, const QString &name) const {
    return isKindCopied(kind) && m_profile.isSelected(kind, name);
}

// Clearing first keeps names of an earlier profile from mixing with the new ones. The array is
// read at indexOf(kind), so callers must fill it by that index. Rows already listed do not change
// until applySelectionRule() is called.
void SchemaFetchController::rememberProfile(const std::array<QStringList, 5> &namesByKind) {
    m_profile.clear();
    for (SchemaKind kind : ALL_SCHEMA_KINDS) {
        m_profile.remember(kind, namesByKind[indexOf(kind)]);
    }
}

// Decides the selection of the rows already listed again from the profile, without fetching
// anything.
void SchemaFetchController::applySelectionRule() {
    m_tables->reselect([this](const QString &name) { return m_profile.isSelected(SchemaKind::Tables, name); });
    for (SchemaKind kind : OBJECT_SCHEMA_KINDS) {
        objects(kind)->reselect([this, kind](const QString &name) { return isSelectedByRule(kind, name); });
    }
}

// The tables' flag is atomic because the fetch task sets it itself; the other flags are set in
// setObjectRows(), once the result has been delivered.
bool SchemaFetchController::isFetched(SchemaKind kind) const {
    return kind == SchemaKind::Tables ? m_tablesFetched->load() : m_fetched[indexOf(kind)];
}

// No value means that nothing is known yet, whereas an empty list means that the kind was listed
// and no row is selected. Callers must keep the two apart.
std::optional<QStringList> SchemaFetchController::selectedNames(SchemaKind kind) const {
    const ObjectListModel *rows = objects(kind);
    if (!isFetched(kind) && rows->rowCount() == 0) {
        return std::nullopt;
    }
    return rows->selectedNames();
}

QStringList SchemaFetchController::namesToSave(SchemaKind kind) const {
    const SchemaRowModel *rows = kind == SchemaKind::Tables ? static_cast<const SchemaRowModel *>(m_tables)
                                                            : static_cast<const SchemaRowModel *>(objects(kind));
    // Before a kind is listed, the remembered names are handed back, so saving a profile without
    // fetching keeps its selection: with A and B remembered and no fetch made, A and B are saved.
    // Once the kind is fetched, only selected rows count, even if there are none.
    if (!isFetched(kind) && rows->rowCount() == 0) {
        return m_profile.names(kind);
    }
    if (kind == SchemaKind::Tables) {
        QStringList names;
        for (const TableMetadata &table : m_tables->selectedTables()) {
            names << table.getTableName();
        }
        return names;
    }
    return objects(kind)->selectedNames();
}

// ---- operations ----------------------------------------------------------------------------------------

CancelTokenPtr SchemaFetchController::beginOperation(std::initializer_list<SchemaKind> kinds) {
    const CancelTokenPtr token = CancelToken::create();
    for (SchemaKind kind : kinds) {
        // The kinds passed in must be distinct: a repeated one would find the new token in its own
        // slot and supersede it.
        if (m_owners[indexOf(kind)]) {
            m_owners[indexOf(kind)]->supersede();
        }
        m_owners[indexOf(kind)] = token;
    }
    m_activeFetch = token;
    return token;
}

// Cancellation is deliberately not part of this test. A cancelled fetch still owns its kinds, and
// callers that must treat it differently ask isCancelled() themselves.
bool SchemaFetchController::owns(SchemaKind kind, const CancelTokenPtr &token) const {
    return m_owners[indexOf(kind)] == token && !token->isSuperseded();
}

// Only marks the token; lists, owners and m_activeFetch stay as they are, so the fetch's closing
// delivery still passes owns().
void SchemaFetchController::cancelActiveFetch() {
    if (m_activeFetch) {
        m_activeFetch->cancel();
    }
    ConsoleLogger::warn(QStringLiteral("Schema extraction cancelled by user"));
}

// Returns true only when lists were dropped. Before the first fetch there is no listed source to
// compare with, and a change to a setting outside sourceIdentity() keeps the lists.
bool SchemaFetchController::followSource(const ConnectionConfig &current) {
    if (!m_listedSource || *m_listedSource == sourceIdentity(current)) {
        return false;
    }
    forget();
    ConsoleLogger::info(QStringLiteral("Source connection or schema changed: the fetched schema lists were cleared"));
    return true;
}

void SchemaFetchController::forget() {
    for (CancelTokenPtr &token : m_owners) {
        if (token) {
            token->supersede();
            // The progress window is shared: hide it only while it still shows this controller's fetch.
            if (m_activeFetch == token && m_tasks->running() > 0) {
                progressHide();
            }
            // Fetch All has its token in five slots. Clearing m_activeFetch at the first of them
            // means that the other four no longer match and do not hide the window again.
            if (m_activeFetch == token) {
                m_activeFetch.reset();
            }
            // `token` refers to the slot itself, so this leaves the kind without an owner and a
            // late delivery fails owns().
            token.reset();
        }
    }
    // With no listed source, followSource() returns false until the next fetch records one.
    m_listedSource.reset();
    emptyLists();
    emit listsForgotten();
}

// Rows and fetched flags are reset together: a flag left standing would make selectedNames()
// report an empty choice instead of no value, and namesToSave() drop the remembered names.
void SchemaFetchController::emptyLists() {
    m_tables->clear();
    m_tablesFetched->store(false);
    m_fetched = {};
    for (SchemaKind kind : OBJECT_SCHEMA_KINDS) {
        objects(kind)->setRows({});
    }
}

void SchemaFetchController::progressShow(const QString &title, const QString &message) {
    if (m_progress) {
        // The window keeps this callback and may outlive the controller, so the callback holds a
        // guarded pointer and does nothing once the controller is gone.
        QPointer<SchemaFetchController> self(this);
        m_progress->show(title, message, QString(), [self] {
            if (self) {
                self->cancelActiveFetch();
            }
        });
    }
}

void SchemaFetchController::progressHide() {
    if (m_progress) {
        m_progress->hide();
    }
}

// ---- tables --------------------------------------------------------------------------------------------

void SchemaFetchController::fetchTables(const ConnectionConfig &source, const QString &exclusion) {
    // Ownership changes hands before the list is cleared, so what an earlier table fetch still
    // delivers cannot add rows to the new listing.
    const CancelTokenPtr token = beginOperation({SchemaKind::Tables});
    m_listedSource = sourceIdentity(source);
    const QString schema = source.getSchemaName();
    m_tables->clear();
    emit tablesFetchStarted();
    progressShow(I18n::get(QStringLiteral("schema.fetch.title")),
                 I18n::get(QStringLiteral("schema.fetch.progress"), QVariantList{schema}));

    const QPointer<SchemaFetchController> self(this);
    // The task gets its own copy of this pointer because it sets the flag without going through
    // `self`.
    const auto fetched = m_tablesFetched;
    m_tasks->start(token, [self, source, schema, exclusion, fetched](const BackgroundTasks::Task &task) {
        const CancelTokenPtr token = task.token();
        CallbackListener listener;
        // Capturing `task` by reference works because the listener is used only inside the task
        // body. The delivered closures run later, so they capture the token and values instead.
        listener.progress = [self, &task, token](const QString &stage, int current, int total, const QString &name) {
            if (task.stopped()) {
                return;
            }
            const QString text = progressText(stage, current, total, name);
            task.deliver([self, token, current, total, text] {
                // Checked again on arrival: the fetch may have been cancelled or replaced between
                // posting and running this closure.
                if (self && self->m_progress && self->owns(SchemaKind::Tables, token) && !token->isCancelled()) {
                    self->m_progress->updateProgress(current, total, text);
                }
            });
        };
        listener.discovered = [self, &task, token](const TableMetadata &table) {
            if (!task.stopped()) {
                // The closure holds a copy of the table, since the extractor's reference need not
                // last until it runs.
                task.deliver([self, token, table] {
                    if (self)
                        self->onTableDiscovered(token, table);
                });
            }
        };
        listener.updated = [self, &task, token](const TableMetadata &table) {
            if (!task.stopped()) {
                task.deliver([self, token, table] {
                    if (self)
                        self->onTableUpdated(token, table);
                });
            }
        };
        try {
            QList<TableMetadata> tables;
            {
                auto connection = ConnectionManager::getConnection(source, QStringLiteral("FetchPool"), true);
                tables = SchemaExtractor::extractTables(*connection, source, exclusion, &listener);
            }
            // Set by the task itself, so isFetched() can turn true a little before
            // onTablesFetched() merges the result.
            fetched->store(true);
            task.deliver([self, token, tables, schema] {
                if (self)
                    self->onTablesFetched(token, tables, schema);
            });
        } catch (const std::exception &error) {
            // The message is taken out as text here because the exception does not outlive the
            // handler, while the delivered closure does.
            const QString message = ErrorText::of(error);
            qCWarning(logApp).noquote() << "Fetching tables failed:" << message;
            task.deliver([self, token, message] {
                if (self)
                    self->onTablesFailed(token, message);
            });
        }
    });
}

// A name that is already listed is ignored, which leaves the existing row alone. A new one is
// appended with the selection the profile gives it.
void SchemaFetchController::onTableDiscovered(const CancelTokenPtr &token, const TableMetadata &table) {
    if (!owns(SchemaKind::Tables, token) || m_tables->rowOf(table.getTableName()) >= 0) {
        return;
    }
    m_tables->append(table, m_profile.isSelected(SchemaKind::Tables, table.getTableName()));
    emit tableDiscovered();
}

void SchemaFetchController::onTableUpdated(const CancelTokenPtr &token, const TableMetadata &table) {
    if (owns(SchemaKind::Tables, token)) {
        m_tables->replace(table);
    }
}

void SchemaFetchController::mergeTables(const QList<TableMetadata> &tables) {
    // The final metadata of every listed table; a table the listener did not get to is added.
    for (const TableMetadata &table : tables) {
        // With A and B listed and A, B and C in the result, A and B get their final metadata and C
        // is appended. The profile is asked only for C.
        if (m_tables->rowOf(table.getTableName()) >= 0) {
            m_tables->replace(table);
        } else {
            m_tables->append(table, m_profile.isSelected(SchemaKind::Tables, table.getTableName()));
        }
    }
}

void SchemaFetchController::onTablesFetched(const CancelTokenPtr &token, const QList<TableMetadata> &tables,
                                            const QString &schema) {
    // The order of the checks matters: a superseded fetch must not touch the window or the list,
    // while a cancelled one must still hide the window and report its end, but not merge.
    if (!owns(SchemaKind::Tables, token)) {
        return;
    }
    // A later fetch may have taken the window over. If views are fetched while tables are still
    // being read, m_activeFetch is the views' token, and the end of the table fetch leaves the
    // window open.
    if (m_activeFetch == token) {
        progressHide();
    }
    if (token->isCancelled()) {
        // Only the tables announced before the cancel stay; the run did not finish its listing.
        emit tablesFetched(false);
        return;
    }
    mergeTables(tables);
    // Must follow the merge, because it compares the profile with the rows now in the list.
    reportMissingProfileTables();
    emit tablesFetched(true);
    ConsoleLogger::success(
        QStringLiteral("Discovered %1 tables from Source schema [%2]").arg(m_tables->rowCount()).arg(schema));
}

// Tables announced before the failure stay in the list. The signal carries both the bare message
// and the translated alert.
void SchemaFetchController::onTablesFailed(const CancelTokenPtr &token, const QString &message) {
    if (!owns(SchemaKind::Tables, token)) {
        return;
    }
    if (m_activeFetch == token) {
        progressHide();
    }
    const QString alert = I18n::get(QStringLiteral("schema.fetch.error"), QVariantList{message});
    ConsoleLogger::error(alert);
    emit fetchFailed(SchemaKind::Tables, message, alert);
}

// Names are compared in upper case, so a remembered "orders" matches a listed ORDERS. Nothing is
// reported when the profile is not in force or names no tables.
void SchemaFetchController::reportMissingProfileTables() const {
    const QStringList &remembered = m_profile.names(SchemaKind::Tables);
    if (!m_profile.inForce() || remembered.isEmpty()) {
        return;
    }
    QSet<QString> loaded;
    for (const TableMetadata &table : m_tables->tables()) {
        loaded.insert(table.getTableName().toUpper());
    }
    for (const QString &name : remembered) {
        if (!loaded.contains(name.toUpper())) {
            ConsoleLogger::warn(
                QStringLiteral("Table '%1' specified in loaded profile was not found in current schema").arg(name));
        }
    }
}

// ---- other kinds ---------------------------------------------------------------------------------------

void SchemaFetchController::setObjectRows(SchemaKind kind, const QList<std::pair<QString, QString>> &found) {
    QList<ObjectListModel::Row> rows;
    rows.reserve(found.size());
    for (const auto &[name, type] : found) {
        // The selection is worked out anew from the rule for each found object.
        rows.append({name, type, isSelectedByRule(kind, name)});
    }
    objects(kind)->setRows(rows);
    // Set before the signal, so slots already see the kind as fetched. An empty result counts too:
    // selectedNames() then gives an empty list, not a missing value.
    m_fetched[indexOf(kind)] = true;
    emit objectsListed(kind);
}

// Serves the kinds other than tables, for which listObjects() finds nothing. Unlike fetchTables(),
// it does not clear the list first, so the old rows stay visible until the result arrives and
// remain if the fetch fails.
void SchemaFetchController::fetchKind(SchemaKind kind, const ConnectionConfig &source) {
    const CancelTokenPtr token = beginOperation({kind});
    m_listedSource = sourceIdentity(source);
    const QString schema = source.getSchemaName();
    const QString category = textsOf(kind).category;
    progressShow(QStringLiteral("Fetch ") + category, QStringLiteral("Reading %1 from %2...").arg(category, schema));

    const QPointer<SchemaFetchController> self(this);
    m_tasks->start(token, [self, source, schema, kind, category](const BackgroundTasks::Task &task) {
        const CancelTokenPtr token = task.token();
        try {
            QList<std::pair<QString, QString>> found;
            {
                auto connection = ConnectionManager::getConnection(source, QStringLiteral("FetchPool"), true);
                found = listObjects(kind, *connection, DatabaseDialectFactory::getDialect(source.getDatabaseType()),
                                    schema);
            }
            // A cancel only hides the progress: a result that still arrives is shown, unless a newer fetch
            // of the same kind has taken the list over.
            task.deliver([self, token, kind, found, schema, category] {
                if (!self || !self->owns(kind, token)) {
                    return;
                }
                self->setObjectRows(kind, found);
                // Follows the objectsListed signal from setObjectRows(). Fetch All emits that one
                // too, but kindFetched comes only from a fetch of a single kind.
                emit self->kindFetched(kind);
                if (self->m_activeFetch == token) {
                    self->progressHide();
                }
                ConsoleLogger::success(
                    QStringLiteral("Discovered %1 %2 from schema [%3]").arg(found.size()).arg(category, schema));
            });
        } catch (const std::exception &error) {
            const QString text = ErrorText::of(error);
            qCWarning(logApp).noquote() << "Fetching" << category << "failed:" << text;
            task.deliver([self, token, kind, category, text] {
                if (!self || !self->owns(kind, token)) {
                    return;
                }
                if (self->m_activeFetch == token) {
                    self->progressHide();
                }
                const QString alert = QStringLiteral("Failed to fetch %1: %2").arg(category, text);
                ConsoleLogger::error(alert);
                // The bare message is left empty for these kinds; only table failures fill it.
                emit self->fetchFailed(kind, QString(), alert);
            });
        }
    });
}

// ---- everything ----------------------------------------------------------------------------------------

void SchemaFetchController::fetchAll(const ConnectionConfig &source, const QString &exclusion, bool reportMissing) {
    const CancelTokenPtr token = beginOperation(
        {SchemaKind::Tables, SchemaKind::Views, SchemaKind::Sequences, SchemaKind::Triggers, SchemaKind::Routines});
    m_listedSource = sourceIdentity(source);
    const QString schema = source.getSchemaName();
    ConsoleLogger::action(QStringLiteral("Fetching ALL schema objects from: %1...").arg(schema));
    // Unlike a fetch of one object kind, this drops all rows and flags at the start, so slots of
    // fetchAllStarted find empty lists.
    emptyLists();
    emit fetchAllStarted();
    progressShow(I18n::get(QStringLiteral("schema.fetch.title")),
                 I18n::get(QStringLiteral("schema.fetch.all.progress"), QVariantList{schema}));

    const QPointer<SchemaFetchController> self(this);
    const auto fetched = m_tablesFetched;
    m_tasks->start(token, [self, source, schema, exclusion, fetched, reportMissing](const BackgroundTasks::Task &task) {
        const CancelTokenPtr token = task.token();
        // Everything Fetch All delivers is dropped once its token is superseded (the task helper's rule).
        auto post = [self, &task](std::function<void(SchemaFetchController &)> apply) {
            task.deliver([self, apply] {
                if (self)
                    apply(*self);
            });
        };
        auto message = [self, &task, token](const QString &text) {
            task.deliver([self, token, text] {
                // The window is shared, so the text is changed only while this fetch is the active
                // one and has not been cancelled.
                if (self && self->m_progress && !token->isCancelled() && self->m_activeFetch == token) {
                    self->m_progress->updateMessage(text);
                }
            });
        };
        CallbackListener listener;
        listener.progress = [self, &task, token](const QString &stage, int current, int total, const QString &name) {
            if (task.stopped()) {
                return;
            }
            const QString text = progressText(stage, current, total, name);
            task.deliver([self, token, current, total, text] {
                if (self && self->m_progress && self->m_activeFetch == token && !token->isCancelled()) {
                    self->m_progress->updateProgress(current, total, text);
                }
            });
        };
        listener.discovered = [post, &task, token](const TableMetadata &table) {
            if (!task.stopped()) {
                post([token, table](SchemaFetchController &lists) { lists.onTableDiscovered(token, table); });
            }
        };
        listener.updated = [post, &task, token](const TableMetadata &table) {
            if (!task.stopped()) {
                post([token, table](SchemaFetchController &lists) { lists.onTableUpdated(token, table); });
            }
        };
        try {
            // One connection serves the tables and all the steps after them, and it is held until
            // the try block ends.
            auto connection = ConnectionManager::getConnection(source, QStringLiteral("FetchPool"), true);
            const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(source.getDatabaseType());
            if (!task.stopped()) {
                message(QStringLiteral("Reading tables..."));
                const QList<TableMetadata> tables =
                    SchemaExtractor::extractTables(*connection, source, exclusion, &listener);
                fetched->store(true);
                post([token, tables](SchemaFetchController &lists) {
                    // After a cancel the returned list is not merged, as it may be incomplete;
                    // rows announced before stay.
                    if (lists.owns(SchemaKind::Tables, token) && !token->isCancelled()) {
                        lists.mergeTables(tables);
                    }
                });
            }
            const std::pair<SchemaKind, QString> steps[] = {
                {SchemaKind::Views, QStringLiteral("Reading views...")},
                {SchemaKind::Sequences, QStringLiteral("Reading sequences...")},
                {SchemaKind::Triggers, QStringLiteral("Reading triggers...")},
                {SchemaKind::Routines, QStringLiteral("Reading routines...")}};
            for (const auto &[kind, text] : steps) {
                // A stop takes effect between steps. If it comes while sequences are being read,
                // their result is still posted, but triggers and routines are not read and stay
                // marked as not fetched.
                if (task.stopped()) {
                    break;
                }
                message(text);
                const QList<std::pair<QString, QString>> found = listObjects(kind, *connection, dialect, schema);
                // `kind = kind` makes a copy of the structured binding, which a plain capture does
                // not allow before C++20.
                post([token, kind = kind, found](SchemaFetchController &lists) {
                    if (lists.owns(kind, token)) {
                        lists.setObjectRows(kind, found);
                    }
                });
            }
            // Posted after an early break as well, so a cancelled run still hides its progress and
            // announces its end.
            post([token, schema, reportMissing](SchemaFetchController &lists) {
                if (lists.m_activeFetch == token) {
                    lists.progressHide();
                }
                if (reportMissing && lists.owns(SchemaKind::Tables, token) && !token->isCancelled()) {
                    lists.reportMissingProfileTables();
                }
                QList<SchemaKind> owned;
                for (SchemaKind kind : ALL_SCHEMA_KINDS) {
                    // A cancel does not take ownership away, so a cancelled run still reports its
                    // kinds here.
                    if (lists.owns(kind, token)) {
                        owned.append(kind);
                    }
                }
                emit lists.fetchAllEnded(owned);
                // A cancelled fetch has not discovered everything, and says nothing of the kind.
                if (!token->isCancelled()) {
                    ConsoleLogger::success(QStringLiteral("Discovered all objects in schema [%1]").arg(schema));
                }
            });
        } catch (const std::exception &error) {
            const QString text = ErrorText::of(error);
            qCWarning(logApp).noquote() << "Fetching schema objects failed:" << text;
            // An error in one step ends the whole run: later kinds are not read, lists already
            // delivered stay, and fetchFailed is emitted in place of fetchAllEnded.
            post([token, text](SchemaFetchController &lists) {
                if (lists.m_activeFetch == token) {
                    lists.progressHide();
                }
                const QString alert = QStringLiteral("Failed to fetch schema objects: ") + text;
                ConsoleLogger::error(alert);
                // The failure is signalled under the tables' kind whichever step it came from; the
                // alert holds the text in either case.
                emit lists.fetchFailed(SchemaKind::Tables, lists.owns(SchemaKind::Tables, token) ? text : QString(),
                                       alert);
            });
        }
    });
}

} // namespace palvorenth::ui
