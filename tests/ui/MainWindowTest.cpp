#include "Version.h"
#include "ui/MainWindow.h"

#include <gtest/gtest.h>

namespace palvorenth::ui {
namespace {

TEST(MainWindowTest, TitleNamesTheProgram) {
    MainWindow window;
    EXPECT_EQ(window.windowTitle(), QString::fromLatin1(APP_NAME));
}

} // namespace
} // namespace palvorenth::ui
