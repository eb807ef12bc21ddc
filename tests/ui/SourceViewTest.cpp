/*
 * Checks the source viewer from the inside out: line numbering, line splitting and tokenizing as
 * plain functions, then the text area built from them, and last the complete view with its title
 * and buttons. The text area is inspected through its QTextDocument, where a block holds the line
 * number together with the source line. Views are created without a parent and held in unique_ptr,
 * so the tests own them. The interface language is global, and the test that changes it sets it
 * back to English.
 */
#include "i18n/I18n.h"
#include "ui/util/PlSqlSyntaxHighlighter.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace palvorenth::ui {
namespace {

using TC = PlSqlSyntaxHighlighter::TokenClass;

TEST(SourceViewTest, LineNumbersTakeAtLeastThreePlacesAndGrowWithTheCount) {
    // Numbers are right-aligned to the digits of the highest one, but to no fewer than three, and
    // followed by a space. Five lines give "  1 ", while a thousand lines need four places, so the
    // first becomes "   1 ".
    const QStringList five = PlSqlSyntaxHighlighter::lineNumbers(5);
    EXPECT_EQ(five, (QStringList{"  1 ", "  2 ", "  3 ", "  4 ", "  5 "}));
    const QStringList thousand = PlSqlSyntaxHighlighter::lineNumbers(1000);
    EXPECT_EQ(thousand.first(), QStringLiteral("   1 "));
    EXPECT_EQ(thousand.last(), QStringLiteral("1000 "));
}

TEST(SourceViewTest, LinesSplitAtEachLineEndKeepingEmptyOnes) {
    // A \r\n pair counts as one line end, the empty line in the middle is kept, and the closing \n
    // yields one more empty line: five parts in all.
    EXPECT_EQ(PlSqlSyntaxHighlighter::splitLines(QStringLiteral("a\r\nb\n\nc\n")),
              (QStringList{"a", "b", "", "c", ""}));
    // The view numbers the trailing empty line too.
    std::unique_ptr<QWidget> code(PlSqlSyntaxHighlighter::createHighlightedCodeNode(QStringLiteral("a\nb\n")));
    auto *edit = qobject_cast<QTextEdit *>(code.get());
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->document()->blockCount(), 3);
    // The number "  3 " is followed by a separating space and by the single space that an empty
    // line is tokenized to.
    EXPECT_EQ(edit->document()->lastBlock().text(), QStringLiteral("  3   "));
}

// Joining a line's tokens gives the line back, so no character may be lost; the exception is an
// empty line, which becomes one plain space.
TEST(SourceViewTest, TokensAreClassedLikeTheDefinitionReader) {
    struct Case {
        QString line;
        QList<PlSqlSyntaxHighlighter::Token> expected;
    };
    // Edge cases worth keeping: in emp.ename%TYPE only the last name joins the type token, a
    // doubled quote does not end a string, keywords match in mixed case, and a lone minus merges
    // with the spaces around it instead of starting a comment.
    const QList<Case> cases = {
        {"v_name emp.ename%TYPE;",
         {{"v_name", TC::Other},
          {" ", TC::Plain},
          {"emp", TC::Other},
          {".", TC::Other},
          {"ename%TYPE", TC::Type},
          {";", TC::Other}}},
        {"x varchar2(10)",
         {{"x", TC::Other},
          {" ", TC::Plain},
          {"varchar2", TC::Type},
          {"(", TC::Other},
          {"10", TC::Number},
          {")", TC::Other}}},
        {"When", {{"When", TC::Keyword}}},
        {"-- note", {{"-- note", TC::Comment}}},
        {"a - b", {{"a", TC::Other}, {" - ", TC::Plain}, {"b", TC::Other}}},
        {"'it''s'", {{"'it''s'", TC::String}}},
        {"x /* c */ 1.5",
         {{"x", TC::Other}, {" ", TC::Plain}, {"/* c */", TC::Comment}, {" ", TC::Plain}, {"1.5", TC::Number}}},
        {"", {{" ", TC::Plain}}},
        {"r emp%ROWTYPE", {{"r", TC::Other}, {" ", TC::Plain}, {"emp%ROWTYPE", TC::Type}}},
    };
    for (const Case &c : cases) {
        // Adds the source line to a failure message, since the loop would otherwise not tell which
        // case failed.
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(PlSqlSyntaxHighlighter::tokenize(c.line), c.expected);
    }
}

TEST(SourceViewTest, CodeAreaColoursTokensAndKeepsMarkupAsText) {
    std::unique_ptr<QWidget> code(
        PlSqlSyntaxHighlighter::createHighlightedCodeNode(QStringLiteral("SELECT '<b>x</b>' FROM dual -- c")));
    auto *edit = qobject_cast<QTextEdit *>(code.get());
    ASSERT_TRUE(edit);
    const QTextBlock block = edit->document()->firstBlock();
    // Had the source been inserted as HTML, the <b> tags would have vanished from the text.
    EXPECT_EQ(block.text(), QStringLiteral("  1  SELECT '<b>x</b>' FROM dual -- c"));
    auto formatAt = [&](const QString &piece) {
        QTextCursor cursor(edit->document());
        // charFormat describes the character before the cursor, so the position is one past the
        // start of the piece. The index within the block serves as a document position because the
        // first block starts at 0.
        cursor.setPosition(static_cast<int>(block.text().indexOf(piece)) + 1);
        return cursor.charFormat();
    };
    EXPECT_EQ(formatAt(QStringLiteral("SELECT")).foreground().color(), QColor(0xbb, 0x9a, 0xf7));
    EXPECT_EQ(formatAt(QStringLiteral("SELECT")).fontWeight(), QFont::Bold);
    EXPECT_EQ(formatAt(QStringLiteral("'<b>")).foreground().color(), QColor(0x9e, 0xce, 0x6a));
    EXPECT_TRUE(formatAt(QStringLiteral("-- c")).fontItalic());
    EXPECT_EQ(formatAt(QStringLiteral("-- c")).foreground().color(), QColor(0x7a, 0xa2, 0xf7));
}

TEST(SourceViewTest, BlankSourceShowsThePlaceholderAndCopyPutsTheSourceOnTheClipboard) {
    // A null string and one of nothing but white space both count as blank.
    for (const QString &blank : {QString(), QStringLiteral("  \n\t")}) {
        std::unique_ptr<QWidget> view(
            PlSqlSyntaxHighlighter::createSourceView(QStringLiteral("V"), QStringLiteral("VIEW"), blank));
        const auto labels = view->findChildren<QLabel *>();
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                                [](QLabel *l) { return l->text() == PlSqlSyntaxHighlighter::PLACEHOLDER; }));
        // No refresh action was passed, so there must be no refresh button either.
        EXPECT_EQ(view->findChild<QPushButton *>(QStringLiteral("refreshButton")), nullptr);
    }
    int refreshed = 0;
    std::unique_ptr<QWidget> view(PlSqlSyntaxHighlighter::createSourceView(
        QStringLiteral("EMP"), QStringLiteral("TABLE"), QStringLiteral("CREATE TABLE EMP (ID NUMBER)"),
        [&refreshed] { ++refreshed; }));
    EXPECT_EQ(view->findChild<QLabel *>(QStringLiteral("sourceTitle"))->text(), QStringLiteral("TABLE: EMP"));
    view->findChild<QPushButton *>(QStringLiteral("refreshButton"))->click();
    EXPECT_EQ(refreshed, 1);
    view->findChild<QPushButton *>(QStringLiteral("copyDdlButton"))->click();
    // The clipboard gets the bare source, without the line numbers shown in the text area.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("CREATE TABLE EMP (ID NUMBER)"));

    // The buttons speak the screen's language.
    EXPECT_EQ(view->findChild<QPushButton *>(QStringLiteral("copyDdlButton"))->text(), QStringLiteral("Copy DDL"));
    // The view already exists when the language changes, so its buttons have to update themselves.
    // Both texts are taken first and compared after English is back, which keeps the switch short
    // for other tests.
    I18n::setLocale(I18n::LOCALE_TH);
    const QString thaiRefresh = view->findChild<QPushButton *>(QStringLiteral("refreshButton"))->text();
    const QString thaiCopy = view->findChild<QPushButton *>(QStringLiteral("copyDdlButton"))->text();
    I18n::setLocale(I18n::LOCALE_EN);
    EXPECT_EQ(thaiRefresh, QStringLiteral("รีเฟรช"));
    EXPECT_EQ(thaiCopy, QStringLiteral("คัดลอก DDL"));
}

// A long name in a narrow pane leaves the buttons their room: the title gives up its width, keeps its whole
// text, and names it in its tool tip.
TEST(SourceViewTest, ALongTitleInANarrowPaneLeavesTheButtonsInSight) {
    const QString name = QStringLiteral("ARCHIVED_CUSTOMER_ORDER_LINES_2026");
    std::unique_ptr<QWidget> view(PlSqlSyntaxHighlighter::createSourceView(
        name, QStringLiteral("TABLE"), QStringLiteral("CREATE TABLE X (ID NUMBER)"), [] {}));
    // Far too narrow for the title and both buttons side by side, so something has to give way.
    view->resize(300, 200);
    view->show();
    // Geometry is reliable once the window has been shown and laid out, so the test waits for that
    // before measuring.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    auto *title = view->findChild<QLabel *>(QStringLiteral("sourceTitle"));
    auto *copy = view->findChild<QPushButton *>(QStringLiteral("copyDdlButton"));
    EXPECT_EQ(title->text(), QStringLiteral("TABLE: ") + name);
    EXPECT_EQ(title->toolTip(), QStringLiteral("TABLE: ") + name);
    // The copy button must end inside its parent and keep at least its preferred width, so it is
    // neither pushed out nor squeezed.
    EXPECT_LE(copy->geometry().right(), copy->parentWidget()->contentsRect().right());
    EXPECT_GE(copy->width(), copy->sizeHint().width());

    view->resize(900, 200);
    // Lets the pending resize and layout events run, after which the title fits and drops its tool
    // tip.
    QApplication::processEvents();
    EXPECT_TRUE(title->toolTip().isEmpty()) << "the whole title shows: no tool tip needed";
}

} // namespace
} // namespace palvorenth::ui
