#pragma once

#include "rule/FilterRuleProfile.h"
#include "ui/wizard/RuleConditionModel.h"
#include "ui/wizard/RulePreviewModel.h"
#include "ui/wizard/StepSources.h"

#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTableView;

namespace palvorenth::ui {

class EmptyHintTableView;
class GlyphButton;

// Step 3 of the wizard: the filter conditions, how they combine, the fallback for tables without any of
// their columns, and a preview of the source query every selected table will get. The preview is computed
// in memory by the rule engine (no database is touched) and only on the occasions the user expects: the
// Preview SQL button, a change of the conditions, applyProfile and the wizard entering the step.
class RuleBuilderView : public QWidget, public RuleSource {
    Q_OBJECT
public:
    using ConditionItem = RuleConditionModel::Item;
    using PreviewRow = RulePreviewModel::Row;

    static constexpr const char *SKIP_QUERY = "-- Skip data copy";
    static constexpr const char *EXPORT_FILE_NAME = "palvorenth_filter_queries.sql";

    RuleBuilderView(const ConnectionSource &connection, const SchemaSelectionSource &schema, QWidget *parent = nullptr);

    // "User Defined Profile": the rows in order, the combine choice and the fallback box.
    FilterRuleProfile buildProfileFromUI() const override;
    // Replaces the rows by the profile's conditions (priorities as stored) and sets the combine choice and
    // the fallback box; a null profile changes nothing.
    void applyProfile(const std::shared_ptr<const FilterRuleProfile> &profile);
    void applyProfile(const FilterRuleProfile &profile);
    void refreshPreview();
    void setOnHelpRequested(std::function<void()> action) { m_onHelp = std::move(action); }

    // The column names of the tables the rules apply to (the selected ones, else every loaded one).
    QStringList columnNamesOfTables() const;
    // The row operations behind the buttons; each acts on the selected row where it needs one.
    void addCondition();
    void editSelectedCondition();
    void removeSelectedCondition();
    void clearAllConditions();
    // -1 moves the selected row up, +1 down.
    void moveSelectedCondition(int delta);
    void selectCondition(int row);
    int selectedConditionRow() const;

    // Copy SQL: the selected preview row's query, or every row when none is selected.
    void copySelectedSql();
    void copyAllSql();
    void exportSql();
    void setPreviewSearch(const QString &text);
    void selectPreviewRow(int sourceRow);

    const QList<ConditionItem> &conditionItems() const { return m_conditions->items(); }
    const QList<PreviewRow> &previewRows() const { return m_preview->rows(); }
    int visiblePreviewRowCount() const;
    int matchedCount() const { return m_matched; }
    QString matchedBadgeText() const;
    QString totalBadgeText() const;
    QString activeBadgeText() const;
    bool isCombineAnd() const;
    void setCombineAnd(bool useAnd);
    bool isFallbackCopyAll() const;
    void setFallbackCopyAll(bool fallback);

    QPushButton *editButton() const { return m_edit; }
    QPushButton *removeButton() const { return m_remove; }
    QPushButton *moveUpButton() const;
    QPushButton *moveDownButton() const;
    QTableView *conditionTable() const;
    QTableView *previewTable() const;
    RuleConditionModel *conditionModel() const { return m_conditions; }

private:
    QWidget *buildEditorCard();
    QWidget *buildPreviewCard();
    void replaceRows(const QList<ConditionItem> &items);
    void updateButtons();
    void updateCounters();
    void copyText(const QString &text);
    QString selectedPreviewQuery() const;
    void showPreviewMenu(const QPoint &position);

    const ConnectionSource &m_connection;
    const SchemaSelectionSource &m_schema;
    RuleConditionModel *m_conditions = nullptr;
    RulePreviewModel *m_preview = nullptr;
    RulePreviewFilter *m_previewFilter = nullptr;
    QSplitter *m_split = nullptr;
    QRadioButton *m_and = nullptr;
    QRadioButton *m_or = nullptr;
    QCheckBox *m_fallback = nullptr;
    QComboBox *m_followKeys = nullptr; // item data: the FollowKeysMode as int
    QLabel *m_total = nullptr;
    QLabel *m_active = nullptr;
    QLabel *m_matchedBadge = nullptr;
    QPushButton *m_edit = nullptr;
    QPushButton *m_remove = nullptr;
    GlyphButton *m_up = nullptr;
    GlyphButton *m_down = nullptr;
    EmptyHintTableView *m_conditionTable = nullptr;
    EmptyHintTableView *m_previewTable = nullptr;
    QLineEdit *m_search = nullptr;
    std::function<void()> m_onHelp;
    int m_matched = 0;
    // Set while a profile is applied, so that its switches do not each refresh the preview.
    bool m_applyingProfile = false;
    void placeSplit();
};

} // namespace palvorenth::ui
