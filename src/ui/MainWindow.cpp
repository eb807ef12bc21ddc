/*
 * Builds the window as one column of header, wizard and footer, and routes the header's actions to
 * the wizard. Actions that replace the profile are handed as callbacks to the wizard's
 * unsaved-changes question, so the work sits inside the callback and may not run at all. After
 * such a step the badge is refreshed from the wizard, which holds the current file and the unsaved
 * state. The Exit button and the close event share one path that deals with a running copy first,
 * then with unsaved changes, and then announces the end.
 */
#include "ui/MainWindow.h"

#include "i18n/I18n.h"
#include "logging/Log.h"
#include "ui/dialogs/ProfileManagerDialog.h"
#include "ui/dialogs/SafeConfirmation.h"
#include "ui/dialogs/UpdateCheckController.h"
#include "ui/i18n/TextBinding.h"
#include "ui/shell/AppFooter.h"
#include "ui/shell/HeaderToolbar.h"
#include "ui/shell/ProfileStatusBadge.h"
#include "ui/shell/RecentProfilesMenu.h"
#include "ui/util/DialogHelper.h"
#include "ui/util/UiSeams.h"
#include "ui/wizard/ExecutionDashboardView.h"
#include "ui/wizard/WizardContainer.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace palvorenth::ui {

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("mainWindow"));
    TextBinding::windowTitle(this, QStringLiteral("app.title"));
    const QIcon icon = DialogHelper::windowIcon();
    if (!icon.isNull())
        setWindowIcon(icon);
    resize(FIRST_WIDTH, FIRST_HEIGHT);
    setMinimumSize(MIN_WIDTH, MIN_HEIGHT);

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new HeaderToolbar(central);
    m_wizard = new WizardContainer(central);
    m_footer = new AppFooter(central);
    column->addWidget(m_header);
    // The stretch factor of 1 gives the wizard the spare height, while header and footer stay at
    // the height they ask for.
    column->addWidget(m_wizard, 1);
    column->addWidget(m_footer);
    setCentralWidget(central);

    wireHeader();
    refreshStatusBadge();
}

ConnectionView *MainWindow::connectionView() const {
    return m_wizard->connectionView();
}
HelpSidePanel *MainWindow::helpPanel() const {
    return m_wizard->helpPanel();
}
GlobalConsoleView *MainWindow::consoleView() const {
    return m_wizard->consoleView();
}
void MainWindow::setHelpPanelVisible(bool visible) {
    m_wizard->setHelpPanelVisible(visible);
}
bool MainWindow::isHelpPanelVisible() const {
    return m_wizard->isHelpOpen();
}

void MainWindow::wireHeader() {
    // The badge follows the profile file; a reset or a load that keeps the file name still changes whether
    // the task is saved, so those refresh it too.
    m_header->setOnNewProfile([this] {
        // The refresh belongs inside the callback: outside it, the badge could be read before the
        // reset has happened.
        m_wizard->promptSaveIfModified([this] {
            m_wizard->resetToNewProfile();
            refreshStatusBadge();
        });
    });
    m_header->setOnOpenProfileManager([this] {
        m_wizard->promptSaveIfModified([this] {
            qCInfo(logApp) << "[ACTION] Opening Profile Manager Dialog from Open Profile button";
            // The dialog is shown without waiting, so this handler returns while it is still open
            // and the callbacks run later. They capture just this window, which owns the dialog
            // and so outlives it.
            ProfileManagerDialog::show(
                this, [this] { return m_wizard->buildCurrentProfile(); },
                ProfileManagerDialog::LoadedWithFile([this](const FullProfileConfig &profile, const QString &file) {
                    m_wizard->applyProfile(profile, file);
                    refreshStatusBadge();
                }))
                ->setOnSaved([this](const QString &file, const FullProfileConfig &profile) {
                    // The dialog writes the file itself, so the wizard has to be told which file
                    // and which content were saved.
                    m_wizard->noteSavedAs(file, profile);
                    refreshStatusBadge();
                });
        });
    });
    m_header->setOnSave([this] {
        m_wizard->saveProfileDirect();
        refreshStatusBadge();
    });
    m_header->setOnSaveAs([this] {
        m_wizard->saveProfileAs();
        refreshStatusBadge();
    });
    m_header->setOnExit([this] { handleAppExit(); });

    RecentProfilesMenu *recent = m_header->recentMenu();
    recent->setGuard([this](std::function<void()> action) { return m_wizard->promptSaveIfModified(action); });
    recent->setOnProfileLoaded([this](const FullProfileConfig &profile, const QString &file) {
        m_wizard->applyProfile(profile, file);
        refreshStatusBadge();
    });

    connect(m_wizard, &WizardContainer::currentProfileFileChanged, this, [this] { refreshStatusBadge(); });
    connect(m_wizard, &WizardContainer::taskStateMayHaveChanged, this, [this] { refreshStatusBadge(); });
    connect(I18n::localeProperty(), &LocaleNotifier::localeChanged, this, [this] { refreshStatusBadge(); });
}

void MainWindow::refreshStatusBadge() {
    m_header->statusBadge()->refresh(m_wizard->getCurrentProfileFile(), m_wizard->hasUnsavedChanges());
}

void MainWindow::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    // Show events come again when a hidden window is shown once more; the flag limits the
    // scheduling to one per window.
    if (!m_backgroundCheckScheduled) {
        m_backgroundCheckScheduled = true;
        UpdateCheckController::scheduleBackgroundCheck(this);
    }
}

// True just for a click on the stop button. Keep Running, Escape and closing the box leave another
// clicked button or none, so they count as staying.
bool MainWindow::confirmStopRun() {
    QMessageBox *box =
        DialogHelper::createAlert(DialogHelper::Kind::Confirmation, QStringLiteral("Copy Run in Progress"),
                                  QStringLiteral("A copy run is still in progress."),
                                  QStringLiteral("Exiting stops the run after its current batch and "
                                                 "puts the target's constraints and triggers back. "
                                                 "Stop the run and exit?"),
                                  this);
    box->setStandardButtons(QMessageBox::NoButton);
    QPushButton *stop = box->addButton(QStringLiteral("Stop and Exit"), QMessageBox::DestructiveRole);
    QPushButton *stay = box->addButton(QStringLiteral("Keep Running"), QMessageBox::RejectRole);
    SafeConfirmation::apply(box, stay, stop);
    UiSeams::execDialog(*box);
    const bool confirmed = box->clickedButton() == stop;
    box->deleteLater();
    return confirmed;
}

bool MainWindow::handleAppExit() {
    // A close request that arrives after the exit was confirmed passes here without asking a
    // second time.
    if (m_exiting)
        return true;
    ExecutionDashboardView *dashboard = m_wizard->dashboardView();
    if (dashboard->isRunning()) {
        if (!confirmStopRun())
            return false;
        // Stopped before anything else is asked: a run may not go on copying behind the next question, nor
        // after the user cancels it. It ends its batch, answers a waiting question with CANCEL and restores
        // the target's switches; a program that ended mid-batch would leave them off.
        if (!dashboard->cancelAndWait(RUN_STOP_WAIT_MS)) {
            // A run that outlasts 30000 ms, that is 30 seconds, does not block the exit: the
            // warning is logged and the profile question follows.
            qCWarning(logApp) << "The copy run did not stop within" << RUN_STOP_WAIT_MS << "ms";
        }
    }
    bool proceed = false;
    // Needs both a true answer and a callback that ran. The callback writes to a local variable,
    // so the wizard must run it before returning. A refusal here keeps the window open with the
    // run already stopped.
    if (!m_wizard->promptSaveIfModified([&proceed] { proceed = true; }) || !proceed)
        return false;

    // Set before the signal, so that a close request raised by its receivers is let through.
    m_exiting = true;
    qCInfo(logApp) << "[ACTION] User requested application exit. Closing Palvorenth.";
    emit exitConfirmed();
    return true;
}

void MainWindow::closeEvent(QCloseEvent *event) {
    if (handleAppExit()) {
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace palvorenth::ui
