#pragma once

#include "engine/CopyTaskConfig.h"
#include "metadata/TableMetadata.h"
#include "rule/FilterRuleProfile.h"
#include "ui/util/CancelToken.h"
#include "ui/wizard/StepSources.h"
#include "ui/wizard/SummaryTableModel.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QGridLayout;
class QHBoxLayout;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTabWidget;
class QTimer;

namespace palvorenth::ui {

class BackgroundTasks;
class DryRunCountDelegate;
class EmptyHintTableView;
class FlowLayout;

// Step 4 of the wizard: everything the run will do, reviewed before it starts (both endpoints, the
// conflict mode and scope, each selected table with its estimate, rule status and exact source query, and
// the selected objects), plus the dry run: the rows each table would really deliver, counted on the source
// by core's FilteredRowCounter in the background. The view reads the other steps and changes none of them.
//
// Each dry run carries its own token. A refresh supersedes it and builds new rows, so counts still running
// for the old rows are dropped instead of landing on rows that now mean other tables.
class WorkingSummaryView : public QWidget {
    Q_OBJECT
public:
    using TableSummaryItem = SummaryTableModel::Item;
    using ObjectSummaryItem = SummaryObjectModel::Item;

    WorkingSummaryView(const ConnectionSource &connection, const SchemaSelectionSource &schema, const RuleSource &rules,
                       QWidget *parent = nullptr);
    ~WorkingSummaryView() override;

    void refreshSummary();
    void runDryRun();
    void cancelDryRun();
    void setOnProceedAction(std::function<void()> action) { m_onProceed = std::move(action); }
    void setOnHelpRequested(std::function<void()> action) { m_onHelp = std::move(action); }

    bool isDryRunning() const { return m_dryRun != nullptr; }
    const QList<TableSummaryItem> &tableItems() const { return m_tableModel->items(); }
    // The dry run's counts of the rows shown, each with the clause it was made with (none before a dry run).
    QHash<QString, CopyTaskConfig::KnownRowCount> dryRunCounts() const;
    QList<ObjectSummaryItem> objectItems(const QString &type) const;
    // What an object tab says while it lists nothing.
    QString objectHintText(const QString &type) const;
    QString engineBadgeText(bool source) const;
    QString endpointValue(bool source, int field) const;
    QString conflictText() const;
    QStringList scopeTags() const;
    QString counterText(int counter) const;
    QString dryRunStatusText() const;
    bool isDryRunStatusFailure() const;
    int visibleTableRowCount() const;
    void setTableSearch(const QString &text);
    QPushButton *dryRunButton() const { return m_dryRunButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QProgressBar *progressBar() const { return m_progress; }
    QLabel *dryRunStatusLabel() const { return m_status; }
    QTabWidget *tabs() const { return m_tabs; }
    // The line shown while the target lacks its schema, with the offer to create it.
    QFrame *schemaNotice() const { return m_schemaNotice; }
    QString schemaNoticeText() const;
    QPushButton *createSchemaButton() const { return m_createSchema; }
    // Asks whether to create the missing target schema; on yes creates it and checks again.
    void offerSchemaCreation();

    enum Counter { SELECTED_TABLES, TOTAL_ROWS, VERIFIED, FILTERED_TABLES };
    enum EndpointField { HOST, DATABASE, SCHEMA, USER };

protected:
private:
    struct Endpoint {
        QLabel *engine = nullptr;
        QLabel *values[4] = {};
    };
    struct ObjectTab {
        QString type;
        SummaryObjectModel *model = nullptr;
        EmptyHintTableView *table = nullptr;
        QString noneHint;
        QString allKey;
    };

    QWidget *buildHeader();
    QWidget *buildEndpointRow();
    QWidget *buildEndpointCard(Endpoint &endpoint, bool source);
    QWidget *buildStrategyRow();
    QWidget *buildSchemaNotice();
    // Asks the target in the background whether its schema exists; the notice follows the answer.
    void checkTargetSchema();
    QWidget *buildTabs();
    void fillEndpoint(Endpoint &endpoint, const ConnectionConfig &config, const QString &engine);
    void setCounter(Counter counter, const QString &text);
    void setStatus(const QString &text, bool failure);
    void showIdle();
    void supersedeDryRun();
    void onCountStarted(int row);
    void onCountFinished(int row, qint64 count);
    void onProgress(int done, int total);
    void onDryRunFinished(bool cancelled, qint64 total, int tables, int failed);
    void onDryRunFailed(const QString &message);
    void selectFirstRows();
    void setTabCount(int tab, const QString &count);
    void placeSplit();

    const ConnectionSource &m_connection;
    const SchemaSelectionSource &m_schema;
    const RuleSource &m_rules;

    SummaryTableModel *m_tableModel = nullptr;
    SummaryTableFilter *m_tableFilter = nullptr;
    EmptyHintTableView *m_tableView = nullptr;
    QList<ObjectTab> m_objectTabs;
    // What the rows were built from, so that a dry run counts with exactly the rules the rows show.
    QList<TableMetadata> m_rowTables;
    std::shared_ptr<FilterRuleProfile> m_rowProfile;

    Endpoint m_sourceEndpoint;
    Endpoint m_targetEndpoint;
    QLabel *m_conflict = nullptr;
    FlowLayout *m_scopeTags = nullptr;
    QScrollArea *m_overviewScroll = nullptr;
    QSplitter *m_split = nullptr;
    QLabel *m_readOnlyNotice = nullptr;
    QLabel *m_counters[4] = {};
    QProgressBar *m_progress = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_dryRunButton = nullptr;
    QLineEdit *m_search = nullptr;
    QTabWidget *m_tabs = nullptr;
    QStringList m_tabTitles;
    bool m_statusFailure = false;
    QFrame *m_schemaNotice = nullptr;
    QLabel *m_schemaNoticeText = nullptr;
    QPushButton *m_createSchema = nullptr;
    CancelTokenPtr m_schemaCheck;

    CancelTokenPtr m_dryRun;
    BackgroundTasks *m_tasks = nullptr;
    DryRunCountDelegate *m_countDelegate = nullptr;
    QTimer *m_spin = nullptr;
    std::function<void()> m_onProceed;
    std::function<void()> m_onHelp;
};

} // namespace palvorenth::ui
