/*
 * Runs the wizard step where the user picks tables and other schema objects to copy and sets how
 * they are copied. The fetch controller owns the row models and announces its progress by signals,
 * which the handlers here turn into notices, badges and tab states. A row chosen in a panel goes
 * to the DDL controller, and the text comes back through showDdlText. Connection settings are read
 * from the connection source at each request, so nothing here holds an old copy of them. The
 * constructor builds panels and tab buttons before it connects the controllers, because the
 * handlers index into both.
 */
#include "ui/wizard/SchemaSelectionView.h"

#include "database/common/dialect/DatabaseDialectFactory.h"
#include "engine/SourceDdlPreview.h"
#include "i18n/I18n.h"
#include "profile/FullProfileConfig.h"
#include "ui/i18n/TextBinding.h"
#include "ui/style/StyleClass.h"
#include "ui/util/DialogHelper.h"
#include "ui/widgets/CardFolder.h"
#include "ui/widgets/GlyphButton.h"
#include "ui/widgets/StepHelpButton.h"
#include "ui/wizard/ConnectionView.h"
#include "ui/wizard/ObjectListModel.h"
#include "ui/wizard/SchemaDdlController.h"
#include "ui/wizard/SchemaDdlPane.h"
#include "ui/wizard/SchemaFetchController.h"
#include "ui/wizard/SchemaListPanel.h"
#include "ui/wizard/TableListModel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace palvorenth::ui {

namespace {

QFrame *verticalSeparator(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFixedWidth(1);
    // Not "separator": that class is a horizontal rule, one pixel high.
    StyleClass::add(line, QStringLiteral("vseparator"));
    return line;
}

// Lays the options card out for the width it has: each conflict label beside its choice and the scope
// boxes in three columns (two rows) on a wide window, the scope in two columns on a narrower one, and the
// labels above their choices on the narrowest, so that the card stays low where it can and never pushes
// the step wider than the window.
class OptionsCardFlow : public QObject {
public:
    // What place needs to move the VARCHAR choice between the card's row and the conflict grid.
    // The row must already hold the separator and the box, since place looks them up in it to
    // learn where the box stands now.
    struct Varchar {
        QHBoxLayout *row;
        QWidget *separator;
        QWidget *box;
    };
    // The flow is a child of the card and lives as long as it does, while it listens to the view,
    // whose width decides the arrangement. The conflict cells come as label, choice, label,
    // choice; the width and placement code tells them apart by even and odd index. Neither they
    // nor the scope boxes are in their grids yet: the first place call puts them there.
    OptionsCardFlow(QWidget *view, QWidget *card, QGridLayout *conflictGrid, QList<QWidget *> conflictCells,
                    QWidget *scopeBox, QGridLayout *scopeGrid, QList<QCheckBox *> boxes, Varchar varchar)
        : QObject(card), m_view(view), m_card(card), m_conflictGrid(conflictGrid),
          m_conflictCells(std::move(conflictCells)), m_scopeBox(scopeBox), m_scopeGrid(scopeGrid),
          m_boxes(std::move(boxes)), m_varchar(varchar) {
        view->installEventFilter(this);
        place(true, 3);
    }
    // Tries the arrangements from widest to narrowest and takes the first that fits. The event is
    // only observed: the base class result is returned, so the view still handles its own resize.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_view && event->type() == QEvent::Resize) {
            // What the card spends beside its two parts (padding, a separator and its gaps, the VARCHAR
            // column where the engine has one), from its layout rather than its current geometry: on the
            // first resize the card has not been laid out yet.
            const QMargins padding = m_varchar.row->contentsMargins();
            const int gap = m_varchar.row->spacing();
            const int frame = 2 * qobject_cast<QFrame *>(m_card)->frameWidth();
            // Hidden for an engine without the choice; a folded card still counts it.
            const int varcharWidth = !m_varchar.box->isHidden() ? m_varchar.box->minimumWidth() + 2 * gap + 1 : 0;
            // With the row's margins of 10 and its spacing of 10, and a frame width of 0, this is
            // 10 + 10 + 0 + 20 + 1 = 41. A shown VARCHAR box with its least width of 170 adds 170
            // + 20 + 1 = 191, which makes 232.
            const int chrome = padding.left() + padding.right() + frame + 2 * gap + 1 + varcharWidth;
            const QMargins outer = m_view->layout() ? m_view->layout()->contentsMargins() : QMargins();
            const int room = m_view->width() - outer.left() - outer.right() - chrome;
            const int sideBySide = conflictWidth(true);
            // For a view 1000 wide with outer margins of 12 and a chrome of 232, room is 744. If
            // the conflict part needs 300 and each scope column 150 with gaps of 10, three columns
            // need 300 + 470 = 770 and do not fit, while two need 300 + 310 = 610 and do. The last
            // branch has no test of its own: it also takes widths too small for any arrangement.
            if (room >= sideBySide + scopeWidth(3)) {
                place(true, 3);
            } else if (room >= sideBySide + scopeWidth(2)) {
                place(true, 2);
            } else {
                place(false, 2);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Labels and choices each form one grid column, so the widest of each counts. With labels of
    // 120 and 140, choices of 190 and 240 and a gap of 10, side by side needs 140 + 10 + 240 =
    // 390; stacked, the wider of the two columns decides, which is 240.
    int conflictWidth(bool sideBySide) const {
        int labels = 0;
        int choices = 0;
        // The labels whole; the choices may give up their spare width (they are at least wide enough for
        // their texts).
        for (int i = 0; i < m_conflictCells.size(); i += 2)
            labels = qMax(labels, m_conflictCells[i]->sizeHint().width());
        for (int i = 1; i < m_conflictCells.size(); i += 2)
            choices =
                qMax(choices, qMax(m_conflictCells[i]->minimumWidth(), m_conflictCells[i]->minimumSizeHint().width()));
        return sideBySide ? labels + m_conflictGrid->horizontalSpacing() + choices : qMax(labels, choices);
    }
    // Must divide the boxes as place does, where box i goes to column i % columns. Six boxes in
    // two columns are measured as 0, 2, 4 and 1, 3, 5; in three columns as 0, 3 and 1, 4 and 2, 5.
    // The result is the widest box of each column plus the gaps between them.
    int scopeWidth(int columns) const {
        int total = 0;
        for (int column = 0; column < columns; ++column) {
            int widest = 0;
            for (int i = column; i < m_boxes.size(); i += columns) {
                widest = qMax(widest, m_boxes[i]->sizeHint().width());
            }
            total += widest;
        }
        return total + (columns - 1) * m_scopeGrid->horizontalSpacing();
    }
    void place(bool sideBySide, int columns) {
        // Runs on each resize of the view, so an unchanged arrangement returns before any widget
        // is moved.
        if (sideBySide == m_sideBySide && columns == m_columns)
            return;
        m_sideBySide = sideBySide;
        m_columns = columns;
        // removeWidget drops only the layout's entry; the widget itself and its state stay. On the
        // first call the cells are in no grid yet and this does nothing.
        for (QWidget *cell : m_conflictCells)
            m_conflictGrid->removeWidget(cell);
        for (int i = 0; i < m_conflictCells.size(); ++i) {
            const int pair = i / 2;
            const bool label = i % 2 == 0;
            if (sideBySide) {
                m_conflictGrid->addWidget(m_conflictCells[i], pair, label ? 0 : 1);
            } else {
                // Stacked cells take rows 0 to 3: the second pair has its label in row 2 and its
                // choice in row 3. Each spans both columns, so the column split of the side by
                // side arrangement has no effect on them.
                m_conflictGrid->addWidget(m_conflictCells[i], pair * 2 + (label ? 0 : 1), 0, 1, 2);
            }
        }
        // On the narrowest card the VARCHAR choice (an Oracle option) goes under the conflict choices.
        const bool varcharInRow = m_varchar.row->indexOf(m_varchar.box) >= 0;
        // Where the box stands is read from the layout itself, so the move happens only when it is
        // on the wrong side. On the first call it is already in the row and stays there.
        if (sideBySide && !varcharInRow) {
            m_conflictGrid->removeWidget(m_varchar.box);
            // Inserting right after the VARCHAR separator brings the box back between the two
            // separators. Appending it would put it behind the scope box, which the card adds to
            // the row last.
            m_varchar.row->insertWidget(m_varchar.row->indexOf(m_varchar.separator) + 1, m_varchar.box, 0);
            m_varchar.separator->setMaximumWidth(1);
        } else if (!sideBySide && varcharInRow) {
            m_varchar.row->removeWidget(m_varchar.box);
            // The row after the last stacked cell: with four conflict cells that is row 4, just
            // above the stretching row 5 that buildOptionsCard sets.
            m_conflictGrid->addWidget(m_varchar.box, static_cast<int>(m_conflictCells.size()), 0, 1, 2);
            m_varchar.separator->setMaximumWidth(0);
        }
        for (QCheckBox *box : m_boxes)
            m_scopeGrid->removeWidget(box);
        // With three columns box 4 lands in row 1, column 1; with two it lands in row 2, column 0.
        for (int i = 0; i < m_boxes.size(); ++i)
            m_scopeGrid->addWidget(m_boxes[i], i / columns, i % columns);
        // The first column past the boxes takes the spare width, which keeps the boxes packed to
        // the left. The loop runs over four columns to clear the stretch of the former arrangement
        // as well: going from two columns to three, column 2 now holds boxes and must go back to
        // 0.
        for (int column = 0; column < 4; ++column)
            m_scopeGrid->setColumnStretch(column, column == columns ? 1 : 0);
        // The narrowest arrangement is the least the card may be given, whatever it shows now.
        m_scopeBox->setMinimumWidth(scopeWidth(2));
        m_conflictGrid->parentWidget()->setMinimumWidth(conflictWidth(false));
    }

    QWidget *m_view;
    QWidget *m_card;
    QGridLayout *m_conflictGrid;
    // Labels at even indexes, each followed by its choice at the next odd one.
    QList<QWidget *> m_conflictCells;
    QWidget *m_scopeBox;
    QGridLayout *m_scopeGrid;
    QList<QCheckBox *> m_boxes;
    Varchar m_varchar;
    bool m_sideBySide = false;
    // Zero is a column count that place is never asked for, so the constructor's first call cannot
    // be mistaken for an unchanged arrangement.
    int m_columns = 0;
};

QLabel *fieldLabel(const QString &key, QWidget *parent) {
    auto *label = new QLabel(parent);
    TextBinding::text(label, key);
    StyleClass::add(label, {QStringLiteral("field-label"), QStringLiteral("text-bold")});
    return label;
}

} // namespace

// The fetch controller comes first because the DDL controller is built on it. The signals are
// connected before onEngineChanged runs, since that call makes the fetch controller follow the
// source and its answer must already find a listener. By then the panels and tab buttons have to
// exist too.
SchemaSelectionView::SchemaSelectionView(const ConnectionSource &connection, QWidget *parent)
    : QWidget(parent), m_connection(connection), m_engine(connection.getSelectedDatabaseType()) {
    setObjectName(QStringLiteral("schemaSelectionView"));
    m_lists = new SchemaFetchController(this);
    m_ddl = new SchemaDdlController(*m_lists, this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    column->addWidget(buildOptionsCard());
    column->addWidget(buildTabHeader());

    m_tabs = new QStackedWidget(this);
    m_tabs->setObjectName(QStringLiteral("schemaTabs"));
    // Pages are added in the order of ALL_SCHEMA_KINDS, and showTab and currentTab convert between
    // a kind and a page index without a lookup. The two orders must therefore agree: a kind
    // inserted in one and not in the other would show the wrong list.
    for (SchemaKind kind : ALL_SCHEMA_KINDS) {
        SchemaRowModel *rows =
            kind == SchemaKind::Tables ? static_cast<SchemaRowModel *>(m_lists->tables()) : objects(kind);
        auto *listPanel = new SchemaListPanel(kind, rows, m_tabs);
        m_panels[indexOf(kind)] = listPanel;
        m_tabs->addWidget(listPanel);
        connect(listPanel, &SchemaListPanel::chosenRowChanged, this,
                [this, kind](int row) { onChosenRowChanged(kind, row); });
        // A change to check marks in any list reaches the badge here, and through
        // updateGlobalBadge the listeners of listsChanged.
        connect(rows, &SchemaRowModel::selectionChanged, this, [this] { updateGlobalBadge(); });
        if (kind == SchemaKind::Tables) {
            connect(listPanel->fetchButton(), &QPushButton::clicked, this, [this] { fetchTables(); });
        } else {
            connect(listPanel->fetchButton(), &QPushButton::clicked, this, [this, kind] { fetchKind(kind); });
        }
    }
    column->addWidget(m_tabs, 1);
    showTab(SchemaKind::Tables);

    // The connection step of the real wizard announces engine changes itself.
    if (const auto *view = dynamic_cast<const ConnectionView *>(&connection)) {
        // The cast gives null for any other connection source; no connection is made then, and the
        // engine stays as it was until onEngineChanged is called in some other way.
        connect(view, &ConnectionView::selectedDatabaseTypeChanged, this, &SchemaSelectionView::onEngineChanged);
    }
    connect(I18n::localeProperty(), &LocaleNotifier::localeChanged, this, [this] { rebuildChoices(); });
    connectLists();
    connectDdl();
    onEngineChanged(m_engine);
    updateGlobalBadge();
}

// The controllers, children of the view, supersede what their tasks still run: nothing is applied to a view
// that is gone.
SchemaSelectionView::~SchemaSelectionView() = default;

void SchemaSelectionView::setProgressController(ProgressController *controller) {
    m_lists->setProgressController(controller);
}

const DdlCache &SchemaSelectionView::ddlCache() const {
    return m_ddl->cache();
}

// Both counts are static functions of the controllers, so the sum is not tied to one view.
int SchemaSelectionView::runningFetchTasks() {
    return SchemaFetchController::runningTasks() + SchemaDdlController::runningTasks();
}

// Builds the card as a fold line above the details that fold away. The steps depend on each other:
// the choices are filled before the flow measures them, and the flow takes over the grids before
// the scope box joins the row. The toggles are connected after the boxes have got their first
// state.
QWidget *SchemaSelectionView::buildOptionsCard() {
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("schemaOptionsCard"));
    StyleClass::add(card, QStringLiteral("card"));
    m_optionsCard = card;
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(0);

    // The folded card's line: its title, what is chosen, and the button that opens it.
    auto *foldLine = new QWidget(card);
    foldLine->setObjectName(QStringLiteral("optionsFoldLine"));
    auto *foldRow = new QHBoxLayout(foldLine);
    foldRow->setContentsMargins(10, 6, 10, 6);
    foldRow->setSpacing(10);
    foldRow->addWidget(fieldLabel(QStringLiteral("schema.opt.title"), foldLine));
    auto *foldSummary = new QLabel(foldLine);
    foldSummary->setObjectName(QStringLiteral("optionsSummary"));
    StyleClass::add(foldSummary, QStringLiteral("text-muted"));
    foldRow->addWidget(foldSummary, 1);
    auto *foldToggle = new GlyphButton(Icon::ChevronRight, {}, foldLine);
    foldToggle->setObjectName(QStringLiteral("optionsFoldToggle"));
    StyleClass::add(foldToggle, {QStringLiteral("button-outlined"), QStringLiteral("small")});
    foldRow->addWidget(foldToggle, 0, Qt::AlignRight);
    cardColumn->addWidget(foldLine);

    m_optionsDetails = new QWidget(card);
    m_optionsDetails->setObjectName(QStringLiteral("optionsDetails"));
    cardColumn->addWidget(m_optionsDetails);
    auto *row = new QHBoxLayout(m_optionsDetails);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);

    auto *conflictBox = new QWidget(card);
    StyleClass::add(conflictBox, QStringLiteral("options-column"));
    // Each label beside its choice: two lines instead of four keep the lists below in sight.
    auto *conflictColumn = new QGridLayout(conflictBox);
    conflictColumn->setContentsMargins(0, 0, 0, 0);
    conflictColumn->setHorizontalSpacing(10);
    conflictColumn->setVerticalSpacing(6);
    QLabel *conflictLabel = fieldLabel(QStringLiteral("schema.conflict.label"), conflictBox);
    m_conflict = new QComboBox(conflictBox);
    m_conflict->setObjectName(QStringLiteral("conflictChoice"));
    QLabel *rowErrorLabel = fieldLabel(QStringLiteral("schema.row_error.label"), conflictBox);
    m_rowError = new QComboBox(conflictBox);
    m_rowError->setObjectName(QStringLiteral("rowErrorChoice"));
    // Each choice as wide as its longest text (the Thai ones are long), so no choice is cut off in its box;
    // the card's flow counts that width before it puts the choices beside their labels.
    for (QComboBox *choice : {m_conflict, m_rowError}) {
        choice->setMinimumWidth(190);
        choice->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    }
    // Row 5 lies below the stacked cells in rows 0 to 3 and the VARCHAR box in row 4, so it takes
    // the spare height and the rows above stay together at the top.
    conflictColumn->setRowStretch(5, 1);
    conflictBox->setMaximumWidth(480);
    row->addWidget(conflictBox, 0);

    // Kept as a member because onEngineChanged hides it together with the VARCHAR box; otherwise
    // two separators would stand side by side.
    m_varcharSeparator = verticalSeparator(card);
    row->addWidget(m_varcharSeparator);
    m_varcharBox = new QWidget(card);
    StyleClass::add(m_varcharBox, QStringLiteral("options-column"));
    auto *varcharColumn = new QVBoxLayout(m_varcharBox);
    varcharColumn->setContentsMargins(0, 0, 0, 0);
    varcharColumn->setSpacing(6);
    varcharColumn->addWidget(fieldLabel(QStringLiteral("schema.varchar.semantics.label"), m_varcharBox));
    m_varchar = new QComboBox(m_varcharBox);
    m_varchar->setObjectName(QStringLiteral("varcharChoice"));
    varcharColumn->addWidget(m_varchar);
    varcharColumn->addStretch(1);
    // The card's flow counts this least width, not the current one, when it works out how much
    // room is left for the other columns.
    m_varcharBox->setMinimumWidth(170);
    m_varcharBox->setMaximumWidth(230);
    row->addWidget(m_varcharBox, 0);
    m_conflict->setCurrentIndex(m_conflict->findData(static_cast<int>(ConflictMode::DROP_AND_RECREATE)));
    m_varchar->setCurrentIndex(m_varchar->findData(static_cast<int>(VarcharSemantics::CHAR)));
    m_rowError->setCurrentIndex(m_rowError->findData(static_cast<int>(RowErrorMode::TABLE)));
    // The shown table text depends on this choice, so the chosen table is drawn again. Lists of
    // other kinds are left alone, because showDdlText adapts table text only.
    connect(m_varchar, &QComboBox::currentIndexChanged, this, [this] { redrawChosenDdl(SchemaKind::Tables); });

    row->addWidget(verticalSeparator(card));
    auto *scopeBox = new QWidget(card);
    StyleClass::add(scopeBox, QStringLiteral("options-column"));
    auto *scope = new QVBoxLayout(scopeBox);
    scope->setContentsMargins(0, 0, 0, 0);
    scope->setSpacing(6);
    auto *scopeTitle = new QHBoxLayout;
    scopeTitle->setSpacing(6);
    scopeTitle->addWidget(fieldLabel(QStringLiteral("schema.scope"), scopeBox));
    const std::pair<QString, void (SchemaSelectionView::*)()> presets[] = {
        {QStringLiteral("schema.preset.all"), &SchemaSelectionView::applyPresetAll},
        {QStringLiteral("schema.preset.data_only"), &SchemaSelectionView::applyPresetDataOnly},
        {QStringLiteral("schema.preset.ddl_only"), &SchemaSelectionView::applyPresetDdlOnly},
    };
    int presetIndex = 0;
    for (const auto &[key, apply] : presets) {
        auto *button = new QPushButton(scopeBox);
        TextBinding::text(button, key);
        button->setObjectName(QStringLiteral("preset%1").arg(presetIndex++));
        StyleClass::add(button, {QStringLiteral("button-outlined"), QStringLiteral("small")});
        connect(button, &QPushButton::clicked, this, apply);
        scopeTitle->addWidget(button);
    }
    scopeTitle->addStretch(1);
    scope->addLayout(scopeTitle);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    // The order must be that of the Flag values: the boxes are stored in m_flags by this index and
    // read back as m_flags[Views] and the like. Two entries swapped would still compile, but the
    // box's text would no longer match what it switches.
    const char *flagKeys[] = {"schema.check.structure", "schema.check.data",     "schema.check.views",
                              "schema.check.sequences", "schema.check.triggers", "schema.check.routines"};
    QList<QCheckBox *> boxes;
    for (int i = 0; i < 6; ++i) {
        auto *box = new QCheckBox(scopeBox);
        box->setObjectName(QStringLiteral("copyFlag%1").arg(i));
        TextBinding::text(box, QString::fromLatin1(flagKeys[i]));
        // Set before any toggled signal is connected. The slot for an object kind reaches for its
        // tab button and panel, and neither exists while the card is being built.
        box->setChecked(true);
        m_flags[i] = box;
        boxes.append(box);
    }
    scope->addLayout(grid);
    // The workers' count under the scope: a line the card has room for where the conflict choices stack.
    auto *jobsRow = new QHBoxLayout;
    jobsRow->setSpacing(8);
    jobsRow->addWidget(fieldLabel(QStringLiteral("schema.jobs.label"), scopeBox));
    m_jobs = new QSpinBox(scopeBox);
    m_jobs->setObjectName(QStringLiteral("jobsChoice"));
    // The range also guards setJobs, as a spin box clamps what it is given.
    m_jobs->setRange(1, FullProfileConfig::MAX_JOBS);
    m_jobs->setValue(1);
    jobsRow->addWidget(m_jobs);
    jobsRow->addStretch(1);
    scope->addLayout(jobsRow);
    // Has to come after m_jobs is made, because it sets that box's tool tip, and before the flow
    // is made, because the flow measures the texts of the choices.
    rebuildChoices();
    // The card becomes the parent and deletes the object, so no pointer is kept.
    new OptionsCardFlow(this, card, conflictColumn, {conflictLabel, m_conflict, rowErrorLabel, m_rowError}, scopeBox,
                        grid, boxes, {row, m_varcharSeparator, m_varcharBox});
    // Alone in having a stretch of 1 among the row's columns, the scope box takes the width the
    // others leave over.
    row->addWidget(scopeBox, 1);

    // Structure and data have no list of their own and so no entry here; switching them changes
    // neither tabs nor selections.
    const std::pair<Flag, SchemaKind> kinds[] = {{Views, SchemaKind::Views},
                                                 {Sequences, SchemaKind::Sequences},
                                                 {Triggers, SchemaKind::Triggers},
                                                 {Routines, SchemaKind::Routines}};
    for (const auto &[flag, kind] : kinds) {
        // The kind is copied by an init capture because C++17 does not let a lambda capture a
        // structured binding by its plain name.
        connect(m_flags[flag], &QCheckBox::toggled, this,
                [this, kind = kind](bool on) { onCopyFlagToggled(kind, on); });
    }
    m_optionsFolder = new CardFolder(
        foldLine, foldSummary, foldToggle, m_optionsDetails, [this] { return describeOptions(); },
        QStringLiteral("schema.options.show"), QStringLiteral("schema.options.hide"));
    // Shared by the controls whose values describeOptions reads. A control added to that summary
    // needs a connection here as well, or the folded line would go on showing its former value.
    const auto refreshSummary = [this] { m_optionsFolder->refresh(); };
    for (QComboBox *choice : {m_conflict, m_rowError, m_varchar})
        connect(choice, &QComboBox::currentIndexChanged, this, refreshSummary);
    for (QCheckBox *box : m_flags)
        connect(box, &QCheckBox::toggled, this, refreshSummary);
    connect(m_jobs, &QSpinBox::valueChanged, this, refreshSummary);
    connect(I18n::localeProperty(), &LocaleNotifier::localeChanged, this, [this] {
        m_optionsFolder->refresh();
        // Texts in another language can change how high the card is. The measuring waits for a
        // later turn of the event loop, when the other locale slots, rebuildChoices among them,
        // have run.
        scheduleOptionsFold();
    });
    return card;
}

QWidget *SchemaSelectionView::buildTabHeader() {
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("schemaTabHeader"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_fetchAll = new GlyphButton(Icon::Download, {}, box);
    m_fetchAll->setObjectName(QStringLiteral("fetchAllButton"));
    TextBinding::text(m_fetchAll, QStringLiteral("schema.fetch_all.btn"));
    StyleClass::add(m_fetchAll, QStringLiteral("orange-accent"));
    connect(m_fetchAll, &QPushButton::clicked, this, [this] { fetchAll(); });
    row->addWidget(m_fetchAll);
    row->addWidget(verticalSeparator(box));

    m_tabGroup = new QButtonGroup(this);
    m_tabGroup->setExclusive(true);
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    for (SchemaKind kind : ALL_SCHEMA_KINDS) {
        auto *button = new QPushButton(box);
        button->setObjectName(QStringLiteral("tab%1").arg(indexOf(kind)));
        button->setCheckable(true);
        TextBinding::text(button, textsOf(kind).tabKey);
        // Takes Tables to be the first kind and Routines the last in ALL_SCHEMA_KINDS. A kind
        // added at either end needs this choice of classes changed.
        StyleClass::add(button,
                        {QStringLiteral("segment"), kind == SchemaKind::Tables     ? QStringLiteral("segment-first")
                                                    : kind == SchemaKind::Routines ? QStringLiteral("segment-last")
                                                                                   : QStringLiteral("segment-middle")});
        // The button's id in the group is the kind's index, which is what lets the idClicked slot
        // cast the id straight back to a SchemaKind.
        m_tabGroup->addButton(button, indexOf(kind));
        m_tabButtons[indexOf(kind)] = button;
        segments->addWidget(button);
    }
    // An exclusive group keeps the active segment checked when it is clicked again.
    connect(m_tabGroup, &QButtonGroup::idClicked, this, [this](int id) { showTab(static_cast<SchemaKind>(id)); });
    row->addLayout(segments);
    row->addStretch(1);

    m_globalBadge = new QLabel(box);
    m_globalBadge->setObjectName(QStringLiteral("globalBadge"));
    m_globalBadge->setTextFormat(Qt::PlainText);
    StyleClass::add(m_globalBadge, {QStringLiteral("technical-badge"), QStringLiteral("global-badge")});
    row->addWidget(m_globalBadge);
    // The handler is looked up at the click rather than copied now, so one set later still works;
    // without one the button does nothing.
    auto *help = StepHelpButton::create(box, QStringLiteral("schemaHelpButton"), [this] {
        if (m_onHelp)
            m_onHelp();
    });
    row->addWidget(help);
    return box;
}

void SchemaSelectionView::rebuildChoices() {
    // Rebuilt for a language switch; the choices stay.
    const QVariant conflict = m_conflict->currentData();
    const QVariant varchar = m_varchar->currentData();
    const QVariant rowError = m_rowError->currentData();
    {
        // Clearing and filling move the current index several times. Unblocked, each move would
        // refresh the summary from a half filled box, and the VARCHAR box would ask for the chosen
        // table's DDL again. The blockers end with this inner block, before the badge is updated.
        const QSignalBlocker blockConflict(m_conflict);
        const QSignalBlocker blockVarchar(m_varchar);
        const QSignalBlocker blockRowError(m_rowError);
        m_rowError->clear();
        for (const RowErrorMode &mode : RowErrorMode::values()) {
            m_rowError->addItem(I18n::get(mode.getI18nKey()), static_cast<int>(mode.value()));
        }
        m_rowError->setToolTip(I18n::get(QStringLiteral("schema.row_error.tooltip")));
        m_jobs->setToolTip(I18n::get(QStringLiteral("schema.jobs.tooltip")));
        if (rowError.isValid()) {
            m_rowError->setCurrentIndex(m_rowError->findData(rowError));
        }
        m_conflict->clear();
        for (const ConflictMode &mode : ConflictMode::values()) {
            m_conflict->addItem(mode.getDescription(), static_cast<int>(mode.value()));
        }
        m_varchar->clear();
        for (const VarcharSemantics &semantics : VarcharSemantics::values()) {
            m_varchar->addItem(I18n::get(QStringLiteral("schema.varchar.semantics.") + semantics.name().toLower()),
                               static_cast<int>(semantics.value()));
        }
        if (conflict.isValid()) {
            m_conflict->setCurrentIndex(m_conflict->findData(conflict));
        }
        if (varchar.isValid()) {
            m_varchar->setCurrentIndex(m_varchar->findData(varchar));
        }
    }
    // The first call comes from buildOptionsCard, before buildTabHeader has made the badge.
    if (m_globalBadge) {
        updateGlobalBadge();
    }
}

// ---- options -------------------------------------------------------------------------------------------

QString SchemaSelectionView::describeOptions() const {
    QStringList parts{m_conflict->currentText(), m_rowError->currentText()};
    if (isVarcharChoiceShown())
        parts.append(m_varchar->currentText());
    int copied = 0;
    for (const QCheckBox *box : m_flags)
        copied += box->isChecked() ? 1 : 0;
    // One box checked is "data only" just when that box is Data, and all but one checked is "DDL
    // only" just when Data is the one left out. With Data and Views checked, copied is 2 and
    // neither holds, so the text gives the count, 2 of 6.
    const bool dataOnly = copied == 1 && isCopyData();
    const bool ddlOnly = copied == static_cast<int>(m_flags.size()) - 1 && !isCopyData();
    const QString scope = copied == static_cast<int>(m_flags.size()) ? I18n::get(QStringLiteral("schema.preset.all"))
                          : dataOnly ? I18n::get(QStringLiteral("schema.preset.data_only"))
                          : ddlOnly  ? I18n::get(QStringLiteral("schema.preset.ddl_only"))
                                     : I18n::get(QStringLiteral("schema.options.scope_some"),
                                                 {QString::number(copied), QString::number(m_flags.size())});
    parts.append(I18n::get(QStringLiteral("schema.scope")) + QLatin1Char(' ') + scope);
    parts.append(I18n::get(QStringLiteral("schema.jobs.label")) + QLatin1Char(' ') + QString::number(m_jobs->value()));
    return parts.join(QStringLiteral("  ·  "));
}

void SchemaSelectionView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The width counts as well as the height: a narrower page stacks the options, and that makes
    // the card higher.
    if (event->size().height() != event->oldSize().height() || event->size().width() != event->oldSize().width())
        scheduleOptionsFold();
}

// Several resizes within one turn of the event loop lead to a single measurement. With the view as
// the timer's context, a view destroyed in the meantime is never called.
void SchemaSelectionView::scheduleOptionsFold() {
    if (m_foldScheduled)
        return;
    m_foldScheduled = true;
    // After the layouts have taken the new size (the card's arrangement follows the width first).
    QTimer::singleShot(0, this, [this] {
        // Cleared before the placing, so that a resize caused by folding or opening the card can
        // schedule another round.
        m_foldScheduled = false;
        placeOptionsFold();
    });
}

// Decides whether the page is too low for the open card and a comfortable number of list rows, and
// tells the folder. The tables panel stands for all the lists here.
void SchemaSelectionView::placeOptionsFold() {
    if (!m_optionsFolder || height() <= 0)
        return;
    // The page's least height holds the list at its least (four rows); the card whole and four rows more
    // is what the page needs to keep the card open. The sum is the same folded or open, so the choice
    // does not swing back and forth.
    const QTableView *table = panel(SchemaKind::Tables)->table();
    const int rowHeight = table->verticalHeader()->defaultSectionSize();
    // Whole rows that fit in the table's least height below its header: with a least height of
    // 128, a header of 28 and rows of 24, 100 / 24 gives 4.
    const int leastRows = (table->minimumHeight() - table->horizontalHeader()->sizeHint().height()) / rowHeight;
    // The layouts of a folded card do not run: its parts, rearranged for a new width, are asked afresh, and
    // so are the card and the page around them.
    for (QLayout *inner : m_optionsDetails->findChildren<QLayout *>())
        inner->invalidate();
    for (QWidget *part : m_optionsDetails->findChildren<QWidget *>())
        part->updateGeometry();
    for (QWidget *widget : {m_optionsDetails, static_cast<QWidget *>(m_optionsCard)}) {
        widget->updateGeometry();
        widget->layout()->invalidate();
    }
    layout()->invalidate();
    const int frame = 2 * m_optionsCard->frameWidth();
    const int cardNow = m_optionsCard->layout()->totalMinimumSize().height();
    const int cardWhole = m_optionsDetails->layout()->totalMinimumSize().height() + frame;
    // Takes the card's present share out of the page's least height and puts the open card's in.
    // Folded, with a page of 500, a card of 30, an open card of 150 and 96 for further rows, that
    // is 500 - 30 + 150 + 96 = 716. Open, the page needs 620 and the card 150, which gives 716
    // again. qMax keeps a table whose least height already holds enough rows from lowering the
    // sum.
    const int wanted =
        layout()->totalMinimumSize().height() - cardNow + cardWhole + qMax(0, COMFORTABLE_ROWS - leastRows) * rowHeight;
    m_optionsFolder->setLow(height() < wanted);
}

// The item data is the mode's value as an int, put there by rebuildChoices. With no entry current,
// currentData is invalid and toInt gives 0, so the result means something only while an entry is
// chosen. The VARCHAR and row error getters work the same way.
ConflictMode SchemaSelectionView::getConflictMode() const {
    return ConflictMode(static_cast<ConflictMode::Value>(m_conflict->currentData().toInt()));
}

VarcharSemantics SchemaSelectionView::getVarcharSemantics() const {
    return VarcharSemantics(static_cast<VarcharSemantics::Value>(m_varchar->currentData().toInt()));
}

RowErrorMode SchemaSelectionView::getRowErrorMode() const {
    return RowErrorMode(static_cast<RowErrorMode::Value>(m_rowError->currentData().toInt()));
}

void SchemaSelectionView::setRowErrorMode(RowErrorMode mode) {
    m_rowError->setCurrentIndex(m_rowError->findData(static_cast<int>(mode.value())));
}

int SchemaSelectionView::getJobs() const {
    return m_jobs->value();
}

// Values outside the spin box's range are clamped, so 0 becomes 1 and anything above
// FullProfileConfig::MAX_JOBS becomes that limit.
void SchemaSelectionView::setJobs(int jobs) {
    m_jobs->setValue(jobs);
}

void SchemaSelectionView::setConflictMode(ConflictMode mode) {
    m_conflict->setCurrentIndex(m_conflict->findData(static_cast<int>(mode.value())));
}

// No value leaves the present choice as it is. A value that changes it also redraws the chosen
// table's DDL through the box's signal.
void SchemaSelectionView::setVarcharSemantics(std::optional<VarcharSemantics> semantics) {
    if (semantics) {
        m_varchar->setCurrentIndex(m_varchar->findData(static_cast<int>(semantics->value())));
    }
}

bool SchemaSelectionView::isCopyStructure() const {
    return m_flags[Structure]->isChecked();
}
bool SchemaSelectionView::isCopyData() const {
    return m_flags[Data]->isChecked();
}
bool SchemaSelectionView::isCopyViews() const {
    return m_flags[Views]->isChecked();
}
bool SchemaSelectionView::isCopySequences() const {
    return m_flags[Sequences]->isChecked();
}
bool SchemaSelectionView::isCopyTriggers() const {
    return m_flags[Triggers]->isChecked();
}
bool SchemaSelectionView::isCopyRoutines() const {
    return m_flags[Routines]->isChecked();
}

// Goes through the check box, so a preset or a profile takes the same path as a click. The box
// signals only a real change: setting a flag to the state it has runs no slot.
void SchemaSelectionView::setFlag(Flag flag, bool on) {
    m_flags[flag]->setChecked(on);
}

// Runs for the four object kinds only. The tab button is disabled before showTab is called, and
// since the Tables tab is never disabled here, there is always a list to fall back to when the
// current one is switched off.
void SchemaSelectionView::onCopyFlagToggled(SchemaKind kind, bool on) {
    m_lists->setKindCopied(kind, on);
    m_tabButtons[indexOf(kind)]->setEnabled(on);
    m_panels[indexOf(kind)]->setEnabled(on);
    if (!on) {
        // A kind that is not copied has nothing selected; turning it on again leaves it so.
        objects(kind)->reselect([](const QString &) { return false; });
        if (currentTab() == kind) {
            showTab(SchemaKind::Tables);
        }
    }
    updateGlobalBadge();
}

// Sets the flags alone: selections cleared when a kind was switched off do not come back, nor does
// a conflict mode that the "data only" preset replaced.
void SchemaSelectionView::applyPresetAll() {
    for (int i = Structure; i <= Routines; ++i) {
        setFlag(static_cast<Flag>(i), true);
    }
    updateGlobalBadge();
}

void SchemaSelectionView::applyPresetDataOnly() {
    for (int i = Structure; i <= Routines; ++i) {
        // Switching off the four object kinds also clears their selections, disables their tabs
        // and moves the view to Tables if one of them was showing.
        setFlag(static_cast<Flag>(i), i == Data);
    }
    // Dropping tables would throw their structure away, which "data only" must keep.
    if (getConflictMode() == ConflictMode::DROP_AND_RECREATE) {
        setConflictMode(ConflictMode::TRUNCATE_ONLY);
    }
    updateGlobalBadge();
}

void SchemaSelectionView::applyPresetDdlOnly() {
    for (int i = Structure; i <= Routines; ++i) {
        setFlag(static_cast<Flag>(i), i != Data);
    }
    updateGlobalBadge();
}

// The engine is stored before the redraw because showDdlText formats the table text for m_engine.
// Following the source comes first, so that lists of another source are dealt with before a row's
// DDL is asked for.
void SchemaSelectionView::onEngineChanged(const DatabaseType &engine) {
    m_engine = engine;
    followSource();
    const bool lengthSemantics = DatabaseDialectFactory::getDialect(engine).hasCharacterLengthSemantics();
    m_varcharBox->setVisible(lengthSemantics);
    m_varcharSeparator->setVisible(lengthSemantics);
    redrawChosenDdl(SchemaKind::Tables);
}

// Asks isHidden rather than isVisible: the latter is also false while the card is folded or the
// step is not on screen, although the engine does have the choice.
bool SchemaSelectionView::isVarcharChoiceShown() const {
    return !m_varcharBox->isHidden();
}

QString SchemaSelectionView::getExcludeTablePatterns() const {
    return panel(SchemaKind::Tables)->exclusionField()->text().trimmed();
}

// ---- selections ----------------------------------------------------------------------------------------

ObjectListModel *SchemaSelectionView::objects(SchemaKind kind) const {
    return m_lists->objects(kind);
}

QList<TableMetadata> SchemaSelectionView::getSelectedTables() const {
    return m_lists->tables()->selectedTables();
}
QList<TableMetadata> SchemaSelectionView::getAllLoadedTables() const {
    return m_lists->tables()->tables();
}
bool SchemaSelectionView::hasSelectedTables() const {
    return m_lists->tables()->selectedCount() > 0;
}

bool SchemaSelectionView::isFetched(SchemaKind kind) const {
    return m_lists->isFetched(kind);
}

std::optional<QStringList> SchemaSelectionView::getSelectedViews() const {
    return m_lists->selectedNames(SchemaKind::Views);
}
std::optional<QStringList> SchemaSelectionView::getSelectedSequences() const {
    return m_lists->selectedNames(SchemaKind::Sequences);
}
std::optional<QStringList> SchemaSelectionView::getSelectedTriggers() const {
    return m_lists->selectedNames(SchemaKind::Triggers);
}
std::optional<QStringList> SchemaSelectionView::getSelectedRoutines() const {
    return m_lists->selectedNames(SchemaKind::Routines);
}

QStringList SchemaSelectionView::namesToSave(SchemaKind kind) const {
    return m_lists->namesToSave(kind);
}

// Flags are set before the selection rule is applied, because switching an object kind off clears
// that kind's selection. Done the other way round, names just selected could be lost. An absent
// mode keeps the current conflict choice.
void SchemaSelectionView::applySettings(std::optional<ConflictMode> mode, bool structure, bool data, bool views,
                                        bool sequences, bool triggers, bool routines, const QStringList &tableNames,
                                        const QStringList &viewNames, const QStringList &sequenceNames,
                                        const QStringList &triggerNames, const QStringList &routineNames,
                                        const QString &excludePatterns) {
    // A profile of another source or schema has nothing to do with the rows listed now.
    followSource();
    if (mode) {
        setConflictMode(*mode);
    }
    // In the order of the Flag values, like the check boxes, since both are read with the same
    // index.
    const bool flags[] = {structure, data, views, sequences, triggers, routines};
    for (int i = Structure; i <= Routines; ++i) {
        setFlag(static_cast<Flag>(i), flags[i]);
    }
    // A profile's exclusion text replaces the field, a blank one included: a loaded or new profile never
    // inherits the patterns of the task before it.
    panel(SchemaKind::Tables)->exclusionField()->setText(excludePatterns.trimmed());
    // The profile's names go in as tables, views, sequences, triggers and routines. All five have
    // the same type, so a swapped pair would compile and select by the wrong names. They must be
    // handed over before the rule that uses them is applied.
    m_lists->rememberProfile({tableNames, viewNames, sequenceNames, triggerNames, routineNames});
    m_lists->applySelectionRule();
    updateGlobalBadge();
}

// For callers that know neither routines nor exclusions: routines are switched on, and the field's
// present text is passed back in, so the patterns survive. The name lists of the object kinds are
// empty.
void SchemaSelectionView::applySettings(std::optional<ConflictMode> mode, bool structure, bool data, bool views,
                                        bool sequences, bool triggers, const QStringList &tableNames) {
    applySettings(mode, structure, data, views, sequences, triggers, true, tableNames, {}, {}, {}, {},
                  getExcludeTablePatterns());
}

// As above with routines on, but the patterns are the caller's, and a blank text clears the field.
void SchemaSelectionView::applySettings(std::optional<ConflictMode> mode, bool structure, bool data, bool views,
                                        bool sequences, bool triggers, const QStringList &tableNames,
                                        const QString &excludePatterns) {
    applySettings(mode, structure, data, views, sequences, triggers, true, tableNames, {}, {}, {}, {}, excludePatterns);
}

void SchemaSelectionView::applySettings(std::optional<ConflictMode> mode, bool structure, bool data, bool views,
                                        bool sequences, bool triggers, bool routines, const QStringList &tableNames,
                                        const QString &excludePatterns) {
    applySettings(mode, structure, data, views, sequences, triggers, routines, tableNames, {}, {}, {}, {},
                  excludePatterns);
}

// Counts rows and selected rows over all the lists. Handlers call it last, after they have changed
// models and panels, because it also sends the signal that tells others to look at the lists
// again.
void SchemaSelectionView::updateGlobalBadge() {
    int all = m_lists->tables()->rowCount();
    int selected = m_lists->tables()->selectedCount();
    for (SchemaKind kind : OBJECT_SCHEMA_KINDS) {
        all += objects(kind)->rowCount();
        selected += objects(kind)->selectedCount();
    }
    // Stays set once some list has held a row. Before that the badge shows its empty text; after
    // the lists are forgotten it shows zero counts instead of going back to it.
    m_badgeTouched = m_badgeTouched || all > 0;
    m_globalBadge->setText(m_badgeTouched ? I18n::get(QStringLiteral("schema.badge.total"),
                                                      {QString::number(all), QString::number(selected)})
                                          : I18n::get(QStringLiteral("schema.badge.total_empty")));
    // Sent on each call, even when the counts are the same, so listeners must bear repeated
    // signals.
    emit listsChanged();
}

// ---- tabs ----------------------------------------------------------------------------------------------

void SchemaSelectionView::showTab(SchemaKind kind) {
    // A request for a kind that is not copied ends on Tables, so a disabled page never comes to
    // the front.
    if (!m_tabButtons[indexOf(kind)]->isEnabled()) {
        kind = SchemaKind::Tables;
    }
    m_tabs->setCurrentIndex(indexOf(kind));
    // Needed when code, not a click, changes the tab. The exclusive group unchecks the former
    // button, and setChecked sends no idClicked, so showTab is not entered again.
    m_tabButtons[indexOf(kind)]->setChecked(true);
}

SchemaKind SchemaSelectionView::currentTab() const {
    return static_cast<SchemaKind>(m_tabs->currentIndex());
}

// ---- fetching ------------------------------------------------------------------------------------------

void SchemaSelectionView::fetchTables() {
    followSource();
    // The exclusion is taken now: editing the field while the fetch runs changes the list's filter, not the fetch.
    m_lists->fetchTables(m_connection.getSourceConfig(), getExcludeTablePatterns());
}

void SchemaSelectionView::fetchKind(SchemaKind kind) {
    followSource();
    m_lists->fetchKind(kind, m_connection.getSourceConfig());
}

void SchemaSelectionView::fetchAll(bool reportMissing) {
    m_lists->fetchAll(m_connection.getSourceConfig(), getExcludeTablePatterns(), reportMissing);
}

void SchemaSelectionView::cancelActiveFetch() {
    m_lists->cancelActiveFetch();
}

bool SchemaSelectionView::followSource() {
    return m_lists->followSource(m_connection.getSourceConfig());
}

void SchemaSelectionView::forgetFetchedLists() {
    m_lists->forget();
}

// Fetches on entry at most once per source: a changed source sets the flag, and the entry that
// sees it set clears it. Coming back to the step with the same source starts nothing, even if the
// earlier fetch was cancelled or failed.
void SchemaSelectionView::onStepEntered() {
    if (followSource()) {
        m_fetchOnEntry = true;
    }
    if (!m_fetchOnEntry) {
        return;
    }
    m_fetchOnEntry = false;
    // Lists that are already fetched, or table rows that are already there, are left alone; a
    // fetch on entry would replace what the user may have worked on.
    if (!isFetched(SchemaKind::Tables) && m_lists->tables()->rowCount() == 0) {
        fetchAll(true);
    }
}

void SchemaSelectionView::connectLists() {
    connect(m_lists, &SchemaFetchController::tablesFetchStarted, this, &SchemaSelectionView::onTablesFetchStarted);
    connect(m_lists, &SchemaFetchController::fetchAllStarted, this, &SchemaSelectionView::onFetchAllStarted);
    // Arrives while the fetch is still running: a table found means the reading notice can go, and
    // the badge counts up with the rows.
    connect(m_lists, &SchemaFetchController::tableDiscovered, this, [this] {
        panel(SchemaKind::Tables)->clearNotice();
        updateGlobalBadge();
    });
    connect(m_lists, &SchemaFetchController::tablesFetched, this, &SchemaSelectionView::onTablesFetched);
    connect(m_lists, &SchemaFetchController::objectsListed, this, &SchemaSelectionView::onObjectsListed);
    connect(m_lists, &SchemaFetchController::kindFetched, this,
            [this](SchemaKind kind) { panel(kind)->chooseFirstIfNone(); });
    connect(m_lists, &SchemaFetchController::fetchAllEnded, this, &SchemaSelectionView::onFetchAllEnded);
    connect(m_lists, &SchemaFetchController::fetchFailed, this, &SchemaSelectionView::onFetchFailed);
    connect(m_lists, &SchemaFetchController::listsForgotten, this, &SchemaSelectionView::onListsForgotten);
}

// The notice is put up last, after the pane has been emptied, and stays until a table is found or
// the fetch ends.
void SchemaSelectionView::onTablesFetchStarted() {
    SchemaListPanel *tablesPanel = panel(SchemaKind::Tables);
    m_ddl->forgetTables();
    tablesPanel->resetDdlPane();
    tablesPanel->showReading();
    updateGlobalBadge();
}

void SchemaSelectionView::onFetchAllStarted() {
    m_ddl->clearCache();
    for (SchemaKind kind : ALL_SCHEMA_KINDS) {
        m_ddl->begin(kind);
        panel(kind)->resetDdlPane();
        // Table rows have no type text, so the tables panel has no type choice to rebuild.
        if (kind != SchemaKind::Tables) {
            panel(kind)->rebuildTypeChoice();
        }
    }
    panel(SchemaKind::Tables)->showReading();
    updateGlobalBadge();
}

void SchemaSelectionView::onTablesFetched(bool complete) {
    SchemaListPanel *tablesPanel = panel(SchemaKind::Tables);
    tablesPanel->clearNotice();
    // A fetch that did not finish keeps the rows it found, but no row is chosen for the user and
    // no DDL is asked for.
    if (!complete) {
        updateGlobalBadge();
        return;
    }
    if (m_lists->tables()->rowCount() > 0) {
        // A row may have been chosen while tables were still arriving. It stays chosen, and its
        // DDL is asked for again now that the list is complete; otherwise the first row is taken.
        if (tablesPanel->chosenRow() < 0) {
            tablesPanel->chooseFirstIfNone();
        } else {
            redrawChosenDdl(SchemaKind::Tables);
        }
    }
    tablesPanel->updateBadges();
    updateGlobalBadge();
}

// The rows of this kind are new, so the DDL of the old choice is emptied and the types are
// gathered again. Choosing a first row is left to the handlers for the end of a fetch.
void SchemaSelectionView::onObjectsListed(SchemaKind kind) {
    SchemaListPanel *listPanel = panel(kind);
    m_ddl->begin(kind);
    listPanel->rebuildTypeChoice();
    listPanel->resetDdlPane();
    listPanel->updateBadges();
    updateGlobalBadge();
}

void SchemaSelectionView::onFetchAllEnded(const QList<SchemaKind> &owned) {
    panel(SchemaKind::Tables)->clearNotice();
    // Only the kinds handed over get a first row and fresh badges; the notice on the tables panel
    // is cleared in either case.
    for (SchemaKind kind : owned) {
        panel(kind)->chooseFirstIfNone();
        panel(kind)->updateBadges();
    }
    updateGlobalBadge();
}

void SchemaSelectionView::onFetchFailed(SchemaKind kind, const QString &listText, const QString &alertText) {
    // An empty list text means that the list itself shows no error; the alert appears either way.
    if (!listText.isEmpty()) {
        panel(kind)->showError(listText);
    }
    showErrorAlert(alertText);
}

// Brings each panel back to its state before any fetch: no DDL, no types, no notice, and badges
// counted from the emptied models.
void SchemaSelectionView::onListsForgotten() {
    m_ddl->forget();
    for (SchemaKind kind : ALL_SCHEMA_KINDS) {
        panel(kind)->resetDdlPane();
        if (kind != SchemaKind::Tables) {
            panel(kind)->rebuildTypeChoice();
        }
        panel(kind)->clearNotice();
        panel(kind)->updateBadges();
    }
    updateGlobalBadge();
}

void SchemaSelectionView::showErrorAlert(const QString &text) {
    // Shown without waiting: the step stays usable and nothing blocks behind the box.
    QMessageBox *box = DialogHelper::createAlert(DialogHelper::Kind::Error, text, window());
    box->setObjectName(QStringLiteral("schemaFetchError"));
    // No pointer to the box is kept, so it has to delete itself when it is closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

// ---- DDL pane ------------------------------------------------------------------------------------------

void SchemaSelectionView::connectDdl() {
    connect(m_ddl, &SchemaDdlController::loading, this,
            [this](SchemaKind kind, const QString &message) { panel(kind)->ddlPane()->showLoading(message); });
    connect(m_ddl, &SchemaDdlController::ready, this, &SchemaSelectionView::showDdlText);
    connect(m_ddl, &SchemaDdlController::tableRefreshed, this, [this] {
        panel(SchemaKind::Tables)->updateBadges();
        updateGlobalBadge();
    });
}

// The one way from a row to its DDL, used by the panels and by redrawChosenDdl. A row below 0
// means that nothing is chosen and empties the pane. The text is not returned: it arrives later
// through the ready signal.
void SchemaSelectionView::onChosenRowChanged(SchemaKind kind, int row) {
    if (row < 0) {
        m_ddl->begin(kind);
        panel(kind)->resetDdlPane();
        return;
    }
    const ConnectionConfig source = m_connection.getSourceConfig();
    // Set before the load, and read afresh, because the target connection may have changed since
    // the last row was chosen.
    m_ddl->setTargetSchema(m_connection.getTargetConfig().getSchemaName());
    if (kind == SchemaKind::Tables) {
        const TableMetadata &table = m_lists->tables()->table(row);
        m_ddl->load(kind, table.getTableName(), QStringLiteral("TABLE"), table, source);
    } else {
        m_ddl->load(kind, objects(kind)->rowName(row), objects(kind)->rowType(row), std::nullopt, source);
    }
}

void SchemaSelectionView::redrawChosenDdl(SchemaKind kind) {
    // An options signal can ask for a redraw before the constructor has made the panels.
    if (!m_panels[indexOf(kind)]) {
        return;
    }
    const int row = panel(kind)->chosenRow();
    // Without a chosen row the pane is left as it is, where onChosenRowChanged would empty it.
    if (row >= 0) {
        onChosenRowChanged(kind, row);
    }
}

// The presence of the table's metadata tells a table from another object. It decides both how the
// text is shown and which call the refresh button makes.
void SchemaSelectionView::showDdlText(SchemaKind kind, const QString &name, const QString &type, const QString &text,
                                      const std::optional<TableMetadata> &table) {
    // Only the displayed text is adapted to the engine and the VARCHAR choice, not the text
    // received. That is why a change of either has to bring the row through here again.
    const QString shown = table ? SourceDdlPreview::forDisplay(text, type, m_engine, getVarcharSemantics()) : text;
    // The callback is handed to the pane and runs at some later click, so it holds a pointer that
    // turns null with the view instead of a bare one.
    QPointer<SchemaSelectionView> self(this);
    std::function<void()> refresh;
    if (table) {
        // Captures the name rather than the row number, which may point to another table by the
        // time of the click. Both connections are read at the click as well, so a refresh uses the
        // settings of that moment.
        refresh = [self, name] {
            if (self) {
                self->m_ddl->setTargetSchema(self->m_connection.getTargetConfig().getSchemaName());
                self->m_ddl->refreshTable(name, self->m_connection.getSourceConfig());
            }
        };
    } else {
        refresh = [self, kind, name, type] {
            if (self) {
                self->m_ddl->setTargetSchema(self->m_connection.getTargetConfig().getSchemaName());
                self->m_ddl->reload(kind, name, type, self->m_connection.getSourceConfig());
            }
        };
    }
    panel(kind)->ddlPane()->showSource(name, type, shown, refresh);
}

} // namespace palvorenth::ui
