/*
 * Builds the error report of a copy run as text, once as an HTML page and once as Markdown, from
 * the same ReportData. Both generators append their sections to one string from top to bottom and
 * return it; saving it is left to the caller. Sections for optional data are left out when that
 * data is absent, while the table of failures is always there, with a placeholder row when nothing
 * failed. In the HTML page each failed statement sits in a hidden element, and one shared dialog
 * at the end of the page shows whichever the reader opens. Besides ReportData, the result depends
 * on the clock, the default locale and the file system.
 */
#include "engine/ErrorReportGenerator.h"

#include "Version.h"
#include "model/ConflictMode.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

namespace palvorenth {

namespace {

// Local time without a zone, read at the moment of the call, so the date in a report is when it
// was generated and not when the run ended.
QString nowText() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Digits are grouped by the default locale, so 1234567 becomes 1,234,567 under an English one. The
// row counts go through here; counts of tables and failures are printed without grouping.
QString grouped(qint64 value) {
    return QLocale().toString(value);
}

// The class names are tied to the markup built further down, so a rename has to be made in both
// places. The dialog's overlay stays at display: none until the script adds the class active. The
// error-text class keeps line breaks (pre-wrap) and breaks long words, so a long database message
// stays readable within its cell.
const char *const STYLE = R"CSS(
:root { --bg: #0d1117; --card: #161b22; --border: #30363d; --text: #c9d1d9; --muted: #8b949e;
        --danger: #f85149; --warning: #d29922; --success: #3fb950; --accent: #58a6ff; --code: #1f242c; }
* { box-sizing: border-box; }
body { margin: 0; background: var(--bg); color: var(--text);
       font-family: -apple-system, "Segoe UI", "Noto Sans Thai", Tahoma, sans-serif; line-height: 1.5; }
.container { max-width: 1080px; margin: 0 auto; padding: 32px 20px; }
h1 { font-size: 24px; margin: 0 0 6px; }
.muted { color: var(--muted); }
.badge { display: inline-block; font-size: 11px; font-weight: 600; text-transform: uppercase; letter-spacing: .04em;
         padding: 2px 8px; border-radius: 10px; border: 1px solid; vertical-align: middle; }
.badge-danger { color: var(--danger); border-color: var(--danger); background: rgba(248, 81, 73, .12); }
.badge-warning { color: var(--warning); border-color: var(--warning); background: rgba(210, 153, 34, .12); }
.badge-accent { color: var(--accent); border-color: var(--accent); background: rgba(88, 166, 255, .12); }
.grid { display: grid; grid-template-columns: repeat(auto-fit, minmax(200px, 1fr)); gap: 14px; margin: 24px 0; }
.card { background: var(--card); border: 1px solid var(--border); border-radius: 8px; padding: 16px; }
.card .label { font-size: 12px; color: var(--muted); text-transform: uppercase; }
.card .value { font-size: 26px; font-weight: 600; margin-top: 4px; }
.danger { color: var(--danger); } .success { color: var(--success); }
.rerun { border: 1px solid var(--accent); border-radius: 8px; background: var(--card); padding: 14px 18px; margin-bottom: 24px; }
.rerun h3 { margin: 0 0 6px; }
code { background: var(--code); padding: 2px 6px; border-radius: 4px; font-family: ui-monospace, Menlo, Consolas, monospace; }
table { width: 100%; border-collapse: collapse; background: var(--card); border: 1px solid var(--border); }
th { background: #0b0f14; text-align: left; font-size: 12px; color: var(--muted); padding: 10px; }
td { padding: 10px; border-top: 1px solid var(--border); vertical-align: top; }
.error-text { color: var(--danger); font-family: ui-monospace, Menlo, Consolas, monospace; font-size: 13px;
              white-space: pre-wrap; word-break: break-word; }
.sql-btn { margin-top: 8px; background: transparent; color: var(--accent); border: 1px solid var(--accent);
           border-radius: 6px; padding: 4px 10px; cursor: pointer; font-size: 12px; }
.sql-btn:hover { background: rgba(88, 166, 255, .12); }
.center { text-align: center; }
footer { margin-top: 28px; font-size: 12px; }
.modal-overlay { display: none; position: fixed; inset: 0; background: rgba(1, 4, 9, .75); backdrop-filter: blur(4px);
                 align-items: center; justify-content: center; z-index: 10; }
.modal-overlay.active { display: flex; }
.modal { background: var(--card); border: 1px solid var(--border); border-radius: 10px; width: 92%; max-width: 820px;
         max-height: 85vh; display: flex; flex-direction: column; animation: zoomIn .18s ease-out; }
@keyframes zoomIn { from { transform: scale(.94); opacity: 0; } to { transform: scale(1); opacity: 1; } }
.modal-header, .modal-footer { display: flex; align-items: center; justify-content: space-between; padding: 12px 16px; }
.modal-header { border-bottom: 1px solid var(--border); }
.modal-footer { border-top: 1px solid var(--border); justify-content: flex-end; gap: 8px; }
.modal-body { padding: 16px; overflow: auto; }
#modalSqlText { margin: 0; color: #a5d6ff; font-family: ui-monospace, Menlo, Consolas, monospace; font-size: 13px;
                white-space: pre-wrap; word-break: break-word; max-height: 480px; overflow: auto; }
.close-x { background: none; border: none; color: var(--muted); font-size: 22px; cursor: pointer; }
.btn { border-radius: 6px; padding: 6px 14px; cursor: pointer; border: 1px solid var(--border); background: var(--code); color: var(--text); }
.btn-primary { background: var(--accent); border-color: var(--accent); color: #0d1117; font-weight: 600; }
)CSS";

// The failure's button passes a title and the id of its hidden pre element. The statement moves
// from there to the dialog through textContent on both sides, so SQL such as a < b is shown as
// text and never parsed as markup. A missing id leaves the dialog closed. A click inside the
// dialog also reaches the overlay's handler, which is why it closes only when the target is the
// overlay itself. Closing gives the page its scrolling back, and doing it when nothing is open
// changes nothing.
const char *const SCRIPT = R"JS(
function openSqlModal(title, preId) {
  var source = document.getElementById(preId);
  if (!source) { return; }
  document.getElementById('modalTitle').textContent = title;
  document.getElementById('modalSqlText').textContent = source.textContent;
  document.getElementById('sqlModal').classList.add('active');
  document.body.style.overflow = 'hidden';
}
function closeSqlModal() {
  document.getElementById('sqlModal').classList.remove('active');
  document.body.style.overflow = '';
}
function handleBackdropClick(e) {
  if (e.target === document.getElementById('sqlModal')) { closeSqlModal(); }
}
function copySqlToClipboard() {
  var text = document.getElementById('modalSqlText').textContent;
  var button = document.getElementById('copyBtn');
  navigator.clipboard.writeText(text).then(function () {
    var previous = button.innerHTML;
    button.textContent = '✓ Copied!';
    setTimeout(function () { button.innerHTML = previous; }, 2000);
  });
}
document.addEventListener('keydown', function (e) { if (e.key === 'Escape') { closeSqlModal(); } });
)JS";

// Returns the table body for the failures, one row of five cells each, matching the five headings
// written by generateHtmlReport. An empty list gives a single row spanning all five columns, so a
// change in the number of columns must also reach that colspan.
QString failureRows(const QList<FailedObjectEntry> &failures) {
    if (failures.isEmpty()) {
        return QStringLiteral("<tr><td colspan=\"5\" class=\"center muted\">No errors recorded.</td></tr>\n");
    }
    QString rows;
    for (qsizetype i = 0; i < failures.size(); ++i) {
        const FailedObjectEntry &f = failures[i];
        // Counted from one; it serves both as the row's number and as the suffix that makes the id
        // of the hidden SQL element unique in the page.
        const QString position = QString::number(i + 1);
        // From here on details holds finished markup. Each text is escaped as it is added, and the
        // whole must not be escaped again when it goes into the row, or the tags would show as
        // text.
        QString details = QStringLiteral("<div class=\"error-text\">%1</div>")
                              .arg(ErrorReportGenerator::escapeHtml(f.getErrorMessage()));
        if (!f.locationText().isEmpty()) {
            details +=
                QStringLiteral("<div class=\"muted\">%1</div>").arg(ErrorReportGenerator::escapeHtml(f.locationText()));
        }
        // A statement of nothing but white space counts as none: the row then gets no button and
        // no hidden element.
        if (!f.getFailedSql().trimmed().isEmpty()) {
            const QString preId = QStringLiteral("sql-data-") + position;
            // The title sits in a script string inside an HTML attribute, and the browser undoes
            // the HTML layer first. So the script escape is applied first and the HTML escape
            // last. O'Neil becomes O\'Neil, then O\&#39;Neil; the browser turns that back into
            // O\'Neil and the script reads O'Neil. In the other order the decoded quote would end
            // the string early.
            const QString title = ErrorReportGenerator::escapeHtml(
                ErrorReportGenerator::escapeScriptString(f.getObjectType() + QStringLiteral(": ") + f.getObjectName()));
            // The marker %2 stands twice, so the button's argument and the id of the pre element
            // are filled with the same value.
            details += QStringLiteral(
                           "<button class=\"sql-btn\" onclick=\"openSqlModal('%1', '%2')\">🔍 View Failed SQL</button>"
                           "<pre id=\"%2\" hidden>%3</pre>")
                           .arg(title, preId, ErrorReportGenerator::escapeHtml(f.getFailedSql()));
        }
        // All five values go into one arg call, which fills the markers in a single pass. An error
        // text or name that itself contains %1 or %5 is kept as it is; with chained calls a later
        // value could be put inside an earlier one.
        rows += QStringLiteral("<tr><td class=\"muted\">%1</td><td><strong>%2</strong></td>"
                               "<td><span class=\"badge badge-accent\">%3</span></td>"
                               "<td><span class=\"badge badge-warning\">%4</span></td><td>%5</td></tr>\n")
                    .arg(position, ErrorReportGenerator::escapeHtml(f.getObjectName()),
                         ErrorReportGenerator::escapeHtml(f.getObjectType()),
                         ErrorReportGenerator::escapeHtml(f.getPhase()), details);
    }
    return rows;
}

} // namespace

// The ampersand has to be replaced first, since the other replacements bring in ampersands of
// their own: done last, it would turn &lt; into &amp;lt;. So a<b&c gives a&lt;b&amp;c. Both kinds
// of quote are covered, which makes the result usable in attribute values as well as between tags.
// A null text comes back as an empty one that is not null. Text that is already escaped would be
// escaped a second time.
QString ErrorReportGenerator::escapeHtml(const QString &text) {
    QString out = text.isNull() ? QString(QLatin1String("")) : text;
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    out.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    out.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return out;
}

// The backslash goes first, or the backslashes added for quotes and line breaks would be doubled.
// A line break becomes the two characters \n, because a quoted script string may not run over a
// line end, and carriage returns are dropped, so a Windows line end gives one \n. The result still
// needs escapeHtml when it is placed in an attribute.
QString ErrorReportGenerator::escapeScriptString(const QString &text) {
    QString out = text.isNull() ? QString(QLatin1String("")) : text;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    out.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    out.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    out.remove(QLatin1Char('\r'));
    return out;
}

// A negative number of seconds counts as zero. The width of two is a minimum, so hours can grow:
// 3725 gives 01:02:05 and 360000 gives 100:00:00. Chaining arg is harmless here because the values
// put in are only digits.
QString ErrorReportGenerator::formatDuration(qint64 seconds) {
    const qint64 safe = std::max<qint64>(0, seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(safe / 3600, 2, 10, QLatin1Char('0'))
        .arg((safe / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(safe % 60, 2, 10, QLatin1Char('0'));
}

// Assembles the page in reading order: head and style, figures, notices, the tables, then the
// dialog and its script. Texts taken from the data pass through escapeHtml on their way in, and a
// new field has to do the same.
QString ErrorReportGenerator::generateHtmlReport(const ReportData &data) {
    QString html;
    html += QStringLiteral("<!DOCTYPE html>\n<html lang=\"th\">\n<head>\n<meta charset=\"UTF-8\">\n"
                           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n"
                           "<title>Palvorenth - Error Summary Report</title>\n<style>");
    // The style is appended and not passed through arg, so its percent signs are left alone.
    html += QString::fromUtf8(STYLE);
    html += QStringLiteral("</style>\n</head>\n<body>\n<div class=\"container\">\n");
    // The badge shows failureCount, not the length of the failures list. Nothing here compares the
    // two, so the caller has to keep them in step. A single arg call is used so that a profile
    // name containing %3 is not replaced by the date.
    html += QStringLiteral(
                "<h1>Palvorenth Replication Error Summary <span class=\"badge badge-danger\">%1 Issues</span></h1>\n"
                "<div class=\"muted\">Profile: <strong>%2</strong> | Date: %3</div>\n")
                .arg(QString::number(data.failureCount), escapeHtml(data.profileName), nowText());
    // Only a null duration is shown as a dash; one that is empty but not null leaves the card
    // blank.
    html +=
        QStringLiteral(
            "<div class=\"grid\">\n"
            "<div class=\"card\"><div class=\"label\">Total Tables</div><div class=\"value\">%1</div></div>\n"
            "<div class=\"card\"><div class=\"label\">Failed Objects / Tables</div><div class=\"value "
            "danger\">%2</div></div>\n"
            "<div class=\"card\"><div class=\"label\">Copied Rows</div><div class=\"value success\">%3</div></div>\n"
            "<div class=\"card\"><div class=\"label\">Duration</div><div class=\"value\">%4</div></div>\n"
            "</div>\n")
            .arg(QString::number(data.totalTables), QString::number(data.failureCount), grouped(data.copiedRows),
                 data.duration.isNull() ? QStringLiteral("-") : escapeHtml(data.duration));
    if (data.outcome) {
        // How the run ended and what became of its tables, as the console, the ending step and the command
        // line's summary show it.
        const CopyRunOutcome &o = *data.outcome;
        // The done card reads as done / total, for example 8 / 10. The failed card puts the tables
        // refused before any data in brackets, so 2 (1) means two failed and one refused before
        // data.
        html += QStringLiteral("<div class=\"grid\" id=\"runFigures\">\n"
                               "<div class=\"card\"><div class=\"label\">Outcome</div><div class=\"value\" "
                               "id=\"figOutcome\">%1</div></div>\n"
                               "<div class=\"card\"><div class=\"label\">Tables Done</div><div class=\"value success\" "
                               "id=\"figTablesDone\">%2 / %3</div></div>\n"
                               "<div class=\"card\"><div class=\"label\">Tables Failed (Before Any Data)</div><div "
                               "class=\"value danger\" id=\"figTablesFailed\">%4 (%5)</div></div>\n"
                               "<div class=\"card\"><div class=\"label\">Tables Not Finished</div><div class=\"value\" "
                               "id=\"figTablesNotFinished\">%6</div></div>\n"
                               "<div class=\"card\"><div class=\"label\">Rows Refused</div><div class=\"value\" "
                               "id=\"figRowsRefused\">%7</div></div>\n"
                               "</div>\n")
                    .arg(escapeHtml(CopyRunOutcome::kindText(o.kind)), QString::number(o.tablesDone),
                         QString::number(o.tablesTotal), QString::number(o.tablesFailed),
                         QString::number(o.tablesRefusedBeforeData), QString::number(o.tablesNotFinished),
                         grouped(o.rowsRefused));
        if (!o.sourceSnapshot.isEmpty())
            html += QStringLiteral("<div class=\"muted\" id=\"sourceSnapshot\">Source reads: %1</div>\n")
                        .arg(escapeHtml(o.sourceSnapshot));
    }
    // The name alone decides here, without a look at the disk, while the Markdown report also asks
    // that the file exist. Markers are filled by number and not by position: the path is the first
    // argument although the mode, %2, comes earlier in the text.
    if (!data.rerunProfileFile.isNull()) {
        // The mode under the name the wizard shows for it, the one the rerun profile really holds.
        html += QStringLiteral("<div class=\"rerun\"><h3>🔄 Auto-Generated Rerun Profile Ready</h3>\n"
                               "<p>A dedicated profile has been configured with mode <code>%2</code> for "
                               "immediate rerun of all failed/unfinished tables:</p>\n<code>%1</code></div>\n")
                    .arg(escapeHtml(QFileInfo(data.rerunProfileFile).absoluteFilePath()),
                         escapeHtml(ConflictMode(ConflictMode::TRUNCATE_ONLY).getDescription()));
    }
    // A relative path is resolved against the current directory, so the reader can find the script
    // wherever the report is opened.
    if (!data.recoveryScriptFile.isEmpty()) {
        html +=
            QStringLiteral("<div class=\"rerun\"><h3>⚠ Target Not Restored</h3>\n"
                           "<p>Some triggers or constraints of the target are still switched off. This script puts "
                           "them back as they were before the run; run it on the target:</p>\n<code>%1</code></div>\n")
                .arg(escapeHtml(QFileInfo(data.recoveryScriptFile).absoluteFilePath()));
    }
    html += QStringLiteral(
        "<h2>Failed Objects &amp; Tables Details</h2>\n<table>\n<thead><tr><th>#</th><th>Object Name</th>"
        "<th>Type</th><th>Phase</th><th>Error Details</th></tr></thead>\n<tbody>\n");
    // There is always at least one row, so this table needs no check for an empty list, unlike the
    // two that follow.
    html += failureRows(data.failures);
    html += QStringLiteral("</tbody>\n</table>\n");
    // Heading and table appear only when there is something to list. These entries are not added
    // to the failure count shown at the top.
    if (!data.foreignKeyOrphans.isEmpty()) {
        html += QStringLiteral("<h2>Foreign Keys With Orphan Rows</h2>\n<table>\n<thead><tr><th>Constraint</th>"
                               "<th>Child Table</th><th>Orphan Rows</th></tr></thead>\n<tbody>\n");
        for (const ForeignKeyOrphans &o : data.foreignKeyOrphans) {
            html += QStringLiteral("<tr><td><strong>%1</strong></td><td>%2</td><td><span class=\"badge "
                                   "badge-warning\">%3</span></td></tr>\n")
                        .arg(escapeHtml(o.constraintName), escapeHtml(o.childTable), grouped(o.count));
        }
        html += QStringLiteral("</tbody>\n</table>\n");
    }
    if (!data.constraintsNotRevalidated.isEmpty()) {
        html += QStringLiteral("<h2>Constraints Not Checked Again</h2>\n<table>\n<thead><tr><th>Constraint</th>"
                               "<th>Table</th><th>Type</th><th>Refusal</th></tr></thead>\n<tbody>\n");
        for (const ConstraintNotRevalidated &c : data.constraintsNotRevalidated) {
            // The refusal cell uses error-text, so a message of several lines keeps its line
            // breaks here, whereas the Markdown table has to flatten it.
            html +=
                QStringLiteral("<tr><td><strong>%1</strong></td><td>%2</td><td><span class=\"badge badge-warning\">%3"
                               "</span></td><td class=\"error-text\">%4</td></tr>\n")
                    .arg(escapeHtml(c.constraintName), escapeHtml(c.table), escapeHtml(c.kind), escapeHtml(c.message));
        }
        html += QStringLiteral("</tbody>\n</table>\n");
    }
    html += QStringLiteral("<footer class=\"center muted\">Generated by Palvorenth v%1</footer>\n</div>\n")
                .arg(QString::fromLatin1(APP_VERSION));
    // One dialog serves all the failures. Its ids (sqlModal, modalTitle, modalSqlText, copyBtn)
    // are the ones the script looks up, so they must be changed together.
    html += QStringLiteral(
        "<div class=\"modal-overlay\" id=\"sqlModal\" onclick=\"handleBackdropClick(event)\">\n"
        "<div class=\"modal\">\n<div class=\"modal-header\"><strong id=\"modalTitle\">SQL Details</strong>"
        "<button class=\"close-x\" onclick=\"closeSqlModal()\">×</button></div>\n"
        "<div class=\"modal-body\"><pre id=\"modalSqlText\"></pre></div>\n"
        "<div class=\"modal-footer\"><button class=\"btn btn-primary\" id=\"copyBtn\" "
        "onclick=\"copySqlToClipboard()\">📋 Copy SQL</button>"
        "<button class=\"btn\" onclick=\"closeSqlModal()\">Close</button></div>\n</div>\n</div>\n<script>");
    // The script holds a check mark outside ASCII, so it has to be decoded as UTF-8; the page
    // declares the same charset.
    html += QString::fromUtf8(SCRIPT);
    html += QStringLiteral("</script>\n</body>\n</html>\n");
    return html;
}

// Gives the same data as Markdown. Values are not HTML-escaped here, and the figures of the run
// come as one line of text instead of cards.
QString ErrorReportGenerator::generateMarkdownReport(const ReportData &data) {
    QString md;
    md += QStringLiteral("# Palvorenth Replication Error Summary\n\n");
    md += QStringLiteral("- **Profile**: %1\n").arg(data.profileName);
    md += QStringLiteral("- **Timestamp**: %1\n").arg(nowText());
    md += QStringLiteral("- **Total Tables**: %1\n").arg(data.totalTables);
    md += QStringLiteral("- **Failed Objects/Tables**: %1\n").arg(data.failureCount);
    md += QStringLiteral("- **Total Rows Copied**: %1\n").arg(grouped(data.copiedRows));
    md += QStringLiteral("- **Duration**: %1\n").arg(data.duration.isNull() ? QStringLiteral("-") : data.duration);
    if (data.outcome)
        md += QStringLiteral("- **Figures**: %1\n").arg(data.outcome->figuresText());
    if (data.outcome && !data.outcome->sourceSnapshot.isEmpty())
        md += QStringLiteral("- **Source reads**: %1\n").arg(data.outcome->sourceSnapshot);
    // The blank line ends the bullet list before the next heading.
    md += QLatin1Char('\n');
    // The section is left out when the file is no longer on disk, so the same data can give a
    // different report later.
    if (!data.rerunProfileFile.isNull() && QFileInfo::exists(data.rerunProfileFile)) {
        md += QStringLiteral("## 🔄 Rerun Profile Created\n\nPath: `%1`\n\n")
                  .arg(QFileInfo(data.rerunProfileFile).absoluteFilePath());
    }
    md += QStringLiteral(
        "## Failed Objects List\n\n| # | Object Name | Type | Phase | Error Message |\n|---|---|---|---|---|\n");
    // The placeholder has five cells like the header. The loop below then has nothing to add.
    if (data.failures.isEmpty()) {
        md += QStringLiteral("| - | None | - | - | No errors recorded. |\n");
    }
    for (qsizetype i = 0; i < data.failures.size(); ++i) {
        const FailedObjectEntry &f = data.failures[i];
        QString message = f.getErrorMessage();
        // The location is put in front before the replacements below, so that they cover it too.
        if (!f.locationText().isEmpty()) {
            message = f.locationText() + QStringLiteral(": ") + message;
        }
        // A bare pipe would start a new cell and a line break would end the row. A message of two
        // lines, a|b and c, becomes a\|b c in one cell.
        message.replace(QLatin1Char('|'), QStringLiteral("\\|"));
        message.replace(QLatin1Char('\n'), QLatin1Char(' '));
        md += QStringLiteral("| %1 | **%2** | %3 | %4 | %5 |\n")
                  .arg(QString::number(i + 1), f.getObjectName(), f.getObjectType(), f.getPhase(), message);
    }
    if (!data.foreignKeyOrphans.isEmpty()) {
        // The leading line break leaves a blank line after the table above, which keeps the new
        // heading apart from its rows.
        md += QStringLiteral(
            "\n## Foreign Keys With Orphan Rows\n\n| Constraint | Child Table | Orphan Rows |\n|---|---|---|\n");
        for (const ForeignKeyOrphans &o : data.foreignKeyOrphans) {
            md += QStringLiteral("| %1 | %2 | %3 |\n").arg(o.constraintName, o.childTable, grouped(o.count));
        }
    }
    if (!data.constraintsNotRevalidated.isEmpty()) {
        md += QStringLiteral(
            "\n## Constraints Not Checked Again\n\n| Constraint | Table | Type | Refusal |\n|---|---|---|---|\n");
        for (const ConstraintNotRevalidated &c : data.constraintsNotRevalidated) {
            // Works on a copy because the entry is read-only, with the same replacements as for
            // the failure messages and for the same reason.
            QString message = c.message;
            message.replace(QLatin1Char('|'), QStringLiteral("\\|"));
            message.replace(QLatin1Char('\n'), QLatin1Char(' '));
            md += QStringLiteral("| %1 | %2 | %3 | %4 |\n").arg(c.constraintName, c.table, c.kind, message);
        }
    }
    if (!data.recoveryScriptFile.isEmpty()) {
        md += QStringLiteral("\n## Target Not Restored\n\nRecovery script: `%1`\n").arg(data.recoveryScriptFile);
    }
    return md;
}

} // namespace palvorenth
