#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

#include <memory>

// Widget tests share one QApplication for the whole program, as the desktop program has; CTest sets the
// "offscreen" platform, so no display is needed. Listing the tests (CTest's discovery at build time) needs
// no application, and must not need a display either.
int main(int argc, char **argv) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QApplication> app;
    if (!GTEST_FLAG_GET(list_tests)) {
        app = std::make_unique<QApplication>(argc, argv);
    }
    return RUN_ALL_TESTS();
}
