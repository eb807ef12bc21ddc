#pragma once

#include "metadata/TableMetadata.h"
#include "model/ConnectionConfig.h"
#include "ui/util/CancelToken.h"
#include "ui/wizard/ProfileSelections.h"
#include "ui/wizard/SchemaKind.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <initializer_list>
#include <memory>
#include <optional>

namespace palvorenth::ui {

class BackgroundTasks;
class ObjectListModel;
class ProgressController;
class TableListModel;

// The schema step's lists and the fetches that fill them: the tables, views, sequences, triggers and routines
// of the source schema, read on background tasks into item models that views show and tests read directly.
// Selections remembered from a loaded profile are applied to rows as they load.
//
// Every fetch carries its own token; each kind's list belongs to the latest operation that reloads it, and
// rows or results of an earlier operation are dropped, so cancelling and fetching again never lists a table
// twice. The signals say what changed so that a view can bring its panels along; all of them are emitted on
// the UI thread.
class SchemaFetchController : public QObject {
    Q_OBJECT
public:
    // The thread name of fetch tasks.
    static inline const QString TASK_NAME = QStringLiteral("Schema-Fetch-Thread");

    explicit SchemaFetchController(QObject *parent = nullptr);
    ~SchemaFetchController() override;

    TableListModel *tables() const { return m_tables; }
    ObjectListModel *objects(SchemaKind kind) const { return m_objects[indexOf(kind)]; }

    // Not owned; may be null (fetches then run without a progress display).
    void setProgressController(ProgressController *controller) { m_progress = controller; }

    // Fetch Tables: lists the tables of the source schema, leaving out the names the exclusion patterns match.
    void fetchTables(const ConnectionConfig &source, const QString &exclusion);
    // Fetch of one of the four object kinds.
    void fetchKind(SchemaKind kind, const ConnectionConfig &source);
    // Fetch All; with reportMissing the remembered profile tables the schema lacks are named in the console.
    void fetchAll(const ConnectionConfig &source, const QString &exclusion, bool reportMissing);
    // Asks the latest fetch to stop; what it listed so far stays.
    void cancelActiveFetch();

    // When the lists were fetched from another source than `current` (engine, address, database, schema or
    // user), forgets them and returns true.
    bool followSource(const ConnectionConfig &current);
    // Empties the five lists and drops what fetches still deliver for them.
    void forget();

    // Whether a kind is copied at all; a kind that is not has nothing selected, however its rows were loaded.
    void setKindCopied(SchemaKind kind, bool copied) { m_copied[indexOf(kind)] = copied; }
    bool isKindCopied(SchemaKind kind) const { return m_copied[indexOf(kind)]; }
    bool isSelectedByRule(SchemaKind kind, const QString &name) const;
    // The names of a loaded profile; they decide the selection of every row loaded from now on.
    void rememberProfile(const std::array<QStringList, 5> &namesByKind);
    const ProfileSelections &profile() const { return m_profile; }
    // Selects the listed rows anew by the profile's names.
    void applySelectionRule();

    bool isFetched(SchemaKind kind) const;
    // The selected names of an object kind, or nothing when that kind was never listed.
    std::optional<QStringList> selectedNames(SchemaKind kind) const;
    // The names a saved profile gets for a kind: the selected rows once the kind is listed, otherwise the
    // names the loaded profile remembered.
    QStringList namesToSave(SchemaKind kind) const;
    // The operation that owns a kind's list now (null when none).
    CancelTokenPtr owner(SchemaKind kind) const { return m_owners[indexOf(kind)]; }
    // Fetch tasks still running, this controller's and those of controllers already gone.
    static int runningTasks();

signals:
    // A fetch of the tables began and emptied the table list.
    void tablesFetchStarted();
    // Fetch All began and emptied every list.
    void fetchAllStarted();
    // A table was announced and added to the list.
    void tableDiscovered();
    // Fetch Tables ended; `complete` is false when it was cancelled (only the tables announced before stay).
    void tablesFetched(bool complete);
    // An object kind's rows were replaced by a fetch.
    void objectsListed(palvorenth::ui::SchemaKind kind);
    // A fetch of one object kind ended with its rows listed.
    void kindFetched(palvorenth::ui::SchemaKind kind);
    // Fetch All ended; `owned` are the kinds whose lists it still owns.
    void fetchAllEnded(const QList<palvorenth::ui::SchemaKind> &owned);
    // A fetch failed: the text for the kind's list (empty: none) and for an alert.
    void fetchFailed(palvorenth::ui::SchemaKind kind, const QString &listText, const QString &alertText);
    // The lists were forgotten (another source, or asked for).
    void listsForgotten();

private:
    CancelTokenPtr beginOperation(std::initializer_list<SchemaKind> kinds);
    bool owns(SchemaKind kind, const CancelTokenPtr &token) const;
    void onTableDiscovered(const CancelTokenPtr &token, const TableMetadata &table);
    void onTableUpdated(const CancelTokenPtr &token, const TableMetadata &table);
    void onTablesFetched(const CancelTokenPtr &token, const QList<TableMetadata> &tables, const QString &schema);
    void onTablesFailed(const CancelTokenPtr &token, const QString &message);
    void mergeTables(const QList<TableMetadata> &tables);
    void setObjectRows(SchemaKind kind, const QList<std::pair<QString, QString>> &found);
    void reportMissingProfileTables() const;
    void progressShow(const QString &title, const QString &message);
    void progressHide();
    void emptyLists();

    BackgroundTasks *m_tasks = nullptr;
    ProgressController *m_progress = nullptr;
    TableListModel *m_tables = nullptr;
    std::array<ObjectListModel *, 5> m_objects{};
    std::array<bool, 5> m_copied{true, true, true, true, true};
    ProfileSelections m_profile;
    // Set by the fetching task, read by the UI thread; the other marks live on the UI thread only.
    std::shared_ptr<std::atomic<bool>> m_tablesFetched = std::make_shared<std::atomic<bool>>(false);
    std::array<bool, 5> m_fetched{};
    // The source the lists were fetched from; unset while no fetch has filled them.
    std::optional<QString> m_listedSource;
    // The operation each kind's list belongs to; results of any other are dropped.
    std::array<CancelTokenPtr, 5> m_owners{};
    CancelTokenPtr m_activeFetch;
};

} // namespace palvorenth::ui
