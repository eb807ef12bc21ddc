#pragma once

#include "metadata/TableMetadata.h"
#include "model/ConnectionConfig.h"
#include "ui/util/CancelToken.h"
#include "ui/wizard/DdlCache.h"
#include "ui/wizard/SchemaKind.h"

#include <QObject>
#include <QString>
#include <array>
#include <optional>

namespace palvorenth::ui {

class BackgroundTasks;
class SchemaFetchController;

// The native DDL of the schema step's chosen rows, one pane per kind: read from the source on background
// tasks, kept in a cache keyed by type and name, and refreshed on request (a table's columns are read again
// and its row in the list is replaced). A result is shown only while its row is still the chosen one;
// finished work is cached all the same, unless the lists were forgotten since it began.
class SchemaDdlController : public QObject {
    Q_OBJECT
public:
    // The thread name of DDL tasks.
    static inline const QString TASK_NAME = QStringLiteral("Schema-Ddl-Thread");

    // What a kind's pane was last given to show.
    struct Shown {
        QString name;
        QString type;
        QString text;
    };

    explicit SchemaDdlController(SchemaFetchController &lists, QObject *parent = nullptr);
    ~SchemaDdlController() override;

    const DdlCache &cache() const { return m_cache; }
    std::optional<Shown> shown(SchemaKind kind) const { return m_shown[indexOf(kind)]; }

    // A new operation owns the kind's pane; what an earlier one still delivers is not shown.
    CancelTokenPtr begin(SchemaKind kind);
    // Shows the object's DDL: at once from the cache (ready), otherwise after loading it (loading, then ready).
    // A table's text is written from its metadata when the source cannot be reached.
    void load(SchemaKind kind, const QString &name, const QString &type, const std::optional<TableMetadata> &table,
              const ConnectionConfig &source);
    // Reads the columns and DDL of a listed table again; its row is replaced when they arrive.
    void refreshTable(const QString &name, const ConnectionConfig &source);
    // Loads an object's DDL again instead of taking the cached text.
    void reload(SchemaKind kind, const QString &name, const QString &type, const ConnectionConfig &source);

    // The table texts go (a new table listing); the tables' pane is taken over.
    void forgetTables();
    // The texts are written as the run executes them, named for this target schema; another schema makes
    // every cached text stale.
    void setTargetSchema(const QString &targetSchema);
    // Every cached text goes (Fetch All).
    void clearCache() { m_cache.clear(); }
    // Every text and every pane go, and DDL still being read is not cached when it arrives: the lists were
    // forgotten and its name may now stand for another source's object.
    void forget();

    // DDL tasks still running, this controller's and those of controllers already gone.
    static int runningTasks();

signals:
    void loading(palvorenth::ui::SchemaKind kind, const QString &message);
    // The DDL of the kind's chosen row; `table` is set for a table.
    void ready(palvorenth::ui::SchemaKind kind, const QString &name, const QString &type, const QString &text,
               const std::optional<palvorenth::TableMetadata> &table);
    // A refreshed table's row was replaced in the list.
    void tableRefreshed(const QString &name);

private:
    void showReady(SchemaKind kind, const QString &name, const QString &type, const QString &text,
                   const std::optional<TableMetadata> &table);

    SchemaFetchController &m_lists;
    BackgroundTasks *m_tasks = nullptr;
    DdlCache m_cache;
    // Raised whenever the lists are forgotten; DDL read before that is not cached after it.
    int m_cacheGeneration = 0;
    // The target schema the cached texts are named for.
    QString m_targetSchema;
    // The operation filling each kind's pane.
    std::array<CancelTokenPtr, 5> m_panes{};
    std::array<std::optional<Shown>, 5> m_shown{};
};

} // namespace palvorenth::ui
