#include "ui/dialogs/TaskProgressDialog.h"

#include "i18n/I18n.h"
#include "logging/ConsoleLogger.h"
#include "logging/Log.h"
#include "ui/dialogs/SafeConfirmation.h"
#include "ui/i18n/TextBinding.h"
#include "ui/style/StyleClass.h"
#include "ui/style/ThemeManager.h"
#include "ui/util/DialogHelper.h"
#include "ui/util/UiSeams.h"
#include "ui/util/UiThread.h"
#include "ui/widgets/BusySpinner.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace palvorenth::ui {

// The QPointer turns null when the dialog is destroyed, which can happen together with the owner
// window it was given as parent. The next call then creates a fresh dialog instead of returning a
// dangling pointer.
TaskProgressDialog *TaskProgressDialog::instance() {
    static QPointer<TaskProgressDialog> dialog;
    if (!dialog) {
        dialog = new TaskProgressDialog; // top-level; lives until the application ends
    }
    return dialog;
}

// Creates no widgets; build does that later. The timer is set up here and started by each
// showOnUi.
TaskProgressDialog::TaskProgressDialog(QWidget *parent) : QDialog(parent) {
    m_monotonic.start();
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
}

qint64 TaskProgressDialog::now() const {
    return m_clock ? m_clock() : m_monotonic.elapsed();
}

QString TaskProgressDialog::formatElapsed(qint64 seconds) {
    return QStringLiteral("⏱ %1:%2s")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString TaskProgressDialog::elapsedText() const {
    return m_elapsed ? m_elapsed->text() : QString();
}
QString TaskProgressDialog::messageText() const {
    return m_message ? m_message->text() : QString();
}
QString TaskProgressDialog::titleText() const {
    return m_title ? m_title->text() : QString();
}

// Computes the time from the start mark instead of counting ticks, so late or missed ticks add no
// error. With a start at 5000 and a reading of 80400 the difference is 75400 ms, shown as 75
// seconds. A clock that runs backwards shows zero.
void TaskProgressDialog::tick() {
    const qint64 seconds = std::max<qint64>(0, (now() - m_startMs) / 1000);
    if (m_elapsed) {
        m_elapsed->setText(formatElapsed(seconds));
    }
}

// Runs once, from whichever of showOnUi, setFraction or updateMessage needs the widgets first;
// m_built prevents a second layout.
void TaskProgressDialog::build() {
    m_built = true;
    setObjectName(QStringLiteral("taskProgressDialog"));
    // CustomizeWindowHint switches off the default title bar buttons, and the hints after it bring
    // back the title and the close button. That button does not close the window directly:
    // closeEvent turns it into a cancel request.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setMinimumSize(480, 270);
    resize(480, 270);
    setSizeGripEnabled(false);
    const QIcon icon = DialogHelper::windowIcon();
    if (!icon.isNull()) {
        setWindowIcon(icon);
    }
    if (!ThemeManager::appStyleInstalled()) {
        setStyleSheet(ThemeManager::appStyleSheet());
    }

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    // The window grows with a long wrapped message instead of clipping it.
    outer->setSizeConstraint(QLayout::SetMinimumSize);
    auto *card = new QFrame(this);
    StyleClass::add(card, {QStringLiteral("card"), QStringLiteral("progress-card")});
    outer->addWidget(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(14);
    column->setAlignment(Qt::AlignHCenter);

    m_title = new QLabel(card);
    m_title->setObjectName(QStringLiteral("progressTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    StyleClass::add(m_title, QStringLiteral("title-3"));
    m_spinner = new BusySpinner(card);
    m_bar = new QProgressBar(card);
    m_bar->setObjectName(QStringLiteral("progressBar"));
    m_bar->setFixedWidth(420);
    m_bar->setTextVisible(false);
    // A range from 0 to 0 is Qt's way to show a moving bar without a known end.
    m_bar->setRange(0, 0);
    m_message = new QLabel(card);
    m_message->setObjectName(QStringLiteral("progressMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setMaximumWidth(440);
    // Room for two wrapped lines: a wrapped label's height is not part of the window's minimum size.
    m_message->setMinimumHeight(m_message->fontMetrics().lineSpacing() * 2 + 6);
    StyleClass::add(m_message, QStringLiteral("text-muted"));
    auto *line = new QFrame(card);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    StyleClass::add(line, QStringLiteral("separator"));

    auto *footer = new QHBoxLayout;
    m_elapsed = new QLabel(formatElapsed(0), card);
    m_elapsed->setObjectName(QStringLiteral("elapsedBadge"));
    StyleClass::add(m_elapsed, {QStringLiteral("technical-badge"), QStringLiteral("technical-mono")});
    m_cancel = new QPushButton(card);
    m_cancel->setObjectName(QStringLiteral("progressCancelButton"));
    TextBinding::text(m_cancel, QStringLiteral("common.btn.cancel"));
    StyleClass::add(m_cancel, {QStringLiteral("button-outlined"), QStringLiteral("danger")});
    connect(m_cancel, &QPushButton::clicked, this, [this] { requestCancel(); });
    footer->addWidget(m_elapsed);
    footer->addStretch(1);
    footer->addWidget(m_cancel);

    column->addWidget(m_title);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    column->addWidget(m_bar, 0, Qt::AlignHCenter);
    column->addWidget(m_message, 0, Qt::AlignHCenter);
    column->addStretch(1);
    column->addWidget(line);
    column->addLayout(footer);
}

// From a worker thread the arguments are copied into the posted call, because the caller's
// references may be gone when it runs. The owner is held by a QPointer: if it is destroyed in the
// meantime, the window is shown without an owner.
void TaskProgressDialog::show(QWidget *owner, const QString &title, const QString &message,
                              const QString &confirmPrompt, std::function<void()> onCancel) {
    if (!UiThread::isUiThread()) {
        QPointer<QWidget> ownerRef(owner);
        UiThread::post(this, [this, ownerRef, title, message, confirmPrompt, onCancel] {
            showOnUi(ownerRef, title, message, confirmPrompt, onCancel);
        });
        return;
    }
    showOnUi(owner, title, message, confirmPrompt, std::move(onCancel));
}

// Also serves a window that is already showing: the new task's texts, question and cancel action
// replace the old ones, and progress and time start again.
void TaskProgressDialog::showOnUi(QWidget *owner, const QString &title, const QString &message,
                                  const QString &confirmPrompt, std::function<void()> onCancel) {
    m_confirmPrompt = confirmPrompt;
    m_onCancel = std::move(onCancel);
    if (!m_built) {
        build();
    }
    if (owner && !m_ownerTaken) {
        // The first owner makes the window modal for the whole application; later owners are ignored.
        m_ownerTaken = true;
        // setParent without flags would turn the dialog into a plain child widget, so the flags
        // set in build are passed on; build therefore has to come first. setParent also hides the
        // window, and the show at the end brings it back with the new modality.
        setParent(owner->window(), windowFlags());
        setWindowModality(Qt::ApplicationModal);
    }
    const QString shownTitle = title.isEmpty() ? I18n::get(QStringLiteral("progress.running.title")) : title;
    m_title->setText(shownTitle);
    setWindowTitle(shownTitle);
    m_message->setText(message);
    // Back to the moving bar, so the last task's progress is not shown for this one.
    setFraction(-1);
    m_startMs = now();
    m_elapsed->setText(formatElapsed(0));
    m_timer.start();
    if (owner) {
        if (const QScreen *screen = owner->screen()) {
            const QRect area = screen->availableGeometry();
            // The centre of the free screen area minus half the window's size: for an area of 1920
            // by 1040 at the origin the centre is (959, 519), and a window of 480 by 270 goes to
            // (719, 384). This is done for each call with an owner, not just the first.
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
    }
    QDialog::show();
}

// A negative value means the progress is unknown. Others are limited to 0..1 and scaled to the
// bar's 1000 steps, cut down to a whole step: 0.25 gives 250, and 1.7 counts as 1 and gives 1000.
// UI thread only; updateProgress is the entry for other threads.
void TaskProgressDialog::setFraction(double fraction) {
    if (!m_built) {
        build();
    }
    if (fraction < 0) {
        m_fraction = -1;
        m_bar->setRange(0, 0);
        m_spinner->setFraction(-1);
        return;
    }
    m_fraction = std::clamp(fraction, 0.0, 1.0);
    m_bar->setRange(0, 1000);
    m_bar->setValue(static_cast<int>(m_fraction * 1000));
    m_spinner->setFraction(m_fraction);
}

// Goes through UiThread::post from every thread, unlike updateProgress, which works at once when
// already on the UI thread.
void TaskProgressDialog::updateMessage(const QString &message) {
    UiThread::post(this, [this, message] {
        if (!m_built) {
            build();
        }
        m_message->setText(message);
    });
}

void TaskProgressDialog::updateProgress(double fraction) {
    if (!UiThread::isUiThread()) {
        UiThread::post(this, [this, fraction] { setFraction(fraction); });
        return;
    }
    setFraction(fraction);
}

// 30 of 120 gives 0.25. A total of zero or less avoids the division and shows the moving bar. An
// empty message keeps the text already there.
void TaskProgressDialog::updateProgress(qint64 current, qint64 total, const QString &message) {
    auto apply = [this, current, total, message] {
        // Before the message is set, because setFraction creates the widgets if needed and
        // m_message is null until then.
        setFraction(total > 0 ? static_cast<double>(current) / static_cast<double>(total) : -1);
        if (!message.isEmpty()) {
            m_message->setText(message);
        }
    };
    if (!UiThread::isUiThread()) {
        UiThread::post(this, apply);
        return;
    }
    apply();
}

// May be called when nothing is shown. Dropping the callback also releases whatever it captured,
// and a cancel request that comes later finds no action to run.
void TaskProgressDialog::hide() {
    auto apply = [this] {
        m_timer.stop();
        if (isVisible()) {
            // The qualified name calls the inherited function; a plain hide() would call this
            // method again.
            QDialog::hide();
        }
        m_onCancel = nullptr;
        m_confirmPrompt.clear();
    };
    if (!UiThread::isUiThread()) {
        UiThread::post(this, apply);
        return;
    }
    apply();
}

void TaskProgressDialog::requestCancel() {
    if (!m_confirmPrompt.trimmed().isEmpty()) {
        std::unique_ptr<QMessageBox> box(DialogHelper::createAlert(DialogHelper::Kind::Confirmation,
                                                                   I18n::get(QStringLiteral("dialog.cancel.title")),
                                                                   std::nullopt, m_confirmPrompt, this));
        box->setStandardButtons(QMessageBox::NoButton);
        QPushButton *yes = box->addButton(I18n::get(QStringLiteral("dialog.confirm.yes")), QMessageBox::YesRole);
        QPushButton *no = box->addButton(I18n::get(QStringLiteral("dialog.confirm.no")), QMessageBox::NoRole);
        yes->setObjectName(QStringLiteral("confirmYes"));
        no->setObjectName(QStringLiteral("confirmNo"));
        DialogHelper::styleAlert(box.get());
        SafeConfirmation::apply(box.get(), no, yes);
        UiSeams::execDialog(*box);
        if (box->clickedButton() != yes) {
            return;
        }
    }
    std::function<void()> action = std::move(m_onCancel);
    m_onCancel = nullptr;
    hide();
    if (action) {
        qCInfo(logApp).noquote() << "[ACTION] User requested task cancellation";
        ConsoleLogger::warn(QStringLiteral("Task process cancelled by user"));
        action();
    }
}

// The event is refused in every case, so the window does not close by itself. It goes away through
// hide() once the cancel is confirmed, and stays if the user answers No.
void TaskProgressDialog::closeEvent(QCloseEvent *event) {
    event->ignore();
    requestCancel();
}

void TaskProgressDialog::keyPressEvent(QKeyEvent *event) {
    // Escape would reject (and hide) the dialog; it goes through Cancel like the close button.
    if (event->key() == Qt::Key_Escape) {
        requestCancel();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace palvorenth::ui
