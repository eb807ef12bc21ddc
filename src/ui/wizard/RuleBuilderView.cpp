/*
 * Lets the user put together filter conditions and shows, table by table, the SQL they lead to.
 * The state lives in the option widgets and in m_conditions; buildProfileFromUI reads both into a
 * fresh profile, and refreshPreview runs that through RuleEngine and stores one row per table in
 * m_preview. The preview table shows those rows through the search filter, while copying and
 * exporting everything read m_preview directly. Handlers change the model first and then update
 * buttons, counters and preview themselves. The models must exist before the two cards are built,
 * and both cards before the first refresh.
 */
#include "ui/wizard/RuleBuilderView.h"

#include "database/common/dialect/DatabaseDialectFactory.h"
#include "i18n/I18n.h"
#include "io/AtomicFileWriter.h"
#include "logging/ConsoleLogger.h"
#include "logging/Log.h"
#include "rule/RuleEngine.h"
#include "ui/dialogs/ConditionEditDialog.h"
#include "ui/i18n/TextBinding.h"
#include "ui/style/StyleClass.h"
#include "ui/util/DialogHelper.h"
#include "ui/util/UiSeams.h"
#include "ui/widgets/CheckCellDelegate.h"
#include "ui/widgets/EmptyHintTableView.h"
#include "ui/widgets/GlyphButton.h"
#include "ui/widgets/SplitPlacer.h"
#include "ui/widgets/StepHelpButton.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

namespace palvorenth::ui {

namespace {

QFrame *makeCard(QWidget *parent, const QString &name) {
    auto *card = new QFrame(parent);
    card->setObjectName(name);
    StyleClass::add(card, QStringLiteral("card"));
    return card;
}

QLabel *makeBadge(QWidget *parent, const QString &name, const QStringList &classes) {
    auto *badge = new QLabel(parent);
    badge->setObjectName(name);
    // Plain text keeps QLabel from guessing the format, so a text that looks like markup is shown
    // as it stands.
    badge->setTextFormat(Qt::PlainText);
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    StyleClass::add(badge, QStringList{QStringLiteral("technical-badge")} + classes);
    return badge;
}

// An empty key leaves the button without a bound text. The glyph-only buttons use this and get a
// tool tip or nothing instead.
GlyphButton *makeButton(QWidget *parent, Icon icon, const QString &key, const QString &name,
                        const QStringList &classes) {
    auto *button = new GlyphButton(icon, {}, parent);
    button->setObjectName(name);
    if (!key.isEmpty()) {
        TextBinding::text(button, key);
    }
    StyleClass::add(button, classes);
    return button;
}

// Keeps a header on one line as long as it can: the buttons named here give up their texts first (they
// keep their glyphs, the texts become their tool tips), and only where that is not enough does a row of
// widgets (the search) move from the header to a line of its own below it.
class SearchRowPlacer : public QObject {
public:
    struct Compactable {
        GlyphButton *button;
        // The text's key is kept beside the button because place() must measure the text even
        // while the button shows only its glyph.
        QString key;
    };
    SearchRowPlacer(QWidget *card, QHBoxLayout *header, QHBoxLayout *inHeader, QHBoxLayout *below,
                    QList<Compactable> compactable)
        : QObject(card), m_card(card), m_header(header), m_inHeader(inHeader), m_below(below),
          m_compactable(std::move(compactable)) {
        // The placer is a child of the card it watches, so it goes away with the card and nobody
        // has to keep a pointer to it. The card needs its layout before the first event arrives,
        // since place() reads the layout's margins.
        card->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        // LayoutRequest matters as much as Resize: a new badge number or a language switch changes
        // the widths inside the card without changing the card itself.
        if (watched == m_card && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
            place();
        }
        // The event is only observed. Passing on the base class's answer lets the card and its
        // layout handle it as usual.
        return QObject::eventFilter(watched, event);
    }

private:
    // Measures the header and picks one of three states: everything on one line, buttons without
    // texts, or the search on its own line. The choice is worked out as if the texts were shown,
    // whatever the present state, so that the layout requests caused by a change lead to the same
    // answer and the header does not flip back and forth.
    void place() {
        // Both margins count: those of the frame and those of its layout. With 14 on either side
        // in the layout and none in the frame, a card 800 wide leaves 772.
        const QMargins margins = m_card->contentsMargins() + m_card->layout()->contentsMargins();
        const int room = m_card->width() - margins.left() - margins.right();
        // The header's width without the search, plus the search at its smallest.
        int others = 0;
        for (int i = 0; i < m_header->count(); ++i) {
            QLayoutItem *item = m_header->itemAt(i);
            // The search's own layout is skipped because its width depends on where the search is
            // now; it is added separately below. Spacers count too, each with one spacing.
            if (item->layout() != m_inHeader)
                others += item->minimumSize().width() + m_header->spacing();
        }
        // What the texts take beside the glyphs, a little over rather than under: a card that turns its
        // texts back on must keep them.
        int texts = 0;
        for (const Compactable &entry : m_compactable)
            texts += entry.button->fontMetrics().horizontalAdvance(I18n::get(entry.key)) + 16;
        // The measured buttons have no texts while compact, so the texts are added back to get the
        // same base in both states. Of the two search layouts one is empty at any time, so adding
        // up their minimum widths gives the search's width wherever it is.
        const int othersWithTexts = others + (m_compact ? texts : 0);
        // The search at its least and a little more, so that a few letters of the placeholder show.
        const int searchWidth = m_inHeader->minimumSize().width() + m_below->minimumSize().width() + 20;
        // Say the other widgets need 500 with texts, the texts 120 of that, and the search 200. A
        // room of 750 fits everything, 650 is under 700 and makes the buttons compact, and 550 is
        // under 580 as well and moves the search below.
        const bool compact = room < othersWithTexts + searchWidth;
        const bool below = room < othersWithTexts - texts + searchWidth;
        // Once the search has left the header, the buttons get their texts back: giving them up
        // would gain nothing that is still needed.
        setCompact(compact && !below);
        QHBoxLayout *target = below ? m_below : m_inHeader;
        QHBoxLayout *source = below ? m_inHeader : m_below;
        // An empty source means the search is already where it belongs, which is the usual case on
        // a resize.
        if (source->count() == 0)
            return;
        while (source->count() > 0) {
            // takeAt hands over the layout item but not the widget in it. The widget gets a new
            // item from addWidget and keeps its parent, the card; the old item belongs to this
            // loop and has to be deleted.
            QLayoutItem *item = source->takeAt(0);
            if (QWidget *widget = item->widget()) {
                // The search field (first) takes the line's spare width.
                target->addWidget(widget, target->count() == 0 ? 1 : 0);
            }
            delete item;
        }
    }
    void setCompact(bool compact) {
        // Without this stop, each resize would bind and restyle the buttons again, and the layout
        // requests from that would call place() once more.
        if (compact == m_compact)
            return;
        m_compact = compact;
        for (const Compactable &entry : m_compactable) {
            GlyphButton *button = entry.button;
            if (compact) {
                // The binding is replaced rather than the text merely cleared: the callback sends
                // the translated text to the tool tip and leaves the button's own text empty.
                TextBinding::bind(button, "text", entry.key, {}, [button](const QString &text) {
                    button->setText(QString());
                    button->setToolTip(text);
                });
                StyleClass::add(button, QStringLiteral("icon-only"));
            } else {
                // The tool tip only stood in for the missing text, so it is emptied before the
                // text is bound to the button again.
                button->setToolTip(QString());
                TextBinding::text(button, entry.key);
                StyleClass::remove(button, QStringLiteral("icon-only"));
            }
            StyleClass::repolish(button);
        }
    }

    QWidget *m_card;
    QHBoxLayout *m_header;
    // The search field and its clear button are in either m_inHeader or m_below, never in both.
    // place() moves them together and in order, so the field stays first.
    QHBoxLayout *m_inHeader;
    QHBoxLayout *m_below;
    QList<Compactable> m_compactable;
    // Whether the buttons are without texts now. It must match what they show, because place()
    // uses it to correct the measured widths.
    bool m_compact = false;
};

void setUpTable(QTableView *table) {
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Single selection is what lets the rest of the view take the first selected row as the
    // selected row.
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells have no editor that opens by typing or clicking; a double click on a condition opens
    // the dialog instead.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideRight);
    table->verticalHeader()->hide();
    // The minimum heights of both tables and the divider's position are computed from this row
    // height, so they follow when it changes.
    table->verticalHeader()->setDefaultSectionSize(26);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    StyleClass::add(table, QStringLiteral("data-grid"));
}

// The given columns at their widths, or wider where their headings need more (longer headings in Thai),
// again after a language switch: a heading cut off mid-word reads as a fault.
void keepHeadingsWhole(QTableView *table, const QList<int> &columns) {
    QHeaderView *header = table->horizontalHeader();
    // The widths are taken down once, at the call, so the columns must have been sized and the
    // model set before. Each later fit starts from these figures and not from the widened ones: a
    // column of 48 whose heading needs 60 becomes 60, and goes back to 48 when a shorter heading
    // needs 40.
    QList<int> widths;
    for (int column : columns)
        widths.append(header->sectionSize(column));
    const auto fit = [header, columns, widths] {
        for (int i = 0; i < columns.size(); ++i)
            header->resizeSection(columns[i], qMax(widths[i], header->sectionSizeHint(columns[i])));
    };
    fit();
    QObject::connect(table->model(), &QAbstractItemModel::headerDataChanged, header, fit);
}

// These words are for the log only and are not translated; the labels on the page come from the
// text keys.
QString combineName(bool useAnd) {
    return useAnd ? QStringLiteral("AND") : QStringLiteral("OR");
}

} // namespace

RuleBuilderView::RuleBuilderView(const ConnectionSource &connection, const SchemaSelectionSource &schema,
                                 QWidget *parent)
    : QWidget(parent), m_connection(connection), m_schema(schema) {
    setObjectName(QStringLiteral("ruleBuilderView"));
    // Created before the cards, because the tables in them are given these models while they are
    // being built.
    m_conditions = new RuleConditionModel(this);
    m_preview = new RulePreviewModel(this);
    m_previewFilter = new RulePreviewFilter(this);
    m_previewFilter->setSourceModel(m_preview);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(0);
    m_split = new QSplitter(Qt::Vertical, this);
    m_split->setObjectName(QStringLiteral("ruleSplit"));
    // Neither card can be dragged down to nothing; each stops at its minimum height.
    m_split->setChildrenCollapsible(false);
    m_split->setHandleWidth(10);
    m_split->addWidget(buildEditorCard());
    m_split->addWidget(buildPreviewCard());
    // A taller window gives its height to the preview of every table; the rules keep theirs.
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    // Placed again for every new height (a smaller window, the console unfolded) until the user drags it.
    new SplitPlacer(m_split, [this] { placeSplit(); });
    // The wrapped texts would have the page ask its scroll area for every row's height; the split asks for
    // its least instead and divides what it gets.
    QSizePolicy policy = m_split->sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Ignored);
    m_split->setSizePolicy(policy);
    // An ignored vertical policy also drops the splitter's own demand for height, so its minimum
    // is set explicitly. The hint is only meaningful once both cards are in place.
    m_split->setMinimumHeight(m_split->minimumSizeHint().height());
    column->addWidget(m_split);

    // The built-in template: RECV_NO and CASE_NO, both LIKE '%/2026%'.
    const FilterRuleProfile start = FilterRuleProfile::createDefaultTemplate();
    QList<ConditionItem> items;
    for (const RuleCondition &condition : start.getConditions()) {
        items.append(ConditionItem::fromModel(condition));
    }
    m_conditions->setItems(items);

    // Switching a rule on or off in the table changes the number of active rules and the generated
    // queries, but neither the row count nor the selection, so the buttons need no update.
    connect(m_conditions, &RuleConditionModel::enabledToggled, this, [this] {
        updateCounters();
        refreshPreview();
    });
    connect(I18n::localeProperty(), &LocaleNotifier::localeChanged, this, [this] { updateCounters(); });
    // No signal has reported the starting state, so it is set by hand: with no row selected,
    // editing, removing and moving start out disabled.
    updateButtons();
    updateCounters();
    // The preview is not computed here. The badge shows zero of zero until the first
    // refreshPreview binds it again with real numbers.
    TextBinding::bind(m_matchedBadge, "text", QStringLiteral("rule.preview.stat.matched"),
                      {QStringLiteral("0"), QStringLiteral("0")},
                      [this](const QString &text) { m_matchedBadge->setText(text); });
}

QWidget *RuleBuilderView::buildEditorCard() {
    QFrame *card = makeCard(this, QStringLiteral("ruleEditorCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 8, 14, 8);
    column->setSpacing(6);

    // Strategy row.
    auto *strategy = new QHBoxLayout;
    strategy->setSpacing(12);
    auto *label = new QLabel(card);
    TextBinding::text(label, QStringLiteral("rule.combine.label"));
    StyleClass::add(label, QStringLiteral("text-bold"));
    m_and = new QRadioButton(card);
    m_and->setObjectName(QStringLiteral("combineAnd"));
    TextBinding::text(m_and, QStringLiteral("rule.op.and"));
    m_or = new QRadioButton(card);
    m_or->setObjectName(QStringLiteral("combineOr"));
    TextBinding::text(m_or, QStringLiteral("rule.op.or"));
    // The group makes the two radio buttons exclusive, so checking one unchecks the other. That is
    // why listening to m_and alone is enough: its toggled signal fires once for a switch in either
    // direction.
    auto *group = new QButtonGroup(card);
    group->addButton(m_and);
    group->addButton(m_or);
    // Both defaults are set before the signals are connected further down. A refresh at this point
    // would reach the preview's badge, which does not exist yet.
    m_and->setChecked(true);
    m_fallback = new QCheckBox(card);
    m_fallback->setObjectName(QStringLiteral("fallbackCopyAll"));
    TextBinding::text(m_fallback, QStringLiteral("rule.fallback.check"));
    m_fallback->setChecked(true);
    // Whether rows follow the foreign keys among the selected tables; the preview shows the resulting query.
    auto *followLabel = new QLabel(card);
    TextBinding::text(followLabel, QStringLiteral("rule.follow_keys.label"));
    m_followKeys = new QComboBox(card);
    m_followKeys->setObjectName(QStringLiteral("followKeys"));
    const std::pair<FollowKeysMode, const char *> followChoices[] = {
        {FollowKeysMode::OFF, "rule.follow_keys.off"},
        {FollowKeysMode::CHILDREN, "rule.follow_keys.children"},
        {FollowKeysMode::BOTH, "rule.follow_keys.both"}};
    // Each entry stores its mode as item data, which is what the profile reads back, so the order
    // of the entries can change without changing their meaning. The text is added empty and filled
    // by the binding. All entries share one widget, so each is bound under its own key instead of
    // a common "text".
    for (const auto &[mode, key] : followChoices) {
        const int index = m_followKeys->count();
        m_followKeys->addItem(QString(), static_cast<int>(mode));
        TextBinding::bind(m_followKeys, key, QString::fromLatin1(key), {},
                          [combo = m_followKeys, index](const QString &text) { combo->setItemText(index, text); });
    }
    // Connected after the entries were added, because adding the first one already changes the
    // current index. There is no test of m_applyingProfile here: applyProfile blocks the box's
    // signals instead.
    connect(m_followKeys, &QComboBox::currentIndexChanged, this, [this] {
        qCInfo(logApp).noquote() << "[ACTION] Follow foreign keys:"
                                 << followKeysModeOption(
                                        static_cast<FollowKeysMode>(m_followKeys->currentData().toInt()));
        refreshPreview();
    });
    m_total = makeBadge(card, QStringLiteral("ruleTotalBadge"), {QStringLiteral("accent")});
    m_active = makeBadge(card, QStringLiteral("ruleActiveBadge"), {QStringLiteral("success")});
    auto *help = StepHelpButton::create(card, QStringLiteral("ruleHelpButton"), [this] {
        if (m_onHelp)
            m_onHelp();
    });
    // Both switches change every table's query: the preview follows them at once (a profile being applied
    // refreshes once at its end instead).
    connect(m_and, &QRadioButton::toggled, this, [this](bool checked) {
        qCInfo(logApp).noquote() << "[ACTION] Filter Rule combine operator set to:" << combineName(checked);
        // The change is logged in either case; only the refresh is held back while a profile is
        // applied.
        if (!m_applyingProfile)
            refreshPreview();
    });
    connect(m_fallback, &QCheckBox::toggled, this, [this](bool checked) {
        qCInfo(logApp).noquote() << "[ACTION] Toggle Fallback Copy All:" << checked;
        if (!m_applyingProfile)
            refreshPreview();
    });

    // The options wrap under the operator choice so that long (Thai) texts never push the counters away.
    auto *choices = new QVBoxLayout;
    choices->setSpacing(4);
    auto *operators = new QHBoxLayout;
    operators->setSpacing(14);
    operators->addWidget(label);
    operators->addWidget(m_and);
    operators->addWidget(m_or);
    operators->addStretch(1);
    choices->addLayout(operators);
    // The counters share the fallback's line, so that the operator choice keeps the whole width.
    auto *fallbackRow = new QHBoxLayout;
    fallbackRow->setSpacing(8);
    fallbackRow->addWidget(m_fallback);
    fallbackRow->addStretch(1);
    fallbackRow->addWidget(m_total);
    fallbackRow->addWidget(m_active);
    choices->addLayout(fallbackRow);
    for (QWidget *choice : {static_cast<QWidget *>(label), static_cast<QWidget *>(m_and), static_cast<QWidget *>(m_or),
                            static_cast<QWidget *>(m_fallback)}) {
        // Their preferred width becomes their least, so the layout cannot squeeze these texts
        // until they are cut off.
        choice->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    }
    auto *follow = new QHBoxLayout;
    follow->setSpacing(8);
    follow->addWidget(followLabel);
    follow->addWidget(m_followKeys);
    follow->addStretch(1);
    choices->addLayout(follow);
    strategy->addLayout(choices, 1);
    strategy->addWidget(help, 0, Qt::AlignTop);
    column->addLayout(strategy);

    // Button row.
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *add = makeButton(card, Icon::Plus, QStringLiteral("rule.add.btn"), QStringLiteral("ruleAdd"),
                           {QStringLiteral("accent")});
    m_edit = makeButton(card, Icon::Pencil, QStringLiteral("rule.edit.btn"), QStringLiteral("ruleEdit"),
                        {QStringLiteral("button-outlined")});
    m_remove = makeButton(card, Icon::Trash, QStringLiteral("rule.del.btn"), QStringLiteral("ruleRemove"),
                          {QStringLiteral("button-outlined"), QStringLiteral("danger")});
    auto *clear = makeButton(card, Icon::X, QStringLiteral("rule.clear.btn"), QStringLiteral("ruleClear"),
                             {QStringLiteral("button-outlined"), QStringLiteral("warning")});
    m_up = makeButton(card, Icon::ArrowUp, {}, QStringLiteral("ruleMoveUp"),
                      {QStringLiteral("button-outlined"), QStringLiteral("icon-only")});
    TextBinding::toolTip(m_up, QStringLiteral("rule.move_up.tooltip"));
    m_down = makeButton(card, Icon::ArrowDown, {}, QStringLiteral("ruleMoveDown"),
                        {QStringLiteral("button-outlined"), QStringLiteral("icon-only")});
    TextBinding::toolTip(m_down, QStringLiteral("rule.move_down.tooltip"));
    auto *preview = makeButton(card, Icon::Code, QStringLiteral("rule.preview.btn"), QStringLiteral("rulePreview"),
                               {QStringLiteral("button-outlined"), QStringLiteral("accent")});
    for (QPushButton *button : {static_cast<QPushButton *>(add), m_edit, m_remove, static_cast<QPushButton *>(clear),
                                static_cast<QPushButton *>(m_up), static_cast<QPushButton *>(m_down)}) {
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    buttons->addWidget(preview);
    column->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, [this] { addCondition(); });
    connect(m_edit, &QPushButton::clicked, this, [this] { editSelectedCondition(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { removeSelectedCondition(); });
    connect(clear, &QPushButton::clicked, this, [this] { clearAllConditions(); });
    connect(m_up, &QPushButton::clicked, this, [this] { moveSelectedCondition(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { moveSelectedCondition(1); });
    connect(preview, &QPushButton::clicked, this, [this] { refreshPreview(); });

    // Condition table.
    m_conditionTable = new EmptyHintTableView(card);
    m_conditionTable->setObjectName(QStringLiteral("conditionTable"));
    m_conditionTable->setModel(m_conditions);
    m_conditionTable->setHintKey(QStringLiteral("rule.table.empty"));
    setUpTable(m_conditionTable);
    // A view does not take ownership of a delegate, so the table is made its parent to have it
    // deleted along with it.
    m_conditionTable->setItemDelegateForColumn(RuleConditionModel::ENABLED, new CheckCellDelegate(m_conditionTable));
    QHeaderView *header = m_conditionTable->horizontalHeader();
    // The mode is first set for the whole header and then overridden for the value column, which
    // takes the spare width. In the other order the stretch would be lost.
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->resizeSection(RuleConditionModel::NUMBER, 48);
    header->resizeSection(RuleConditionModel::ENABLED, 96);
    header->resizeSection(RuleConditionModel::COLUMN_NAME, 220);
    header->resizeSection(RuleConditionModel::OPERATOR, 220);
    header->setSectionResizeMode(RuleConditionModel::VALUE, QHeaderView::Stretch);
    header->resizeSection(RuleConditionModel::PRIORITY, 90);
    // Has to follow the widths above, which it takes as the least for each column. The value
    // column is left out because its width comes from stretching.
    keepHeadingsWhole(m_conditionTable,
                      {RuleConditionModel::NUMBER, RuleConditionModel::ENABLED, RuleConditionModel::COLUMN_NAME,
                       RuleConditionModel::OPERATOR, RuleConditionModel::PRIORITY});
    // Two rules and four tables at the least: below that the step scrolls as a whole.
    m_conditionTable->setMinimumHeight(m_conditionTable->horizontalHeader()->sizeHint().height() +
                                       2 * m_conditionTable->verticalHeader()->defaultSectionSize() + 4);
    column->addWidget(m_conditionTable, 1);
    // The selection model is created by setModel, so this connection has to come after it and
    // would have to be made again if the table were given another model.
    connect(m_conditionTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateButtons(); });
    connect(m_conditionTable, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid()) {
            // The row is selected explicitly because editSelectedCondition works on the selection
            // and takes no row of its own.
            selectCondition(index.row());
            editSelectedCondition();
        }
    });
    return card;
}

QWidget *RuleBuilderView::buildPreviewCard() {
    QFrame *card = makeCard(this, QStringLiteral("rulePreviewCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 8, 14, 8);
    column->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *title = new QLabel(card);
    TextBinding::text(title, QStringLiteral("rule.preview.title"));
    StyleClass::add(title, QStringLiteral("title-4"));
    m_search = new QLineEdit(card);
    m_search->setObjectName(QStringLiteral("previewSearch"));
    // This minimum also enters the placer's sum for the search, so raising it sends the search to
    // its own line at a wider card.
    m_search->setMinimumWidth(140);
    m_search->setMaximumWidth(320);
    title->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    TextBinding::placeholder(m_search, QStringLiteral("rule.preview.search.placeholder"));
    auto *clearSearch = makeButton(card, Icon::X, {}, QStringLiteral("previewSearchClear"),
                                   {QStringLiteral("button-outlined"), QStringLiteral("icon-only")});
    m_matchedBadge = makeBadge(card, QStringLiteral("previewMatchedBadge"), {QStringLiteral("accent")});
    auto *copy = makeButton(card, Icon::Copy, QStringLiteral("rule.preview.btn.copy"), QStringLiteral("previewCopy"),
                            {QStringLiteral("button-outlined")});
    auto *exportButton = makeButton(card, Icon::Download, QStringLiteral("rule.preview.btn.export"),
                                    QStringLiteral("previewExport"), {QStringLiteral("button-outlined")});
    header->addWidget(title);
    header->addSpacing(6);
    clearSearch->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(clearSearch);
    header->addLayout(searchRow, 1);
    header->addStretch(0);
    header->addWidget(m_matchedBadge);
    header->addWidget(copy);
    header->addWidget(exportButton);
    column->addLayout(header);
    // The search goes to a line of its own where the title, the counter and the buttons need the width
    // (a narrow window, the help panel open, the longer Thai texts).
    auto *searchLine = new QHBoxLayout;
    searchLine->setSpacing(8);
    searchLine->setAlignment(Qt::AlignLeft);
    column->addLayout(searchLine);
    // Created once the card has its layout and the header is filled. The keys repeat those bound
    // to the buttons above and must stay the same, or a button would change its wording when it
    // gets its text back.
    new SearchRowPlacer(
        card, header, searchRow, searchLine,
        {{copy, QStringLiteral("rule.preview.btn.copy")}, {exportButton, QStringLiteral("rule.preview.btn.export")}});
    // The search only narrows what the table shows. The stored rows, the matched count and the
    // exported script stay complete.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { m_previewFilter->setSearch(text); });
    connect(clearSearch, &QPushButton::clicked, m_search, &QLineEdit::clear);
    connect(copy, &QPushButton::clicked, this, [this] { copySelectedSql(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { exportSql(); });

    m_previewTable = new EmptyHintTableView(card);
    m_previewTable->setObjectName(QStringLiteral("previewTable"));
    // The table sees the filter, not m_preview, so its row numbers differ from the stored ones
    // during a search and have to be mapped before use.
    m_previewTable->setModel(m_previewFilter);
    m_previewTable->setHintKey(QStringLiteral("rule.preview.empty"));
    setUpTable(m_previewTable);
    QHeaderView *tableHeader = m_previewTable->horizontalHeader();
    tableHeader->resizeSection(RulePreviewModel::NUMBER, 48);
    tableHeader->resizeSection(RulePreviewModel::TABLE, 200);
    tableHeader->resizeSection(RulePreviewModel::REASON, 260);
    tableHeader->setSectionResizeMode(RulePreviewModel::QUERY, QHeaderView::Stretch);
    keepHeadingsWhole(m_previewTable, {RulePreviewModel::NUMBER, RulePreviewModel::TABLE, RulePreviewModel::REASON});
    StyleClass::add(m_previewTable, QStringLiteral("technical-mono"));
    m_previewTable->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_previewTable, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &position) { showPreviewMenu(position); });
    // Four rows of 26 make 104, to which the heading's height and 4 more are added.
    m_previewTable->setMinimumHeight(m_previewTable->horizontalHeader()->sizeHint().height() +
                                     4 * m_previewTable->verticalHeader()->defaultSectionSize() + 4);
    column->addWidget(m_previewTable, 1);
    return card;
}

void RuleBuilderView::placeSplit() {
    // The editor takes what its rules need (three to six rows), the preview of every table the rest; the
    // divider can be dragged from there.
    const int height = m_split->height();
    // Before the first layout there is no height to divide, and the sizes worked out from it would
    // be meaningless.
    if (height <= 0) {
        return;
    }
    // Fewer than three rules still get room for three rows, and more than six make the table
    // scroll instead of pushing the preview away.
    const int rows = qBound(3, static_cast<int>(m_conditions->items().size()), 6);
    const int tableNow = m_conditionTable->height();
    const int editorNow = m_split->sizes().value(0);
    // Taking the table's height from the card's leaves what the controls around it need, to which
    // the wanted table height is added. With a card of 400, a table of 250, a heading of 28 and
    // five rules this gives 150 + 28 + 130 + 4 = 312.
    const int wanted = editorNow - tableNow + m_conditionTable->horizontalHeader()->height() +
                       rows * m_conditionTable->verticalHeader()->defaultSectionSize() + 4;
    m_split->setMinimumHeight(m_split->minimumSizeHint().height());
    // The editor gets between a third and 55 percent of the height. At a height of 900 the limits
    // are 300 and 495, so a wanted 312 stands and the preview gets 588; at 1200 the lower limit of
    // 400 would apply.
    const int top = qBound(height / 3, wanted, height * 55 / 100);
    m_split->setSizes({top, height - top});
}

// Collects the page's present state in a new profile, so callers get a snapshot that later changes
// on the page do not touch. Disabled conditions are included with the others.
FilterRuleProfile RuleBuilderView::buildProfileFromUI() const {
    FilterRuleProfile profile;
    profile.setProfileName(QStringLiteral("User Defined Profile"));
    profile.setCombineOperator(isCombineAnd() ? FilterRuleProfile::LogicalOperator::AND
                                              : FilterRuleProfile::LogicalOperator::OR);
    profile.setFallbackCopyAll(isFallbackCopyAll());
    profile.setFollowKeys(static_cast<FollowKeysMode>(m_followKeys->currentData().toInt()));
    QList<RuleCondition> conditions;
    for (const ConditionItem &item : m_conditions->items()) {
        conditions.append(item.toModel());
    }
    profile.setConditions(conditions);
    // The page has no controls for these two, so the profile built from it carries them empty,
    // whatever an applied profile held.
    profile.setTableCustomWhere({});
    profile.setExcludedTables({});
    return profile;
}

// A null profile leaves the page as it is.
void RuleBuilderView::applyProfile(const std::shared_ptr<const FilterRuleProfile> &profile) {
    if (profile) {
        applyProfile(*profile);
    }
}

void RuleBuilderView::applyProfile(const FilterRuleProfile &profile) {
    QList<ConditionItem> items;
    for (const RuleCondition &condition : profile.getConditions()) {
        items.append(ConditionItem::fromModel(condition));
    }
    // Priorities as stored: the profile's own numbering is shown until the next add, remove or move.
    replaceRows(items);
    // From here the operator and fallback handlers skip their refresh. Otherwise each change would
    // evaluate the tables with a mixture of old and new settings.
    m_applyingProfile = true;
    // A profile without an operator counts as AND.
    const bool useAnd = profile.getCombineOperator().value_or(FilterRuleProfile::LogicalOperator::AND) ==
                        FilterRuleProfile::LogicalOperator::AND;
    setCombineAnd(useAnd);
    setFallbackCopyAll(profile.isFallbackCopyAll());
    {
        const QSignalBlocker quiet(m_followKeys);
        // findData gives -1 for a mode that is not in the list, and max turns that into 0, the
        // entry for OFF. Without it the box would be left with no choice at all.
        m_followKeys->setCurrentIndex(std::max(0, m_followKeys->findData(static_cast<int>(profile.getFollowKeys()))));
    }
    m_applyingProfile = false;
    // Done after the flag is cleared, when rows and options all hold their new values. The signals
    // that would normally lead here were held back or blocked.
    updateButtons();
    updateCounters();
    refreshPreview();
}

// The selection is cleared while the old rows are still there, so that it cannot carry over to a
// different rule at the same position. Callers update the buttons, the counters and the preview
// afterwards.
void RuleBuilderView::replaceRows(const QList<ConditionItem> &items) {
    m_conditionTable->clearSelection();
    m_conditions->setItems(items);
}

// Evaluates the current rules against the tables and replaces the whole preview. The engine is
// built anew for each run and dropped at the end, so nothing from earlier rules, dialects or table
// selections carries over.
void RuleBuilderView::refreshPreview() {
    const FilterRuleProfile profile = buildProfileFromUI();
    const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(m_connection.getSelectedDatabaseType());
    RuleEngine engine(std::make_shared<FilterRuleProfile>(profile), &dialect);
    QList<TableMetadata> tables = m_schema.getSelectedTables();
    if (tables.isEmpty()) {
        tables = m_schema.getAllLoadedTables();
    }
    const QString schema = m_connection.getSourceConfig().getSchemaName();
    // The engine is told about the full set of tables before the first is evaluated, because a
    // table's query may depend on its foreign keys to the others.
    engine.followKeysAmong(schema, tables);
    qCInfo(logApp).noquote() << QStringLiteral("[ACTION] Refreshing Live SQL Preview for %1 tables (Combine: %2, "
                                               "FallbackCopyAll: %3)")
                                    .arg(tables.size())
                                    .arg(combineName(isCombineAnd()),
                                         isFallbackCopyAll() ? QStringLiteral("true") : QStringLiteral("false"));
    QList<PreviewRow> rows;
    rows.reserve(tables.size());
    int matched = 0;
    for (const TableMetadata &table : tables) {
        const RuleEngine::EvaluationResult result = engine.evaluateTable(table);
        // A refusal is tested first and wins over a skip. It is written as an SQL comment, so the
        // reason appears in the query column and in copied text without being a statement.
        const QString query = result.isRefused()    ? QStringLiteral("-- ") + result.getRefusal()
                              : result.isSkipData() ? QString::fromLatin1(SKIP_QUERY)
                                                    : result.getSelectQuery(&dialect, schema, table);
        rows.append(PreviewRow{table.getTableName(), result.getMatchedReason(), query});
        // The or binds tighter than the conditional, so a table counts only if it is neither
        // skipped nor refused. Of five tables with one skipped and one refused, three are counted
        // and the badge gets 3 and 5.
        matched += result.isSkipData() || result.isRefused() ? 0 : 1;
    }
    m_preview->setRows(rows);
    m_matched = matched;
    // The numbers are arguments of the binding, so the text is bound again after every run instead
    // of only being set.
    TextBinding::bind(m_matchedBadge, "text", QStringLiteral("rule.preview.stat.matched"),
                      {QString::number(matched), QString::number(tables.size())},
                      [this](const QString &text) { m_matchedBadge->setText(text); });
    ConsoleLogger::info(QStringLiteral("Filter rules evaluated: generated SQL WHERE clauses for %1 tables (%2 matched)")
                            .arg(tables.size())
                            .arg(matched));
}

QStringList RuleBuilderView::columnNamesOfTables() const {
    // The tables the preview covers: the selected ones, or every loaded one when none is selected.
    QList<TableMetadata> tables = m_schema.getSelectedTables();
    if (tables.isEmpty()) {
        tables = m_schema.getAllLoadedTables();
    }
    QStringList names;
    for (const TableMetadata &table : tables) {
        // The names are strung together in table order, and a column found in several tables
        // appears once for each.
        names.append(table.getColumnNames());
    }
    return names;
}

void RuleBuilderView::addCondition() {
    // The count before adding serves twice: as the index of the row to come and, plus one, as the
    // priority offered in the dialog. With two rules the new one gets row 2 and priority 3.
    const int rows = static_cast<int>(m_conditions->items().size());
    const std::optional<RuleCondition> condition =
        ConditionEditDialog::show(window(), std::nullopt, rows + 1, columnNamesOfTables());
    // A cancelled dialog gives no condition, and nothing has been changed by then.
    if (!condition) {
        return;
    }
    // The row has to be in the model before it can be selected; selectCondition would otherwise
    // see an index past the end and clear the selection.
    m_conditions->append(ConditionItem::fromModel(*condition));
    selectCondition(rows);
    m_conditions->renumber();
    qCInfo(logApp).noquote() << QStringLiteral("[ACTION] Added new filter condition: %1 (Total: %2)")
                                    .arg(condition->toString())
                                    .arg(m_conditions->items().size());
    updateButtons();
    updateCounters();
    refreshPreview();
}

void RuleBuilderView::editSelectedCondition() {
    const int row = selectedConditionRow();
    if (row < 0) {
        return;
    }
    const ConditionItem current = m_conditions->item(row);
    RuleCondition existing = current.toModel();
    const std::optional<RuleCondition> condition =
        ConditionEditDialog::show(window(), existing, current.priority, columnNamesOfTables());
    if (!condition) {
        return;
    }
    // The rule stays in its row, so unlike adding or removing this needs neither new numbers nor
    // an update of the buttons.
    m_conditions->replace(row, ConditionItem::fromModel(*condition));
    qCInfo(logApp).noquote() << "[ACTION] Updated filter condition:" << condition->toString();
    updateCounters();
    refreshPreview();
}

void RuleBuilderView::removeSelectedCondition() {
    const int row = selectedConditionRow();
    if (row < 0) {
        return;
    }
    // The text for the log is taken before the removal, after which the index stands for another
    // rule or for none.
    const QString removed = m_conditions->item(row).toModel().toString();
    m_conditions->remove(row);
    m_conditions->renumber();
    qCInfo(logApp).noquote() << QStringLiteral("[ACTION] Deleted filter condition: %1 (Remaining: %2)")
                                    .arg(removed)
                                    .arg(m_conditions->items().size());
    // The row count has changed, which decides whether the selected rule can still move down, so
    // the buttons are updated even if the selection reported nothing.
    updateButtons();
    updateCounters();
    refreshPreview();
}

void RuleBuilderView::clearAllConditions() {
    if (m_conditions->items().isEmpty()) {
        return;
    }
    // The box has the window as parent but is owned here, so it is deleted on every way out
    // instead of piling up under the window.
    std::unique_ptr<QMessageBox> box(DialogHelper::createAlert(
        DialogHelper::Kind::Confirmation, I18n::get(QStringLiteral("rule.clear.confirm.title")), std::nullopt,
        I18n::get(QStringLiteral("rule.clear.confirm.content")), window()));
    box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    // Cancel is the default, so pressing Enter without reading does not delete the rules.
    box->setDefaultButton(QMessageBox::Cancel);
    UiSeams::execDialog(*box);
    // Only a click on OK goes on. Closing the box or pressing Escape counts as a cancel.
    if (box->clickedButton() != box->button(QMessageBox::Ok)) {
        return;
    }
    replaceRows({});
    qCInfo(logApp).noquote() << "[ACTION] Cleared all filter conditions";
    updateButtons();
    updateCounters();
    refreshPreview();
}

// Moves the selected rule by delta rows, -1 for up and 1 for down; a move past either end does
// nothing.
void RuleBuilderView::moveSelectedCondition(int delta) {
    const int row = selectedConditionRow();
    const int target = row + delta;
    // The row needs its own test: with nothing selected it is -1, and moving down would give the
    // valid target 0.
    if (row < 0 || target < 0 || target >= m_conditions->items().size()) {
        return;
    }
    m_conditions->move(row, target);
    // The selection goes along with the rule, so repeated clicks keep moving the same one. The
    // counters do not depend on the order and stay as they are.
    selectCondition(target);
    m_conditions->renumber();
    qCInfo(logApp).noquote() << QStringLiteral("[ACTION] Moved condition [%1] to index %2")
                                    .arg(m_conditions->item(target).columnName)
                                    .arg(target);
    updateButtons();
}

void RuleBuilderView::selectCondition(int row) {
    // A row outside the list clears the selection, so -1 can be passed to select nothing.
    if (row < 0 || row >= m_conditions->items().size()) {
        m_conditionTable->clearSelection();
        return;
    }
    m_conditionTable->selectRow(row);
    // Selecting the row marks it, and the current cell is set as well so that the arrow keys go on
    // from there.
    m_conditionTable->setCurrentIndex(m_conditions->index(row, RuleConditionModel::COLUMN_NAME));
}

// Gives -1 when nothing is selected. The table shows m_conditions without a filter in between, so
// its row is also the model's row.
int RuleBuilderView::selectedConditionRow() const {
    const QModelIndexList rows = m_conditionTable->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void RuleBuilderView::updateButtons() {
    const int row = selectedConditionRow();
    const int count = static_cast<int>(m_conditions->items().size());
    m_edit->setEnabled(row >= 0);
    m_remove->setEnabled(row >= 0);
    m_up->setEnabled(row > 0);
    // Of three rules the first can only go down and the last only up, and a single rule can do
    // neither. The test for row >= 0 is needed because -1 is also less than count - 1 as soon as
    // there is a rule.
    m_down->setEnabled(row >= 0 && row < count - 1);
}

// Binds both badges again with the current numbers, since these are fixed in a binding once it is
// made. It has to be called after every change to the rows or to their enabled marks.
void RuleBuilderView::updateCounters() {
    TextBinding::bind(m_total, "text", QStringLiteral("rule.stat.total"),
                      {QString::number(m_conditions->items().size())},
                      [this](const QString &t) { m_total->setText(t); });
    TextBinding::bind(m_active, "text", QStringLiteral("rule.stat.active"),
                      {QString::number(m_conditions->enabledCount())},
                      [this](const QString &t) { m_active->setText(t); });
}

QString RuleBuilderView::matchedBadgeText() const {
    return m_matchedBadge->text();
}
QString RuleBuilderView::totalBadgeText() const {
    return m_total->text();
}
QString RuleBuilderView::activeBadgeText() const {
    return m_active->text();
}
// The radio button itself holds the choice; there is no second copy that could differ from it.
bool RuleBuilderView::isCombineAnd() const {
    return m_and->isChecked();
}
bool RuleBuilderView::isFallbackCopyAll() const {
    return m_fallback->isChecked();
}
QPushButton *RuleBuilderView::moveUpButton() const {
    return m_up;
}
QPushButton *RuleBuilderView::moveDownButton() const {
    return m_down;
}
QTableView *RuleBuilderView::conditionTable() const {
    return m_conditionTable;
}
QTableView *RuleBuilderView::previewTable() const {
    return m_previewTable;
}

// Checks one of the pair and leaves it to the group to uncheck the other. Checking the one already
// checked sends no signal, so the preview is refreshed only on a real change and not while a
// profile is applied.
void RuleBuilderView::setCombineAnd(bool useAnd) {
    (useAnd ? m_and : m_or)->setChecked(true);
}

void RuleBuilderView::setFallbackCopyAll(bool fallback) {
    m_fallback->setChecked(fallback);
}

int RuleBuilderView::visiblePreviewRowCount() const {
    return m_previewFilter->rowCount();
}

// Goes through the search field, so the text the user sees and the filter cannot differ.
void RuleBuilderView::setPreviewSearch(const QString &text) {
    m_search->setText(text);
}

// Takes a row number of m_preview, not of the visible list. A negative one clears the selection.
void RuleBuilderView::selectPreviewRow(int sourceRow) {
    if (sourceRow < 0) {
        m_previewTable->clearSelection();
        return;
    }
    const QModelIndex index = m_previewFilter->mapFromSource(m_preview->index(sourceRow, RulePreviewModel::TABLE));
    // A row hidden by the search has no counterpart in the table; the selection then stays as it
    // was.
    if (index.isValid()) {
        m_previewTable->selectRow(index.row());
    }
}

QString RuleBuilderView::selectedPreviewQuery() const {
    const QModelIndexList rows = m_previewTable->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return {};
    }
    // The table's row is turned back into the stored one. If the search leaves stored row 4 as the
    // first visible, row 0 of the table maps to 4.
    const QModelIndex source = m_previewFilter->mapToSource(rows.first());
    return source.isValid() ? m_preview->rows().at(source.row()).generatedQuery : QString();
}

// Puts the text on the clipboard; an empty one is ignored, so the clipboard keeps what it had.
void RuleBuilderView::copyText(const QString &text) {
    if (text.isEmpty()) {
        return;
    }
    QGuiApplication::clipboard()->setText(text);
    ConsoleLogger::info(QStringLiteral("Copied SQL query to clipboard"));
}

void RuleBuilderView::copySelectedSql() {
    const QString selected = selectedPreviewQuery();
    // With no row selected the script of all rows is copied, including those the search hides.
    copyText(selected.isEmpty() ? RulePreviewModel::script(m_preview->rows()) : selected);
}

void RuleBuilderView::copyAllSql() {
    copyText(RulePreviewModel::script(m_preview->rows()));
}

// The texts are fetched on each opening, so the menu is in the current language without any
// binding.
void RuleBuilderView::showPreviewMenu(const QPoint &position) {
    QMenu menu(this);
    QAction *copy = menu.addAction(I18n::get(QStringLiteral("rule.preview.btn.copy")));
    copy->setEnabled(!selectedPreviewQuery().isEmpty());
    QAction *copyAll = menu.addAction(I18n::get(QStringLiteral("rule.preview.btn.copy_all")));
    copyAll->setEnabled(!m_preview->rows().isEmpty());
    // The position is relative to the table's viewport, not to the table with its heading, so the
    // viewport must do the mapping. exec waits for the choice and returns null when the menu is
    // dismissed, which matches neither action.
    QAction *chosen = menu.exec(m_previewTable->viewport()->mapToGlobal(position));
    if (chosen == copy) {
        copyText(selectedPreviewQuery());
    } else if (chosen == copyAll) {
        copyAllSql();
    }
}

void RuleBuilderView::exportSql() {
    // Without rows there is nothing to write, so the file dialog is not even opened.
    if (m_preview->rows().isEmpty()) {
        return;
    }
    const QString path =
        UiSeams::chooseSaveFile(window(), I18n::get(QStringLiteral("rule.preview.export.title")),
                                QString::fromLatin1(EXPORT_FILE_NAME), QStringLiteral("SQL Script (*.sql)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) {
        return;
    }
    try {
        // The whole script is written as UTF-8, whatever the search shows. The catch is needed
        // because this runs inside a Qt signal handler, and an exception must not travel on
        // through the event loop.
        AtomicFileWriter::write(path, RulePreviewModel::script(m_preview->rows()).toUtf8());
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        qCWarning(logApp).noquote() << "[ACTION] Failed to export preview SQL:" << message;
        DialogHelper::showError(window(), I18n::get(QStringLiteral("rule.preview.export.title")),
                                QStringLiteral("Failed to export SQL: ") + message);
        // Leaves before the success messages, which are meant for a finished file only.
        return;
    }
    ConsoleLogger::success(QStringLiteral("Exported preview SQL to: ") + path);
    qCInfo(logApp).noquote() << "[ACTION] Exported preview SQL to file:" << path;
}

} // namespace palvorenth::ui
