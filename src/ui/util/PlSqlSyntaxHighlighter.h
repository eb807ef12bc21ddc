#pragma once

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace palvorenth::ui {

// The read-only source view of a table, view or routine definition: numbered lines, coloured tokens,
// a Copy DDL button and an optional Refresh button. Lines are coloured one by one, so a block comment or
// a string is coloured only where it opens and closes on the same line.
class PlSqlSyntaxHighlighter {
public:
    enum class TokenClass { Plain, Comment, String, Number, Keyword, Type, Other };

    struct Token {
        QString text;
        TokenClass tokenClass;
        bool operator==(const Token &) const = default;
    };

    static const QSet<QString> KEYWORDS;
    static const QSet<QString> TYPES;
    static const QString PLACEHOLDER;

    static QWidget *createSourceView(const QString &objectName, const QString &objectType, const QString &source,
                                     std::function<void()> onRefresh = {}, QWidget *parent = nullptr);
    // The numbered, coloured code area alone; a placeholder for a blank or absent source.
    static QWidget *createHighlightedCodeNode(const QString &source, QWidget *parent = nullptr);

    // The source's lines, split at each line end, empty lines kept (a final line end gives an empty line).
    static QStringList splitLines(const QString &source);
    // The line numbers as printed: right-aligned in max(3, digits of the count) places and one blank.
    static QStringList lineNumbers(int lineCount);
    // One line's pieces; an empty line gives one blank plain piece.
    static QList<Token> tokenize(const QString &line);
    static QColor colourOf(TokenClass tokenClass);
};

} // namespace palvorenth::ui
