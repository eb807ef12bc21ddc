/*
 * Builds one list tab as a chain from row model through filter proxy to table view, and keeps the
 * badges and the DDL placeholder in step with it. The search, exclusion, type and segment controls
 * write only to the proxy, while the bulk buttons turn the proxy's shown rows into source rows and
 * change flags in the row model. Signals from both models lead back to updateBadges, which
 * recounts everything from scratch. The view works in proxy rows but callers get and pass source
 * rows, so each crossing is mapped. The action row must be built before the filter row, which
 * takes over badges created there.
 */
#include "ui/wizard/SchemaListPanel.h"

#include "i18n/I18n.h"
#include "ui/i18n/TextBinding.h"
#include "ui/style/StyleClass.h"
#include "ui/widgets/GlyphButton.h"
#include "ui/wizard/ObjectListModel.h"
#include "ui/wizard/ObjectTypeDelegate.h"
#include "ui/wizard/SchemaDdlPane.h"
#include "ui/wizard/SchemaRowModel.h"
#include "ui/wizard/TableListModel.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace palvorenth::ui {

namespace {

// The caption is bound by its bundle key and not set as a fixed string; the object name is what
// style sheets or lookups can address the button by.
QPushButton *smallButton(const QString &key, const QString &objectName, QWidget *parent) {
    auto *button = new QPushButton(parent);
    button->setObjectName(objectName);
    TextBinding::text(button, key);
    StyleClass::add(button, {QStringLiteral("button-outlined"), QStringLiteral("small")});
    return button;
}

// Plain text format matters because the count badge can carry an error message, and characters
// such as < in it must not be read as markup.
QLabel *badgeLabel(const QString &objectName, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    StyleClass::add(label, QStringLiteral("technical-badge"));
    return label;
}

// The empty-list text sits over the list's viewport and follows its size.
class EmptyTextKeeper : public QObject {
public:
    // The label is the parent, so the keeper is deleted with it and never writes to a label that
    // is gone. The viewport is only watched, not owned.
    EmptyTextKeeper(QWidget *viewport, QLabel *label) : QObject(label), m_label(label) {
        viewport->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Resize) {
            // Leaves a margin of 16 on each side: a viewport of 400 by 200 gives a label at 16,16
            // that is 368 wide and 168 high.
            m_label->setGeometry(static_cast<QWidget *>(watched)->rect().adjusted(16, 16, -16, -16));
        }
        // The event is only observed; returning true would keep the viewport from handling its own
        // resize.
        return false;
    }

private:
    QLabel *m_label;
};

} // namespace

// The proxy is created in the initializer list because the filter row and the table connect to it
// while the body runs. Searching by type is switched on for the object kinds only. For those kinds
// the rows passed in must be an ObjectListModel, since rebuildTypeChoice casts to it unchecked.
SchemaListPanel::SchemaListPanel(SchemaKind kind, SchemaRowModel *rows, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_rows(rows),
      m_proxy(new SchemaFilterProxy(rows, kind != SchemaKind::Tables, this)) {
    const SchemaKindTexts texts = textsOf(kind);
    // Gives names such as tablePanel or viewPanel; the list below is named the same way, as
    // tableList or viewList.
    setObjectName(texts.word.toLower() + QStringLiteral("Panel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(6);

    auto *left = new QWidget(this);
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(6);
    // Creates m_count and, for tables, m_selection, which buildFilterRow then uses; swapping the
    // two calls would make it work on null pointers.
    leftColumn->addWidget(buildActionRow());
    leftColumn->addWidget(buildFilterRow());

    m_table = new QTableView(left);
    m_table->setObjectName(texts.word.toLower() + QStringLiteral("List"));
    // The view sees the proxy, so its row numbers are display positions and must go through
    // mapToSource before they mean anything to m_rows. This call also installs the selection model
    // that the connection further down relies on.
    m_table->setModel(m_proxy);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(26);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->setWordWrap(false);
    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Hidden until the first sort, which is also how the click handler knows that no column is
    // sorted yet.
    header->setSortIndicatorShown(false);
    header->setMinimumSectionSize(40);
    // Clicking a sortable header sorts by it, turning the order round on a second click; "#" never sorts.
    connect(header, &QHeaderView::sectionClicked, this, [this, header](int section) {
        if (!m_rows->isSortable(section)) {
            return;
        }
        // First click on column 2: the indicator is hidden, so same is false and the order is
        // ascending. Second click: same is true and the order was ascending, so it becomes
        // descending. A third click, or a click on another column, gives ascending again.
        const bool same = header->isSortIndicatorShown() && header->sortIndicatorSection() == section;
        const Qt::SortOrder order =
            same && header->sortIndicatorOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        header->setSortIndicatorShown(true);
        header->setSortIndicator(section, order);
        // The view's own sorting is not enabled here, so moving the indicator only draws the arrow
        // and the proxy has to be sorted explicitly.
        m_proxy->sort(section, order);
    });
    // One width for each column in order, seven for tables and four for objects; a column added to
    // a model needs an entry here to be fitted.
    const QList<int> widths = isTables() ? QList<int>{52, 55, 260, 120, 90, 200, 220} : QList<int>{52, 55, 260, 160};
    // Each column at its width, or wider where its heading needs more (longer headings in Thai): a heading
    // cut off mid-word reads as a fault.
    const auto fitColumns = [this, header, widths] {
        for (int i = 0; i < widths.size(); ++i) {
            m_table->setColumnWidth(i, std::max(widths[i], header->sectionSizeHint(i)));
        }
    };
    fitColumns();
    // Headings can change length with the language, so the widths are worked out again. This also
    // replaces widths the user has dragged.
    connect(m_rows, &QAbstractItemModel::headerDataChanged, this, fitColumns);
    if (!isTables()) {
        // A view does not take ownership of its delegate, so the table is made its parent to have
        // it deleted in time.
        m_table->setItemDelegateForColumn(ObjectListModel::Type, new ObjectTypeDelegate(m_table));
    }
    // Four rows and the header at the least (and the sideways scroll bar the columns may need): below that
    // the step scrolls instead.
    m_table->setMinimumHeight(header->sizeHint().height() + 4 * m_table->verticalHeader()->defaultSectionSize() +
                              m_table->horizontalScrollBar()->sizeHint().height() + 2 * m_table->frameWidth());
    leftColumn->addWidget(m_table, 1);

    m_empty = new QLabel(m_table->viewport());
    m_empty->setObjectName(QStringLiteral("emptyListText"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    // The label covers the viewport, so without this it would swallow clicks and wheel turns meant
    // for the list.
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    StyleClass::add(m_empty, QStringLiteral("text-muted"));
    TextBinding::text(m_empty, texts.emptyKey);
    // No pointer is kept because the label owns the keeper. The label gets its geometry from the
    // viewport's resize events.
    new EmptyTextKeeper(m_table->viewport(), m_empty);

    m_ddl = new SchemaDdlPane(this);
    m_split = new QSplitter(Qt::Horizontal, this);
    m_split->setObjectName(QStringLiteral("listSplit"));
    m_split->setChildrenCollapsible(false);
    m_split->addWidget(left);
    m_split->addWidget(m_ddl);
    // The divider starts at 0.55 of the width for tables and 0.48 for objects.
    const int leftShare = isTables() ? 55 : 48;
    m_split->setStretchFactor(0, leftShare);
    m_split->setStretchFactor(1, 100 - leftShare);
    // Only the ratio counts, as the splitter scales these sizes to its real width: 550 to 450 for
    // tables, 480 to 520 for objects. The stretch factors above then share out later width
    // changes.
    m_split->setSizes({leftShare * 10, (100 - leftShare) * 10});
    column->addWidget(m_split, 1);
    resetDdlPane();

    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // Reports a source row, or -1 when there is no current row, for example after the
                // model was reset.
                emit chosenRowChanged(current.isValid() ? m_proxy->mapToSource(current).row() : -1);
            });
    // The badges depend on the total, the selected and the shown count. Signals of the row model
    // cover the first two, and those of the proxy cover rows that a filter brings in or takes out.
    auto refresh = [this] { updateBadges(); };
    connect(m_rows, &SchemaRowModel::selectionChanged, this, refresh);
    connect(m_rows, &QAbstractItemModel::rowsInserted, this, refresh);
    connect(m_rows, &QAbstractItemModel::modelReset, this, refresh);
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, refresh);
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, refresh);
    connect(m_proxy, &QAbstractItemModel::modelReset, this, refresh);
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, refresh);
    // Badge texts are composed with I18n::get and not bound to a key, so they must be written anew
    // when the language changes.
    connect(I18n::localeProperty(), &LocaleNotifier::localeChanged, this, [this] {
        updateBadges();
        // Only a pane still on its placeholder is reset; otherwise a language change would wipe
        // the DDL being shown.
        if (m_ddl->state() == SchemaDdlPane::State::Placeholder) {
            resetDdlPane();
        }
    });
    updateBadges();
}

// Nothing is connected to the fetch button here; whoever runs the fetch reaches it through
// fetchButton(). The bulk buttons are handled inside the panel.
QWidget *SchemaListPanel::buildActionRow() {
    const SchemaKindTexts texts = textsOf(m_kind);
    auto *box = new QWidget(this);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_fetch = new GlyphButton(Icon::Database, {}, box);
    m_fetch->setObjectName(QStringLiteral("fetchButton"));
    TextBinding::text(m_fetch, texts.fetchKey);
    StyleClass::add(m_fetch, QStringLiteral("accent"));
    row->addWidget(m_fetch);
    m_selectAll = smallButton(QStringLiteral("schema.select_all.btn"), QStringLiteral("selectAllButton"), box);
    m_unselectAll = smallButton(QStringLiteral("schema.unselect_all.btn"), QStringLiteral("unselectAllButton"), box);
    m_invert = smallButton(QStringLiteral("schema.invert.btn"), QStringLiteral("invertButton"), box);
    row->addWidget(m_selectAll);
    row->addWidget(m_unselectAll);
    row->addWidget(m_invert);
    row->addStretch(1);
    m_count = badgeLabel(QStringLiteral("countBadge"), box);
    if (isTables()) {
        // The tables' two badges sit beside the search field (buildFilterRow), so that this row stays short
        // enough for the DDL pane to keep its share in a narrow window.
        m_selection = badgeLabel(QStringLiteral("selectionBadge"), box);
    } else {
        row->addWidget(m_count);
    }
    connect(m_selectAll, &QPushButton::clicked, this, &SchemaListPanel::selectVisible);
    connect(m_unselectAll, &QPushButton::clicked, this, &SchemaListPanel::unselectVisible);
    connect(m_invert, &QPushButton::clicked, this, &SchemaListPanel::invertVisible);
    return box;
}

// The variable row names the line being filled. For tables it is pointed at a second line halfway
// through, so the segment buttons added at the end land beside the exclusion field; for objects
// they stay on the single line.
QWidget *SchemaListPanel::buildFilterRow() {
    auto *box = new QWidget(this);
    // Tables get two lines (search; exclusion and segment) so that neither field is cut short beside
    // the DDL pane; object tabs fit on one.
    auto *lines = new QVBoxLayout(box);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    lines->addLayout(row);
    m_search = new QLineEdit(box);
    m_search->setObjectName(QStringLiteral("searchField"));
    // The field's own clear button shows only while there is text.
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumWidth(110);
    TextBinding::placeholder(m_search, isTables() ? QStringLiteral("schema.search.prompt")
                                                  : QStringLiteral("schema.filter.objects.prompt"));
    connect(m_search, &QLineEdit::textChanged, m_proxy, &SchemaFilterProxy::setSearchText);
    row->addWidget(m_search, 3);
    if (isTables()) {
        m_selection->setParent(box);
        m_count->setParent(box);
        row->addWidget(m_selection);
        row->addWidget(m_count);
    }

    if (isTables()) {
        row = new QHBoxLayout;
        row->setSpacing(8);
        lines->addLayout(row);
        auto *label = new QLabel(box);
        TextBinding::text(label, QStringLiteral("schema.exclude.label"));
        StyleClass::add(label, QStringLiteral("field-label"));
        m_exclusion = new QLineEdit(box);
        m_exclusion->setObjectName(QStringLiteral("exclusionField"));
        m_exclusion->setClearButtonEnabled(true);
        m_exclusion->setMinimumWidth(100);
        StyleClass::add(m_exclusion, QStringLiteral("technical-mono"));
        TextBinding::placeholder(m_exclusion, QStringLiteral("schema.exclude.prompt"));
        m_exclusion->setToolTip(QStringLiteral("Exclude wildcard patterns separated by comma (e.g. TMP_*, LOG_*, "
                                               "AUDIT_*).\nFiltered out during fetch and from table list."));
        // With -1 Qt derives the display time from the length of the text.
        m_exclusion->setToolTipDuration(-1);
        connect(m_exclusion, &QLineEdit::textChanged, m_proxy, &SchemaFilterProxy::setExclusionText);
        label->setBuddy(m_exclusion);
        row->addWidget(label);
        row->addWidget(m_exclusion, 3);
    } else {
        m_types = new QComboBox(box);
        m_types->setObjectName(QStringLiteral("typeChoice"));
        m_types->setFixedWidth(150);
        // Entry 0 stands for all types and carries an empty string as data, which the proxy takes
        // as no type filter. It stays in place when the other entries are rebuilt.
        m_types->addItem(I18n::get(QStringLiteral("schema.filter.type.all")), QString());
        // The item data is passed on, not the visible text, so the translated caption of entry 0
        // never reaches the filter.
        connect(m_types, &QComboBox::currentIndexChanged, this,
                [this] { m_proxy->setTypeChoice(m_types->currentData().toString()); });
        // Rewriting the caption leaves the current index alone, so the chosen type stays in force.
        connect(I18n::localeProperty(), &LocaleNotifier::localeChanged, this,
                [this] { m_types->setItemText(0, I18n::get(QStringLiteral("schema.filter.type.all"))); });
        row->addWidget(m_types);
    }

    m_segments = new QButtonGroup(this);
    m_segments->setExclusive(true);
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    const std::pair<Segment, const char *> choices[] = {{Segment::All, "schema.filter.all"},
                                                        {Segment::Selected, "schema.filter.selected"},
                                                        {Segment::NotSelected, "schema.filter.unselected"}};
    int position = 0;
    for (const auto &[segment, key] : choices) {
        auto *button = new QPushButton(box);
        button->setObjectName(QStringLiteral("segment%1").arg(static_cast<int>(segment)));
        button->setCheckable(true);
        TextBinding::text(button, QString::fromLatin1(key));
        StyleClass::add(button, {QStringLiteral("segment"), QStringLiteral("small"),
                                 position == 0   ? QStringLiteral("segment-first")
                                 : position == 2 ? QStringLiteral("segment-last")
                                                 : QStringLiteral("segment-middle")});
        // The button id is the enum value, which lets the click handler cast it back and
        // setSegment find the button.
        m_segments->addButton(button, static_cast<int>(segment));
        segments->addWidget(button);
        ++position;
    }
    m_segments->button(static_cast<int>(Segment::All))->setChecked(true);
    // idClicked fires for clicks but not for setChecked, so setSegment can check the button itself
    // without being called again.
    connect(m_segments, &QButtonGroup::idClicked, this, [this](int id) { setSegment(static_cast<Segment>(id)); });
    row->addLayout(segments);
    return box;
}

QPushButton *SchemaListPanel::segmentButton(Segment segment) const {
    return qobject_cast<QPushButton *>(m_segments->button(static_cast<int>(segment)));
}

// Serves both clicks and calls from code, which is why it also checks the button: the group and
// the proxy must name the same segment.
void SchemaListPanel::setSegment(Segment segment) {
    m_segments->button(static_cast<int>(segment))->setChecked(true);
    m_proxy->setSegment(segment);
    updateBadges();
}

// The callback gets a row's current flag and returns the new one. Suppose the Selected segment
// shows source rows 1 and 3: unselecting row 1 may move row 3 up in the view, but the list already
// holds both source rows, so neither is skipped.
void SchemaListPanel::bulk(const std::function<bool(bool)> &change) {
    // The rows are taken before any flag changes: with a segment active, changed rows leave the view.
    m_rows->changeSelection(m_proxy->visibleSourceRows(), change);
}

void SchemaListPanel::selectVisible() {
    bulk([](bool) { return true; });
}

void SchemaListPanel::unselectVisible() {
    bulk([](bool) { return false; });
}

void SchemaListPanel::invertVisible() {
    bulk([](bool selected) { return !selected; });
}

// The notice is visible only on the tables tab and only while the list is empty; once the first
// row arrives, the badge turns to counts.
void SchemaListPanel::showReading() {
    m_notice = Notice::Reading;
    updateBadges();
}

// Unlike the reading notice, an error stays in the badge even when rows are listed. Object tabs
// store it but their badge does not show it.
void SchemaListPanel::showError(const QString &message) {
    m_notice = Notice::Error;
    m_error = message;
    updateBadges();
}

void SchemaListPanel::clearNotice() {
    m_notice = Notice::None;
    updateBadges();
}

// Recomputes all texts from the models, so it can be called at any time and in any order. Totals
// come from the source rows and only the shown count from the proxy. With 120 rows, 7 selected and
// 30 shown, an object badge gets 7, 120 and 30; with all 120 shown it gets just 7 and 120.
void SchemaListPanel::updateBadges() {
    const int all = m_rows->rowCount();
    const int selected = m_rows->selectedCount();
    const int shown = m_proxy->rowCount();
    // Counts are written as plain digits ("%d"), in every language.
    const QString selection =
        I18n::get(QStringLiteral("schema.badge.selected"), {QString::number(selected), QString::number(all)});
    if (isTables()) {
        m_selection->setText(selection);
        QString count;
        // The order of these cases is their priority: reading an empty list, then an error, then a
        // filtered count, then the plain total.
        if (m_notice == Notice::Reading && all == 0) {
            count = I18n::get(QStringLiteral("schema.reading"));
        } else if (m_notice == Notice::Error) {
            count = I18n::get(QStringLiteral("common.error.prefix")) + m_error;
        } else if (shown < all) {
            count = I18n::get(QStringLiteral("schema.badge.filtered"), {QString::number(shown), QString::number(all)});
        } else {
            count = I18n::get(QStringLiteral("schema.found_tables"), QVariantList{all});
        }
        m_count->setText(count);
        m_count->setToolTip(m_notice == Notice::Error ? m_error : QString());
        if (m_notice == Notice::Error) {
            StyleClass::add(m_count, QStringLiteral("danger"));
        } else {
            // The same label is reused for counts, so the class has to come off again or later
            // counts would keep the error look.
            StyleClass::remove(m_count, QStringLiteral("danger"));
        }
    } else {
        m_count->setText(shown < all
                             ? I18n::get(QStringLiteral("schema.badge.selected_visible"),
                                         {QString::number(selected), QString::number(all), QString::number(shown)})
                             : selection);
    }
    // Depends on the total and not on the shown rows: a filter that hides every row leaves the
    // list blank without claiming that nothing was found.
    m_empty->setVisible(all == 0);
    emit badgesChanged();
}

// Does nothing on the tables tab, which has no type choice.
void SchemaListPanel::rebuildTypeChoice() {
    if (!m_types) {
        return;
    }
    const QString current = m_types->currentData().toString();
    const QStringList types = static_cast<ObjectListModel *>(m_rows)->types();
    // Removing and adding entries moves the current index, and each move would refilter the list
    // by a passing choice. With signals blocked, the final choice must be handed to the proxy by
    // hand at the end.
    const QSignalBlocker block(m_types);
    while (m_types->count() > 1) {
        m_types->removeItem(1);
    }
    for (const QString &type : types) {
        m_types->addItem(type, type);
    }
    // If FUNCTION was chosen and is among the new types, its new index is used. If it is gone,
    // findData returns -1 and the choice falls back to entry 0, showing all types.
    const int index = current.isEmpty() ? 0 : m_types->findData(current);
    m_types->setCurrentIndex(index < 0 ? 0 : index);
    m_proxy->setTypeChoice(m_types->currentData().toString());
}

int SchemaListPanel::chosenRow() const {
    const QModelIndex current = m_table->selectionModel()->currentIndex();
    return current.isValid() ? m_proxy->mapToSource(current).row() : -1;
}

// A row hidden by the filter has no proxy index, so the call changes nothing and the earlier
// choice stays.
void SchemaListPanel::chooseRow(int sourceRow) {
    const QModelIndex shown = m_proxy->mapFromSource(m_rows->index(sourceRow, SchemaRowModel::NAME_COLUMN));
    if (!shown.isValid()) {
        return;
    }
    // Moves the current index as well as the highlight, so a change of row is reported through
    // chosenRowChanged just like a click.
    m_table->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void SchemaListPanel::chooseFirstIfNone() {
    if (chosenRow() < 0 && m_proxy->rowCount() > 0) {
        // The first row on display may be any source row once the list is sorted or filtered, and
        // chooseRow expects a source row, hence the mapping.
        chooseRow(m_proxy->mapToSource(m_proxy->index(0, 0)).row());
    }
}

// Object kinds insert their word, as in VIEW or TRIGGER. The sentence itself is fixed here and
// does not come from the text bundle.
QString SchemaListPanel::placeholderText() const {
    return isTables() ? QStringLiteral("Select a Table to inspect PL/SQL DDL Source")
                      : QStringLiteral("Select a %1 to inspect PL/SQL DDL Source").arg(textsOf(m_kind).word);
}

void SchemaListPanel::resetDdlPane() {
    m_ddl->showPlaceholder(placeholderText());
}

} // namespace palvorenth::ui
