#include "i18n/I18n.h"
#include "ui/MainWindow.h"

#include <gtest/gtest.h>

namespace palvorenth::ui {
namespace {

TEST(MainWindowTest, TitleNamesTheProgram) {
    MainWindow window;
    EXPECT_EQ(window.windowTitle(), I18n::get(QStringLiteral("app.title")));
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("Palvorenth")));
}

} // namespace
} // namespace palvorenth::ui
