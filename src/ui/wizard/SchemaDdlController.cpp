/*
 * Fetches the DDL text of a chosen schema object on a background task, caches it and announces it
 * for the pane of its kind. load() answers from the cache where it can; otherwise a task builds
 * the text and delivers it back to the controller. Two checks guard a late result: the pane's
 * token decides whether it is shown, and the cache generation, or for a refresh the listing's
 * token, whether it is kept. refreshTable() also reads a table's columns again and puts the new
 * metadata into the list.
 */
#include "ui/wizard/SchemaDdlController.h"

#include "db/ConnectionManager.h"
#include "engine/SourceDdlPreview.h"
#include "logging/Log.h"
#include "metadata/SchemaExtractor.h"
#include "ui/util/BackgroundTasks.h"
#include "ui/util/ErrorText.h"
#include "ui/wizard/SchemaFetchController.h"
#include "ui/wizard/TableListModel.h"

#include <QPointer>

namespace palvorenth::ui {

namespace {

const QString TABLE_TYPE = QStringLiteral("TABLE");

} // namespace

SchemaDdlController::SchemaDdlController(SchemaFetchController &lists, QObject *parent)
    : QObject(parent), m_lists(lists), m_tasks(new BackgroundTasks(TASK_NAME, this)) {}

SchemaDdlController::~SchemaDdlController() = default;

int SchemaDdlController::runningTasks() {
    return BackgroundTasks::runningNamed(TASK_NAME);
}

// Hands a pane to a new request: the former token is superseded, so its late result is not shown,
// and the record of the shown text is dropped. The earlier task itself is not stopped here.
CancelTokenPtr SchemaDdlController::begin(SchemaKind kind) {
    CancelTokenPtr &slot = m_panes[indexOf(kind)];
    if (slot) {
        slot->supersede();
    }
    slot = CancelToken::create();
    m_shown[indexOf(kind)].reset();
    return slot;
}

void SchemaDdlController::forgetTables() {
    // The colon ends the type, so a type that merely begins with TABLE keeps its entries.
    m_cache.removePrefix(TABLE_TYPE + QLatin1Char(':'));
    begin(SchemaKind::Tables);
}

void SchemaDdlController::forget() {
    m_cache.clear();
    // Tasks still running captured the old number, so their texts stay out of the emptied cache.
    ++m_cacheGeneration;
    for (SchemaKind kind : ALL_SCHEMA_KINDS) {
        begin(kind);
    }
}

void SchemaDdlController::showReady(SchemaKind kind, const QString &name, const QString &type, const QString &text,
                                    const std::optional<TableMetadata> &table) {
    // Recorded before the signal, so a slot that runs from it finds the new text already in place.
    m_shown[indexOf(kind)] = Shown{name, type, text};
    emit ready(kind, name, type, text, table);
}

void SchemaDdlController::setTargetSchema(const QString &targetSchema) {
    if (targetSchema == m_targetSchema) {
        return;
    }
    // The target schema goes into the building of each text, so those cached for the former one no
    // longer apply.
    m_cache.clear();
    ++m_cacheGeneration;
    m_targetSchema = targetSchema;
}

// Drops only this object's entry, which forces a fresh extraction. No metadata is passed on, so a
// failure ends in the error comment rather than a generated definition.
void SchemaDdlController::reload(SchemaKind kind, const QString &name, const QString &type,
                                 const ConnectionConfig &source) {
    m_cache.remove(DdlCache::keyOf(type, name));
    load(kind, name, type, std::nullopt, source);
}

void SchemaDdlController::load(SchemaKind kind, const QString &name, const QString &type,
                               const std::optional<TableMetadata> &table, const ConnectionConfig &source) {
    // Comes before the cache lookup, so that a cached answer also supersedes a slower load started
    // for an earlier row.
    const CancelTokenPtr pane = begin(kind);
    const QString key = DdlCache::keyOf(type, name);
    if (const std::optional<QString> cached = m_cache.get(key)) {
        showReady(kind, name, type, *cached, table);
        return;
    }
    emit loading(kind, QStringLiteral("Extracting %1 DDL from Source...").arg(type));
    // The generation and the target schema are copied before the task starts, so it works with the
    // values of this request even if the members change meanwhile.
    const int generation = m_cacheGeneration;
    const QPointer<SchemaDdlController> self(this);
    // The task's own token is never superseded by a newer row: finished work is cached whichever row is
    // chosen by then; the pane's token decides only whether it is shown.
    m_tasks->start([self, pane, source, targetSchema = m_targetSchema, kind, name, type, table, key,
                    generation](const BackgroundTasks::Task &task) {
        QString text;
        try {
            auto connection = ConnectionManager::getConnection(source, QStringLiteral("ExtractPool"), true);
            text = SourceDdlPreview::build(*connection, source, targetSchema, name, type, table ? &*table : nullptr);
        } catch (const std::exception &error) {
            // No connection: a table's definition can still be written from its metadata.
            const QString message = ErrorText::of(error);
            qCDebug(logApp).noquote() << "DDL extraction of" << type << name << "failed:" << message;
            text = table ? SourceDdlPreview::generated(source, targetSchema, *table)
                         : QStringLiteral("-- Error extracting DDL: ") + message;
            // The error text is shown but not cached, so choosing the object again tries the
            // extraction anew. A definition generated from metadata goes on below and is cached
            // like an extracted one.
            if (!table) {
                task.deliver([self, pane, kind, name, type, text] {
                    if (self && !pane->isSuperseded()) {
                        self->showReady(kind, name, type, text, std::nullopt);
                    }
                });
                return;
            }
        }
        task.deliver([self, pane, kind, name, type, text, table, key, generation] {
            if (!self) {
                return;
            }
            // Not into a cache emptied since: the text may belong to another source's object of that name.
            if (self->m_cacheGeneration == generation) {
                self->m_cache.put(key, text);
            }
            // A row chosen meanwhile owns the pane now.
            if (!pane->isSuperseded()) {
                self->showReady(kind, name, type, text, table);
            }
        });
    });
}

void SchemaDdlController::refreshTable(const QString &name, const ConnectionConfig &source) {
    TableListModel *tables = m_lists.tables();
    const int row = tables->rowOf(name);
    // A table not in the list is ignored before begin(), so the pane keeps what it shows.
    if (row < 0) {
        return;
    }
    const CancelTokenPtr pane = begin(SchemaKind::Tables);
    // Identifies the listing this row came from; compared again on delivery.
    const CancelTokenPtr owner = m_lists.owner(SchemaKind::Tables);
    // The task works on its own copy; the list's row is replaced on the UI thread when it is done.
    const TableMetadata copy = tables->table(row);
    emit loading(SchemaKind::Tables, QStringLiteral("Refreshing columns & DDL from database..."));
    const QPointer<SchemaDdlController> self(this);
    m_tasks->start(
        [self, pane, owner, source, targetSchema = m_targetSchema, copy, name](const BackgroundTasks::Task &task) {
            // The captured copy is const inside the lambda, and the extractor needs one it can
            // change.
            TableMetadata table = copy;
            QString text;
            bool ok = true;
            try {
                auto connection = ConnectionManager::getConnection(source, QStringLiteral("RefreshTablePool"), true);
                SchemaExtractor::refreshTableColumnsAndMetadata(*connection, source, table);
                text = SourceDdlPreview::build(*connection, source, targetSchema, name, TABLE_TYPE, &table);
            } catch (const std::exception &error) {
                // After a failure the text only reports the error: the cache entry and the list's
                // row stay as they were.
                ok = false;
                text = QStringLiteral("-- Error refreshing table metadata: ") + ErrorText::of(error);
            }
            task.deliver([self, pane, owner, table, text, ok, name] {
                if (!self) {
                    return;
                }
                // Only into the list it was read for: a newer listing may hold another table of that name.
                const bool sameList = !owner || self->m_lists.owner(SchemaKind::Tables) == owner;
                if (ok && sameList) {
                    // Cache and list are both updated before the signal, so a slot that loads this
                    // table again gets the new text. This happens even if another row has been
                    // chosen since; only the display below depends on the pane.
                    self->m_cache.put(DdlCache::keyOf(TABLE_TYPE, name), text);
                    self->m_lists.tables()->replace(table);
                    emit self->tableRefreshed(name);
                }
                if (!pane->isSuperseded() && sameList) {
                    self->showReady(SchemaKind::Tables, name, TABLE_TYPE, text, table);
                }
            });
        });
}

} // namespace palvorenth::ui
