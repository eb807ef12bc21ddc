/*
 * Checks how guide text in a small Markdown subset is split into blocks and inline spans, and how
 * the help panel switches between its step guides. The parser tests pass lines straight to static
 * functions and compare the returned values, so they need no widgets. The panel tests build a real
 * HelpSidePanel, which needs a running QApplication, and find its labels, boxes and lists by
 * object name. Renaming those objects in the panel therefore breaks these lookups.
 */
#include "ui/widgets/GuideMarkdown.h"
#include "ui/widgets/HelpSidePanel.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace palvorenth::ui {
namespace {

using BT = GuideMarkdown::BlockType;
using Span = GuideMarkdown::TextSpan;

TEST(GuideMarkdownTest, BlocksFromTheSubset) {
    // The trailing numbers are the block indexes used by the checks below, so a block added in the
    // middle shifts all later ones. Blank lines keep neighbouring quotes apart: without them the
    // boxes at 4 to 7 would not be separate blocks.
    const QList<GuideMarkdown::Block> blocks = GuideMarkdown::parse({
        "# Title",       // 0
        "## Sub",        // 1
        "  ### Small  ", // 2
        "---",           // 3
        "> [!tip]",      // 4 tip box: the blank marker line is dropped
        ">  ",
        "> text",
        "",
        "> [!DANGER]", // 5 unknown kinds are notes
        "> d",
        "",
        "> [!]", // 6 no kind
        "> e",
        "",
        "> plain quote", // 7 a plain quote keeps its empty lines
        ">",
        "> more",
        "",
        "   - one", // 8 indented under a numbered item
        "* two",
        "10. Done", // 9
        "2.   Next",
        "1.5 mm is a size", // 10 a paragraph, not a list item
        "that goes on",
        "***", //    runs on over three stars
        "---", // 11 but stops at three dashes
        "***", // 12 a separator when it starts a block
    });
    // An assertion rather than an expectation, because the lines below index up to blocks[12] and
    // must not run on a shorter list.
    ASSERT_EQ(blocks.size(), 13);
    EXPECT_EQ(blocks[0].type, BT::Heading1);
    EXPECT_EQ(blocks[0].text, QStringLiteral("Title"));
    EXPECT_EQ(blocks[1].type, BT::Heading2);
    EXPECT_EQ(blocks[2].type, BT::Heading3);
    EXPECT_EQ(blocks[2].text, QStringLiteral("Small"));
    EXPECT_EQ(blocks[3].type, BT::Separator);

    struct CalloutCase {
        int index;
        QString kind;
        QString title;
        QStringList lines;
    };
    // An unknown kind stays in the block as written: DANGER is kept at index 5, and only
    // calloutLook turns it into the Note title. An empty or absent kind is already stored as NOTE
    // by the parser.
    const QList<CalloutCase> callouts = {
        {4, "TIP", "Tip", {"text"}},
        {5, "DANGER", "Note", {"d"}},
        {6, "NOTE", "Note", {"e"}},
        {7, "NOTE", "Note", {"plain quote", "", "more"}},
    };
    for (const CalloutCase &c : callouts) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(blocks[c.index].type, BT::Callout);
        EXPECT_EQ(blocks[c.index].calloutKind, c.kind);
        EXPECT_EQ(GuideMarkdown::calloutLook(blocks[c.index].calloutKind).title, c.title);
        EXPECT_EQ(blocks[c.index].lines, c.lines);
    }

    EXPECT_EQ(blocks[8].type, BT::BulletList);
    // Both source markers, the dash and the star, become the same bullet sign, so the two lines
    // form one list.
    EXPECT_EQ(blocks[8].items, (QList<GuideMarkdown::ListItem>{{"•", "one"}, {"•", "two"}}));
    EXPECT_TRUE(blocks[8].indented);
    EXPECT_EQ(blocks[9].type, BT::NumberedList);
    // Numbers are kept as typed, not recounted: 2. follows 10. here. The extra spaces after the
    // marker are dropped.
    EXPECT_EQ(blocks[9].items, (QList<GuideMarkdown::ListItem>{{"10.", "Done"}, {"2.", "Next"}}));
    EXPECT_EQ(blocks[10].type, BT::Paragraph);
    // Source lines are joined with one space. The dot in 1.5 is followed by a digit instead of a
    // space, which keeps the line out of the numbered lists.
    EXPECT_EQ(blocks[10].text, QStringLiteral("1.5 mm is a size that goes on ***"));
    EXPECT_EQ(blocks[11].type, BT::Separator);
    EXPECT_EQ(blocks[12].type, BT::Separator);
}

// A list item wrapped over several source lines stays one item, its text whole; an unindented line after
// it starts a paragraph of its own.
TEST(GuideMarkdownTest, ListItemsRunOnOverTheirIndentedLines) {
    const QList<GuideMarkdown::Block> blocks = GuideMarkdown::parse({
        "1. First step",
        "   goes on here",
        "   - a point that",
        "     wraps twice and",
        "     ends here",
        "   - next point",
        "2. Second",
        "",
        "- top item",
        "  continued",
        "Not indented: a paragraph",
    });
    ASSERT_EQ(blocks.size(), 5);
    // The nested bullets end the numbered list, so the five blocks are list, bullets, list,
    // bullets, paragraph. "2. Second" opens a new list and still shows 2. because the marker comes
    // from the source.
    EXPECT_EQ(blocks[0].items, (QList<GuideMarkdown::ListItem>{{"1.", "First step goes on here"}}));
    EXPECT_EQ(blocks[1].items,
              (QList<GuideMarkdown::ListItem>{{"•", "a point that wraps twice and ends here"}, {"•", "next point"}}));
    EXPECT_TRUE(blocks[1].indented);
    EXPECT_EQ(blocks[2].items, (QList<GuideMarkdown::ListItem>{{"2.", "Second"}}));
    EXPECT_EQ(blocks[3].items, (QList<GuideMarkdown::ListItem>{{"•", "top item continued"}}));
    EXPECT_EQ(blocks[4].type, BT::Paragraph);
    EXPECT_EQ(blocks[4].text, QStringLiteral("Not indented: a paragraph"));
}

TEST(GuideMarkdownTest, CalloutLooksByKind) {
    const QList<std::tuple<QString, QString, QString>> cases = {
        {"TIP", "success", "Tip"},         {"WARNING", "warning", "Warning"},
        {"CAUTION", "warning", "Warning"}, {"IMPORTANT", "danger", "Important"},
        {"NOTE", "accent", "Note"},        {"OTHER", "accent", "Note"},
    };
    // OTHER stands for any kind without a look of its own and shares the accent family and title
    // of NOTE. CAUTION shares both values with WARNING.
    for (const auto &[kind, family, title] : cases) {
        EXPECT_EQ(GuideMarkdown::calloutLook(kind).family, family) << kind.toStdString();
        EXPECT_EQ(GuideMarkdown::calloutLook(kind).title, title) << kind.toStdString();
    }
}

TEST(GuideMarkdownTest, InlineSpans) {
    // The flags after the text are bold, italic and code, in that order. A marker without a
    // partner stays in the text but still starts a new span, so "a **b" gives two plain spans.
    // Markers inside bold or code are left as literal characters.
    const QList<std::pair<QString, QList<Span>>> cases = {
        {"**Save Profile** button", {{"Save Profile", true, false, false}, {" button", false, false, false}}},
        {"a **b", {{"a ", false, false, false}, {"**b", false, false, false}}},
        {"**`code` here**", {{"`code` here", true, false, false}}},
        {"use `x*y` now", {{"use ", false, false, false}, {"x*y", false, false, true}, {" now", false, false, false}}},
        {"an *italic* word",
         {{"an ", false, false, false}, {"italic", false, true, false}, {" word", false, false, false}}},
        {"lone ` tick", {{"lone ", false, false, false}, {"` tick", false, false, false}}},
        {"", {}},
    };
    for (const auto &[text, spans] : cases) {
        EXPECT_EQ(GuideMarkdown::parseInline(text), spans) << text.toStdString();
    }
}

TEST(HelpSidePanelTest, AllSixGuidesLoadWithTheirHeading) {
    const QStringList headings = {
        "Step 1: Database Connections",          "Step 2: Schema & Table Selection",
        "Step 3: Filter & Transformation Rules", "Step 4: Pre-Flight Working Summary",
        "Step 5: Execution Dashboard",           "Step 6: Completion & Error Reports",
    };
    // One panel serves all six steps, so each pass also checks that the previous guide's heading
    // has given way to the new one.
    HelpSidePanel panel;
    for (int step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        panel.showStep(step);
        EXPECT_EQ(panel.getCurrentStepIndex(), step);
        auto *h1 = panel.contentWidget()->findChild<QLabel *>(QStringLiteral("guide-h1"));
        ASSERT_TRUE(h1);
        EXPECT_EQ(h1->text(), headings[step]);
        EXPECT_EQ(panel.contentWidget()->findChild<QLabel *>(QStringLiteral("guideMessage")), nullptr);
        // Every guide has numbered items and at least one call-out box.
        EXPECT_FALSE(panel.contentWidget()->findChildren<QWidget *>(QStringLiteral("guide-callout")).isEmpty());
        EXPECT_FALSE(panel.contentWidget()->findChildren<QWidget *>(QStringLiteral("guide-list")).isEmpty());
    }
}

TEST(HelpSidePanelTest, PositionsOutsideTheStepsAreIgnoredAndCloseRunsTheAction) {
    HelpSidePanel panel;
    panel.showStep(3);
    // The pointer is kept to show that an ignored position leaves the same content widget in
    // place, not merely an equal copy. Valid steps are 0 to 5, so 6 and -1 are the nearest values
    // outside on either side.
    QWidget *content = panel.contentWidget();
    for (int position : {6, -1}) {
        panel.showStep(position);
        EXPECT_EQ(panel.getCurrentStepIndex(), 3);
        EXPECT_EQ(panel.contentWidget(), content);
    }
    int closed = 0;
    panel.setOnCloseAction([&closed] { ++closed; });
    panel.findChild<QPushButton *>(QStringLiteral("closeGuideButton"))->click();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(panel.getCurrentLanguage(), QStringLiteral("en"));
}

} // namespace
} // namespace palvorenth::ui
