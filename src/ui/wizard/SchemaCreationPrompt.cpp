/*
 * Asks whether a missing schema should be created and returns true only if the create button was
 * clicked.
 */
#include "ui/wizard/SchemaCreationPrompt.h"

#include "i18n/I18n.h"
#include "ui/util/DialogHelper.h"
#include "ui/util/UiSeams.h"

#include <QMessageBox>
#include <QPushButton>

namespace palvorenth::ui {

bool SchemaCreationPrompt::confirm(QWidget *owner, const QString &schema) {
    QMessageBox *box = DialogHelper::createAlert(
        DialogHelper::Kind::Confirmation, I18n::get(QStringLiteral("conn.schema.missing.title")),
        I18n::get(QStringLiteral("conn.schema.missing.header"), {schema.trimmed()}),
        I18n::get(QStringLiteral("conn.schema.missing.content")), owner);
    box->setObjectName(QStringLiteral("createSchemaPrompt"));
    // Leaves just the two buttons added below, whose pointers decide the answer.
    box->setStandardButtons(QMessageBox::NoButton);
    QPushButton *create = box->addButton(I18n::get(QStringLiteral("conn.schema.create.btn")), QMessageBox::AcceptRole);
    QPushButton *keep = box->addButton(I18n::get(QStringLiteral("common.btn.cancel")), QMessageBox::RejectRole);
    box->setDefaultButton(keep);
    // Escape or closing the window counts as Cancel, so dismissing the question creates nothing.
    box->setEscapeButton(keep);
    UiSeams::execDialog(*box);
    const bool confirmed = box->clickedButton() == create;
    // The box would otherwise live as long as its owner.
    box->deleteLater();
    return confirmed;
}

} // namespace palvorenth::ui
