#pragma once

#include "metadata/TableMetadata.h"
#include "model/ConflictMode.h"
#include "model/DatabaseType.h"
#include "model/VarcharSemantics.h"
#include "ui/wizard/DdlCache.h"
#include "ui/wizard/SchemaKind.h"
#include "ui/wizard/StepSources.h"

#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QSpinBox;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace palvorenth::ui {

class ObjectListModel;
class ProgressController;
class CardFolder;
class SchemaDdlController;
class SchemaFetchController;
class SchemaListPanel;
class TableListModel;

// Step 2 of the wizard: the run's options (conflict mode, Oracle varchar semantics, six copy flags), the
// source schema's tables, views, sequences, triggers and routines, the native DDL of any of them, and the
// selection of what to copy. The lists and their fetches belong to a SchemaFetchController, the DDL panes'
// texts to a SchemaDdlController; the view shows them and passes the user's requests on.
class SchemaSelectionView : public QWidget, public SchemaSelectionSource {
    Q_OBJECT
public:
    // Reads the engine and the source settings from the connection step. When that step is the
    // ConnectionView, engine changes are followed on their own; otherwise call onEngineChanged.
    explicit SchemaSelectionView(const ConnectionSource &connection, QWidget *parent = nullptr);
    ~SchemaSelectionView() override;

    ConflictMode getConflictMode() const override;
    VarcharSemantics getVarcharSemantics() const override;
    RowErrorMode getRowErrorMode() const override;
    void setRowErrorMode(RowErrorMode mode);
    int getJobs() const override;
    void setJobs(int jobs);
    void setConflictMode(ConflictMode mode);
    // An absent value is ignored.
    void setVarcharSemantics(std::optional<VarcharSemantics> semantics);
    bool isCopyStructure() const override;
    bool isCopyData() const override;
    bool isCopyViews() const override;
    bool isCopySequences() const override;
    bool isCopyTriggers() const override;
    bool isCopyRoutines() const override;
    QString getExcludeTablePatterns() const override;
    QList<TableMetadata> getSelectedTables() const override;
    QList<TableMetadata> getAllLoadedTables() const override;
    bool hasSelectedTables() const override;
    std::optional<QStringList> getSelectedViews() const override;
    std::optional<QStringList> getSelectedSequences() const override;
    std::optional<QStringList> getSelectedTriggers() const override;
    std::optional<QStringList> getSelectedRoutines() const override;

    // Applies a loaded profile: conflict mode (when given), the six flags, the exclusion text (only when
    // not blank) and the names to select, which stay in force for every later fetch.
    void applySettings(std::optional<ConflictMode> mode, bool structure, bool data, bool views, bool sequences,
                       bool triggers, bool routines, const QStringList &tableNames, const QStringList &viewNames,
                       const QStringList &sequenceNames, const QStringList &triggerNames,
                       const QStringList &routineNames, const QString &excludePatterns);
    // The shorter forms: without the routines flag (taken as on) and without object lists (taken as empty)
    // or exclusion text; the same with the exclusion text; all six flags with tables and exclusion text.
    void applySettings(std::optional<ConflictMode> mode, bool structure, bool data, bool views, bool sequences,
                       bool triggers, const QStringList &tableNames);
    void applySettings(std::optional<ConflictMode> mode, bool structure, bool data, bool views, bool sequences,
                       bool triggers, const QStringList &tableNames, const QString &excludePatterns);
    void applySettings(std::optional<ConflictMode> mode, bool structure, bool data, bool views, bool sequences,
                       bool triggers, bool routines, const QStringList &tableNames, const QString &excludePatterns);

    // Fetch All; with reportMissing the remembered profile tables the schema lacks are named in the console,
    // as after Fetch Tables.
    void fetchAll(bool reportMissing = false);
    void fetchTables();
    void fetchViews() { fetchKind(SchemaKind::Views); }
    void fetchSequences() { fetchKind(SchemaKind::Sequences); }
    void fetchTriggers() { fetchKind(SchemaKind::Triggers); }
    void fetchRoutines() { fetchKind(SchemaKind::Routines); }
    void cancelActiveFetch();

    // The lists belong to the source they were fetched from. When the source settings (engine, address,
    // database, schema or user) differ from that one now, every list is emptied, so nothing of another
    // schema is shown, counted, run or saved. Returns whether the lists were emptied.
    bool followSource();
    // Empties the five lists and the DDL cache and drops what fetches still deliver for them.
    void forgetFetchedLists();
    // The next time the step is entered, its lists are fetched on their own (a loaded profile's selections
    // then reach the rows without a press of Fetch).
    void requestFetchOnEntry() { m_fetchOnEntry = true; }
    bool isFetchOnEntryPending() const { return m_fetchOnEntry; }
    // Called by the wizard as the step is shown: follows the source and runs a requested fetch.
    void onStepEntered();
    // The names a saved profile gets for a kind: the selected rows once the kind is listed, otherwise the
    // names the loaded profile remembered, so saving before a fetch keeps the profile's selections.
    QStringList namesToSave(SchemaKind kind) const;

    // Not owned; may be null (fetches then run without a progress display).
    void setProgressController(ProgressController *controller);
    void setOnHelpRequested(std::function<void()> action) { m_onHelp = std::move(action); }

    // The scope presets.
    void applyPresetAll();
    void applyPresetDataOnly();
    void applyPresetDdlOnly();

    // For the wizard, tests and screenshots.
    SchemaListPanel *panel(SchemaKind kind) const { return m_panels[indexOf(kind)]; }
    void showTab(SchemaKind kind);
    SchemaKind currentTab() const;
    QPushButton *segmentButton(SchemaKind kind) const { return m_tabButtons[indexOf(kind)]; }
    QCheckBox *copyFlag(int index) const { return m_flags[index]; }
    QComboBox *conflictChoice() const { return m_conflict; }
    QComboBox *varcharChoice() const { return m_varchar; }
    QComboBox *rowErrorChoice() const { return m_rowError; }
    bool isVarcharChoiceShown() const;
    // On a window too low for the options card and eight rows of the list, the card folds to one line.
    CardFolder *optionsFolder() const { return m_optionsFolder; }
    // The rows the list below the options is meant to show where the window allows.
    static constexpr int COMFORTABLE_ROWS = 8;
    QLabel *globalBadge() const { return m_globalBadge; }
    QPushButton *fetchAllButton() const { return m_fetchAll; }
    bool isFetched(SchemaKind kind) const;
    const DdlCache &ddlCache() const;
    SchemaFetchController *lists() const { return m_lists; }
    SchemaDdlController *ddl() const { return m_ddl; }
    // Background tasks (fetches, DDL, refreshes) of every schema view still running; a superseded one runs on
    // to its end.
    static int runningFetchTasks();
    // The chosen row's DDL shown again (or loaded); used after a change of varchar semantics.
    void redrawChosenDdl(SchemaKind kind);

    // Indexes of the copy flags, in their on-screen order.
    enum Flag { Structure, Data, Views, Sequences, Triggers, Routines };

signals:
    // Rows were listed, forgotten or (un)selected, or a copy flag changed.
    void listsChanged();

public slots:
    // Shows the varchar semantics choice only for an Oracle source.
    void onEngineChanged(const palvorenth::DatabaseType &engine);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildOptionsCard();
    QString describeOptions() const;
    void scheduleOptionsFold();
    void placeOptionsFold();
    QWidget *buildTabHeader();
    void rebuildChoices();
    void onCopyFlagToggled(SchemaKind kind, bool on);
    void setFlag(Flag flag, bool on);
    void updateGlobalBadge();
    ObjectListModel *objects(SchemaKind kind) const;
    void fetchKind(SchemaKind kind);
    void connectLists();
    void connectDdl();
    void showErrorAlert(const QString &text);

    // The lists' events, brought to the panels.
    void onTablesFetchStarted();
    void onFetchAllStarted();
    void onTablesFetched(bool complete);
    void onObjectsListed(SchemaKind kind);
    void onFetchAllEnded(const QList<SchemaKind> &owned);
    void onFetchFailed(SchemaKind kind, const QString &listText, const QString &alertText);
    void onListsForgotten();

    // The DDL pane.
    void onChosenRowChanged(SchemaKind kind, int row);
    void showDdlText(SchemaKind kind, const QString &name, const QString &type, const QString &text,
                     const std::optional<TableMetadata> &table);

    const ConnectionSource &m_connection;
    DatabaseType m_engine;
    std::function<void()> m_onHelp;
    SchemaFetchController *m_lists = nullptr;
    SchemaDdlController *m_ddl = nullptr;

    QComboBox *m_conflict = nullptr;
    QComboBox *m_varchar = nullptr;
    QComboBox *m_rowError = nullptr;
    QSpinBox *m_jobs = nullptr;
    QWidget *m_varcharBox = nullptr;
    QFrame *m_varcharSeparator = nullptr;
    QFrame *m_optionsCard = nullptr;
    QWidget *m_optionsDetails = nullptr;
    CardFolder *m_optionsFolder = nullptr;
    bool m_foldScheduled = false;
    std::array<QCheckBox *, 6> m_flags{};
    QPushButton *m_fetchAll = nullptr;
    QLabel *m_globalBadge = nullptr;
    QStackedWidget *m_tabs = nullptr;
    QButtonGroup *m_tabGroup = nullptr;
    std::array<QPushButton *, 5> m_tabButtons{};
    std::array<SchemaListPanel *, 5> m_panels{};
    bool m_badgeTouched = false;
    bool m_fetchOnEntry = false;
};

} // namespace palvorenth::ui
