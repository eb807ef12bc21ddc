/*
 * Builds the last page of the wizard and shows on it how a copy run ended: outcome, figures, a
 * card for failures or foreign key warnings, and buttons for what to do next. The constructor
 * builds the widgets once; setSummaryData then refills them for a run and keeps its summary,
 * failed objects and file paths for the button handlers. Texts and colours are laid down in
 * layers: setSummary writes a plain success or failure, showOutcome refines it, and showWarnings
 * may override both, so their order matters. Report, folder and log actions run here, while save,
 * restart, new task, rerun, support and help go to callbacks.
 */
#include "ui/wizard/EndingView.h"

#include "engine/ErrorReportGenerator.h"
#include "i18n/I18n.h"
#include "io/AtomicFileWriter.h"
#include "logging/Log.h"
#include "ui/i18n/TextBinding.h"
#include "ui/style/StyleClass.h"
#include "ui/util/DialogHelper.h"
#include "ui/util/NumberText.h"
#include "ui/util/UiSeams.h"
#include "ui/widgets/GlyphButton.h"
#include "ui/widgets/StepHelpButton.h"
#include "ui/wizard/VerificationPanel.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryFile>
#include <QUrl>
#include <QVBoxLayout>

namespace palvorenth::ui {

namespace {

// Shared limit in pixels for the cards, the header and the column that holds them; giving one of
// them another value would break their common edges.
constexpr int CARD_MAX_WIDTH = 680;
// The colour classes that exclude one another. They are passed as the set to take off whenever an
// outcome is shown, so a colour from an earlier run does not stay beside the new one. A further
// outcome colour has to be added here too.
const QStringList OUTCOME_CLASSES = {QStringLiteral("success"), QStringLiteral("danger"), QStringLiteral("warning")};

// The object name given here is also the handle for looking the card up. The parent owns the card
// until a layout places it under another widget.
QFrame *makeCard(QWidget *parent, const QString &name, const QStringList &classes) {
    auto *card = new QFrame(parent);
    card->setObjectName(name);
    card->setMaximumWidth(CARD_MAX_WIDTH);
    // Expanding, so that a centred card takes the full width it may have rather than its hint.
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    StyleClass::add(card, classes);
    return card;
}

// Plain text format keeps Qt from guessing rich text, so a path, a table name or an error holding
// something like "<b>" is shown as it is written.
QLabel *plainLabel(QWidget *parent, const QString &name) {
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// Builds the whole page with placeholder values. The build methods fill the member pointers that
// the later methods use without a null check, so each of them has to run here before any summary
// is set.
EndingView::EndingView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("endingView"));
    // The page scrolls rather than squeezing its cards when the step is short (a small window, the console).
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("endingScroll"));
    // The page follows the width of the viewport, so its word-wrapped labels break into more lines
    // when the window narrows, and the height is what scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    StyleClass::add(scroll, QStringLiteral("transparent"));
    outer->addWidget(scroll);

    auto *page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("endingPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(40, 24, 40, 24);
    column->setSpacing(20);
    // The header and the cards share one centred column of at most CARD_MAX_WIDTH, so that they line up;
    // the stretch factors keep it centred while it grows up to that width.
    auto *content = new QWidget(page);
    content->setObjectName(QStringLiteral("endingContent"));
    content->setMaximumWidth(CARD_MAX_WIDTH);
    auto *cards = new QVBoxLayout(content);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(20);
    // Created ahead of the list below because it is the one part made here rather than by a build
    // method; the list only gives it its place.
    m_verification = new VerificationPanel(content);
    m_verification->setMaximumWidth(CARD_MAX_WIDTH);
    // The order in the braces is the order on screen, and a braced list is also evaluated from
    // left to right. The parts are created as children of this view and move under the content
    // widget when the layout takes them.
    for (QWidget *part : {buildHeader(), buildFigures(), buildFailureCard(), static_cast<QWidget *>(m_verification),
                          buildSupportBox()}) {
        cards->addWidget(part);
    }
    auto *line = new QFrame(content);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    StyleClass::add(line, QStringLiteral("separator"));
    cards->addWidget(line);
    auto *centred = new QHBoxLayout;
    centred->addStretch(1);
    // With factors 1, 100 and 1 a free width of 408 gives the content about 400 and each side
    // about 4. With 940 free the content stops at 680 and the remaining 260 is split evenly, about
    // 130 on each side.
    centred->addWidget(content, 100);
    centred->addStretch(1);
    column->addLayout(centred);
    // Takes up the spare height on a tall window, so the cards stay together at the top instead of
    // being spread apart.
    column->addStretch(1);
    // The scroll area takes ownership of the page here, after the page has its complete layout.
    scroll->setWidget(page);
    // The buttons stay under the cards, outside the scrolled part: Save, Export, Re-run and New Task are
    // reachable however long the failure card grows.
    auto *buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("endingButtons"));
    auto *buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(16, 8, 16, 10);
    buttonRow->addWidget(buildButtonRow(), 0, Qt::AlignHCenter);
    outer->addWidget(buttons);
    // No run has been shown yet. setSummaryData decides for each run whether the card appears;
    // this line needs buildFailureCard to have set the pointer.
    m_failureCard->hide();
}

// Creates the sign, title and subtitle. The title and subtitle stay empty until setSummary binds
// their texts.
QWidget *EndingView::buildHeader() {
    auto *header = new QWidget(this);
    header->setMaximumWidth(CARD_MAX_WIDTH);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_sign = plainLabel(header, QStringLiteral("statusSign"));
    // The success look is just the starting state; setSummary replaces both the sign and its
    // colour class.
    m_sign->setText(QStringLiteral("✓"));
    m_sign->setAlignment(Qt::AlignCenter);
    StyleClass::add(m_sign, {QStringLiteral("ending-sign"), QStringLiteral("success")});
    m_title = plainLabel(header, QStringLiteral("endingTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    StyleClass::add(m_title, QStringLiteral("title-1"));
    m_subtitle = plainLabel(header, QStringLiteral("endingSubtitle"));
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setWordWrap(true);
    m_subtitle->setMaximumWidth(CARD_MAX_WIDTH);
    StyleClass::add(m_subtitle, QStringLiteral("text-muted"));
    column->addWidget(m_sign);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    return header;
}

// Builds the two-column list of figures from a table, so that a row's caption, label pointer,
// object name and start text stay together. A new figure needs one table entry plus a member that
// setSummary or showOutcome fills.
QWidget *EndingView::buildFigures() {
    QFrame *card = makeCard(this, QStringLiteral("figuresCard"), {QStringLiteral("card")});
    auto *grid = new QGridLayout(card);
    grid->setContentsMargins(24, 18, 24, 18);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(12);
    grid->setColumnStretch(1, 1);
    // The second field is the address of the member pointer itself. The loop writes the new label
    // through it, which is how m_rows, m_tables and the others get their values.
    const struct {
        const char *key;
        QLabel **value;
        const char *name;
        const char *start;
    } figures[] = {
        {"ending.stat.rows", &m_rows, "rowsFigure", "0"},
        {"ending.stat.tables", &m_tables, "tablesFigure", "0 / 0"},
        {"ending.stat.tables_failed", &m_failedTables, "failedTablesFigure", "0 / 0"},
        {"ending.stat.duration", &m_duration, "durationFigure", "00:00:00"},
        {"ending.stat.status", &m_status, "statusFigure", "-"},
    };
    int row = 0;
    for (const auto &figure : figures) {
        auto *label = new QLabel(card);
        TextBinding::text(label, QString::fromLatin1(figure.key));
        StyleClass::add(label, QStringLiteral("text-muted"));
        QLabel *value = plainLabel(card, QString::fromLatin1(figure.name));
        value->setText(QString::fromLatin1(figure.start));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        StyleClass::add(value, QStringLiteral("technical-mono"));
        grid->addWidget(label, row, 0, Qt::AlignVCenter);
        grid->addWidget(value, row, 1, Qt::AlignVCenter | Qt::AlignRight);
        *figure.value = value;
        ++row;
    }
    // Has to follow the loop, because m_rows is assigned there.
    StyleClass::add(m_rows, {QStringLiteral("ending-rows"), QStringLiteral("success")});
    return card;
}

// One card serves two cases: failed objects in the danger tone and foreign key orphans in the
// warning tone. Title, path text and the report button's caption are left empty here, since
// setSummaryData or showWarnings fills them to suit the case.
QWidget *EndingView::buildFailureCard() {
    m_failureCard =
        makeCard(this, QStringLiteral("failureCard"), {QStringLiteral("card"), QStringLiteral("ending-failure")});
    auto *column = new QVBoxLayout(m_failureCard);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    // Not kept in a member; setCardTone finds this label again by its object name, so the name
    // must be the same in both places.
    auto *warning = plainLabel(m_failureCard, QStringLiteral("failureSign"));
    warning->setText(QStringLiteral("⚠"));
    StyleClass::add(warning, {QStringLiteral("danger"), QStringLiteral("title-3")});
    m_failureTitle = plainLabel(m_failureCard, QStringLiteral("failureTitle"));
    StyleClass::add(m_failureTitle, {QStringLiteral("danger"), QStringLiteral("title-4")});
    titleRow->addWidget(warning);
    titleRow->addWidget(m_failureTitle, 1);
    column->addLayout(titleRow);

    m_failurePath = plainLabel(m_failureCard, QStringLiteral("failurePath"));
    m_failurePath->setWordWrap(true);
    m_failurePath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    StyleClass::add(m_failurePath,
                    {QStringLiteral("technical-mono"), QStringLiteral("text-muted"), QStringLiteral("ending-path")});
    column->addWidget(m_failurePath);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_reportButton = new GlyphButton(Icon::FilePlus, {}, m_failureCard);
    m_reportButton->setObjectName(QStringLiteral("viewReportButton"));
    StyleClass::add(m_reportButton, {QStringLiteral("button-outlined"), QStringLiteral("danger")});
    m_folderButton = new GlyphButton(Icon::Folder, {}, m_failureCard);
    m_folderButton->setObjectName(QStringLiteral("showFolderButton"));
    TextBinding::text(m_folderButton, QStringLiteral("ending.btn.open_rerun_folder"));
    StyleClass::add(m_folderButton, QStringLiteral("button-outlined"));
    m_rerunButton = new GlyphButton(Icon::RefreshCw, {}, m_failureCard);
    m_rerunButton->setObjectName(QStringLiteral("rerunNowButton"));
    // The text holds an ampersand, which a button would take for a shortcut marker.
    TextBinding::bind(m_rerunButton, "text", QStringLiteral("ending.btn.rerun_now"), {},
                      [button = m_rerunButton](const QString &t) {
                          button->setText(QString(t).replace(QLatin1Char('&'), QStringLiteral("&&")));
                      });
    StyleClass::add(m_rerunButton, QStringLiteral("success"));
    connect(m_reportButton, &QPushButton::clicked, this, [this] { openErrorReport(); });
    connect(m_folderButton, &QPushButton::clicked, this, [this] { showRerunFolder(); });
    connect(m_rerunButton, &QPushButton::clicked, this, [this] { rerunNow(); });
    buttons->addWidget(m_reportButton);
    buttons->addWidget(m_folderButton);
    buttons->addWidget(m_rerunButton);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return m_failureCard;
}

// The callback is looked up at the moment of the click, so it may be set after the view is built,
// and without one the button does nothing.
QWidget *EndingView::buildSupportBox() {
    QFrame *box =
        makeCard(this, QStringLiteral("supportBox"), {QStringLiteral("card"), QStringLiteral("ending-support")});
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(14);
    auto *prompt = new QLabel(box);
    TextBinding::text(prompt, QStringLiteral("ending.support.prompt"));
    prompt->setWordWrap(true);
    StyleClass::add(prompt, {QStringLiteral("text-muted"), QStringLiteral("ending-support-text")});
    // The text carries its own coffee sign.
    auto *button = new QPushButton(box);
    button->setObjectName(QStringLiteral("supportButton"));
    TextBinding::text(button, QStringLiteral("ending.support.btn"));
    StyleClass::add(button, {QStringLiteral("button-outlined"), QStringLiteral("accent")});
    connect(button, &QPushButton::clicked, this, [this] {
        if (m_onSupport) {
            m_onSupport();
        }
    });
    row->addWidget(prompt, 1);
    row->addWidget(button, 0, Qt::AlignVCenter);
    return box;
}

QWidget *EndingView::buildButtonRow() {
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Makes one button of the row and appends it, so the order of the calls below is the order on
    // screen. The connection uses the row as its context and therefore ends when the row is
    // destroyed.
    const auto button = [row, layout](const QString &name, const QString &key, const QStringList &classes,
                                      std::function<void()> onClick) {
        auto *b = new QPushButton(row);
        b->setObjectName(name);
        TextBinding::text(b, key);
        StyleClass::add(b, classes);
        QObject::connect(b, &QPushButton::clicked, row, std::move(onClick));
        layout->addWidget(b);
        return b;
    };
    const QString outlined = QStringLiteral("button-outlined");
    button(QStringLiteral("saveProfileButton"), QStringLiteral("ending.btn.save_profile"),
           {outlined, QStringLiteral("accent")}, [this] {
               if (m_onSaveProfile) {
                   m_onSaveProfile();
               }
           });
    button(QStringLiteral("exportLogButton"), QStringLiteral("ending.btn.export_log"), {outlined},
           [this] { exportLog(); });
    button(QStringLiteral("restartButton"), QStringLiteral("ending.btn.restart"), {outlined}, [this] {
        if (m_onRestart) {
            m_onRestart();
        }
    });
    button(QStringLiteral("newTaskButton"), QStringLiteral("ending.btn.new_task"),
           {outlined, QStringLiteral("success")}, [this] {
               if (m_onNewTask) {
                   m_onNewTask();
               }
           });
    auto *help = StepHelpButton::create(row, QStringLiteral("endingHelpButton"), [this] {
        if (m_onHelp)
            m_onHelp();
    });
    layout->addWidget(help);
    return row;
}

// Entry point for a finished run. The stored copies come first because setSummary reads
// m_lastFailedObjects for the failed subtitle, and the button handlers later work from the same
// members. showOutcome comes after setSummary because it extends and replaces what that wrote.
void EndingView::setSummaryData(const ExecutionSummaryData &summary) {
    m_lastSummary = summary;
    m_lastFailedObjects = summary.failedObjects;
    m_lastRerunProfileFile = summary.rerunProfileFile;
    m_lastErrorReportFile = summary.errorReportFile;
    setSummary(summary.success, summary.totalRows, summary.processedTables, summary.totalTables, summary.duration,
               summary.message, summary.fullLog);
    showOutcome(summary.outcome);
    // Done ahead of the early returns below, so the panel gets the task whether the run ended
    // clean, with warnings or with failures.
    m_verification->setTask(summary.task);

    const bool hasRerun = !m_lastRerunProfileFile.isEmpty();
    // Puts the card back to the danger tone, as the previous run may have left it in the warning
    // tone.
    setCardTone(false);
    // Orphans are shown as warnings only for a successful run. In a failed run the card is left to
    // the failures.
    if (summary.success && !summary.foreignKeyOrphans.isEmpty()) {
        showWarnings(summary.foreignKeyOrphans);
        return;
    }
    // The card depends on having something to list or to rerun, not on the success flag: a run
    // with neither hides it even when it failed.
    if (m_lastFailedObjects.isEmpty() && !hasRerun) {
        m_failureCard->hide();
        return;
    }
    const qsizetype failures = m_lastFailedObjects.size();
    m_failureTitle->setText(I18n::get(QStringLiteral("ending.btn.view_error_report"), failures));
    // The same key and count as the card's title, so with 3 failed objects both are given the
    // figure 3.
    TextBinding::text(m_reportButton, QStringLiteral("ending.btn.view_error_report"), {failures});
    if (hasRerun) {
        m_failurePath->setText(I18n::get(QStringLiteral("ending.rerun.created_msg"),
                                         QFileInfo(m_lastRerunProfileFile).absoluteFilePath()));
    } else {
        m_failurePath->setText(QStringLiteral("Errors encountered during execution."));
    }
    // Without a rerun profile there is nothing to run again, so only the report button remains.
    m_folderButton->setVisible(hasRerun);
    m_rerunButton->setVisible(hasRerun);
    m_failureCard->show();
}

// Switches card, title, sign and report button together between danger and warning. Both classes
// of a pair are given for removal, so the call may be repeated or go in either direction.
void EndingView::setCardTone(bool warning) {
    const QString tone = warning ? QStringLiteral("warning") : QStringLiteral("danger");
    StyleClass::swap(m_failureCard, {QStringLiteral("ending-failure"), QStringLiteral("ending-warning")},
                     warning ? QStringLiteral("ending-warning") : QStringLiteral("ending-failure"));
    for (QWidget *widget : {static_cast<QWidget *>(m_failureTitle), static_cast<QWidget *>(m_reportButton),
                            m_failureCard->findChild<QWidget *>(QStringLiteral("failureSign"))}) {
        if (widget)
            StyleClass::swap(widget, {QStringLiteral("danger"), QStringLiteral("warning")}, tone);
    }
}

// Works on top of setSummary and showOutcome: it replaces the sign, title and status but keeps
// their figures and the text of the subtitle. It must therefore run after them.
void EndingView::showWarnings(const QList<ForeignKeyOrphans> &orphans) {
    // The copy finished, but keys stand over child rows without a parent: neither a success nor a failure.
    m_sign->setText(QStringLiteral("⚠"));
    StyleClass::swap(m_sign, OUTCOME_CLASSES, QStringLiteral("warning"));
    TextBinding::text(m_title, QStringLiteral("ending.title.warnings"));
    StyleClass::swap(m_subtitle, OUTCOME_CLASSES, QStringLiteral("warning"));
    m_status->setText(I18n::get(QStringLiteral("ending.status.warnings")));
    StyleClass::swap(m_status, OUTCOME_CLASSES, QStringLiteral("warning"));

    setCardTone(true);
    m_failureTitle->setText(I18n::get(QStringLiteral("ending.orphans.title"), {NumberText::format(orphans.size())}));
    QStringList lines;
    // One line for each constraint, with its name, the child table and the number of orphaned
    // rows; three entries give three lines in the path label.
    for (const ForeignKeyOrphans &orphan : orphans) {
        lines.append(I18n::get(QStringLiteral("ending.orphans.line"),
                               {orphan.constraintName, orphan.childTable, NumberText::format(orphan.count)}));
    }
    m_failurePath->setText(lines.join(QLatin1Char('\n')));
    TextBinding::text(m_reportButton, QStringLiteral("ending.btn.view_report"));
    // On this card the folder button depends on the error report, which showRerunFolder falls back
    // to when there is no rerun profile.
    m_folderButton->setVisible(!m_lastErrorReportFile.isEmpty());
    m_rerunButton->setVisible(false);
    m_failureCard->show();
}

// Writes the plain two-way result, success or not, and sets afresh the texts and colours that
// showOutcome and showWarnings may change. This makes it the reset between two runs.
void EndingView::setSummary(bool success, qint64 totalRows, int processedTables, int totalTables,
                            std::chrono::milliseconds duration, const QString &message, const QString &logText) {
    m_logContent = logText;
    m_sign->setText(success ? QStringLiteral("✓") : QStringLiteral("✗"));
    StyleClass::swap(m_sign, OUTCOME_CLASSES, success ? QStringLiteral("success") : QStringLiteral("danger"));
    TextBinding::text(m_title, success ? QStringLiteral("ending.title") : QStringLiteral("ending.title.failed"));
    // The run's own closing line stays in the log; the subtitle says in words what the outcome was, in
    // the muted colour (the sign, the title and the status carry the outcome's colour).
    Q_UNUSED(message);
    // Set before the subtitle, which reads the duration back from this label.
    m_duration->setText(formatDuration(duration));
    // Kept already formatted, because showOutcome needs the same three figures for the cancelled
    // subtitle and is not given the rows and table counts itself.
    m_subtitleFigures = {NumberText::format(totalRows), NumberText::format(processedTables),
                         NumberText::format(totalTables)};
    // The fourth argument changes its meaning with the text: the duration after a success, the
    // number of failed objects after a failure. A failed run with 3 of 5 tables and 2 failed
    // objects passes 3, 5 and 2 after the rows.
    TextBinding::text(
        m_subtitle, success ? QStringLiteral("ending.subtitle.success") : QStringLiteral("ending.subtitle.failed"),
        {NumberText::format(totalRows), NumberText::format(processedTables), NumberText::format(totalTables),
         success ? QVariant(m_duration->text()) : QVariant(NumberText::format(m_lastFailedObjects.size()))});
    // Takes off the warning colour that showWarnings may have given the subtitle for an earlier
    // run.
    StyleClass::remove(m_subtitle, OUTCOME_CLASSES);
    StyleClass::add(m_subtitle, QStringLiteral("text-muted"));
    TextBinding::text(m_rows, QStringLiteral("ending.figure.rows"), {NumberText::format(totalRows)});
    // Rows in green only when the run succeeded; a failed run's rows are a partial figure, and none at all
    // is the failure itself.
    StyleClass::swap(m_rows, OUTCOME_CLASSES,
                     success         ? QStringLiteral("success")
                     : totalRows > 0 ? QStringLiteral("warning")
                                     : QStringLiteral("danger"));
    TextBinding::text(m_tables, QStringLiteral("ending.figure.tables"),
                      {NumberText::format(processedTables), NumberText::format(totalTables)});
    // The success flag is all that is known here, so a run that copied part of the data reads the
    // same as one that copied nothing. showOutcome can still turn this into a cancel.
    m_status->setText(success ? QStringLiteral("SUCCESS") : QStringLiteral("FAILED / PARTIAL"));
    StyleClass::swap(m_status, OUTCOME_CLASSES, success ? QStringLiteral("success") : QStringLiteral("danger"));
}

// Adds the detail that only a run outcome carries. Without one the failed tables figure becomes a
// dash and the rest stays as setSummary left it.
void EndingView::showOutcome(const std::optional<CopyRunOutcome> &outcome) {
    if (!outcome) {
        m_failedTables->setText(QStringLiteral("-"));
        return;
    }
    // With 2 tables failed, 1 of them refused before any data, and 3 not finished, this reads "2
    // (1 before any data) / 3".
    m_failedTables->setText(QStringLiteral("%1 (%2 before any data) / %3")
                                .arg(outcome->tablesFailed)
                                .arg(outcome->tablesRefusedBeforeData)
                                .arg(outcome->tablesNotFinished));
    // Appends to the text already shown, so it relies on setSummary having just written a fresh
    // one; calling this method twice in a row would add the suffix twice.
    if (outcome->rowsRefused > 0) {
        m_rows->setText(m_rows->text() + QStringLiteral(" (%1 refused)").arg(NumberText::format(outcome->rowsRefused)));
    }
    if (outcome->isCancelled() && outcome->tablesFailed == 0) {
        // A cancel is the user's own decision, not an error of the run; one answering a table's failure
        // still shows that failure.
        TextBinding::text(m_title, QStringLiteral("ending.title.cancelled"));
        m_status->setText(QStringLiteral("CANCELLED"));
        StyleClass::swap(m_sign, OUTCOME_CLASSES, QStringLiteral("warning"));
        m_sign->setText(QStringLiteral("⏹"));
        StyleClass::swap(m_status, OUTCOME_CLASSES, QStringLiteral("warning"));
        StyleClass::swap(m_rows, OUTCOME_CLASSES, QStringLiteral("warning"));
        // Reuses the figures stored by setSummary; value() yields an empty entry rather than
        // failing if they were not set. With 3 tables unfinished the last figure is 3, as no table
        // failed on this path.
        TextBinding::text(m_subtitle, QStringLiteral("ending.subtitle.cancelled"),
                          {m_subtitleFigures.value(0), m_subtitleFigures.value(1), m_subtitleFigures.value(2),
                           NumberText::format(outcome->tablesNotFinished + outcome->tablesFailed)});
    }
}

// Cuts to whole seconds and never goes below zero: 1999 ms counts as 1 second, and -1500 ms as 0.
QString EndingView::formatDuration(std::chrono::milliseconds duration) {
    const qint64 seconds = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(duration).count());
    return ErrorReportGenerator::formatDuration(seconds);
}

// Builds the HTML report from the stored summary and returns the absolute path of the new file.
// Throws std::runtime_error when the file cannot be created or fully written, so the caller has to
// catch it.
QString EndingView::writeTemporaryReport() {
    ErrorReportGenerator::ReportData data;
    // The fixed name stands in when there is no summary or the run did not start from a profile.
    data.profileName = m_lastSummary && m_lastSummary->originProfile ? m_lastSummary->originProfile->getProfileName()
                                                                     : QStringLiteral("Replication Task");
    data.copiedRows = m_lastSummary ? m_lastSummary->totalRows : 0;
    data.totalTables = m_lastSummary ? m_lastSummary->totalTables : 0;
    data.outcome = m_lastSummary ? m_lastSummary->outcome : std::nullopt;
    data.failureCount = static_cast<int>(m_lastFailedObjects.size());
    // Takes the text on the page, so report and page show the same duration.
    data.duration = m_duration->text();
    data.failures = m_lastFailedObjects;
    data.rerunProfileFile = m_lastRerunProfileFile.isEmpty() ? QString() : m_lastRerunProfileFile;
    // The report button is also offered on the warning card, so the orphans have to be in the
    // report as well.
    if (m_lastSummary)
        data.foreignKeyOrphans = m_lastSummary->foreignKeyOrphans;
    const QString html = ErrorReportGenerator::generateHtmlReport(data);

    // Qt replaces the XXXXXX with characters that make the name unique, so reports of several runs
    // do not overwrite one another.
    QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("palvorenth_error_report_XXXXXX.html")));
    // The file has to outlive this local object, since the browser opens it after the method has
    // returned. It stays in the temporary folder.
    file.setAutoRemove(false);
    if (!file.open()) {
        throw std::runtime_error(file.errorString().toStdString());
    }
    const QByteArray bytes = html.toUtf8();
    // A short write or a failed flush, as on a full disk, counts as an error, so a truncated
    // report is not handed to the browser.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // The message is copied first because removing the file can change the stored error.
        const QString error = file.errorString();
        file.remove();
        throw std::runtime_error(error.toStdString());
    }
    return QFileInfo(file.fileName()).absoluteFilePath();
}

// Opens the run's report, or writes a temporary one first when the run named none or its file no
// longer exists.
void EndingView::openErrorReport() {
    if (m_lastErrorReportFile.isEmpty() || !QFileInfo::exists(m_lastErrorReportFile)) {
        try {
            // Remembering the path lets the next click reuse the file. If the writing throws, the
            // member keeps its old value and the next click tries again.
            m_lastErrorReportFile = writeTemporaryReport();
        } catch (const std::exception &e) {
            qCWarning(logApp).noquote() << "Failed to open error report:" << e.what();
            showActionError(QStringLiteral("ending.report.open_error"), QString::fromUtf8(e.what()));
            return;
        }
    }
    const QString path = QFileInfo(m_lastErrorReportFile).absoluteFilePath();
    // The dialog shows the path, so that the user can still open the file by hand.
    if (!UiSeams::openUrl(QUrl::fromLocalFile(path))) {
        qCWarning(logApp).noquote() << "Could not open file in browser:" << path;
        showActionError(QStringLiteral("ending.report.open_error"), path);
    }
}

// Prefers the rerun profile and falls back to the error report; with neither it does nothing.
void EndingView::showRerunFolder() {
    const QString file = !m_lastRerunProfileFile.isEmpty() ? m_lastRerunProfileFile : m_lastErrorReportFile;
    if (file.isEmpty()) {
        return;
    }
    const QFileInfo info(file);
#ifdef Q_OS_MACOS
    // Finder shows the file itself, selected in its folder.
    if (QProcess::startDetached(QStringLiteral("open"), {QStringLiteral("-R"), info.absoluteFilePath()})) {
        return;
    }
#endif
    // Opens the containing folder, and the path of the file itself only if no folder can be
    // derived. On macOS this is reached when the open command could not be started.
    const QString folder = info.absolutePath().isEmpty() ? info.absoluteFilePath() : info.absolutePath();
    if (!UiSeams::openUrl(QUrl::fromLocalFile(folder))) {
        qCWarning(logApp).noquote() << "Could not reveal file in finder:" << info.absoluteFilePath();
        showActionError(QStringLiteral("ending.folder.open_error"), folder);
    }
}

// Hands over the path of the rerun profile, not its content; loading it and starting the run are
// left to the callback.
void EndingView::rerunNow() {
    if (m_onRerun && !m_lastRerunProfileFile.isEmpty()) {
        m_onRerun(m_lastRerunProfileFile);
    }
}

// Saves the log text kept by setSummary to a file the user chooses. An error while writing ends in
// a log entry and a dialog and leaves the page as it was.
void EndingView::exportLog() {
    const QString path =
        UiSeams::chooseSaveFile(window(), I18n::get(QStringLiteral("ending.export_log.title")),
                                QStringLiteral("palvorenth_execution_log.txt"), QStringLiteral("Text Files (*.txt)"));
    // An empty path means that no file was chosen, so this is a quiet end and not an error.
    if (path.isEmpty()) {
        return;
    }
    const QString text = m_logContent.isEmpty() ? QStringLiteral("No log available") : m_logContent;
    try {
        // One line break is always added, so a log that already ends with one gets a blank line at
        // the end.
        AtomicFileWriter::write(path, (text + QLatin1Char('\n')).toUtf8());
    } catch (const std::exception &e) {
        qCWarning(logApp).noquote() << "Failed to export the execution log:" << e.what();
        showActionError(QStringLiteral("ending.export_log.error"), QString::fromUtf8(e.what()));
    }
}

// Only the message for the key is translated; the detail, a path or a system error, follows
// unchanged after a blank line.
void EndingView::showActionError(const QString &key, const QString &detail) {
    DialogHelper::showError(window(), I18n::get(QStringLiteral("ending.error.title")),
                            I18n::get(key) + QStringLiteral("\n\n") + detail);
}

// This and the following accessors read the labels themselves, so they return what is displayed,
// including later additions such as the refused rows in rowsText.
QString EndingView::statusSign() const {
    return m_sign->text();
}
QString EndingView::titleText() const {
    return m_title->text();
}
QString EndingView::subtitleText() const {
    return m_subtitle->text();
}
QString EndingView::rowsText() const {
    return m_rows->text();
}
QString EndingView::tablesText() const {
    return m_tables->text();
}
QString EndingView::durationText() const {
    return m_duration->text();
}
QString EndingView::statusText() const {
    return m_status->text();
}
// Hiding the card does not clear its labels, so after a run without failures this and
// failurePathText can still return the texts of an earlier run.
QString EndingView::failureTitle() const {
    return m_failureTitle->text();
}
QString EndingView::failurePathText() const {
    return m_failurePath->text();
}

} // namespace palvorenth::ui
