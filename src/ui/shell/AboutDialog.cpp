#include "ui/shell/AboutDialog.h"

#include "ui/dialogs/DialogWindow.h"
#include "ui/dialogs/SupportDialog.h"
#include "ui/dialogs/UpdateCheckController.h"
#include "ui/i18n/TextBinding.h"
#include "ui/shell/AppIcons.h"
#include "ui/style/StyleClass.h"
#include "update/UpdateService.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace palvorenth::ui {

AboutDialog *AboutDialog::show(QWidget *owner) {
    auto *dialog = new AboutDialog(owner);
    DialogWindow::present(dialog, owner);
    return dialog;
}

AboutDialog::AboutDialog(QWidget *owner) : QDialog(owner) {
    setObjectName(QStringLiteral("aboutDialog"));
    DialogWindow::prepare(this, QStringLiteral("about.title"));
    const QPixmap icon = AppIcons::industrial();
    // A missing picture yields a null pixmap; in that case the window icon is left as it was and
    // the picture label further down stays empty, but keeps its space.
    if (!icon.isNull()) {
        setWindowIcon(icon);
    }

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *root = new QFrame(this);
    StyleClass::add(root, QStringLiteral("about-root"));
    // The size is fixed, so longer translations have to fit by wrapping. The margins leave 560 -
    // 80 = 480 by 480 - 64 = 416 for the content.
    root->setFixedSize(560, 480);
    outer->addWidget(root);
    auto *column = new QVBoxLayout(root);
    column->setSpacing(18);
    column->setContentsMargins(40, 32, 40, 32);
    column->setAlignment(Qt::AlignCenter);

    auto *picture = new QLabel(root);
    picture->setFixedSize(150, 150);
    picture->setAlignment(Qt::AlignCenter);
    if (!icon.isNull()) {
        // The aspect ratio is kept, so a 300 x 200 picture becomes 150 x 100 and the label's
        // alignment centres it in the square.
        picture->setPixmap(icon.scaled(150, 150, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    auto *name = new QLabel(QStringLiteral("Palvorenth"), root);
    name->setAlignment(Qt::AlignCenter);
    StyleClass::add(name, QStringLiteral("title-2"));
    auto *tagline = new QLabel(root);
    tagline->setAlignment(Qt::AlignCenter);
    tagline->setWordWrap(true);
    TextBinding::text(tagline, QStringLiteral("splash.tagline"));
    StyleClass::add(tagline, QStringLiteral("text-muted"));
    // The prefix is added without looking at the constant, so "1.2" is shown as "v1.2".
    auto *version = new QLabel(QStringLiteral("v") + UpdateService::CURRENT_VERSION, root);
    version->setObjectName(QStringLiteral("aboutVersion"));
    version->setAlignment(Qt::AlignCenter);
    StyleClass::add(version, {QStringLiteral("technical-badge"), QStringLiteral("accent")});
    auto *tech = new QLabel(root);
    tech->setAlignment(Qt::AlignCenter);
    tech->setWordWrap(true);
    TextBinding::text(tech, QStringLiteral("about.tech"));
    StyleClass::add(tech, QStringLiteral("text-muted"));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto *update = new QPushButton(root);
    update->setObjectName(QStringLiteral("aboutUpdateButton"));
    TextBinding::text(update, QStringLiteral("about.update.btn"));
    StyleClass::add(update, {QStringLiteral("button-outlined"), QStringLiteral("accent")});
    // False asks for an answer in every case, including up to date and failed. As this dialog is
    // the owner, the outcome is dropped if the dialog is destroyed before the check ends.
    connect(update, &QPushButton::clicked, this, [this] { UpdateCheckController::checkNow(this, false); });
    auto *support = new QPushButton(root);
    support->setObjectName(QStringLiteral("aboutSupportButton"));
    TextBinding::text(support, QStringLiteral("about.support.btn"));
    StyleClass::add(support, QStringLiteral("button-outlined"));
    connect(support, &QPushButton::clicked, this, [this] { SupportDialog::show(this); });
    auto *close = new QPushButton(root);
    close->setObjectName(QStringLiteral("aboutCloseButton"));
    TextBinding::text(close, QStringLiteral("about.close"));
    StyleClass::add(close, QStringLiteral("button-outlined"));
    close->setMinimumWidth(90);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    buttons->addStretch(1);
    buttons->addWidget(update);
    buttons->addWidget(support);
    buttons->addWidget(close);
    buttons->addStretch(1);

    // Picture, version badge and separator are aligned and so keep their own width; the other
    // labels span the column and centre their text inside it.
    column->addWidget(picture, 0, Qt::AlignHCenter);
    column->addWidget(name);
    column->addWidget(tagline);
    column->addWidget(version, 0, Qt::AlignHCenter);
    column->addWidget(tech);
    column->addWidget(DialogWindow::separator(root, 420), 0, Qt::AlignHCenter);
    column->addLayout(buttons);
}

} // namespace palvorenth::ui
