/*
 * Prepares SQL text for PostgreSQL with two independent scans. One turns ? placeholders into
 * numbered $ parameters, copying quoted text and comments unchanged; the other recognises a plain
 * INSERT and extracts the table and column list that a COPY can write to. Neither is a full SQL
 * parser.
 */
#include "db/drivers/postgres/PostgresSql.h"

#include <QRegularExpression>

namespace palvorenth::db {

// Numbers placeholders from left to right and leaves their total in `count`: "a = ? AND b = '?'
// AND c = ?" becomes "a = $1 AND b = '?' AND c = $2" with a count of 2.
QString PostgresSql::convertPlaceholders(const QString &sql, int &count) {
    count = 0;
    QString out;
    out.reserve(sql.size() + 16);
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // Copies from i up to `end` and moves i there, so a skipped region is never scanned for
    // placeholders.
    auto copyUntil = [&](qsizetype end) {
        out += QStringView(sql).mid(i, end - i);
        i = end;
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'')) {
            const bool escapes = i > 0 && (sql[i - 1] == QLatin1Char('E') || sql[i - 1] == QLatin1Char('e'));
            qsizetype j = i + 1;
            while (j < n) {
                if (escapes && sql[j] == QLatin1Char('\\')) {
                    // Steps over the escaped character too, so \' does not end an E'' literal.
                    // This can carry j past the end of the text, hence the qMin below.
                    j += 2;
                    continue;
                }
                if (sql[j] == QLatin1Char('\'')) {
                    if (j + 1 < n && sql[j + 1] == QLatin1Char('\'')) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            copyUntil(qMin(j + 1, n));
        } else if (c == QLatin1Char('"')) {
            // A doubled quote inside an identifier needs no special case: "a""b" is copied as two
            // quoted runs, one right after the other.
            qsizetype j = sql.indexOf(QLatin1Char('"'), i + 1);
            copyUntil(j < 0 ? n : j + 1);
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            copyUntil(j < 0 ? n : j + 1);
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            int depth = 0;
            qsizetype j = i;
            while (j < n) {
                if (sql[j] == QLatin1Char('/') && j + 1 < n && sql[j + 1] == QLatin1Char('*')) {
                    ++depth;
                    j += 2;
                } else if (sql[j] == QLatin1Char('*') && j + 1 < n && sql[j + 1] == QLatin1Char('/')) {
                    j += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++j;
                }
            }
            copyUntil(qMin(j, n));
        } else if (c == QLatin1Char('$') &&
                   (i == 0 || !(sql[i - 1].isLetterOrNumber() || sql[i - 1] == QLatin1Char('_')))) {
            // $tag$ ... $tag$ (a $1 parameter is left as it is)
            qsizetype j = i + 1;
            // For $1 the scan stops at the digit, so only the $ is copied and the digit follows as
            // ordinary text. For $$ the tag is empty and the scan stops at once on the second $.
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_')) && !sql[j].isDigit())
                ++j;
            if (j < n && sql[j] == QLatin1Char('$')) {
                const QString tag = sql.mid(i, j - i + 1);
                const qsizetype end = sql.indexOf(tag, j + 1);
                copyUntil(end < 0 ? n : end + tag.size());
            } else {
                copyUntil(i + 1);
            }
        } else if (c == QLatin1Char('?')) {
            // "??" stays a literal question mark (operators such as ?| are written doubled)
            if (i + 1 < n && sql[i + 1] == QLatin1Char('?')) {
                out += QLatin1Char('?');
                i += 2;
                continue;
            }
            out += QLatin1Char('$') + QString::number(++count);
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Returns the text to put after COPY, or an empty string when the statement does not fit. INSERT
// INTO t (a, "b,c") VALUES (?, ?) gives t (a, "b,c"). A literal or expression among the values, a
// second row, or a trailing clause such as RETURNING prevents a match.
QString PostgresSql::copyTarget(const QString &sql) {
    static const QRegularExpression pattern(
        QStringLiteral(
            "^\\s*INSERT\\s+INTO\\s+((?:\"(?:[^\"]|\"\")+\"|[A-Za-z_][A-Za-z0-9_$]*)"
            "(?:\\s*\\.\\s*(?:\"(?:[^\"]|\"\")+\"|[A-Za-z_][A-Za-z0-9_$]*)){0,2})\\s*"
            "\\(((?:\\s*(?:\"(?:[^\"]|\"\")+\"|[A-Za-z_][A-Za-z0-9_$]*)\\s*,)*"
            "\\s*(?:\"(?:[^\"]|\"\")+\"|[A-Za-z_][A-Za-z0-9_$]*)\\s*)\\)\\s*"
            // COPY writes identity columns as given, which is what OVERRIDING SYSTEM VALUE asks.
            "(?:OVERRIDING\\s+SYSTEM\\s+VALUE\\s+)?VALUES\\s*\\(((?:\\s*\\?\\s*,)*\\s*\\?\\s*)\\)\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(sql);
    if (!m.hasMatch())
        return QString();
    // Count columns outside quotes and compare with the placeholders.
    const QString columns = m.captured(2);
    int columnCount = 1;
    bool quoted = false;
    for (const QChar c : columns) {
        // A doubled quote inside a name toggles twice and so changes nothing. The comma in "b,c"
        // is not counted as a separator.
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(',') && !quoted)
            ++columnCount;
    }
    const int placeholders = static_cast<int>(m.captured(3).count(QLatin1Char('?')));
    if (placeholders != columnCount)
        return QString();
    return m.captured(1) + QStringLiteral(" (") + columns.trimmed() + QLatin1Char(')');
}

} // namespace palvorenth::db
