/*
 * Turns source text into a finished, read-only widget. createSourceView puts a header with title
 * and buttons above the code area from createHighlightedCodeNode, which splits the text, numbers
 * the lines and inserts each line's tokens in their colours. Each line is tokenised on its own,
 * with no state carried to the next. The result is a snapshot: the widget does not follow later
 * changes, so new source needs a new view.
 */
#include "ui/util/PlSqlSyntaxHighlighter.h"

#include "ui/i18n/TextBinding.h"
#include "ui/style/FontRegistry.h"
#include "ui/style/StyleClass.h"
#include "ui/widgets/ElidedLabel.h"
#include "ui/widgets/GlyphButton.h"
#include "ui/widgets/GlyphLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace palvorenth::ui {

// Entries must be upper case, because classOfWord converts a word to upper case before looking it
// up. This set is asked before TYPES, so a word in both would count as a keyword.
const QSet<QString> PlSqlSyntaxHighlighter::KEYWORDS = {
    "CREATE", "OR",       "REPLACE",   "PROCEDURE", "FUNCTION", "PACKAGE", "BODY",    "TRIGGER", "BEFORE",
    "AFTER",  "INSTEAD",  "OF",        "FOR",       "EACH",     "ROW",     "DECLARE", "BEGIN",   "END",
    "IS",     "AS",       "IF",        "THEN",      "ELSE",     "ELSIF",   "LOOP",    "WHILE",   "EXIT",
    "WHEN",   "RETURN",   "EXCEPTION", "OTHERS",    "PRAGMA",   "SELECT",  "INSERT",  "UPDATE",  "DELETE",
    "FROM",   "WHERE",    "AND",       "NOT",       "IN",       "INTO",    "VALUES",  "SET",     "JOIN",
    "LEFT",   "RIGHT",    "INNER",     "OUTER",     "ON",       "GROUP",   "BY",      "ORDER",   "HAVING",
    "UNION",  "ALL",      "VIEW",      "SEQUENCE",  "TABLE",    "INDEX",   "ALTER",   "DROP",    "TRUNCATE",
    "COMMIT", "ROLLBACK", "EXECUTE",   "IMMEDIATE", "CURSOR",   "OPEN",    "FETCH",   "CLOSE",   "NULL",
    "TRUE",   "FALSE",    "LIKE",      "BETWEEN",   "EXISTS",   "CASE",    "CAST",    "NVL",     "COALESCE",
    "COUNT",  "SUM",      "AVG",       "MIN",       "MAX"};

const QSet<QString> PlSqlSyntaxHighlighter::TYPES = {
    "VARCHAR2", "VARCHAR", "NVARCHAR2", "CHAR",           "NUMBER",      "INTEGER", "INT",     "SMALLINT",
    "FLOAT",    "DOUBLE",  "DECIMAL",   "DATE",           "TIMESTAMP",   "CLOB",    "BLOB",    "RAW",
    "LONG",     "BOOLEAN", "ROWID",     "BINARY_INTEGER", "PLS_INTEGER", "%TYPE",   "%ROWTYPE"};

const QString PlSqlSyntaxHighlighter::PLACEHOLDER =
    QStringLiteral("No source code available or select an object to inspect DDL.");

namespace {

// Compiled once and shared. Comments and strings come before the other alternatives, and a doubled
// quote stays inside its string, so 'it''s' is one token. OTHER leaves out blanks, quotes, minus
// and slash: in "(--x" it takes just the parenthesis, and the comment is still found. Characters
// that no alternative takes remain as gaps, which tokenize turns into plain pieces.
const QRegularExpression &tokenPattern() {
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<COMMENT>--[^\n]*|/\*[\s\S]*?\*/)|(?<STRING>'([^']|'')*')|(?<NUMBER>\b\d+(\.\d+)?\b)|)"
                       R"((?<WORD>\b[a-zA-Z_][a-zA-Z0-9_$%]*\b)|(?<OTHER>[^a-zA-Z0-9_\s'\-/]+))"));
    return pattern;
}

// Case does not matter: "Select" is a keyword and "varchar2" a type. The pattern allows a percent
// sign within a word, so "salary%TYPE" arrives in one piece and is recognised by its ending. Any
// other identifier is Other.
PlSqlSyntaxHighlighter::TokenClass classOfWord(const QString &word) {
    const QString upper = word.toUpper();
    if (PlSqlSyntaxHighlighter::KEYWORDS.contains(upper)) {
        return PlSqlSyntaxHighlighter::TokenClass::Keyword;
    }
    if (PlSqlSyntaxHighlighter::TYPES.contains(upper) || upper.endsWith(QLatin1String("%TYPE")) ||
        upper.endsWith(QLatin1String("%ROWTYPE"))) {
        return PlSqlSyntaxHighlighter::TokenClass::Type;
    }
    return PlSqlSyntaxHighlighter::TokenClass::Other;
}

QFont monoFont(qreal pixelSize) {
    QFont font;
    font.setFamilies(FontRegistry::monoFamilies());
    font.setStyleHint(QFont::Monospace);
    // Pixel sizes are whole numbers, so the 12.5 requested for code becomes 13, while the line
    // numbers stay at 12.
    font.setPixelSize(qRound(pixelSize));
    return font;
}

// The code surface is dark in both themes, so the fixed token colours stay readable; these are its
// default and muted foregrounds.
const QColor CODE_FOREGROUND(0xc9, 0xd1, 0xd9);
const QColor CODE_MUTED(0x6e, 0x76, 0x81);

} // namespace

QStringList PlSqlSyntaxHighlighter::splitLines(const QString &source) {
    // The optional carriage return keeps Windows line ends from leaving a stray character at the
    // end of each line. A carriage return alone does not split.
    static const QRegularExpression lineEnd(QStringLiteral("\r?\n"));
    return source.split(lineEnd);
}

QStringList PlSqlSyntaxHighlighter::lineNumbers(int lineCount) {
    // The width follows the largest number, so all entries are equally long and the code starts in
    // one column. For 20 lines the first entry is two blanks, "1" and a blank; for 1200 lines it
    // has three blanks before the digit.
    const int width = std::max(3, static_cast<int>(QString::number(lineCount).size()));
    QStringList numbers;
    numbers.reserve(lineCount);
    for (int i = 1; i <= lineCount; ++i) {
        numbers.append(QStringLiteral("%1 ").arg(i, width));
    }
    return numbers;
}

// Joined together, the pieces give back the line exactly, apart from the blank that stands for an
// empty one. "x := 'a';" becomes x, a blank, :=, a blank, 'a' and the semicolon, with the two
// blanks as Plain and the string as String.
QList<PlSqlSyntaxHighlighter::Token> PlSqlSyntaxHighlighter::tokenize(const QString &line) {
    if (line.isEmpty()) {
        return {{QStringLiteral(" "), TokenClass::Plain}};
    }
    QList<Token> tokens;
    qsizetype last = 0;
    auto it = tokenPattern().globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // The text between two matches is kept as a plain piece; without it, blanks and lone
        // operators such as a minus would vanish from the view.
        if (match.capturedStart() > last) {
            tokens.append({line.mid(last, match.capturedStart() - last), TokenClass::Plain});
        }
        TokenClass tokenClass = TokenClass::Other;
        // A named group that took no part in the match reports -1 as its start. Exactly one of the
        // five takes part, so the order of these checks is free, and OTHER is covered by the
        // initial value.
        if (match.capturedStart(QStringLiteral("COMMENT")) >= 0) {
            tokenClass = TokenClass::Comment;
        } else if (match.capturedStart(QStringLiteral("STRING")) >= 0) {
            tokenClass = TokenClass::String;
        } else if (match.capturedStart(QStringLiteral("NUMBER")) >= 0) {
            tokenClass = TokenClass::Number;
        } else if (match.capturedStart(QStringLiteral("WORD")) >= 0) {
            tokenClass = classOfWord(match.captured());
        }
        tokens.append({match.captured(), tokenClass});
        last = match.capturedEnd();
    }
    // Covers what follows the last match, and also a line with no match at all: a lone "/" leaves
    // last at 0 and comes out as one plain piece.
    if (last < line.size()) {
        tokens.append({line.mid(last), TokenClass::Plain});
    }
    return tokens;
}

// Plain and Other leave the switch and share the default foreground, so operators and ordinary
// identifiers look like the surrounding text.
QColor PlSqlSyntaxHighlighter::colourOf(TokenClass tokenClass) {
    switch (tokenClass) {
    case TokenClass::Comment:
        return QColor(0x7a, 0xa2, 0xf7);
    case TokenClass::String:
        return QColor(0x9e, 0xce, 0x6a);
    case TokenClass::Number:
        return QColor(0xff, 0x9e, 0x64);
    case TokenClass::Keyword:
        return QColor(0xbb, 0x9a, 0xf7);
    case TokenClass::Type:
        return QColor(0x2a, 0xc3, 0xde);
    case TokenClass::Plain:
    case TokenClass::Other:
        break;
    }
    return CODE_FOREGROUND;
}

QWidget *PlSqlSyntaxHighlighter::createHighlightedCodeNode(const QString &source, QWidget *parent) {
    // A null string and one of blanks or line ends both lead here. The stretches above and below
    // the label centre it vertically.
    if (source.trimmed().isEmpty()) {
        auto *empty = new QWidget(parent);
        empty->setObjectName(QStringLiteral("sourcePlaceholder"));
        auto *column = new QVBoxLayout(empty);
        column->setSpacing(12);
        column->addStretch();
        auto *label = new QLabel(PLACEHOLDER, empty);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        StyleClass::add(label, QStringLiteral("text-muted"));
        column->addWidget(label);
        column->addStretch();
        return empty;
    }

    // One read-only document: each line is a number piece and the line's coloured pieces. Text is inserted
    // piece by piece with a character format, never parsed as markup.
    auto *code = new QTextEdit(parent);
    code->setObjectName(QStringLiteral("sourceCode"));
    code->setReadOnly(true);
    code->setLineWrapMode(QTextEdit::NoWrap);
    // Set after setReadOnly, which changes these flags itself; keyboard selection would be lost in
    // the other order.
    code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    code->setAcceptRichText(false);
    StyleClass::add(code, QStringLiteral("code-surface"));
    code->document()->setDocumentMargin(8);

    const QStringList lines = splitLines(source);
    // Made from the same line count, so both lists share the index i in the loop below.
    const QStringList numbers = lineNumbers(static_cast<int>(lines.size()));
    QTextCharFormat numberFormat;
    numberFormat.setFont(monoFont(12));
    numberFormat.setForeground(CODE_MUTED);
    QTextCursor cursor(code->document());
    // Groups all insertions into one edit, so the document is not updated anew for each piece. It
    // needs the matching endEditBlock after the loop.
    cursor.beginEditBlock();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A new document already holds one empty block, which takes the first line. A break before
        // it would put a blank row on top.
        if (i > 0) {
            cursor.insertBlock();
        }
        // The numbers are ordinary document text, so a selection made by hand includes them; the
        // copy button works from the source instead. Each entry already ends in a blank, which
        // makes the gap to the code two blanks wide.
        cursor.insertText(numbers.at(i) + QLatin1Char(' '), numberFormat);
        for (const Token &token : tokenize(lines.at(i))) {
            // A fresh format for each token keeps bold and italic from running on into the next
            // piece.
            QTextCharFormat format;
            format.setFont(monoFont(12.5));
            if (token.tokenClass != TokenClass::Plain) {
                format.setForeground(colourOf(token.tokenClass));
            } else {
                format.setForeground(CODE_FOREGROUND);
            }
            if (token.tokenClass == TokenClass::Keyword || token.tokenClass == TokenClass::Type) {
                format.setFontWeight(QFont::Bold);
            }
            if (token.tokenClass == TokenClass::Comment) {
                format.setFontItalic(true);
            }
            cursor.insertText(token.text, format);
        }
    }
    cursor.endEditBlock();
    // Moves the widget's own cursor, which is separate from the inserting one, so that the view
    // opens at the first line.
    code->moveCursor(QTextCursor::Start);
    return code;
}

// All parts are children of the returned view and go with it. The title reads type, colon, name,
// for example "VIEW: ORDERS", and is set as plain text because the name comes from outside.
QWidget *PlSqlSyntaxHighlighter::createSourceView(const QString &objectName, const QString &objectType,
                                                  const QString &source, std::function<void()> onRefresh,
                                                  QWidget *parent) {
    auto *view = new QWidget(parent);
    view->setObjectName(QStringLiteral("sourceView"));
    view->setAttribute(Qt::WA_StyledBackground);
    StyleClass::add(view, QStringLiteral("source-view"));
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(view);
    header->setAttribute(Qt::WA_StyledBackground);
    StyleClass::add(header, QStringLiteral("source-header"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    auto *glyph = new GlyphLabel(Icon::Code, 14, header);
    StyleClass::add(glyph, QStringLiteral("text-muted"));
    auto *title = new ElidedLabel(objectType + QStringLiteral(": ") + objectName, header);
    title->setObjectName(QStringLiteral("sourceTitle"));
    title->setTextFormat(Qt::PlainText);
    StyleClass::add(title, {QStringLiteral("text-bold"), QStringLiteral("technical-mono")});
    row->addWidget(glyph);
    row->addWidget(title, 1);
    // Without a callback there is no button, since calling an empty std::function throws. The
    // lambda keeps its own copy of the callback, and nothing here redraws the code after it has
    // run.
    if (onRefresh) {
        auto *refresh = new GlyphButton(Icon::RefreshCw, {}, header);
        TextBinding::text(refresh, QStringLiteral("common.btn.refresh"));
        refresh->setObjectName(QStringLiteral("refreshButton"));
        StyleClass::add(refresh, {QStringLiteral("button-outlined"), QStringLiteral("small")});
        QObject::connect(refresh, &QPushButton::clicked, refresh, [onRefresh] { onRefresh(); });
        row->addWidget(refresh);
    }
    auto *copy = new GlyphButton(Icon::Copy, {}, header);
    TextBinding::text(copy, QStringLiteral("common.btn.copy_ddl"));
    copy->setObjectName(QStringLiteral("copyDdlButton"));
    StyleClass::add(copy, {QStringLiteral("button-outlined"), QStringLiteral("small")});
    // The source is captured by value, so the button works after the caller's string is gone. It
    // copies the original text with its own line ends and without line numbers.
    QObject::connect(copy, &QPushButton::clicked, copy,
                     [source] { QApplication::clipboard()->setText(source.isNull() ? QString() : source); });
    row->addWidget(copy);

    column->addWidget(header);
    column->addWidget(createHighlightedCodeNode(source, view), 1);
    return view;
}

} // namespace palvorenth::ui
