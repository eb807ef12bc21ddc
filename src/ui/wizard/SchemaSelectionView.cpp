#include "ui/wizard/SchemaSelectionView.h"

#include "database/common/dialect/DatabaseDialect.h"
#include "database/common/dialect/DatabaseDialectFactory.h"
#include "db/ConnectionManager.h"
#include "db/DbError.h"
#include "engine/SourceDdlPreview.h"
#include "i18n/I18n.h"
#include "logging/ConsoleLogger.h"
#include "logging/Log.h"
#include "metadata/SchemaExtractor.h"
#include "profile/FullProfileConfig.h"
#include "ui/i18n/TextBinding.h"
#include "ui/style/StyleClass.h"
#include "ui/util/DialogHelper.h"
#include "ui/util/UiThread.h"
#include "ui/widgets/GlyphButton.h"
#include "ui/widgets/StepHelpButton.h"
#include "ui/wizard/ConnectionView.h"
#include "ui/wizard/ObjectListModel.h"
#include "ui/wizard/ProgressController.h"
#include "ui/wizard/SchemaDdlPane.h"
#include "ui/wizard/SchemaListPanel.h"
#include "ui/wizard/TableListModel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QStackedWidget>
#include <QThread>
#include <QThreadPool>
#include <QVBoxLayout>

namespace palvorenth::ui {

namespace {

QString messageOf(const std::exception &error) {
    if (const auto *db = dynamic_cast<const db::DbError *>(&error)) {
        return db->message();
    }
    return QString::fromUtf8(error.what());
}

// Hands the extractor's calls to callbacks made by the view (which may reach its private parts).
class CallbackListener : public SchemaExtractor::SchemaExtractionListener {
public:
    std::function<void(const QString &, int, int, const QString &)> progress;
    std::function<void(const TableMetadata &)> discovered;
    std::function<void(const TableMetadata &)> updated;

    void onProgress(const QString &stage, int current, int total, const QString &currentName) override {
        progress(stage, current, total, currentName);
    }
    void onTableDiscovered(const TableMetadata &table) override { discovered(table); }
    void onTableUpdated(const TableMetadata &table) override { updated(table); }
};

bool stopped(const CancelTokenPtr &token) {
    return token->isCancelled() || QThread::currentThread()->isInterruptionRequested();
}

QList<std::pair<QString, QString>> listObjects(SchemaKind kind, db::Connection &connection,
                                               const DatabaseDialect &dialect, const QString &schema) {
    QList<DatabaseDialect::SchemaObject> found;
    switch (kind) {
    case SchemaKind::Views:
        found = dialect.listDetailedViews(connection, schema);
        break;
    case SchemaKind::Sequences:
        found = dialect.listDetailedSequences(connection, schema);
        break;
    case SchemaKind::Triggers:
        found = dialect.listDetailedTriggers(connection, schema);
        break;
    case SchemaKind::Routines:
        found = dialect.listDetailedRoutines(connection, schema);
        break;
    case SchemaKind::Tables:
        break;
    }
    QList<std::pair<QString, QString>> objects;
    objects.reserve(found.size());
    for (const DatabaseDialect::SchemaObject &object : found) {
        objects.append({object.getName(), object.getType()});
    }
    return objects;
}

// What decides which objects a fetch lists: another engine, server, database, schema or login lists others.
QString sourceIdentity(const ConnectionConfig &source) {
    return QStringList{source.getDatabaseType() ? source.getDatabaseType()->name() : QString(), source.getHost(),
                       QString::number(source.getPort()), source.getDatabaseName(), source.getSchemaName(),
                       source.getUsername()}
        .join(QChar(0x1f));
}

QFrame *verticalSeparator(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFixedWidth(1);
    // Not "separator": that class is a horizontal rule, one pixel high.
    StyleClass::add(line, QStringLiteral("vseparator"));
    return line;
}

QLabel *fieldLabel(const QString &key, QWidget *parent) {
    auto *label = new QLabel(parent);
    TextBinding::text(label, key);
    StyleClass::add(label, {QStringLiteral("field-label"), QStringLiteral("text-bold")});
    return label;
}

} // namespace

SchemaSelectionView::SchemaSelectionView(const ConnectionSource &connection, QWidget *parent)
    : QWidget(parent), m_connection(connection), m_engine(connection.getSelectedDatabaseType()) {
    setObjectName(QStringLiteral("schemaSelectionView"));
    m_tables = new TableListModel(this);
    for (SchemaKind kind : OBJECT_SCHEMA_KINDS) {
        m_objects[indexOf(kind)] = new ObjectListModel(this);
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    column->addWidget(buildOptionsCard());
    column->addWidget(buildTabHeader());

    m_tabs = new QStackedWidget(this);
    m_tabs->setObjectName(QStringLiteral("schemaTabs"));
    for (SchemaKind kind : ALL_SCHEMA_KINDS) {
        SchemaRowModel *rows = kind == SchemaKind::Tables ? static_cast<SchemaRowModel *>(m_tables) : objects(kind);
        auto *listPanel = new SchemaListPanel(kind, rows, m_tabs);
        m_panels[indexOf(kind)] = listPanel;
        m_tabs->addWidget(listPanel);
        connect(listPanel, &SchemaListPanel::chosenRowChanged, this,
                [this, kind](int row) { onChosenRowChanged(kind, row); });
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
        connect(view, &ConnectionView::selectedDatabaseTypeChanged, this, &SchemaSelectionView::onEngineChanged);
    }
    connect(I18n::localeProperty(), &LocaleNotifier::localeChanged, this, [this] { rebuildChoices(); });
    onEngineChanged(m_engine);
    updateGlobalBadge();
}

SchemaSelectionView::~SchemaSelectionView() {
    // Whatever is still running belongs to a view that is gone: nothing it delivers may be applied.
    for (const CancelTokenPtr &token : m_owners) {
        if (token) {
            token->supersede();
        }
    }
    for (const CancelTokenPtr &token : m_ddlTokens) {
        if (token) {
            token->supersede();
        }
    }
    if (m_fetchThread) {
        m_fetchThread->requestInterruption();
    }
}

QWidget *SchemaSelectionView::buildOptionsCard() {
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("schemaOptionsCard"));
    StyleClass::add(card, QStringLiteral("card"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);

    auto *conflictBox = new QWidget(card);
    StyleClass::add(conflictBox, QStringLiteral("options-column"));
    auto *conflictColumn = new QVBoxLayout(conflictBox);
    conflictColumn->setContentsMargins(0, 0, 0, 0);
    conflictColumn->setSpacing(6);
    conflictColumn->addWidget(fieldLabel(QStringLiteral("schema.conflict.label"), conflictBox));
    m_conflict = new QComboBox(conflictBox);
    m_conflict->setObjectName(QStringLiteral("conflictChoice"));
    conflictColumn->addWidget(m_conflict);
    conflictColumn->addWidget(fieldLabel(QStringLiteral("schema.row_error.label"), conflictBox));
    m_rowError = new QComboBox(conflictBox);
    m_rowError->setObjectName(QStringLiteral("rowErrorChoice"));
    conflictColumn->addWidget(m_rowError);
    conflictColumn->addWidget(fieldLabel(QStringLiteral("schema.jobs.label"), conflictBox));
    m_jobs = new QSpinBox(conflictBox);
    m_jobs->setObjectName(QStringLiteral("jobsChoice"));
    m_jobs->setRange(1, FullProfileConfig::MAX_JOBS);
    m_jobs->setValue(1);
    conflictColumn->addWidget(m_jobs);
    conflictColumn->addStretch(1);
    conflictBox->setMinimumWidth(260);
    conflictBox->setMaximumWidth(300);
    row->addWidget(conflictBox, 0);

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
    m_varcharBox->setMinimumWidth(170);
    m_varcharBox->setMaximumWidth(230);
    row->addWidget(m_varcharBox, 0);
    rebuildChoices();
    m_conflict->setCurrentIndex(m_conflict->findData(static_cast<int>(ConflictMode::DROP_AND_RECREATE)));
    m_varchar->setCurrentIndex(m_varchar->findData(static_cast<int>(VarcharSemantics::CHAR)));
    m_rowError->setCurrentIndex(m_rowError->findData(static_cast<int>(RowErrorMode::TABLE)));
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
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(4);
    const char *flagKeys[] = {"schema.check.structure", "schema.check.data",     "schema.check.views",
                              "schema.check.sequences", "schema.check.triggers", "schema.check.routines"};
    for (int i = 0; i < 6; ++i) {
        auto *box = new QCheckBox(scopeBox);
        box->setObjectName(QStringLiteral("copyFlag%1").arg(i));
        TextBinding::text(box, QString::fromLatin1(flagKeys[i]));
        box->setChecked(true);
        m_flags[i] = box;
        grid->addWidget(box, i % 3, i / 3);
    }
    grid->setColumnStretch(2, 1);
    scope->addLayout(grid);
    row->addWidget(scopeBox, 1);

    const std::pair<Flag, SchemaKind> kinds[] = {{Views, SchemaKind::Views},
                                                 {Sequences, SchemaKind::Sequences},
                                                 {Triggers, SchemaKind::Triggers},
                                                 {Routines, SchemaKind::Routines}};
    for (const auto &[flag, kind] : kinds) {
        connect(m_flags[flag], &QCheckBox::toggled, this, [this, kind](bool on) { onCopyFlagToggled(kind, on); });
    }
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
        StyleClass::add(button,
                        {QStringLiteral("segment"), kind == SchemaKind::Tables     ? QStringLiteral("segment-first")
                                                    : kind == SchemaKind::Routines ? QStringLiteral("segment-last")
                                                                                   : QStringLiteral("segment-middle")});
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
    auto *help = StepHelpButton::create(box, QStringLiteral("schemaHelpButton"), [this] {
        if (m_onHelp) m_onHelp();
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
    if (m_globalBadge) {
        updateGlobalBadge();
    }
}

// ---- options -------------------------------------------------------------------------------------------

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

void SchemaSelectionView::setJobs(int jobs) {
    m_jobs->setValue(jobs);
}

void SchemaSelectionView::setConflictMode(ConflictMode mode) {
    m_conflict->setCurrentIndex(m_conflict->findData(static_cast<int>(mode.value())));
}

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

void SchemaSelectionView::setFlag(Flag flag, bool on) {
    m_flags[flag]->setChecked(on);
}

bool SchemaSelectionView::isKindCopied(SchemaKind kind) const {
    switch (kind) {
    case SchemaKind::Tables:
        return true;
    case SchemaKind::Views:
        return isCopyViews();
    case SchemaKind::Sequences:
        return isCopySequences();
    case SchemaKind::Triggers:
        return isCopyTriggers();
    case SchemaKind::Routines:
        return isCopyRoutines();
    }
    return true;
}

bool SchemaSelectionView::isSelectedByRule(SchemaKind kind, const QString &name) const {
    // A kind that is not copied has nothing selected, however its rows were loaded.
    return isKindCopied(kind) && m_profile.isSelected(kind, name);
}

void SchemaSelectionView::onCopyFlagToggled(SchemaKind kind, bool on) {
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

void SchemaSelectionView::applyPresetAll() {
    for (int i = Structure; i <= Routines; ++i) {
        setFlag(static_cast<Flag>(i), true);
    }
    updateGlobalBadge();
}

void SchemaSelectionView::applyPresetDataOnly() {
    for (int i = Structure; i <= Routines; ++i) {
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

void SchemaSelectionView::onEngineChanged(const DatabaseType &engine) {
    m_engine = engine;
    followSource();
    const bool oracle = engine == DatabaseType::ORACLE;
    m_varcharBox->setVisible(oracle);
    m_varcharSeparator->setVisible(oracle);
    redrawChosenDdl(SchemaKind::Tables);
}

bool SchemaSelectionView::isVarcharChoiceShown() const {
    return !m_varcharBox->isHidden();
}

QString SchemaSelectionView::getExcludeTablePatterns() const {
    return panel(SchemaKind::Tables)->exclusionField()->text().trimmed();
}

// ---- selections ----------------------------------------------------------------------------------------

ObjectListModel *SchemaSelectionView::objects(SchemaKind kind) const {
    return m_objects[indexOf(kind)];
}

QList<TableMetadata> SchemaSelectionView::getSelectedTables() const {
    return m_tables->selectedTables();
}
QList<TableMetadata> SchemaSelectionView::getAllLoadedTables() const {
    return m_tables->tables();
}
bool SchemaSelectionView::hasSelectedTables() const {
    return m_tables->selectedCount() > 0;
}

bool SchemaSelectionView::isFetched(SchemaKind kind) const {
    return kind == SchemaKind::Tables ? m_tablesFetched->load() : m_fetched[indexOf(kind)];
}

std::optional<QStringList> SchemaSelectionView::selectedNames(SchemaKind kind) const {
    const ObjectListModel *rows = objects(kind);
    if (!isFetched(kind) && rows->rowCount() == 0) {
        return std::nullopt;
    }
    return rows->selectedNames();
}

std::optional<QStringList> SchemaSelectionView::getSelectedViews() const {
    return selectedNames(SchemaKind::Views);
}
std::optional<QStringList> SchemaSelectionView::getSelectedSequences() const {
    return selectedNames(SchemaKind::Sequences);
}
std::optional<QStringList> SchemaSelectionView::getSelectedTriggers() const {
    return selectedNames(SchemaKind::Triggers);
}
std::optional<QStringList> SchemaSelectionView::getSelectedRoutines() const {
    return selectedNames(SchemaKind::Routines);
}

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
    const bool flags[] = {structure, data, views, sequences, triggers, routines};
    for (int i = Structure; i <= Routines; ++i) {
        setFlag(static_cast<Flag>(i), flags[i]);
    }
    // A profile's exclusion text replaces the field, a blank one included: a loaded or new profile never
    // inherits the patterns of the task before it.
    panel(SchemaKind::Tables)->exclusionField()->setText(excludePatterns.trimmed());
    m_profile.clear();
    m_profile.remember(SchemaKind::Tables, tableNames);
    m_profile.remember(SchemaKind::Views, viewNames);
    m_profile.remember(SchemaKind::Sequences, sequenceNames);
    m_profile.remember(SchemaKind::Triggers, triggerNames);
    m_profile.remember(SchemaKind::Routines, routineNames);
    applySelectionRule();
}

void SchemaSelectionView::applySettings(std::optional<ConflictMode> mode, bool structure, bool data, bool views,
                                        bool sequences, bool triggers, const QStringList &tableNames) {
    applySettings(mode, structure, data, views, sequences, triggers, true, tableNames, {}, {}, {}, {},
                  getExcludeTablePatterns());
}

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

void SchemaSelectionView::applySelectionRule() {
    m_tables->reselect([this](const QString &name) { return m_profile.isSelected(SchemaKind::Tables, name); });
    for (SchemaKind kind : OBJECT_SCHEMA_KINDS) {
        objects(kind)->reselect([this, kind](const QString &name) { return isSelectedByRule(kind, name); });
    }
    updateGlobalBadge();
}

void SchemaSelectionView::updateGlobalBadge() {
    int all = m_tables->rowCount();
    int selected = m_tables->selectedCount();
    for (SchemaKind kind : OBJECT_SCHEMA_KINDS) {
        all += objects(kind)->rowCount();
        selected += objects(kind)->selectedCount();
    }
    m_badgeTouched = m_badgeTouched || all > 0;
    m_globalBadge->setText(m_badgeTouched ? I18n::get(QStringLiteral("schema.badge.total"),
                                                      {QString::number(all), QString::number(selected)})
                                          : I18n::get(QStringLiteral("schema.badge.total_empty")));
    emit listsChanged();
}

// ---- tabs ----------------------------------------------------------------------------------------------

void SchemaSelectionView::showTab(SchemaKind kind) {
    if (!m_tabButtons[indexOf(kind)]->isEnabled()) {
        kind = SchemaKind::Tables;
    }
    m_tabs->setCurrentIndex(indexOf(kind));
    m_tabButtons[indexOf(kind)]->setChecked(true);
}

SchemaKind SchemaSelectionView::currentTab() const {
    return static_cast<SchemaKind>(m_tabs->currentIndex());
}

// ---- fetching ------------------------------------------------------------------------------------------

CancelTokenPtr SchemaSelectionView::beginOperation(std::initializer_list<SchemaKind> kinds) {
    const CancelTokenPtr token = CancelToken::create();
    for (SchemaKind kind : kinds) {
        if (m_owners[indexOf(kind)]) {
            m_owners[indexOf(kind)]->supersede();
        }
        m_owners[indexOf(kind)] = token;
    }
    m_activeFetch = token;
    return token;
}

bool SchemaSelectionView::owns(SchemaKind kind, const CancelTokenPtr &token) const {
    return m_owners[indexOf(kind)] == token && !token->isSuperseded();
}

namespace {
std::atomic<int> g_runningFetches{0};
}

int SchemaSelectionView::runningFetchTasks() {
    return g_runningFetches.load();
}

void SchemaSelectionView::startFetchThread(std::function<void()> work) {
    ++g_runningFetches;
    QThread *thread = QThread::create([work = std::move(work)] {
        work();
        --g_runningFetches;
    });
    thread->setObjectName(QStringLiteral("Schema-Fetch-Thread"));
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_fetchThread = thread;
    thread->start();
}

void SchemaSelectionView::progressShow(const QString &title, const QString &message) {
    if (m_progress) {
        QPointer<SchemaSelectionView> self(this);
        m_progress->show(title, message, QString(), [self] {
            if (self) {
                self->cancelActiveFetch();
            }
        });
    }
}

void SchemaSelectionView::progressHide() {
    if (m_progress) {
        m_progress->hide();
    }
}

void SchemaSelectionView::showErrorAlert(const QString &text) {
    // Shown without waiting: the step stays usable and nothing blocks behind the box.
    QMessageBox *box = DialogHelper::createAlert(DialogHelper::Kind::Error, text, window());
    box->setObjectName(QStringLiteral("schemaFetchError"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void SchemaSelectionView::fetchTables() {
    followSource();
    const CancelTokenPtr token = beginOperation({SchemaKind::Tables});
    const ConnectionConfig source = m_connection.getSourceConfig();
    noteListedSource(source);
    const QString schema = source.getSchemaName();
    // Taken now: editing the field while the fetch runs changes the list's filter, not the fetch.
    const QString exclusion = getExcludeTablePatterns();
    SchemaListPanel *tablesPanel = panel(SchemaKind::Tables);
    m_tables->clear();
    m_cache.removePrefix(QStringLiteral("TABLE:"));
    beginDdl(SchemaKind::Tables);
    tablesPanel->resetDdlPane();
    tablesPanel->showReading();
    updateGlobalBadge();
    progressShow(I18n::get(QStringLiteral("schema.fetch.title")),
                 I18n::get(QStringLiteral("schema.fetch.progress"), QVariantList{schema}));

    QPointer<SchemaSelectionView> self(this);
    const auto fetched = m_tablesFetched;
    startFetchThread([self, token, source, schema, exclusion, fetched] {
        CallbackListener listener;
        listener.progress = [self, token](const QString &stage, int current, int total, const QString &name) {
            if (stopped(token)) {
                return;
            }
            const QString text = QStringLiteral("%1: [%2/%3] %4").arg(stage).arg(current).arg(total).arg(name);
            UiThread::post([self, token, current, total, text] {
                if (self && self->m_progress && self->owns(SchemaKind::Tables, token) && !token->isCancelled()) {
                    self->m_progress->updateProgress(current, total, text);
                }
            });
        };
        listener.discovered = [self, token](const TableMetadata &table) {
            if (stopped(token)) {
                return;
            }
            UiThread::post([self, token, table] {
                if (self) {
                    self->onTableDiscovered(token, table);
                }
            });
        };
        listener.updated = [self, token](const TableMetadata &table) {
            if (stopped(token)) {
                return;
            }
            UiThread::post([self, token, table] {
                if (self) {
                    self->onTableUpdated(token, table);
                }
            });
        };
        try {
            QList<TableMetadata> tables;
            {
                auto connection = ConnectionManager::getConnection(source, QStringLiteral("FetchPool"), true);
                tables = SchemaExtractor::extractTables(*connection, source, exclusion, &listener);
            }
            fetched->store(true);
            UiThread::post([self, token, tables, schema] {
                if (self) {
                    self->onTablesFetched(token, tables, schema);
                }
            });
        } catch (const std::exception &error) {
            const QString message = messageOf(error);
            qCWarning(logApp).noquote() << "Fetching tables failed:" << message;
            UiThread::post([self, token, message] {
                if (self) {
                    self->onTablesFailed(token, message);
                }
            });
        }
    });
}

void SchemaSelectionView::onTableDiscovered(const CancelTokenPtr &token, const TableMetadata &table) {
    if (!owns(SchemaKind::Tables, token) || m_tables->rowOf(table.getTableName()) >= 0) {
        return;
    }
    m_tables->append(table, m_profile.isSelected(SchemaKind::Tables, table.getTableName()));
    panel(SchemaKind::Tables)->clearNotice();
    updateGlobalBadge();
}

void SchemaSelectionView::onTableUpdated(const CancelTokenPtr &token, const TableMetadata &table) {
    if (owns(SchemaKind::Tables, token)) {
        m_tables->replace(table);
    }
}

void SchemaSelectionView::onTablesFetched(const CancelTokenPtr &token, const QList<TableMetadata> &tables,
                                          const QString &schema) {
    if (!owns(SchemaKind::Tables, token)) {
        return;
    }
    if (m_activeFetch == token) {
        progressHide();
    }
    SchemaListPanel *tablesPanel = panel(SchemaKind::Tables);
    tablesPanel->clearNotice();
    if (token->isCancelled()) {
        // Only the tables announced before the cancel stay; the run did not finish its listing.
        updateGlobalBadge();
        return;
    }
    // The final metadata of every listed table; a table the listener did not get to is added.
    for (const TableMetadata &table : tables) {
        if (m_tables->rowOf(table.getTableName()) >= 0) {
            m_tables->replace(table);
        } else {
            m_tables->append(table, m_profile.isSelected(SchemaKind::Tables, table.getTableName()));
        }
    }
    reportMissingProfileTables();
    if (m_tables->rowCount() > 0) {
        if (tablesPanel->chosenRow() < 0) {
            tablesPanel->chooseFirstIfNone();
        } else {
            redrawChosenDdl(SchemaKind::Tables);
        }
    }
    tablesPanel->updateBadges();
    updateGlobalBadge();
    ConsoleLogger::success(
        QStringLiteral("Discovered %1 tables from Source schema [%2]").arg(m_tables->rowCount()).arg(schema));
}

void SchemaSelectionView::onTablesFailed(const CancelTokenPtr &token, const QString &message) {
    if (!owns(SchemaKind::Tables, token)) {
        return;
    }
    if (m_activeFetch == token) {
        progressHide();
    }
    panel(SchemaKind::Tables)->showError(message);
    ConsoleLogger::error(I18n::get(QStringLiteral("schema.fetch.error"), QVariantList{message}));
    showErrorAlert(I18n::get(QStringLiteral("schema.fetch.error"), QVariantList{message}));
}

void SchemaSelectionView::reportMissingProfileTables() {
    const QStringList &remembered = m_profile.names(SchemaKind::Tables);
    if (!m_profile.inForce() || remembered.isEmpty()) {
        return;
    }
    QSet<QString> loaded;
    for (const TableMetadata &table : m_tables->tables()) {
        loaded.insert(table.getTableName().toUpper());
    }
    for (const QString &name : remembered) {
        if (!loaded.contains(name.toUpper())) {
            ConsoleLogger::warn(
                QStringLiteral("Table '%1' specified in loaded profile was not found in current schema").arg(name));
        }
    }
}

void SchemaSelectionView::setObjectRows(SchemaKind kind, const QList<std::pair<QString, QString>> &found) {
    QList<ObjectListModel::Row> rows;
    rows.reserve(found.size());
    for (const auto &[name, type] : found) {
        rows.append({name, type, isSelectedByRule(kind, name)});
    }
    SchemaListPanel *listPanel = panel(kind);
    beginDdl(kind);
    objects(kind)->setRows(rows);
    listPanel->rebuildTypeChoice();
    listPanel->resetDdlPane();
    m_fetched[indexOf(kind)] = true;
    listPanel->updateBadges();
    updateGlobalBadge();
}

void SchemaSelectionView::fetchAll(bool reportMissing) {
    const CancelTokenPtr token = beginOperation(
        {SchemaKind::Tables, SchemaKind::Views, SchemaKind::Sequences, SchemaKind::Triggers, SchemaKind::Routines});
    const ConnectionConfig source = m_connection.getSourceConfig();
    noteListedSource(source);
    const QString schema = source.getSchemaName();
    const QString exclusion = getExcludeTablePatterns();
    ConsoleLogger::action(QStringLiteral("Fetching ALL schema objects from: %1...").arg(schema));
    m_tables->clear();
    m_cache.clear();
    m_tablesFetched->store(false);
    for (SchemaKind kind : ALL_SCHEMA_KINDS) {
        m_fetched[indexOf(kind)] = false;
        beginDdl(kind);
        panel(kind)->resetDdlPane();
        if (kind != SchemaKind::Tables) {
            objects(kind)->setRows({});
            panel(kind)->rebuildTypeChoice();
        }
    }
    panel(SchemaKind::Tables)->showReading();
    updateGlobalBadge();
    progressShow(I18n::get(QStringLiteral("schema.fetch.title")),
                 I18n::get(QStringLiteral("schema.fetch.all.progress"), QVariantList{schema}));

    QPointer<SchemaSelectionView> self(this);
    const auto fetched = m_tablesFetched;
    startFetchThread([self, token, source, schema, exclusion, fetched, reportMissing] {
        auto post = [self, token](std::function<void(SchemaSelectionView &)> apply) {
            UiThread::post([self, token, apply] {
                if (self && !token->isSuperseded()) {
                    apply(*self);
                }
            });
        };
        auto message = [self, token](const QString &text) {
            UiThread::post([self, token, text] {
                if (self && self->m_progress && !token->isCancelled() && self->m_activeFetch == token) {
                    self->m_progress->updateMessage(text);
                }
            });
        };
        CallbackListener listener;
        listener.progress = [self, token](const QString &stage, int current, int total, const QString &name) {
            if (stopped(token)) {
                return;
            }
            const QString text = QStringLiteral("%1: [%2/%3] %4").arg(stage).arg(current).arg(total).arg(name);
            UiThread::post([self, token, current, total, text] {
                if (self && self->m_progress && self->m_activeFetch == token && !token->isCancelled()) {
                    self->m_progress->updateProgress(current, total, text);
                }
            });
        };
        listener.discovered = [post, token](const TableMetadata &table) {
            if (!stopped(token)) {
                post([token, table](SchemaSelectionView &view) { view.onTableDiscovered(token, table); });
            }
        };
        listener.updated = [post, token](const TableMetadata &table) {
            if (!stopped(token)) {
                post([token, table](SchemaSelectionView &view) { view.onTableUpdated(token, table); });
            }
        };
        try {
            auto connection = ConnectionManager::getConnection(source, QStringLiteral("FetchPool"), true);
            const DatabaseDialect &dialect = DatabaseDialectFactory::getDialect(source.getDatabaseType());
            if (!stopped(token)) {
                message(QStringLiteral("Reading tables..."));
                const QList<TableMetadata> tables =
                    SchemaExtractor::extractTables(*connection, source, exclusion, &listener);
                fetched->store(true);
                post([token, tables](SchemaSelectionView &view) {
                    if (!view.owns(SchemaKind::Tables, token) || token->isCancelled()) {
                        return;
                    }
                    for (const TableMetadata &table : tables) {
                        if (view.m_tables->rowOf(table.getTableName()) >= 0) {
                            view.m_tables->replace(table);
                        } else {
                            view.m_tables->append(table,
                                                  view.m_profile.isSelected(SchemaKind::Tables, table.getTableName()));
                        }
                    }
                });
            }
            const std::pair<SchemaKind, QString> steps[] = {
                {SchemaKind::Views, QStringLiteral("Reading views...")},
                {SchemaKind::Sequences, QStringLiteral("Reading sequences...")},
                {SchemaKind::Triggers, QStringLiteral("Reading triggers...")},
                {SchemaKind::Routines, QStringLiteral("Reading routines...")}};
            for (const auto &[kind, text] : steps) {
                if (stopped(token)) {
                    break;
                }
                message(text);
                const QList<std::pair<QString, QString>> found = listObjects(kind, *connection, dialect, schema);
                post([token, kind, found](SchemaSelectionView &view) {
                    if (view.owns(kind, token)) {
                        view.setObjectRows(kind, found);
                    }
                });
            }
            post([token, schema, reportMissing](SchemaSelectionView &view) {
                if (view.m_activeFetch == token) {
                    view.progressHide();
                }
                if (reportMissing && view.owns(SchemaKind::Tables, token) && !token->isCancelled()) {
                    view.reportMissingProfileTables();
                }
                view.panel(SchemaKind::Tables)->clearNotice();
                for (SchemaKind kind : ALL_SCHEMA_KINDS) {
                    if (view.owns(kind, token)) {
                        view.panel(kind)->chooseFirstIfNone();
                        view.panel(kind)->updateBadges();
                    }
                }
                view.updateGlobalBadge();
                // A cancelled fetch has not discovered everything, and says nothing of the kind.
                if (!token->isCancelled()) {
                    ConsoleLogger::success(QStringLiteral("Discovered all objects in schema [%1]").arg(schema));
                }
            });
        } catch (const std::exception &error) {
            const QString text = messageOf(error);
            qCWarning(logApp).noquote() << "Fetching schema objects failed:" << text;
            post([token, text](SchemaSelectionView &view) {
                if (view.m_activeFetch == token) {
                    view.progressHide();
                }
                if (view.owns(SchemaKind::Tables, token)) {
                    view.panel(SchemaKind::Tables)->showError(text);
                }
                ConsoleLogger::error(QStringLiteral("Failed to fetch schema objects: ") + text);
                view.showErrorAlert(QStringLiteral("Failed to fetch schema objects: ") + text);
            });
        }
    });
}

void SchemaSelectionView::fetchKind(SchemaKind kind) {
    followSource();
    const CancelTokenPtr token = beginOperation({kind});
    const ConnectionConfig source = m_connection.getSourceConfig();
    noteListedSource(source);
    const QString schema = source.getSchemaName();
    const QString category = textsOf(kind).category;
    progressShow(QStringLiteral("Fetch ") + category, QStringLiteral("Reading %1 from %2...").arg(category, schema));

    QPointer<SchemaSelectionView> self(this);
    startFetchThread([self, token, source, schema, kind, category] {
        try {
            QList<std::pair<QString, QString>> found;
            {
                auto connection = ConnectionManager::getConnection(source, QStringLiteral("FetchPool"), true);
                found = listObjects(kind, *connection, DatabaseDialectFactory::getDialect(source.getDatabaseType()),
                                    schema);
            }
            // A cancel only hides the progress: a result that still arrives is shown, unless a newer fetch
            // of the same kind has taken the list over.
            UiThread::post([self, token, kind, found, schema, category] {
                if (!self || !self->owns(kind, token)) {
                    return;
                }
                self->setObjectRows(kind, found);
                self->panel(kind)->chooseFirstIfNone();
                if (self->m_activeFetch == token) {
                    self->progressHide();
                }
                ConsoleLogger::success(
                    QStringLiteral("Discovered %1 %2 from schema [%3]").arg(found.size()).arg(category, schema));
            });
        } catch (const std::exception &error) {
            const QString text = messageOf(error);
            qCWarning(logApp).noquote() << "Fetching" << category << "failed:" << text;
            UiThread::post([self, token, kind, category, text] {
                if (!self || !self->owns(kind, token)) {
                    return;
                }
                if (self->m_activeFetch == token) {
                    self->progressHide();
                }
                const QString alert = QStringLiteral("Failed to fetch %1: %2").arg(category, text);
                ConsoleLogger::error(alert);
                self->showErrorAlert(alert);
            });
        }
    });
}

void SchemaSelectionView::noteListedSource(const ConnectionConfig &source) {
    m_listedSource = sourceIdentity(source);
}

bool SchemaSelectionView::followSource() {
    if (!m_listedSource || *m_listedSource == sourceIdentity(m_connection.getSourceConfig())) {
        return false;
    }
    forgetFetchedLists();
    ConsoleLogger::info(QStringLiteral("Source connection or schema changed: the fetched schema lists were cleared"));
    return true;
}

void SchemaSelectionView::forgetFetchedLists() {
    for (CancelTokenPtr &token : m_owners) {
        if (token) {
            token->supersede();
            // The progress window is shared: hide it only while it still shows this view's fetch.
            if (m_activeFetch == token && m_fetchThread && m_fetchThread->isRunning()) {
                progressHide();
            }
            if (m_activeFetch == token) {
                m_activeFetch.reset();
            }
            token.reset();
        }
    }
    m_listedSource.reset();
    m_tables->clear();
    m_cache.clear();
    ++m_cacheGeneration;
    m_tablesFetched->store(false);
    for (SchemaKind kind : ALL_SCHEMA_KINDS) {
        m_fetched[indexOf(kind)] = false;
        beginDdl(kind);
        panel(kind)->resetDdlPane();
        if (kind != SchemaKind::Tables) {
            objects(kind)->setRows({});
            panel(kind)->rebuildTypeChoice();
        }
        panel(kind)->clearNotice();
        panel(kind)->updateBadges();
    }
    updateGlobalBadge();
}

QStringList SchemaSelectionView::namesToSave(SchemaKind kind) const {
    const SchemaRowModel *rows = kind == SchemaKind::Tables ? static_cast<const SchemaRowModel *>(m_tables)
                                                             : static_cast<const SchemaRowModel *>(objects(kind));
    if (!isFetched(kind) && rows->rowCount() == 0) {
        return m_profile.names(kind);
    }
    if (kind == SchemaKind::Tables) {
        QStringList names;
        for (const TableMetadata &table : m_tables->selectedTables()) {
            names << table.getTableName();
        }
        return names;
    }
    return objects(kind)->selectedNames();
}

void SchemaSelectionView::onStepEntered() {
    if (followSource()) {
        m_fetchOnEntry = true;
    }
    if (!m_fetchOnEntry) {
        return;
    }
    m_fetchOnEntry = false;
    if (!isFetched(SchemaKind::Tables) && m_tables->rowCount() == 0) {
        fetchAll(true);
    }
}

void SchemaSelectionView::cancelActiveFetch() {
    if (m_activeFetch) {
        m_activeFetch->cancel();
    }
    if (m_fetchThread) {
        m_fetchThread->requestInterruption();
    }
    ConsoleLogger::warn(QStringLiteral("Schema extraction cancelled by user"));
}

// ---- DDL pane ------------------------------------------------------------------------------------------

CancelTokenPtr SchemaSelectionView::beginDdl(SchemaKind kind) {
    CancelTokenPtr &slot = m_ddlTokens[indexOf(kind)];
    if (slot) {
        slot->supersede();
    }
    slot = CancelToken::create();
    return slot;
}

void SchemaSelectionView::onChosenRowChanged(SchemaKind kind, int row) {
    SchemaListPanel *listPanel = panel(kind);
    if (row < 0) {
        beginDdl(kind);
        listPanel->resetDdlPane();
        return;
    }
    if (kind == SchemaKind::Tables) {
        const TableMetadata &table = m_tables->table(row);
        loadDdl(kind, table.getTableName(), QStringLiteral("TABLE"), table);
    } else {
        loadDdl(kind, objects(kind)->rowName(row), objects(kind)->rowType(row), std::nullopt);
    }
}

void SchemaSelectionView::redrawChosenDdl(SchemaKind kind) {
    if (!m_panels[indexOf(kind)]) {
        return;
    }
    const int row = panel(kind)->chosenRow();
    if (row >= 0) {
        onChosenRowChanged(kind, row);
    }
}

void SchemaSelectionView::loadDdl(SchemaKind kind, const QString &name, const QString &type,
                                  const std::optional<TableMetadata> &table) {
    const CancelTokenPtr token = beginDdl(kind);
    const QString key = DdlCache::keyOf(type, name);
    if (const std::optional<QString> cached = m_cache.get(key)) {
        showDdlText(kind, name, type, *cached, table);
        return;
    }
    panel(kind)->ddlPane()->showLoading(QStringLiteral("Extracting %1 DDL from Source...").arg(type));
    const ConnectionConfig source = m_connection.getSourceConfig();
    const int generation = m_cacheGeneration;
    QPointer<SchemaSelectionView> self(this);
    QThreadPool::globalInstance()->start([self, token, source, kind, name, type, table, key, generation] {
        QString text;
        try {
            auto connection = ConnectionManager::getConnection(source, QStringLiteral("ExtractPool"), true);
            text = SourceDdlPreview::build(*connection, source, name, type, table ? &*table : nullptr);
        } catch (const std::exception &error) {
            // No connection: a table's definition can still be written from its metadata.
            const QString message = messageOf(error);
            qCDebug(logApp).noquote() << "DDL extraction of" << type << name << "failed:" << message;
            text = table ? SourceDdlPreview::generated(source, *table)
                         : QStringLiteral("-- Error extracting DDL: ") + message;
            if (!table) {
                UiThread::post([self, token, kind, name, type, text] {
                    if (self && !token->isSuperseded()) {
                        self->showDdlText(kind, name, type, text, std::nullopt);
                    }
                });
                return;
            }
        }
        // Cached even when its row is no longer chosen: the work is done and the text is right.
        UiThread::post([self, token, kind, name, type, text, table, key, generation] {
            if (!self) {
                return;
            }
            // Not into a cache emptied since: the text may belong to another source's object of that name.
            if (self->m_cacheGeneration == generation) {
                self->m_cache.put(key, text);
            }
            // A row chosen meanwhile owns the pane now.
            if (!token->isSuperseded()) {
                self->showDdlText(kind, name, type, text, table);
            }
        });
    });
}

void SchemaSelectionView::showDdlText(SchemaKind kind, const QString &name, const QString &type, const QString &text,
                                      const std::optional<TableMetadata> &table) {
    const QString shown = table ? SourceDdlPreview::forDisplay(text, type, m_engine, getVarcharSemantics()) : text;
    QPointer<SchemaSelectionView> self(this);
    std::function<void()> refresh;
    if (table) {
        refresh = [self, name] {
            if (self) {
                self->refreshTable(name);
            }
        };
    } else {
        refresh = [self, kind, name, type] {
            if (self) {
                self->m_cache.remove(DdlCache::keyOf(type, name));
                self->loadDdl(kind, name, type, std::nullopt);
            }
        };
    }
    panel(kind)->ddlPane()->showSource(name, type, shown, refresh);
}

void SchemaSelectionView::refreshTable(const QString &name) {
    const int row = m_tables->rowOf(name);
    if (row < 0) {
        return;
    }
    const CancelTokenPtr token = beginDdl(SchemaKind::Tables);
    const CancelTokenPtr owner = m_owners[indexOf(SchemaKind::Tables)];
    // The task works on its own copy; the list's row is replaced on the UI thread when it is done.
    const TableMetadata copy = m_tables->table(row);
    const ConnectionConfig source = m_connection.getSourceConfig();
    panel(SchemaKind::Tables)->ddlPane()->showLoading(QStringLiteral("Refreshing columns & DDL from database..."));
    QPointer<SchemaSelectionView> self(this);
    QThreadPool::globalInstance()->start([self, token, owner, source, copy, name] {
        TableMetadata table = copy;
        QString text;
        bool ok = true;
        try {
            auto connection = ConnectionManager::getConnection(source, QStringLiteral("RefreshTablePool"), true);
            SchemaExtractor::refreshTableColumnsAndMetadata(*connection, source, table);
            text = SourceDdlPreview::build(*connection, source, name, QStringLiteral("TABLE"), &table);
        } catch (const std::exception &error) {
            ok = false;
            text = QStringLiteral("-- Error refreshing table metadata: ") + messageOf(error);
        }
        UiThread::post([self, token, owner, table, text, ok, name] {
            if (!self) {
                return;
            }
            const bool sameList = !owner || self->m_owners[indexOf(SchemaKind::Tables)] == owner;
            if (ok && sameList) {
                self->m_cache.put(DdlCache::keyOf(QStringLiteral("TABLE"), name), text);
                self->m_tables->replace(table);
                self->panel(SchemaKind::Tables)->updateBadges();
                self->updateGlobalBadge();
            }
            if (!token->isSuperseded() && sameList) {
                self->showDdlText(SchemaKind::Tables, name, QStringLiteral("TABLE"), text, table);
            }
        });
    });
}

} // namespace palvorenth::ui
