/*
 * Builds the form for one filter condition, runs it modally and gives back the finished condition
 * or nothing. The static function keeps the dialog on the stack, so the result is copied out
 * before the dialog goes. The constructor fills the fields from the existing condition or from
 * defaults. The chosen operator governs the value field: the two null tests empty and lock it,
 * while the other operators need a value. Saving checks the fields, stores the condition and then
 * accepts; a failed check leaves the dialog open.
 */
#include "ui/dialogs/ConditionEditDialog.h"

#include "i18n/I18n.h"
#include "ui/i18n/TextBinding.h"
#include "ui/style/StyleClass.h"
#include "ui/util/DialogHelper.h"
#include "ui/util/UiSeams.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

namespace palvorenth::ui {

namespace {

// Shared by onOperatorChanged() and save(), so that the operators that lock the value field are
// the same ones that are saved without a value. An operator that takes no value has to be added
// here.
bool isNullTest(RuleCondition::Operator op) {
    return op == RuleCondition::Operator::IS_NULL || op == RuleCondition::Operator::IS_NOT_NULL;
}

QLabel *fieldLabel(const QString &key, QWidget *parent) {
    auto *label = new QLabel(parent);
    TextBinding::text(label, key);
    StyleClass::add(label, {QStringLiteral("field-label"), QStringLiteral("text-bold")});
    return label;
}

} // namespace

std::optional<RuleCondition> ConditionEditDialog::show(QWidget *owner, const std::optional<RuleCondition> &existing,
                                                       int defaultPriority, const QStringList &columnNames) {
    ConditionEditDialog dialog(owner, existing, defaultPriority);
    dialog.setColumnSuggestions(columnNames);
    // Any other result, such as Escape or the window's close button, counts as cancelling, and the
    // fields are dropped.
    if (UiSeams::execDialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.condition();
}

ConditionEditDialog::ConditionEditDialog(QWidget *owner, const std::optional<RuleCondition> &existing,
                                         int defaultPriority)
    : QDialog(owner) {
    setObjectName(QStringLiteral("conditionEditDialog"));
    setModal(true);
    const QIcon icon = DialogHelper::windowIcon();
    if (!icon.isNull()) {
        setWindowIcon(icon);
    }
    // One key serves both the window title and the header line, so the two cannot drift apart.
    const QString titleKey =
        existing ? QStringLiteral("rule.dialog.edit.title") : QStringLiteral("rule.dialog.add.title");
    TextBinding::windowTitle(this, titleKey);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(12);
    // Not resizable: the window keeps the size its content asks for.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto *header = new QLabel(this);
    header->setObjectName(QStringLiteral("conditionHeader"));
    TextBinding::text(header, titleKey);
    StyleClass::add(header, QStringLiteral("title-3"));
    column->addWidget(header);

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(10);

    m_column = new QLineEdit(this);
    m_column->setObjectName(QStringLiteral("conditionColumn"));
    m_column->setMinimumWidth(360);
    StyleClass::add(m_column, QStringLiteral("technical-mono"));
    TextBinding::placeholder(m_column, QStringLiteral("rule.dialog.col.placeholder"));
    form->addRow(fieldLabel(QStringLiteral("rule.col.column_name"), this), m_column);
    // The field is the parent of both the completer and its model, so they are deleted with it.
    // The model has to stay a QStringListModel, because the two suggestion methods cast to that
    // type without a check.
    m_columnCompleter = new QCompleter(new QStringListModel(m_column), m_column);
    m_columnCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    m_columnCompleter->setFilterMode(Qt::MatchContains);
    m_columnCompleter->setCompletionMode(QCompleter::PopupCompletion);
    m_column->setCompleter(m_columnCompleter);

    m_operator = new QComboBox(this);
    m_operator->setObjectName(QStringLiteral("conditionOperator"));
    for (RuleCondition::Operator op : RuleCondition::operators()) {
        // The operator travels as the item's data. Finding and reading a choice therefore depends
        // neither on the row order nor on the displayed text.
        m_operator->addItem(RuleCondition::operatorDisplayText(op), static_cast<int>(op));
    }
    form->addRow(fieldLabel(QStringLiteral("rule.col.operator"), this), m_operator);

    m_value = new QLineEdit(this);
    m_value->setObjectName(QStringLiteral("conditionValue"));
    StyleClass::add(m_value, QStringLiteral("technical-mono"));
    form->addRow(fieldLabel(QStringLiteral("rule.col.value"), this), m_value);
    column->addLayout(form);

    auto *optionRow = new QHBoxLayout;
    optionRow->setSpacing(12);
    m_enabled = new QCheckBox(this);
    m_enabled->setObjectName(QStringLiteral("conditionEnabled"));
    TextBinding::text(m_enabled, QStringLiteral("rule.col.enabled"));
    m_priority = new QLabel(this);
    m_priority->setObjectName(QStringLiteral("conditionPriority"));
    StyleClass::add(m_priority, {QStringLiteral("text-muted"), QStringLiteral("technical-mono")});
    optionRow->addWidget(m_enabled);
    optionRow->addStretch(1);
    optionRow->addWidget(m_priority);
    column->addLayout(optionRow);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("conditionError"));
    // Plain text keeps characters such as < in a message from being read as markup.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    StyleClass::add(m_error, {QStringLiteral("status-badge"), QStringLiteral("danger")});
    m_error->hide();
    column->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto *cancel = new QPushButton(this);
    cancel->setObjectName(QStringLiteral("conditionCancel"));
    TextBinding::text(cancel, QStringLiteral("rule.dialog.btn.cancel"));
    StyleClass::add(cancel, QStringLiteral("button-outlined"));
    // Buttons in a QDialog are auto-default, so Enter would press Cancel while it has the focus.
    // Switched off, Enter goes to the default button, Save.
    cancel->setAutoDefault(false);
    auto *saveButton = new QPushButton(this);
    saveButton->setObjectName(QStringLiteral("conditionSave"));
    TextBinding::text(saveButton, QStringLiteral("rule.dialog.btn.save"));
    StyleClass::add(saveButton, QStringLiteral("accent"));
    saveButton->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(saveButton);
    column->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(saveButton, &QPushButton::clicked, this, &ConditionEditDialog::save);
    // Connected after the box is filled: the first added item changes the current index, and at
    // that moment m_value does not exist yet.
    connect(m_operator, &QComboBox::currentIndexChanged, this, [this] { onOperatorChanged(); });

    if (existing) {
        m_column->setText(existing->getColumnName());
        m_value->setText(existing->getValue());
        m_enabled->setChecked(existing->isEnabled());
        m_priorityValue = existing->getPriority();
        // A condition without an operator opens as LIKE. The value text is set before this call,
        // so a null test clears any text that came with the condition.
        setOperator(existing->getOperator().value_or(RuleCondition::Operator::LIKE));
    } else {
        m_enabled->setChecked(true);
        m_priorityValue = defaultPriority;
        setOperator(RuleCondition::Operator::LIKE);
    }
    const QString number = QStringLiteral(" #") + QString::number(m_priorityValue);
    // The number is appended to the translated text rather than being part of it: with priority 3,
    // the label ends in " #3".
    TextBinding::bind(m_priority, "text", QStringLiteral("rule.dialog.priority.label"), {},
                      [this, number](const QString &text) { m_priority->setText(text + number); });
    onOperatorChanged();
}

// Replaces the whole list. Duplicates are compared with their letter case, so ID and id both stay,
// whereas the sorting ignores case: b, A, b becomes A, b.
void ConditionEditDialog::setColumnSuggestions(const QStringList &columnNames) {
    QStringList names = columnNames;
    names.removeDuplicates();
    names.sort(Qt::CaseInsensitive);
    static_cast<QStringListModel *>(m_columnCompleter->model())->setStringList(names);
}

QStringList ConditionEditDialog::columnSuggestions() const {
    return static_cast<QStringListModel *>(m_columnCompleter->model())->stringList();
}

// An operator the box does not list gives index -1 and falls back to the first row. The explicit
// call is needed because the box sends no signal when the row is already the current one; when the
// row does change, the update runs twice with the same result.
void ConditionEditDialog::setOperator(RuleCondition::Operator op) {
    const int index = m_operator->findData(static_cast<int>(op));
    m_operator->setCurrentIndex(index < 0 ? 0 : index);
    onOperatorChanged();
}

RuleCondition::Operator ConditionEditDialog::selectedOperator() const {
    // No choice counts as LIKE, the operator a new condition starts with.
    if (m_operator->currentIndex() < 0) {
        return RuleCondition::Operator::LIKE;
    }
    return static_cast<RuleCondition::Operator>(m_operator->currentData().toInt());
}

// Clearing is final: going from LIKE to a null test and back to LIKE unlocks the value field but
// leaves it empty.
void ConditionEditDialog::onOperatorChanged() {
    const RuleCondition::Operator op = selectedOperator();
    if (isNullTest(op)) {
        m_value->clear();
        m_value->setEnabled(false);
        // A fixed text: it names the SQL token, which no translation changes.
        TextBinding::bind(m_value, "placeholder", QStringLiteral("rule.dialog.val.placeholder"), {},
                          [this, op](const QString &) {
                              m_value->setPlaceholderText(QStringLiteral("(Not applicable for ") +
                                                          RuleCondition::sqlToken(op) + QLatin1Char(')'));
                          });
    } else {
        m_value->setEnabled(true);
        TextBinding::placeholder(m_value, QStringLiteral("rule.dialog.val.placeholder"));
    }
}

// The text is looked up once and not bound to the key. Both callers pass a field that is enabled
// at that point, so it can take the focus.
void ConditionEditDialog::showError(const QString &key, QWidget *focus) {
    m_error->setText(I18n::get(key));
    m_error->show();
    focus->setFocus();
}

// The checks stop at the first failure: with both fields empty, the user sees the column message
// first. A failure leaves m_condition as it was.
void ConditionEditDialog::save() {
    const QString columnName = m_column->text().trimmed();
    if (columnName.isEmpty()) {
        showError(QStringLiteral("rule.dialog.val.required"), m_column);
        return;
    }
    const RuleCondition::Operator op = selectedOperator();
    const bool nullTest = isNullTest(op);
    const QString value = nullTest ? QString(QLatin1String("")) : m_value->text().trimmed();
    // The value is already trimmed, so three spaces count as missing.
    if (!nullTest && value.isEmpty()) {
        showError(QStringLiteral("rule.dialog.value.required"), m_value);
        return;
    }
    // The column name is stored in upper case, the value as typed apart from outer spaces: "
    // order_id " becomes ORDER_ID, while " abc " becomes abc.
    RuleCondition condition(columnName.toUpper(), op, value, m_priorityValue);
    condition.setEnabled(m_enabled->isChecked());
    // Has to come before accept(), which ends the wait in show(); the condition is read right
    // after that.
    m_condition = condition;
    m_error->hide();
    accept();
}

} // namespace palvorenth::ui
