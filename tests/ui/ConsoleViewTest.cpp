/*
 * Drives a console view without showing its window and checks the document text, piece count,
 * clipboard and fold state that result. A test starts from emptyView and then either hands records
 * straight to appendRecord or logs through ConsoleLogger, which reaches the view once events are
 * served. A drawn record counts as three pieces (time, level, message), and the expected counts
 * rest on that. The log belongs to the static ConsoleLogger, so it outlives each view and has to
 * be emptied before the next one is built.
 */
#include "UiTestHelpers.h"
#include "i18n/I18n.h"
#include "ui/widgets/GlobalConsoleView.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace palvorenth::ui {
namespace {

using Level = ConsoleLogger::Level;

// A view with nothing in it: the log is emptied and the view's own start line is drawn and then cleared.
std::unique_ptr<GlobalConsoleView> emptyView() {
    ConsoleLogger::clear();
    auto view = std::make_unique<GlobalConsoleView>();
    // The start line has to be drawn before clearView runs; drawn later, it would add to the piece
    // counts the tests compare exactly.
    QCoreApplication::processEvents();
    view->clearView();
    return view;
}

// QTextCursor::charFormat describes the character before the cursor, hence the + 1: position 0
// sets the cursor to 1 and reads the first character. Positions count from the start of the
// document, so an index into a line fits only when that line is the first block.
QTextCharFormat formatAt(const GlobalConsoleView &view, int position) {
    QTextCursor cursor(view.flow()->document());
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

TEST(ConsoleViewTest, EachLevelColoursItsLevelAndMessagePieces) {
    struct Case {
        Level level;
        QColor levelColour;
        bool messageTakesLevelColour;
    };
    const QList<Case> cases = {
        {Level::SUCCESS, QColor(0x9e, 0xce, 0x6a), true}, {Level::WARN, QColor(0xe0, 0xaf, 0x68), true},
        {Level::ERROR, QColor(0xf7, 0x76, 0x8e), true},   {Level::ACTION, QColor(0xbb, 0x9a, 0xf7), false},
        {Level::INFO, QColor(0x7d, 0xcf, 0xff), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(ConsoleLogger::levelName(c.level).toStdString());
        auto view = emptyView();
        view->appendRecord({QStringLiteral("14:03:22"), c.level, QStringLiteral("<b>hello</b>"), QString()});
        const QString line = view->flow()->document()->firstBlock().text();
        // The width of -7 pads the level name on the right, so INFO becomes "INFO" and three
        // spaces. The tags must come back as typed, which shows that a message is not read as
        // HTML.
        EXPECT_EQ(line, QStringLiteral("[14:03:22] [%1] <b>hello</b>").arg(ConsoleLogger::levelName(c.level), -7));
        // In "[14:03:22] [" the match starts at index 9, so + 2 gives 11, the bracket that opens
        // the level piece.
        const int levelAt = static_cast<int>(line.indexOf(QLatin1String("] [")) + 2);
        const int messageAt = static_cast<int>(line.indexOf(QLatin1String("<b>")));
        EXPECT_EQ(formatAt(*view, levelAt).foreground().color(), c.levelColour);
        EXPECT_EQ(formatAt(*view, levelAt).fontWeight(), QFont::Bold);
        const QColor message = formatAt(*view, messageAt).foreground().color();
        EXPECT_EQ(message == c.levelColour, c.messageTakesLevelColour);
        EXPECT_EQ(message, GlobalConsoleView::messageColour(c.level));
        EXPECT_NE(formatAt(*view, 0).foreground().color(), c.levelColour) << "time piece is muted";
    }
}

TEST(ConsoleViewTest, RecordsLoggedOnAnyThreadArriveInOrder) {
    auto view = emptyView();
    std::thread worker([] {
        for (int i = 0; i < 20; ++i) {
            ConsoleLogger::info(QStringLiteral("line %1").arg(i));
        }
    });
    // Joined before the first ASSERT, because a failed ASSERT returns from the test and destroying
    // a thread that is still joinable ends the process.
    worker.join();
    // Twenty records of three pieces make 60, so the text is read only when the last record has
    // been drawn.
    ASSERT_TRUE(test::waitFor([&] { return view->pieceCount() == 60; }));
    const QStringList lines = view->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(lines[i].endsWith(QStringLiteral("line %1").arg(i)));
    }
}

TEST(ConsoleViewTest, PastMaxNodesTheOldestHundredPiecesGo) {
    auto view = emptyView();
    for (int i = 0; i < 1001; ++i) {
        view->appendRecord({QStringLiteral("10:00:00"), Level::INFO, QStringLiteral("r%1").arg(i), QString()});
    }
    // The 1001st record found 3000 pieces and removed none; the next finds 3003 and trims. The
    // limit is tested before a record's own pieces are added, so the count may stand above it
    // between records.
    EXPECT_EQ(view->pieceCount(), 3003);
    view->appendRecord({QStringLiteral("10:00:01"), Level::INFO, QStringLiteral("next"), QString()});
    // 2903 left after the trim, then the record's own three.
    EXPECT_EQ(view->pieceCount(), 2906);
    // 100 pieces are 33 whole records and the time piece of the 34th: the top line starts at its level.
    const QString first = view->flow()->document()->firstBlock().text();
    // Numbering starts at r0, so the 33 whole records are r0 to r32 (99 pieces) and the hundredth
    // piece is the time of r33.
    EXPECT_EQ(first, QStringLiteral("[INFO   ] r33"));
    EXPECT_TRUE(view->text().endsWith(QStringLiteral("[10:00:01] [INFO   ] next\n")) ||
                view->text().endsWith(QStringLiteral("[10:00:01] [INFO   ] next")));
}

TEST(ConsoleViewTest, ClearThenCopyPutsAnEmptyTextOnTheClipboard) {
    auto view = emptyView();
    ConsoleLogger::info(QStringLiteral("something"));
    // Copying before the record is drawn would put a text without it on the clipboard.
    ASSERT_TRUE(test::waitFor([&] { return view->pieceCount() == 3; }));
    view->findChild<QPushButton *>(QStringLiteral("consoleCopyButton"))->click();
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("something")));
    view->findChild<QPushButton *>(QStringLiteral("consoleClearButton"))->click();
    EXPECT_EQ(view->pieceCount(), 0);
    // The clipboard still holds the first copy here, so the last check passes only if copying an
    // empty view overwrites it.
    view->findChild<QPushButton *>(QStringLiteral("consoleCopyButton"))->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QString());
}

TEST(ConsoleViewTest, CollapseButtonRunsItsActionAndCanBeHidden) {
    auto view = emptyView();
    int collapsed = 0;
    view->setOnCollapseRequested([&collapsed] { ++collapsed; });
    auto *button = view->findChild<QPushButton *>(QStringLiteral("consoleCollapseButton"));
    button->click();
    EXPECT_EQ(collapsed, 1);
    view->setCollapseButtonVisible(false);
    // The view is never shown, so isVisible would be false in any case; isVisibleTo tells whether
    // the button itself was hidden.
    EXPECT_FALSE(button->isVisibleTo(view.get()));
}

// Folded, the view is its header with the latest record in it; the first warning or error unfolds it, unless
// the user has folded or unfolded it by hand.
TEST(ConsoleViewTest, AFoldedViewShowsTheLatestRecordAndTroubleUnfoldsItOnce) {
    auto view = emptyView();
    view->resize(900, 200);
    auto *latest = view->findChild<QLabel *>(QStringLiteral("consoleLatestLine"));
    auto *fold = view->findChild<QPushButton *>(QStringLiteral("consoleFoldButton"));
    ASSERT_NE(latest, nullptr);
    ASSERT_NE(fold, nullptr);
    QList<bool> changes;
    QObject::connect(view.get(), &GlobalConsoleView::foldedChanged,
                     [&changes](bool folded) { changes.append(folded); });
    // Folding through setFolded does not count as folding by hand: the warning below still unfolds
    // the view.
    view->setFolded(true);
    EXPECT_FALSE(view->flow()->isVisibleTo(view.get()));
    EXPECT_TRUE(latest->isVisibleTo(view.get()));
    ConsoleLogger::info(QStringLiteral("tables fetched"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->isFolded());
    EXPECT_TRUE(latest->toolTip().endsWith(QStringLiteral("] tables fetched"))) << latest->toolTip().toStdString();
    ConsoleLogger::warn(QStringLiteral("no primary key on orders"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->isFolded());
    EXPECT_TRUE(view->flow()->isVisibleTo(view.get()));
    // One change comes from setFolded and one from the warning; the info record in between must
    // not signal any.
    EXPECT_EQ(changes, (QList<bool>{true, false}));
    // Folded by hand: a later error leaves it folded, its line in the header.
    fold->click();
    EXPECT_TRUE(view->isFolded());
    ConsoleLogger::error(QStringLiteral("orders failed"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->isFolded());
    EXPECT_TRUE(latest->toolTip().endsWith(QStringLiteral("] orders failed")));
    EXPECT_EQ(fold->text(), I18n::get(QStringLiteral("console.fold.open")));
}

} // namespace
} // namespace palvorenth::ui
