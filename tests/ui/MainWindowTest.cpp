#include "i18n/I18n.h"
#include "ui/MainWindow.h"
#include "ui/style/ThemeManager.h"
#include "ui/widgets/GlyphButton.h"
#include "ui/widgets/HelpSidePanel.h"
#include "ui/wizard/ConnectionView.h"

#include <QApplication>
#include <QPushButton>
#include <gtest/gtest.h>

namespace palvorenth::ui {
namespace {

TEST(MainWindowTest, TitleNamesTheProgram) {
    MainWindow window;
    EXPECT_EQ(window.windowTitle(), I18n::get(QStringLiteral("app.title")));
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("Palvorenth")));
}

TEST(MainWindowTest, ThemeButtonTwiceReturnsToDarkAndTheSun) {
    ThemeManager::instance()->applyTheme(true);
    MainWindow window;
    auto *theme = window.findChild<GlyphButton *>(QStringLiteral("themeButton"));
    ASSERT_TRUE(theme);
    const QString darkSheet = qApp->styleSheet();
    EXPECT_TRUE(ThemeManager::appStyleInstalled());
    theme->click();
    EXPECT_FALSE(ThemeManager::instance()->isDarkMode());
    EXPECT_EQ(theme->glyphIcon(), Icon::Moon);
    EXPECT_NE(qApp->styleSheet(), darkSheet);
    theme->click();
    EXPECT_TRUE(ThemeManager::instance()->isDarkMode());
    EXPECT_EQ(theme->glyphIcon(), Icon::Sun);
    EXPECT_EQ(qApp->styleSheet(), darkSheet);
}

TEST(MainWindowTest, HelpButtonOfTheStepOpensAndClosesTheGuide) {
    MainWindow window;
    window.show();
    EXPECT_FALSE(window.isHelpPanelVisible());
    auto *help = window.connectionView()->findChild<QPushButton *>(QStringLiteral("connectionHelpButton"));
    help->click();
    EXPECT_TRUE(window.isHelpPanelVisible());
    EXPECT_EQ(window.helpPanel()->getCurrentStepIndex(), 0);
    help->click();
    EXPECT_FALSE(window.isHelpPanelVisible());
}

} // namespace
} // namespace palvorenth::ui
