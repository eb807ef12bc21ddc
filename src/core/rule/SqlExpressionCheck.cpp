/*
 * Walks the text once per reading, character by character, and gives the first problem found or an
 * empty string. A quoted part is skipped whole by an inner loop, so the later tests see only what
 * lies outside quotes. The flavour sets three switches: backslash escapes, E strings and #
 * comments. No state survives a reading, so the order of calls does not matter.
 */
#include "rule/SqlExpressionCheck.h"

namespace palvorenth {

namespace {

bool isIdentifierChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// One reading of the text. backslashEscapes: a backslash inside a quoted literal takes the next character.
QString scan(const QString &sql, bool backslashEscapes, bool escapeStrings, bool hashStartsComment) {
    int depth = 0;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        // A null character past the end keeps the two-character tests from matching on the last
        // one.
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            // Only single-quoted literals take backslash escapes (and MySQL's double-quoted strings, which
            // the same rule covers).
            const bool escapeString = escapeStrings && c == u'\'' && i > 0 &&
                                      (sql[i - 1] == u'E' || sql[i - 1] == u'e') &&
                                      (i == 1 || !isIdentifierChar(sql[i - 2]));
            // The E must stand alone: in nameE'x' it belongs to a name, so the backslash there
            // stays an ordinary character.
            const bool escapes = escapeString || (backslashEscapes && c != u'[' && c != u'`');
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                if (escapes && sql[j] == u'\\') {
                    // A backslash at the very end carries j past n; the loop then ends with the
                    // literal still open.
                    j += 2;
                    continue;
                }
                if (sql[j] == close) {
                    // A doubled closing character stands for itself.
                    if (j + 1 < n && sql[j + 1] == close) {
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                ++j;
            }
            if (!closed) {
                return c == u'\'' ? QStringLiteral("a string literal that is not closed")
                                  : QStringLiteral("a quoted name that is not closed (%1)").arg(c);
            }
            // Lands on the closing character; the loop's own ++i steps past it.
            i = j;
            continue;
        }
        if (c == u';')
            return QStringLiteral("a statement separator (;) outside a literal");
        if (c == u'-' && next == u'-')
            return QStringLiteral("a comment start (--) outside a literal");
        if (c == u'/' && next == u'*')
            return QStringLiteral("a comment start (/*) outside a literal");
        if (c == u'*' && next == u'/')
            return QStringLiteral("a comment end (*/) outside a literal");
        if (c == u'#' && hashStartsComment)
            return QStringLiteral("a comment start (#) outside a literal");
        // A $ inside a name, as in a$b$, starts no quote. $$ and $tag$ are refused, while $1
        // passes because no second $ follows.
        if (c == u'$' && (i == 0 || !isIdentifierChar(sql[i - 1]))) {
            qsizetype j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_'))
                ++j;
            if (j < n && sql[j] == u'$' && (j == i + 1 || !sql[i + 1].isDigit()))
                return QStringLiteral("a dollar quote (%1) outside a literal").arg(sql.mid(i, j - i + 1));
        }
        if (c == u'(')
            ++depth;
        if (c == u')') {
            // Checked at each step, since )( would also end at depth 0.
            if (--depth < 0)
                return QStringLiteral("a closing parenthesis without its opening one");
        }
    }
    if (depth > 0)
        return QStringLiteral("an opening parenthesis that is not closed");
    return QString();
}

} // namespace

QString SqlExpressionCheck::problemIn(const QString &sql, Flavour flavour) {
    switch (flavour) {
    case Flavour::STANDARD:
        return scan(sql, false, false, false);
    case Flavour::POSTGRESQL:
        return scan(sql, false, true, false);
    case Flavour::MYSQL: {
        // 'a\' is closed in the plain reading but open once the backslash takes the quote, so only
        // the second reading refuses it.
        const QString plain = scan(sql, false, false, true);
        return plain.isEmpty() ? scan(sql, true, false, true) : plain;
    }
    }
    return QString();
}

} // namespace palvorenth
