/*
 * Builds the review page shown before a copy run and fills it from the connection, schema and rule
 * sources handed to the constructor. A refresh reads those sources, evaluates the rules for each
 * selected table and keeps the tables and the rule profile, so that a later dry run counts exactly
 * the rows on show. Background tasks check or create the target schema and count rows; their
 * results return through the UI thread, where a cancel token decides whether they still apply. The
 * token of the current dry run doubles as its lock: while it is set, no second run starts.
 */
#include "ui/wizard/WorkingSummaryView.h"

#include "database/common/dialect/DatabaseDialectFactory.h"
#include "engine/FilteredRowCounter.h"
#include "engine/TargetSchemaGuard.h"
#include "i18n/I18n.h"
#include "logging/ConsoleLogger.h"
#include "logging/Log.h"
#include "rule/RuleEngine.h"
#include "ui/i18n/TextBinding.h"
#include "ui/style/StyleClass.h"
#include "ui/style/ThemeManager.h"
#include "ui/util/BackgroundTasks.h"
#include "ui/util/NumberText.h"
#include "ui/util/UiThread.h"
#include "ui/widgets/EmptyHintTableView.h"
#include "ui/widgets/FlowLayout.h"
#include "ui/widgets/GlyphButton.h"
#include "ui/widgets/GlyphLabel.h"
#include "ui/widgets/SplitPlacer.h"
#include "ui/widgets/StepHelpButton.h"
#include "ui/wizard/ConnectionProbe.h"
#include "ui/wizard/DryRunCountDelegate.h"
#include "ui/wizard/SchemaCreationPrompt.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

namespace palvorenth::ui {

namespace {

// Lays a row of cards out side by side where the scrolled overview is wide enough for them, one above the
// other where it is not, so that the overview never needs a sideways scroll.
class RowFolder : public QObject {
public:
    // The viewport is the parent, so the folder lives as long as the widget it watches and nobody
    // has to keep a pointer to it.
    RowFolder(QBoxLayout *row, QWidget *viewport) : QObject(viewport), m_row(row), m_viewport(viewport) {
        viewport->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_viewport && event->type() == QEvent::Resize) {
            // The needed width is the sum of the least widths plus one spacing for each item,
            // which is one spacing more than the gaps themselves. For the endpoint row with two
            // cards of at least 360, spacing 10 and an arrow column 120 wide this gives 360 + 120
            // + 360 + 30 = 870: a viewport of 870 keeps the cards side by side, one of 869 stacks
            // them.
            int needed = 0;
            for (int i = 0; i < m_row->count(); ++i) {
                needed += m_row->itemAt(i)->minimumSize().width() + m_row->spacing();
            }
            m_row->setDirection(m_viewport->width() >= needed ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        }
        // The base class answers false, so the viewport still handles its own resize after the row
        // has been turned.
        return QObject::eventFilter(watched, event);
    }

private:
    QBoxLayout *m_row;
    QWidget *m_viewport;
};

// These strings tag the object tabs, travel in each listed item and are what objectItems() and
// objectHintText() compare their argument with, so a caller has to pass exactly the same spelling.
const QString VIEW_TYPE = QStringLiteral("VIEW");
const QString SEQUENCE_TYPE = QStringLiteral("SEQUENCE");
const QString TRIGGER_TYPE = QStringLiteral("TRIGGER");
const QString ROUTINE_TYPE = QStringLiteral("ROUTINE");

QFrame *makeCard(QWidget *parent, const QString &name, const QStringList &classes = {}) {
    auto *card = new QFrame(parent);
    card->setObjectName(name);
    StyleClass::add(card, QStringList{QStringLiteral("card")} + classes);
    return card;
}

// Plain text is forced because a QLabel otherwise guesses the format: a schema or table name that
// looks like markup would be rendered instead of shown as written.
QLabel *plainLabel(const QString &text, QWidget *parent, const QStringList &classes = {}) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    StyleClass::add(label, classes);
    return label;
}

// Shared look and behaviour of the table list and the object lists: read-only, one whole row
// selected at a time, one line per row. The fixed row height of 26 is read back by buildTabs() and
// placeSplit() to work out heights, so this has to run before either of them measures a table.
void setUpTable(EmptyHintTableView *table) {
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(26);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    StyleClass::add(table, {QStringLiteral("data-grid"), QStringLiteral("compact")});
}

// Only the test ignores blanks around the text; a value that has content is returned untrimmed.
QString orDash(const QString &value) {
    return value.trimmed().isEmpty() ? QStringLiteral("-") : value;
}

} // namespace

// The order of the building steps matters: buildHeader() makes the buttons and the status line and
// buildTabs() makes the spin timer, and showIdle() near the end touches both groups, so it can run
// only after them.
WorkingSummaryView::WorkingSummaryView(const ConnectionSource &connection, const SchemaSelectionSource &schema,
                                       const RuleSource &rules, QWidget *parent)
    : QWidget(parent), m_connection(connection), m_schema(schema), m_rules(rules),
      m_tasks(new BackgroundTasks(QStringLiteral("Working-Summary-Task"), this)) {
    setObjectName(QStringLiteral("workingSummaryView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    column->addWidget(buildHeader());
    column->addWidget(buildSchemaNotice());
    // The run's overview scrolls on its own above the tables, so that the buttons above and the table
    // below stay in sight on a small window; the divider between them can be dragged.
    auto *overview = new QWidget;
    overview->setObjectName(QStringLiteral("summaryOverview"));
    auto *overviewColumn = new QVBoxLayout(overview);
    overviewColumn->setContentsMargins(0, 0, 0, 0);
    overviewColumn->setSpacing(10);
    QWidget *endpoints = buildEndpointRow();
    QWidget *strategy = buildStrategyRow();
    overviewColumn->addWidget(endpoints);
    overviewColumn->addWidget(strategy);
    overviewColumn->addStretch(1);
    m_overviewScroll = new QScrollArea(this);
    m_overviewScroll->setObjectName(QStringLiteral("summaryOverviewScroll"));
    m_overviewScroll->setWidgetResizable(true);
    m_overviewScroll->setFrameShape(QFrame::NoFrame);
    m_overviewScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StyleClass::add(m_overviewScroll, QStringLiteral("transparent"));
    m_overviewScroll->setWidget(overview);
    for (QWidget *cards : {endpoints, strategy}) {
        // The cast holds because buildEndpointRow() and buildStrategyRow() both lay out their
        // widget with a QHBoxLayout. A row built on a grid or a flow layout could not be passed
        // here.
        new RowFolder(static_cast<QBoxLayout *>(cards->layout()), m_overviewScroll->viewport());
    }
    m_split = new QSplitter(Qt::Vertical, this);
    m_split->setObjectName(QStringLiteral("summarySplit"));
    m_split->setChildrenCollapsible(false);
    m_split->setHandleWidth(8);
    m_split->addWidget(m_overviewScroll);
    m_split->addWidget(buildTabs());
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    // Placed again for every new height (a smaller window, the console unfolded) until the user drags it.
    new SplitPlacer(m_split, [this] { placeSplit(); });
    // The step's wrapped texts make the page ask its scroll area for its preferred height, which counts the
    // whole overview and every table row: the split asks for its least instead (it divides what it gets),
    // so that the page scrolls only where the window is lower than that.
    QSizePolicy policy = m_split->sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Ignored);
    m_split->setSizePolicy(policy);
    // With the vertical policy set to Ignored a layout no longer takes the least height from the
    // size hint, so it is set explicitly; without it the column could squeeze the split down to
    // nothing.
    m_split->setMinimumHeight(m_split->minimumSizeHint().height());
    column->addWidget(m_split, 1);
    showIdle();
    m_status->hide();
    // The table model can refresh its styles in place. The object models are handed their own
    // items again instead, so their rows are set anew under the new theme.
    connect(ThemeManager::instance(), &ThemeManager::themeChanged, this, [this] {
        m_tableModel->refreshStyles();
        for (ObjectTab &tab : m_objectTabs) {
            tab.model->setItems(tab.model->items());
        }
    });
}

// Marks both kinds of background work as superseded, so that results still queued for the UI
// thread are dropped. The queued calls also test a QPointer to the view, which covers results that
// arrive after it is gone.
WorkingSummaryView::~WorkingSummaryView() {
    supersedeDryRun();
    if (m_schemaCheck)
        m_schemaCheck->supersede();
}

// Builds the warning bar for a missing target schema. It starts hidden, and checkTargetSchema()
// alone decides when it appears and whether the create button is offered in it.
QWidget *WorkingSummaryView::buildSchemaNotice() {
    m_schemaNotice = new QFrame(this);
    m_schemaNotice->setObjectName(QStringLiteral("schemaNotice"));
    StyleClass::add(m_schemaNotice, QStringLiteral("callout-warning"));
    auto *row = new QHBoxLayout(m_schemaNotice);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    m_schemaNoticeText =
        plainLabel(QString(), m_schemaNotice, {QStringLiteral("warning"), QStringLiteral("text-bold")});
    m_schemaNoticeText->setWordWrap(true);
    m_createSchema = new GlyphButton(Icon::Database, {}, m_schemaNotice);
    m_createSchema->setObjectName(QStringLiteral("createSchemaButton"));
    TextBinding::text(m_createSchema, QStringLiteral("conn.schema.create.btn"));
    StyleClass::add(m_createSchema, {QStringLiteral("button-outlined"), QStringLiteral("warning")});
    connect(m_createSchema, &QPushButton::clicked, this, [this] { offerSchemaCreation(); });
    row->addWidget(m_schemaNoticeText, 1);
    row->addWidget(m_createSchema, 0, Qt::AlignVCenter);
    m_schemaNotice->hide();
    return m_schemaNotice;
}

// Asks in the background whether the target schema exists and shows the notice if it does not. It
// runs on each refresh and again after a schema was created. The earlier check is superseded
// first, so a slow answer about a former target cannot overwrite the notice for the present one.
void WorkingSummaryView::checkTargetSchema() {
    if (m_schemaCheck)
        m_schemaCheck->supersede();
    // Hidden before the question is asked: until an answer arrives, and also when the target has
    // no host or schema name to check, the page makes no claim about the schema.
    m_schemaNotice->hide();
    const ConnectionConfig target = m_connection.getTargetConfig();
    if (target.getSchemaName().trimmed().isEmpty() || target.getHost().trimmed().isEmpty())
        return;
    const CancelTokenPtr token = CancelToken::create();
    m_schemaCheck = token;
    // The worker gets its own copy of the target configuration and hands the guarded pointer on;
    // the view itself is touched only inside the posted call, on the UI thread.
    QPointer<WorkingSummaryView> self(this);
    m_tasks->start([self, token, target](const BackgroundTasks::Task &) {
        const std::optional<bool> missing = ConnectionProbe::isSchemaMissing(target);
        UiThread::post([self, token, target, missing] {
            // An empty optional means that the probe could not tell. The notice then stays hidden,
            // since only a definite true counts as a missing schema.
            if (!self || token->isSuperseded() || !missing)
                return;
            const QString schema = target.getSchemaName().trimmed();
            self->m_schemaNoticeText->setText(I18n::get(QStringLiteral("summary.schema.missing"), {schema}));
            // Where the schema cannot be created from here, the warning is still shown, but
            // without the button.
            self->m_createSchema->setVisible(TargetSchemaGuard::canCreateSchema(target));
            self->m_schemaNotice->setVisible(*missing);
            if (*missing) {
                ConsoleLogger::warn(
                    QStringLiteral("The target schema \"%1\" does not exist; the run would fail on every table")
                        .arg(schema));
            }
        });
    });
}

// Creates the target schema after the user has confirmed it. The target is read again at the
// click, and this same copy is used for the question and for the creation, so what was confirmed
// is what gets created.
void WorkingSummaryView::offerSchemaCreation() {
    const ConnectionConfig target = m_connection.getTargetConfig();
    if (!SchemaCreationPrompt::confirm(this, target.getSchemaName()))
        return;
    // Disabled until the answer is back, so that a second click cannot start a second creation.
    // The posted call enables it again on success and on failure alike.
    m_createSchema->setEnabled(false);
    QPointer<WorkingSummaryView> self(this);
    m_tasks->start([self, target](const BackgroundTasks::Task &) {
        const QString error = ConnectionProbe::createSchema(target);
        UiThread::post([self, error] {
            if (!self)
                return;
            self->m_createSchema->setEnabled(true);
            if (error.isEmpty()) {
                // An empty error text means success. The notice is not simply hidden: the check
                // runs again, so it disappears because the schema is no longer reported as
                // missing.
                self->checkTargetSchema();
            } else {
                // The reason replaces the warning text inside the notice, and the create button is
                // usable again for another try.
                self->m_schemaNoticeText->setText(I18n::get(QStringLiteral("summary.schema.create_failed"), {error}));
            }
        });
    });
}

// Asks isHidden() and not isVisible(): the latter is also false while the page itself is not on
// screen, for instance when another wizard step is shown, and the text would then be lost to the
// caller.
QString WorkingSummaryView::schemaNoticeText() const {
    return m_schemaNotice->isHidden() ? QString() : m_schemaNoticeText->text();
}

QWidget *WorkingSummaryView::buildHeader() {
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(
        plainLabel(QStringLiteral("4. Pre-Flight Verification & Review"), header, {QStringLiteral("title-3")}));
    auto *subtitle = plainLabel(QStringLiteral("Review replication parameters, run pre-copy dry-run row counts, and "
                                               "inspect PL/SQL source DDLs."),
                                header, {QStringLiteral("text-muted")});
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    row->addLayout(titles, 1);

    m_progress = new QProgressBar(header);
    m_progress->setObjectName(QStringLiteral("dryRunProgress"));
    m_progress->setFixedWidth(120);
    // The bar counts in thousandths, which onProgress() relies on when it scales finished tables
    // to this range.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_status = plainLabel(QString(), header, {QStringLiteral("dry-run-status")});
    m_status->setObjectName(QStringLiteral("dryRunStatus"));
    m_status->setWordWrap(true);
    m_status->setMaximumWidth(440);
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_cancelButton = new GlyphButton(Icon::X, {}, header);
    m_cancelButton->setObjectName(QStringLiteral("dryRunCancel"));
    TextBinding::text(m_cancelButton, QStringLiteral("summary.dry_run.cancel"));
    StyleClass::add(m_cancelButton, QStringLiteral("danger"));
    m_dryRunButton = new GlyphButton(Icon::Play, {}, header);
    m_dryRunButton->setObjectName(QStringLiteral("dryRunButton"));
    TextBinding::text(m_dryRunButton, QStringLiteral("summary.dry_run.btn"));
    StyleClass::add(m_dryRunButton, QStringLiteral("warning"));
    auto *proceed = new GlyphButton(Icon::ChevronRight, {}, header);
    proceed->setObjectName(QStringLiteral("proceedButton"));
    TextBinding::text(proceed, QStringLiteral("summary.btn.proceed"));
    StyleClass::add(proceed, QStringLiteral("accent"));
    // The callback is looked up at the click and not when the button is built, so it may be set
    // after construction, and a click without one does nothing. The proceed button below works the
    // same way.
    auto *help = StepHelpButton::create(header, QStringLiteral("summaryHelpButton"), [this] {
        if (m_onHelp)
            m_onHelp();
    });
    // The buttons on one line, the dry run's progress and status on the line under them: the status's
    // length (longer in Thai) never squeezes the buttons or the title. Hidden widgets take no room in a box
    // layout, so the idle header shows only the buttons.
    auto *actions = new QVBoxLayout;
    actions->setSpacing(4);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton, 0, Qt::AlignVCenter);
    buttons->addWidget(m_dryRunButton, 0, Qt::AlignVCenter);
    buttons->addWidget(proceed, 0, Qt::AlignVCenter);
    buttons->addWidget(help, 0, Qt::AlignVCenter);
    auto *progress = new QHBoxLayout;
    progress->setSpacing(8);
    progress->addStretch(1);
    progress->addWidget(m_progress, 0, Qt::AlignVCenter);
    progress->addWidget(m_status, 0, Qt::AlignVCenter);
    actions->addLayout(buttons);
    actions->addLayout(progress);
    actions->addStretch(1);
    row->addLayout(actions, 0);

    connect(m_dryRunButton, &QPushButton::clicked, this, [this] { runDryRun(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancelDryRun(); });
    connect(proceed, &QPushButton::clicked, this, [this] {
        if (m_onProceed) {
            qCInfo(logApp).noquote() << "[ACTION] User initiated proceeding to execution from Pre-Flight Summary";
            m_onProceed();
        }
    });
    return header;
}

// Puts the source card, the arrow and the target card in one row. The cards take equal shares of
// the spare width and the arrow column keeps its own size. RowFolder may later turn this row into
// a column.
QWidget *WorkingSummaryView::buildEndpointRow() {
    auto *rowWidget = new QWidget(this);
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(buildEndpointCard(m_sourceEndpoint, true), 1);
    auto *arrow = new QVBoxLayout;
    arrow->setSpacing(2);
    auto *glyph = new GlyphLabel(Icon::ArrowRight, 20, rowWidget);
    StyleClass::add(glyph, QStringLiteral("accent"));
    glyph->setAlignment(Qt::AlignCenter);
    auto *caption = plainLabel(QStringLiteral("Homogeneous Direct"), rowWidget,
                               {QStringLiteral("text-muted"), QStringLiteral("caption")});
    caption->setAlignment(Qt::AlignCenter);
    arrow->addStretch(1);
    arrow->addWidget(glyph);
    arrow->addWidget(caption);
    arrow->addStretch(1);
    row->addLayout(arrow);
    row->addWidget(buildEndpointCard(m_targetEndpoint, false), 1);
    return rowWidget;
}

// Builds one endpoint card and stores its changeable labels in the given Endpoint, so that
// fillEndpoint() only has to replace texts on later refreshes. The labels start with placeholders
// until the first refresh.
QWidget *WorkingSummaryView::buildEndpointCard(Endpoint &endpoint, bool source) {
    QFrame *card = makeCard(this, source ? QStringLiteral("sourceEndpointCard") : QStringLiteral("targetEndpointCard"),
                            {source ? QStringLiteral("endpoint-source") : QStringLiteral("endpoint-target")});
    // This least width is what RowFolder adds up to decide whether the cards fit side by side, so
    // raising it makes the row fold earlier.
    card->setMinimumWidth(360);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(6);
    auto *title = new QHBoxLayout;
    title->setSpacing(8);
    auto *icon = new GlyphLabel(source ? Icon::Database : Icon::Server, 16, card);
    StyleClass::add(icon, source ? QStringLiteral("accent") : QStringLiteral("success"));
    title->addWidget(icon);
    title->addWidget(
        plainLabel(source ? QStringLiteral("SOURCE ENDPOINT") : QStringLiteral("TARGET ENDPOINT"), card,
                   {QStringLiteral("text-bold"), source ? QStringLiteral("accent") : QStringLiteral("success")}));
    title->addStretch(1);
    endpoint.engine = plainLabel(QStringLiteral("RDBMS"), card, {QStringLiteral("technical-badge")});
    endpoint.engine->setObjectName(source ? QStringLiteral("sourceEngineBadge") : QStringLiteral("targetEngineBadge"));
    title->addWidget(endpoint.engine);
    column->addLayout(title);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(3);
    // The order of these captions has to agree with the HOST, DATABASE, SCHEMA and USER indexes
    // that fillEndpoint() writes to; swapping two captions alone would put values under the wrong
    // heading.
    const QString labels[4] = {QStringLiteral("Host / Endpoint:"), QStringLiteral("Database / SID:"),
                               QStringLiteral("Schema / Owner:"), QStringLiteral("Auth User:")};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(plainLabel(labels[i], card, {QStringLiteral("text-muted"), QStringLiteral("field-label")}), i,
                        0);
        endpoint.values[i] = plainLabel(QStringLiteral("-"), card, {QStringLiteral("technical-mono")});
        endpoint.values[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(endpoint.values[i], i, 1);
    }
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    return card;
}

// Builds the strategy card and the volume card with empty or placeholder contents;
// refreshSummary() fills in the conflict mode, the scope tags, the read-only notice and the
// counters.
QWidget *WorkingSummaryView::buildStrategyRow() {
    auto *rowWidget = new QWidget(this);
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    QFrame *strategy = makeCard(rowWidget, QStringLiteral("strategyCard"));
    auto *strategyColumn = new QVBoxLayout(strategy);
    strategyColumn->setContentsMargins(14, 10, 14, 10);
    strategyColumn->setSpacing(8);
    strategyColumn->addWidget(
        plainLabel(QStringLiteral("Conflict Handling & Scope Strategy"), strategy, {QStringLiteral("text-bold")}));
    auto *conflictRow = new QHBoxLayout;
    conflictRow->setSpacing(8);
    conflictRow->addWidget(plainLabel(QStringLiteral("Target Table Conflict:"), strategy,
                                      {QStringLiteral("text-muted"), QStringLiteral("field-label")}));
    m_conflict =
        plainLabel(QStringLiteral("-"), strategy, {QStringLiteral("technical-badge"), QStringLiteral("warning")});
    m_conflict->setObjectName(QStringLiteral("conflictBadge"));
    conflictRow->addWidget(m_conflict);
    conflictRow->addStretch(1);
    strategyColumn->addLayout(conflictRow);
    auto *scopeRow = new QHBoxLayout;
    scopeRow->setSpacing(6);
    scopeRow->addWidget(plainLabel(QStringLiteral("Active Scope:"), strategy,
                                   {QStringLiteral("text-muted"), QStringLiteral("field-label")}));
    // The tags wrap onto a second line on a narrow window instead of pushing the volume card away.
    m_scopeTags = new FlowLayout(nullptr, 6);
    scopeRow->addLayout(m_scopeTags, 1);
    strategyColumn->addLayout(scopeRow);
    // Shown where the server does not enforce a read-only session; on a line of its own so that it wraps.
    m_readOnlyNotice = plainLabel(QString(), strategy, {QStringLiteral("warning")});
    m_readOnlyNotice->setObjectName(QStringLiteral("summaryReadOnlyNotice"));
    m_readOnlyNotice->setWordWrap(true);
    m_readOnlyNotice->hide();
    strategyColumn->addWidget(m_readOnlyNotice);
    row->addWidget(strategy, 1);

    QFrame *volume = makeCard(rowWidget, QStringLiteral("volumeCard"));
    auto *volumeColumn = new QVBoxLayout(volume);
    volumeColumn->setContentsMargins(14, 10, 14, 10);
    volumeColumn->setSpacing(6);
    volumeColumn->addWidget(
        plainLabel(QStringLiteral("Replication Volume Preview"), volume, {QStringLiteral("text-bold")}));
    auto *counters = new QGridLayout;
    counters->setHorizontalSpacing(16);
    counters->setVerticalSpacing(0);
    // Captions and tones run in step with the Counter values used by setCounter(): selected
    // tables, estimated rows, verified rows, filtered tables. A new counter needs its place in
    // both arrays and in the label array.
    const QString captions[4] = {QStringLiteral("Selected Tables"), QStringLiteral("Est. Total Rows"),
                                 QStringLiteral("Dry-Run Verified"), QStringLiteral("Filtered Tables")};
    const QString tones[4] = {QStringLiteral("accent"), QStringLiteral("success"), QStringLiteral("warning"),
                              QStringLiteral("text-muted")};
    for (int i = 0; i < 4; ++i) {
        m_counters[i] = plainLabel(QStringLiteral("0"), volume, {QStringLiteral("metric-value"), tones[i]});
        m_counters[i]->setObjectName(QStringLiteral("summaryCounter%1").arg(i));
        counters->addWidget(m_counters[i], 0, i);
        counters->addWidget(plainLabel(captions[i], volume, {QStringLiteral("text-muted"), QStringLiteral("caption")}),
                            1, i);
    }
    volumeColumn->addLayout(counters);
    row->addWidget(volume);
    return rowWidget;
}

// Builds the searchable table list and one further tab for each kind of object. The table list
// sits at tab 0, so the object kind at position i of m_objectTabs is found at tab i + 1, an offset
// refreshSummary() depends on.
QWidget *WorkingSummaryView::buildTabs() {
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("summaryTabs"));
    m_tabs->setTabsClosable(false);

    auto *tablesPage = new QWidget(m_tabs);
    auto *tablesColumn = new QVBoxLayout(tablesPage);
    tablesColumn->setContentsMargins(0, 8, 0, 0);
    tablesColumn->setSpacing(6);
    m_search = new QLineEdit(tablesPage);
    m_search->setObjectName(QStringLiteral("summarySearch"));
    m_search->setPlaceholderText(QStringLiteral("Filter tables..."));
    m_search->setMaximumWidth(320);
    tablesColumn->addWidget(m_search);
    m_tableModel = new SummaryTableModel(this);
    m_tableFilter = new SummaryTableFilter(this);
    // The view shows the filter, not the table model itself. Dry-run counts are written to the
    // table model by its own row numbers, so a search typed during a run hides rows without
    // sending counts to the wrong table.
    m_tableFilter->setSourceModel(m_tableModel);
    m_tableView = new EmptyHintTableView(tablesPage);
    m_tableView->setObjectName(QStringLiteral("summaryTables"));
    m_tableView->setModel(m_tableFilter);
    m_tableView->setHintText(QStringLiteral("No tables selected for replication."));
    setUpTable(m_tableView);
    // The columns exist in the header only once the model is set, so the widths have to be applied
    // after setModel().
    QHeaderView *header = m_tableView->horizontalHeader();
    header->resizeSection(SummaryTableModel::NUMBER, 56);
    header->resizeSection(SummaryTableModel::TABLE, 220);
    header->resizeSection(SummaryTableModel::ESTIMATE, 110);
    header->resizeSection(SummaryTableModel::DRY_RUN, 135);
    header->resizeSection(SummaryTableModel::STATUS, 130);
    header->resizeSection(SummaryTableModel::QUERY, 360);
    header->setStretchLastSection(true);
    // Room for the heading and a few rows at least: without it the console below the step takes the whole
    // height and the dry run's counts cannot be seen.
    m_tableView->setMinimumHeight(m_tableView->horizontalHeader()->sizeHint().height() +
                                  4 * m_tableView->verticalHeader()->defaultSectionSize() + 4);
    tablesColumn->addWidget(m_tableView, 1);
    m_countDelegate = new DryRunCountDelegate(m_tableView);
    m_tableView->setItemDelegateForColumn(SummaryTableModel::DRY_RUN, m_countDelegate);
    // The arc turns only while a dry run is on.
    m_spin = new QTimer(this);
    m_spin->setInterval(90);
    // Each tick moves the delegate's arc one step and repaints the viewport, because the model's
    // data does not change between ticks and nothing else would ask for a repaint.
    connect(m_spin, &QTimer::timeout, this, [this] {
        m_countDelegate->advance();
        m_tableView->viewport()->update();
    });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { m_tableFilter->setSearch(text); });
    m_tabs->addTab(tablesPage, QStringLiteral("Tables"));

    struct Spec {
        QString type;
        QString title;
        QString noun;
        QString allKey;
    };
    // The order is binding: refreshSummary() pairs these tabs by position with its arrays of
    // selections and copy flags. A kind inserted here needs the same place in both of those
    // arrays.
    const Spec specs[] = {
        {VIEW_TYPE, QStringLiteral("Views"), QStringLiteral("View"), QStringLiteral("summary.objects.all.views")},
        {SEQUENCE_TYPE, QStringLiteral("Sequences"), QStringLiteral("Sequence"),
         QStringLiteral("summary.objects.all.sequences")},
        {TRIGGER_TYPE, QStringLiteral("Triggers"), QStringLiteral("Trigger"),
         QStringLiteral("summary.objects.all.triggers")},
        {ROUTINE_TYPE, QStringLiteral("Routines"), QStringLiteral("Routine"),
         QStringLiteral("summary.objects.all.routines")}};
    for (const Spec &spec : specs) {
        ObjectTab tab;
        tab.type = spec.type;
        tab.model = new SummaryObjectModel(this);
        tab.table = new EmptyHintTableView(m_tabs);
        tab.table->setObjectName(QStringLiteral("summary") + spec.title);
        tab.table->setModel(tab.model);
        tab.noneHint = QStringLiteral("No ") + spec.noun + QStringLiteral(" selected.");
        tab.allKey = spec.allKey;
        tab.table->setHintText(tab.noneHint);
        setUpTable(tab.table);
        tab.table->horizontalHeader()->resizeSection(0, 56);
        tab.table->horizontalHeader()->resizeSection(1, 350);
        tab.table->horizontalHeader()->resizeSection(2, 160);
        m_tabs->addTab(tab.table, spec.title);
        m_objectTabs.append(tab);
    }
    return m_tabs;
}

// A blank field shows a dash, while the port is written in any case: a blank host with port 5432
// reads "-:5432".
void WorkingSummaryView::fillEndpoint(Endpoint &endpoint, const ConnectionConfig &config, const QString &engine) {
    endpoint.engine->setText(engine);
    endpoint.values[HOST]->setText(orDash(config.getHost()) + QLatin1Char(':') + QString::number(config.getPort()));
    endpoint.values[DATABASE]->setText(orDash(config.getDatabaseName()));
    endpoint.values[SCHEMA]->setText(orDash(config.getSchemaName()));
    endpoint.values[USER]->setText(orDash(config.getUsername()));
}

// Rebuilds the whole page from the sources. It also settles what the next dry run will count: the
// tables and the rule profile kept here are the ones runDryRun() uses, so edits on earlier steps
// reach the counts only through another refresh.
void WorkingSummaryView::refreshSummary() {
    qCInfo(logApp).noquote() << "[ACTION] Refreshing Pre-Flight Summary data...";
    checkTargetSchema();
    // Counts still on their way belong to the rows about to be replaced.
    if (m_dryRun) {
        supersedeDryRun();
        // The superseded run can no longer report its end, and that report is what normally brings
        // the buttons back, so the idle state has to be restored here.
        showIdle();
    }
    // The last dry run's line speaks of rows about to be replaced (another schema, selection or profile).
    m_status->hide();
    m_statusFailure = false;

    const DatabaseType engine = m_connection.getSelectedDatabaseType();
    fillEndpoint(m_sourceEndpoint, m_connection.getSourceConfig(), engine.name());
    fillEndpoint(m_targetEndpoint, m_connection.getTargetConfig(), engine.name());
    m_conflict->setText(m_schema.getConflictMode().getDescription());

    // Taking an item out of a layout deletes neither the item nor its label, so both are deleted
    // by hand. The loop ends when takeAt() finds no item left and returns null.
    while (QLayoutItem *item = m_scopeTags->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList tags = [&] {
        QStringList list;
        const std::pair<bool, QString> scopes[] = {{m_schema.isCopyStructure(), QStringLiteral("Structure")},
                                                   {m_schema.isCopyData(), QStringLiteral("Data")},
                                                   {m_schema.isCopyViews(), QStringLiteral("Views")},
                                                   {m_schema.isCopySequences(), QStringLiteral("Sequences")},
                                                   {m_schema.isCopyTriggers(), QStringLiteral("Triggers")},
                                                   {m_schema.isCopyRoutines(), QStringLiteral("Routines")}};
        for (const auto &[on, text] : scopes) {
            if (on) {
                list.append(text);
            }
        }
        // The tag for the varchar semantics appears only for engines whose dialect knows such a
        // setting; for the others it would say nothing about the run.
        if (DatabaseDialectFactory::getDialect(engine).hasCharacterLengthSemantics()) {
            list.append(QStringLiteral("Varchar: ") + m_schema.getVarcharSemantics().name());
        }
        return list;
    }();
    for (const QString &tag : tags) {
        m_scopeTags->addWidget(plainLabel(tag, this, {QStringLiteral("technical-badge"), QStringLiteral("scope-tag")}));
    }
    // SQL Server has no read-only session the server enforces, and Oracle's lasts one transaction: there only
    // the login's own rights keep the source safe.
    m_readOnlyNotice->setText(I18n::get(QStringLiteral("summary.readonly.login")));
    m_readOnlyNotice->setVisible(DatabaseDialectFactory::getDialect(engine).readOnlyOnlyByGrants());

    // A copy in shared ownership: a dry run holds on to it in the background even if a later
    // refresh puts a new profile in its place.
    m_rowProfile = std::make_shared<FilterRuleProfile>(m_rules.buildProfileFromUI());
    const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(engine);
    RuleEngine ruleEngine(m_rowProfile, &dialect);
    const QString sourceSchema = m_connection.getSourceConfig().getSchemaName();
    m_rowTables = m_schema.getSelectedTables();
    // The engine is told the schema and all selected tables before the first table is evaluated,
    // because the loop below asks for finished results one table at a time.
    ruleEngine.followKeysAmong(sourceSchema, m_rowTables);
    QList<TableSummaryItem> items;
    items.reserve(m_rowTables.size());
    qint64 estimate = 0;
    int filtered = 0;
    // One item is appended for each table without skipping any, so row n of the model and entry n
    // of m_rowTables are the same table. The dry run relies on that when it reports counts by row
    // number.
    for (const TableMetadata &table : std::as_const(m_rowTables)) {
        estimate += table.getEstimatedRowCount();
        const RuleEngine::EvaluationResult result = ruleEngine.evaluateTable(table);
        TableSummaryItem item;
        item.tableName = table.getTableName();
        item.estimatedRows = table.getEstimatedRowCount();
        // A table the rules refuse has no query to show; the reason takes its place, written as an
        // SQL comment.
        item.queryPreview = result.isRefused() ? QStringLiteral("-- ") + result.getRefusal()
                                               : result.getSelectQuery(&dialect, sourceSchema, table);
        item.whereClause = result.getWhereClause();
        // Skipping the data is tested first and wins over filters: such a table is marked as
        // skipped and left out of the filtered count even if it also has a where clause.
        if (result.isSkipData()) {
            item.ruleStatus = I18n::get(QStringLiteral("summary.status.skip"));
            item.isSkipData = true;
        } else if (!result.getMatchedConditions().isEmpty() || !result.getWhereClause().isEmpty()) {
            // A clause without matched conditions is a custom one: it counts as one filter.
            const qsizetype matched = qMax<qsizetype>(1, result.getMatchedConditions().size());
            item.ruleStatus = I18n::get(QStringLiteral("summary.status.filtered"), {QString::number(matched)});
            item.isFiltered = true;
            ++filtered;
        } else {
            item.ruleStatus = I18n::get(QStringLiteral("summary.status.copy_all"));
        }
        items.append(item);
    }
    m_tableModel->setItems(items);
    setTabCount(0, NumberText::format(items.size()));
    setCounter(SELECTED_TABLES, NumberText::format(items.size()));
    setCounter(TOTAL_ROWS, NumberText::format(estimate));
    setCounter(FILTERED_TABLES, NumberText::format(filtered));
    // Fresh rows have not been verified, so the figure of an earlier dry run is taken away.
    setCounter(VERIFIED, QStringLiteral("-"));

    // Each selection is optional: no value means that the kind was never listed, while an empty
    // list means that it was listed and nothing was chosen. Both arrays follow the order of the
    // tabs built in buildTabs().
    const std::optional<QStringList> selections[] = {m_schema.getSelectedViews(), m_schema.getSelectedSequences(),
                                                     m_schema.getSelectedTriggers(), m_schema.getSelectedRoutines()};
    const bool copied[] = {m_schema.isCopyViews(), m_schema.isCopySequences(), m_schema.isCopyTriggers(),
                           m_schema.isCopyRoutines()};
    for (int i = 0; i < m_objectTabs.size(); ++i) {
        ObjectTab &tab = m_objectTabs[i];
        QList<ObjectSummaryItem> objects;
        // A kind that is not copied lists nothing, whatever names its step still holds.
        for (const QString &name : copied[i] ? selections[i].value_or(QStringList()) : QStringList()) {
            objects.append(ObjectSummaryItem{name, tab.type});
        }
        tab.model->setItems(objects);
        // A kind that was never listed is copied whole: saying "none selected" would contradict the run.
        tab.table->setHintText(copied[i] && !selections[i] ? I18n::get(tab.allKey) : tab.noneHint);
        // With the kind copied and two names chosen the views tab reads "Views (2)". Copied but
        // never listed it carries the text for "all" instead of a number, and not copied it reads
        // "Views (0)".
        setTabCount(i + 1, copied[i] && !selections[i] ? I18n::get(QStringLiteral("summary.tab.all"))
                                                       : NumberText::format(objects.size()));
    }
    selectFirstRows();
}

// Divides the height between the overview and the tabs. SplitPlacer calls it through the callback
// set in the constructor, and it can run before the first layout, when there is no height to
// divide.
void WorkingSummaryView::placeSplit() {
    const int height = m_split->height();
    if (height <= 0)
        return;
    // The overview as tall as it needs where the table keeps eight rows, else at least a sixth or a quarter
    // of the height (it scrolls, and the divider can be dragged down to read it whole).
    const int rowHeight = m_tableView->verticalHeader()->defaultSectionSize();
    // The tabs' least height holds the table at its least; what they spend around it is the rest. The
    // table's columns are wider than a narrow window: its sideways scroll bar is counted too.
    const int tabsChrome = m_tabs->minimumSizeHint().height() - m_tableView->minimumHeight();
    // Adds up the height at which eight rows are readable: the divider, the space around the
    // table, the heading, 8 * 26 = 208 for the rows, the sideways scroll bar, the frame, and half
    // a row (13) to spare.
    const int tablesWanted =
        m_split->handleWidth() + tabsChrome + m_tableView->horizontalHeader()->sizeHint().height() + 8 * rowHeight +
        m_tableView->horizontalScrollBar()->sizeHint().height() + 2 * m_tableView->frameWidth() + rowHeight / 2;
    // Set anew on each placing, because the least heights of the parts may have changed since the
    // constructor measured them.
    m_split->setMinimumHeight(m_split->minimumSizeHint().height());
    const int overviewWanted = m_overviewScroll->widget()->sizeHint().height();
    // Down to a sixth only where that buys the eight rows; a window too low for them keeps a quarter.
    const int least = height - tablesWanted >= height / 6 ? height / 6 : height / 4;
    // Capped at what the overview needs: on a tall window the height left over goes to the tables
    // and not to empty space under the cards.
    const int top = qMin(overviewWanted, qMax(least, height - tablesWanted));
    m_split->setSizes({top, height - top});
}

void WorkingSummaryView::setTabCount(int tab, const QString &count) {
    // "Tables (16)": what each tab holds shows before it is opened.
    if (m_tabTitles.isEmpty()) {
        // The bare titles are kept at the first call, before any count is added. Reading them from
        // the tabs each time would pile the counts up, as in "Tables (16) (12)". All tabs have to
        // be in place by then.
        for (int i = 0; i < m_tabs->count(); ++i)
            m_tabTitles.append(m_tabs->tabText(i));
    }
    if (tab < 0 || tab >= m_tabTitles.size())
        return;
    m_tabs->setTabText(tab, QStringLiteral("%1 (%2)").arg(m_tabTitles.at(tab), count));
}

// Hands over the finished counts by table name. A count goes together with the where clause it was
// taken with, since it holds for that filter alone. Values below zero are left out; a table whose
// data is skipped has been set to 0 by the dry run and is included.
QHash<QString, CopyTaskConfig::KnownRowCount> WorkingSummaryView::dryRunCounts() const {
    QHash<QString, CopyTaskConfig::KnownRowCount> counts;
    for (const TableSummaryItem &item : m_tableModel->items()) {
        if (item.dryRunCount >= 0)
            counts.insert(item.tableName, {item.whereClause, item.dryRunCount});
    }
    return counts;
}

// Preselects a row in each list that has one; the table list is asked through its filter, so with
// a search active this is the first row that matches.
void WorkingSummaryView::selectFirstRows() {
    if (m_tableFilter->rowCount() > 0) {
        m_tableView->selectRow(0);
    }
    for (ObjectTab &tab : m_objectTabs) {
        if (tab.model->rowCount() > 0) {
            tab.table->selectRow(0);
        }
    }
}

void WorkingSummaryView::setCounter(Counter counter, const QString &text) {
    m_counters[counter]->setText(text);
}

// Sets the text, the colour class and the failure flag together, so that isDryRunStatusFailure()
// agrees with what the line shows. Both colour classes are named in the swap so that the one from
// the previous status goes away.
void WorkingSummaryView::setStatus(const QString &text, bool failure) {
    m_status->setText(text);
    m_status->show();
    m_statusFailure = failure;
    StyleClass::swap(m_status, {QStringLiteral("danger"), QStringLiteral("text-muted")},
                     failure ? QStringLiteral("danger") : QStringLiteral("text-muted"));
}

// Returns the header to its resting state. The status line is left alone on purpose of its
// callers: the end of a run writes its result there, while a refresh hides it separately.
void WorkingSummaryView::showIdle() {
    m_spin->stop();
    m_dryRunButton->setEnabled(true);
    m_cancelButton->hide();
    m_progress->hide();
}

// Cuts the page off from the current dry run: what it still posts is dropped, its final report
// included. Callers that keep the page in use therefore have to call showIdle() themselves.
// cancelDryRun() differs in that it still waits for that report.
void WorkingSummaryView::supersedeDryRun() {
    if (m_dryRun) {
        m_dryRun->supersede();
        m_dryRun.reset();
    }
}

// Counts the rows each table would really copy, using the tables and rules of the last refresh.
// Nothing happens without rows or while a run is on. From the start to its end the run is
// represented by m_dryRun, which onDryRunFinished() or onDryRunFailed() clears.
void WorkingSummaryView::runDryRun() {
    const QList<TableSummaryItem> &items = m_tableModel->items();
    if (items.isEmpty() || m_dryRun) {
        return;
    }
    CancelTokenPtr token = CancelToken::create();
    m_dryRun = token;
    m_dryRunButton->setEnabled(false);
    m_cancelButton->show();
    m_progress->setValue(0);
    m_progress->show();
    m_spin->start();
    const int total = static_cast<int>(items.size());
    setStatus(I18n::get(QStringLiteral("summary.dry_run.running"), {QStringLiteral("0"), NumberText::format(total)}),
              false);
    setCounter(VERIFIED, QStringLiteral("Counting..."));
    for (int row = 0; row < total; ++row) {
        // A table whose data is skipped copies no rows, so its count is known to be 0 from the
        // start; the others are cleared of the figures of an earlier run.
        m_tableModel->setDryRunCount(row, items.at(row).isSkipData ? 0 : SummaryTableModel::NOT_COUNTED);
    }
    qCInfo(logApp).noquote() << QStringLiteral(
                                    "[ACTION] Starting parallel Dry-Run count for %1 tables (Max %2 Virtual Threads)")
                                    .arg(total)
                                    .arg(FilteredRowCounter::MAX_PARALLEL_COUNTS);
    ConsoleLogger::action(QStringLiteral("Starting parallel Dry-Run count for %1 tables (Max %2 Virtual Threads)...")
                              .arg(total)
                              .arg(FilteredRowCounter::MAX_PARALLEL_COUNTS));

    // The worker runs beside the UI thread, so it gets copies of the connection and the table list
    // and a share of the profile instead of reading members that a refresh may replace meanwhile.
    const ConnectionConfig source = m_connection.getSourceConfig();
    const QList<TableMetadata> tables = m_rowTables;
    const std::shared_ptr<FilterRuleProfile> profile = m_rowProfile;
    QPointer<WorkingSummaryView> self(this);
    // Every screen change goes through the UI thread, where a superseded run's results are dropped.
    auto post = [self, token](std::function<void(WorkingSummaryView &)> apply) {
        UiThread::post([self, token, apply] {
            // Three tests, made when the call runs and not when it was posted: the view still
            // exists, the run was not superseded, and it is still the current one. The last test
            // also drops reports that arrive after the run has ended, since m_dryRun is empty by
            // then.
            if (self && !token->isSuperseded() && self->m_dryRun == token) {
                apply(*self);
            }
        });
    };

    m_tasks->start(token, [source, tables, profile, token, post](const BackgroundTasks::Task &) {
        try {
            const FilteredRowCounter counter(source, profile);
            FilteredRowCounter::Hooks hooks;
            hooks.cancelled = [token] { return token->isCancelled(); };
            // Logged straight from the worker and not through post(), so the guarantee is on
            // record even if the run is superseded meanwhile.
            hooks.snapshot = [](const SnapshotGuarantee &guarantee) {
                qCInfo(logApp).noquote() << "Dry run source reads:" << guarantee.text();
                ConsoleLogger::info(QStringLiteral("Dry run source reads: %1").arg(guarantee.text()));
            };
            hooks.started = [post](int row) { post([row](WorkingSummaryView &view) { view.onCountStarted(row); }); };
            hooks.finished = [post](int row, const FilteredRowCounter::Count &count) {
                qint64 value = count.rows;
                if (!count.error.isEmpty()) {
                    qCWarning(logApp).noquote() << QStringLiteral("Dry run query failed for %1: %2")
                                                       .arg(count.table.getTableName(), count.error);
                    // A failed query has no usable row count, so the row gets the failure mark in
                    // place of a number while the other tables go on being counted.
                    value = SummaryTableModel::FAILED;
                }
                post([row, value](WorkingSummaryView &view) { view.onCountFinished(row, value); });
            };
            hooks.progress = [post](int done, int all) {
                post([done, all](WorkingSummaryView &view) { view.onProgress(done, all); });
            };
            const QList<FilteredRowCounter::Count> counts = counter.countAll(tables, hooks);
            qint64 rows = 0;
            int failed = 0;
            for (const FilteredRowCounter::Count &count : counts) {
                // A cancelled count is neither a result nor a failure. With counts of 100 and 250
                // and one error the totals are 350 rows and 1 failed, and the table count passed
                // on is 3, the failed one included.
                if (count.cancelled) {
                    continue;
                }
                if (count.error.isEmpty()) {
                    rows += count.rows;
                } else {
                    ++failed;
                }
            }
            const bool cancelled = token->isCancelled();
            const int tableCount = static_cast<int>(counts.size());
            post([cancelled, rows, tableCount, failed](WorkingSummaryView &view) {
                view.onDryRunFinished(cancelled, rows, tableCount, failed);
            });
        } catch (const std::exception &e) {
            const QString message = QString::fromUtf8(e.what());
            qCCritical(logApp).noquote() << "Dry run execution error:" << message;
            // Errors that end the whole run also have to reach the page: without this report
            // m_dryRun would stay set, the start button would stay disabled and no further run
            // could begin.
            post([message](WorkingSummaryView &view) { view.onDryRunFailed(message); });
        }
    });
}

void WorkingSummaryView::onCountStarted(int row) {
    m_tableModel->setDryRunCount(row, SummaryTableModel::COUNTING);
}

void WorkingSummaryView::onCountFinished(int row, qint64 count) {
    m_tableModel->setDryRunCount(row, count);
}

void WorkingSummaryView::onProgress(int done, int total) {
    // With 3 of 8 tables done the bar stands at 3 * 1000 / 8 = 375 of 1000. The test for zero
    // avoids a division by zero when there is nothing to count.
    m_progress->setValue(total > 0 ? done * 1000 / total : 0);
    // After a cancel the worker may still report progress; the bar follows it, but the line no
    // longer claims that the count is running.
    if (m_dryRun && !m_dryRun->isCancelled()) {
        setStatus(
            I18n::get(QStringLiteral("summary.dry_run.running"), {NumberText::format(done), NumberText::format(total)}),
            false);
    }
}

// Last report of a run that was not ended by an exception. The token is released first, which
// allows the next run and shuts out late reports of this one; then the header goes idle and the
// outcome is written to the status line.
void WorkingSummaryView::onDryRunFinished(bool cancelled, qint64 total, int tables, int failed) {
    m_dryRun.reset();
    showIdle();
    if (cancelled) {
        setStatus(QStringLiteral("Dry-Run cancelled by user."), false);
        ConsoleLogger::warn(QStringLiteral("Dry-Run cancelled by user."));
        return;
    }
    const QString rows = NumberText::format(total);
    setCounter(VERIFIED, rows);
    if (failed == 0) {
        setStatus(I18n::get(QStringLiteral("summary.dry_run.done"), {NumberText::format(tables), rows}), false);
        ConsoleLogger::success(
            QStringLiteral("Dry-Run completed for %1 tables. Total actual rows: %2").arg(tables).arg(rows));
        return;
    }
    // Failed counts added nothing to the total: the line must not read as a clean success.
    setStatus(I18n::get(QStringLiteral("summary.dry_run.done_failed"),
                        {NumberText::format(tables), rows, NumberText::format(failed)}),
              true);
    ConsoleLogger::warn(QStringLiteral("Dry-Run completed for %1 tables, %2 failed (ERROR). Total actual rows of the "
                                       "others: %3")
                            .arg(tables)
                            .arg(failed)
                            .arg(rows));
}

// Ends the run in the same way as onDryRunFinished(), for an exception that stopped it as a whole.
// Counts that had already arrived stay in their rows.
void WorkingSummaryView::onDryRunFailed(const QString &message) {
    m_dryRun.reset();
    showIdle();
    setStatus(QStringLiteral("Dry-Run failed: ") + message, true);
}

// Asks the worker to stop but keeps m_dryRun set, so the start button stays disabled until the
// worker reports back through onDryRunFinished(), which then writes the cancelled status. A new
// run thus cannot overlap with one that is still winding down.
void WorkingSummaryView::cancelDryRun() {
    if (!m_dryRun) {
        return;
    }
    m_dryRun->cancel();
    const QList<TableSummaryItem> &items = m_tableModel->items();
    for (int row = 0; row < items.size(); ++row) {
        // Rows with a query under way stop showing the turning arc at once. Finished counts and
        // failure marks are left as they are.
        if (items.at(row).dryRunCount == SummaryTableModel::COUNTING) {
            m_tableModel->setDryRunCount(row, SummaryTableModel::NOT_COUNTED);
        }
    }
}

// A type that belongs to no tab gives an empty list, the same answer as a tab without items.
QList<WorkingSummaryView::ObjectSummaryItem> WorkingSummaryView::objectItems(const QString &type) const {
    for (const ObjectTab &tab : m_objectTabs) {
        if (tab.type == type) {
            return tab.model->items();
        }
    }
    return {};
}

QString WorkingSummaryView::engineBadgeText(bool source) const {
    return (source ? m_sourceEndpoint : m_targetEndpoint).engine->text();
}

// The field goes straight into the array of labels, so it has to be one of the four positions 0 to
// 3 filled by buildEndpointCard().
QString WorkingSummaryView::endpointValue(bool source, int field) const {
    return (source ? m_sourceEndpoint : m_targetEndpoint).values[field]->text();
}

QString WorkingSummaryView::conflictText() const {
    return m_conflict->text();
}

// Reads the texts back from the labels on the page, in the order refreshSummary() added them, so
// the answer is what the user sees and not a fresh look at the schema source.
QStringList WorkingSummaryView::scopeTags() const {
    QStringList tags;
    for (int i = 0; i < m_scopeTags->count(); ++i) {
        if (auto *label = qobject_cast<QLabel *>(m_scopeTags->itemAt(i)->widget())) {
            tags.append(label->text());
        }
    }
    return tags;
}

// The index has to be 0 to 3, in the order of the captions in buildStrategyRow(); it is not
// checked here.
QString WorkingSummaryView::counterText(int counter) const {
    return m_counters[counter]->text();
}

QString WorkingSummaryView::objectHintText(const QString &type) const {
    for (const ObjectTab &tab : m_objectTabs) {
        if (tab.type == type) {
            return tab.table->hintText();
        }
    }
    return {};
}

// Empty once a refresh has hidden the line, although the label still holds the old text. As in
// schemaNoticeText(), isHidden() keeps the answer independent of whether the page is on screen.
QString WorkingSummaryView::dryRunStatusText() const {
    return m_status->isHidden() ? QString() : m_status->text();
}

bool WorkingSummaryView::isDryRunStatusFailure() const {
    return m_statusFailure;
}

// Counts what the search lets through: with 16 tables of which 3 match, this gives 3, while the
// tab title still says 16.
int WorkingSummaryView::visibleTableRowCount() const {
    return m_tableFilter->rowCount();
}

// Goes through the search field, whose change signal passes the text on to the filter, so the
// field and the rows shown stay in agreement just as when the user types.
void WorkingSummaryView::setTableSearch(const QString &text) {
    m_search->setText(text);
}

} // namespace palvorenth::ui
