#include "ui/dialogs/UpdateStatusDialog.h"

#include "ui/dialogs/DialogWindow.h"
#include "ui/i18n/TextBinding.h"
#include "ui/style/StyleClass.h"
#include "ui/widgets/GlyphLabel.h"
#include "update/UpdateService.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace palvorenth::ui {

UpdateStatusDialog *UpdateStatusDialog::show(QWidget *owner, Kind kind) {
    auto *dialog = new UpdateStatusDialog(owner, kind);
    DialogWindow::present(dialog, owner);
    return dialog;
}

UpdateStatusDialog::UpdateStatusDialog(QWidget *owner, Kind kind) : QDialog(owner), m_kind(kind) {
    const bool upToDate = kind == Kind::UpToDate;
    // Each kind has its own object name, so a lookup by name can tell the two windows apart.
    setObjectName(upToDate ? QStringLiteral("updateUpToDateDialog") : QStringLiteral("updateFailedDialog"));
    DialogWindow::prepare(this, QStringLiteral("update.dialog.title"));

    auto *column = new QVBoxLayout(this);
    column->setSpacing(14);
    column->setContentsMargins(30, 24, 30, 20);
    auto *icon = new GlyphLabel(upToDate ? Icon::CheckCircle : Icon::AlertTriangle, 40, this);
    StyleClass::add(icon, upToDate ? QStringLiteral("success") : QStringLiteral("warning"));
    auto *title = new QLabel(this);
    title->setObjectName(QStringLiteral("statusTitle"));
    title->setAlignment(Qt::AlignCenter);
    TextBinding::text(title, upToDate ? QStringLiteral("update.latest.title") : QStringLiteral("update.failed.title"));
    StyleClass::add(title, {QStringLiteral("title-3"), QStringLiteral("text-bold")});
    auto *text = new QLabel(this);
    text->setObjectName(QStringLiteral("statusText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    // The text wraps, so these bounds hold its width between 380 and 420 and a longer translation
    // makes the window taller instead of wider.
    text->setMinimumWidth(380);
    text->setMaximumWidth(420);
    // Only the up-to-date message takes an argument, the running version, hence two separate
    // calls.
    if (upToDate) {
        TextBinding::text(text, QStringLiteral("update.latest.desc"), {UpdateService::CURRENT_VERSION});
    } else {
        TextBinding::text(text, QStringLiteral("update.failed.desc"));
    }
    StyleClass::add(text, {QStringLiteral("text-muted"), QStringLiteral("dialog-body")});
    auto *ok = new QPushButton(this);
    ok->setObjectName(QStringLiteral("okButton"));
    TextBinding::text(ok, QStringLiteral("update.btn.ok"));
    StyleClass::add(ok, QStringLiteral("accent"));
    ok->setMinimumWidth(100);
    // As the default button, OK is also pressed by Enter.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::close);

    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(title);
    column->addWidget(text);
    column->addWidget(ok, 0, Qt::AlignHCenter);
}

} // namespace palvorenth::ui
