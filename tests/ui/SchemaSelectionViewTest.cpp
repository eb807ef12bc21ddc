#include "ui/wizard/SchemaSelectionView.h"

#include "SchemaSelectionTestSupport.h"
#include "UiTestHelpers.h"
#include "i18n/I18n.h"
#include "support/QtPrinters.h"
#include "ui/wizard/ObjectListModel.h"
#include "ui/wizard/ObjectTypeDelegate.h"
#include "ui/wizard/SchemaDdlPane.h"
#include "ui/wizard/SchemaListPanel.h"
#include "ui/wizard/TableListModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace palvorenth::ui {
namespace {

using test::StandInConnection;
using Segment = SchemaFilterProxy::Segment;

// The cast is unchecked: it holds only while the Tables panel is built on a TableListModel, and
// any other model there would make its use undefined behaviour.
TableListModel *tablesOf(const SchemaSelectionView &view) {
    return static_cast<TableListModel *>(view.panel(SchemaKind::Tables)->rows());
}

// For the kinds listed as plain objects, such as views, triggers and routines. Passing Tables
// would cast to the wrong model, and nothing would catch it at run time.
ObjectListModel *objectsOf(const SchemaSelectionView &view, SchemaKind kind) {
    return static_cast<ObjectListModel *>(view.panel(kind)->rows());
}

// Adds to the rows already there, each one selected, whereas loadObjects replaces the whole list.
void loadTables(SchemaSelectionView &view, const QStringList &names) {
    for (const QString &name : names) {
        tablesOf(view)->append(TableMetadata(QStringLiteral("APP"), name), true);
    }
}

void loadObjects(SchemaSelectionView &view, SchemaKind kind, const QList<std::pair<QString, QString>> &objects) {
    QList<ObjectListModel::Row> rows;
    for (const auto &[name, type] : objects) {
        // The last member is the selected flag, so objects start selected just as tables do.
        rows.append({name, type, true});
    }
    // The rows go in before the type choice is rebuilt, because its entries come from them; the
    // other way round it would offer the types of the previous list.
    objectsOf(view, kind)->setRows(rows);
    view.panel(kind)->rebuildTypeChoice();
}

// The names the list shows, in display order.
QStringList shownNames(const SchemaSelectionView &view, SchemaKind kind) {
    // Reading through the proxy applies the filters and the sort order; the model behind it would
    // give every loaded row in load order.
    const SchemaFilterProxy *proxy = view.panel(kind)->proxy();
    QStringList names;
    for (int row = 0; row < proxy->rowCount(); ++row) {
        names.append(proxy->index(row, SchemaRowModel::NAME_COLUMN).data().toString());
    }
    return names;
}

// Asks the view and not the proxy, so selected rows that a filter hides are included.
QStringList selectedTableNames(const SchemaSelectionView &view) {
    QStringList names;
    for (const TableMetadata &table : view.getSelectedTables()) {
        names.append(table.getTableName());
    }
    return names;
}

// The order matters, as tests address rows by index: 0 is ORDERS, 2 is CUSTOMERS and 4 is
// LOG_2024. The names are also chosen to overlap: "ord" is found in two of them, and an "o" in all
// five.
const QStringList TABLES = {QStringLiteral("ORDERS"), QStringLiteral("SALES_ORDER"), QStringLiteral("CUSTOMERS"),
                            QStringLiteral("TMP_LOAD"), QStringLiteral("LOG_2024")};

TEST(SchemaSelectionViewTest, StartsWithEverythingOnAndNothingFetched) {
    StandInConnection connection(DatabaseType::ORACLE);
    SchemaSelectionView view(connection);
    EXPECT_EQ(view.getConflictMode(), ConflictMode::DROP_AND_RECREATE);
    EXPECT_EQ(view.getVarcharSemantics(), VarcharSemantics::CHAR);
    for (bool flag : {view.isCopyStructure(), view.isCopyData(), view.isCopyViews(), view.isCopySequences(),
                      view.isCopyTriggers(), view.isCopyRoutines()}) {
        EXPECT_TRUE(flag);
    }
    // Without rows the badge leaves out the "(Selected: n)" part that it carries once something is
    // loaded.
    EXPECT_EQ(view.globalBadge()->text(), QStringLiteral("Total Objects: 0"));
    // No value and an empty list differ: no value means the kind was never listed, while an empty
    // list means it was listed and nothing is selected.
    EXPECT_FALSE(view.getSelectedViews().has_value()) << "never fetched: the run copies every view";
    EXPECT_FALSE(view.getSelectedRoutines().has_value());
    EXPECT_FALSE(view.hasSelectedTables());
    EXPECT_EQ(view.conflictChoice()->count(), 3);
    EXPECT_EQ(view.conflictChoice()->currentText(), QStringLiteral("Drop & Recreate Tables"));
    EXPECT_EQ(view.varcharChoice()->currentText(), QStringLiteral("CHAR (Character Units)"));
    EXPECT_EQ(view.panel(SchemaKind::Tables)->ddlPane()->shownText(),
              QStringLiteral("Select a Table to inspect PL/SQL DDL Source"));
    EXPECT_EQ(view.panel(SchemaKind::Routines)->ddlPane()->shownText(),
              QStringLiteral("Select a ROUTINE to inspect PL/SQL DDL Source"));
}

TEST(SchemaSelectionViewTest, VarcharChoiceShownOnlyForOracleAndKeepsItsValue) {
    StandInConnection connection(DatabaseType::ORACLE);
    SchemaSelectionView view(connection);
    EXPECT_TRUE(view.isVarcharChoiceShown());
    view.setVarcharSemantics(VarcharSemantics::BYTE);
    view.setVarcharSemantics(std::nullopt);
    EXPECT_EQ(view.getVarcharSemantics(), VarcharSemantics::BYTE) << "an absent value is ignored";
    view.onEngineChanged(DatabaseType::POSTGRESQL);
    EXPECT_FALSE(view.isVarcharChoiceShown());
    // Hiding the choice does not reset it: BYTE is still reported under PostgreSQL and does not
    // fall back to the initial CHAR.
    EXPECT_EQ(view.getVarcharSemantics(), VarcharSemantics::BYTE);
    view.onEngineChanged(DatabaseType::ORACLE);
    EXPECT_TRUE(view.isVarcharChoiceShown());
}

TEST(SchemaSelectionViewTest, PresetsSetTheFlagsAndDataOnlyKeepsTableStructures) {
    struct Case {
        const char *name;
        // A member pointer lets one loop body run every preset. The call needs the parentheses in
        // (view.*c.preset)(), since the call operator binds tighter than .* does.
        void (SchemaSelectionView::*preset)();
        ConflictMode before;
        // In the order structure, data, views, sequences, triggers, routines; the array filled in
        // the loop has to keep the same order.
        std::array<bool, 6> flags;
        ConflictMode after;
    };
    // Data Only copies no structure, so dropping the tables would leave nothing to load into:
    // DROP_AND_RECREATE becomes TRUNCATE_ONLY. SKIP_EXISTING drops nothing and stays. The other
    // two presets leave the mode as they found it.
    const Case cases[] = {
        {"All",
         &SchemaSelectionView::applyPresetAll,
         ConflictMode::SKIP_EXISTING,
         {true, true, true, true, true, true},
         ConflictMode::SKIP_EXISTING},
        {"Data Only / drop",
         &SchemaSelectionView::applyPresetDataOnly,
         ConflictMode::DROP_AND_RECREATE,
         {false, true, false, false, false, false},
         ConflictMode::TRUNCATE_ONLY},
        {"Data Only / skip",
         &SchemaSelectionView::applyPresetDataOnly,
         ConflictMode::SKIP_EXISTING,
         {false, true, false, false, false, false},
         ConflictMode::SKIP_EXISTING},
        {"DDL Only",
         &SchemaSelectionView::applyPresetDdlOnly,
         ConflictMode::DROP_AND_RECREATE,
         {true, false, true, true, true, true},
         ConflictMode::DROP_AND_RECREATE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StandInConnection connection;
        SchemaSelectionView view(connection);
        view.applyPresetDataOnly(); // start from flags the preset must change back
        // Has to follow the preset above, which turns the initial drop mode into TRUNCATE_ONLY;
        // set earlier, the mode would be overwritten and the DDL Only case would start from the
        // wrong one.
        view.setConflictMode(c.before);
        (view.*c.preset)();
        const std::array<bool, 6> flags = {view.isCopyStructure(), view.isCopyData(),     view.isCopyViews(),
                                           view.isCopySequences(), view.isCopyTriggers(), view.isCopyRoutines()};
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(view.getConflictMode(), c.after);
    }
}

TEST(SchemaSelectionViewTest, TurningAKindOffUnselectsItsRowsAndTurningItOnLeavesThemSo) {
    StandInConnection connection;
    SchemaSelectionView view(connection);
    loadObjects(view, SchemaKind::Views, {{"V_A", "VIEW"}, {"V_B", "MATERIALIZED VIEW"}});
    // The Views tab is opened first so that switching the kind off has an open tab to close; the
    // view then goes back to Tables.
    view.showTab(SchemaKind::Views);
    view.copyFlag(SchemaSelectionView::Views)->setChecked(false);
    EXPECT_FALSE(view.segmentButton(SchemaKind::Views)->isEnabled());
    EXPECT_EQ(view.currentTab(), SchemaKind::Tables) << "a disabled tab is not left open";
    EXPECT_EQ(objectsOf(view, SchemaKind::Views)->selectedCount(), 0);
    view.copyFlag(SchemaSelectionView::Views)->setChecked(true);
    EXPECT_TRUE(view.segmentButton(SchemaKind::Views)->isEnabled());
    // The earlier selection is not remembered: both views stay unselected until someone selects
    // them again.
    EXPECT_EQ(objectsOf(view, SchemaKind::Views)->selectedCount(), 0);
    // The total counts loaded rows whether their kind is on or off, so it stays at 2.
    EXPECT_EQ(view.globalBadge()->text(), QStringLiteral("Total Objects: 2 (Selected: 0)"));
}

TEST(SchemaSelectionViewTest, AProfileWithAKindOffLeavesThatKindUnselected) {
    StandInConnection connection;
    SchemaSelectionView view(connection);
    loadTables(view, {QStringLiteral("ORDERS"), QStringLiteral("ITEMS")});
    loadObjects(view, SchemaKind::Views, {{"V_A", "VIEW"}, {"V_B", "VIEW"}});
    loadObjects(view, SchemaKind::Routines, {{"P_A", "PROCEDURE"}});
    // Structure and data only, as a profile saved with the four object kinds off.
    view.applySettings(ConflictMode::DROP_AND_RECREATE, true, true, false, false, false, false, {}, {}, {}, {}, {},
                       QString());
    // An empty name list in a profile normally selects the whole kind, so it is the flag being off
    // that unselects the views here. The result must be an empty list, since no value would stand
    // for copying every view.
    EXPECT_EQ(view.getSelectedViews(), QStringList());
    EXPECT_EQ(view.getSelectedRoutines(), QStringList());
    // Two tables, two views and one routine make 5; only the two tables are still selected.
    EXPECT_EQ(view.globalBadge()->text(), QStringLiteral("Total Objects: 5 (Selected: 2)"));
}

TEST(SchemaSelectionViewTest, TableFilterBySearchExclusionAndSegment) {
    struct Case {
        // Trimmed and compared without regard to case, and it may match anywhere in the name: "
        // Ord " finds SALES_ORDER as well as ORDERS.
        const char *search;
        const char *exclusion;
        // Works together with both texts: a row has to pass all three. With "s", TMP_* and
        // Selected, CUSTOMERS contains an s but is unselected, which leaves ORDERS and
        // SALES_ORDER.
        Segment segment;
        QStringList shown;
    };
    // CUSTOMERS is unselected in every case.
    const Case cases[] = {
        {"ord", "", Segment::All, {"ORDERS", "SALES_ORDER"}},
        {"  Ord ", "", Segment::All, {"ORDERS", "SALES_ORDER"}},
        {"", "TMP_*, LOG_*", Segment::All, {"ORDERS", "SALES_ORDER", "CUSTOMERS"}},
        {"", "tmp_*;log_20??", Segment::All, {"ORDERS", "SALES_ORDER", "CUSTOMERS"}},
        {"", "", Segment::Selected, {"ORDERS", "SALES_ORDER", "TMP_LOAD", "LOG_2024"}},
        {"", "", Segment::NotSelected, {"CUSTOMERS"}},
        {"s", "TMP_*", Segment::Selected, {"ORDERS", "SALES_ORDER"}},
        {"zzz", "", Segment::All, {}},
    };
    StandInConnection connection;
    SchemaSelectionView view(connection);
    loadTables(view, TABLES);
    tablesOf(view)->setSelected(2, false);
    SchemaListPanel *panel = view.panel(SchemaKind::Tables);
    // One view serves all cases, so each pass sets all three filters; one left out would carry
    // over from the case before.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.search) + " / " + c.exclusion);
        panel->searchField()->setText(QString::fromLatin1(c.search));
        panel->exclusionField()->setText(QString::fromLatin1(c.exclusion));
        panel->setSegment(c.segment);
        EXPECT_EQ(shownNames(view, SchemaKind::Tables), c.shown);
        // The badge sets the shown rows against the five loaded ones: the "zzz" case reads "0 of 5
        // tables (Filtered)".
        const int shown = static_cast<int>(c.shown.size());
        EXPECT_EQ(panel->countBadge()->text(), shown < 5 ? QStringLiteral("%1 of 5 tables (Filtered)").arg(shown)
                                                         : QStringLiteral("5 tables found"));
        // Counts selected rows whether shown or not, so it reads 4 / 5 under every filter.
        EXPECT_EQ(panel->selectionBadge()->text(), QStringLiteral("Selected: 4 / 5"));
    }
    // Hidden rows keep their selection and stay part of the selected tables, in load order.
    panel->searchField()->setText(QStringLiteral("CUST"));
    panel->setSegment(Segment::All);
    // Only CUSTOMERS is shown now, the one unselected table, so all four names come from hidden
    // rows.
    EXPECT_EQ(selectedTableNames(view), (QStringList{"ORDERS", "SALES_ORDER", "TMP_LOAD", "LOG_2024"}));
    EXPECT_EQ(view.getExcludeTablePatterns(), QString());
    // The padding checks that the patterns are handed on trimmed, whatever spaces were typed
    // around them.
    panel->exclusionField()->setText(QStringLiteral("  TMP_*  "));
    EXPECT_EQ(view.getExcludeTablePatterns(), QStringLiteral("TMP_*"));
}

TEST(SchemaSelectionViewTest, BulkActionsChangeOnlyTheRowsShown) {
    struct Case {
        const char *name;
        const char *search;
        Segment segment;
        // An action has to settle on its rows before changing them, because under a segment a
        // changed row leaves the list. With CUSTOMERS and LOG_2024 shown under NotSelected,
        // selecting the first moves the second up to row 0, and a plain walk on to row 1 would
        // miss it.
        void (SchemaListPanel::*action)();
        // Inverting under "o" flips all five tables, as each name contains an o: the three
        // selected ones go off, and CUSTOMERS and LOG_2024 come on.
        QStringList selectedAfter;
        // Read after the action, when the segment has been applied again: unselecting under
        // Selected empties the list. With "TMP" under NotSelected it is empty from the start,
        // since TMP_LOAD is selected, and selecting all changes nothing.
        QStringList shownAfter;
    };
    // Start: every table selected except CUSTOMERS and LOG_2024.
    const Case cases[] = {
        {"unselect searched",
         "ord",
         Segment::All,
         &SchemaListPanel::unselectVisible,
         {"TMP_LOAD"},
         {"ORDERS", "SALES_ORDER"}},
        {"invert searched",
         "o",
         Segment::All,
         &SchemaListPanel::invertVisible,
         {"CUSTOMERS", "LOG_2024"},
         {"ORDERS", "SALES_ORDER", "CUSTOMERS", "TMP_LOAD", "LOG_2024"}},
        {"select all not selected",
         "",
         Segment::NotSelected,
         &SchemaListPanel::selectVisible,
         {"ORDERS", "SALES_ORDER", "CUSTOMERS", "TMP_LOAD", "LOG_2024"},
         {}},
        {"select all hidden by search",
         "TMP",
         Segment::NotSelected,
         &SchemaListPanel::selectVisible,
         {"ORDERS", "SALES_ORDER", "TMP_LOAD"},
         {}},
        {"unselect selected", "", Segment::Selected, &SchemaListPanel::unselectVisible, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own view, because an action leaves the selection changed.
        StandInConnection connection;
        SchemaSelectionView view(connection);
        loadTables(view, TABLES);
        tablesOf(view)->setSelected(2, false);
        tablesOf(view)->setSelected(4, false);
        SchemaListPanel *panel = view.panel(SchemaKind::Tables);
        panel->searchField()->setText(QString::fromLatin1(c.search));
        panel->setSegment(c.segment);
        (panel->*c.action)();
        EXPECT_EQ(selectedTableNames(view), c.selectedAfter);
        EXPECT_EQ(shownNames(view, SchemaKind::Tables), c.shownAfter);
        // The global badge must follow a bulk action without further calls; after the first case
        // it reads "Total Objects: 5 (Selected: 1)".
        EXPECT_EQ(view.globalBadge()->text(),
                  QStringLiteral("Total Objects: 5 (Selected: %1)").arg(c.selectedAfter.size()));
    }
}

TEST(SchemaSelectionViewTest, ObjectTabFiltersByNameTypeAndChoice) {
    StandInConnection connection;
    SchemaSelectionView view(connection);
    loadObjects(view, SchemaKind::Routines,
                {{"CALC_TAX", "FUNCTION"},
                 {"BILLING", "PACKAGE"},
                 {"RUN_JOB", "PROCEDURE"},
                 {"PKG_UTIL", "PACKAGE"},
                 {"NOTYPE", ""}});
    SchemaListPanel *panel = view.panel(SchemaKind::Routines);
    QComboBox *types = panel->typeChoice();
    QStringList choices;
    for (int i = 0; i < types->count(); ++i) {
        choices.append(types->itemText(i));
    }
    // The two packages share one entry and the blank type gets none, so five rows give three types
    // after "All Types".
    EXPECT_EQ(choices, (QStringList{"All Types", "FUNCTION", "PACKAGE", "PROCEDURE"}));

    panel->searchField()->setText(QStringLiteral("pack"));
    EXPECT_EQ(shownNames(view, SchemaKind::Routines), (QStringList{"BILLING", "PKG_UTIL"})) << "the type matches too";
    // An object list counts differently from the tables: the selection comes first, and the
    // visible count is added only while a filter hides rows.
    EXPECT_EQ(panel->countBadge()->text(), QStringLiteral("Selected: 5 / 5 (2 visible)"));
    // Cleared so that the type choice alone decides what is shown next.
    panel->searchField()->clear();
    types->setCurrentIndex(types->findText(QStringLiteral("PROCEDURE")));
    EXPECT_EQ(shownNames(view, SchemaKind::Routines), (QStringList{"RUN_JOB"}));
    // RUN_JOB is the only row shown, so it is the only one to lose its selection.
    panel->unselectVisible();
    // Rows are there, so the kind counts as listed: the run copies exactly the selected ones.
    EXPECT_EQ(view.getSelectedRoutines(), (QStringList{"CALC_TAX", "BILLING", "PKG_UTIL", "NOTYPE"}));

    // A new list keeps the type choice while it exists, else falls back to all types.
    loadObjects(view, SchemaKind::Routines, {{"RUN_JOB2", "PROCEDURE"}, {"F", "FUNCTION"}});
    // The choice is kept by its text and not its position: PROCEDURE was entry 3 before, and the
    // new list has only entries 0 to 2.
    EXPECT_EQ(types->currentText(), QStringLiteral("PROCEDURE"));
    loadObjects(view, SchemaKind::Routines, {{"F", "FUNCTION"}});
    EXPECT_EQ(types->currentText(), QStringLiteral("All Types"));
    // Back on all types nothing is hidden, so the visible count is gone again.
    EXPECT_EQ(panel->countBadge()->text(), QStringLiteral("Selected: 1 / 1"));
}

TEST(SchemaSelectionViewTest, NumberColumnCountsShownRowsAndItDoesNotSort) {
    StandInConnection connection;
    SchemaSelectionView view(connection);
    loadTables(view, TABLES);
    SchemaListPanel *panel = view.panel(SchemaKind::Tables);
    panel->proxy()->sort(TableListModel::Name, Qt::AscendingOrder);
    EXPECT_EQ(shownNames(view, SchemaKind::Tables),
              (QStringList{"CUSTOMERS", "LOG_2024", "ORDERS", "SALES_ORDER", "TMP_LOAD"}));
    // A request to sort by the number column is ignored and the name order stays. Were it
    // followed, a descending sort would not leave CUSTOMERS, number 1 in the list, at the top.
    panel->proxy()->sort(TableListModel::Number, Qt::DescendingOrder);
    EXPECT_EQ(shownNames(view, SchemaKind::Tables).first(), QStringLiteral("CUSTOMERS"));
    panel->searchField()->setText(QStringLiteral("ORD"));
    // Column 0 holds the position among the shown rows: ORDERS and SALES_ORDER stood third and
    // fourth in the sorted list and are 1 and 2 under the search.
    EXPECT_EQ(panel->proxy()->index(0, 0).data().toString(), QStringLiteral("1"));
    EXPECT_EQ(panel->proxy()->index(1, 0).data().toString(), QStringLiteral("2"));
}

TEST(SchemaSelectionViewTest, ProfileSelectionsApplyToLoadedRowsIgnoringCase) {
    struct Case {
        const char *name;
        QStringList tables;
        QStringList views;
        QStringList selectedTables;
        QStringList selectedViews;
    };
    // A name in a profile selects the row that matches it without regard to case, and the row
    // keeps its own spelling: "customers" gives CUSTOMERS and "V_B" gives v_b. GONE matches no row
    // and is passed over. An empty list puts no limit on its kind and selects every row.
    const Case cases[] = {
        {"case-insensitive table", {"orders"}, {}, {"ORDERS"}, {"V_A", "v_b"}},
        {"exact and folded", {"SALES_ORDER", "customers", "GONE"}, {"V_B"}, {"SALES_ORDER", "CUSTOMERS"}, {"v_b"}},
        {"views only", {}, {"v_a"}, {"ORDERS", "SALES_ORDER", "CUSTOMERS", "TMP_LOAD", "LOG_2024"}, {"V_A"}},
        {"reset", {}, {}, {"ORDERS", "SALES_ORDER", "CUSTOMERS", "TMP_LOAD", "LOG_2024"}, {"V_A", "v_b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StandInConnection connection;
        SchemaSelectionView view(connection);
        loadTables(view, TABLES);
        loadObjects(view, SchemaKind::Views, {{"V_A", "VIEW"}, {"v_b", "VIEW"}});
        // ORDERS is unselected beforehand so that the settings have something to undo: the cases
        // with an empty table list must bring it back.
        tablesOf(view)->setSelected(0, false);
        view.applySettings(ConflictMode::SKIP_EXISTING, true, true, true, true, false, true, c.tables, c.views, {}, {},
                           {}, QString());
        EXPECT_EQ(selectedTableNames(view), c.selectedTables);
        EXPECT_EQ(objectsOf(view, SchemaKind::Views)->selectedNames(), c.selectedViews);
        EXPECT_EQ(view.getConflictMode(), ConflictMode::SKIP_EXISTING);
        EXPECT_FALSE(view.isCopyTriggers());
    }
}

TEST(SchemaSelectionViewTest, AProfileTriggerNamedWithoutItsTableSelectsEveryTriggerOfThatName) {
    StandInConnection connection;
    SchemaSelectionView view(connection);
    // Triggers are listed as table.trigger. A profile name without a table is compared with the
    // part after the dot, so last_updated selects the actor and film rows; a name with its table
    // selects that one row.
    loadObjects(
        view, SchemaKind::Triggers,
        {{"actor.last_updated", "TRIGGER"}, {"film.last_updated", "TRIGGER"}, {"rental.rental_check", "TRIGGER"}});
    view.applySettings(ConflictMode::SKIP_EXISTING, true, true, true, true, true, true, {}, {}, {}, {"last_updated"},
                       {}, QString());
    EXPECT_EQ(objectsOf(view, SchemaKind::Triggers)->selectedNames(),
              (QStringList{"actor.last_updated", "film.last_updated"}));
    // A second profile replaces the selection of the first and does not add to it: both
    // last_updated triggers go off.
    view.applySettings(ConflictMode::SKIP_EXISTING, true, true, true, true, true, true, {}, {}, {},
                       {"rental.rental_check"}, {}, QString());
    EXPECT_EQ(objectsOf(view, SchemaKind::Triggers)->selectedNames(), QStringList{"rental.rental_check"});
}

TEST(SchemaSelectionViewTest, ApplySettingsExclusionTextAndShorterForms) {
    StandInConnection connection;
    SchemaSelectionView view(connection);
    QLineEdit *exclusion = view.panel(SchemaKind::Tables)->exclusionField();
    // The shorter form ends with the exclusion text right after the table names, and the text
    // reaches the field trimmed.
    view.applySettings(std::nullopt, true, true, true, true, true, true, {}, QStringLiteral(" TMP_* "));
    EXPECT_EQ(exclusion->text(), QStringLiteral("TMP_*"));
    // A profile without patterns must not inherit the ones of the task before it.
    view.applySettings(ConflictMode::DROP_AND_RECREATE, true, true, true, true, false, true, {}, QStringLiteral("  "));
    EXPECT_EQ(exclusion->text(), QString());
    EXPECT_FALSE(view.isCopyTriggers());

    exclusion->setText(QStringLiteral("LOG_*"));
    // This form has five flags and no exclusion text. The list type is written out, as it is two
    // calls further down, because a bare {} could also initialise a bool.
    view.applySettings(ConflictMode::TRUNCATE_ONLY, false, true, false, false, false, QStringList{"A"});
    EXPECT_EQ(exclusion->text(), QStringLiteral("LOG_*")) << "the form without a text leaves the field";
    EXPECT_TRUE(view.isCopyRoutines()) << "the form without the routines flag takes it as on";
    EXPECT_EQ(view.getConflictMode(), ConflictMode::TRUNCATE_ONLY);
    view.applySettings(std::nullopt, true, true, true, true, true, QStringList{}, QStringLiteral("AUDIT_*"));
    EXPECT_EQ(exclusion->text(), QStringLiteral("AUDIT_*"));
    EXPECT_EQ(view.getConflictMode(), ConflictMode::TRUNCATE_ONLY) << "an absent mode leaves the choice";
}

TEST(SchemaSelectionViewTest, CountsKeepTheirGroupingInThai) {
    StandInConnection connection;
    SchemaSelectionView view(connection);
    QStringList names;
    for (int i = 0; i < 1200; ++i) {
        // Padded to four digits, T0000 to T1199, so that a search for "T1" finds exactly T1000 to
        // T1199, which is 200 rows. Unpadded names such as T1 or T15 would match as well.
        names.append(QStringLiteral("T%1").arg(i, 4, 10, QLatin1Char('0')));
    }
    loadTables(view, names);
    I18n::setLocale(I18n::LOCALE_TH);
    SchemaListPanel *panel = view.panel(SchemaKind::Tables);
    panel->updateBadges();
    // Every Thai text is copied into a local and English restored before the first check, so the
    // texts are compared later without the language still being switched.
    const QString selection = panel->selectionBadge()->text();
    const QString global = view.globalBadge()->text();
    const QString estimate = TableListModel::formatEstimate(1234567);
    panel->searchField()->setText(QStringLiteral("T1"));
    const QString filtered = panel->countBadge()->text();
    // Found by object name and used without a null check, so the name has to stay in step with the
    // one the view gives its Data Only button.
    const QString preset = view.findChild<QPushButton *>(QStringLiteral("preset1"))->text();
    I18n::setLocale(I18n::LOCALE_EN);
    EXPECT_EQ(preset, QStringLiteral("เฉพาะข้อมูล"));
    EXPECT_EQ(view.findChild<QPushButton *>(QStringLiteral("preset1"))->text(), QStringLiteral("Data Only"));
    // Thai words (no English left in a Thai screen), the counts in plain digits.
    EXPECT_EQ(selection, QStringLiteral("เลือกแล้ว: 1200 / 1200"));
    EXPECT_EQ(global, QStringLiteral("ออบเจกต์ทั้งหมด: 1200 (เลือกแล้ว: 1200)"));
    EXPECT_EQ(filtered, QStringLiteral("200 จาก 1200 ตาราง (กรองแล้ว)"));
    EXPECT_EQ(view.globalBadge()->text(), QStringLiteral("Total Objects: 1200 (Selected: 1200)"))
        << "the badge follows the language back";
    // Formatted while Thai was set, yet the estimate keeps its commas, unlike the counts in the
    // badges.
    EXPECT_EQ(estimate, QStringLiteral("1,234,567"));
    panel->searchField()->clear();
    // In English the count of tables found is grouped, while the total in the global badge above
    // stays plain.
    EXPECT_EQ(panel->countBadge()->text(), QStringLiteral("1,200 tables found"));
}

TEST(SchemaSelectionViewTest, NamesAreDrawnInTheMonospacedFacesWithTheirThaiFallbacks) {
    StandInConnection connection;
    SchemaSelectionView view(connection);
    loadTables(view, {QStringLiteral("ใบเสร็จ")});
    loadObjects(view, SchemaKind::Views, {{"วิว_คดี", "VIEW"}});
    // The two models have different types, and a braced list needs a single one, hence the casts
    // to their common base.
    for (const QAbstractItemModel *rows :
         {static_cast<const QAbstractItemModel *>(tablesOf(view)),
          static_cast<const QAbstractItemModel *>(objectsOf(view, SchemaKind::Views))}) {
        const QFont font = rows->index(0, SchemaRowModel::NAME_COLUMN).data(Qt::FontRole).value<QFont>();
        // The fallback is looked for anywhere in the family list, so the face in front of it can
        // change without breaking this check.
        EXPECT_TRUE(font.families().contains(QStringLiteral("IBM Plex Sans Thai")))
            << font.families().join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(font.bold());
    }
}

TEST(SchemaSelectionViewTest, ColumnsWidenForHeadingsThatNeedMoreRoomInThai) {
    StandInConnection connection;
    SchemaSelectionView view(connection);
    QTableView *table = view.panel(SchemaKind::Tables)->findChild<QTableView *>(QStringLiteral("tableList"));
    ASSERT_NE(table, nullptr);
    // 120 is the base width of the estimate column, which holds as long as the heading needs no
    // more.
    EXPECT_EQ(table->columnWidth(TableListModel::Rows), 120);
    I18n::setLocale(I18n::LOCALE_TH);
    const int thai = table->columnWidth(TableListModel::Rows);
    // Measured while Thai is still set, because the hint depends on the heading text of the
    // moment.
    const int needed = table->horizontalHeader()->sectionSizeHint(TableListModel::Rows);
    I18n::setLocale(I18n::LOCALE_EN);
    EXPECT_GE(thai, needed) << "the Thai heading of the estimate column is not cut";
    // Back in English the column must shrink again to the larger of its base width and the
    // heading's need, not stay at the Thai width.
    EXPECT_EQ(table->columnWidth(TableListModel::Rows),
              std::max(120, table->horizontalHeader()->sectionSizeHint(TableListModel::Rows)));
}

TEST(SchemaSelectionViewTest, TypeBadgeTones) {
    using Tone = ObjectTypeDelegate::Tone;
    // Case is ignored, as "mview" and "type" show. A plain VIEW is grey while the materialized and
    // indexed ones are accented, so finding the word VIEW in a type is not enough to pick its
    // tone.
    const std::pair<const char *, Tone> cases[] = {
        {"MATERIALIZED VIEW", Tone::Accent}, {"mview", Tone::Accent},    {"INDEXED VIEW", Tone::Accent},
        {"Java Source", Tone::Warning},      {"PACKAGE", Tone::Success}, {"type", Tone::Neutral},
        {"PROCEDURE", Tone::AccentMuted},    {"FUNCTION", Tone::Grey},   {"VIEW", Tone::Grey},
    };
    for (const auto &[type, tone] : cases) {
        EXPECT_EQ(ObjectTypeDelegate::toneOf(QString::fromLatin1(type)), tone) << type;
    }
}

} // namespace
} // namespace palvorenth::ui

namespace palvorenth::ui {
namespace {

// A window too low for the options card and eight rows of the list folds the card to its line, which names
// the choices; the line's button opens the card there, and a window high enough shows it whole again.
TEST(SchemaSelectionViewTest, OptionsFoldToALineOnALowWindowAndOpenOnRequest) {
    StandInConnection connection(DatabaseType::POSTGRESQL);
    SchemaSelectionView view(connection);
    auto *details = view.findChild<QWidget *>(QStringLiteral("optionsDetails"));
    auto *line = view.findChild<QWidget *>(QStringLiteral("optionsFoldLine"));
    auto *summary = view.findChild<QLabel *>(QStringLiteral("optionsSummary"));
    auto *toggle = view.findChild<QPushButton *>(QStringLiteral("optionsFoldToggle"));
    ASSERT_TRUE(details && line && summary && toggle);
    // Qt delivers layout requests as posted events, and handling one can post the next, so a
    // single pass may stop before the fold has settled.
    const auto settled = [&] {
        for (int pass = 0; pass < 4; ++pass)
            QApplication::processEvents();
    };
    view.resize(1180, 900);
    // Shown before any check, since isVisible is false for every child of a window that is not
    // shown.
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    settled();
    EXPECT_TRUE(details->isVisible());
    EXPECT_FALSE(line->isVisible());
    const QTableView *list = view.panel(SchemaKind::Tables)->table();
    // With the whole card open, the list must still have room for the comfortable number of rows
    // at their default height.
    EXPECT_GE(list->viewport()->height(),
              SchemaSelectionView::COMFORTABLE_ROWS * list->verticalHeader()->defaultSectionSize());

    // Values other than the initial ones, so that the summary has to pick up the actual choices.
    view.setConflictMode(ConflictMode::TRUNCATE_ONLY);
    view.setJobs(3);
    view.resize(960, 470);
    settled();
    EXPECT_FALSE(details->isVisible());
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(summary->toolTip().contains(QStringLiteral("Truncate Data Only (Keep DDL)")))
        << summary->toolTip().toStdString();
    EXPECT_TRUE(summary->toolTip().contains(QStringLiteral("Workers: 3")));
    // Changed while the card is folded: the summary must follow at once, without a resize. One of
    // the six flags off gives 5 of 6.
    view.copyFlag(SchemaSelectionView::Views)->setChecked(false);
    EXPECT_TRUE(summary->toolTip().contains(QStringLiteral("Scope: 5 of 6 Kinds")));
    EXPECT_EQ(toggle->text(), QStringLiteral("Show Options"));

    toggle->click();
    settled();
    EXPECT_TRUE(details->isVisible()) << "opened on request, the card stays open on the low window";
    EXPECT_EQ(toggle->text(), QStringLiteral("Hide Options"));
    // Another height that is still too low: resizing within the low range must not fold a card
    // opened by hand.
    view.resize(960, 480);
    settled();
    EXPECT_TRUE(details->isVisible());

    // Reaching a high window ends the request made with the button, so the card is whole, its line
    // is hidden, and the low size below folds it again.
    view.resize(1180, 900);
    settled();
    EXPECT_TRUE(details->isVisible());
    EXPECT_FALSE(line->isVisible());
    view.resize(960, 470);
    settled();
    EXPECT_FALSE(details->isVisible()) << "the next low window starts folded again";
}

} // namespace
} // namespace palvorenth::ui
