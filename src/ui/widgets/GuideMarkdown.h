#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace palvorenth::ui {

// The small Markdown subset of the step guides, parsed into blocks and inline spans that the help panel
// draws. Every test is made on the trimmed line.
class GuideMarkdown {
public:
    struct TextSpan {
        QString text;
        bool bold = false;
        bool italic = false;
        bool code = false;
        bool operator==(const TextSpan &) const = default;
    };

    enum class BlockType { Heading1, Heading2, Heading3, Separator, Callout, BulletList, NumberedList, Paragraph };

    struct ListItem {
        QString marker;
        QString text;
        bool operator==(const ListItem &) const = default;
    };

    struct Block {
        BlockType type;
        QString text;          // headings and paragraphs
        QString calloutKind;   // TIP, WARNING, CAUTION, IMPORTANT, NOTE or another word (shown as a note)
        QStringList lines;     // call-out text lines
        QList<ListItem> items; // list items
        // A bullet list written indented under a numbered item: drawn as that item's sub-list.
        bool indented = false;
    };

    static QList<Block> parse(const QStringList &lines);
    static QList<TextSpan> parseInline(const QString &text);

    struct CalloutLook {
        QString family; // style-class family: success, warning, danger or accent
        QString title;
    };
    static CalloutLook calloutLook(const QString &kind);
};

} // namespace palvorenth::ui
