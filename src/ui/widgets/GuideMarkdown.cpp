/*
 * Turns the lines of a step guide into blocks, and the text of one block into styled spans. parse
 * walks the lines with a single index and picks the block from the trimmed line; each branch has
 * to move that index on, or the loop would not end. The small tests at the top decide where a
 * paragraph or a list item stops. parseInline is a separate second pass that the renderer runs on
 * a block's text, so blocks still carry their inline marks. Nothing is kept between calls.
 */
#include "ui/widgets/GuideMarkdown.h"

#include <QRegularExpression>

namespace palvorenth::ui {

namespace {

// Compiled once, on first use. White space is required after the dot, so "3. Run" is numbered
// while "3.5 GB free" stays ordinary text.
const QRegularExpression &numberedPattern() {
    static const QRegularExpression pattern(QStringLiteral(R"(^\d+\.\s+.*)"));
    return pattern;
}

// The space is part of the test, so "**bold** start" is not taken for a bullet.
bool isBullet(const QString &trimmed) {
    return trimmed.startsWith(QLatin1String("- ")) || trimmed.startsWith(QLatin1String("* "));
}

bool isNumbered(const QString &trimmed) {
    return numberedPattern().match(trimmed).hasMatch();
}

// Wider than the block tests in parse: "#tag" ends a running paragraph here although it is no
// heading, and parse then makes it a paragraph of its own.
bool endsParagraph(const QString &trimmed) {
    return trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) || trimmed.startsWith(QLatin1Char('>')) ||
           isBullet(trimmed) || isNumbered(trimmed) || trimmed == QLatin1String("---");
}

// A list item's text goes on over the following indented lines until a blank line or another block.
QString itemWithContinuation(QString text, const QStringList &lines, qsizetype &next) {
    // next is the caller's line index, moved past each line taken in. "- Open the file" followed
    // by "  and save" yields "Open the file and save", while an indented "  - detail" stops the
    // item because it is a block itself.
    while (next < lines.size()) {
        const QString &line = lines.at(next);
        const bool indented = line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('\t'));
        if (!indented || endsParagraph(line.trimmed()))
            break;
        text += QLatin1Char(' ') + line.trimmed();
        ++next;
    }
    return text;
}

} // namespace

QList<GuideMarkdown::Block> GuideMarkdown::parse(const QStringList &lines) {
    QList<Block> blocks;
    qsizetype i = 0;
    const qsizetype count = lines.size();
    while (i < count) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty()) {
            ++i;
            continue;
        }
        // The space after the marks keeps the levels apart: "## Setup" does not start with "# ".
        // Four or more marks match no heading and end up as a paragraph.
        if (line.startsWith(QLatin1String("# "))) {
            blocks.append({BlockType::Heading1, line.mid(2).trimmed(), {}, {}, {}});
            ++i;
        } else if (line.startsWith(QLatin1String("## "))) {
            blocks.append({BlockType::Heading2, line.mid(3).trimmed(), {}, {}, {}});
            ++i;
        } else if (line.startsWith(QLatin1String("### "))) {
            blocks.append({BlockType::Heading3, line.mid(4).trimmed(), {}, {}, {}});
            ++i;
        } else if (line == QLatin1String("---") || line == QLatin1String("***")) {
            blocks.append({BlockType::Separator, {}, {}, {}, {}});
            ++i;
        } else if (line.startsWith(QLatin1String("> [!"))) {
            // The kind runs from the fifth character to the first "]" after it.
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            // For "> [!tip]" the bracket is at 7, so mid(4, 3) gives "tip" and the kind is TIP.
            // With no bracket (-1) or an empty kind (4) it is NOTE.
            const QString kind = close > 4 ? line.mid(4, close - 4).toUpper() : QStringLiteral("NOTE");
            Block block{BlockType::Callout, {}, kind, {}, {}};
            ++i;
            while (i < count && lines.at(i).trimmed().startsWith(QLatin1Char('>'))) {
                const QString text = lines.at(i).trimmed().mid(1).trimmed();
                if (!text.isEmpty()) {
                    block.lines.append(text);
                }
                ++i;
            }
            blocks.append(block);
        } else if (line.startsWith(QLatin1Char('>'))) {
            Block block{BlockType::Callout, {}, QStringLiteral("NOTE"), {}, {}};
            while (i < count && lines.at(i).trimmed().startsWith(QLatin1Char('>'))) {
                // Unlike the branch above, this one keeps empty quote lines, and the first line is
                // text too, so the index is not moved before the loop.
                block.lines.append(lines.at(i).trimmed().mid(1).trimmed());
                ++i;
            }
            blocks.append(block);
        } else if (isBullet(line)) {
            static const QRegularExpression marker(QStringLiteral(R"(^\s*[-*]\s+)"));
            Block block{BlockType::BulletList, {}, {}, {}, {}};
            // Read from the raw line, as the trimmed copy has lost its indent. The first bullet
            // decides for the whole list.
            block.indented = lines.at(i).startsWith(QLatin1Char(' ')) || lines.at(i).startsWith(QLatin1Char('\t'));
            while (i < count && isBullet(lines.at(i).trimmed())) {
                QString text = lines.at(i).trimmed();
                text.remove(marker);
                // Moved on before the continuation is read, which starts at the line after the
                // marker and may advance the index further.
                ++i;
                block.items.append({QStringLiteral("•"), itemWithContinuation(text, lines, i)});
            }
            blocks.append(block);
        } else if (isNumbered(line)) {
            Block block{BlockType::NumberedList, {}, {}, {}, {}};
            while (i < count && isNumbered(lines.at(i).trimmed())) {
                const QString text = lines.at(i).trimmed();
                // isNumbered guarantees a dot. "12. Run it" gives the marker "12." and the text
                // "Run it", so a list interrupted by a sub-list keeps its written numbers when it
                // resumes as a new block.
                const qsizetype dot = text.indexOf(QLatin1Char('.'));
                ++i;
                block.items.append({text.left(dot + 1), itemWithContinuation(text.mid(dot + 1).trimmed(), lines, i)});
            }
            blocks.append(block);
        } else {
            // The first line is taken without asking endsParagraph, so a line such as "#tag",
            // which would end a paragraph at once, still moves the index on.
            QStringList parts{line};
            ++i;
            while (i < count && !endsParagraph(lines.at(i).trimmed())) {
                parts.append(lines.at(i).trimmed());
                ++i;
            }
            blocks.append({BlockType::Paragraph, parts.join(QLatin1Char(' ')), {}, {}, {}});
        }
    }
    return blocks;
}

// One pass from left to right without nesting: text between two marks is copied as it stands, so
// asterisks inside backticks stay visible. Each span has at most one style flag set.
QList<GuideMarkdown::TextSpan> GuideMarkdown::parseInline(const QString &text) {
    QList<TextSpan> spans;
    QString buffer;
    // Pending plain text has to go out before a styled span to keep the order: "Press `F5` now"
    // becomes "Press ", "F5" as code and " now".
    auto flush = [&] {
        if (!buffer.isEmpty()) {
            spans.append({buffer, false, false, false});
            buffer.clear();
        }
    };
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('`')) {
            flush();
            const qsizetype close = text.indexOf(QLatin1Char('`'), i + 1);
            if (close > i) {
                spans.append({text.mid(i + 1, close - i - 1), false, false, true});
                i = close + 1;
            } else {
                // A mark without a partner is ordinary text and joins the following plain span.
                buffer.append(c);
                ++i;
            }
        } else if (c == QLatin1Char('*') && i + 1 < n && text.at(i + 1) == QLatin1Char('*')) {
            // The double mark is tried before the single one; otherwise "**a**" would read as two
            // empty italic spans around a plain "a".
            flush();
            const qsizetype close = text.indexOf(QLatin1String("**"), i + 2);
            if (close >= 0) {
                spans.append({text.mid(i + 2, close - i - 2), true, false, false});
                i = close + 2;
            } else {
                buffer.append(QLatin1String("**"));
                // Both asterisks are skipped together, so the second is not tried again as the
                // start of italics.
                i += 2;
            }
        } else if (c == QLatin1Char('*')) {
            flush();
            const qsizetype close = text.indexOf(QLatin1Char('*'), i + 1);
            if (close > i) {
                spans.append({text.mid(i + 1, close - i - 1), false, true, false});
                i = close + 1;
            } else {
                buffer.append(c);
                ++i;
            }
        } else {
            buffer.append(c);
            ++i;
        }
    }
    flush();
    return spans;
}

// The comparison is case-sensitive and relies on parse having put the kind in upper case. An
// unknown word falls through to the note look, so its call-out is still drawn.
GuideMarkdown::CalloutLook GuideMarkdown::calloutLook(const QString &kind) {
    if (kind == QLatin1String("TIP")) {
        return {QStringLiteral("success"), QStringLiteral("Tip")};
    }
    if (kind == QLatin1String("WARNING") || kind == QLatin1String("CAUTION")) {
        return {QStringLiteral("warning"), QStringLiteral("Warning")};
    }
    if (kind == QLatin1String("IMPORTANT")) {
        return {QStringLiteral("danger"), QStringLiteral("Important")};
    }
    return {QStringLiteral("accent"), QStringLiteral("Note")};
}

} // namespace palvorenth::ui
