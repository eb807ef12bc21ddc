/*
 * Builds an HTML fragment from verification results and splices it into a finished report.
 * Rendering walks the tables, then the objects, appending one row each to a growing string; small
 * helpers make the key lists and result badges. No state is kept between calls, so the fragment
 * can be rendered at one point and inserted at another.
 */
#include "engine/verify/VerificationHtmlSection.h"

#include "engine/ErrorReportGenerator.h"

namespace palvorenth {

namespace {

using Outcome = TableVerification::Outcome;

QString escaped(const QString &text) {
    return ErrorReportGenerator::escapeHtml(text);
}

// One line of listed keys, or nothing for a count of zero, so the caller can join all three kinds
// without testing them. The count is the full number found, while listed may hold fewer keys.
QString keys(const QString &kind, const QList<QStringList> &listed, qint64 count) {
    if (count == 0)
        return QString();
    QStringList shown;
    for (const QStringList &key : listed.mid(0, VerificationHtmlSection::KEYS_SHOWN)) {
        // A composite key is joined and put in parentheses before escaping, so (1, 2) reads as one
        // key of two columns and not as two keys.
        shown.append(escaped(key.size() == 1 ? key.first()
                                             : QLatin1Char('(') + key.join(QStringLiteral(", ")) + QLatin1Char(')')));
    }
    // The key text goes in with the last arg(), because an earlier insertion holding something
    // like %3 would be taken for a placeholder by the next call.
    QString text =
        QStringLiteral("<div><strong>%1</strong> (%2): %3").arg(kind).arg(count).arg(shown.join(QStringLiteral(", ")));
    // With a count of 50 and 20 keys shown the line ends in an ellipsis; with 20 of 20 it does
    // not.
    if (count > shown.size())
        text += QStringLiteral(" &hellip;");
    return text + QStringLiteral("</div>");
}

// The text is inserted without escaping, so pass fixed labels such as outcome names, not database
// text.
QString badge(const QString &text, bool good) {
    return QStringLiteral("<span class=\"badge %1\">%2</span>")
        .arg(good ? QStringLiteral("badge-accent") : QStringLiteral("badge-danger"), text);
}

} // namespace

QString VerificationHtmlSection::render(const QList<TableVerification> &tables,
                                        const QList<ObjectVerification> &objects) {
    QString html = QStringLiteral("<h2>Verification</h2>\n<table>\n<thead><tr><th>Table</th><th>Result</th>"
                                  "<th>Source rows</th><th>Target rows</th><th>Details</th></tr></thead>\n<tbody>\n");
    for (const TableVerification &t : tables) {
        QString details;
        if (t.outcome == Outcome::ERROR) {
            details = QStringLiteral("<div class=\"error-text\">%1</div>")
                          .arg(escaped(t.errorSide.isEmpty() ? t.error : t.errorSide + QStringLiteral(": ") + t.error));
        } else if (t.outcome == Outcome::DIFFERS && t.isKeyed()) {
            details = keys(QStringLiteral("Missing"), t.missingKeys, t.missing) +
                      keys(QStringLiteral("Extra"), t.extraKeys, t.extra) +
                      keys(QStringLiteral("Different"), t.differentKeys, t.different);
        }
        // Appended for equal tables too, since a match without a key rests on the count and
        // checksum alone.
        if (!t.isKeyed() && t.outcome != Outcome::ERROR) {
            details += QStringLiteral("<div class=\"muted\">No key: count and checksum only</div>");
        }
        html += QStringLiteral("<tr><td><strong>%1</strong></td><td>%2</td><td>%3</td><td>%4</td><td>%5</td></tr>\n")
                    .arg(escaped(t.tableName),
                         badge(TableVerification::outcomeName(t.outcome), t.outcome == Outcome::EQUAL))
                    .arg(t.sourceRows)
                    .arg(t.targetRows)
                    .arg(details);
    }
    html += QStringLiteral("</tbody>\n</table>\n");
    if (!objects.isEmpty()) {
        html +=
            QStringLiteral("<table>\n<thead><tr><th>Object</th><th>Kind</th><th>Result</th></tr></thead>\n<tbody>\n");
        for (const ObjectVerification &o : objects) {
            const bool equal = o.outcome == ObjectVerification::Outcome::EQUAL;
            QString result = badge(ObjectVerification::outcomeName(o.outcome), equal);
            if (!o.error.isEmpty())
                result += QStringLiteral("<div class=\"error-text\">%1</div>").arg(escaped(o.error));
            html += QStringLiteral("<tr><td><strong>%1</strong></td><td>%2</td><td>%3</td></tr>\n")
                        .arg(escaped(o.name), escaped(o.kind), result);
        }
        html += QStringLiteral("</tbody>\n</table>\n");
    }
    return html;
}

QString VerificationHtmlSection::insertInto(const QString &reportHtml, const QString &section) {
    QString html = reportHtml;
    // The search omits the closing bracket so that a footer with attributes matches, and takes the
    // last occurrence so that similar text earlier in the report is passed over.
    qsizetype at = html.lastIndexOf(QStringLiteral("<footer"));
    if (at < 0)
        at = html.lastIndexOf(QStringLiteral("</body>"));
    // With neither marker present the section is appended, so it is not lost.
    if (at < 0)
        return html + section;
    html.insert(at, section);
    return html;
}

} // namespace palvorenth
