/*
 * Tidies DDL text for display and cuts it down to one statement that can be executed.
 * cleanForExecution trims the text, drops what trailingAlterStart finds at and after the first
 * matching ALTER statement, then lets isPlSql decide how terminators are treated: procedural text
 * ends with a semicolon, other text loses it. cleanDdl takes the separate path through
 * cleanWhitespace and leaves statements and terminators alone. Both paths rely on trimText. The
 * methods work on their arguments and the constant patterns, so calls do not affect each other.
 */
#include "database/common/cleaner/BaseDdlCleaner.h"

namespace palvorenth {

const QRegularExpression
    BaseDdlCleaner::MATERIALIZED_VIEW_PATTERN(QStringLiteral("(?i)\\bCREATE\\s+MATERIALIZED\\s+VIEW\\b"));
// BEGIN or DECLARE alone is enough, so an anonymous block counts as procedural without a CREATE.
// The word boundaries keep a name such as BEGIN_DATE from matching, because the underscore is a
// word character.
const QRegularExpression BaseDdlCleaner::PLSQL_OBJECT_PATTERN(QStringLiteral(
    "(?is)\\b(?:CREATE\\s+(?:OR\\s+REPLACE\\s+)?(?:TRIGGER|PROCEDURE|FUNCTION|PACKAGE|TYPE)|BEGIN|DECLARE)\\b"));
// The statement itself; the blanks and the "/" line before it are taken by trailingAlterStart, which
// walks back from the match instead of letting the engine retry a leading \s* at every position.
const QRegularExpression BaseDdlCleaner::TRAILING_ALTER_STATEMENT(
    QStringLiteral("(?i)\\bALTER\\s++(?:TRIGGER|VIEW|PROCEDURE|FUNCTION|PACKAGE)\\s"));

namespace {

// What \s matches: ASCII white space.
bool isPatternSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r';
}

// Wider than isPatternSpace: code points up to 0x20, NUL and other control characters included,
// plus Unicode spaces.
bool isTrimmable(QChar c) {
    return c.unicode() <= 0x20 || c.isSpace();
}

bool endsWithSlashNotComment(const QString &text) {
    return text.endsWith(QLatin1Char('/')) && !text.endsWith(QLatin1String("*/"));
}

} // namespace

QString BaseDdlCleaner::trimText(const QString &text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmable(text[begin])) {
        ++begin;
    }
    while (end > begin && isTrimmable(text[end - 1])) {
        --end;
    }
    return text.mid(begin, end - begin);
}

QString BaseDdlCleaner::cleanWhitespace(const QString &text) {
    if (text.isNull()) {
        return QStringLiteral("");
    }
    // Done by hand rather than with "(?m)[ \t]+$" and "\n{3,}": same result, linear on any input.
    QString result;
    // The result is never longer than the input, so one reservation is enough.
    result.reserve(text.size());
    qsizetype pendingBlanks = 0; // blanks and tabs seen but not yet written
    qsizetype lineFeeds = 0;     // consecutive line feeds seen but not yet written
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            ++pendingBlanks;
            continue;
        }
        if (c == QLatin1Char('\n')) {
            // Line feeds are not reset by blanks, so a line holding only blanks counts as empty:
            // "a\n \n \nb" has three line feeds in a row and becomes "a\n\nb".
            pendingBlanks = 0; // trailing blanks of the line
            ++lineFeeds;
            continue;
        }
        if (lineFeeds > 0) {
            result += QString(std::min<qsizetype>(lineFeeds, 2), QLatin1Char('\n'));
            lineFeeds = 0;
        }
        if (pendingBlanks > 0) {
            // The pending blanks are the characters directly before i, since a line feed would
            // have cleared them. Copying them from the source keeps indentation and the mix of
            // blanks and tabs.
            result += QStringView(text).mid(i - pendingBlanks, pendingBlanks);
            pendingBlanks = 0;
        }
        result += c;
    }
    if (lineFeeds > 0) {
        result += QString(std::min<qsizetype>(lineFeeds, 2), QLatin1Char('\n'));
    }
    return trimText(result);
}

QString BaseDdlCleaner::cleanDdl(const QString &ddl) const {
    // Returning the argument itself keeps a null text null, whereas cleanWhitespace would turn it
    // into an empty one.
    if (ddl.trimmed().isEmpty()) {
        return ddl;
    }
    return cleanWhitespace(ddl);
}

qsizetype BaseDdlCleaner::trailingAlterStart(const QString &text) {
    const QRegularExpressionMatch match = TRAILING_ALTER_STATEMENT.match(text);
    if (!match.hasMatch()) {
        return -1;
    }
    // For "END;\n/\nALTER TRIGGER T ENABLE" the match starts at 7, skipping the line feed gives 6,
    // the "/" is at 5, and skipping the line feed before it gives 4, so the caller keeps "END;".
    qsizetype start = match.capturedStart();
    const auto skipSpaceBack = [&text](qsizetype position) {
        while (position > 0 && isPatternSpace(text[position - 1])) {
            --position;
        }
        return position;
    };
    start = skipSpaceBack(start);
    if (start > 0 && text[start - 1] == QLatin1Char('/')) {
        start = skipSpaceBack(start - 1);
    }
    return start;
}

QString BaseDdlCleaner::cleanForExecution(const QString &ddl, const QString &objectType) const {
    if (ddl.isNull()) {
        return QStringLiteral("");
    }
    QString text = trimText(ddl);
    // This must come before the terminator handling, which looks only at the end of the text: with
    // the ALTER still there, the object's own ";" and "/" would not be found.
    const qsizetype alterStart = trailingAlterStart(text);
    if (alterStart >= 0) {
        text = trimText(text.left(alterStart));
    }
    if (isPlSql(text, objectType)) {
        while (endsWithSlashNotComment(text)) {
            text = trimText(text.chopped(1));
        }
        // A lone ";" is no statement: text that was only terminators stays empty.
        if (!text.isEmpty() && !text.endsWith(QLatin1Char(';'))) {
            text += QLatin1Char(';');
        }
    } else {
        // Terminators can be stacked and separated by white space, so each round removes one and
        // trims again: "SELECT 1 FROM DUAL;\n/" loses the "/", then the line feed, then the ";".
        // Each round shortens the text, so the loop ends.
        while (text.endsWith(QLatin1Char(';')) || endsWithSlashNotComment(text)) {
            text = trimText(text.chopped(1));
        }
    }
    return text;
}

bool BaseDdlCleaner::isMaterializedView(const QString &ddl) const {
    return !ddl.isNull() && MATERIALIZED_VIEW_PATTERN.match(ddl).hasMatch();
}

bool BaseDdlCleaner::isPlSql(const QString &ddl, const QString &objectType) const {
    // The type is tested first and by substring, so "PROCEDURE" matches PROC and "PACKAGE BODY"
    // matches PACKAGE, even when the DDL is null. A type without such a word does not settle the
    // answer; the text is then searched.
    if (!objectType.isNull()) {
        const QString type = objectType.trimmed().toUpper();
        for (const char *word : {"TRIGGER", "PROC", "FUNC", "PACKAGE", "ROUTINE", "TYPE", "JAVA"}) {
            if (type.contains(QLatin1String(word))) {
                return true;
            }
        }
    }
    return !ddl.isNull() && PLSQL_OBJECT_PATTERN.match(ddl).hasMatch();
}

// The source must not be empty, because the bare pass would then look for a lone dot. With source
// HR and target APP in double quotes, "HR".EMP becomes "APP".EMP and HR.EMP becomes APP.EMP; with
// an empty target both become EMP.
QString BaseDdlCleaner::replaceSchemaPrefixes(QString ddl, const QString &source, const QString &target, QChar open,
                                              QChar close) {
    const auto quoted = [open, close](const QString &name) {
        QString escaped = name;
        escaped.replace(close, QString(2, close));
        return open + escaped + close + QLatin1Char('.');
    };
    ddl.replace(quoted(source), target.isEmpty() ? QString() : quoted(target), Qt::CaseSensitive);
    ddl.replace(source + QLatin1Char('.'), target.isEmpty() ? QString() : target + QLatin1Char('.'), Qt::CaseSensitive);
    return ddl;
}

QString BaseDdlCleaner::removeAll(const QString &text, const QRegularExpression &pattern) {
    return replaceEach(text, pattern, [](const QRegularExpressionMatch &) { return QString(); });
}

} // namespace palvorenth
