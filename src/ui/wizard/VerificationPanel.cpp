/*
 * Runs a table-by-table comparison on a background task and shows its progress and findings in a
 * card. The worker never touches widgets: its hooks post closures to the UI thread, where
 * onStarted, onFinished and onAllDone update the result model, the bar and the status line. The
 * token in m_operation ties this together: it is set exactly while a verification is current, and
 * a closure whose token is no longer that one is dropped. Cancelling only asks the worker to stop
 * and leaves the ending to onAllDone, while setTask and the destructor detach it at once through
 * supersede.
 */
#include "ui/wizard/VerificationPanel.h"

#include "engine/verify/CopyVerifier.h"
#include "i18n/I18n.h"
#include "logging/ConsoleLogger.h"
#include "logging/Log.h"
#include "ui/i18n/TextBinding.h"
#include "ui/style/StyleClass.h"
#include "ui/style/ThemeManager.h"
#include "ui/util/BackgroundTasks.h"
#include "ui/util/UiThread.h"
#include "ui/widgets/GlyphButton.h"
#include "ui/wizard/VerificationResultModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

namespace palvorenth::ui {

namespace {
// setStatus hands all three tones to StyleClass::swap along with the one to show, so a further
// tone belongs in that list as well.
const QString MUTED = QStringLiteral("text-muted");
const QString SUCCESS = QStringLiteral("success");
const QString DANGER = QStringLiteral("danger");
} // namespace

// The signals are connected after the widgets and the model exist, because their handlers use them
// without a null check. The card starts hidden, and setTask decides whether it appears.
VerificationPanel::VerificationPanel(QWidget *parent)
    : QFrame(parent), m_tasks(new BackgroundTasks(QStringLiteral("Verify-Controller"), this)) {
    setObjectName(QStringLiteral("verifyCard"));
    StyleClass::add(this, QStringLiteral("card"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto *title = new QLabel(this);
    title->setObjectName(QStringLiteral("verifyTitle"));
    TextBinding::text(title, QStringLiteral("ending.verify.title"));
    StyleClass::add(title, QStringLiteral("title-4"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("verifyProgress"));
    m_progress->setFixedWidth(120);
    m_progress->setTextVisible(false);
    m_cancel = new GlyphButton(Icon::X, {}, this);
    m_cancel->setObjectName(QStringLiteral("verifyCancelButton"));
    TextBinding::text(m_cancel, QStringLiteral("ending.verify.cancel"));
    StyleClass::add(m_cancel, {QStringLiteral("button-outlined"), QStringLiteral("danger")});
    m_verify = new GlyphButton(Icon::CheckCircle, {}, this);
    m_verify->setObjectName(QStringLiteral("verifyButton"));
    TextBinding::text(m_verify, QStringLiteral("ending.verify.btn"));
    StyleClass::add(m_verify, {QStringLiteral("button-outlined"), QStringLiteral("accent")});
    titleRow->addWidget(title, 1);
    titleRow->addWidget(m_progress, 0, Qt::AlignVCenter);
    titleRow->addWidget(m_cancel);
    titleRow->addWidget(m_verify);
    column->addLayout(titleRow);

    auto *hint = new QLabel(this);
    hint->setObjectName(QStringLiteral("verifyHint"));
    TextBinding::text(hint, QStringLiteral("ending.verify.hint"));
    hint->setWordWrap(true);
    StyleClass::add(hint, QStringLiteral("text-muted"));
    column->addWidget(hint);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("verifyStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    column->addWidget(m_status);

    m_results = new VerificationResultModel(this);
    m_resultView = new QTableView(this);
    m_resultView->setObjectName(QStringLiteral("verifyResults"));
    m_resultView->setModel(m_results);
    m_resultView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_resultView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_resultView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_resultView->setWordWrap(false);
    m_resultView->setTextElideMode(Qt::ElideRight);
    m_resultView->verticalHeader()->hide();
    m_resultView->horizontalHeader()->setSectionResizeMode(VerificationResultModel::TABLE, QHeaderView::Interactive);
    m_resultView->horizontalHeader()->setStretchLastSection(true);
    m_resultView->setColumnWidth(VerificationResultModel::TABLE, 220);
    column->addWidget(m_resultView);

    // What a selected table's comparison found: the keys that differ, as plain text the user can copy.
    m_details = new QPlainTextEdit(this);
    m_details->setObjectName(QStringLiteral("verifyDetails"));
    m_details->setReadOnly(true);
    m_details->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_details->setMinimumHeight(110);
    m_details->setMaximumHeight(220);
    StyleClass::add(m_details, QStringLiteral("technical-mono"));
    column->addWidget(m_details);

    connect(m_verify, &QPushButton::clicked, this, [this] { startVerification(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancelVerification(); });
    // setModel creates the selection model used here, so it has to come first; another setModel
    // later would put a new selection model in place without this connection.
    connect(m_resultView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { showSelectedDetails(); });
    // The details are a finished text, so a change to the current row has to rebuild them. With
    // row 3 current, a change of rows 0 to 7 does so and a change of row 4 alone does not; without
    // a current row the number is -1, which lies in no valid range.
    connect(m_results, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        const int row = m_resultView->currentIndex().row();
        if (row >= from.row() && row <= to.row()) {
            showSelectedDetails();
        }
    });
    // The model looks its texts up again by itself, but the status line and the details hold
    // finished text and are rebuilt here. An empty status key keeps the line hidden.
    connect(I18n::localeProperty(), &LocaleNotifier::localeChanged, this, [this] {
        m_results->refresh();
        setStatus(m_statusKey, m_statusArguments, m_statusTone);
        showSelectedDetails();
    });
    // The result colours depend on the theme and are worked out when the view asks, so it has to
    // ask again.
    connect(ThemeManager::instance(), &ThemeManager::themeChanged, this, [this] { m_results->refresh(); });

    m_resultView->hide();
    m_details->hide();
    m_status->hide();
    setIdleButtons();
    hide();
}

VerificationPanel::~VerificationPanel() {
    // m_tasks is a child of this panel and is deleted after this body has run, so the token is
    // already superseded by then.
    supersede();
}

// The old verification is detached before the rows are cleared, so that its closures still waiting
// in the UI queue cannot write into the rows of the new task.
void VerificationPanel::setTask(std::shared_ptr<const CopyTaskConfig> task) {
    supersede();
    m_task = std::move(task);
    m_results->reset({});
    m_resultView->hide();
    m_details->hide();
    m_status->hide();
    // Without a key, a change of language has no old status to bring back.
    m_statusKey.clear();
    setIdleButtons();
    // An unset table selection counts as an empty one: there is nothing to compare and the card
    // stays hidden.
    const bool anyTable = m_task && !m_task->getSelectedTables().value_or(QList<TableMetadata>()).isEmpty();
    setVisible(anyTable);
}

// Does nothing when no verification is current. isVerifying() is false right afterwards, even if
// the worker has not returned yet.
void VerificationPanel::supersede() {
    if (m_operation) {
        m_operation->supersede();
        m_operation.reset();
    }
}

// Derives the button states from m_task and m_operation, so it has to run after either changes. A
// cancelled verification still counts as current until onAllDone: the bar and Cancel stay visible,
// but Cancel is disabled.
void VerificationPanel::setIdleButtons() {
    m_verify->setEnabled(m_task != nullptr && !m_operation);
    m_cancel->setVisible(m_operation != nullptr);
    m_cancel->setEnabled(m_operation && !m_operation->isCancelled());
    m_progress->setVisible(m_operation != nullptr);
}

// The members are stored before the check for an empty key, so hiding the line also forgets what
// it showed.
void VerificationPanel::setStatus(const QString &key, const QVariantList &arguments, const QString &tone) {
    m_statusKey = key;
    m_statusArguments = arguments;
    m_statusTone = tone;
    if (key.isEmpty()) {
        m_status->hide();
        return;
    }
    m_status->setText(I18n::get(key, arguments));
    StyleClass::swap(m_status, {MUTED, SUCCESS, DANGER}, tone);
    m_status->show();
}

void VerificationPanel::startVerification() {
    if (!m_task || m_operation) {
        return;
    }
    // An unsupported task is reported before anything changes: m_operation stays null and earlier
    // results stay on screen.
    const QString unsupported = CopyVerifier::unsupportedReason(*m_task);
    if (!unsupported.isEmpty()) {
        setStatus(QStringLiteral("ending.verify.failed"), {unsupported}, DANGER);
        return;
    }
    const QList<TableMetadata> tables = m_task->getSelectedTables().value_or(QList<TableMetadata>());
    QStringList names;
    for (const TableMetadata &table : tables) {
        names.append(table.getTableName());
    }
    const CancelTokenPtr token = CancelToken::create();
    m_operation = token;
    m_done = 0;
    m_total = static_cast<int>(names.size());
    m_results->reset(names);
    fitResultHeight();
    m_resultView->show();
    m_details->show();
    m_details->setPlainText(I18n::get(QStringLiteral("ending.verify.keys.hint")));
    // A Qt progress bar with the range 0 to 0 shows endless activity, so a total of 0 gets the
    // maximum 1; 5 tables give 0 to 5.
    m_progress->setRange(0, std::max(1, m_total));
    m_progress->setValue(0);
    setStatus(QStringLiteral("ending.verify.progress"), {0, m_total}, MUTED);
    // m_operation is set by now, so this disables Verify and shows Cancel and the bar.
    setIdleButtons();
    ConsoleLogger::action(QStringLiteral("Verifying %1 tables against the source...").arg(m_total));

    QPointer<VerificationPanel> self(this);
    // Every screen change goes through the UI thread, where a superseded verification's results are dropped.
    auto post = [self, token](std::function<void(VerificationPanel &)> apply) {
        UiThread::post([self, token, apply] {
            // The panel may be gone, in which case self is null, or another verification may have
            // taken over. The last test also turns away anything that arrives after onAllDone has
            // reset m_operation.
            if (self && !token->isSuperseded() && self->m_operation == token) {
                apply(*self);
            }
        });
    };
    // The worker keeps its own reference, so setTask can replace m_task while a comparison still
    // reads the old task.
    const std::shared_ptr<const CopyTaskConfig> task = m_task;
    m_tasks->start(token, [task, token, names, post](const BackgroundTasks::Task &) {
        QList<TableVerification> results;
        QString failure;
        try {
            CopyVerifier::Hooks hooks;
            hooks.cancelled = [token] { return token->isCancelled(); };
            hooks.started = [post](int row, const QString &) {
                post([row](VerificationPanel &panel) { panel.onStarted(row); });
            };
            hooks.finished = [post, names](int done, int total, const TableVerification &result) {
                // done is a running count and not a position, so the row is looked up by name:
                // with tables A, B and C, a result for C goes to row 2 even if it is the first to
                // finish. An unlisted name gives -1, which setResult ignores.
                const int row = static_cast<int>(names.indexOf(result.tableName));
                post([done, total, row, result](VerificationPanel &panel) {
                    panel.onFinished(done, total, row, result);
                });
            };
            results = CopyVerifier(*task).verifyAll(hooks);
        } catch (const std::exception &e) {
            // After an exception results is still empty, so rows already filled by the finished
            // hook keep what they have, and onAllDone reports the failure.
            failure = QString::fromUtf8(e.what());
            qCWarning(logApp).noquote() << "Verification failed:" << failure;
        }
        // onAllDone goes by this copy and not by the token, so a Cancel clicked after this point
        // no longer changes the reported outcome.
        const bool cancelled = token->isCancelled();
        post([results, cancelled, failure](VerificationPanel &panel) {
            // Results are written by position here, which relies on verifyAll returning them in
            // the order of the task's selected tables.
            for (int row = 0; row < results.size() && row < panel.m_results->rowCount(); ++row) {
                panel.m_results->setResult(row, results.at(row));
            }
            panel.onAllDone(cancelled, failure);
        });
    });
}

void VerificationPanel::fitResultHeight() {
    // Up to VISIBLE_ROWS rows without a scroll bar; more scroll inside the list, not the page.
    constexpr int VISIBLE_ROWS = 8;
    // 3 tables give a height of 3 rows and 50 give 8; an empty list keeps the height of one row.
    const int rows = std::clamp(m_results->rowCount(), 1, VISIBLE_ROWS);
    const int rowHeight = m_resultView->verticalHeader()->defaultSectionSize();
    m_resultView->setFixedHeight(m_resultView->horizontalHeader()->sizeHint().height() + rows * rowHeight +
                                 2 * m_resultView->frameWidth());
}

void VerificationPanel::cancelVerification() {
    if (!m_operation || m_operation->isCancelled()) {
        return;
    }
    // The operation stays current, so results still arrive and onAllDone can tidy up.
    m_operation->cancel();
    m_cancel->setEnabled(false);
}

void VerificationPanel::onStarted(int row) {
    m_results->setRunning(row);
}

void VerificationPanel::onFinished(int done, int total, int row, const TableVerification &result) {
    m_results->setResult(row, result);
    m_done = done;
    m_progress->setValue(done);
    // m_operation is set here, since post applies this only while its token is the current one.
    // After a cancel the bar still moves but the status line is left alone.
    if (!m_operation->isCancelled()) {
        setStatus(QStringLiteral("ending.verify.progress"), {done, total}, MUTED);
    }
}

void VerificationPanel::onAllDone(bool cancelled, const QString &failure) {
    // The reset comes before setIdleButtons, which reads m_operation. markUnfinishedCancelled then
    // gives each remaining row an outcome, so the counting below meets no waiting rows.
    m_operation.reset();
    m_results->markUnfinishedCancelled();
    setIdleButtons();
    if (!failure.isEmpty()) {
        setStatus(QStringLiteral("ending.verify.failed"), {failure}, DANGER);
        return;
    }
    // An error counts as compared but not as equal: 3 equal, 1 failed and 1 cancelled table give
    // compared 4 and equal 3.
    int equal = 0;
    int compared = 0;
    for (int row = 0; row < m_results->rowCount(); ++row) {
        const TableVerification::Outcome outcome = m_results->result(row).outcome;
        compared += outcome == TableVerification::Outcome::CANCELLED ? 0 : 1;
        equal += outcome == TableVerification::Outcome::EQUAL ? 1 : 0;
    }
    if (cancelled) {
        setStatus(QStringLiteral("ending.verify.cancelled"), {compared, m_total}, MUTED);
        ConsoleLogger::warn(QStringLiteral("Verification cancelled after %1 of %2 tables.").arg(compared).arg(m_total));
    } else if (equal == m_total) {
        setStatus(QStringLiteral("ending.verify.done_equal"), {m_total}, SUCCESS);
        ConsoleLogger::success(QStringLiteral("Verification: all %1 tables are equal.").arg(m_total));
    } else {
        setStatus(QStringLiteral("ending.verify.done_differs"), {m_total - equal, m_total}, DANGER);
        ConsoleLogger::warn(QStringLiteral("Verification: %1 of %2 tables differ or could not be compared.")
                                .arg(m_total - equal)
                                .arg(m_total));
    }
    // The first table that is not equal is the one the user wants to see.
    for (int row = 0; row < m_results->rowCount(); ++row) {
        if (m_results->result(row).outcome != TableVerification::Outcome::EQUAL &&
            m_results->result(row).outcome != TableVerification::Outcome::CANCELLED) {
            // Selecting the row also makes it the current one, which fills the details through
            // currentRowChanged.
            m_resultView->selectRow(row);
            break;
        }
    }
}

void VerificationPanel::showSelectedDetails() {
    const QModelIndex current = m_resultView->currentIndex();
    // For -1 the model answers with its hint text.
    m_details->setPlainText(m_results->detailText(current.isValid() ? current.row() : -1));
}

QString VerificationPanel::statusText() const {
    // isHidden() looks at the label's own hidden flag, so the text can be read even while the card
    // is not on screen.
    return m_status->isHidden() ? QString() : m_status->text();
}

QString VerificationPanel::detailText() const {
    return m_details->toPlainText();
}

} // namespace palvorenth::ui
