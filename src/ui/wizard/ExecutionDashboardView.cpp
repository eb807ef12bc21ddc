/*
 * Builds the page on which a copy run is started, watched, paused and cancelled, and turns the
 * run's events into figures. start() gathers the settings from the connection, schema and rule
 * sources into one task and hands it to a RunSession whose event sink is handleEvent. An event
 * then passes through the log, the table model, the labels and the bars, and a COMPLETED or FAILED
 * one ends in finishRun, which gives a summary to the finished callback. m_runLive holds from
 * start() until that final event or cancelAndWait, while m_session stays until the next start or
 * reset. setRunState keeps the badge, the model's flags and the ticker in step.
 */
#include "ui/wizard/ExecutionDashboardView.h"

#include "database/common/dialect/DatabaseDialectFactory.h"
#include "engine/RunMessageLevel.h"
#include "engine/TaskAssembler.h"
#include "engine/session/RunExpectedRows.h"
#include "engine/session/RunSession.h"
#include "i18n/I18n.h"
#include "logging/ConsoleLogger.h"
#include "logging/Log.h"
#include "ui/dialogs/SafeConfirmation.h"
#include "ui/i18n/TextBinding.h"
#include "ui/style/StyleClass.h"
#include "ui/util/DialogHelper.h"
#include "ui/util/UiSeams.h"
#include "ui/widgets/FlowLayout.h"
#include "ui/widgets/GlyphButton.h"
#include "ui/widgets/StepHelpButton.h"
#include "ui/wizard/RunTableModel.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTextCursor>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace palvorenth::ui {

namespace {

// Bars work in thousandths, so that a fraction shows without visible steps.
constexpr int BAR_SCALE = 1000;
// How long Start waits for the previous run's worker, which has already sent its final event.
constexpr int PREVIOUS_WORKER_WAIT_MS = 5000;
// How long closing the view waits for a cancelled run before leaving it to end on its own.
constexpr int CLOSE_WAIT_MS = 3000;
// How often the rows in progress, the rate and the time left are brought up to date between events.
constexpr int TICK_MS = 1000;

// The locale is fixed, so the separators stay the same in whatever language the page is shown:
// 1234567 gives "1,234,567".
QString grouped(qint64 value) {
    return QLocale(QLocale::English).toString(value);
}

// One decimal and no percent sign, which the caller or its text adds: 45.678 gives "45.7".
QString percent(double value) {
    return QString::asprintf("%.1f", value);
}

// The clamp keeps a share above 1 or below 0 inside the bar, and the added 0.5 rounds to the
// nearest thousandth: 0.3337 becomes 333.7, then 334. Setting the range again also ends the busy
// state that setIndeterminate leaves.
void setFraction(QProgressBar *bar, double fraction) {
    bar->setRange(0, BAR_SCALE);
    bar->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * BAR_SCALE + 0.5));
}

// Qt draws a bar whose minimum and maximum are both 0 as busy. The next setFraction must put the
// range back, and does.
void setIndeterminate(QProgressBar *bar) {
    bar->setRange(0, 0);
}

// Goes through setFraction so that the bar has the range in thousandths from the start, not Qt's
// own 0 to 100. The text is off because labels beside the bars carry the figures.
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

// The title is bound to its key rather than set once, so it follows a language change.
QLabel *cardTitle(QWidget *parent, const QString &key) {
    auto *title = new QLabel(parent);
    TextBinding::text(title, key);
    StyleClass::add(title, {QStringLiteral("text-muted"), QStringLiteral("dash-card-title")});
    return title;
}

// A label that showed a bundle text and now shows texts of its own must stop following language changes,
// or the next switch would put the bundle text back.
void unbindText(QObject *owner) {
    // Looks among the direct children and for this one name, so bindings of nested widgets and
    // those kept under other names stay.
    const auto bindings =
        owner->findChildren<StringBinding *>(QStringLiteral("textBinding:text"), Qt::FindDirectChildrenOnly);
    // Deleted at once rather than later, so that no language change can come in between and write
    // the bundle text again. The list is separate from the owner's children, so deleting while
    // looping over it does no harm.
    for (StringBinding *binding : bindings) {
        delete binding;
    }
}

} // namespace

// Builds the widgets first and fills them last. The order of the build calls matters, since later
// steps use pointers that earlier ones set.
ExecutionDashboardView::ExecutionDashboardView(const ConnectionSource &connection, const SchemaSelectionSource &schema,
                                               const RuleSource &rules, QWidget *parent)
    : QWidget(parent), m_connection(connection), m_schema(schema), m_rules(rules) {
    setObjectName(QStringLiteral("executionDashboardView"));
    // The page scrolls rather than squeezing its cards when the step is short (a small window, the console).
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("dashboardScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StyleClass::add(scroll, QStringLiteral("transparent"));
    outer->addWidget(scroll);
    auto *page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("dashboardPage"));
    scroll->setWidget(page);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    // buildProgressCard must run before buildControlRow, which takes the run state label out of
    // the card and puts it into its own row.
    column->addWidget(buildStatsRow());
    column->addWidget(buildProgressCard());
    column->addWidget(buildControlRow());
    // The tables are what a DBA watches; the log below says one line per step and may be made smaller.
    auto *split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("dashboardSplit"));
    split->setChildrenCollapsible(false);
    split->addWidget(buildTablesCard());
    split->addWidget(buildLogCard());
    // Spare height is shared about three to two in favour of the tables. Neither part can be
    // dragged down to nothing, as collapsing is off.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    column->addWidget(split, 1);
    // Created stopped: setRunState starts it when the page leaves IDLE and stops it when the page
    // returns there.
    m_ticker = new QTimer(this);
    m_ticker->setInterval(TICK_MS);
    connect(m_ticker, &QTimer::timeout, this, [this] {
        m_tableModel->refreshRunning();
        updateRateLine();
    });
    // Comes last because it writes to the bars, the labels, the log, the model and the ticker made
    // above.
    resetDashboard();
}

ExecutionDashboardView::~ExecutionDashboardView() {
    // No event loop inside a destructor: a worker that does not end at once is left to end on its own.
    if (m_session) {
        // Detached before the cancel, so that what the ending run still sends does not reach a
        // view that is being destroyed. The release then waits for at most CLOSE_WAIT_MS.
        m_session->detach();
        m_session->cancel();
        m_session->release(CLOSE_WAIT_MS);
    }
}

QWidget *ExecutionDashboardView::buildStatsRow() {
    // What the run will do, in one strip: the title beside its badges, so that the run's tables keep the room.
    QFrame *scope = makeCard(this, QStringLiteral("strategyCard"));
    auto *row = new QHBoxLayout(scope);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(12);
    QLabel *title = cardTitle(scope, QStringLiteral("dash.stat.strategy_scope"));
    title->setMinimumHeight(26);
    // Aligned to the top so that the title stays beside the first line of badges when these wrap
    // onto more lines.
    row->addWidget(title, 0, Qt::AlignTop);
    m_badges = new QWidget(scope);
    // The container is filled by refreshConfigurationSummary, which empties and rebuilds it;
    // nothing is added to it here.
    m_badges->setObjectName(QStringLiteral("scopeBadges"));
    m_badgeFlow = new FlowLayout(m_badges, 6);
    row->addWidget(m_badges, 1);
    return scope;
}

// The labels are children of the card, but the returned layout has no parent until the caller adds
// it to a layout of its own, which then takes it over.
QLayout *ExecutionDashboardView::buildTotalRows(QWidget *card) {
    // A layout, not a widget of its own: it takes the card's background.
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(cardTitle(card, QStringLiteral("dash.stat.total_rows")), 0, Qt::AlignRight);
    m_counter = new QLabel(card);
    m_counter->setObjectName(QStringLiteral("rowCounter"));
    m_counter->setTextFormat(Qt::PlainText);
    // The fixed minimum keeps the bars beside it from shifting as the count gains digits, until
    // the number outgrows this width.
    m_counter->setMinimumWidth(140);
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StyleClass::add(m_counter,
                    {QStringLiteral("technical-mono"), QStringLiteral("success"), QStringLiteral("dash-counter")});
    column->addWidget(m_counter);
    column->addStretch(1);
    return column;
}

QWidget *ExecutionDashboardView::buildProgressCard() {
    QFrame *card = makeCard(this, QStringLiteral("progressCard"));
    // The bars on the left; the run's copied rows, its main figure, on the right.
    auto *sides = new QHBoxLayout(card);
    sides->setContentsMargins(14, 10, 14, 12);
    sides->setSpacing(16);
    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    sides->addLayout(column, 1);
    auto *separator = new QFrame(card);
    separator->setFrameShape(QFrame::VLine);
    separator->setFixedWidth(1);
    StyleClass::add(separator, QStringLiteral("separator"));
    sides->addWidget(separator);
    sides->addLayout(buildTotalRows(card));

    auto *overallRow = new QHBoxLayout;
    auto *overallTitle = new QLabel(card);
    TextBinding::text(overallTitle, QStringLiteral("dash.overall.progress"));
    StyleClass::add(overallTitle, QStringLiteral("text-bold"));
    m_overallLabel = new QLabel(card);
    m_overallLabel->setObjectName(QStringLiteral("overallLabel"));
    m_overallLabel->setTextFormat(Qt::PlainText);
    StyleClass::add(m_overallLabel, QStringLiteral("technical-mono"));
    // Paused and cancelling are said beside the buttons, where the eye is (and where the row has room for
    // the longer texts), not only by the buttons' states.
    m_runStateLabel = new QLabel(card);
    m_runStateLabel->setObjectName(QStringLiteral("runState"));
    StyleClass::add(m_runStateLabel, {QStringLiteral("status-badge"), QStringLiteral("dash-badge")});
    // Hidden until setRunState shows it for PAUSED or CANCELLING. It is added to no layout here,
    // since buildControlRow takes it over.
    m_runStateLabel->hide();
    // How fast the run goes and how long it has left, beside its fraction.
    m_rateLabel = new QLabel(card);
    m_rateLabel->setObjectName(QStringLiteral("rateLabel"));
    m_rateLabel->setTextFormat(Qt::PlainText);
    m_rateLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StyleClass::add(m_rateLabel, {QStringLiteral("technical-mono"), QStringLiteral("text-muted")});
    overallRow->addWidget(overallTitle);
    overallRow->addStretch(1);
    overallRow->addWidget(m_rateLabel);
    overallRow->addSpacing(16);
    overallRow->addWidget(m_overallLabel);
    column->addLayout(overallRow);
    m_overallBar = makeBar(card, QStringLiteral("overallBar"));
    column->addWidget(m_overallBar);
    // What the run is doing now, beside the progress of that item.
    auto *itemRow = new QHBoxLayout;
    m_currentItem = new QLabel(card);
    m_currentItem->setObjectName(QStringLiteral("currentItem"));
    // Table names and action texts are shown as they are; with automatic format detection, a name
    // that looks like markup would be drawn as rich text.
    m_currentItem->setTextFormat(Qt::PlainText);
    m_currentItem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_currentItem->setMinimumWidth(120);
    // With the Ignored policy the length of the text has no say in the width, so a long action
    // cannot widen the page. The minimum of 120 above keeps the label from vanishing.
    m_currentItem->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    TextBinding::toolTip(m_currentItem, QStringLiteral("dash.stat.active_item"));
    StyleClass::add(m_currentItem, {QStringLiteral("technical-mono"), QStringLiteral("text-bold")});
    m_itemTitle = new QLabel(card);
    m_itemTitle->setObjectName(QStringLiteral("itemTitle"));
    m_itemTitle->setTextFormat(Qt::PlainText);
    StyleClass::add(m_itemTitle, QStringLiteral("text-bold"));
    m_itemLabel = new QLabel(card);
    m_itemLabel->setObjectName(QStringLiteral("itemLabel"));
    m_itemLabel->setTextFormat(Qt::PlainText);
    StyleClass::add(m_itemLabel, QStringLiteral("technical-mono"));
    itemRow->addWidget(m_currentItem, 1);
    itemRow->addSpacing(16);
    itemRow->addWidget(m_itemTitle);
    itemRow->addSpacing(8);
    itemRow->addWidget(m_itemLabel);
    column->addLayout(itemRow);
    m_itemBar = makeBar(card, QStringLiteral("itemBar"));
    StyleClass::add(m_itemBar, QStringLiteral("dash-item-bar"));
    column->addWidget(m_itemBar);
    return card;
}

QWidget *ExecutionDashboardView::buildTablesCard() {
    QFrame *card = makeCard(this, QStringLiteral("tablesCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 10, 14, 14);
    column->setSpacing(8);
    auto *title = new QLabel(card);
    TextBinding::text(title, QStringLiteral("dash.tables.title"));
    StyleClass::add(title, QStringLiteral("text-bold"));
    column->addWidget(title);
    // The view is the model's parent, because setModel does not take ownership.
    m_tableModel = new RunTableModel(this);
    m_tableView = new QTableView(card);
    m_tableView->setObjectName(QStringLiteral("runTables"));
    m_tableView->setModel(m_tableModel);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->setAlternatingRowColors(true);
    m_tableView->setWordWrap(false);
    // Cutting in the middle keeps both the start and the end of a long table name readable.
    m_tableView->setTextElideMode(Qt::ElideMiddle);
    m_tableView->verticalHeader()->hide();
    // The minimum height at the end of this function counts four rows of the same 26 pixels, so
    // the two numbers must change together.
    m_tableView->verticalHeader()->setDefaultSectionSize(26);
    QHeaderView *header = m_tableView->horizontalHeader();
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setMinimumSectionSize(60);
    // The name takes what the figures leave; the figures keep the width of their texts.
    header->setSectionResizeMode(RunTableModel::TABLE, QHeaderView::Stretch);
    for (const int figure : {RunTableModel::STATE, RunTableModel::ROWS, RunTableModel::RATE, RunTableModel::ELAPSED,
                             RunTableModel::FAILURES})
        header->setSectionResizeMode(figure, QHeaderView::ResizeToContents);
    StyleClass::add(m_tableView, {QStringLiteral("data-grid"), QStringLiteral("compact")});
    // Four rows and the header at the least, so that a run's tables show at the smallest window size.
    m_tableView->setMinimumHeight(header->sizeHint().height() + 4 * 26 + 4);
    column->addWidget(m_tableView, 1);
    return card;
}

// Puts together up to three parts, rate, elapsed time and time left, each left out while it is not
// known. The ticker, setRunState and handleEvent call it, so it must work in each run state.
void ExecutionDashboardView::updateRateLine() {
    const RunEstimate estimate = m_tableModel->estimate();
    QStringList parts;
    if (estimate.rowsPerSecond > 0) {
        // The rate is rounded to whole rows before grouping, so 1234.5 a second shows as "1,235".
        parts << I18n::get(QStringLiteral("dash.rate.overall"), grouped(qRound64(estimate.rowsPerSecond)));
    }
    if (m_runLive || estimate.elapsedSeconds > 0) {
        // The page's own clock, started in start(), is preferred; the model's seconds serve while
        // that clock is invalid, as after a reset. The division drops the fraction: 59,900 ms
        // counts as 59 seconds.
        const qint64 elapsed = m_runClock.isValid() ? m_runClock.elapsed() / 1000 : estimate.elapsedSeconds;
        parts << I18n::get(QStringLiteral("dash.time.elapsed"), RunEstimate::formatSeconds(elapsed));
    }
    // No time left while paused or stopping: the run is not going at its rate then.
    if (m_runState == RunState::RUNNING && estimate.remainingSeconds != RunEstimate::UNKNOWN) {
        // An estimate that covers just a table gets a text of its own, so that it is not read as
        // the time left for the whole run.
        parts << I18n::get(estimate.remainingOfTableOnly ? QStringLiteral("dash.time.remaining_table")
                                                         : QStringLiteral("dash.time.remaining"),
                           RunEstimate::formatSeconds(estimate.remainingSeconds));
    }
    // Joining leaves no stray separator when a part is missing, and gives an empty line when there
    // is none.
    m_rateLabel->setText(parts.join(QStringLiteral("  ·  ")));
}

// Changes the run state for the page, the model and the ticker together; writing m_runState alone
// would leave them apart. The buttons and m_runLive are not touched here, so callers set those
// themselves.
void ExecutionDashboardView::setRunState(RunState state) {
    m_runState = state;
    m_tableModel->setPaused(state == RunState::PAUSED);
    m_tableModel->setCancelling(state == RunState::CANCELLING);
    // Both tones are taken off first. Otherwise a cancel asked for during a pause would leave the
    // label with the warning and the danger class at once.
    StyleClass::remove(m_runStateLabel, {QStringLiteral("warning"), QStringLiteral("danger")});
    switch (state) {
    case RunState::PAUSED:
        TextBinding::text(m_runStateLabel, QStringLiteral("dash.state.paused"));
        StyleClass::add(m_runStateLabel, QStringLiteral("warning"));
        break;
    case RunState::CANCELLING:
        TextBinding::text(m_runStateLabel, QStringLiteral("dash.state.cancelling"));
        StyleClass::add(m_runStateLabel, QStringLiteral("danger"));
        break;
    // The label keeps its last text in these two states, which does not show because it is hidden
    // below.
    case RunState::IDLE:
    case RunState::RUNNING:
        break;
    }
    m_runStateLabel->setVisible(state == RunState::PAUSED || state == RunState::CANCELLING);
    // Needs the new m_runState, which decides whether the time left is shown.
    updateRateLine();
    // The ticker goes on while paused or cancelling, so the elapsed time keeps counting. It is
    // started only when inactive, since starting a running QTimer would begin its interval afresh.
    if (state == RunState::IDLE) {
        m_ticker->stop();
    } else if (!m_ticker->isActive()) {
        m_ticker->start();
    }
}

QWidget *ExecutionDashboardView::buildControlRow() {
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Makes a button whose text is bound to its key. Which buttons are enabled is left to
    // setRunningButtons, first called from resetDashboard.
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
    connect(m_start, &QPushButton::clicked, this, [this] { start(); });
    connect(m_pause, &QPushButton::clicked, this, [this] { pause(); });
    connect(m_resume, &QPushButton::clicked, this, [this] { resume(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { requestCancel(); });
    layout->addWidget(m_start);
    layout->addWidget(m_pause);
    layout->addWidget(m_resume);
    layout->addWidget(m_cancel);
    layout->addSpacing(8);
    // buildProgressCard made this label, so it must have run already. setParent leaves a widget
    // hidden, which suits the idle state; setRunState shows it when needed.
    m_runStateLabel->setParent(row);
    layout->addWidget(m_runStateLabel, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    // The callback is looked up at the click, not when the row is built, so it can be set later.
    // While it is empty the button does nothing.
    auto *help = StepHelpButton::create(row, QStringLiteral("dashboardHelpButton"), [this] {
        if (m_onHelp)
            m_onHelp();
    });
    layout->addWidget(help);
    return row;
}

QWidget *ExecutionDashboardView::buildLogCard() {
    QFrame *card = makeCard(this, QStringLiteral("logCard"));
    // Kept so that setLogShown can hide the whole card, title and Clear button included.
    m_logCard = card;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 10, 14, 14);
    column->setSpacing(8);
    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(card);
    TextBinding::text(title, QStringLiteral("dash.log.title"));
    StyleClass::add(title, QStringLiteral("text-bold"));
    auto *clear = new QPushButton(card);
    clear->setObjectName(QStringLiteral("clearLogButton"));
    TextBinding::text(clear, QStringLiteral("dash.btn.clear_log"));
    StyleClass::add(clear, QStringLiteral("button-outlined"));
    connect(clear, &QPushButton::clicked, this, [this] { clearLog(); });
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    titleRow->addWidget(clear);
    column->addLayout(titleRow);
    m_log = new QPlainTextEdit(card);
    m_log->setObjectName(QStringLiteral("executionLog"));
    // Read-only stops typing but not appendLog, which writes through a cursor on the document.
    m_log->setReadOnly(true);
    // Each message stays on one line, and a long one is reached by scrolling sideways.
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_log->setMinimumHeight(80);
    StyleClass::add(m_log, QStringLiteral("console-flow"));
    column->addWidget(m_log, 1);
    return card;
}

// The text is set once and not bound to a key, so after a language change a badge shows the new
// language only when refreshConfigurationSummary builds it again.
QLabel *ExecutionDashboardView::addBadge(const QString &text, const QString &styleClass) {
    auto *badge = new QLabel(text, m_badges);
    badge->setTextFormat(Qt::PlainText);
    StyleClass::add(badge, {QStringLiteral("status-badge"), QStringLiteral("dash-badge"), styleClass});
    m_badgeFlow->addWidget(badge);
    return badge;
}

void ExecutionDashboardView::refreshConfigurationSummary() {
    // Emptied first, because this runs at each reset and each start and would otherwise pile up
    // badges.
    m_badgeFlow->clear();
    const ConflictMode mode = m_schema.getConflictMode();
    // The tone follows what happens to existing target tables: danger when they are dropped and
    // recreated, warning when they are truncated, accent for the other modes.
    QString modeClass = QStringLiteral("accent");
    if (mode == ConflictMode::DROP_AND_RECREATE) {
        modeClass = QStringLiteral("danger");
    } else if (mode == ConflictMode::TRUNCATE_ONLY) {
        modeClass = QStringLiteral("warning");
    }
    addBadge(mode.getDescription(), modeClass);
    // The engine type may be missing, in which case the badge for character length semantics is
    // left out, as it is for a dialect without them.
    const std::optional<DatabaseType> targetEngine = m_connection.getTargetConfig().getDatabaseType();
    if (targetEngine && DatabaseDialectFactory::getDialect(targetEngine).hasCharacterLengthSemantics()) {
        addBadge(m_schema.getVarcharSemantics().getLabel(), QStringLiteral("neutral"));
    }
    // Puts the number behind the text of the key: 12 selected tables give that text followed by "
    // (12)".
    const auto counted = [](const QString &key, qsizetype count) {
        return I18n::get(key) + QStringLiteral(" (%1)").arg(count);
    };
    // A kind that was never listed is copied whole, so it has no count to show.
    const auto objects = [&counted](const QString &key, const std::optional<QStringList> &list) {
        // No list and an empty list differ here: a kind without a list gets the text for all its
        // objects, while a list with nothing selected shows "(0)".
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
    // The new badges may wrap onto more or fewer lines, so the layout around them has to ask for
    // the height again.
    m_badges->updateGeometry();
    // Before a run, its tables are listed as waiting, so that the page shows what Start will copy.
    if (!m_runLive && !m_session) {
        // The session of an ended run is kept, and while it is there this is skipped, so the
        // results of that run stay in the table. resetDashboard therefore drops the session before
        // it calls this function.
        QStringList names;
        for (const TableMetadata &table : m_schema.getSelectedTables())
            names.append(table.getTableName());
        m_tableModel->begin(names);
    }
}

// Reads the texts back from the layout, in the order in which the badges were added. An item that
// holds no label is passed over.
QStringList ExecutionDashboardView::badgeTexts() const {
    QStringList texts;
    for (int i = 0; i < m_badgeFlow->count(); ++i) {
        if (auto *label = qobject_cast<QLabel *>(m_badgeFlow->itemAt(i)->widget())) {
            texts.append(label->text());
        }
    }
    return texts;
}

// Puts the page back to its state before a run; the constructor uses it for the first fill. The
// session has to go before the last call, which lists the waiting tables only when there is none.
void ExecutionDashboardView::resetDashboard() {
    setRunningButtons(false);
    m_counter->setText(QStringLiteral("0"));
    setFraction(m_overallBar, 0);
    m_overallLabel->setText(QStringLiteral("0% (0 / 0)"));
    setFraction(m_itemBar, 0);
    m_itemLabel->setText(QStringLiteral("0"));
    // Binds the title again, since the progress functions take its binding away to show texts of
    // their own. The same holds for m_currentItem below, which start() unbinds.
    TextBinding::text(m_itemTitle, QStringLiteral("dash.table.progress"));
    m_log->clear();
    TextBinding::text(m_currentItem, QStringLiteral("dash.status.not_started"));
    m_tableModel->begin({});
    // Without a valid clock, updateRateLine falls back on the model, which has just been emptied.
    m_runClock.invalidate();
    m_rateLabel->clear();
    setRunState(RunState::IDLE);
    // A run that has ended is let go of: the next one starts from a clean page.
    if (m_session && !m_runLive) {
        m_session->detach();
        // No wait here: a worker that is still ending is left to do so, and the page does not
        // stall.
        m_session->release(0);
        m_session.reset();
    }
    refreshConfigurationSummary();
}

// Both are asked at each start, and the profile supplier again in finishRun, so what they capture
// must last as long as the view uses them. An empty one is skipped.
void ExecutionDashboardView::setProfileSuppliers(ProfileSupplier profileSupplier, FileSupplier fileSupplier) {
    m_profileSupplier = std::move(profileSupplier);
    m_fileSupplier = std::move(fileSupplier);
}

// Resume is off in both cases, because a run begins unpaused. pause() and resume() then swap that
// pair themselves.
void ExecutionDashboardView::setRunningButtons(bool running) {
    m_start->setEnabled(!running);
    m_pause->setEnabled(running);
    m_resume->setEnabled(false);
    m_cancel->setEnabled(running);
}

// Checks the scope, collects the task, resets the figures, lets the previous session go and starts
// a new one. Nothing of the last run's figures or session is touched until the scope check has
// passed.
void ExecutionDashboardView::start() {
    if (m_runLive) {
        return; // the current run has not sent its final event yet
    }
    refreshConfigurationSummary();
    const QList<TableMetadata> tables = m_schema.getSelectedTables();
    const bool anyObjectKind =
        m_schema.isCopyViews() || m_schema.isCopySequences() || m_schema.isCopyTriggers() || m_schema.isCopyRoutines();
    // Two refusals are told apart: tables are needed but none is selected, or there is nothing to
    // copy. Both end in an alert, with m_runLive still false and Start still enabled.
    const auto scope = TaskAssembler::checkScope(m_schema.isCopyStructure(), m_schema.isCopyData(), anyObjectKind,
                                                 static_cast<int>(tables.size()));
    if (scope != TaskAssembler::Scope::Ready) {
        const QString key = scope == TaskAssembler::Scope::TablesMissing
                                ? QStringLiteral("dash.alert.select_tables")
                                : QStringLiteral("wizard.val.no_scope_selected");
        QMessageBox *alert = DialogHelper::createAlert(DialogHelper::Kind::Warning, I18n::get(key), window());
        alert->setObjectName(QStringLiteral("scopeAlert"));
        // open() returns at once, so the box must outlive this function; it deletes itself when
        // the user closes it.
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
    // Built from the rule page at this moment and held in an object of its own, which the task
    // inputs share.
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
    // This callback and the two after it are optional; without one, the matching input keeps the
    // value it was created with.
    if (m_profileSupplier) {
        inputs.originProfile = m_profileSupplier();
    }
    if (m_fileSupplier) {
        inputs.originProfileFile = m_fileSupplier();
    }
    if (m_dryRunCounts) {
        inputs.knownRowCounts = m_dryRunCounts();
    }
    // Shared, because the session works with the task and finishRun later takes it from the
    // session for the summary.
    const auto task = std::make_shared<CopyTaskConfig>(TaskAssembler::build(inputs));

    // From here on the label shows texts from events. A binding left in place would bring back
    // "not started" at the next language change.
    unbindText(m_currentItem);
    // Set before the session starts, because finishRun clears it, also for the failure raised in
    // the catch below. Set any later, it could stay true after the run had ended and block each
    // further start.
    m_runLive = true;
    setRunningButtons(true);
    m_counter->setText(QStringLiteral("0"));
    setFraction(m_overallBar, 0);
    setFraction(m_itemBar, 0);

    appendLog(QStringLiteral("=================== Starting Database Replication ==================="));
    appendLog(QStringLiteral("Selected tables: %1 tables").arg(grouped(tables.size())));
    appendLog(QStringLiteral("Target conflict mode: ") + task->getConflictMode().getDescription());
    appendLog(QStringLiteral("Oracle Varchar Semantics: ") + task->getVarcharSemantics().getLabel());
    // Started before setRunState, whose rate line already reads this clock.
    m_runClock.start();

    // The previous run has sent its final event and its worker is ending; it must be gone before the next.
    if (m_session) {
        // Detached first, so that nothing the old run still sends is shown as part of the new one.
        m_session->detach();
        m_session->release(PREVIOUS_WORKER_WAIT_MS);
        m_session.reset();
    }
    QStringList tableNames;
    for (const TableMetadata &table : tables)
        tableNames.append(table.getTableName());
    // Replaces the plain list of waiting tables with one that has the number of tables at once and
    // the expected rows. A jobs value of 0 or less counts as 1. This must come before the session
    // starts, as handleEvent offers each event to the model.
    m_tableModel->begin(tableNames, std::max(1, task->getJobs()), RunExpectedRows::of(*task, tables));
    setRunState(RunState::RUNNING);
    // Questions about errors are relayed to the main thread, because Qt widgets may be used only
    // there.
    m_session =
        std::make_unique<RunSession>(task, RunQuestionRelay::onMainThread(&DialogHelper::showErrorResolutionDialog));
    // Set before start(), so that the first events find their receiver.
    m_session->setEventSink([this](const CopyProgressEvent &event) { handleEvent(event); }, this);
    try {
        m_session->start();
    } catch (const std::exception &e) {
        // The factory refuses only a task it cannot run at all; the run ends here as a failed one.
        qCWarning(logApp).noquote() << "Could not start the copy run:" << e.what();
        // Sent through handleEvent like an event of the run, so the log, the badge, the buttons
        // and the finished callback take the same path as for a run that failed later.
        handleEvent(CopyProgressEvent(CopyProgressEvent::EventType::FAILED, QString(), 0, 0, 0, 0, 0,
                                      QStringLiteral("Could not start the copy run: ") + QString::fromUtf8(e.what()),
                                      std::current_exception()));
    }
}

// Does nothing without a started session. Resume is enabled here because setRunningButtons leaves
// it off.
void ExecutionDashboardView::pause() {
    if (!m_session || !m_session->isStarted()) {
        return;
    }
    m_session->setPaused(true);
    setRunState(RunState::PAUSED);
    m_pause->setEnabled(false);
    m_resume->setEnabled(true);
    appendLog(QStringLiteral("Replication process paused."));
}

void ExecutionDashboardView::resume() {
    if (!m_session || !m_session->isStarted()) {
        return;
    }
    m_session->setPaused(false);
    // A cancel may have been asked for while the run was paused. The page then goes back to
    // CANCELLING, since RUNNING would hide the badge and show a time left again.
    setRunState(m_session->isCancelRequested() ? RunState::CANCELLING : RunState::RUNNING);
    m_pause->setEnabled(true);
    m_resume->setEnabled(false);
    appendLog(QStringLiteral("Replication process resumed."));
}

// Asks for confirmation first, and the run goes on while the question is open. After a yes it only
// requests the end: the buttons change back when the final event arrives.
void ExecutionDashboardView::requestCancel() {
    if (!m_session || !m_session->isStarted()) {
        return;
    }
    // Owned here, so the box is freed on both ways out after the dialog closes.
    std::unique_ptr<QMessageBox> box(
        DialogHelper::createAlert(DialogHelper::Kind::Confirmation, I18n::get(QStringLiteral("dialog.cancel.title")),
                                  std::nullopt, I18n::get(QStringLiteral("dialog.cancel.exec.confirm")), window()));
    box->setObjectName(QStringLiteral("cancelRunConfirmation"));
    // Removes the standard buttons, so that only the two added below remain and clickedButton()
    // can be compared with them.
    box->setStandardButtons(QMessageBox::NoButton);
    QPushButton *yes = box->addButton(I18n::get(QStringLiteral("dialog.confirm.yes")), QMessageBox::YesRole);
    QPushButton *no = box->addButton(I18n::get(QStringLiteral("dialog.confirm.no")), QMessageBox::NoRole);
    yes->setObjectName(QStringLiteral("yesButton"));
    no->setObjectName(QStringLiteral("noButton"));
    DialogHelper::styleAlert(box.get());
    SafeConfirmation::apply(box.get(), no, yes);
    UiSeams::execDialog(*box);
    // Events are still handled while the dialog is open, so the run may have ended or its session
    // gone by now; both are checked again. Closing the box without pressing Yes also counts as a
    // no.
    if (box->clickedButton() != yes || !m_session || !m_runLive) {
        return;
    }
    // m_runLive stays true, so start() keeps refusing until the final event has been handled.
    m_session->cancel();
    setRunState(RunState::CANCELLING);
    appendLog(QStringLiteral("Cancelling replication process..."));
}

// Empties the panel alone; lines already sent to the console and the application log stay there.
// finishRun takes the summary's log from this panel, so lines cleared during a run are not in it.
void ExecutionDashboardView::clearLog() {
    m_log->clear();
}

// Hides only the card: appendLog goes on writing, so the log has its lines when it is shown again.
void ExecutionDashboardView::setLogShown(bool shown) {
    m_logCard->setVisible(shown);
}

QString ExecutionDashboardView::logText() const {
    return m_log->toPlainText();
}

// Asks the session rather than m_runLive, because the two can differ: after the final event the
// worker may still be ending.
bool ExecutionDashboardView::isRunning() const {
    return m_session && m_session->isRunning();
}

// Cancels the run without asking and waits for its end. Returns false when the time runs out
// first, and true at once when there is no started run.
bool ExecutionDashboardView::cancelAndWait(int timeoutMs) {
    if (!m_session || !m_session->isStarted()) {
        return true;
    }
    // detach also tells whether an error question is open, so its answer has to be kept before the
    // cancel.
    const bool promptOpen = m_session->detach();
    m_session->cancel();
    if (promptOpen) {
        // The prompt is open in its own event loop further down this thread's stack: close it, so that
        // loop ends once control returns to it.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            // The question is recognised by its "ignore all" button, so other message boxes that
            // happen to be open are left alone.
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (box && box->isVisible() && box->findChild<QPushButton *>(QStringLiteral("ignoreAllButton"))) {
                box->reject();
            }
        }
    }
    // The run may still need the UI thread on its way out (the credential store's jobs while the rerun
    // profile is saved), so the wait keeps serving this thread's events instead of blocking it.
    const bool ended = m_session->waitForEnd(std::max(0, timeoutMs));
    // With the session detached, handleEvent does not see the final event, so the page is made
    // idle by hand and the finished callback is not called. The session itself is kept, also after
    // a timeout, until a later start, a reset or the destructor releases it.
    m_runLive = false;
    setRunningButtons(false);
    setRunState(RunState::IDLE);
    return ended;
}

// Writes one message to the panel with the time in front, and to the console and the application
// log with a "[Copy]" prefix instead.
void ExecutionDashboardView::appendLog(const QString &text) {
    const QString line =
        QLatin1Char('[') + QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("] ") + text;
    QScrollBar *scroll = m_log->verticalScrollBar();
    // Read before the insertion, which raises the maximum. The panel follows new lines only if it
    // was within two steps of its end: with a maximum of 100, a value of 98 follows and 97 stays
    // where the user scrolled to.
    const bool atEnd = scroll->value() >= scroll->maximum() - 2;
    // A cursor of its own leaves the user's selection and position in the panel alone.
    QTextCursor cursor(m_log->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(line + QLatin1Char('\n'));
    if (atEnd) {
        scroll->setValue(scroll->maximum());
    }
    // The level is worked out from the message itself, before the prefix is added.
    ConsoleLogger::log(RunMessageLevel::of(text), QStringLiteral("[Copy] ") + text);
    qCInfo(logApp).noquote() << "[Copy]" << text;
}

// Takes each event of the run in a fixed order: log, table model, current item, overall bar, item
// bar, row counter, and at the end the change to idle. It writes to widgets, so it must run on the
// GUI thread.
void ExecutionDashboardView::handleEvent(const CopyProgressEvent &event) {
    using Type = CopyProgressEvent::EventType;
    // A batch's progress shows in the tables; the log keeps one line per step.
    if (!event.getMessage().isEmpty() && event.getType() != Type::TABLE_PROGRESS) {
        appendLog(event.getMessage());
    }
    // Comes before the figures below, which read the model's ledger and estimate and would
    // otherwise be one event behind.
    m_tableModel->offer(event);
    // The tables in progress are kept in sight from the first of them down (several workers start and end
    // tables in their own order), unless the user is looking at a row of their own choice.
    if ((event.getType() == Type::TABLE_STARTED || event.getType() == Type::TABLE_COMPLETED) &&
        !m_tableView->selectionModel()->hasSelection()) {
        // Negative when no table is in progress, for example after the last one has completed; the
        // view then stays where it is.
        const int row = m_tableModel->firstRowInProgress();
        if (row >= 0)
            m_tableView->scrollTo(m_tableModel->index(row, RunTableModel::TABLE), QAbstractItemView::PositionAtTop);
    }
    // Only table events are drawn together. With four tables at once, a TABLE_PROGRESS event
    // updates the joint line, while a schema step still shows its own text.
    const bool severalAtOnce = m_tableModel->tablesAtOnce() > 1 && isDataEvent(event.getType());

    if (severalAtOnce) {
        showTablesInProgress();
    } else if (!event.getCurrentAction().isEmpty()) {
        // The action text wins over the table name. Without one, the third of twelve tables shows
        // as its name followed by " (3/12)".
        m_currentItem->setText(event.getCurrentAction());
    } else if (!event.getCurrentTable().isEmpty()) {
        m_currentItem->setText(QStringLiteral("%1 (%2/%3)")
                                   .arg(event.getCurrentTable())
                                   .arg(event.getCurrentTableIndex())
                                   .arg(event.getTotalTables()));
    }

    // The order of the cases matters: the final outcome comes first, then several tables at once,
    // then the event's own share of steps, and last a share taken from the table number. A
    // negative overall progress means that the event brings none.
    if (event.getOverallProgress() >= 0 && event.getOutcome() && event.getOutcome()->tablesTotal > 0) {
        // The end of the run: what share of its steps, and how many of its tables, were done.
        const CopyRunOutcome &outcome = *event.getOutcome();
        setFraction(m_overallBar, std::min(event.getOverallProgress(), 1.0));
        m_overallLabel->setText(I18n::get(QStringLiteral("dash.figure.overall_done"),
                                          percent(event.getOverallProgress() * 100), grouped(outcome.tablesDone),
                                          grouped(outcome.tablesTotal)));
    } else if (severalAtOnce) {
        // With several tables at once, the event's table number (and the share of steps taken from it) says
        // which table started last, not how far the run is: the tables done are shown instead.
    } else if (event.getOverallProgress() >= 0) {
        // The bar stops at full, while the label shows the share as it came: 0.425 gives "42.5%".
        setFraction(m_overallBar, std::min(event.getOverallProgress(), 1.0));
        m_overallLabel->setText(percent(event.getOverallProgress() * 100) + QLatin1Char('%'));
    } else if (event.getTotalTables() > 0) {
        // The cast makes this a division of fractions; whole numbers would give 0 until the last
        // table. Table 3 of 12 gives 0.25 and "25.0".
        const double fraction = static_cast<double>(event.getCurrentTableIndex()) / event.getTotalTables();
        setFraction(m_overallBar, fraction);
        m_overallLabel->setText(I18n::get(QStringLiteral("dash.figure.overall_tables"), percent(fraction * 100),
                                          grouped(event.getCurrentTableIndex()), grouped(event.getTotalTables())));
    }

    if (!severalAtOnce)
        updateItemProgress(event);

    // A log message leaves the counter as it stands, whatever row count it carries.
    if (event.getType() != Type::LOG_MESSAGE) {
        m_counter->setText(grouped(event.getOverallCopiedRows()));
    }
    if (event.getType() == Type::COMPLETED || event.getType() == Type::FAILED) {
        // m_runLive is still true here, so the elapsed time is written even for a very short run.
        // The ticker stops with this call, so that time then stays on the page.
        setRunState(RunState::IDLE);
        updateRateLine();
        finishRun(event);
    } else if (event.getType() != Type::LOG_MESSAGE) {
        updateRateLine();
    }
}

// True for the three events about a table's rows. Schema steps, object steps, log messages and the
// final events are not among them and show one by one even when several tables run at once.
bool ExecutionDashboardView::isDataEvent(CopyProgressEvent::EventType type) {
    using Type = CopyProgressEvent::EventType;
    return type == Type::TABLE_STARTED || type == Type::TABLE_PROGRESS || type == Type::TABLE_COMPLETED;
}

void ExecutionDashboardView::showTablesInProgress() {
    // One line for the run's tables rather than the last one a worker reported, which would change with every
    // batch: how many are in progress and done, the tables done on the overall bar, the rows on the item bar.
    const RunTableLedger &ledger = m_tableModel->ledger();
    qsizetype ended = 0;
    qint64 expected = 0;
    bool allKnown = true;
    // One pass collects the tables that have ended and the expected rows. A single table with an
    // unknown count makes the sum useless as a total, so allKnown turns false for the whole run.
    for (const RunTableStatus &status : ledger.tables()) {
        // A table counts as ended once it is neither waiting nor in progress, however it ended.
        if (status.state != RunTableStatus::State::WAITING && !status.isInProgress())
            ++ended;
        if (status.rowsExpected == RunTableStatus::UNKNOWN)
            allKnown = false;
        else
            expected += status.rowsExpected;
    }
    const qsizetype total = ledger.tables().size();
    m_currentItem->setText(I18n::get(QStringLiteral("dash.figure.in_progress"), grouped(ledger.tablesInProgress()),
                                     grouped(ended), grouped(total)));
    // Guarded against an empty list. With 3 of 12 tables ended the share is 0.25, shown as
    // "25.0%".
    const double tablesFraction = total > 0 ? static_cast<double>(ended) / static_cast<double>(total) : 0;
    setFraction(m_overallBar, tablesFraction);
    // The share alone: the line below says how many tables are done, and the row keeps room for the rate.
    m_overallLabel->setText(percent(tablesFraction * 100) + QLatin1Char('%'));
    unbindText(m_itemTitle);
    m_itemTitle->setText(I18n::get(QStringLiteral("dash.progress.table_data")));
    const qint64 copied = ledger.overallRows();
    // Also rules out an expected sum of 0, which the division could not take. 1,500 of 2,000 rows
    // give 75.0 percent, and the cap holds the share at 1 if more rows arrive than were expected.
    if (allKnown && expected > 0) {
        const double fraction = std::min(static_cast<double>(copied) / static_cast<double>(expected), 1.0);
        setFraction(m_itemBar, fraction);
        m_itemLabel->setText(I18n::get(QStringLiteral("dash.figure.rows_of"), grouped(copied), grouped(expected),
                                       percent(fraction * 100)));
    } else {
        // Without a usable total there is no share to draw, so the bar shows only that work goes
        // on and the label gives the rows copied so far.
        setIndeterminate(m_itemBar);
        m_itemLabel->setText(I18n::get(QStringLiteral("dash.figure.rows"), grouped(copied)));
    }
}

// Shows a single item's progress, and is called only when the event is not drawn together with
// other tables. Event types not handled below leave the title, bar and label as they were.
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
        // Three cases: a known total gives a share, rows without a total give a busy bar, and
        // neither gives an empty bar. The bar is capped but the label is not: 1,050 of 1,000 rows
        // fill the bar and show 105.0 percent.
        if (total > 0) {
            const double fraction = static_cast<double>(copied) / static_cast<double>(total);
            setFraction(m_itemBar, std::min(fraction, 1.0));
            m_itemLabel->setText(I18n::get(QStringLiteral("dash.figure.rows_of"), grouped(copied), grouped(total),
                                           percent(fraction * 100)));
        } else if (copied > 0) {
            setIndeterminate(m_itemBar);
            m_itemLabel->setText(I18n::get(QStringLiteral("dash.figure.rows"), grouped(copied)));
        } else {
            // Nothing has been copied and no total is known, so the bar is put back to zero and
            // does not keep the last table's fill or busy state.
            setFraction(m_itemBar, 0);
            m_itemLabel->setText(I18n::get(QStringLiteral("dash.figure.rows"), QStringLiteral("0")));
        }
        break;
    }
    case Type::SCHEMA_STEP: {
        unbindText(m_itemTitle);
        m_itemTitle->setText(I18n::get(QStringLiteral("dash.progress.table_ddl")));
        const int index = event.getCurrentTableIndex();
        const int total = event.getTotalTables();
        if (total > 0) {
            // The index counts tables here, not rows: 2 of 8 gives 0.25.
            const double fraction = static_cast<double>(index) / total;
            setFraction(m_itemBar, std::min(fraction, 1.0));
            m_itemLabel->setText(I18n::get(QStringLiteral("dash.figure.tables_of"), grouped(index), grouped(total),
                                           percent(fraction * 100)));
        } else {
            setIndeterminate(m_itemBar);
            m_itemLabel->setText(I18n::get(QStringLiteral("dash.figure.tables"), grouped(index)));
        }
        break;
    }
    case Type::OBJECTS_STEP: {
        // The kind of object is found by English words in the action text, compared in lower case.
        // The first match wins, so a text with both "view" and "sequence" counts as views, and a
        // text with none of the words keeps the general title. Rewording the actions can therefore
        // change the title shown.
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
            // Index 2 of 8 shows as "2 / 8 (25.0%)".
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

// Ends the run on the page and puts together its summary. Figures come from the final event first,
// are replaced by the engine's outcome where there is one, and are completed from the session.
void ExecutionDashboardView::finishRun(const CopyProgressEvent &event) {
    // Cleared before the callback at the end, which therefore finds a page where Start is enabled
    // again and start() no longer refuses.
    m_runLive = false;
    setRunningButtons(false);
    ExecutionSummaryData summary;
    // A COMPLETED event that lists failed objects is not a success.
    summary.success = event.getType() == CopyProgressEvent::EventType::COMPLETED && event.getFailedObjects().isEmpty();
    summary.totalRows = event.getOverallCopiedRows();
    summary.processedTables = event.getCurrentTableIndex();
    summary.totalTables = event.getTotalTables();
    // The engine's own count of what the run did, so the ending step, the report and the console agree.
    summary.outcome = event.getOutcome();
    if (summary.outcome) {
        // The outcome can only take success away: a run that the event already counts as failed
        // stays so.
        summary.success = summary.success && summary.outcome->isSuccess();
        summary.totalRows = summary.outcome->rowsCopied;
        summary.processedTables = summary.outcome->tablesDone;
        summary.totalTables = summary.outcome->tablesTotal;
    }
    // Milliseconds since start(); zero if the clock was made invalid, as a reset does.
    summary.duration =
        m_runClock.isValid() ? std::chrono::milliseconds(m_runClock.elapsed()) : std::chrono::milliseconds(0);
    summary.message = event.getMessage();
    // handleEvent has already added the final message to the panel, so the text taken here
    // includes it.
    summary.fullLog = m_log->toPlainText();
    // A session that could not start has no ending to ask for. The failures then come from the
    // event, and the file names and the task stay unset.
    if (m_session && m_session->isStarted()) {
        const RunSession::Ending ending = m_session->ending();
        summary.failedObjects = ending.failures;
        summary.rerunProfileFile = ending.rerunProfileFile;
        summary.errorReportFile = ending.errorReportFile;
        summary.foreignKeyOrphans = ending.foreignKeyOrphans;
        summary.task = m_session->sharedTask();
    }
    // The session's list comes first, and the event's list fills in only when that one is empty.
    if (summary.failedObjects.isEmpty()) {
        summary.failedObjects = event.getFailedObjects();
    }
    if (m_profileSupplier) {
        // Asked again rather than taken from the start, so the summary has the profile as the
        // supplier gives it now.
        summary.originProfile = m_profileSupplier();
    }
    // The last step, so that the receiver gets a complete summary.
    if (m_onFinished) {
        m_onFinished(summary);
    }
}

} // namespace palvorenth::ui
