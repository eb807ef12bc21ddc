/*
 * Checks the screen where filter rules are put together: its condition rows, the dialog that edits
 * one condition, the SQL preview, and copying and exporting the queries. The view reads its
 * connection and tables from stub sources, so a test changes f.schema and refreshes the preview to
 * see the effect. Modal dialogs are answered by a DialogAnswerer that must exist before the call
 * that opens them. File choosers are replaced through UiSeams, which the tests here reset
 * themselves because they have no shared teardown. Queries are compared as exact text, so a change
 * in spacing or brackets of the generated SQL fails several tests.
 */
#include "ui/wizard/RuleBuilderView.h"

#include "StepSourceStubs.h"
#include "UiTestHelpers.h"
#include "i18n/I18n.h"
#include "logging/ConsoleLogger.h"
#include "support/QtPrinters.h"
#include "ui/dialogs/ConditionEditDialog.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace palvorenth::ui {
namespace {

using test::DialogAnswerer;
using test::tableWith;
using Op = RuleCondition::Operator;

// Three tables: one with both rule columns, one with CASE_NO only, one with neither.
struct Fixture {
    // The view goes on reading both sources after it is built, so a Fixture has to be declared
    // before the view and outlive it.
    test::StubConnectionSource connection;
    test::StubSchemaSource schema;
    Fixture() {
        // The type and the schema name shape the expected queries: ONLY is PostgreSQL syntax, and
        // "court" becomes the prefix of each table name.
        connection.type = DatabaseType::POSTGRESQL;
        connection.source.setSchemaName(QStringLiteral("court"));
        // The order matters, because the tests address these tables and their preview rows by
        // index: 0 is case_receipt, 1 is court_case and 2 is audit_log.
        schema.loaded = {
            tableWith(QStringLiteral("case_receipt"), {QStringLiteral("recv_no"), QStringLiteral("case_no")}),
            tableWith(QStringLiteral("court_case"), {QStringLiteral("case_no")}),
            tableWith(QStringLiteral("audit_log"), {QStringLiteral("id")})};
    }
};

// Gives entries such as "CASE_NO#2" in row order, so one comparison covers the columns, their
// order and their priorities.
QStringList columnsOf(const RuleBuilderView &view) {
    QStringList columns;
    for (const auto &item : view.conditionItems()) {
        columns.append(item.columnName + QLatin1Char('#') + QString::number(item.priority));
    }
    return columns;
}

// Answers the condition dialog with the given texts and presses Save (or Cancel when save is false).
std::function<void(QDialog &)> fillDialog(const QString &column, Op op, const QString &value, bool save = true) {
    // Everything is captured by copy, since the returned function runs only when a dialog opens,
    // after this call has ended.
    return [=](QDialog &dialog) {
        // A cast to a reference throws when some other dialog turns up, so a wrong dialog cannot
        // be filled in by mistake.
        auto &edit = dynamic_cast<ConditionEditDialog &>(dialog);
        edit.columnField()->setText(column);
        // Set before the value, because a change to a null test can empty the value field. The
        // text put in last stays as given.
        edit.setOperator(op);
        edit.valueField()->setText(value);
        if (save) {
            edit.save();
        } else {
            edit.reject();
        }
    };
}

TEST(RuleBuilderViewTest, StartsFromTheTemplateAndBuildsTheProfileFromTheScreen) {
    Fixture f;
    RuleBuilderView view(f.connection, f.schema);
    // A new view already holds two enabled conditions, RECV_NO and CASE_NO, each with the value
    // %/2026%. Many tests below start from these two rows.
    EXPECT_EQ(columnsOf(view), (QStringList{"RECV_NO#1", "CASE_NO#2"}));
    EXPECT_EQ(view.totalBadgeText(), QStringLiteral("Total: 2 Rules"));
    EXPECT_EQ(view.activeBadgeText(), QStringLiteral("Active: 2"));
    // No row is selected at first, so the buttons that act on a row are disabled.
    EXPECT_FALSE(view.editButton()->isEnabled());
    EXPECT_FALSE(view.moveUpButton()->isEnabled());

    view.setCombineAnd(false);
    view.setFallbackCopyAll(false);
    const FilterRuleProfile profile = view.buildProfileFromUI();
    EXPECT_EQ(profile.getProfileName(), QStringLiteral("User Defined Profile"));
    EXPECT_EQ(profile.getCombineOperator(), FilterRuleProfile::LogicalOperator::OR);
    EXPECT_FALSE(profile.isFallbackCopyAll());
    // Stops the test here if a condition is missing, since the next lines read index 1 directly.
    ASSERT_EQ(profile.getConditions().size(), 2);
    EXPECT_EQ(profile.getConditions()[1].getColumnName(), QStringLiteral("CASE_NO"));
    EXPECT_EQ(profile.getConditions()[1].getValue(), QStringLiteral("%/2026%"));
    EXPECT_TRUE(profile.getTableCustomWhere().isEmpty());
    EXPECT_TRUE(profile.getExcludedTables().isEmpty());
}

TEST(RuleBuilderViewTest, PreviewCoversSelectedTablesOrElseEveryLoadedOne) {
    Fixture f;
    RuleBuilderView view(f.connection, f.schema);

    // Nothing loaded: an empty preview.
    test::StubSchemaSource empty;
    // Uses the same connection but a source without tables, so only the missing tables can make
    // its preview empty.
    RuleBuilderView bare(f.connection, empty);
    bare.refreshPreview();
    EXPECT_TRUE(bare.previewRows().isEmpty());
    EXPECT_EQ(bare.matchedBadgeText(), QStringLiteral("Matched: 0 of 0 tables"));

    // No selection: every loaded table, fallback rows counted as matched.
    ConsoleLogger::clear();
    view.refreshPreview();
    ASSERT_EQ(view.previewRows().size(), 3);
    // case_receipt and court_case match by their columns, and audit_log counts because the
    // fallback copies it whole: 2 + 1 = 3.
    EXPECT_EQ(view.matchedBadgeText(), QStringLiteral("Matched: 3 of 3 tables"));
    // The conditions name RECV_NO and CASE_NO, yet the query spells them as the table does.
    // Columns are therefore matched without regard to letter case.
    EXPECT_EQ(view.previewRows()[0].generatedQuery,
              QStringLiteral("SELECT recv_no, case_no FROM ONLY court.case_receipt WHERE (recv_no LIKE '%/2026%') AND "
                             "(case_no LIKE '%/2026%')"));
    EXPECT_EQ(view.previewRows()[2].generatedQuery, QStringLiteral("SELECT id FROM ONLY court.audit_log"));
    // The history was emptied just before the refresh, so this line must come from it and not from
    // an earlier view.
    EXPECT_TRUE(ConsoleLogger::getHistory().contains(
        QStringLiteral("Filter rules evaluated: generated SQL WHERE clauses for 3 tables (3 matched)")));

    // Without the fallback a table lacking the columns is skipped; a selection narrows the tables.
    view.setFallbackCopyAll(false);
    view.refreshPreview();
    // audit_log has neither column. With the fallback off its query is only an SQL comment, and
    // the matched count drops from 3 to 2.
    EXPECT_EQ(view.previewRows()[2].generatedQuery, QStringLiteral("-- Skip data copy"));
    EXPECT_EQ(view.matchedBadgeText(), QStringLiteral("Matched: 2 of 3 tables"));
    // Selects audit_log alone. The fallback is still off, so the preview has one row and none of
    // it matches.
    f.schema.selected = {f.schema.loaded[2]};
    view.refreshPreview();
    ASSERT_EQ(view.previewRows().size(), 1);
    EXPECT_EQ(view.matchedBadgeText(), QStringLiteral("Matched: 0 of 1 tables"));
}

// The foreign-key choice: the combo builds it into the profile, a loaded profile sets it, and the preview
// shows the query that follows the keys (court_case references case_receipt).
TEST(RuleBuilderViewTest, FollowKeysChoiceReachesTheProfileAndThePreview) {
    Fixture f;
    // The same key is recorded twice on court_case: here as column to table, and below as a named
    // key that also gives the referenced column.
    f.schema.loaded[1].putForeignKeyReference(QStringLiteral("case_no"), QStringLiteral("case_receipt"));
    f.schema.loaded[1].addForeignKeyColumn(QStringLiteral("court_case_receipt"), QStringLiteral("case_no"),
                                           QStringLiteral("case_receipt"), QStringLiteral("case_no"));
    RuleBuilderView view(f.connection, f.schema);
    auto *combo = view.findChild<QComboBox *>(QStringLiteral("followKeys"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(view.buildProfileFromUI().getFollowKeys(), FollowKeysMode::OFF);
    view.refreshPreview();
    // Copied before the combo changes, because the preview rows are replaced after that.
    const QString plain = view.previewRows()[1].generatedQuery;

    // The entry is looked up by its stored value, so the test does not depend on the order of the
    // choices. No refresh follows: the change alone must update the preview.
    combo->setCurrentIndex(combo->findData(static_cast<int>(FollowKeysMode::CHILDREN)));
    EXPECT_EQ(view.buildProfileFromUI().getFollowKeys(), FollowKeysMode::CHILDREN);
    EXPECT_EQ(plain, QStringLiteral("SELECT case_no FROM ONLY court.court_case WHERE (case_no LIKE '%/2026%')"));
    // The table's own condition is joined by AND with a test on the key. A row passes if its key
    // is null or is found among the case_receipt rows that meet both of that table's conditions.
    EXPECT_EQ(
        view.previewRows()[1].generatedQuery,
        QStringLiteral("SELECT case_no FROM ONLY court.court_case WHERE ((case_no LIKE '%/2026%')) AND "
                       "(court.court_case.case_no IS NULL OR court.court_case.case_no IN (SELECT fk1.case_no FROM "
                       "ONLY court.case_receipt fk1 WHERE ((recv_no LIKE '%/2026%') AND (case_no LIKE "
                       "'%/2026%'))))"))
        << view.previewRows()[1].generatedQuery.toStdString();

    FilterRuleProfile loaded = view.buildProfileFromUI();
    // Differs from the CHILDREN choice now on screen, so the combo has to move for the check below
    // to pass.
    loaded.setFollowKeys(FollowKeysMode::BOTH);
    view.applyProfile(loaded);
    EXPECT_EQ(combo->currentData().toInt(), static_cast<int>(FollowKeysMode::BOTH));
}

TEST(RuleBuilderViewTest, UntickingTheOnlyMatchingConditionRefreshesAtOnce) {
    Fixture f;
    RuleBuilderView view(f.connection, f.schema);
    view.refreshPreview();
    // Only CASE_NO applies to court_case, so its reason starts with one matched rule.
    EXPECT_TRUE(view.previewRows()[1].matchedReason.startsWith(QStringLiteral("Matched 1")));
    // court_case has only CASE_NO (row 2): unticking it turns its preview into the fallback row.
    view.conditionModel()->setData(view.conditionModel()->index(1, RuleConditionModel::ENABLED), Qt::Unchecked,
                                   Qt::CheckStateRole);
    EXPECT_EQ(view.activeBadgeText(), QStringLiteral("Active: 1"));
    // No refresh was asked for in between, so the row can only have changed because of the untick.
    EXPECT_TRUE(view.previewRows()[1].matchedReason.startsWith(QStringLiteral("Fallback: Copy All")));
    EXPECT_EQ(view.previewRows()[1].generatedQuery, QStringLiteral("SELECT case_no FROM ONLY court.court_case"));
    // An unticked condition stays in the profile as disabled; it is not dropped.
    EXPECT_FALSE(view.buildProfileFromUI().getConditions()[1].isEnabled());
}

TEST(RuleBuilderViewTest, ConditionDialogValidates) {
    // One run of the dialog. A case with an error text is expected to save nothing, so its two
    // saved fields stay empty.
    struct Case {
        const char *name;
        QString column;
        Op op;
        QString value;
        QString error; // empty: saved
        QString savedColumn;
        QString savedValue;
    };
    // The good cases show what saving does to the input: " recv_no " is trimmed and raised to
    // RECV_NO, " %/2026% " loses its outer spaces, and the value typed for a null test is thrown
    // away.
    const Case cases[] = {
        {"blank column",
         QStringLiteral("   "),
         Op::LIKE,
         QStringLiteral("x"),
         QStringLiteral("Column name is required."),
         {},
         {}},
        {"blank value",
         QStringLiteral("recv_no"),
         Op::EQUALS,
         QStringLiteral("  "),
         QStringLiteral("Value is required for this operator."),
         {},
         {}},
        {"lower case column",
         QStringLiteral(" recv_no "),
         Op::LIKE,
         QStringLiteral(" %/2026% "),
         {},
         QStringLiteral("RECV_NO"),
         QStringLiteral("%/2026%")},
        {"null test needs no value",
         QStringLiteral("closed_at"),
         Op::IS_NULL,
         QStringLiteral("ignored"),
         {},
         QStringLiteral("CLOSED_AT"),
         QStringLiteral("")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No existing condition is passed, so this is the adding form, and the 4 must come back as
        // the new condition's priority.
        ConditionEditDialog dialog(nullptr, std::nullopt, 4);
        dialog.columnField()->setText(c.column);
        dialog.valueField()->setText(c.value);
        // Set after the value, so the null case starts with text in the field and must still save
        // an empty value.
        dialog.setOperator(c.op);
        dialog.save();
        if (!c.error.isEmpty()) {
            EXPECT_FALSE(dialog.condition().has_value());
            EXPECT_EQ(dialog.errorLine()->text(), c.error);
            // The dialog is never shown, so isVisible() would be false for the line in any case.
            // isHidden() tells whether the line itself was hidden.
            EXPECT_FALSE(dialog.errorLine()->isHidden());
            continue;
        }
        // Leaves the whole test when nothing was saved, because the checks below read the optional
        // directly.
        ASSERT_TRUE(dialog.condition().has_value());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.condition()->getColumnName(), c.savedColumn);
        EXPECT_EQ(dialog.condition()->getValue(), c.savedValue);
        EXPECT_EQ(dialog.condition()->getOperator(), c.op);
        EXPECT_EQ(dialog.condition()->getPriority(), 4);
        EXPECT_TRUE(dialog.condition()->isEnabled());
    }
}

// Each switch changes every table's query: the preview follows it without "Preview SQL".
TEST(RuleBuilderViewTest, PreviewFollowsTheCombineAndFallbackSwitchesAtOnce) {
    Fixture f;
    RuleBuilderView view(f.connection, f.schema);
    view.refreshPreview();
    ASSERT_EQ(view.previewRows().size(), 3);
    // click() goes through the button's own signals as a user's press does, and those have to
    // bring about the new preview.
    view.findChild<QRadioButton *>(QStringLiteral("combineOr"))->click();
    EXPECT_EQ(view.previewRows()[0].generatedQuery,
              QStringLiteral("SELECT recv_no, case_no FROM ONLY court.case_receipt WHERE (recv_no LIKE '%/2026%') OR "
                             "(case_no LIKE '%/2026%')"));
    view.findChild<QCheckBox *>(QStringLiteral("fallbackCopyAll"))->click();
    EXPECT_EQ(view.previewRows()[2].generatedQuery, QStringLiteral("-- Skip data copy"));
    // Only audit_log depended on the fallback, so switching it off lowers the count by one.
    EXPECT_EQ(view.matchedBadgeText(), QStringLiteral("Matched: 2 of 3 tables"));
    // Going back to AND must also show at once, so the switch is tested in both directions.
    view.findChild<QRadioButton *>(QStringLiteral("combineAnd"))->click();
    EXPECT_TRUE(view.previewRows()[0].generatedQuery.contains(QStringLiteral(") AND (")));
}

// One click on the tick of a row that is not selected flips it (and only it); a second click flips it back.
TEST(RuleBuilderViewTest, TheEnabledTickFlipsOnOneClickWithoutSelectingTheRowFirst) {
    Fixture f;
    RuleBuilderView view(f.connection, f.schema);
    view.resize(900, 600);
    view.show();
    // The click needs real cell positions, and the table has those only after the window is shown
    // and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTableView *table = view.conditionTable();
    // Makes sure that the first click lands on a row that is not selected, which is the case under
    // test.
    table->clearSelection();
    const QModelIndex tick = view.conditionModel()->index(1, RuleConditionModel::ENABLED);
    const QRect cell = table->visualRect(tick);
    ASSERT_TRUE(cell.isValid());
    // visualRect() gives viewport coordinates, so the click has to go to the viewport and not to
    // the table around it.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_FALSE(view.buildProfileFromUI().getConditions()[1].isEnabled());
    // The other row must keep its tick, or the click would have changed more than its own cell.
    EXPECT_TRUE(view.buildProfileFromUI().getConditions()[0].isEnabled());
    EXPECT_EQ(view.activeBadgeText(), QStringLiteral("Active: 1"));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(view.buildProfileFromUI().getConditions()[1].isEnabled());
    // Space on the current cell flips it too.
    table->setCurrentIndex(tick);
    // The second click left the row ticked, so one press of Space must untick it. Keys go to the
    // table itself, not to the viewport.
    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_FALSE(view.buildProfileFromUI().getConditions()[1].isEnabled());
}

// The column field offers the columns of the tables the rules apply to; a name typed by hand still counts.
TEST(RuleBuilderViewTest, TheConditionDialogOffersTheTablesColumnNames) {
    Fixture f;
    RuleBuilderView view(f.connection, f.schema);
    // case_no appears twice because two tables have it. This list keeps repeats, and the dialog's
    // suggestions further down hold each name once.
    EXPECT_EQ(view.columnNamesOfTables(), (QStringList{"recv_no", "case_no", "case_no", "id"}))
        << "every loaded table when none is selected";
    f.schema.selected = {f.schema.loaded[1]};
    EXPECT_EQ(view.columnNamesOfTables(), QStringList{"case_no"});
    // Clears the selection again, so that the dialog below is offered the columns of all three
    // tables.
    f.schema.selected.clear();

    QStringList offered;
    QStringList completions;
    // Runs while addCondition() waits for its dialog, so both lists are filled by the time that
    // call returns.
    DialogAnswerer answer([&](QDialog &dialog) {
        auto &edit = dynamic_cast<ConditionEditDialog &>(dialog);
        offered = edit.columnSuggestions();
        QCompleter *completer = edit.columnField()->completer();
        // "NO" is in upper case and stands at the end of recv_no and case_no, so finding both
        // needs a match inside the name that ignores case.
        completer->setCompletionPrefix(QStringLiteral("NO"));
        // setCurrentRow() returns false past the last completion, which ends the loop.
        for (int i = 0; completer->setCurrentRow(i); ++i)
            completions << completer->currentCompletion();
        // closed_at is not a column of any loaded table, so saving it shows that the suggestions
        // do not limit the input.
        edit.columnField()->setText(QStringLiteral("closed_at"));
        edit.setOperator(Op::IS_NULL);
        edit.save();
    });
    view.addCondition();
    EXPECT_EQ(offered, (QStringList{"case_no", "id", "recv_no"})) << "each name once, sorted";
    EXPECT_EQ(completions, (QStringList{"case_no", "recv_no"})) << "matched anywhere, in any letter case";
    EXPECT_EQ(view.conditionItems().last().columnName, QStringLiteral("CLOSED_AT"));
}

TEST(RuleBuilderViewTest, ConditionDialogStartValuesAndNullTests) {
    // Without an existing condition the last argument sets the priority shown in the label.
    ConditionEditDialog add(nullptr, std::nullopt, 3);
    EXPECT_EQ(add.windowTitle(), QStringLiteral("Add Filter Condition"));
    EXPECT_EQ(add.selectedOperator(), Op::LIKE);
    EXPECT_EQ(add.operatorChoice()->count(), 11);
    EXPECT_TRUE(add.enabledBox()->isChecked());
    EXPECT_EQ(add.priorityLabel()->text(), QStringLiteral("Priority Order: #3"));

    RuleCondition existing(QStringLiteral("CASE_NO"), std::nullopt, QStringLiteral("A%"), 7);
    existing.setEnabled(false);
    // The existing condition's own priority, 7, wins over the 1 passed here.
    ConditionEditDialog edit(nullptr, existing, 1);
    EXPECT_EQ(edit.windowTitle(), QStringLiteral("Edit Filter Condition"));
    EXPECT_EQ(edit.selectedOperator(), Op::LIKE); // no operator is shown as LIKE
    EXPECT_EQ(edit.valueField()->text(), QStringLiteral("A%"));
    EXPECT_FALSE(edit.enabledBox()->isChecked());
    EXPECT_EQ(edit.priorityLabel()->text(), QStringLiteral("Priority Order: #7"));

    edit.setOperator(Op::IS_NOT_NULL);
    // The value "A%" is wiped as soon as a null test is chosen, not only on saving.
    EXPECT_TRUE(edit.valueField()->text().isEmpty());
    EXPECT_FALSE(edit.valueField()->isEnabled());
    EXPECT_EQ(edit.valueField()->placeholderText(), QStringLiteral("(Not applicable for IS NOT NULL)"));
    edit.setOperator(Op::EQUALS);
    EXPECT_TRUE(edit.valueField()->isEnabled());
    EXPECT_EQ(edit.valueField()->placeholderText(), QStringLiteral("Condition value (e.g. %/2026%, 100)..."));
    // The null test emptied the field, and EQUALS refuses a blank value, so a new one is needed
    // before saving.
    edit.valueField()->setText(QStringLiteral("5"));
    edit.save();
    ASSERT_TRUE(edit.condition().has_value());
    // Editing keeps the priority and the unticked state that the condition came with.
    EXPECT_EQ(edit.condition()->getPriority(), 7);
    EXPECT_FALSE(edit.condition()->isEnabled());
}

TEST(RuleBuilderViewTest, AddEditRemoveMoveRenumber) {
    Fixture f;
    RuleBuilderView view(f.connection, f.schema);
    // Moving the last row up swaps the two priorities; the preview keeps the old order until refreshed.
    view.refreshPreview();
    // Held as a copy, so that it can be compared with the rows after the move.
    const auto previewBefore = view.previewRows();
    view.selectCondition(1);
    // A step of -1 moves the row up and +1 moves it down. The priorities follow the new places, so
    // CASE_NO goes from 2 to 1.
    view.moveSelectedCondition(-1);
    EXPECT_EQ(columnsOf(view), (QStringList{"CASE_NO#1", "RECV_NO#2"}));
    // The selection moves with the condition, so a second call acts on the same one.
    EXPECT_EQ(view.selectedConditionRow(), 0);
    EXPECT_EQ(view.previewRows(), previewBefore);
    view.refreshPreview();
    // The conditions in the query follow the row order, so CASE_NO now comes first.
    EXPECT_EQ(view.previewRows()[0].generatedQuery,
              QStringLiteral("SELECT recv_no, case_no FROM ONLY court.case_receipt WHERE (case_no LIKE '%/2026%') AND "
                             "(recv_no LIKE '%/2026%')"));
    view.moveSelectedCondition(1);
    EXPECT_EQ(columnsOf(view), (QStringList{"RECV_NO#1", "CASE_NO#2"}));

    {
        // The inner block ends this answerer before the next one is made, so each dialog meets
        // only the answer meant for it.
        DialogAnswerer answer(fillDialog(QStringLiteral("status"), Op::EQUALS, QStringLiteral("OPEN")));
        view.addCondition();
    }
    EXPECT_EQ(columnsOf(view), (QStringList{"RECV_NO#1", "CASE_NO#2", "STATUS#3"}));
    // The new condition goes to the end with the next priority and becomes the selected row, which
    // is why only moving up is possible.
    EXPECT_EQ(view.selectedConditionRow(), 2);
    EXPECT_EQ(view.totalBadgeText(), QStringLiteral("Total: 3 Rules"));
    EXPECT_TRUE(view.moveUpButton()->isEnabled());
    EXPECT_FALSE(view.moveDownButton()->isEnabled());

    // A cancelled dialog changes nothing.
    {
        DialogAnswerer answer(fillDialog(QStringLiteral("other"), Op::LIKE, QStringLiteral("x"), false));
        view.addCondition();
    }
    EXPECT_EQ(view.conditionItems().size(), 3);
    // STATUS is still selected after the cancelled dialog, so it is the row that moves up and
    // changes places with CASE_NO.
    view.moveSelectedCondition(-1);
    EXPECT_EQ(columnsOf(view), (QStringList{"RECV_NO#1", "STATUS#2", "CASE_NO#3"}));

    // Moves that leave the table do nothing.
    view.selectCondition(0);
    EXPECT_FALSE(view.moveUpButton()->isEnabled());
    view.moveSelectedCondition(-1);
    EXPECT_EQ(columnsOf(view), (QStringList{"RECV_NO#1", "STATUS#2", "CASE_NO#3"}));

    // Editing keeps the position; the dialog sees the row's priority.
    view.selectCondition(1);
    {
        DialogAnswerer answer([](QDialog &dialog) {
            auto &edit = dynamic_cast<ConditionEditDialog &>(dialog);
            EXPECT_EQ(edit.columnField()->text(), QStringLiteral("STATUS"));
            EXPECT_EQ(edit.priorityLabel()->text(), QStringLiteral("Priority Order: #2"));
            // Only the column is changed. Operator and value stay as the dialog loaded them, and
            // the name is raised to STATE on saving.
            edit.columnField()->setText(QStringLiteral("state"));
            edit.save();
        });
        view.editSelectedCondition();
    }
    EXPECT_EQ(columnsOf(view), (QStringList{"RECV_NO#1", "STATE#2", "CASE_NO#3"}));

    // Removing the first of three renumbers the others 1 and 2.
    view.selectCondition(0);
    view.removeSelectedCondition();
    EXPECT_EQ(columnsOf(view), (QStringList{"STATE#1", "CASE_NO#2"}));
    // Leaves open whether a row is selected after a removal; it only asks that the button agrees
    // with the selection.
    EXPECT_EQ(view.editButton()->isEnabled(), view.selectedConditionRow() >= 0);
    EXPECT_EQ(view.totalBadgeText(), QStringLiteral("Total: 2 Rules"));
}

TEST(RuleBuilderViewTest, ClearAllAsksFirst) {
    Fixture f;
    RuleBuilderView view(f.connection, f.schema);
    // Cancel comes first, so the two template rows are still there to be cleared in the second
    // pass.
    for (const bool confirm : {false, true}) {
        DialogAnswerer answer([confirm](QDialog &dialog) {
            auto &box = dynamic_cast<QMessageBox &>(dialog);
            EXPECT_EQ(box.windowTitle(), QStringLiteral("Clear All Conditions"));
            EXPECT_EQ(box.text(), QStringLiteral("Are you sure you want to remove all filter conditions?"));
            box.button(confirm ? QMessageBox::Ok : QMessageBox::Cancel)->click();
        });
        view.clearAllConditions();
        // Each call must ask exactly once. Without this check, a clear that never asked would go
        // unnoticed in the second pass.
        EXPECT_EQ(answer.count(), 1);
        EXPECT_EQ(view.conditionItems().size(), confirm ? 0 : 2);
    }
    EXPECT_EQ(view.totalBadgeText(), QStringLiteral("Total: 0 Rules"));
    // Nothing to clear: no question.
    DialogAnswerer answer([](QDialog &dialog) { dialog.reject(); });
    view.clearAllConditions();
    // The list is already empty here, so the call has to return before it opens a box.
    EXPECT_EQ(answer.count(), 0);
}

TEST(RuleBuilderViewTest, ApplyProfileReplacesRowsAndChoices) {
    Fixture f;
    RuleBuilderView view(f.connection, f.schema);
    // A null profile is ignored, and the two template rows stay.
    view.applyProfile(std::shared_ptr<const FilterRuleProfile>());
    EXPECT_EQ(view.conditionItems().size(), 2);

    FilterRuleProfile profile;
    profile.setCombineOperator(FilterRuleProfile::LogicalOperator::OR);
    profile.setFallbackCopyAll(false);
    // The priorities 9 and 4 are out of order on purpose for the check below: the rows keep the
    // order in which they were added and are not renumbered.
    RuleCondition off(QStringLiteral("CASE_NO"), Op::EQUALS, QStringLiteral("1/2026"), 9);
    off.setEnabled(false);
    profile.addCondition(off);
    profile.addCondition(RuleCondition(QStringLiteral("RECV_NO"), Op::IS_NULL, QString(), 4));
    view.applyProfile(profile);
    EXPECT_EQ(columnsOf(view), (QStringList{"CASE_NO#9", "RECV_NO#4"})); // priorities as stored
    EXPECT_FALSE(view.isCombineAnd());
    EXPECT_FALSE(view.isFallbackCopyAll());
    EXPECT_EQ(view.activeBadgeText(), QStringLiteral("Active: 1"));
    // Only RECV_NO is enabled and only case_receipt has it, while the fallback is off: one match
    // in three tables. The preview was filled by applying the profile, without a separate refresh.
    EXPECT_EQ(view.matchedBadgeText(), QStringLiteral("Matched: 1 of 3 tables"));
    // Compares the whole condition after a round trip through the screen, so it must come back
    // equal to the one put in.
    EXPECT_EQ(view.buildProfileFromUI().getConditions()[0], off);
}

TEST(RuleBuilderViewTest, PreviewSearch) {
    using Row = RulePreviewModel::Row;
    // Its three texts are table name, reason and query. The searches below hit each of them in
    // turn.
    const Row row{QStringLiteral("CASE_RECEIPT"), QStringLiteral("Matched 1 column rule(s): RECV_NO"),
                  QStringLiteral("SELECT * FROM X WHERE (RECV_NO LIKE '%/2026%')")};
    struct Case {
        QString search;
        bool shown;
    };
    // A blank search shows the row. Otherwise the outer spaces are dropped and letter case is
    // ignored, so "  receipt " finds CASE_RECEIPT, while "court" is in none of the three texts.
    for (const Case &c : {Case{QStringLiteral(""), true}, Case{QStringLiteral("   "), true},
                          Case{QStringLiteral("  receipt "), true}, Case{QStringLiteral("column RULE"), true},
                          Case{QStringLiteral("/2026"), true}, Case{QStringLiteral("court"), false}}) {
        EXPECT_EQ(RulePreviewModel::matches(row, c.search), c.shown) << c.search.toStdString();
    }

    Fixture f;
    RuleBuilderView view(f.connection, f.schema);
    view.refreshPreview();
    view.setPreviewSearch(QStringLiteral(" CASE "));
    // " CASE " is found in case_receipt and court_case but nowhere in the audit_log row, which
    // leaves two of three.
    EXPECT_EQ(view.visiblePreviewRowCount(), 2);
    view.setPreviewSearch(QString());
    EXPECT_EQ(view.visiblePreviewRowCount(), 3);
}

TEST(RuleBuilderViewTest, CopyAndExportTexts) {
    Fixture f;
    // Keeps court_case and audit_log, so the script has one matched table and, with the fallback
    // off, one skipped table.
    f.schema.loaded = {f.schema.loaded[1], f.schema.loaded[2]};
    RuleBuilderView view(f.connection, f.schema);
    view.setFallbackCopyAll(false);
    view.refreshPreview();
    // Each table gives a comment line with the reason and then its query with a semicolon, and a
    // blank line separates the tables. A skipped table gets its semicolon too.
    const QString all =
        QStringLiteral("-- Table: court_case (Matched 1 column rule(s): CASE_NO)\n"
                       "SELECT case_no FROM ONLY court.court_case WHERE (case_no LIKE '%/2026%');\n"
                       "\n"
                       "-- Table: audit_log (Fallback: Skip Data (No matched condition columns in table))\n"
                       "-- Skip data copy;\n");
    EXPECT_EQ(RulePreviewModel::script(view.previewRows()), all);

    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    view.copySelectedSql(); // no selection: every row
    EXPECT_EQ(clipboard->text(), all);
    view.selectPreviewRow(0);
    // With a row selected, only the bare query is copied, without the comment line and the
    // semicolon.
    view.copySelectedSql();
    EXPECT_EQ(clipboard->text(),
              QStringLiteral("SELECT case_no FROM ONLY court.court_case WHERE (case_no LIKE '%/2026%')"));
    // Copy All ignores the search and the selection.
    view.setPreviewSearch(QStringLiteral("audit"));
    // The search now hides court_case and row 0 was selected before it, yet the full script must
    // be copied.
    view.copyAllSql();
    EXPECT_EQ(clipboard->text(), all);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.sql"));
    {
        // The export meets a file that already exists. Had it appended, the old text would still
        // lead the content read back below. The block closes the file first.
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content that is longer than nothing at all, and then some more text to be replaced");
    }
    QString proposed;
    UiSeams::setChooseSaveFile([&](QWidget *, const QString &caption, const QString &start, const QString &filters) {
        proposed = start;
        EXPECT_EQ(caption, QStringLiteral("Export Filter Queries as SQL"));
        EXPECT_EQ(filters, QStringLiteral("SQL Script (*.sql)"));
        return file;
    });
    view.exportSql();
    EXPECT_EQ(proposed, QStringLiteral("palvorenth_filter_queries.sql"));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), all);

    // A file that cannot be written: an error box, and the preview stays.
    UiSeams::setChooseSaveFile(
        [&](QWidget *, const QString &, const QString &, const QString &) { return dir.path(); });
    // The chooser now returns the folder itself, which cannot be opened as a file for writing, so
    // the export must fail.
    QString shown;
    {
        DialogAnswerer answer([&shown](QDialog &dialog) {
            shown = dynamic_cast<QMessageBox &>(dialog).text();
            dialog.reject();
        });
        view.exportSql();
        // Exactly one box, so the failure is reported and not repeated.
        EXPECT_EQ(answer.count(), 1);
    }
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Failed to export SQL: "))) << shown.toStdString();
    EXPECT_EQ(view.previewRows().size(), 2);
    // The stub holds the temporary folder by reference and would outlive it, so it is removed
    // before the test ends.
    UiSeams::reset();
}

TEST(RuleBuilderViewTest, NothingToCopyOrExportWithoutRows) {
    test::StubConnectionSource connection;
    test::StubSchemaSource schema;
    RuleBuilderView view(connection, schema);
    view.refreshPreview();
    // A marker text: if copying without rows wrote even an empty string, the marker would be gone.
    QGuiApplication::clipboard()->setText(QStringLiteral("keep"));
    view.copySelectedSql();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("keep"));
    bool asked = false;
    // Only notes that it was called. The export has to stop before it asks for a file name when
    // there are no rows.
    UiSeams::setChooseSaveFile([&](QWidget *, const QString &, const QString &, const QString &) {
        asked = true;
        return QString();
    });
    view.exportSql();
    EXPECT_FALSE(asked);
    UiSeams::reset();
}

} // namespace
} // namespace palvorenth::ui
