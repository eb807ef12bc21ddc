/*
 * Holds the six wizard steps together with a shared console, a help panel and a footer, and keeps
 * the profile file the task belongs to. goNext and goBack choose a step and goToStep carries out
 * the move, redrawing the frame before it emits currentStepChanged. The task itself lives in the
 * views: buildCurrentProfile gathers it from them, and its XML is compared with m_lastSavedXml to
 * find unsaved changes. Loading a profile goes the other way, filling the views and then taking a
 * new snapshot, so that the loaded state counts as unchanged.
 */
#include "ui/wizard/WizardContainer.h"

#include "i18n/I18n.h"
#include "logging/ConsoleLogger.h"
#include "logging/Log.h"
#include "profile/ProfileXmlManager.h"
#include "profile/RecentProfileManager.h"
#include "rule/FilterRuleProfile.h"
#include "ui/dialogs/SupportDialog.h"
#include "ui/dialogs/TaskProgressDialog.h"
#include "ui/i18n/TextBinding.h"
#include "ui/style/Icon.h"
#include "ui/style/StyleClass.h"
#include "ui/util/DialogHelper.h"
#include "ui/util/UiSeams.h"
#include "ui/util/UiThread.h"
#include "ui/widgets/GlobalConsoleView.h"
#include "ui/widgets/GlyphButton.h"
#include "ui/widgets/HelpSidePanel.h"
#include "ui/widgets/SideDrawer.h"
#include "ui/wizard/ConnectionView.h"
#include "ui/wizard/EndingView.h"
#include "ui/wizard/ExecutionDashboardView.h"
#include "ui/wizard/ProgressController.h"
#include "ui/wizard/RuleBuilderView.h"
#include "ui/wizard/SchemaSelectionView.h"
#include "ui/wizard/WorkingSummaryView.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace palvorenth::ui {

namespace {

const QString PROFILE_ENDING = QStringLiteral(".quorel");
const QString XML_ENDING = QStringLiteral(".xml");

// Indexed by the step number from 0. The array has STEP_COUNT entries, so a step added without a
// title key would leave a null pointer here.
const char *const STEP_TITLE_KEYS[WizardContainer::STEP_COUNT] = {"wizard.step1", "wizard.step2", "wizard.step3",
                                                                  "wizard.step4", "wizard.step5", "wizard.step6"};

// The steps after the first sit above the console; the connection step is scrolled on its own, since its
// two cards may stack on a narrow window.
QWidget *scrolled(QWidget *view) {
    // The scroll area takes over the view and has no parent itself; the caller puts it into a
    // layout or a stack that adopts it.
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(view);
    return scroll;
}

// A profile without an engine goes into the recent list as MULTI, the word applyProfile also logs
// for it.
QString engineNameOf(const FullProfileConfig &profile) {
    return profile.getDatabaseType() ? profile.getDatabaseType()->name() : QStringLiteral("MULTI");
}

} // namespace

// The schema step's progress display: the container's own progress operations, taken to the UI thread
// when a background task calls them.
class WizardContainer::Progress : public ProgressController {
public:
    explicit Progress(WizardContainer &wizard) : m_wizard(&wizard) {}
    void show(const QString &title, const QString &message, const QString &confirmPrompt,
              std::function<void()> onCancel) override {
        // Everything is captured by copy, because from a background thread the closure runs after
        // the caller has returned and its strings may be gone.
        onUi([=](WizardContainer &w) { w.showProgress(title, message, confirmPrompt, onCancel); });
    }
    void updateMessage(const QString &message) override {
        onUi([=](WizardContainer &w) { w.updateProgressMessage(message); });
    }
    void updateProgress(int current, int total, const QString &message) override {
        onUi([=](WizardContainer &w) { w.updateProgress(current, total, message); });
    }
    void hide() override {
        onUi([](WizardContainer &w) { w.hideProgress(); });
    }

private:
    // On the UI thread the work is done before the call returns. From another thread it is queued
    // and the caller goes on without waiting.
    void onUi(const std::function<void(WizardContainer &)> &work) {
        if (UiThread::isUiThread()) {
            work(*m_wizard);
            return;
        }
        // The closure holds a copy of the guarded pointer and not this object, which is destroyed
        // together with the wizard.
        QPointer<WizardContainer> wizard = m_wizard;
        UiThread::post([wizard, work] {
            if (wizard)
                work(*wizard);
        });
    }

    QPointer<WizardContainer> m_wizard;
};

WizardContainer::WizardContainer(QWidget *parent) : QWidget(parent), m_progress(std::make_unique<Progress>(*this)) {
    setObjectName(QStringLiteral("wizardContainer"));
    // With an interval of 0 the timer fires once the event loop has control again. Several edits
    // in a row lead to one check, which then sees the views after the events were handled.
    m_taskStateCheck = new QTimer(this);
    m_taskStateCheck->setSingleShot(true);
    m_taskStateCheck->setInterval(0);
    connect(m_taskStateCheck, &QTimer::timeout, this, &WizardContainer::taskStateMayHaveChanged);
    // Installed on the application, so that keys and clicks in any child widget are seen. Qt
    // removes the filter when this object is destroyed.
    qApp->installEventFilter(this);

    // The views, once and in order, each given the steps it reads from.
    m_connection = new ConnectionView;
    m_schema = new SchemaSelectionView(*m_connection);
    m_rules = new RuleBuilderView(*m_connection, *m_schema);
    m_summary = new WorkingSummaryView(*m_connection, *m_schema, *m_rules);
    m_dashboard = new ExecutionDashboardView(*m_connection, *m_schema, *m_rules);
    m_ending = new EndingView;
    m_console = new GlobalConsoleView;
    m_help = new HelpSidePanel;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_body = new QSplitter(Qt::Horizontal, this);
    m_body->setObjectName(QStringLiteral("wizardBody"));
    m_body->setChildrenCollapsible(false);
    m_body->setHandleWidth(1);
    m_centre = new QStackedWidget(m_body);

    // Step 1: the connection view on top (not growing), the console below taking the rest.
    m_firstStepPage = new QWidget;
    m_firstStepColumn = new QVBoxLayout(m_firstStepPage);
    m_firstStepColumn->setContentsMargins(0, 0, 0, 0);
    m_firstStepColumn->setSpacing(0);
    // scrolled returns the QScrollArea it made as a plain QWidget, which is why the static cast
    // holds.
    auto *connectionScroll = static_cast<QScrollArea *>(scrolled(m_connection));
    // The two connection cards go one above the other when the step is too narrow for both side by side.
    m_connectionViewport = connectionScroll->viewport();
    // The viewport is watched rather than the scroll area, because its width is what the cards
    // really have, without a scroll bar.
    m_connectionViewport->installEventFilter(this);
    m_connection->installEventFilter(this);
    // The cards take the height they need (never more) and scroll below that; the console has the rest.
    m_connectionScroll = connectionScroll;
    // The connection part has a stretch of 5 against the console's 1, but the maximum set by
    // fitConnectionScroll holds it back, so spare height goes to the console.
    m_firstStepColumn->addWidget(connectionScroll, 5);
    m_centre->addWidget(m_firstStepPage);

    // Steps 2 to 6: the step above, the console below while it is shown.
    m_stepSplit = new QSplitter(Qt::Vertical);
    m_stepSplit->setChildrenCollapsible(false);
    m_stepSplit->setHandleWidth(1);
    m_stepPages = new QStackedWidget;
    // The order here is the page number: arrangeCentre shows page step - 1, so step 1 must be the
    // first entry and step 5 the last.
    for (QWidget *view :
         {static_cast<QWidget *>(m_schema), static_cast<QWidget *>(m_rules), static_cast<QWidget *>(m_summary),
          static_cast<QWidget *>(m_dashboard), static_cast<QWidget *>(m_ending)}) {
        // Each step scrolls what must scroll itself (the summary its overview, the ending its cards), so
        // that their tables and buttons stay in sight.
        // A step scrolls as a whole only where the window is too low for its controls and four rows of
        // its list; the dashboard and the ending scroll their own parts.
        const bool scrolls = view == m_schema || view == m_rules || view == m_summary;
        m_stepPages->addWidget(scrolls ? scrolled(view) : view);
    }
    m_stepSplit->addWidget(m_stepPages);
    m_stepSplit->setStretchFactor(0, 1);
    // The console keeps the height the user dragged it to; a resized window grows or shrinks the step.
    connect(m_stepSplit, &QSplitter::splitterMoved, this, [this] {
        // A folded console is only as high as its header, and with one pane there is no console in
        // the split; neither gives a height worth remembering.
        if (m_stepSplit->count() > 1 && !m_console->isFolded())
            m_consoleHeight = m_stepSplit->sizes().value(1);
    });
    m_centre->addWidget(m_stepSplit);

    m_body->addWidget(m_centre);
    m_body->addWidget(m_help);
    m_body->setStretchFactor(0, 1);
    m_body->setStretchFactor(1, 0);
    m_help->hide();
    // On a window too narrow for a step and the guide side by side, the guide lies over the step instead.
    m_helpDrawer = new SideDrawer(m_body, m_help, [this] { setHelpPanelVisible(false); });
    column->addWidget(m_body, 1);
    column->addWidget(buildFooter());

    wireViews();
    showCurrentStep();
    // Taken last, once the views are in their starting state, so that an untouched wizard is
    // compared with exactly that.
    snapshotCurrentState();
}

// m_progress holds a Progress, whose full definition stands above in this file; the destructor
// comes after it so that the object can be deleted.
WizardContainer::~WizardContainer() = default;

QWidget *WizardContainer::buildFooter() {
    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("wizardFooter"));
    StyleClass::add(footer, QStringLiteral("wizard-footer"));
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(10);

    m_back = new GlyphButton(Icon::ArrowLeft, QString(), footer);
    m_back->setObjectName(QStringLiteral("backButton"));
    TextBinding::text(m_back, QStringLiteral("wizard.btn.back"));
    StyleClass::add(m_back, QStringLiteral("button-outlined"));
    connect(m_back, &QPushButton::clicked, this, &WizardContainer::goBack);

    m_badge = new QLabel(footer);
    m_badge->setObjectName(QStringLiteral("stepBadge"));
    StyleClass::add(m_badge, {QStringLiteral("technical-badge"), QStringLiteral("technical-mono")});
    // The badge is put together from several parts and not bound to one key, so it needs its own
    // update when the language changes.
    connect(I18n::localeProperty(), &LocaleNotifier::localeChanged, this,
            [this] { m_badge->setText(stepBadgeText()); });

    m_consoleToggle = new QPushButton(footer);
    m_consoleToggle->setObjectName(QStringLiteral("consoleToggle"));
    StyleClass::add(m_consoleToggle, {QStringLiteral("button-outlined"), QStringLiteral("small")});
    connect(m_consoleToggle, &QPushButton::clicked, this, &WizardContainer::toggleConsoleVisibility);

    m_helpToggle = new GlyphButton(Icon::HelpCircle, QString(), footer);
    m_helpToggle->setObjectName(QStringLiteral("helpToggle"));
    StyleClass::add(m_helpToggle, {QStringLiteral("button-outlined"), QStringLiteral("small")});
    m_helpToggle->setToolTip(QStringLiteral("Toggle User Guide (เปิด/ปิด คู่มือการใช้งาน)"));
    connect(m_helpToggle, &QPushButton::clicked, this, &WizardContainer::toggleHelpPanel);

    m_validation = new QLabel(footer);
    m_validation->setObjectName(QStringLiteral("validationLabel"));
    m_validation->setAlignment(Qt::AlignCenter);
    m_validation->setWordWrap(true);
    StyleClass::add(m_validation, QStringLiteral("text-muted"));
    connect(I18n::localeProperty(), &LocaleNotifier::localeChanged, this, [this] {
        // The label keeps only the finished text, so the message is looked up again by its key. An
        // empty key means that no message is shown.
        if (!m_validationKey.isEmpty())
            m_validation->setText(I18n::get(m_validationKey));
    });

    m_next = new GlyphButton(Icon::ArrowRight, QString(), footer);
    m_next->setObjectName(QStringLiteral("nextButton"));
    m_next->setLayoutDirection(Qt::RightToLeft); // the arrow after the text
    StyleClass::add(m_next, {QStringLiteral("button-outlined"), QStringLiteral("success")});
    connect(m_next, &QPushButton::clicked, this, &WizardContainer::goNext);

    row->addWidget(m_back);
    row->addWidget(m_badge);
    row->addWidget(m_consoleToggle);
    row->addWidget(m_helpToggle);
    row->addWidget(m_validation, 1);
    row->addWidget(m_next);
    return footer;
}

void WizardContainer::wireViews() {
    m_connection->setOnHelpRequested([this] { openHelpForStep(0); });
    m_schema->setOnHelpRequested([this] { openHelpForStep(1); });
    m_rules->setOnHelpRequested([this] { openHelpForStep(2); });
    m_summary->setOnHelpRequested([this] { openHelpForStep(3); });
    m_dashboard->setOnHelpRequested([this] { openHelpForStep(4); });
    m_ending->setOnHelpRequested([this] { openHelpForStep(5); });
    m_help->setOnCloseAction([this] { setHelpPanelVisible(false); });
    m_console->setOnCollapseRequested([this] { toggleConsoleVisibility(); });
    connect(m_console, &GlobalConsoleView::foldedChanged, this, [this](bool folded) {
        // On the first step arrangeCentre unfolds the console itself. That is not the user's
        // choice and must not replace the one remembered for the later steps.
        if (m_currentStep != 0)
            m_consoleFolded = folded;
        fitConsoleToFold();
    });
    m_schema->setProgressController(m_progress.get());
    // A failed or cancelled combined test stops being news once both sides have passed a test since.
    connect(m_connection, &ConnectionView::statusChanged, this, [this] {
        // Other messages stay, such as the one about missing passwords: a passed test answers only
        // these two.
        const bool aboutTheTest = m_validationKey == QLatin1String("wizard.val.conn_failed") ||
                                  m_validationKey == QLatin1String("conn.test.cancelled");
        if (aboutTheTest && m_connection->isConnectionTestedAndValid())
            clearValidation();
    });
    // A fetch changes the selections without a key or a click.
    connect(m_schema, &SchemaSelectionView::listsChanged, this, &WizardContainer::scheduleTaskStateCheck);
    connect(this, &WizardContainer::currentStepChanged, this, &WizardContainer::scheduleTaskStateCheck);
    connect(m_connection, &ConnectionView::selectedDatabaseTypeChanged, m_schema,
            &SchemaSelectionView::onEngineChanged);

    m_summary->setOnProceedAction([this] { goToStep(4); });
    // The dashboard gets functions instead of values, so it reads the counts, the profile and the
    // file as they are when it asks, not as they are now.
    m_dashboard->setDryRunCountSupplier([this] { return m_summary->dryRunCounts(); });
    m_dashboard->setProfileSuppliers([this] { return buildCurrentProfile(); }, [this] { return m_currentProfileFile; });
    m_dashboard->setOnExecutionFinished([this](const ExecutionSummaryData &summary) {
        // The ending view has its data before it comes into sight.
        m_ending->setSummaryData(summary);
        goToStep(5);
    });
    m_ending->setOnRestartAction([this] {
        // The dashboard is cleared before the move in both actions; a restart goes back to the
        // summary, a new task to the connections.
        m_dashboard->resetDashboard();
        goToStep(3);
    });
    m_ending->setOnNewTaskAction([this] {
        m_dashboard->resetDashboard();
        goToStep(0);
    });
    m_ending->setOnSaveProfileAction([this] { saveProfileDirect(); });
    m_ending->setOnRerunProfileAction([this](const QString &file) { openRerunProfile(file); });
    m_ending->setOnSupportRequested([this] { SupportDialog::show(window()); });
}

bool WizardContainer::eventFilter(QObject *watched, QEvent *event) {
    // This object is a filter on the application as well as on the two watched widgets, so it sees
    // far more than its own events. Each test therefore names the widget or the event type, and
    // each event is passed on.
    if (watched == m_connectionViewport && event->type() == QEvent::Resize) {
        // Stacking comes first, because it changes the height the cards ask for, which
        // fitConnectionScroll then reads.
        m_connection->setStacked(m_connectionViewport->width() < ConnectionView::SIDE_BY_SIDE_WIDTH);
        fitConnectionScroll();
    }
    // Qt sends a LayoutRequest when the contents may need another size, for example after a field
    // is shown or hidden.
    if (watched == m_connection && event->type() == QEvent::LayoutRequest) {
        fitConnectionScroll();
    }
    // Every edit of the task comes from a key or a click inside this wizard (the application's filter
    // sees them all); the check after it tells the header whether the task still matches its file.
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyRelease || type == QEvent::MouseButtonRelease) {
        // isAncestorOf is true only for widgets in the same window, so clicks in separate dialogs
        // do not start a check.
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && isAncestorOf(widget)) {
            scheduleTaskStateCheck();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- step display -------------------------------------------------------------------------------------

QString WizardContainer::stepTitle(int step) {
    // The index is not checked here: step has to be between 0 and STEP_COUNT - 1.
    return I18n::get(QString::fromLatin1(STEP_TITLE_KEYS[step]));
}

// The numbers are padded to two digits, so m_currentStep 2 starts with "STEP 03". The title is
// filled in last, because a later arg() would also replace a place marker inside it.
QString WizardContainer::stepBadgeText() const {
    return QStringLiteral("STEP %1/%2 // %3")
        .arg(m_currentStep + 1, 2, 10, QLatin1Char('0'))
        .arg(STEP_COUNT, 2, 10, QLatin1Char('0'))
        .arg(stepTitle(m_currentStep));
}

void WizardContainer::goToStep(int step) {
    if (step < 0 || step >= STEP_COUNT)
        return;
    // Done before the test for the same step, so that asking for step 3 while it is on screen
    // still rebuilds the summary.
    if (step == 3)
        m_summary->refreshSummary();
    qCInfo(logApp).noquote() << "Navigating to step" << step + 1;
    ConsoleLogger::action(QStringLiteral("Navigated to Step %1: %2").arg(step + 1).arg(stepTitle(step)));
    // Staying on the same step leaves the frame as it is, including a validation message, and
    // emits nothing.
    if (step == m_currentStep)
        return;
    // The number is set first because showCurrentStep reads it. The signal comes last, so that its
    // receivers find the new step already on screen.
    m_currentStep = step;
    showCurrentStep();
    if (step == 1)
        m_schema->onStepEntered();
    emit currentStepChanged(step);
}

void WizardContainer::showCurrentStep() {
    m_badge->setText(stepBadgeText());
    arrangeCentre();
    if (m_helpOpen)
        m_help->showStep(m_currentStep);
    // A message belongs to the step it was shown on. Code that moves to a step and wants a message
    // there has to show it after the move, as askForMissingPasswords does.
    clearValidation();
    updateNavigationButtons();
}

void WizardContainer::arrangeCentre() {
    // There is one console widget for all steps, and it moves between the first step's column and
    // the split of the others. Adding it to one takes it out of the other, so there is no separate
    // removal.
    if (m_currentStep == 0) {
        // The console always shows on the first step, below the connection cards.
        m_firstStepColumn->addWidget(m_console, 1);
        fitConnectionScroll();
        // Below the cards the console has the room anyway: it shows its lines there.
        m_console->setFolded(false);
        m_console->setFoldButtonVisible(false);
        m_console->setCollapseButtonVisible(false);
        m_console->show();
        m_centre->setCurrentWidget(m_firstStepPage);
    } else {
        // The first step has its own page, so step 1 is page 0 in this stack.
        m_stepPages->setCurrentIndex(m_currentStep - 1);
        if (m_consoleVisible) {
            // Only a console that has just come into the split gets a new size. One that is
            // already there keeps the height it has when the user changes steps.
            const bool added = m_console->parentWidget() != m_stepSplit;
            if (added) {
                m_stepSplit->addWidget(m_console);
                m_stepSplit->setStretchFactor(1, 0);
            }
            m_console->setFolded(m_consoleFolded);
            m_console->setFoldButtonVisible(true);
            m_console->show();
            m_console->setCollapseButtonVisible(true);
            // The split's height is only known once the new layout has been applied.
            if (added) {
                QTimer::singleShot(0, this, [this] { placeConsoleSplit(); });
            }
        } else {
            m_console->hide();
        }
        m_centre->setCurrentWidget(m_stepSplit);
    }
    // The first step shows the console whatever m_consoleVisible says, so a toggle there would
    // have no effect to see.
    m_consoleToggle->setVisible(m_currentStep != 0);
    // One console at a time on the run's step: the dashboard's own log only while this one is hidden.
    m_dashboard->setLogShown(!m_consoleVisible);
    updateConsoleToggle();
}

int WizardContainer::firstConsoleHeight(int splitHeight) const {
    // A few lines of the console: the step's list is what the user works on, the console follows along and
    // can be dragged taller.
    const int least = m_console->minimumSizeHint().height();
    // Takes 16 percent of the split, at most 200 pixels: a split of 800 gives 128, one of 1500
    // gives 200 instead of 240. The console's own minimum comes first where it is larger, and the
    // qMax keeps the upper limit from falling below it.
    return qBound(least, splitHeight * 16 / 100, qMax(least, 200));
}

void WizardContainer::fitConsoleToFold() {
    // Folded, the console is its header line and no more; unfolded it takes its share of the split again.
    const bool folded = m_console->isFolded() && m_currentStep != 0;
    // Folded, the maximum keeps the splitter from giving the console more than its header line;
    // QWIDGETSIZE_MAX lifts that limit again.
    m_console->setMaximumHeight(folded ? m_console->minimumSizeHint().height() : QWIDGETSIZE_MAX);
    // The split is divided in the next pass of the event loop, after the new maximum has reached
    // the layout.
    if (m_console->parentWidget() == m_stepSplit)
        QTimer::singleShot(0, this, [this] { placeConsoleSplit(); });
}

void WizardContainer::placeConsoleSplit() {
    const int height = m_stepSplit->height();
    // Before the first layout there is no height to divide, and with a single pane there is no
    // console to place.
    if (height <= 0 || m_stepSplit->count() < 2)
        return;
    // A dragged height is used up to half of the split: 500 in a split of 800 becomes 400, which
    // leaves 400 for the step. Without a dragged height the default share applies.
    const int unfolded = m_consoleHeight > 0 ? qMin(m_consoleHeight, height / 2) : firstConsoleHeight(height);
    const int console = m_console->isFolded() ? m_console->minimumSizeHint().height() : unfolded;
    m_stepSplit->setSizes({height - console, console});
}

void WizardContainer::fitConnectionScroll() {
    if (!m_connectionScroll)
        return;
    // No more height than the cards ask for, so that a tall window gives the rest to the console instead
    // of an empty stretch under the cards.
    const int wanted = m_connection->sizeHint().height() + 2 * m_connectionScroll->frameWidth();
    // Set only when it differs, because a new maximum makes the layout run again, and that can
    // lead back here through eventFilter.
    if (m_connectionScroll->maximumHeight() != wanted)
        m_connectionScroll->setMaximumHeight(wanted);
}

void WizardContainer::updateNavigationButtons() {
    // The first step has no way back. The last step hides both buttons and is left through the
    // actions of the ending view; step 4 has no Next, since the finished run itself leads to step
    // 5.
    m_back->setEnabled(m_currentStep != 0);
    const bool last = m_currentStep == 5;
    m_back->setVisible(!last);
    m_next->setVisible(m_currentStep < 4);
    TextBinding::text(m_next,
                      m_currentStep == 3 ? QStringLiteral("wizard.btn.proceed") : QStringLiteral("wizard.btn.next"));
    // The earlier steps may have changed since the dashboard was last on screen, so its summary is
    // read anew on every entry.
    if (m_currentStep == 4)
        m_dashboard->refreshConfigurationSummary();
}

void WizardContainer::updateConsoleToggle() {
    TextBinding::text(m_consoleToggle,
                      m_consoleVisible ? QStringLiteral("console.toggle.hide") : QStringLiteral("console.toggle.show"));
}

// ---- navigation -----------------------------------------------------------------------------------------

void WizardContainer::goNext() {
    switch (m_currentStep) {
    case 0:
        // Without a valid test the click starts one, and the test's callback moves on by itself if
        // both sides pass.
        if (m_connection->isConnectionTestedAndValid()) {
            goToStep(1);
        } else {
            runAutomaticConnectionTest();
        }
        return;
    case 1:
        if (!validateSchemaStep())
            return;
        // Without data to copy the rules step is left out, so step 1 goes straight to step 3.
        // goBack makes the same jump the other way and has to be kept in line with this.
        if (!m_schema->isCopyData()) {
            goToStep(3);
            return;
        }
        // The preview depends on the earlier steps, so it is refreshed before the rules come into
        // sight.
        m_rules->refreshPreview();
        goToStep(2);
        return;
    case 2:
        m_summary->refreshSummary();
        goToStep(3);
        return;
    case 3:
        goToStep(4);
        return;
    // Steps 4 and 5 do not show the button and are left by other actions.
    default:
        return;
    }
}

void WizardContainer::goBack() {
    // Tests the setting as it is now, like goNext, so that the way back passes the same steps as
    // the way forward.
    if (m_currentStep == 3 && !m_schema->isCopyData()) {
        goToStep(1);
    } else if (m_currentStep > 0) {
        goToStep(m_currentStep - 1);
    }
}

bool WizardContainer::validateSchemaStep() {
    // Tables are required for structure or data only: with just the views chosen, the step passes
    // without a selected table. With nothing chosen at all, the message asks for a scope first.
    const bool tablesNeeded = m_schema->isCopyStructure() || m_schema->isCopyData();
    const bool anyScope = tablesNeeded || m_schema->isCopyViews() || m_schema->isCopySequences() ||
                          m_schema->isCopyTriggers() || m_schema->isCopyRoutines();
    if (!anyScope) {
        showValidation(QStringLiteral("wizard.val.no_scope_selected"), true);
        return false;
    }
    if (tablesNeeded && !m_schema->hasSelectedTables()) {
        showValidation(QStringLiteral("wizard.val.table_required"), true);
        return false;
    }
    clearValidation();
    return true;
}

void WizardContainer::runAutomaticConnectionTest() {
    showProgress(I18n::get(QStringLiteral("conn.autotest.title")),
                 I18n::get(QStringLiteral("conn.test.source.progress")), QString(), [this] {
                     // This runs when the user cancels in the progress dialog, after showProgress
                     // has enabled the buttons again.
                     m_connection->cancelActiveTest();
                     showValidation(QStringLiteral("conn.test.cancelled"), true);
                 });
    // The finished callback arrives on the UI thread. The view drops a test whose settings changed since it
    // started, and a cancelled test ends with false, so a stale test can never move the wizard on.
    m_connection->testBothConnections([this](const QString &message) { updateProgressMessage(message); },
                                      [this](bool passed) {
                                          // The dialog closes whatever the result, and before the
                                          // move: hideProgress sets the buttons for the step still
                                          // on screen, and goToStep then sets them for the next
                                          // one.
                                          hideProgress();
                                          // A pass that arrives when the wizard is no longer on
                                          // the first step changes nothing, so it cannot pull the
                                          // user to step 1 from elsewhere.
                                          if (passed && m_currentStep == 0) {
                                              clearValidation();
                                              goToStep(1);
                                          } else if (!passed) {
                                              showValidation(QStringLiteral("wizard.val.conn_failed"), true);
                                          }
                                      });
}

void WizardContainer::showValidation(const QString &key, bool danger) {
    m_validationKey = key;
    m_validation->setText(I18n::get(key));
    // Names all three styles, so that whichever the label had before can be taken off;
    // clearValidation uses the same list.
    StyleClass::swap(m_validation, {QStringLiteral("text-muted"), QStringLiteral("danger"), QStringLiteral("success")},
                     danger ? QStringLiteral("danger") : QStringLiteral("success"));
}

void WizardContainer::clearValidation() {
    // The key goes together with the text, or the next change of language would bring the message
    // back.
    m_validationKey.clear();
    m_validation->clear();
    StyleClass::swap(m_validation, {QStringLiteral("text-muted"), QStringLiteral("danger"), QStringLiteral("success")},
                     QStringLiteral("text-muted"));
}

// ---- help and console -----------------------------------------------------------------------------------

void WizardContainer::toggleHelpPanel() {
    setHelpPanelVisible(!m_helpOpen);
}

void WizardContainer::setHelpPanelVisible(bool visible) {
    // m_helpOpen is what showCurrentStep looks at to turn the guide's page along with the step, so
    // it has to change together with the panel.
    m_helpOpen = visible;
    if (visible) {
        m_help->showStep(m_currentStep);
        m_help->show();
        // A drawer lies over the page and takes no room from it; only the side-by-side form has to
        // be fitted in.
        if (!m_helpDrawer->isDrawer())
            m_helpDrawer->fitBesidePage();
    } else {
        m_help->hide();
    }
}

bool WizardContainer::isHelpADrawer() const {
    return m_helpDrawer->isDrawer();
}

void WizardContainer::openHelpForStep(int step) {
    // A second request for the page on show closes the panel. With the guide open on step 2,
    // asking for step 2 hides it, while asking for step 3 turns the page.
    if (m_helpOpen && m_help->getCurrentStepIndex() == step) {
        setHelpPanelVisible(false);
        return;
    }
    m_helpOpen = true;
    m_help->showStep(step);
    m_help->show();
}

void WizardContainer::toggleConsoleVisibility() {
    m_consoleVisible = !m_consoleVisible;
    // On the first step just the choice is noted, and arrangeCentre applies it when a later step
    // is entered.
    if (m_currentStep != 0)
        arrangeCentre();
}

// ---- progress -------------------------------------------------------------------------------------------

void WizardContainer::showProgress(const QString &title, const QString &message, const QString &confirmPrompt,
                                   std::function<void()> onCancel) {
    // Both buttons are off while the dialog is up, so that the step cannot change under a running
    // operation. They come back through hideProgress or the cancel callback below.
    m_back->setEnabled(false);
    m_next->setEnabled(false);
    TaskProgressDialog::instance()->show(window(), title, message, confirmPrompt,
                                         [this, onCancel = std::move(onCancel)] {
                                             // The buttons are restored before the caller's own
                                             // handler runs, so whatever that handler sets or
                                             // shows has the last word.
                                             m_back->setEnabled(m_currentStep != 0);
                                             m_next->setEnabled(true);
                                             if (onCancel)
                                                 onCancel();
                                         });
}

void WizardContainer::updateProgressMessage(const QString &message) {
    TaskProgressDialog::instance()->updateMessage(message);
}

void WizardContainer::updateProgress(qint64 current, qint64 total, const QString &message) {
    TaskProgressDialog::instance()->updateProgress(current, total, message);
}

void WizardContainer::hideProgress() {
    TaskProgressDialog::instance()->hide();
    // Back depends on the step, as in updateNavigationButtons: on the first step it stays
    // disabled.
    m_back->setEnabled(m_currentStep != 0);
    m_next->setEnabled(true);
}

// ---- profile state --------------------------------------------------------------------------------------

FullProfileConfig WizardContainer::buildCurrentProfile() const {
    // Saving, snapshots and the test for unsaved changes all go through this method. A setting
    // left out here would neither reach the file nor be noticed as a change.
    FullProfileConfig profile;
    const ConnectionConfig source = m_connection->getSourceConfig();
    const ConnectionConfig target = m_connection->getTargetConfig();
    // The name is made from the two databases, such as "SALES -> TEST". With both names empty it
    // is just " -> ", the name blankProfileXml also uses.
    profile.setProfileName(source.getDatabaseName() + QStringLiteral(" -> ") + target.getDatabaseName());
    profile.setDatabaseType(m_connection->getSelectedDatabaseType());
    profile.setSourceConfig(source);
    profile.setTargetConfig(target);
    profile.setConflictMode(m_schema->getConflictMode());
    profile.setRowErrorMode(m_schema->getRowErrorMode());
    profile.setJobs(m_schema->getJobs());
    profile.setVarcharSemantics(m_schema->getVarcharSemantics());
    profile.setCopyStructure(m_schema->isCopyStructure());
    profile.setCopyData(m_schema->isCopyData());
    profile.setCopyViews(m_schema->isCopyViews());
    profile.setCopySequences(m_schema->isCopySequences());
    profile.setCopyTriggers(m_schema->isCopyTriggers());
    profile.setCopyRoutines(m_schema->isCopyRoutines());
    profile.setExcludeTablePatterns(m_schema->getExcludeTablePatterns());
    profile.setSelectedTableNames(m_schema->namesToSave(SchemaKind::Tables));
    profile.setSelectedViews(m_schema->namesToSave(SchemaKind::Views));
    profile.setSelectedSequences(m_schema->namesToSave(SchemaKind::Sequences));
    profile.setSelectedTriggers(m_schema->namesToSave(SchemaKind::Triggers));
    profile.setSelectedRoutines(m_schema->namesToSave(SchemaKind::Routines));
    profile.setRuleProfile(std::make_shared<FilterRuleProfile>(m_rules->buildProfileFromUI()));
    return profile;
}

// The state a task is compared with when there is no snapshot. Its scope and conflict mode match
// what resetToNewProfile sets, so a change to one has to be made in the other.
QString WizardContainer::blankProfileXml() {
    FullProfileConfig blank;
    blank.setProfileName(QStringLiteral(" -> "));
    blank.setDatabaseType(DatabaseType::ORACLE);
    blank.setConflictMode(ConflictMode::DROP_AND_RECREATE);
    blank.setCopyStructure(true);
    blank.setCopyData(true);
    blank.setCopyViews(true);
    blank.setCopySequences(true);
    blank.setCopyTriggers(false);
    blank.setCopyRoutines(true);
    blank.setExcludeTablePatterns(QString());
    blank.setRuleProfile(std::make_shared<FilterRuleProfile>());
    return ProfileXmlManager::toXmlString(&blank);
}

void WizardContainer::snapshotCurrentState() {
    try {
        const FullProfileConfig profile = buildCurrentProfile();
        m_lastSavedXml = ProfileXmlManager::toXmlString(&profile);
    } catch (const std::exception &error) {
        qCWarning(logApp).noquote() << "Could not take a snapshot of the task:" << error.what();
        // An empty string means that there is no snapshot, and hasUnsavedChanges then compares
        // with the blank profile.
        m_lastSavedXml.clear();
    }
    // Runs after a failure as well, so that what depends on the saved state is looked at again in
    // either case.
    scheduleTaskStateCheck();
}

void WizardContainer::scheduleTaskStateCheck() {
    // Starting an active timer would begin its interval again, so requests are folded into the
    // check already waiting.
    if (!m_taskStateCheck->isActive())
        m_taskStateCheck->start();
}

void WizardContainer::noteSavedAs(const QString &file, const FullProfileConfig &profile) {
    setCurrentProfileFile(file);
    try {
        // The snapshot comes from the profile passed in and not from the views, so edits made
        // since that profile was built still count as unsaved.
        m_lastSavedXml = ProfileXmlManager::toXmlString(&profile);
    } catch (const std::exception &error) {
        qCWarning(logApp).noquote() << "Could not take a snapshot of the saved profile:" << error.what();
        m_lastSavedXml.clear();
    }
    scheduleTaskStateCheck();
}

bool WizardContainer::hasUnsavedChanges() const {
    // A task that cannot be written out cannot be saved either: it counts as changed, so that leaving the
    // program still asks instead of dropping the user's work without a word.
    try {
        const FullProfileConfig profile = buildCurrentProfile();
        const QString xml = ProfileXmlManager::toXmlString(&profile);
        // The whole XML text is compared, so an edit that is undone by hand counts as no change
        // again.
        return xml != (m_lastSavedXml.isEmpty() ? blankProfileXml() : m_lastSavedXml);
    } catch (const std::exception &error) {
        qCWarning(logApp).noquote() << "Could not compare the task with the saved profile:" << error.what();
        return true;
    }
}

// Returns true when the caller may go on, and onProceed, if there is one, has then been called.
// Cancel, Escape and a save that failed or was called off return false without calling it.
bool WizardContainer::promptSaveIfModified(const std::function<void()> &onProceed) {
    if (!hasUnsavedChanges()) {
        if (onProceed)
            onProceed();
        return true;
    }
    QMessageBox *box =
        DialogHelper::createAlert(DialogHelper::Kind::Confirmation, I18n::get(QStringLiteral("dialog.unsaved.title")),
                                  I18n::get(QStringLiteral("dialog.unsaved.header")),
                                  I18n::get(QStringLiteral("dialog.unsaved.content")), window());
    // Takes away the buttons the alert came with, so that only the three below can be clicked.
    box->setStandardButtons(QMessageBox::NoButton);
    QPushButton *save = box->addButton(I18n::get(QStringLiteral("dialog.unsaved.save")), QMessageBox::AcceptRole);
    QPushButton *dontSave =
        box->addButton(I18n::get(QStringLiteral("dialog.unsaved.dont_save")), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(I18n::get(QStringLiteral("dialog.unsaved.cancel")), QMessageBox::RejectRole);
    box->setDefaultButton(save);
    // Escape and the window's close button count as Cancel, so that closing the question loses no
    // work.
    box->setEscapeButton(cancel);
    UiSeams::execDialog(*box);
    QAbstractButton *clicked = box->clickedButton();
    // deleteLater waits for the event loop, so the box and its buttons are still there for the
    // comparisons below.
    box->deleteLater();
    if (clicked == save) {
        // This may open the file dialog. If the user leaves it without a file, the task is still
        // unsaved and the caller must not go on.
        const bool saved = saveProfileDirect();
        if (saved && onProceed)
            onProceed();
        return saved;
    }
    if (clicked == dontSave) {
        if (onProceed)
            onProceed();
        return true;
    }
    return false;
}

bool WizardContainer::saveTo(const QString &file, const FullProfileConfig &profile, const QString &consolePrefix,
                             bool consoleErrorLine) {
    try {
        // Throws on failure and stands before the other steps, so a failed save leaves the recent
        // list, the current file and the snapshot as they were.
        ProfileXmlManager::saveProfile(&profile, file, ProfileXmlManager::StoreAccess::InBackground);
        RecentProfileManager::addRecentProfile(profile.getProfileName(), QFileInfo(file).absoluteFilePath(),
                                               engineNameOf(profile));
        setCurrentProfileFile(file);
        snapshotCurrentState();
        ConsoleLogger::success(consolePrefix + QFileInfo(file).fileName());
        return true;
    } catch (const std::exception &error) {
        const QString message = QString::fromUtf8(error.what());
        qCWarning(logApp).noquote() << "Failed to save profile" << file << ":" << message;
        // A failure reaches the log and a message box in any case; only the direct save adds a
        // line to the console.
        if (consoleErrorLine)
            ConsoleLogger::error(QStringLiteral("Failed to save profile: ") + message);
        QMessageBox *box =
            DialogHelper::createAlert(DialogHelper::Kind::Error, QStringLiteral("Error: ") + message, window());
        // open() returns at once and no pointer to the box is kept, so the box deletes itself when
        // it is closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return false;
    }
}

bool WizardContainer::saveProfileDirect() {
    // A file that has been moved or deleted since counts as no file, and the user is asked for a
    // place again.
    if (m_currentProfileFile.isEmpty() || !QFileInfo::exists(m_currentProfileFile))
        return openSaveProfileDialog();
    return saveTo(m_currentProfileFile, buildCurrentProfile(), QStringLiteral("Profile saved successfully to: "), true);
}

bool WizardContainer::saveProfileAs() {
    return openSaveProfileDialog();
}

QString WizardContainer::normaliseProfilePath(QString path) {
    return ProfileXmlManager::normaliseSavePath(path);
}

// The current file's name comes first, then the profile's name, then a fixed one. One ending is
// removed, in any letter case: "sales.QUOREL" gives "sales", and "a.xml.quorel" gives "a.xml".
QString WizardContainer::suggestedProfileName(const QString &currentFile, const QString &profileName) {
    const auto withoutEnding = [](QString name) {
        for (const QString &ending : {PROFILE_ENDING, XML_ENDING}) {
            if (name.endsWith(ending, Qt::CaseInsensitive)) {
                name.chop(ending.size());
                break;
            }
        }
        return name;
    };
    if (!currentFile.isEmpty())
        return withoutEnding(QFileInfo(currentFile).fileName());
    if (!profileName.trimmed().isEmpty())
        return withoutEnding(profileName);
    return QStringLiteral("palvorenth_profile");
}

bool WizardContainer::openSaveProfileDialog() {
    const FullProfileConfig profile = buildCurrentProfile();
    QString start = suggestedProfileName(m_currentProfileFile, profile.getProfileName());
    if (!m_currentProfileFile.isEmpty()) {
        const QFileInfo current(m_currentProfileFile);
        // Starts in the folder of the current file as long as it exists; otherwise only the bare
        // name is proposed.
        if (current.absoluteDir().exists())
            start = current.absoluteDir().filePath(start);
    }
    const QString chosen =
        UiSeams::chooseSaveFile(window(), I18n::get(QStringLiteral("profile.save.title")), start,
                                QStringLiteral("Palvorenth Profile (*.quorel);;XML Files (*.xml);;All Files (*.*)"));
    // An empty path means that the dialog was closed without a choice, which callers see as not
    // saved.
    if (chosen.isEmpty())
        return false;
    return saveTo(normaliseProfilePath(chosen), profile, QStringLiteral("Saved Profile to: "), false);
}

void WizardContainer::applyProfile(const FullProfileConfig &profile, const QString &file) {
    // Set before the passwords are asked for, because a late answer is accepted only while this
    // file is the current one.
    setCurrentProfileFile(file);
    // Stored passwords are looked up by file, so without one the profile is applied as it is.
    if (file.isEmpty()) {
        applyProfile(std::optional<FullProfileConfig>(profile));
        return;
    }
    // The stored passwords are asked for without waiting. A store that answers at once gives them before the
    // profile is applied; a slow one fills the password fields that are still empty when it answers, while
    // this profile is still the open one.
    struct Pending {
        bool applied = false;
        FullProfileConfig profile;
    };
    // Shared with the callback, which may run during the call below or long after this method has
    // returned.
    auto pending = std::make_shared<Pending>(Pending{false, profile});
    QPointer<WizardContainer> self(this);
    ProfileXmlManager::readStoredPasswords(
        file, [self, pending, file](const ProfileXmlManager::StoredPasswords &stored) {
            // An answer during the call goes into the profile before it is applied. A password the
            // profile already has is kept.
            if (!pending->applied) {
                const auto fill = [](ConnectionConfig &config, const std::optional<QString> &password) {
                    if (password && config.getPassword().isEmpty())
                        config.setPassword(*password);
                };
                fill(pending->profile.sourceConfig(), stored.source);
                fill(pending->profile.targetConfig(), stored.target);
            } else if (self && self->m_currentProfileFile == file) {
                self->fillStoredPasswords(stored);
            }
        });
    // From here on an answer goes to the fields on screen, because changing the pending profile
    // would no longer reach the views.
    pending->applied = true;
    applyProfile(std::optional<FullProfileConfig>(pending->profile));
}

void WizardContainer::fillStoredPasswords(const ProfileXmlManager::StoredPasswords &stored) {
    // Has to be asked before the fields change: afterwards the new passwords themselves could make
    // the task look edited.
    const bool unchanged = !hasUnsavedChanges();
    const std::pair<ConnectionView::Side, std::optional<QString>> sides[] = {
        {ConnectionView::Side::Source, stored.source}, {ConnectionView::Side::Target, stored.target}};
    for (const auto &[side, password] : sides) {
        QLineEdit *field = m_connection->field(side, QStringLiteral("password"));
        // A field the user has typed into in the meantime keeps its text, and a missing or empty
        // stored password changes nothing.
        if (field && password && !password->isEmpty() && field->text().isEmpty())
            field->setText(*password);
    }
    // Passwords that arrive late are the profile's own, not an edit.
    if (unchanged)
        snapshotCurrentState();
}

void WizardContainer::applyProfile(const std::optional<FullProfileConfig> &profile) {
    if (!profile)
        return;
    ConsoleLogger::success(QStringLiteral("Loaded Profile: '%1' (%2)")
                               .arg(profile->getProfileName(), profile->getDatabaseType()
                                                                   ? profile->getDatabaseType()->getDisplayName()
                                                                   : QStringLiteral("MULTI")));
    // The connection comes first: a change of engine reaches the schema step through
    // selectedDatabaseTypeChanged, and the profile's own settings then have to go in after it.
    m_connection->applyConfig(profile->getSourceConfig(), profile->getTargetConfig(), profile->getDatabaseType());
    m_schema->applySettings(profile->getConflictMode(), profile->isCopyStructure(), profile->isCopyData(),
                            profile->isCopyViews(), profile->isCopySequences(), profile->isCopyTriggers(),
                            profile->isCopyRoutines(), profile->getSelectedTableNames(), profile->getSelectedViews(),
                            profile->getSelectedSequences(), profile->getSelectedTriggers(),
                            profile->getSelectedRoutines(), profile->getExcludeTablePatterns());
    m_schema->setVarcharSemantics(profile->getVarcharSemantics());
    m_schema->setRowErrorMode(profile->getRowErrorMode());
    m_schema->setJobs(profile->getJobs());
    // The profile's selections reach the rows by a fetch the step starts on its own when it is entered.
    m_schema->requestFetchOnEntry();
    m_rules->applyProfile(std::shared_ptr<const FilterRuleProfile>(profile->getRuleProfile()));
    // SQL text from a file runs on the source as it was written: say so before anything runs it.
    for (const QString &line : profile->getRuleProfile()->sqlTextRules())
        ConsoleLogger::warn(QStringLiteral("This profile carries SQL text that runs on the source as written: ") +
                            line);
    // Taken after all the views are filled, so that the snapshot describes the loaded profile and
    // not a mixture with the previous task.
    snapshotCurrentState();
    goToStep(0);
    // Comes after goToStep, since entering a step clears the message line.
    askForMissingPasswords();
}

// Looks at the source first and then the target, and returns the field to fill in, or null when
// neither side lacks a password. A login of blanks only counts as none.
QLineEdit *WizardContainer::firstMissingPassword() const {
    for (const ConnectionView::Side side : {ConnectionView::Side::Source, ConnectionView::Side::Target}) {
        const ConnectionConfig config =
            side == ConnectionView::Side::Source ? m_connection->getSourceConfig() : m_connection->getTargetConfig();
        // A side with a login and no password: the credential store did not give it back (or has none).
        if (!config.getUsername().trimmed().isEmpty() && config.getPassword().isEmpty()) {
            return m_connection->field(side, QStringLiteral("password"));
        }
    }
    return nullptr;
}

bool WizardContainer::askForMissingPasswords() {
    QLineEdit *missing = firstMissingPassword();
    if (!missing)
        return false;
    // Moving to the step clears the message line, so it has to happen before the message is shown;
    // the password field is on that step too.
    if (m_currentStep != 0)
        goToStep(0);
    showValidation(QStringLiteral("wizard.val.password_missing"), true);
    ConsoleLogger::warn(QStringLiteral("The profile's passwords were not found in the credential store: enter them "
                                       "on the Connections step before the run"));
    missing->setFocus();
    return true;
}

void WizardContainer::resetToNewProfile() {
    ConsoleLogger::action(QStringLiteral("Wizard reset to new profile configuration."));
    // Without a file, the next save opens the file dialog.
    setCurrentProfileFile(QString());
    m_connection->applyConfig(ConnectionConfig(), ConnectionConfig(), DatabaseType::ORACLE);
    // Everything is copied except triggers, with no names selected and no tables excluded, as in
    // blankProfileXml.
    m_schema->applySettings(ConflictMode::DROP_AND_RECREATE, true, true, true, true, false, true, QStringList(),
                            QStringList(), QStringList(), QStringList(), QStringList(), QString());
    m_schema->setRowErrorMode(RowErrorMode::TABLE);
    m_schema->setJobs(1);
    m_rules->applyProfile(FilterRuleProfile());
    // Makes the fresh settings the state to compare with, so that leaving right afterwards asks
    // nothing.
    snapshotCurrentState();
    goToStep(0);
}

void WizardContainer::openRerunProfile(const QString &file) {
    try {
        // A file that cannot be loaded throws here, before any view has been changed, and the task
        // on screen stays as it is.
        const FullProfileConfig profile =
            ProfileXmlManager::loadProfileStrict(file, ProfileXmlManager::StoreAccess::InBackground);
        applyProfile(profile, file);
        m_dashboard->resetDashboard();
        // Without its passwords the rerun would fail at its first connection: the connection step asks.
        // Without its tables listed (another source than the lists on screen) the summary would show none:
        // the schema step fetches them first.
        const bool tablesNeeded = m_schema->isCopyStructure() || m_schema->isCopyData();
        // Nothing more to do in this case: applyProfile has already gone to the connection step,
        // shown the message and put the cursor in the empty field.
        if (firstMissingPassword()) {
        } else if (tablesNeeded && m_schema->getAllLoadedTables().isEmpty()) {
            // Entering the step calls onStepEntered, which starts the fetch that applyProfile
            // asked for.
            goToStep(1);
        } else {
            // The rules step is passed over, because its rules came with the profile.
            goToStep(3);
        }
        ConsoleLogger::success(QStringLiteral("Loaded Rerun Profile: ") + QFileInfo(file).fileName());
    } catch (const std::exception &error) {
        qCWarning(logApp).noquote() << "Failed to load rerun profile:" << error.what();
        DialogHelper::showError(window(), QStringLiteral("Error Loading Rerun Profile"),
                                QString::fromUtf8(error.what()));
    }
}

void WizardContainer::setCurrentProfileFile(const QString &file) {
    // The signal stands for a real change of file: saving again to the same one emits nothing.
    if (file == m_currentProfileFile)
        return;
    m_currentProfileFile = file;
    emit currentProfileFileChanged(file);
}

} // namespace palvorenth::ui
