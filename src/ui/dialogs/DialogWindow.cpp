/*
 * Gives dialogs a shared window setup in two steps around the caller's own content. The first sets
 * flags, title, icon, style and deletion on closing; the second, called once the layout is filled,
 * fixes the size, centres the dialog and shows it without waiting for an answer.
 */
#include "ui/dialogs/DialogWindow.h"

#include "i18n/I18n.h"
#include "ui/style/StyleClass.h"
#include "ui/style/ThemeManager.h"
#include "ui/util/DialogHelper.h"

#include <QDialog>
#include <QFrame>
#include <QLayout>
#include <QScreen>

namespace palvorenth::ui {

void DialogWindow::prepare(QDialog *dialog, const QString &titleKey) {
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint);
    // The dialog deletes itself, so it must be created with new and not used after closing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(I18n::get(titleKey));
    const QIcon icon = DialogHelper::windowIcon();
    if (!icon.isNull()) {
        dialog->setWindowIcon(icon);
    }
    if (!ThemeManager::appStyleInstalled()) {
        dialog->setStyleSheet(ThemeManager::appStyleSheet());
    }
    // Escape rejects the dialog; a rejected dialog is closed like any other, so it is deleted too.
    QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
}

void DialogWindow::present(QDialog *dialog, QWidget *owner) {
    if (dialog->layout()) {
        dialog->layout()->setSizeConstraint(QLayout::SetFixedSize);
    }
    if (owner) {
        dialog->setWindowModality(Qt::ApplicationModal);
        // The size must be settled before centring. With an available area of 1920 by 1040 at the
        // origin, a 400 by 300 dialog lands at 759, 369.
        dialog->adjustSize();
        if (const QScreen *screen = owner->screen()) {
            const QRect area = screen->availableGeometry();
            dialog->move(area.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
        }
    }
    dialog->show();
}

QFrame *DialogWindow::separator(QWidget *parent, int maximumWidth) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    if (maximumWidth > 0) {
        line->setFixedWidth(maximumWidth);
    }
    StyleClass::add(line, QStringLiteral("separator"));
    return line;
}

} // namespace palvorenth::ui
