/*
 * Shows log records as coloured text that can be folded to a single header line. The constructor
 * builds the widgets and registers a listener with ConsoleLogger; records from other threads are
 * queued to the UI thread, where appendRecord trims old text, adds the new record in three pieces
 * and remembers it as the latest. m_pieceLengths runs parallel to the document and tells how much
 * text a trim removes. m_folded decides whether the flow or the latest line is visible, and
 * setFolded is the place where the two are switched. The destructor takes the listener away again.
 */
#include "ui/widgets/GlobalConsoleView.h"

#include "i18n/I18n.h"
#include "ui/i18n/TextBinding.h"
#include "ui/style/FontRegistry.h"
#include "ui/style/StyleClass.h"
#include "ui/util/UiThread.h"
#include "ui/widgets/GlyphButton.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

namespace palvorenth::ui {

namespace {
// The console's surface is dark in both themes (a terminal), so its default and muted foregrounds are
// fixed like the level colours.
const QColor CONSOLE_FOREGROUND(0xc9, 0xd1, 0xd9);
const QColor CONSOLE_MUTED(0x6e, 0x76, 0x81);
} // namespace

// INFO leaves the switch and gets the colour at the end, as would a value outside the enumerators.
QColor GlobalConsoleView::levelColour(ConsoleLogger::Level level) {
    switch (level) {
    case ConsoleLogger::Level::SUCCESS:
        return QColor(0x9e, 0xce, 0x6a);
    case ConsoleLogger::Level::WARN:
        return QColor(0xe0, 0xaf, 0x68);
    case ConsoleLogger::Level::ERROR:
        return QColor(0xf7, 0x76, 0x8e);
    case ConsoleLogger::Level::ACTION:
        return QColor(0xbb, 0x9a, 0xf7);
    case ConsoleLogger::Level::INFO:
        break;
    }
    return QColor(0x7d, 0xcf, 0xff);
}

// Success, warnings and errors colour the whole message; for INFO and ACTION only the level tag
// stands out and the message keeps the plain foreground.
QColor GlobalConsoleView::messageColour(ConsoleLogger::Level level) {
    switch (level) {
    case ConsoleLogger::Level::SUCCESS:
    case ConsoleLogger::Level::WARN:
    case ConsoleLogger::Level::ERROR:
        return levelColour(level);
    default:
        return CONSOLE_FOREGROUND;
    }
}

GlobalConsoleView::GlobalConsoleView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("globalConsoleView"));
    setAttribute(Qt::WA_StyledBackground);
    StyleClass::add(this, QStringLiteral("console-panel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 6, 12, 6);
    column->setSpacing(4);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *title = new QLabel(this);
    TextBinding::text(title, QStringLiteral("console.title"));
    StyleClass::add(title,
                    {QStringLiteral("text-bold"), QStringLiteral("text-muted"), QStringLiteral("console-title")});
    auto *live = new QLabel(QStringLiteral("● LIVE"), this);
    StyleClass::add(live, {QStringLiteral("success"), QStringLiteral("text-bold"), QStringLiteral("live-badge")});
    auto *copy = new GlyphButton(Icon::Copy, {}, this);
    copy->setObjectName(QStringLiteral("consoleCopyButton"));
    TextBinding::text(copy, QStringLiteral("console.btn.copy"));
    StyleClass::add(copy, {QStringLiteral("button-outlined"), QStringLiteral("small")});
    auto *clear = new GlyphButton(Icon::Trash, {}, this);
    clear->setObjectName(QStringLiteral("consoleClearButton"));
    TextBinding::text(clear, QStringLiteral("console.btn.clear"));
    StyleClass::add(clear, {QStringLiteral("button-outlined"), QStringLiteral("small")});
    m_collapse = new QPushButton(QStringLiteral("▾"), this);
    m_collapse->setObjectName(QStringLiteral("consoleCollapseButton"));
    m_collapse->setToolTip(QStringLiteral("Collapse"));
    StyleClass::add(m_collapse,
                    {QStringLiteral("button-outlined"), QStringLiteral("small"), QStringLiteral("icon-only")});
    // The latest record, shown in the header while the view is folded.
    m_latest = new QLabel(this);
    m_latest->setObjectName(QStringLiteral("consoleLatestLine"));
    m_latest->setTextFormat(Qt::PlainText);
    m_latest->setMinimumWidth(40);
    // With Ignored, the text's own width does not count in the header's layout, so a long record
    // cannot widen the window; the label takes what the stretch gives it, down to the minimum
    // above.
    m_latest->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StyleClass::add(m_latest, QStringLiteral("console-latest"));
    m_fold = new QPushButton(this);
    m_fold->setObjectName(QStringLiteral("consoleFoldButton"));
    StyleClass::add(m_fold, {QStringLiteral("button-outlined"), QStringLiteral("small")});
    // The button's key depends on the fold state, so the binding is set again from the current
    // state on a language switch.
    connect(I18n::localeProperty(), &LocaleNotifier::localeChanged, this, [this] { updateFoldButton(); });
    connect(m_fold, &QPushButton::clicked, this, [this] {
        // Folded or unfolded by hand: from now on only the user decides.
        m_unfoldOnTrouble = false;
        setFolded(!m_folded);
    });
    header->addWidget(title);
    header->addWidget(live);
    header->addWidget(m_latest, 1);
    header->addWidget(m_fold);
    header->addWidget(copy);
    header->addWidget(clear);
    header->addWidget(m_collapse);
    column->addLayout(header);

    m_flow = new QPlainTextEdit(this);
    m_flow->setObjectName(QStringLiteral("consoleFlow"));
    m_flow->setReadOnly(true);
    // The view is only appended to and trimmed; an undo history would keep the removed text in
    // memory.
    m_flow->setUndoRedoEnabled(false);
    m_flow->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_flow->setMinimumHeight(56);
    StyleClass::add(m_flow, {QStringLiteral("code-surface"), QStringLiteral("console-flow")});
    QFont font;
    font.setFamilies(FontRegistry::monoFamilies());
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(13);
    m_flow->setFont(font);
    m_flow->document()->setDocumentMargin(6);
    column->addWidget(m_flow, 1);
    m_latest->hide();
    // Needs m_fold to exist, and gives the button its first text: setFolded returns early when the
    // state does not change and so would not do it.
    updateFoldButton();

    // Copies the logger's history rather than the widget's text, so trimming the view does not
    // shorten what reaches the clipboard.
    connect(copy, &QPushButton::clicked, this, [] { QApplication::clipboard()->setText(ConsoleLogger::getHistory()); });
    // Empties both the view and the logger; with the view alone, Copy would still return the old
    // history.
    connect(clear, &QPushButton::clicked, this, [this] {
        clearView();
        ConsoleLogger::clear();
    });
    connect(m_collapse, &QPushButton::clicked, this, [this] {
        // The callback is optional: calling an empty std::function would throw, so without one the
        // button does nothing.
        if (m_onCollapse) {
            m_onCollapse();
        }
    });

    // The listener may be called on any thread; each record is drawn on the UI thread, in arrival order.
    // A weak pointer keeps a record that is still queued from reaching a view that is gone.
    QPointer<GlobalConsoleView> self(this);
    m_listener = ConsoleLogger::addRecordListener([self](const ConsoleLogger::LogRecord &record) {
        if (UiThread::isUiThread()) {
            if (self) {
                self->appendRecord(record);
            }
            return;
        }
        // The task carries its own copy of the record, since it runs after this call has returned
        // and the reference may no longer be valid.
        UiThread::post([self, record] {
            if (self) {
                self->appendRecord(record);
            }
        });
    });
    // Logged after the listener is registered, so that this view can be told of it.
    ConsoleLogger::info(QStringLiteral("Palvorenth Diagnostic Engine initialized. Monitoring all wizard steps."));
}

GlobalConsoleView::~GlobalConsoleView() {
    // Ends the delivery of new records. Tasks already queued are covered by the weak pointer they
    // hold.
    ConsoleLogger::removeRecordListener(m_listener);
}

void GlobalConsoleView::setCollapseButtonVisible(bool visible) {
    m_collapse->setVisible(visible);
}

void GlobalConsoleView::setFoldButtonVisible(bool visible) {
    m_fold->setVisible(visible);
}

// Returns early on an unchanged state, so foldedChanged is emitted for real changes only. m_folded
// is set before showLatest and updateFoldButton run, because both read it.
void GlobalConsoleView::setFolded(bool folded) {
    if (folded == m_folded)
        return;
    m_folded = folded;
    m_flow->setVisible(!folded);
    m_latest->setVisible(folded);
    // Records may have arrived while the flow was hidden; opening it brings the newest one into
    // view.
    if (!folded)
        m_flow->verticalScrollBar()->setValue(m_flow->verticalScrollBar()->maximum());
    showLatest();
    updateFoldButton();
    updateGeometry();
    emit foldedChanged(folded);
}

void GlobalConsoleView::updateFoldButton() {
    TextBinding::text(m_fold, m_folded ? QStringLiteral("console.fold.open") : QStringLiteral("console.fold.close"));
}

// Does nothing while unfolded, as the line is hidden then; setFolded calls it again on folding, so
// the line catches up with what was stored meanwhile.
void GlobalConsoleView::showLatest() {
    if (!m_folded)
        return;
    // The header has room for one line: of a message with several, the first is shown, cut to the
    // label's width, and the tool tip holds the rest.
    const QString line = m_latestText.section(QLatin1Char('\n'), 0, 0);
    m_latest->setText(m_latest->fontMetrics().elidedText(line, Qt::ElideRight, qMax(0, m_latest->width())));
    m_latest->setToolTip(m_latestText);
    // The header follows the theme (unlike the flow's dark surface): the level as the theme's own colours.
    const QString tone = m_latestLevel == ConsoleLogger::Level::SUCCESS ? QStringLiteral("success")
                         : m_latestLevel == ConsoleLogger::Level::WARN  ? QStringLiteral("warning")
                         : m_latestLevel == ConsoleLogger::Level::ERROR ? QStringLiteral("danger")
                                                                        : QString();
    // The previous tone is taken off first; otherwise an error after a warning would carry both
    // classes. INFO and ACTION add none.
    StyleClass::remove(m_latest, {QStringLiteral("success"), QStringLiteral("warning"), QStringLiteral("danger")});
    if (!tone.isEmpty())
        StyleClass::add(m_latest, tone);
}

void GlobalConsoleView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The cut depends on the label's width, so it is worked out again from the stored whole text.
    showLatest();
}

QString GlobalConsoleView::text() const {
    return m_flow->toPlainText();
}

void GlobalConsoleView::appendPiece(const QString &text, const QColor &colour, bool bold) {
    QTextCharFormat format;
    format.setForeground(colour);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    // A cursor of its own leaves the user's selection in the view alone; the widget's cursor would
    // replace selected text on insertion.
    QTextCursor cursor(m_flow->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text, format);
    m_pieceLengths.append(static_cast<int>(text.size()));
}

void GlobalConsoleView::appendRecord(const ConsoleLogger::LogRecord &record) {
    // Checked before the new record is added, so the list may exceed MAX_NODES by up to three
    // entries after a call. A trim takes TRIM_COUNT entries at once, which must not be more than
    // MAX_NODES + 1, since at() needs an index inside the list.
    if (m_pieceLengths.size() > MAX_NODES) {
        // Removed by piece count, not by line: the top line may lose its time or level piece.
        int characters = 0;
        for (int i = 0; i < TRIM_COUNT; ++i) {
            characters += m_pieceLengths.at(i);
        }
        m_pieceLengths.remove(0, TRIM_COUNT);
        QTextCursor cursor(m_flow->document());
        cursor.movePosition(QTextCursor::Start);
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, characters);
        cursor.removeSelectedText();
    }
    appendPiece(QLatin1Char('[') + record.timestamp + QStringLiteral("] "), CONSOLE_MUTED, false);
    // The negative width pads on the right, inside the brackets: a name of four letters gets three
    // spaces, so messages line up in the monospaced font for names of up to seven letters.
    appendPiece(QStringLiteral("[%1] ").arg(ConsoleLogger::levelName(record.level), -7), levelColour(record.level),
                true);
    // The line feed is a paragraph break in the document; inserted as part of the message piece it counts
    // as one character, so the piece lengths stay exact.
    appendPiece(record.message + QLatin1Char('\n'), messageColour(record.level), false);
    m_flow->verticalScrollBar()->setValue(m_flow->verticalScrollBar()->maximum());
    // Stored even while unfolded, so that a later fold can show the newest record at once.
    m_latestText = QStringLiteral("[%1] %2").arg(record.timestamp, record.message);
    m_latestLevel = record.level;
    const bool trouble = record.level == ConsoleLogger::Level::WARN || record.level == ConsoleLogger::Level::ERROR;
    // The first warning or error opens a folded view, and the flag is cleared so that this happens
    // once; after that a folded view only updates its header line. A click on the fold button
    // clears the flag too.
    if (m_folded && trouble && m_unfoldOnTrouble) {
        m_unfoldOnTrouble = false;
        setFolded(false);
    } else {
        showLatest();
    }
}

// The piece lengths must go together with the text: left behind, they would make the next trim
// remove characters from newer records. The last call blanks the header line if the view is
// folded.
void GlobalConsoleView::clearView() {
    m_flow->clear();
    m_pieceLengths.clear();
    m_latestText.clear();
    showLatest();
}

} // namespace palvorenth::ui
