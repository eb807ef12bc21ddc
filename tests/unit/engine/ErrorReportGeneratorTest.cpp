/*
 * Checks the report generator's escaping helpers, its duration format and its HTML and Markdown
 * output. The report tests fill a ReportData value, pass it to a generator function and look for
 * fragments of the returned text, so a change to the page's wording or markup can fail them.
 * Failures are built with entry(), and firstScriptArgument() decodes the text a script would
 * receive from an onclick attribute. One Markdown test generates twice from the same data, before
 * and after the rerun file is created, because the output depends on the file system as well as on
 * the data.
 */
#include "engine/ErrorReportGenerator.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace palvorenth;

namespace {

// Fixes the SQLSTATE at 42P01 and the last constructor argument at 0, so no test here can tell
// entries apart by those two. A null sql makes an entry without a statement.
FailedObjectEntry entry(const QString &name, const QString &type, const QString &phase, const QString &message,
                        const QString &sql) {
    return FailedObjectEntry(name, type, phase, message, QStringLiteral("42P01"), sql, 0);
}

// Undoes what a browser does to an onclick attribute and then to the first single-quoted script string in it.
QString firstScriptArgument(const QString &attribute) {
    QString html = attribute;
    html.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    html.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    html.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    html.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    // The ampersand has to be decoded last. Decoded first, "&amp;lt;" would become "&lt;" and then
    // "<", although the page's author had written the literal text "&lt;".
    html.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    // indexOf gives -1 when there is no quote, so the scan then starts at 0 and takes the whole
    // text.
    const qsizetype start = html.indexOf(QLatin1Char('\'')) + 1;
    QString out;
    for (qsizetype i = start; i < html.size(); ++i) {
        const QChar c = html[i];
        if (c == QLatin1Char('\\')) {
            // The character after a backslash is consumed here, so an escaped quote cannot reach
            // the branch that ends the string. For example O\'Brien yields O'Brien, and \n yields
            // a real line break.
            const QChar next = html[++i];
            out += next == QLatin1Char('n') ? QLatin1Char('\n') : next;
        } else if (c == QLatin1Char('\'')) {
            break;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

TEST(ErrorReportGeneratorTest, EscapingAndDurationForms) {
    EXPECT_EQ(ErrorReportGenerator::escapeHtml(QStringLiteral("<a href=\"x\">O'Neil & co</a>")),
              QStringLiteral("&lt;a href=&quot;x&quot;&gt;O&#39;Neil &amp; co&lt;/a&gt;"));
    // QString equality treats null and empty alike, so this pins that the result has no
    // characters, not which of the two it is.
    EXPECT_EQ(ErrorReportGenerator::escapeHtml(QString()), QStringLiteral(""));
    // The carriage return is dropped and the line feed becomes a backslash and an n, so the pair
    // "\r\n" leaves a single escape.
    EXPECT_EQ(ErrorReportGenerator::escapeScriptString(QStringLiteral("a\\b'c\"d\r\ne")),
              QStringLiteral("a\\\\b\\'c\\\"d\\ne"));

    // 3725 seconds are 1 hour, 2 minutes and 5 seconds. 360000 seconds are 100 hours, which shows
    // that hours neither wrap into days nor get cut to two digits.
    const struct {
        qint64 seconds;
        const char *text;
    } durations[] = {{0, "00:00:00"}, {59, "00:00:59"}, {3725, "01:02:05"}, {360000, "100:00:00"}};
    for (const auto &d : durations) {
        EXPECT_EQ(ErrorReportGenerator::formatDuration(d.seconds), QLatin1String(d.text));
    }
}

TEST(ErrorReportGeneratorTest, HtmlListsFailuresWithSqlViewerOnlyWhereSqlExists) {
    ErrorReportGenerator::ReportData data;
    data.profileName = QStringLiteral("Sales <2026>");
    data.copiedRows = 1234567;
    data.totalTables = 12;
    data.failureCount = 3;
    data.duration = QStringLiteral("01:02:05");
    // The second entry has no SQL. The third puts an apostrophe, double quotes and angle brackets
    // in its name, which must survive both script and HTML escaping.
    data.failures = {
        entry(QStringLiteral("ORDERS"), QStringLiteral("TABLE_DDL"), QStringLiteral("DDL"), QStringLiteral("exists"),
              QStringLiteral("CREATE TABLE \"ORDERS\" (id int)")),
        entry(QStringLiteral("LINES"), QStringLiteral("TABLE_DATA"), QStringLiteral("DATA"),
              QStringLiteral("Cancelled by user before execution"), QString()),
        entry(QStringLiteral("O'Brien \"v\" <x>"), QStringLiteral("VIEW"), QStringLiteral("OBJECTS"),
              QStringLiteral("bad"), QStringLiteral("CREATE VIEW v AS SELECT 1 < 2")),
    };
    data.rerunProfileFile = QStringLiteral("/tmp/x/Sales_rerun.quorel");
    const QString html = ErrorReportGenerator::generateHtmlReport(data);

    EXPECT_TRUE(html.startsWith(QStringLiteral("<!DOCTYPE html>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<html lang=\"th\">")));
    EXPECT_TRUE(html.contains(QStringLiteral("<strong>Sales &lt;2026&gt;</strong>")));
    EXPECT_TRUE(html.contains(QStringLiteral("1,234,567")));
    EXPECT_TRUE(html.contains(QStringLiteral("3 Issues")));
    EXPECT_TRUE(html.contains(QStringLiteral("<code>/tmp/x/Sales_rerun.quorel</code>")));
    // The rerun's mode by the name the wizard shows, not by a constant no screen uses.
    EXPECT_TRUE(html.contains(QStringLiteral("with mode <code>Truncate Data Only (Keep DDL)</code>")));
    EXPECT_FALSE(html.contains(QStringLiteral("TRUNCATE_AND_INSERT")));
    // The number in the id is the entry's place in the failure list, counted from 1. Entry 2 has
    // no SQL and leaves a gap, so the third entry keeps the number 3.
    EXPECT_TRUE(html.contains(QStringLiteral("id=\"sql-data-1\"")));
    EXPECT_FALSE(html.contains(QStringLiteral("sql-data-2"))) << "a failure without SQL has no viewer";
    EXPECT_TRUE(html.contains(QStringLiteral("id=\"sql-data-3\"")));
    EXPECT_EQ(html.count(QStringLiteral("🔍 View Failed SQL")), 2);
    EXPECT_TRUE(html.contains(QStringLiteral("SELECT 1 &lt; 2")));
    EXPECT_FALSE(html.contains(QRegularExpression(QStringLiteral("(src|href)=\"https?:"))))
        << "the report loads no outside resource";

    // The capture runs to the next raw double quote. It spans the whole call only if quotes inside
    // the attribute are written as entities; a raw quote from the third name would cut it short.
    static const QRegularExpression onclick(QStringLiteral("onclick=\"(openSqlModal\\([^\"]*)\""));
    auto matches = onclick.globalMatch(html);
    QStringList titles;
    while (matches.hasNext()) {
        titles.append(firstScriptArgument(matches.next().captured(1)));
    }
    // The decoded titles must equal the original type and name, character for character, which
    // fails if either layer of escaping is missing or applied twice.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("TABLE_DDL: ORDERS"), QStringLiteral("VIEW: O'Brien \"v\" <x>")}));
}

// Sets the profile name alone, so the defaults must give the empty-list message, no rerun section
// and a dash for a value that was left unset.
TEST(ErrorReportGeneratorTest, HtmlWithoutFailuresOrRerunProfile) {
    ErrorReportGenerator::ReportData data;
    data.profileName = QStringLiteral("P");
    const QString html = ErrorReportGenerator::generateHtmlReport(data);
    EXPECT_TRUE(html.contains(QStringLiteral("No errors recorded.")));
    EXPECT_FALSE(html.contains(QStringLiteral("Auto-Generated Rerun Profile Ready")));
    EXPECT_TRUE(html.contains(QStringLiteral("<div class=\"value\">-</div>")));
}

TEST(ErrorReportGeneratorTest, MarkdownKeepsEachFailureOnOneRow) {
    // A fresh directory guarantees that the rerun file does not exist yet. It is removed when the
    // object goes out of scope, so it must live until the test ends.
    QTemporaryDir dir;
    const QString rerun = dir.filePath(QStringLiteral("p_rerun.quorel"));
    ErrorReportGenerator::ReportData data;
    data.profileName = QStringLiteral("Sales|Q1");
    data.copiedRows = 1234567;
    data.failureCount = 1;
    // In a Markdown table a raw pipe would start a new column and a line break would end the row.
    // The expected cell therefore escapes the pipe and turns the break into a space.
    data.failures = {entry(QStringLiteral("T"), QStringLiteral("TABLE_DATA"), QStringLiteral("DATA"),
                           QStringLiteral("a|b\nc"), QString())};
    data.rerunProfileFile = rerun;

    QString md = ErrorReportGenerator::generateMarkdownReport(data);
    // The profile name stands outside the table, so its pipe stays unescaped.
    EXPECT_TRUE(md.contains(QStringLiteral("- **Profile**: Sales|Q1\n")));
    EXPECT_TRUE(md.contains(QStringLiteral("- **Total Rows Copied**: 1,234,567\n")));
    EXPECT_TRUE(md.contains(QStringLiteral("- **Duration**: -\n")));
    EXPECT_TRUE(md.contains(QStringLiteral("| 1 | **T** | TABLE_DATA | DATA | a\\|b c |\n")));
    EXPECT_FALSE(md.contains(QStringLiteral("Rerun Profile Created")))
        << "a rerun file that does not exist is not named";

    // An empty file is enough, since the generator is only expected to notice that the path
    // exists.
    QFile file(rerun);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    md = ErrorReportGenerator::generateMarkdownReport(data);
    EXPECT_TRUE(md.contains(QStringLiteral("## 🔄 Rerun Profile Created\n\nPath: `") + rerun + QStringLiteral("`\n\n")));

    // failureCount stays at 1 here, so the placeholder row has to follow from the empty list and
    // not from the count.
    data.failures.clear();
    EXPECT_TRUE(ErrorReportGenerator::generateMarkdownReport(data).contains(
        QStringLiteral("| - | None | - | - | No errors recorded. |\n")));
}

TEST(ErrorReportGeneratorTest, FailureSaysWhichSideItHappenedOn) {
    ErrorReportGenerator::ReportData data;
    data.failureCount = 2;
    FailedObjectEntry located = entry(QStringLiteral("T"), QStringLiteral("TABLE_DATA"), QStringLiteral("DATA"),
                                      QStringLiteral("no connection to the server"), QString());
    // Side and address are set after construction. The second entry leaves them unset and must get
    // no location text.
    located.setSide(QStringLiteral("target"));
    located.setAddress(QStringLiteral("jdbc:postgresql://db2:5432/<staging>"));
    data.failures = {located, entry(QStringLiteral("U"), QStringLiteral("VIEW"), QStringLiteral("OBJECTS"),
                                    QStringLiteral("boom"), QString())};
    const QString html = ErrorReportGenerator::generateHtmlReport(data);
    EXPECT_TRUE(html.contains(QStringLiteral("on the target (jdbc:postgresql://db2:5432/&lt;staging&gt;)")));
    // Counts over the whole page, so fixed text containing "on the " would break this check too.
    EXPECT_EQ(html.count(QStringLiteral("on the ")), 1) << "only where the side is known";
    // Markdown puts the location before the message in the same cell and keeps the angle brackets
    // that the HTML report escapes.
    EXPECT_TRUE(ErrorReportGenerator::generateMarkdownReport(data).contains(QStringLiteral(
        "| 1 | **T** | TABLE_DATA | DATA | on the target (jdbc:postgresql://db2:5432/<staging>): no connection to the "
        "server |\n")));
}
