#pragma once

#include "database/common/cleaner/DatabaseDdlCleaner.h"

#include <QRegularExpression>

namespace palvorenth {

// What the engine cleaners share: whitespace cleaning, statement terminators, the procedural and
// materialized-view tests, and the literal schema-prefix rewrite in the engine's quotes.
class BaseDdlCleaner : public DatabaseDdlCleaner {
public:
    static const QRegularExpression MATERIALIZED_VIEW_PATTERN;
    static const QRegularExpression PLSQL_OBJECT_PATTERN;
    static const QRegularExpression TRAILING_ALTER_STATEMENT;

    // Null or blank DDL unchanged, otherwise whitespace cleaning.
    QString cleanDdl(const QString &ddl) const override;
    QString cleanForExecution(const QString &ddl, const QString &objectType) const override;
    bool isMaterializedView(const QString &ddl) const override;
    bool isPlSql(const QString &ddl, const QString &objectType) const override;

    // Trailing blanks and tabs removed from every line, runs of three or more line feeds collapsed to
    // two, the whole trimmed. Null gives the empty string.
    static QString cleanWhitespace(const QString &text);
    // Leading and trailing white space and control characters removed.
    static QString trimText(const QString &text);
    // Where the first trailing ALTER TRIGGER/VIEW/PROCEDURE/FUNCTION/PACKAGE statement starts, together
    // with a "/" line before it; -1 when there is none.
    static qsizetype trailingAlterStart(const QString &text);

protected:
    // The literal rewrite of "quoted S." and "bare S." prefixes, in that order. Quote characters inside
    // the schemas are doubled in the quoted forms, as the engine writes them.
    static QString replaceSchemaPrefixes(QString ddl, const QString &source, const QString &target, QChar open,
                                         QChar close);
    // Replaces every match of the pattern with the text built from it, left to right.
    template <typename Build>
    static QString replaceEach(const QString &text, const QRegularExpression &pattern, Build build) {
        QString result;
        qsizetype last = 0;
        auto matches = pattern.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            result += QStringView(text).mid(last, match.capturedStart() - last);
            result += build(match);
            last = match.capturedEnd();
        }
        result += QStringView(text).mid(last);
        return result;
    }
    // Replaces the first match only; unchanged when there is none.
    template <typename Build>
    static QString replaceFirst(const QString &text, const QRegularExpression &pattern, Build build) {
        const QRegularExpressionMatch match = pattern.match(text);
        if (!match.hasMatch()) {
            return text;
        }
        return text.left(match.capturedStart()) + build(match) + text.mid(match.capturedEnd());
    }
    static QString removeAll(const QString &text, const QRegularExpression &pattern);
};

} // namespace palvorenth
