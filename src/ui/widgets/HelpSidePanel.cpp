/*
 * Shows the guide of the current wizard step as a column of widgets in a scroll area. loadGuide
 * does the whole job: the step index gives a resource path, its bytes are decoded and split into
 * lines, GuideMarkdown turns these into blocks, and render adds a widget for each to the column.
 * The constructor, a step change, a language switch and a theme change all go through it. It
 * replaces the content widget and its column first, and the drawing methods add to whichever pair
 * is current, so they must run after that.
 */
#include "ui/widgets/HelpSidePanel.h"

#include "logging/Log.h"
#include "ui/style/StyleClass.h"
#include "ui/style/ThemeManager.h"
#include "ui/widgets/GlyphButton.h"
#include "ui/widgets/GlyphLabel.h"

#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringDecoder>
#include <QVBoxLayout>
#include <algorithm>

namespace palvorenth::ui {

// The position in this list is the step number, so the order matters; the range checks below take
// their limit from its size.
const QStringList HelpSidePanel::STEP_FILE_PREFIXES = {
    QStringLiteral("step1_connections"), QStringLiteral("step2_schema"),    QStringLiteral("step3_rules"),
    QStringLiteral("step4_summary"),     QStringLiteral("step5_execution"), QStringLiteral("step6_ending"),
};

HelpSidePanel::HelpSidePanel(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("helpSidePanel"));
    // A plain QWidget subclass does not paint a style sheet's background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    StyleClass::add(this, {QStringLiteral("card"), QStringLiteral("help-panel")});
    setMinimumWidth(320);
    setMaximumWidth(460);
    resize(370, height());

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *header = new QWidget(this);
    header->setAttribute(Qt::WA_StyledBackground);
    StyleClass::add(header, QStringLiteral("panel-header"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(8);
    auto *book = new GlyphLabel(Icon::BookOpen, 16, header);
    StyleClass::add(book, QStringLiteral("accent"));
    auto *title = new QLabel(QStringLiteral("User Guide"), header);
    StyleClass::add(title, {QStringLiteral("text-bold"), QStringLiteral("panel-title")});
    auto *close = new GlyphButton(Icon::X, {}, header);
    close->setObjectName(QStringLiteral("closeGuideButton"));
    close->setGlyphPixelSize(15);
    close->setToolTip(QStringLiteral("Close Guide"));
    StyleClass::add(close, {QStringLiteral("button-outlined"), QStringLiteral("small"), QStringLiteral("icon-only")});
    // The action is looked up at the click, so it can be set or changed after construction. The
    // panel does not hide itself: without an action the button does nothing.
    connect(close, &QPushButton::clicked, this, [this] {
        if (m_onClose) {
            m_onClose();
        }
    });
    row->addWidget(book);
    row->addWidget(title, 1);
    row->addWidget(close);
    outer->addWidget(header);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("guideScroll"));
    // The content takes the viewport's width and its labels wrap, which is why no horizontal bar
    // is offered.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setFrameShape(QFrame::NoFrame);
    StyleClass::add(m_scroll, QStringLiteral("transparent"));
    outer->addWidget(m_scroll, 1);

    // The accent colour is written into the markup of the labels, so a new theme needs the blocks
    // built again. The first load comes last here because it needs m_scroll.
    connect(ThemeManager::instance(), &ThemeManager::themeChanged, this, [this] { loadGuide(); });
    loadGuide();
}

// Out-of-range positions are clamped, so there is a path for any number: 1 gives
// ":/guides/step2_schema_en.md", and 9 gives the same as 5, the ending guide.
QString HelpSidePanel::guideResource(int position) {
    const int index = std::clamp(position, 0, static_cast<int>(STEP_FILE_PREFIXES.size()) - 1);
    return QStringLiteral(":/guides/") + STEP_FILE_PREFIXES.at(index) + QStringLiteral("_en.md");
}

void HelpSidePanel::showStep(int position) {
    if (position < 0 || position >= STEP_FILE_PREFIXES.size()) {
        return;
    }
    // Set before the load, which reads the step from this field.
    m_step = position;
    loadGuide();
}

void HelpSidePanel::switchLanguage(const QString &language) {
    Q_UNUSED(language);
    loadGuide();
}

void HelpSidePanel::loadGuide() {
    // A new content widget each time: the old one and all its blocks go at once.
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("guideContent"));
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(18, 16, 18, 20);
    m_column->setSpacing(12);
    // The scroll area owns its widget and deletes the previous one here, so pointers got earlier
    // from contentWidget(), or to blocks inside it, are dead after a reload. The layout is already
    // installed, as QScrollArea requires.
    m_scroll->setWidget(m_content);
    // The scroll position belongs to the scroll area and not to the content, so it would otherwise
    // carry over from the previous guide.
    m_scroll->verticalScrollBar()->setValue(0);

    const QString path = guideResource(m_step);
    QFile file(path);
    // A missing guide is only shown in the panel; one that exists but cannot be opened or decoded
    // is logged as well. In each case the message is the sole content.
    if (!file.exists()) {
        showMessage(QStringLiteral("Guide content not found: ") + path);
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCCritical(logApp).noquote()
            << QStringLiteral("[HELP] Failed to load guide document: %1 %2").arg(path, file.errorString());
        showMessage(QStringLiteral("Error reading guide: ") + file.errorString());
        return;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder works lazily: the bytes are decoded when its result is converted to QString. The
    // declared type therefore matters, since hasError() below is meaningful only after that
    // conversion.
    const QString text = decoder(file.readAll());
    if (decoder.hasError()) {
        qCCritical(logApp).noquote() << QStringLiteral("[HELP] Failed to load guide document: %1 %2")
                                            .arg(path, QStringLiteral("not valid UTF-8"));
        showMessage(QStringLiteral("Error reading guide: not valid UTF-8"));
        return;
    }
    // Carriage returns of CRLF files stay at the line ends here; the parser's trimming takes them
    // off.
    QStringList lines = text.split(QLatin1Char('\n'));
    render(GuideMarkdown::parse(lines));
    // Takes up the spare height, so that a short guide stays at the top instead of spreading out.
    m_column->addStretch();
}

// Expects the fresh, empty column that loadGuide has just made. Plain text format shows a path or
// system error literally, even if it contains angle brackets.
void HelpSidePanel::showMessage(const QString &text) {
    auto *label = new QLabel(text, m_content);
    label->setObjectName(QStringLiteral("guideMessage"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    StyleClass::add(label, QStringLiteral("danger"));
    m_column->addWidget(label);
    m_column->addStretch();
}

// Adds to the column in block order and clears nothing, so it depends on the column being new.
// There is no default case: a block type added to the enum draws nothing until it gets a case
// here.
void HelpSidePanel::render(const QList<GuideMarkdown::Block> &blocks) {
    for (const GuideMarkdown::Block &block : blocks) {
        switch (block.type) {
        case GuideMarkdown::BlockType::Heading1:
        case GuideMarkdown::BlockType::Heading2:
        case GuideMarkdown::BlockType::Heading3: {
            // Headings do not pass through parseInline, so inline marks in them appear as typed.
            auto *heading = new QLabel(block.text, m_content);
            heading->setTextFormat(Qt::PlainText);
            heading->setWordWrap(true);
            const QString level = block.type == GuideMarkdown::BlockType::Heading1   ? QStringLiteral("guide-h1")
                                  : block.type == GuideMarkdown::BlockType::Heading2 ? QStringLiteral("guide-h2")
                                                                                     : QStringLiteral("guide-h3");
            heading->setObjectName(level);
            StyleClass::add(heading, level);
            m_column->addWidget(heading);
            break;
        }
        case GuideMarkdown::BlockType::Separator: {
            // The holder adds 4 pixels above and below the 1-pixel line, 9 in all, on top of the
            // column's spacing.
            auto *holder = new QWidget(m_content);
            holder->setObjectName(QStringLiteral("guide-separator"));
            auto *pad = new QVBoxLayout(holder);
            pad->setContentsMargins(0, 4, 0, 4);
            auto *line = new QFrame(holder);
            line->setFrameShape(QFrame::NoFrame);
            line->setFixedHeight(1);
            StyleClass::add(line, QStringLiteral("separator"));
            pad->addWidget(line);
            m_column->addWidget(holder);
            break;
        }
        case GuideMarkdown::BlockType::Callout:
            m_column->addWidget(calloutBlock(block));
            break;
        case GuideMarkdown::BlockType::BulletList:
        case GuideMarkdown::BlockType::NumberedList:
            m_column->addWidget(listBlock(block.items, block.indented));
            break;
        case GuideMarkdown::BlockType::Paragraph: {
            QWidget *paragraph = formattedText(block.text, 13, m_content);
            paragraph->setObjectName(QStringLiteral("guide-paragraph"));
            m_column->addWidget(paragraph);
            break;
        }
        }
    }
}

// Builds a single label for all spans, so that wrapping and mouse selection run across style
// changes.
QWidget *HelpSidePanel::formattedText(const QString &text, int pixelSize, QWidget *parent) {
    // Spans are assembled as markup from escaped pieces, so nothing in the guide text itself is markup.
    const QString accent = ThemeManager::instance()->accentForeground();
    QString html;
    for (const GuideMarkdown::TextSpan &span : GuideMarkdown::parseInline(text)) {
        const QString escaped = span.text.toHtmlEscaped();
        if (span.code) {
            // Two arg steps on purpose: the size fills %1, then colour and text go in together in
            // one pass, so a "%2" inside the guide's code text is not taken for a placeholder.
            // Code is one pixel smaller than its surroundings, 12 in a 13-pixel paragraph.
            html += QStringLiteral("<span style=\"font-family:'JetBrains Mono','Fira Code','DejaVu Sans Mono',"
                                   "monospace; font-size:%1px; font-weight:bold; color:%2;\">%3</span>")
                        .arg(pixelSize - 1)
                        .arg(accent, escaped);
        } else if (span.bold) {
            html += QStringLiteral("<b>") + escaped + QStringLiteral("</b>");
        } else if (span.italic) {
            html += QStringLiteral("<i>") + escaped + QStringLiteral("</i>");
        } else {
            html += escaped;
        }
    }
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<div style=\"line-height:120%;\">") + html + QStringLiteral("</div>"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Keeps the text as passed in, inline marks included, since the label's own text() now returns
    // markup.
    label->setProperty("plainText", text);
    StyleClass::add(label, QStringLiteral("guide-text"));
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    return label;
}

// Each item is a row of its own with the marker at the top, level with the first line of a wrapped
// text. An indented list moves 16 pixels to the right.
QWidget *HelpSidePanel::listBlock(const QList<GuideMarkdown::ListItem> &items, bool indented) {
    auto *list = new QWidget(m_content);
    list->setObjectName(QStringLiteral("guide-list"));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(indented ? 16 : 0, 0, 0, 0);
    column->setSpacing(4);
    for (const GuideMarkdown::ListItem &item : items) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        auto *marker = new QLabel(item.marker, list);
        marker->setObjectName(QStringLiteral("guide-marker"));
        marker->setTextFormat(Qt::PlainText);
        // The rows share no grid, so this minimum is what lines the texts up; a wider marker
        // shifts the text of its own row only.
        marker->setMinimumWidth(14);
        marker->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        StyleClass::add(marker, QStringLiteral("guide-marker"));
        row->addWidget(marker, 0, Qt::AlignTop);
        row->addWidget(formattedText(item.text, 13, list), 1);
        column->addLayout(row);
    }
    return list;
}

// The look chosen for the kind drives everything here: CAUTION gives the family "warning", hence
// the class "callout-warning", the triangle glyph and the title "Warning".
QWidget *HelpSidePanel::calloutBlock(const GuideMarkdown::Block &block) {
    const GuideMarkdown::CalloutLook look = GuideMarkdown::calloutLook(block.calloutKind);
    auto *box = new QFrame(m_content);
    box->setObjectName(QStringLiteral("guide-callout"));
    box->setProperty("calloutTitle", look.title);
    StyleClass::add(box, {QStringLiteral("card"), QStringLiteral("callout"), QStringLiteral("callout-") + look.family});
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    // These names must match the families calloutLook returns; any other family gets the info
    // glyph.
    const Icon glyph = look.family == QLatin1String("success")   ? Icon::CheckCircle
                       : look.family == QLatin1String("warning") ? Icon::AlertTriangle
                       : look.family == QLatin1String("danger")  ? Icon::AlertOctagon
                                                                 : Icon::Info;
    auto *icon = new GlyphLabel(glyph, 14, box);
    StyleClass::add(icon, look.family);
    auto *title = new QLabel(look.title, box);
    title->setObjectName(QStringLiteral("callout-title"));
    StyleClass::add(title, {look.family, QStringLiteral("callout-title")});
    titleRow->addWidget(icon);
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    // Lines are not joined as in a paragraph: each gets its own label and so keeps its line break.
    for (const QString &line : block.lines) {
        column->addWidget(formattedText(line, 12, box));
    }
    return box;
}

} // namespace palvorenth::ui
