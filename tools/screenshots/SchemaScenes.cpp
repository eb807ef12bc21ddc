// Screenshots of the schema step (tables with the DDL pane, an object tab, both themes, Thai). With the
// PostgreSQL test server's variables in the environment the step reads a small schema made for the shots;
// without them it shows hand-made rows and the empty DDL pane.
#include "db/ConnectionManager.h"
#include "db/Statement.h"
#include "i18n/I18n.h"
#include "metadata/TableMetadata.h"
#include "ui/style/ThemeManager.h"
#include "ui/wizard/ObjectListModel.h"
#include "ui/wizard/SchemaDdlPane.h"
#include "ui/wizard/SchemaListPanel.h"
#include "ui/wizard/SchemaSelectionView.h"
#include "ui/wizard/StepSources.h"
#include "ui/wizard/TableListModel.h"

#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QTextStream>
#include <QTimer>

using namespace palvorenth;
using namespace palvorenth::ui;

namespace {

// Runs a nested event loop for the given time, so painting, timers and queued signals go on while
// the caller waits. A plain sleep would freeze the window, and the next shot would show its old
// state.
void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Polls in steps of 50 ms, at most 400 times with the default limit. The predicate runs once more
// for the return value even after it has succeeded, so it must be cheap and free of side effects.
// The callers here drop the result: after a timeout the shot is taken of whatever is on screen.
template <typename Pred> bool waitFor(Pred pred, int timeoutMs = 20000) {
    for (int waited = 0; waited < timeoutMs && !pred(); waited += 50) {
        pause(50);
    }
    return pred();
}

void shoot(QWidget *widget, const QString &outDir, const QString &name) {
    // Gives pending layout and repaint events time to run before the grab.
    pause(400);
    const QString path = QDir(outDir).filePath(name + QStringLiteral(".png"));
    // grab() renders this widget and its children only, so windows lying over it don't appear. The
    // format follows from the .png suffix, and the folder must already exist, because save()
    // doesn't create it.
    widget->grab().save(path);
    QTextStream(stdout) << "wrote " << path << '\n';
}

// Gives the view one configuration for both source and target. With no server set, source stays
// default-constructed and the type is still PostgreSQL.
class ShotConnection : public ConnectionSource {
public:
    ConnectionConfig source;
    ConnectionConfig getSourceConfig() const override { return source; }
    ConnectionConfig getTargetConfig() const override { return source; }
    DatabaseType getSelectedDatabaseType() const override { return DatabaseType::POSTGRESQL; }
};

// This schema is dropped with CASCADE before and after the shots, so the name must never match one
// that holds real data. It goes into the SQL unquoted, where PostgreSQL folds names to lower case,
// so keep it lower case to match the name given to the configuration.
const QString SHOT_SCHEMA = QStringLiteral("pv_shots_sales");

// Returns true only if every statement ran; on false the caller falls back to hand-made rows.
bool makeSchema(const ConnectionConfig &config) {
    // The order matters: the leading DROP clears what an earlier run left, and a table must exist
    // before a foreign key, index or view refers to it. ANALYZE follows the 4200 inserted rows so
    // that PostgreSQL's row estimate for customers reflects them.
    const QStringList statements = {
        QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE"),
        QStringLiteral("CREATE SCHEMA %1"),
        QStringLiteral("CREATE TABLE %1.customers (customer_id INTEGER PRIMARY KEY, full_name VARCHAR(120) NOT NULL, "
                       "email VARCHAR(200) UNIQUE, created_at TIMESTAMP DEFAULT now())"),
        QStringLiteral("CREATE TABLE %1.orders (order_id BIGINT PRIMARY KEY, customer_id INTEGER NOT NULL REFERENCES "
                       "%1.customers, order_no VARCHAR(30) NOT NULL, total NUMERIC(12,2), status VARCHAR(12))"),
        QStringLiteral("CREATE INDEX orders_status_idx ON %1.orders (status)"),
        QStringLiteral("CREATE TABLE %1.order_lines (order_id BIGINT REFERENCES %1.orders, line_no INTEGER, sku "
                       "VARCHAR(40), qty INTEGER, PRIMARY KEY (order_id, line_no))"),
        QStringLiteral("CREATE TABLE %1.tmp_import (raw TEXT)"),
        QStringLiteral("CREATE TABLE %1.audit_log (id BIGSERIAL PRIMARY KEY, happened_at TIMESTAMP, note TEXT)"),
        QStringLiteral("INSERT INTO %1.customers SELECT g, 'Customer ' || g, 'c' || g || '@example.com' FROM "
                       "generate_series(1, 4200) g"),
        QStringLiteral("ANALYZE %1.customers"),
        QStringLiteral("CREATE VIEW %1.open_orders AS SELECT order_id, order_no FROM %1.orders WHERE status = 'OPEN'"),
        QStringLiteral("CREATE MATERIALIZED VIEW %1.customer_totals AS SELECT customer_id, sum(total) AS total "
                       "FROM %1.orders GROUP BY customer_id"),
        QStringLiteral("CREATE SEQUENCE %1.invoice_seq START WITH 1000"),
    };
    try {
        auto connection = ConnectionManager::testConnection(config);
        connection->setReadOnly(false);
        // Each statement commits by itself, so the schema is visible to other connections once
        // this function returns.
        connection->setAutoCommit(true);
        auto statement = connection->createStatement();
        for (const QString &sql : statements) {
            // arg() replaces every %1 in the string, so a statement naming two tables still needs
            // only one call.
            statement->execute(sql.arg(SHOT_SCHEMA));
        }
        return true;
    } catch (const std::exception &error) {
        QTextStream(stderr) << "schema scenes: no demo schema: " << error.what() << '\n';
        return false;
    }
}

// Errors are swallowed because this is the last step and no shot depends on it; makeSchema also
// begins with the same DROP.
void dropSchema(const ConnectionConfig &config) {
    try {
        auto connection = ConnectionManager::testConnection(config);
        connection->setReadOnly(false);
        connection->setAutoCommit(true);
        connection->createStatement()->execute(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(SHOT_SCHEMA));
    } catch (const std::exception &) {
    }
}

void fillByHand(SchemaSelectionView &view) {
    // The cast is unchecked and relies on the Tables panel holding a TableListModel.
    auto *tables = static_cast<TableListModel *>(view.panel(SchemaKind::Tables)->rows());
    const char *names[] = {"CUSTOMERS", "ORDERS", "ORDER_LINES", "INVOICES", "AUDIT_LOG"};
    qint64 rows = 1234567;
    for (const char *name : names) {
        TableMetadata table(QStringLiteral("SALES"), QString::fromLatin1(name));
        table.setEstimatedRowCount(rows);
        // Integer division gives falling, varied counts: 1234567, 176366, 25195, 3599 and 514.
        rows /= 7;
        tables->append(table, true);
    }
}

} // namespace

void shootSchemaScenes(const QString &outDir) {
    // Declared before the view that is built on it, so it is destroyed after the view.
    ShotConnection connection;
    const QString host = qEnvironmentVariable("PALVORENTH_PG_HOST");
    bool real = false;
    // The host alone decides whether a server is tried. A missing port becomes 0 through toInt(),
    // the connection then fails, and real stays false.
    if (!host.isEmpty()) {
        connection.source = ConnectionConfig(
            DatabaseType::POSTGRESQL, host, qEnvironmentVariable("PALVORENTH_PG_PORT").toInt(),
            qEnvironmentVariable("PALVORENTH_PG_DATABASE"), SHOT_SCHEMA, qEnvironmentVariable("PALVORENTH_PG_USER"),
            qEnvironmentVariable("PALVORENTH_PG_PASSWORD"));
        real = makeSchema(connection.source);
    }

    ThemeManager::instance()->applyTheme(true);
    SchemaSelectionView view(connection);
    view.resize(1180, 700);
    view.show();
    shoot(&view, outDir, QStringLiteral("schema-01-empty-dark"));

    SchemaListPanel *tables = view.panel(SchemaKind::Tables);
    if (real) {
        view.fetchAll();
        // The fetch finishes in the background, so the wait asks for both the tables and the
        // routines before a row is chosen.
        waitFor([&] { return view.isFetched(SchemaKind::Tables) && view.getSelectedRoutines().has_value(); });
        const auto *rows = static_cast<const TableListModel *>(tables->rows());
        // The name is lower case because the table was created unquoted. Its DDL arrives later,
        // hence the second wait.
        tables->chooseRow(rows->rowOf(QStringLiteral("orders")));
        waitFor([&] { return tables->ddlPane()->state() == SchemaDdlPane::State::Source; });
    } else {
        fillByHand(view);
        // The rows went straight into the model, so the panel is told to refresh its badges.
        tables->updateBadges();
    }
    tables->rows()->setSelected(3, false);
    shoot(&view, outDir, QStringLiteral("schema-02-tables-ddl-dark"));
    ThemeManager::instance()->applyTheme(false);
    shoot(&view, outDir, QStringLiteral("schema-03-tables-ddl-light"));

    tables->exclusionField()->setText(QStringLiteral("TMP_*, AUDIT_*"));
    tables->searchField()->setText(QStringLiteral("order"));
    shoot(&view, outDir, QStringLiteral("schema-04-filtered-light"));
    // Both filters are cleared so that the later table shots aren't narrowed by them.
    tables->exclusionField()->clear();
    tables->searchField()->clear();

    view.showTab(SchemaKind::Views);
    SchemaListPanel *views = view.panel(SchemaKind::Views);
    // fillByHand fills only the Tables tab, so without a server there is no view row to choose.
    if (real) {
        views->chooseRow(0);
        waitFor([&] { return views->ddlPane()->state() == SchemaDdlPane::State::Source; });
    }
    shoot(&view, outDir, QStringLiteral("schema-05-views-light"));
    ThemeManager::instance()->applyTheme(true);
    shoot(&view, outDir, QStringLiteral("schema-06-views-dark"));

    I18n::setLocale(I18n::LOCALE_TH);
    view.showTab(SchemaKind::Tables);
    shoot(&view, outDir, QStringLiteral("schema-07-tables-thai-dark"));
    view.resize(960, 560);
    shoot(&view, outDir, QStringLiteral("schema-08-narrow-thai-dark"));
    I18n::setLocale(I18n::LOCALE_EN);
    view.applyPresetDataOnly();
    shoot(&view, outDir, QStringLiteral("schema-09-data-only-narrow-dark"));
    view.hide();
    if (real) {
        // Pooled connections are closed first, since one with an open transaction on these tables
        // could keep the DROP waiting for its lock.
        ConnectionManager::closeAllPools();
        dropSchema(connection.source);
    }
}
