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
    header->addWidget(title);
    header->addWidget(live);
    header->addStretch(1);
    header->addWidget(copy);
    header->addWidget(clear);
    header->addWidget(m_collapse);
    column->addLayout(header);

    m_flow = new QPlainTextEdit(this);
    m_flow->setObjectName(QStringLiteral("consoleFlow"));
    m_flow->setReadOnly(true);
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

    connect(copy, &QPushButton::clicked, this, [] { QApplication::clipboard()->setText(ConsoleLogger::getHistory()); });
    connect(clear, &QPushButton::clicked, this, [this] {
        clearView();
        ConsoleLogger::clear();
    });
    connect(m_collapse, &QPushButton::clicked, this, [this] {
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
        UiThread::post([self, record] {
            if (self) {
                self->appendRecord(record);
            }
        });
    });
    ConsoleLogger::info(QStringLiteral("Palvorenth Diagnostic Engine initialized. Monitoring all wizard steps."));
}

GlobalConsoleView::~GlobalConsoleView() {
    ConsoleLogger::removeRecordListener(m_listener);
}

void GlobalConsoleView::setCollapseButtonVisible(bool visible) {
    m_collapse->setVisible(visible);
}

QString GlobalConsoleView::text() const {
    return m_flow->toPlainText();
}

void GlobalConsoleView::appendPiece(const QString &text, const QColor &colour, bool bold) {
    QTextCharFormat format;
    format.setForeground(colour);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    QTextCursor cursor(m_flow->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text, format);
    m_pieceLengths.append(static_cast<int>(text.size()));
}

void GlobalConsoleView::appendRecord(const ConsoleLogger::LogRecord &record) {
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
    appendPiece(QStringLiteral("[%1] ").arg(ConsoleLogger::levelName(record.level), -7), levelColour(record.level),
                true);
    // The line feed is a paragraph break in the document; inserted as part of the message piece it counts
    // as one character, so the piece lengths stay exact.
    appendPiece(record.message + QLatin1Char('\n'), messageColour(record.level), false);
    m_flow->verticalScrollBar()->setValue(m_flow->verticalScrollBar()->maximum());
}

void GlobalConsoleView::clearView() {
    m_flow->clear();
    m_pieceLengths.clear();
}

} // namespace palvorenth::ui
