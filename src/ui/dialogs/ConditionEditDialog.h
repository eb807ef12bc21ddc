#pragma once

#include "rule/RuleCondition.h"

#include <QDialog>
#include <optional>

class QCheckBox;
class QCompleter;
class QComboBox;
class QLabel;
class QLineEdit;

namespace palvorenth::ui {

// The modal window in which the rule step adds or edits one filter condition. It checks its fields itself
// and stays open until they are valid or the user gives up.
class ConditionEditDialog : public QDialog {
    Q_OBJECT
public:
    // Shows the dialog over the owner and waits: the edited condition, or nothing when the user cancelled.
    // Without an existing condition the dialog adds one, numbered with the default priority. The column
    // field offers columnNames as the user types (any other name can still be typed).
    static std::optional<RuleCondition> show(QWidget *owner, const std::optional<RuleCondition> &existing,
                                             int defaultPriority, const QStringList &columnNames = {});

    ConditionEditDialog(QWidget *owner, const std::optional<RuleCondition> &existing, int defaultPriority);

    // What Save produced; nothing before a successful Save.
    const std::optional<RuleCondition> &condition() const { return m_condition; }
    // Checks the fields as Save does; on success closes the dialog with the condition.
    void save();

    QLineEdit *columnField() const { return m_column; }
    QComboBox *operatorChoice() const { return m_operator; }
    QLineEdit *valueField() const { return m_value; }
    QCheckBox *enabledBox() const { return m_enabled; }
    QLabel *errorLine() const { return m_error; }
    QLabel *priorityLabel() const { return m_priority; }

    // The names the column field offers: matched anywhere in the name, in any letter case.
    void setColumnSuggestions(const QStringList &columnNames);
    QStringList columnSuggestions() const;

    void setOperator(RuleCondition::Operator op);
    RuleCondition::Operator selectedOperator() const;

private:
    void onOperatorChanged();
    void showError(const QString &key, QWidget *focus);

    QLineEdit *m_column = nullptr;
    QCompleter *m_columnCompleter = nullptr;
    QComboBox *m_operator = nullptr;
    QLineEdit *m_value = nullptr;
    QCheckBox *m_enabled = nullptr;
    QLabel *m_priority = nullptr;
    QLabel *m_error = nullptr;
    int m_priorityValue = 1;
    std::optional<RuleCondition> m_condition;
};

} // namespace palvorenth::ui
