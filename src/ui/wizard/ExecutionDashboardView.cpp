#include "ui/wizard/ExecutionDashboardView.h"

#include "engine/CopyEngine.h"
#include "engine/CopyEngineFactory.h"
#include "engine/CopyEngineWorker.h"
#include "engine/ErrorResolutionHandler.h"
#include "engine/RunMessageLevel.h"
#include "engine/TaskAssembler.h"
#include "i18n/I18n.h"
#include "logging/ConsoleLogger.h"
#include "logging/Log.h"
#include "ui/i18n/TextBinding.h"
#include "ui/style/StyleClass.h"
#include "ui/util/DialogHelper.h"
#include "ui/util/UiSeams.h"
#include "ui/widgets/FlowLayout.h"
#include "ui/widgets/GlyphButton.h"
#include "ui/widgets/StepHelpButton.h"

#include <QApplication>
#include <QLocale>
#include <QTextCursor>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace palvorenth::ui {

namespace {

// Bars work in thousandths, so that a fraction shows without visible steps.
constexpr int BAR_SCALE = 1000;
// How long Start waits for the previous run's worker, which has already sent its final event.
constexpr int PREVIOUS_WORKER_WAIT_MS = 5000;
// How long closing the view waits for a cancelled run before leaving it to end on its own.
constexpr int CLOSE_WAIT_MS = 3000;

QString grouped(qint64 value) { return QLocale(QLocale::English).toString(value); }

QString percent(double value) { return QString::asprintf("%.1f", value); }

void setFraction(QProgressBar *bar, double fraction) {
    bar->setRange(0, BAR_SCALE);
    bar->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * BAR_SCALE + 0.5));
}

void setIndeterminate(QProgressBar *bar) { bar->setRange(0, 0); }

QProgressBar *makeBar(QWidget *parent, const QString &name) {
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(name);
    bar->setTextVisible(false);
    setFraction(bar, 0);
    return bar;
}

QFrame *makeCard(QWidget *parent, const QString &name) {
    auto *card = new QFrame(parent);
    card->setObjectName(name);
    StyleClass::add(card, QStringLiteral("card"));
    return card;
}

QLabel *cardTitle(QWidget *parent, const QString &key) {
    auto *title = new QLabel(parent);
    TextBinding::text(title, key);
    StyleClass::add(title, {QStringLiteral("text-muted"), QStringLiteral("dash-card-title")});
    return title;
}

// A label that showed a bundle text and now shows texts of its own must stop following language changes,
// or the next switch would put the bundle text back.
void unbindText(QObject *owner) {
    const auto bindings =
        owner->findChildren<StringBinding *>(QStringLiteral("textBinding:text"), Qt::FindDirectChildrenOnly);
    for (StringBinding *binding : bindings) {
        delete binding;
    }
}

} // namespace

// Carries the worker's events to the view. Detaching it (a new run, leaving the program, the view's end)
// drops everything still on its way, so a stale run can never touch the display.
class ExecutionDashboardView::RunChannel {
public:
    explicit RunChannel(ExecutionDashboardView *view) : m_view(view) {}

    // On the worker thread: posts the event and returns at once.
    void post(const std::shared_ptr<RunChannel> &self, const CopyProgressEvent &event) {
        QMutexLocker lock(&m_mutex);
        if (!m_view) {
            return;
        }
        QMetaObject::invokeMethod(
            m_view,
            [self, event] {
                if (ExecutionDashboardView *view = self->view()) {
                    view->handleEvent(event);
                }
            },
            Qt::QueuedConnection);
    }

    ExecutionDashboardView *view() const {
        QMutexLocker lock(&m_mutex);
        return m_view;
    }

    void detach() {
        QMutexLocker lock(&m_mutex);
        m_view = nullptr;
    }

private:
    mutable QMutex m_mutex;
    ExecutionDashboardView *m_view;
};

// The engine's failure handler: the prompt is shown on the UI thread while the worker waits for the
// answer. Unlike a blocking call into the UI thread, the wait can be ended from the UI thread itself
// (abandon), even while the prompt is open in its own event loop, so leaving the program never hangs on it.
class ExecutionDashboardView::PromptHandler : public ErrorResolutionHandler,
                                              public std::enable_shared_from_this<PromptHandler> {
public:
    ErrorResolution resolveError(const FailedObjectEntry &entry) override {
        std::unique_lock lock(m_mutex);
        QCoreApplication *app = QCoreApplication::instance();
        if (m_abandoned || !app || QCoreApplication::closingDown()) {
            return ErrorResolution::CANCEL;
        }
        const quint64 ticket = ++m_ticket;
        m_answer.reset();
        std::shared_ptr<PromptHandler> self = shared_from_this();
        QMetaObject::invokeMethod(
            app, [self, entry, ticket] { self->askOnUiThread(entry, ticket); }, Qt::QueuedConnection);
        m_cv.wait(lock, [this] { return m_answer.has_value() || m_abandoned; });
        return m_abandoned ? ErrorResolution::CANCEL : *m_answer;
    }

    // Every waiting and later question is answered CANCEL. True when a prompt was open on screen.
    bool abandon() {
        bool open = false;
        {
            std::lock_guard lock(m_mutex);
            m_abandoned = true;
            open = m_open;
        }
        m_cv.notify_all();
        return open;
    }

private:
    void askOnUiThread(const FailedObjectEntry &entry, quint64 ticket) {
        {
            std::lock_guard lock(m_mutex);
            if (m_abandoned || ticket != m_ticket || m_answer) {
                return;
            }
            m_open = true;
        }
        ErrorResolution answer = ErrorResolution::CANCEL;
        try {
            answer = DialogHelper::showErrorResolutionDialog(entry);
        } catch (const std::exception &e) {
            qCWarning(logApp).noquote() << "Error prompt failed, cancelling:" << e.what();
        }
        {
            std::lock_guard lock(m_mutex);
            m_open = false;
            if (ticket == m_ticket && !m_answer) {
                m_answer = answer;
            }
        }
        m_cv.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    quint64 m_ticket = 0;
    std::optional<ErrorResolution> m_answer;
    bool m_abandoned = false;
    bool m_open = false;
};

ExecutionDashboardView::ExecutionDashboardView(const ConnectionSource &connection,
                                               const SchemaSelectionSource &schema, const RuleSource &rules,
                                               QWidget *parent)
    : QWidget(parent), m_connection(connection), m_schema(schema), m_rules(rules) {
    setObjectName(QStringLiteral("executionDashboardView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    column->addWidget(buildStatsRow());
    column->addWidget(buildProgressCard());
    column->addWidget(buildControlRow());
    column->addWidget(buildLogCard(), 1);
    resetDashboard();
}

ExecutionDashboardView::~ExecutionDashboardView() {
    // No event loop inside a destructor: a worker that does not end at once is left to end on its own.
    if (m_channel) {
        m_channel->detach();
    }
    if (m_engine) {
        m_engine->cancel();
    }
    if (m_prompts) {
        m_prompts->abandon();
    }
    releaseWorker(CLOSE_WAIT_MS);
}

QWidget *ExecutionDashboardView::buildStatsRow() {
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    QFrame *scope = makeCard(row, QStringLiteral("strategyCard"));
    auto *scopeColumn = new QVBoxLayout(scope);
    scopeColumn->setContentsMargins(14, 10, 14, 12);
    scopeColumn->setSpacing(8);
    scopeColumn->addWidget(cardTitle(scope, QStringLiteral("dash.stat.strategy_scope")));
    m_badges = new QWidget(scope);
    m_badges->setObjectName(QStringLiteral("scopeBadges"));
    m_badgeFlow = new FlowLayout(m_badges, 6);
    scopeColumn->addWidget(m_badges);
    scopeColumn->addStretch(1);
    layout->addWidget(scope, 1);

    QFrame *active = makeCard(row, QStringLiteral("activeItemCard"));
    auto *activeColumn = new QVBoxLayout(active);
    activeColumn->setContentsMargins(14, 10, 14, 12);
    activeColumn->setSpacing(8);
    activeColumn->addWidget(cardTitle(active, QStringLiteral("dash.stat.active_item")));
    m_currentItem = new QLabel(active);
    m_currentItem->setObjectName(QStringLiteral("currentItem"));
    m_currentItem->setTextFormat(Qt::PlainText);
    m_currentItem->setWordWrap(true);
    m_currentItem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    StyleClass::add(m_currentItem, {QStringLiteral("technical-mono"), QStringLiteral("text-bold")});
    activeColumn->addWidget(m_currentItem);
    activeColumn->addStretch(1);
    layout->addWidget(active, 1);

    QFrame *total = makeCard(row, QStringLiteral("totalRowsCard"));
    total->setMinimumWidth(140);
    total->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto *totalColumn = new QVBoxLayout(total);
    totalColumn->setContentsMargins(14, 10, 14, 12);
    totalColumn->setSpacing(8);
    totalColumn->addWidget(cardTitle(total, QStringLiteral("dash.stat.total_rows")));
    m_counter = new QLabel(total);
    m_counter->setObjectName(QStringLiteral("rowCounter"));
    m_counter->setTextFormat(Qt::PlainText);
    StyleClass::add(m_counter, {QStringLiteral("technical-mono"), QStringLiteral("success"),
                                QStringLiteral("dash-counter")});
    totalColumn->addWidget(m_counter);
    totalColumn->addStretch(1);
    layout->addWidget(total);
    return row;
}

QWidget *ExecutionDashboardView::buildProgressCard() {
    QFrame *card = makeCard(this, QStringLiteral("progressCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 14);
    column->setSpacing(8);

    auto *overallRow = new QHBoxLayout;
    auto *overallTitle = new QLabel(card);
    TextBinding::text(overallTitle, QStringLiteral("dash.overall.progress"));
    StyleClass::add(overallTitle, QStringLiteral("text-bold"));
    m_overallLabel = new QLabel(card);
    m_overallLabel->setObjectName(QStringLiteral("overallLabel"));
    m_overallLabel->setTextFormat(Qt::PlainText);
    StyleClass::add(m_overallLabel, QStringLiteral("technical-mono"));
    overallRow->addWidget(overallTitle);
    overallRow->addStretch(1);
    overallRow->addWidget(m_overallLabel);
    column->addLayout(overallRow);
    m_overallBar = makeBar(card, QStringLiteral("overallBar"));
    column->addWidget(m_overallBar);
    column->addSpacing(4);

    auto *itemRow = new QHBoxLayout;
    m_itemTitle = new QLabel(card);
    m_itemTitle->setObjectName(QStringLiteral("itemTitle"));
    m_itemTitle->setTextFormat(Qt::PlainText);
    StyleClass::add(m_itemTitle, QStringLiteral("text-bold"));
    m_itemLabel = new QLabel(card);
    m_itemLabel->setObjectName(QStringLiteral("itemLabel"));
    m_itemLabel->setTextFormat(Qt::PlainText);
    StyleClass::add(m_itemLabel, QStringLiteral("technical-mono"));
    itemRow->addWidget(m_itemTitle);
    itemRow->addStretch(1);
    itemRow->addWidget(m_itemLabel);
    column->addLayout(itemRow);
    m_itemBar = makeBar(card, QStringLiteral("itemBar"));
    StyleClass::add(m_itemBar, QStringLiteral("dash-item-bar"));
    column->addWidget(m_itemBar);
    return card;
}

QWidget *ExecutionDashboardView::buildControlRow() {
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const auto button = [row](const QString &name, const QString &key, const QStringList &classes) {
        auto *b = new QPushButton(row);
        b->setObjectName(name);
        TextBinding::text(b, key);
        StyleClass::add(b, classes);
        return b;
    };
    m_start = button(QStringLiteral("startButton"), QStringLiteral("dash.btn.start"), {QStringLiteral("success")});
    m_pause = button(QStringLiteral("pauseButton"), QStringLiteral("dash.btn.pause"), {QStringLiteral("warning")});
    m_resume = button(QStringLiteral("resumeButton"), QStringLiteral("dash.btn.resume"), {QStringLiteral("success")});
    m_cancel = button(QStringLiteral("cancelButton"), QStringLiteral("dash.btn.cancel"), {QStringLiteral("danger")});
    auto *clear = button(QStringLiteral("clearLogButton"), QStringLiteral("dash.btn.clear_log"),
                         {QStringLiteral("button-outlined")});
    connect(m_start, &QPushButton::clicked, this, [this] { start(); });
    connect(m_pause, &QPushButton::clicked, this, [this] { pause(); });
    connect(m_resume, &QPushButton::clicked, this, [this] { resume(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { requestCancel(); });
    connect(clear, &QPushButton::clicked, this, [this] { clearLog(); });
    layout->addWidget(m_start);
    layout->addWidget(m_pause);
    layout->addWidget(m_resume);
    layout->addWidget(m_cancel);
    auto *separator = new QFrame(row);
    separator->setFrameShape(QFrame::VLine);
    separator->setFixedWidth(1);
    StyleClass::add(separator, QStringLiteral("separator"));
    layout->addWidget(separator);
    layout->addWidget(clear);
    layout->addStretch(1);
    auto *help = StepHelpButton::create(row, QStringLiteral("dashboardHelpButton"), [this] {
        if (m_onHelp) m_onHelp();
    });
    layout->addWidget(help);
    return row;
}

QWidget *ExecutionDashboardView::buildLogCard() {
    QFrame *card = makeCard(this, QStringLiteral("logCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 10, 14, 14);
    column->setSpacing(8);
    auto *title = new QLabel(card);
    TextBinding::text(title, QStringLiteral("dash.log.title"));
    StyleClass::add(title, QStringLiteral("text-bold"));
    column->addWidget(title);
    m_log = new QPlainTextEdit(card);
    m_log->setObjectName(QStringLiteral("executionLog"));
    m_log->setReadOnly(true);
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_log->setMinimumHeight(80);
    StyleClass::add(m_log, QStringLiteral("console-flow"));
    column->addWidget(m_log, 1);
    return card;
}

QLabel *ExecutionDashboardView::addBadge(const QString &text, const QString &styleClass) {
    auto *badge = new QLabel(text, m_badges);
    badge->setTextFormat(Qt::PlainText);
    StyleClass::add(badge, {QStringLiteral("status-badge"), QStringLiteral("dash-badge"), styleClass});
    m_badgeFlow->addWidget(badge);
    return badge;
}

void ExecutionDashboardView::refreshConfigurationSummary() {
    m_badgeFlow->clear();
    const ConflictMode mode = m_schema.getConflictMode();
    QString modeClass = QStringLiteral("accent");
    if (mode == ConflictMode::DROP_AND_RECREATE) {
        modeClass = QStringLiteral("danger");
    } else if (mode == ConflictMode::TRUNCATE_ONLY) {
        modeClass = QStringLiteral("warning");
    }
    addBadge(mode.getDescription(), modeClass);
    if (m_connection.getTargetConfig().getDatabaseType() == DatabaseType::ORACLE) {
        addBadge(m_schema.getVarcharSemantics().getLabel(), QStringLiteral("neutral"));
    }
    const auto counted = [](const QString &key, qsizetype count) {
        return I18n::get(key) + QStringLiteral(" (%1)").arg(count);
    };
    // A kind that was never listed is copied whole, so it has no count to show.
    const auto objects = [&counted](const QString &key, const std::optional<QStringList> &list) {
        return list ? counted(key, list->size())
                    : I18n::get(QStringLiteral("dash.scope.all_unfetched"), {I18n::get(key)});
    };
    const QString grey = QStringLiteral("text-muted");
    if (m_schema.isCopyStructure()) {
        addBadge(I18n::get(QStringLiteral("dash.scope.structure")), grey);
    }
    if (m_schema.isCopyData()) {
        addBadge(counted(QStringLiteral("dash.scope.data"), m_schema.getSelectedTables().size()), grey);
    }
    if (m_schema.isCopyViews()) {
        addBadge(objects(QStringLiteral("dash.scope.views"), m_schema.getSelectedViews()), grey);
    }
    if (m_schema.isCopySequences()) {
        addBadge(objects(QStringLiteral("dash.scope.sequences"), m_schema.getSelectedSequences()), grey);
    }
    if (m_schema.isCopyTriggers()) {
        addBadge(objects(QStringLiteral("dash.scope.triggers"), m_schema.getSelectedTriggers()), grey);
    }
    if (m_schema.isCopyRoutines()) {
        addBadge(objects(QStringLiteral("dash.scope.routines"), m_schema.getSelectedRoutines()), grey);
    }
    m_badges->updateGeometry();
}

QStringList ExecutionDashboardView::badgeTexts() const {
    QStringList texts;
    for (int i = 0; i < m_badgeFlow->count(); ++i) {
        if (auto *label = qobject_cast<QLabel *>(m_badgeFlow->itemAt(i)->widget())) {
            texts.append(label->text());
        }
    }
    return texts;
}

void ExecutionDashboardView::resetDashboard() {
    setRunningButtons(false);
    m_counter->setText(QStringLiteral("0"));
    setFraction(m_overallBar, 0);
    m_overallLabel->setText(QStringLiteral("0% (0 / 0)"));
    setFraction(m_itemBar, 0);
    m_itemLabel->setText(QStringLiteral("0"));
    TextBinding::text(m_itemTitle, QStringLiteral("dash.table.progress"));
    m_log->clear();
    TextBinding::text(m_currentItem, QStringLiteral("dash.status.not_started"));
    refreshConfigurationSummary();
}

void ExecutionDashboardView::setProfileSuppliers(ProfileSupplier profileSupplier, FileSupplier fileSupplier) {
    m_profileSupplier = std::move(profileSupplier);
    m_fileSupplier = std::move(fileSupplier);
}

void ExecutionDashboardView::setRunningButtons(bool running) {
    m_start->setEnabled(!running);
    m_pause->setEnabled(running);
    m_resume->setEnabled(false);
    m_cancel->setEnabled(running);
}

void ExecutionDashboardView::start() {
    if (m_runLive) {
        return; // the current run has not sent its final event yet
    }
    refreshConfigurationSummary();
    const QList<TableMetadata> tables = m_schema.getSelectedTables();
    const bool anyObjectKind = m_schema.isCopyViews() || m_schema.isCopySequences() || m_schema.isCopyTriggers() ||
                               m_schema.isCopyRoutines();
    const auto scope = TaskAssembler::checkScope(m_schema.isCopyStructure(), m_schema.isCopyData(), anyObjectKind,
                                                 static_cast<int>(tables.size()));
    if (scope != TaskAssembler::Scope::Ready) {
        const QString key = scope == TaskAssembler::Scope::TablesMissing ? QStringLiteral("dash.alert.select_tables")
                                                                         : QStringLiteral("wizard.val.no_scope_selected");
        QMessageBox *alert = DialogHelper::createAlert(DialogHelper::Kind::Warning, I18n::get(key), window());
        alert->setObjectName(QStringLiteral("scopeAlert"));
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->open(); // shown without waiting
        return;
    }

    TaskAssembler::Inputs inputs;
    inputs.sourceConfig = m_connection.getSourceConfig();
    inputs.targetConfig = m_connection.getTargetConfig();
    inputs.conflictMode = m_schema.getConflictMode();
    inputs.rowErrorMode = m_schema.getRowErrorMode();
    inputs.jobs = m_schema.getJobs();
    inputs.varcharSemantics = m_schema.getVarcharSemantics();
    inputs.selectedTables = tables;
    inputs.ruleProfile = std::make_shared<FilterRuleProfile>(m_rules.buildProfileFromUI());
    inputs.copyStructure = m_schema.isCopyStructure();
    inputs.copyData = m_schema.isCopyData();
    inputs.copyViews = m_schema.isCopyViews();
    inputs.copySequences = m_schema.isCopySequences();
    inputs.copyTriggers = m_schema.isCopyTriggers();
    inputs.copyRoutines = m_schema.isCopyRoutines();
    inputs.selectedViews = m_schema.getSelectedViews();
    inputs.selectedSequences = m_schema.getSelectedSequences();
    inputs.selectedTriggers = m_schema.getSelectedTriggers();
    inputs.selectedRoutines = m_schema.getSelectedRoutines();
    if (m_profileSupplier) {
        inputs.originProfile = m_profileSupplier();
    }
    if (m_fileSupplier) {
        inputs.originProfileFile = m_fileSupplier();
    }
    if (m_dryRunCounts) {
        inputs.knownRowCounts = m_dryRunCounts();
    }
    const auto task = std::make_shared<CopyTaskConfig>(TaskAssembler::build(inputs));

    unbindText(m_currentItem);
    m_runLive = true;
    setRunningButtons(true);
    m_counter->setText(QStringLiteral("0"));
    setFraction(m_overallBar, 0);
    setFraction(m_itemBar, 0);

    appendLog(QStringLiteral("=================== Starting Database Replication ==================="));
    appendLog(QStringLiteral("Selected tables: %1 tables").arg(tables.size()));
    appendLog(QStringLiteral("Target conflict mode: ") + task->getConflictMode().getDescription());
    appendLog(QStringLiteral("Oracle Varchar Semantics: ") + task->getVarcharSemantics().getLabel());
    m_runClock.start();

    // The previous run's worker has sent its final event and is ending; it must be gone before its
    // thread object is replaced.
    releaseWorker(PREVIOUS_WORKER_WAIT_MS);
    if (m_channel) {
        m_channel->detach();
    }
    m_channel = std::make_shared<RunChannel>(this);
    m_prompts = std::make_shared<PromptHandler>();
    std::shared_ptr<RunChannel> channel = m_channel;
    m_task.reset();
    try {
        std::unique_ptr<CopyEngine> engine = CopyEngineFactory::createEngine(
            task.get(), [channel](const CopyProgressEvent &event) { channel->post(channel, event); }, m_prompts);
        // The task must live as long as the engine that reads it.
        m_engine = std::shared_ptr<CopyEngine>(engine.release(), [task](CopyEngine *e) { delete e; });
        m_task = task;
        m_thread = CopyEngineWorker::start(m_engine);
    } catch (const std::exception &e) {
        // The factory refuses only a task it cannot run at all; the run ends here as a failed one.
        qCWarning(logApp).noquote() << "Could not start the copy run:" << e.what();
        handleEvent(CopyProgressEvent(CopyProgressEvent::EventType::FAILED, QString(), 0, 0, 0, 0, 0,
                                      QStringLiteral("Could not start the copy run: ") +
                                          QString::fromUtf8(e.what()),
                                      std::current_exception()));
    }
}

void ExecutionDashboardView::pause() {
    if (!m_engine) {
        return;
    }
    m_engine->setPaused(true);
    m_pause->setEnabled(false);
    m_resume->setEnabled(true);
    appendLog(QStringLiteral("Replication process paused."));
}

void ExecutionDashboardView::resume() {
    if (!m_engine) {
        return;
    }
    m_engine->setPaused(false);
    m_pause->setEnabled(true);
    m_resume->setEnabled(false);
    appendLog(QStringLiteral("Replication process resumed."));
}

void ExecutionDashboardView::requestCancel() {
    if (!m_engine) {
        return;
    }
    std::unique_ptr<QMessageBox> box(DialogHelper::createAlert(
        DialogHelper::Kind::Confirmation, I18n::get(QStringLiteral("dialog.cancel.title")), std::nullopt,
        I18n::get(QStringLiteral("dialog.cancel.exec.confirm")), window()));
    box->setObjectName(QStringLiteral("cancelRunConfirmation"));
    box->setStandardButtons(QMessageBox::NoButton);
    QPushButton *yes = box->addButton(I18n::get(QStringLiteral("dialog.confirm.yes")), QMessageBox::YesRole);
    QPushButton *no = box->addButton(I18n::get(QStringLiteral("dialog.confirm.no")), QMessageBox::NoRole);
    yes->setObjectName(QStringLiteral("yesButton"));
    no->setObjectName(QStringLiteral("noButton"));
    box->setDefaultButton(no);
    box->setEscapeButton(no);
    DialogHelper::styleAlert(box.get());
    UiSeams::execDialog(*box);
    if (box->clickedButton() != yes || !m_engine) {
        return;
    }
    m_engine->cancel();
    appendLog(QStringLiteral("Cancelling replication process..."));
}

void ExecutionDashboardView::clearLog() { m_log->clear(); }

QString ExecutionDashboardView::logText() const { return m_log->toPlainText(); }

bool ExecutionDashboardView::isRunning() const { return m_thread && m_thread->isRunning(); }

bool ExecutionDashboardView::cancelAndWait(int timeoutMs) {
    if (!m_thread) {
        return true;
    }
    if (m_channel) {
        m_channel->detach();
    }
    if (m_engine) {
        m_engine->cancel();
    }
    if (m_prompts && m_prompts->abandon()) {
        // The prompt is open in its own event loop further down this thread's stack: close it, so that
        // loop ends once control returns to it.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (box && box->isVisible() && box->findChild<QPushButton *>(QStringLiteral("ignoreAllButton"))) {
                box->reject();
            }
        }
    }
    // The run may still need the UI thread on its way out (the credential store's jobs while the rerun
    // profile is saved), so the wait keeps serving this thread's events instead of blocking it.
    QEventLoop loop;
    connect(m_thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(std::max(0, timeoutMs), &loop, &QEventLoop::quit);
    if (!m_thread->isFinished()) {
        loop.exec();
    }
    const bool ended = m_thread->wait(QDeadlineTimer(m_thread->isFinished() ? 1000 : 0));
    m_runLive = false;
    setRunningButtons(false);
    return ended;
}

void ExecutionDashboardView::releaseWorker(int waitMs) {
    if (!m_thread) {
        return;
    }
    if (m_thread->wait(QDeadlineTimer(std::max(0, waitMs)))) {
        m_thread.reset();
        return;
    }
    // Still running (a cancelled statement the server has not given up yet): the thread owns the engine
    // through its task and deletes itself once it ends.
    QThread *thread = m_thread.release();
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    if (thread->isFinished()) {
        delete thread;
    }
}

void ExecutionDashboardView::appendLog(const QString &text) {
    const QString line =
        QLatin1Char('[') + QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("] ") + text;
    QScrollBar *scroll = m_log->verticalScrollBar();
    const bool atEnd = scroll->value() >= scroll->maximum() - 2;
    QTextCursor cursor(m_log->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(line + QLatin1Char('\n'));
    if (atEnd) {
        scroll->setValue(scroll->maximum());
    }
    ConsoleLogger::log(RunMessageLevel::of(text), QStringLiteral("[Copy] ") + text);
    qCInfo(logApp).noquote() << "[Copy]" << text;
}

void ExecutionDashboardView::handleEvent(const CopyProgressEvent &event) {
    using Type = CopyProgressEvent::EventType;
    if (!event.getMessage().isEmpty()) {
        appendLog(event.getMessage());
    }

    if (!event.getCurrentAction().isEmpty()) {
        m_currentItem->setText(event.getCurrentAction());
    } else if (!event.getCurrentTable().isEmpty()) {
        m_currentItem->setText(QStringLiteral("%1 (%2/%3)")
                                   .arg(event.getCurrentTable())
                                   .arg(event.getCurrentTableIndex())
                                   .arg(event.getTotalTables()));
    }

    if (event.getOverallProgress() >= 0 && event.getOutcome() && event.getOutcome()->tablesTotal > 0) {
        // The end of the run: what share of its steps, and how many of its tables, were done.
        const CopyRunOutcome &outcome = *event.getOutcome();
        setFraction(m_overallBar, std::min(event.getOverallProgress(), 1.0));
        m_overallLabel->setText(QStringLiteral("%1% (%2 / %3 tables done)")
                                    .arg(percent(event.getOverallProgress() * 100))
                                    .arg(outcome.tablesDone)
                                    .arg(outcome.tablesTotal));
    } else if (event.getOverallProgress() >= 0) {
        setFraction(m_overallBar, std::min(event.getOverallProgress(), 1.0));
        m_overallLabel->setText(percent(event.getOverallProgress() * 100) + QLatin1Char('%'));
    } else if (event.getTotalTables() > 0) {
        const double fraction = static_cast<double>(event.getCurrentTableIndex()) / event.getTotalTables();
        setFraction(m_overallBar, fraction);
        m_overallLabel->setText(QStringLiteral("%1% (%2 / %3 tables)")
                                    .arg(percent(fraction * 100))
                                    .arg(event.getCurrentTableIndex())
                                    .arg(event.getTotalTables()));
    }

    updateItemProgress(event);

    if (event.getType() != Type::LOG_MESSAGE) {
        m_counter->setText(grouped(event.getOverallCopiedRows()));
    }
    if (event.getType() == Type::COMPLETED || event.getType() == Type::FAILED) {
        finishRun(event);
    }
}

void ExecutionDashboardView::updateItemProgress(const CopyProgressEvent &event) {
    using Type = CopyProgressEvent::EventType;
    switch (event.getType()) {
    case Type::TABLE_STARTED:
    case Type::TABLE_PROGRESS:
    case Type::TABLE_COMPLETED: {
        unbindText(m_itemTitle);
        m_itemTitle->setText(I18n::get(QStringLiteral("dash.progress.table_data")));
        const qint64 copied = event.getCurrentTableCopiedRows();
        const qint64 total = event.getCurrentTableTotalRows();
        if (total > 0) {
            const double fraction = static_cast<double>(copied) / static_cast<double>(total);
            setFraction(m_itemBar, std::min(fraction, 1.0));
            m_itemLabel->setText(QStringLiteral("%1 / %2 rows (%3%)")
                                     .arg(grouped(copied), grouped(total), percent(fraction * 100)));
        } else if (copied > 0) {
            setIndeterminate(m_itemBar);
            m_itemLabel->setText(grouped(copied) + QStringLiteral(" rows"));
        } else {
            setFraction(m_itemBar, 0);
            m_itemLabel->setText(QStringLiteral("0 rows"));
        }
        break;
    }
    case Type::SCHEMA_STEP: {
        unbindText(m_itemTitle);
        m_itemTitle->setText(I18n::get(QStringLiteral("dash.progress.table_ddl")));
        const int index = event.getCurrentTableIndex();
        const int total = event.getTotalTables();
        if (total > 0) {
            const double fraction = static_cast<double>(index) / total;
            setFraction(m_itemBar, std::min(fraction, 1.0));
            m_itemLabel->setText(
                QStringLiteral("%1 / %2 tables (%3%)").arg(index).arg(total).arg(percent(fraction * 100)));
        } else {
            setIndeterminate(m_itemBar);
            m_itemLabel->setText(QStringLiteral("%1 tables").arg(index));
        }
        break;
    }
    case Type::OBJECTS_STEP: {
        const QString action = event.getCurrentAction().toLower();
        QString key = QStringLiteral("dash.progress.objects");
        if (action.contains(QLatin1String("view"))) {
            key = QStringLiteral("dash.progress.views");
        } else if (action.contains(QLatin1String("sequence"))) {
            key = QStringLiteral("dash.progress.sequences");
        } else if (action.contains(QLatin1String("trigger"))) {
            key = QStringLiteral("dash.progress.triggers");
        } else if (action.contains(QLatin1String("routine")) || action.contains(QLatin1String("procedure")) ||
                   action.contains(QLatin1String("function"))) {
            key = QStringLiteral("dash.progress.routines");
        }
        unbindText(m_itemTitle);
        m_itemTitle->setText(I18n::get(key));
        const int index = event.getCurrentTableIndex();
        const int total = event.getTotalTables();
        if (total > 0) {
            const double fraction = static_cast<double>(index) / total;
            setFraction(m_itemBar, std::min(fraction, 1.0));
            m_itemLabel->setText(QStringLiteral("%1 / %2 (%3%)").arg(index).arg(total).arg(percent(fraction * 100)));
        } else {
            setIndeterminate(m_itemBar);
            m_itemLabel->setText(QString::number(index));
        }
        break;
    }
    default:
        break;
    }
}

void ExecutionDashboardView::finishRun(const CopyProgressEvent &event) {
    m_runLive = false;
    setRunningButtons(false);
    ExecutionSummaryData summary;
    summary.success = event.getType() == CopyProgressEvent::EventType::COMPLETED && event.getFailedObjects().isEmpty();
    summary.totalRows = event.getOverallCopiedRows();
    summary.processedTables = event.getCurrentTableIndex();
    summary.totalTables = event.getTotalTables();
    // The engine's own count of what the run did, so the ending step, the report and the console agree.
    summary.outcome = event.getOutcome();
    if (summary.outcome) {
        summary.success = summary.success && summary.outcome->isSuccess();
        summary.totalRows = summary.outcome->rowsCopied;
        summary.processedTables = summary.outcome->tablesDone;
        summary.totalTables = summary.outcome->tablesTotal;
    }
    summary.duration = m_runClock.isValid() ? std::chrono::milliseconds(m_runClock.elapsed())
                                            : std::chrono::milliseconds(0);
    summary.message = event.getMessage();
    summary.fullLog = m_log->toPlainText();
    if (m_engine) {
        summary.failedObjects = m_engine->getFailedObjects();
        summary.rerunProfileFile = m_engine->getAutoSavedRerunProfileFile();
        summary.errorReportFile = m_engine->getAutoSavedErrorReportFile();
        summary.foreignKeyOrphans = m_engine->getForeignKeyOrphans();
        summary.task = m_task;
    }
    if (summary.failedObjects.isEmpty()) {
        summary.failedObjects = event.getFailedObjects();
    }
    if (m_profileSupplier) {
        summary.originProfile = m_profileSupplier();
    }
    if (m_onFinished) {
        m_onFinished(summary);
    }
}

} // namespace palvorenth::ui
